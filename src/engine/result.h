// What an exchange with the radio gives back: its value, or an error that
// says why not, typed so that a caller can tell a silent radio from a
// refusal, a port that would not open or values the radio cannot take.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "device/table_rules.h"
#include "serial/comm32_error.h"

namespace varnel::engine {

enum class ErrorKind : std::uint8_t {
    Port,              // the port would not open, or went away
    Timeout,           // no reply within the watchdog period
    Refused,           // the radio refused a write
    UnsupportedDevice, // the model reply names a device other than a ZR650/T
    BadReply,          // the radio answered with a value it cannot hold
    Validation,        // values the radio cannot take; nothing was sent
    VerifyMismatch,    // what was read back differs from what was written
};

struct Error {
    Error() = default;
    Error(ErrorKind errorKind, std::string why)
        : kind(errorKind)
        , message(std::move(why))
    {}

    ErrorKind kind = ErrorKind::Port;
    // One line naming the cause, without the port.
    std::string message;
    // Port: why the port would not open (None when it went away).
    HalvikComm32::TOpenFailure openFailure = HalvikComm32::TOpenFailure::None;
    // Validation: every fault with its channel and field.
    std::vector<device::PlanFault> faults;
    // VerifyMismatch: the channels that differ.
    std::vector<int> channels;
    // VerifyMismatch: what the radio holds.
    std::optional<device::ChannelPlan> readBack;
};

// An exchange that gives nothing back but success.
struct Done {
    friend bool operator==(const Done&, const Done&) = default;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) // NOLINT: implicit, a value is a successful result
        : state_(std::move(value))
    {}
    Result(Error error) // NOLINT: implicit, so is an error a failed one
        : state_(std::move(error))
    {}

    bool ok() const noexcept { return std::holds_alternative<T>(state_); }
    explicit operator bool() const noexcept { return ok(); }

    const T& value() const
    {
        if (!ok())
            throw std::logic_error("no value: " + error().message);
        return std::get<T>(state_);
    }
    T& value()
    {
        if (!ok())
            throw std::logic_error("no value: " + error().message);
        return std::get<T>(state_);
    }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const
    {
        if (ok())
            throw std::logic_error("no error");
        return std::get<Error>(state_);
    }

private:
    std::variant<T, Error> state_;
};

} // namespace varnel::engine
