// Kernel termios2 only (see the engine's tty layer): no <termios.h> here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "engine_test_support.h"

namespace varnel::serial_engine_test {

// Reads the kernel termios2 through TCGETS2, which carries separate input and output speeds, and
// throws std::runtime_error when the ioctl fails. Every field is copied into TLineBits so that
// decoding is shared with DecodeLine.
LineReadback ReadLine(int fd)
{
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        throw std::runtime_error("TCGETS2 failed");
    HalvikComm32::detail::TLineBits bits;
    bits.iFlag = t.c_iflag;
    bits.oFlag = t.c_oflag;
    bits.cFlag = t.c_cflag;
    bits.lFlag = t.c_lflag;
    // Copies the whole c_cc array, so bits.cc must have at least as many entries.
    std::copy(std::begin(t.c_cc), std::end(t.c_cc), bits.cc.begin());
    bits.iSpeed = t.c_ispeed;
    bits.oSpeed = t.c_ospeed;
    return DecodeLine(bits);
}

// Turns raw flag words into named settings, one flag test per field; the result does not depend on
// which bits are set besides those tested.
LineReadback DecodeLine(const HalvikComm32::detail::TLineBits& bits)
{
    LineReadback r;
    r.InputSpeed = bits.iSpeed;
    r.OutputSpeed = bits.oSpeed;
    // BOTHER in the CBAUD field means the speeds are plain numbers in iSpeed and oSpeed rather
    // than a standard rate code.
    r.CustomRate = (bits.cFlag & CBAUD) == BOTHER;
    switch (bits.cFlag & CSIZE) {
    case CS5: r.DataBits = 5; break;
    case CS6: r.DataBits = 6; break;
    case CS7: r.DataBits = 7; break;
    // CSIZE has four values; CS8 is the only one left, so this branch means 8 data bits.
    default: r.DataBits = 8; break;
    }
    r.ParityOn = (bits.cFlag & PARENB) != 0;
    r.ParityOdd = (bits.cFlag & PARODD) != 0;
    r.StickParity = (bits.cFlag & CMSPAR) != 0;
    r.TwoStopBits = (bits.cFlag & CSTOPB) != 0;
    r.RtsCts = (bits.cFlag & CRTSCTS) != 0;
    r.XonOut = (bits.iFlag & IXON) != 0;
    r.XonIn = (bits.iFlag & IXOFF) != 0;
    r.ParityCheck = (bits.iFlag & INPCK) != 0;
    r.IgnoreBreak = (bits.iFlag & IGNBRK) != 0;
    r.BreakInterrupt = (bits.iFlag & BRKINT) != 0;
    // VSTART and VSTOP hold the Xon and Xoff characters used by software flow control.
    r.StartChar = bits.cc[VSTART];
    r.StopChar = bits.cc[VSTOP];
    r.Canonical = (bits.lFlag & ICANON) != 0;
    r.Echo = (bits.lFlag & ECHO) != 0;
    r.Signals = (bits.lFlag & ISIG) != 0;
    r.OutputProcessing = (bits.oFlag & OPOST) != 0;
    r.CrToNl = (bits.iFlag & ICRNL) != 0;
    r.Receiver = (bits.cFlag & CREAD) != 0;
    r.IgnoreModemLines = (bits.cFlag & CLOCAL) != 0;
    return r;
}

} // namespace varnel::serial_engine_test
