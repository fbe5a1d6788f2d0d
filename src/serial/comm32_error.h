#pragma once

// Failures of the serial engine, with a numeric code and a message in a
// language of the library (the computer's, SystemLanguage(), unless given).
// A port that would not open (code 4) also says why: OpenFailure() and, for
// the system's own reason, SystemError() and SystemErrorText().

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "serial/app_lang.h"

namespace HalvikComm32 {

// Why a port would not open.
enum class TOpenFailure : std::uint8_t {
    None,         // not an open failure
    InUse,        // another program (or another component) holds the port
    NoPermission, // the user may not open the device
    NoDevice,     // no such device: unplugged, or a port-directory link to nothing
    Other,        // anything else; SystemErrorText() tells what
};

// Exception base of the library: message text and help context.
class Exception : public std::exception {
public:
    explicit Exception(std::string message, int helpContext = 0);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    int HelpContext() const noexcept { return helpContext_; }

private:
    std::string message_;
    int helpContext_ = 0;
};

class EComm32Error : public Exception {
public:
    // Codes 1-14 are raised; any other byte gives "Unknown error".
    enum TErrorCode : std::uint8_t {
        ecNone = 0,
        ecOutOfMemory = 1,
        ecInitReadBuffer = 2,
        ecInitWriteBuffer = 3,
        ecOpenPort = 4,
        ecSetCommMask = 5,
        ecSetBufferSize = 6,
        ecGetPortParams = 7,
        ecSetPortParams = 8,
        ecCreateReadEvent = 9,
        ecCreateWriteEvent = 10,
        ecCreateReadThread = 11,
        ecCreateWriteThread = 12,
        ecCloseReadThread = 13,
        ecCloseWriteThread = 14,
    };

    // Message from the table of the language, passed through FromGBK:
    // English, Simplified Chinese in GBK, or Traditional Chinese in Big5.
    explicit EComm32Error(TErrorCode code, const TAppLang& lang = SystemLanguage());
    // An open failure (code 4 when raised by the engine) with its cause and
    // the errno behind it (0 when there is none); the message is the code's.
    EComm32Error(TErrorCode code, TOpenFailure cause, int systemError,
                 const TAppLang& lang = SystemLanguage());

    TErrorCode ErrorCode;

    // The same message as UTF-8, for toolkits that show UTF-8 text.
    const std::string& Utf8Message() const noexcept { return utf8Message_; }

    TOpenFailure OpenFailure() const noexcept { return openFailure_; }
    int SystemError() const noexcept { return systemError_; }
    // The system's text for SystemError() (its strerror), UTF-8; empty when
    // there is no system error.
    std::string SystemErrorText() const;

    // Table text (GBK bytes; English is plain ASCII) for a code and a language
    // type (2 Simplified, 3 Traditional, anything else English).
    static std::string_view TableText(TErrorCode code, int langType);
    // The table text as UTF-8.
    static std::string TableTextUtf8(TErrorCode code, int langType);

private:
    std::string utf8Message_;
    TOpenFailure openFailure_ = TOpenFailure::None;
    int systemError_ = 0;
};

} // namespace HalvikComm32
