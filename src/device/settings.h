// The radio's single settings as values: how the squelch level, the channel
// bandwidth and the channel-control method travel on the wire and which item
// of the window's lists each one is. The main window's boxes and the
// command-line tool speak these items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::device {

// Squelch: items 0..4 are "Level1".."Level5", item 5 is "Close".
inline constexpr int kSquelchItems = 6;
inline constexpr int kSquelchCloseItem = 5;
inline constexpr std::uint8_t kSquelchClosed = 0x55;

// The level byte of a "Set" for an item 0..5; nothing for any other item.
std::optional<std::uint8_t> squelchWireValue(int item);
// The item a read reply selects: 0x55 "Close", any other byte its value
// minus one (so 6 is "Close" too, and 0 or above 6 is no item).
int squelchItemOfWire(std::uint8_t level);

// Bandwidth: item 0 is "12.5k", item 1 "25k".
inline constexpr int kBandwidth12k5Item = 0;
inline constexpr int kBandwidth25kItem = 1;
// Sent: 1 for 12.5 kHz, 0 for 25 kHz.
std::uint8_t bandwidthWireValue(int item);
// Received: 0 means 25 kHz, any other value 12.5 kHz.
int bandwidthItemOfWire(std::uint8_t code);

// Channel-control method: item 0 "Software", item 1 "Hardware".
inline constexpr int kSoftwareItem = 0;
inline constexpr int kHardwareItem = 1;
inline constexpr std::uint8_t kMethodSoftware = 0x55;
inline constexpr std::uint8_t kMethodHardware = 0x00;
std::uint8_t methodWireValue(int item);
// 0x55 means software, any other value hardware.
int methodItemOfWire(std::uint8_t method);

// The items' texts as the window's lists show them; empty for an item
// outside the list.
std::string squelchText(int item);
std::string bandwidthText(int item);
std::string methodText(int item);

// An item from what a user types: the list's text in any letter case, and
// for the squelch also "1".."5", for the bandwidth "12.5" and "25" with or
// without "k"/"kHz". Nothing when it names no item.
std::optional<int> squelchItemOfText(std::string_view text);
std::optional<int> bandwidthItemOfText(std::string_view text);
std::optional<int> methodItemOfText(std::string_view text);

// Power texts "1W".."5W" for the power index 0..4, empty outside; the
// index from "1".."5" with or without "W".
std::string powerText(int index);
std::optional<int> powerIndexOfText(std::string_view text);

// A channel from "7" or "CH7" (any letter case), 1..16.
std::optional<int> channelOfText(std::string_view text);

} // namespace varnel::device
