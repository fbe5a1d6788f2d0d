// What every fuzz target shares: its input read as a sequence of small
// fields, and the check that turns a broken promise into a crash libFuzzer
// keeps the input of.
//
// Inputs are read front to back, so a seed can be written by hand: a field
// past the end of the input reads as 0 (or as no bytes), and the harness
// never has to ask how much is left before it takes a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::fuzz {

using Bytes = std::vector<std::uint8_t>;

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : bytes_(data, size)
    {}

    bool empty() const { return bytes_.empty(); }
    std::size_t remaining() const { return bytes_.size(); }

    std::uint8_t byte()
    {
        if (bytes_.empty())
            return 0;
        const std::uint8_t b = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return b;
    }

    // High byte first, as the radio's frames carry numbers.
    std::uint16_t word()
    {
        const auto high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }

    bool flag() { return (byte() & 1) != 0; }

    // At most n bytes; fewer at the end of the input.
    std::span<const std::uint8_t> take(std::size_t n)
    {
        const std::size_t count = n < bytes_.size() ? n : bytes_.size();
        const auto taken = bytes_.first(count);
        bytes_ = bytes_.subspan(count);
        return taken;
    }

    // A length byte, then that many bytes.
    std::span<const std::uint8_t> counted() { return take(byte()); }

    std::string countedText()
    {
        const auto bytes = counted();
        return std::string(bytes.begin(), bytes.end());
    }

    std::span<const std::uint8_t> rest() { return take(bytes_.size()); }

    // One of the choices, by the next byte.
    template <typename T, std::size_t N>
    const T& pick(const T (&choices)[N])
    {
        return choices[byte() % N];
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Stops the run with a message; libFuzzer saves the input as the reproducer.
[[noreturn]] inline void fail(std::string_view what)
{
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, std::string_view what)
{
    if (!holds)
        fail(what);
}

inline std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

} // namespace varnel::fuzz
