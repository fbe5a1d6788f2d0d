// The radio's replies decoded into named fields. Each decoder takes the view
// of a checked frame and gives the reply's values, or nothing when the frame
// carries fewer data bytes than the reply is read by; no decoder looks at the
// command code, which the reply routes have already matched.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "link/frame_codec.h"

namespace varnel::link {

// 0x28: model and versions.
struct ModelReply {
    std::uint8_t model = 0;
    std::uint8_t hardwareVersion = 0;
    std::uint8_t firmwareVersion = 0;
};
std::optional<ModelReply> decodeModel(const FrameView& frame) noexcept;

// 0x26: the ID number, high byte first.
struct IdReply {
    std::uint16_t id = 0;
};
std::optional<IdReply> decodeId(const FrameView& frame) noexcept;

// 0x24: the current channel; 0x35 and 0x37 reports carry one byte too.
struct ByteReply {
    std::uint8_t value = 0;
};
std::optional<ByteReply> decodeByte(const FrameView& frame) noexcept;

// 0x20 with sub-code 0x24: one channel record. The receive frequency comes
// without its offset; below the offset it wraps as the radio's own unsigned
// arithmetic does, far above every limit.
struct ChannelRecordReply {
    std::uint8_t channel = 0;
    std::uint32_t transmitUnits = 0;
    std::uint32_t receiveUnits = 0;
};
std::optional<ChannelRecordReply> decodeChannelRecord(const FrameView& frame) noexcept;

// 0x94: a channel's power; the wire carries the power index + 1.
struct ChannelPowerReply {
    std::uint8_t channel = 0;
    std::uint8_t power = 0; // 1..5 on the wire
};
std::optional<ChannelPowerReply> decodeChannelPower(const FrameView& frame) noexcept;

// 0x01 replies: the item byte with its result bit, and the byte behind it
// (the method of a control-method read, the channel of a selected-channel
// read).
struct ItemReply {
    bool carriedOut = false;
    std::uint8_t value = 0;
};
std::optional<ItemReply> decodeItemResult(const FrameView& frame) noexcept;
std::optional<ItemReply> decodeItemValue(const FrameView& frame) noexcept;

// 0x01 current-channel block read: channel, transmit and receive frequency
// (no offset) in Hz, and the power as on the wire.
struct CurrentBlockReply {
    std::uint8_t channel = 0;
    std::uint64_t transmitHz = 0;
    std::uint64_t receiveHz = 0;
    std::uint8_t power = 0;
};
std::optional<CurrentBlockReply> decodeCurrentBlock(const FrameView& frame) noexcept;

// 0x97 and 0x99: the calibration tables, `size` bytes from the first data
// byte.
std::optional<std::span<const std::uint8_t>> decodeTable(const FrameView& frame,
                                                         std::size_t size) noexcept;

// 0xA2: whether the radio holds a valid backup.
struct BackupCheckReply {
    bool valid = false;
};
std::optional<BackupCheckReply> decodeBackupCheck(const FrameView& frame) noexcept;

// Sizes of the calibration tables.
inline constexpr std::size_t kSTableSize = 16;
inline constexpr std::size_t kPowerTableSize = 40;

} // namespace varnel::link
