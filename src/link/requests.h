// The radio's requests with their variable bytes filled in, sealed and ready
// to write: each builder copies its constant template, patches it and seals
// it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/frame_codec.h"

namespace varnel::link {

// Channel record of a table read (0x20 sub-code 0x14).
constexpr auto readChannelRequest(std::uint8_t channel) noexcept
{
    auto frame = request::kReadChannel;
    frame[5] = channel;
    return sealed(frame);
}

// Channel record of a table write: transmit frequency and receive frequency
// with its offset already added, both as packed BCD.
constexpr auto writeChannelRequest(std::uint8_t channel, const BcdBytes& transmit,
                                   const BcdBytes& receiveWithOffset) noexcept
{
    auto frame = request::kWriteChannel;
    frame[5] = channel;
    for (std::size_t i = 0; i < 4; ++i) {
        frame[6 + i] = transmit[i];
        frame[10 + i] = receiveWithOffset[i];
    }
    return sealed(frame);
}

// A channel's power (0x94); the current channel's too.
constexpr auto readPowerRequest(std::uint8_t channel) noexcept
{
    auto frame = request::kReadPower;
    frame[4] = channel;
    return sealed(frame);
}

// power: 1..5 as on the wire.
constexpr auto writePowerRequest(std::uint8_t channel, std::uint8_t power) noexcept
{
    auto frame = request::kWritePower;
    frame[4] = channel;
    frame[5] = power;
    return sealed(frame);
}

constexpr auto writeIdRequest(std::uint16_t id) noexcept
{
    auto frame = request::kWriteId;
    frame[4] = static_cast<std::uint8_t>(id >> 8);
    frame[5] = static_cast<std::uint8_t>(id & 0xFF);
    return sealed(frame);
}

// level: 1..5, or 0x55 for "Close".
constexpr auto setSquelchRequest(std::uint8_t level) noexcept
{
    auto frame = request::kSetSquelch;
    frame[4] = level;
    return sealed(frame);
}

// code: 0 for 25 kHz, 1 for 12.5 kHz.
constexpr auto setBandwidthRequest(std::uint8_t code) noexcept
{
    auto frame = request::kSetBandwidth;
    frame[4] = code;
    return sealed(frame);
}

// method: 0x55 software, 0x00 hardware.
constexpr auto setControlMethodRequest(std::uint8_t method) noexcept
{
    auto frame = request::kSetControlMethod;
    frame[5] = method;
    return sealed(frame);
}

// save: 1 to keep the channel across a restart, 0 without saving.
constexpr auto setSelectedChannelRequest(bool save, std::uint8_t channel) noexcept
{
    auto frame = request::kSetSelectedChannel;
    frame[5] = save ? 1 : 0;
    frame[6] = channel;
    return sealed(frame);
}

// The current-channel block: frequencies without offset, power 1..5.
constexpr auto setCurrentBlockRequest(bool save, const BcdBytes& transmit, const BcdBytes& receive,
                                      std::uint8_t power) noexcept
{
    auto frame = request::kSetCurrentBlock;
    frame[6] = save ? 1 : 0;
    for (std::size_t i = 0; i < 4; ++i) {
        frame[7 + i] = transmit[i];
        frame[11 + i] = receive[i];
    }
    frame[15] = power;
    return sealed(frame);
}

// One calibration byte (RX adjust, 5165).
template <std::size_t N>
constexpr Frame<N> setByteRequest(Frame<N> frame, std::uint8_t value) noexcept
{
    frame[kDataOffset] = value;
    return sealed(frame);
}

// A calibration table (S tables, power table) from its bytes.
template <std::size_t N>
constexpr Frame<N> setTableRequest(Frame<N> frame, std::span<const std::uint8_t> table) noexcept
{
    for (std::size_t i = 0; i < table.size() && kDataOffset + i + 2 < N; ++i)
        frame[kDataOffset + i] = table[i];
    return sealed(frame);
}

} // namespace varnel::link
