// A stand-in for the system's tty calls that refuses to open one device with
// the error an ordinary user meets (EACCES for a device of the dialout
// group). The tests run as root, who passes that check, so the refusal is
// made here; every other call and device goes to the system as usual.
// Installed for its lifetime: it must outlive every port opened meanwhile.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "serial/tty_port.h"

namespace varnel::test {

class RefusingTtyDriver final : public HalvikComm32::detail::TTtyDriver {
public:
    RefusingTtyDriver(const std::filesystem::path& device, int error)
        : device_(resolved(device))
        , error_(error)
        , replaced_(HalvikComm32::detail::SetTtyDriver(this))
    {}
    ~RefusingTtyDriver() override { HalvikComm32::detail::SetTtyDriver(replaced_); }
    RefusingTtyDriver(const RefusingTtyDriver&) = delete;
    RefusingTtyDriver& operator=(const RefusingTtyDriver&) = delete;

    int Open(const std::string& path) override
    {
        if (resolved(path) == device_) {
            errno = error_;
            return -1;
        }
        return TTtyDriver::Open(path);
    }

private:
    static std::filesystem::path resolved(const std::filesystem::path& path)
    {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
        return ec ? path : real;
    }

    std::filesystem::path device_;
    int error_;
    HalvikComm32::detail::TTtyDriver* replaced_;
};

} // namespace varnel::test
