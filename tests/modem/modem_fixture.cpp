/*
 * Sets up the modem-window tests: byte helpers build board replies and test frames, and LinePeer
 * plays the far end of a serial port. LinePeer opens a pseudo-terminal, publishes its slave as a
 * COM<n> symlink in the port directory, and works on the master side. Incoming bytes pile up in
 * pending_ through fill, and take cuts whole frames off the front with a framing predicate.
 * ModemWindowTest creates the board and second-radio peers before writing the config and starting
 * the program, so both links exist when the program opens its ports. Its helpers then drive the
 * window's controls and wait on its notifications.
 */
#include "modem/modem_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "link/frame_codec.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "ports/port_settings.h"
#include "radio/mform.h"

namespace varnel::test {

namespace fs = std::filesystem;

// Each int is cast to uint8_t, which keeps it modulo 256, so 0x1FF becomes 0xFF.
Bytes B(std::initializer_list<int> values)
{
    Bytes bytes;
    for (const int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// The data bytes are packed by link::BuildFrame, so the preamble, length and sum come from the
// same code the program uses.
Bytes boardReply(std::uint8_t code, std::initializer_list<int> data)
{
    const Bytes bytes = B(data);
    return link::BuildFrame(code, bytes);
}

Bytes testFrameOf(const std::string& text)
{
    // The length byte counts the 7E as well. "Test string." (12 characters) gives 7E 0D and the
    // text, 14 bytes in all. A 254-character text gives a length byte of 0xFF, the largest one
    // that fits.
    Bytes frame{0x7E, static_cast<std::uint8_t>(text.size() + 1)};
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

// ---- LinePeer ------------------------------------------------------------------

LinePeer::LinePeer(const fs::path& portDir, int com)
    : com_(com)
{
    // The slave can only be opened after grantpt and unlockpt, and any failure throws with errno.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::system_error(errno, std::generic_category(), "posix_openpt");
    const char* name = ::ptsname(master_);
    if (name == nullptr)
        throw std::system_error(errno, std::generic_category(), "ptsname");
    // The name is copied at once, because ptsname returns a static buffer that later calls may
    // overwrite.
    const std::string slave = name;
    // Keeps the line up between the program's opens, so the master never
    // sees a hang-up.
    slaveHold_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // create_symlink throws if the name already exists, so each COM number can be published only
    // once in the directory.
    fs::create_symlink(slave, portDir / ("COM" + std::to_string(com)));
}

LinePeer::~LinePeer()
{
    // Only the descriptors are closed here, and the COM symlink stays in the port directory.
    unplug();
}

// The hold on the slave is closed first, so closing the master then leaves no open slave end. Both
// descriptors are set to -1, so a second call, such as the destructor after an explicit unplug,
// does nothing.
void LinePeer::unplug()
{
    if (slaveHold_ >= 0)
        ::close(slaveHold_);
    if (master_ >= 0)
        ::close(master_);
    slaveHold_ = -1;
    master_ = -1;
}

// The loop continues because write may take only part of the buffer. EINTR retries, and a result
// of zero or another error throws.
void LinePeer::write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::system_error(errno, std::generic_category(), "write to pty");
        done += static_cast<std::size_t>(n);
    }
}

// Waits at most until the deadline and appends up to 512 bytes per read. duration_cast truncates,
// so less than 1 ms left counts as expired. Returns false on an expired deadline or a poll
// time-out. Returns true after readiness or an interrupted poll, so take checks again.
bool LinePeer::fill(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd pfd{master_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0)
        return errno == EINTR;
    if (ready == 0)
        return false;
    std::uint8_t buffer[512];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0)
        pending_.insert(pending_.end(), buffer, buffer + n);
    return true;
}

// The predicate sees pending_ before any waiting, so bytes left over from an earlier read are
// framed without new I/O. It may also trim junk from the front, since it takes the buffer by
// reference. Anything after the returned size stays for the next call.
std::optional<Bytes>
LinePeer::take(const std::function<std::optional<std::size_t>(Bytes&)>& frameAt,
               std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (const auto size = frameAt(pending_)) {
            Bytes frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
            return frame;
        }
    } while (fill(deadline));
    return std::nullopt;
}

std::optional<Bytes> LinePeer::readRequest(std::chrono::milliseconds timeout)
{
    return take(
        [](Bytes& pending) -> std::optional<std::size_t> {
            // Up to the first preamble; what comes before it is no request.
            for (std::size_t i = 0; i + 1 < pending.size(); ++i) {
                // The preamble is two bytes, so a lone 0x55 at the end is kept until its partner
                // arrives. When no preamble is found, nothing is trimmed.
                if (pending[i] == 0x55 && pending[i + 1] == 0xAA) {
                    pending.erase(pending.begin(),
                                  pending.begin() + static_cast<std::ptrdiff_t>(i));
                    // Byte 2 is LEN, and the whole request is LEN + 4 bytes. For 55 AA 03 23 00 00
                    // 26, LEN 3 gives 7. Until all of them arrive, the trimmed buffer waits for
                    // more.
                    if (pending.size() < 3 || pending.size() < pending[2] + 4u)
                        return std::nullopt;
                    return pending[2] + 4u;
                }
            }
            return std::nullopt;
        },
        timeout);
}

std::optional<Bytes> LinePeer::readTestFrame(std::chrono::milliseconds timeout)
{
    return take(
        [](Bytes& pending) -> std::optional<std::size_t> {
            // With no 7E present, find returns end and the whole buffer is dropped.
            const auto start = std::find(pending.begin(), pending.end(), 0x7E);
            pending.erase(pending.begin(), start);
            // Byte 1 already counts the 7E, so the frame is byte 1 + 1 bytes long: 7E 0D gives 14,
            // and 7E 01 gives 2.
            if (pending.size() < 2 || pending.size() < pending[1] + 1u)
                return std::nullopt;
            return pending[1] + 1u;
        },
        timeout);
}

std::optional<Bytes> LinePeer::readBytes(std::size_t count, std::chrono::milliseconds timeout)
{
    return take(
        [count](Bytes& pending) -> std::optional<std::size_t> {
            // A count of zero returns an empty result at once.
            return pending.size() >= count ? std::optional<std::size_t>(count) : std::nullopt;
        },
        timeout);
}

// ---- ModemWindowTest -------------------------------------------------------------

void ModemWindowTest::SetUp()
{
    ShellTest::SetUp();
    // ASSERT_NE returns from SetUp, so a missing VARNEL_PORT_DIR stops the test before any peer is
    // made.
    const char* portDir = std::getenv("VARNEL_PORT_DIR");
    ASSERT_NE(portDir, nullptr);
    addPort(kRadioCom);
    // Both peers are published before start, so COM2 and COM3 exist when the program opens its
    // ports.
    board = std::make_unique<LinePeer>(portDir, kBoardCom);
    secondRadio = std::make_unique<LinePeer>(portDir, kReceiveCom);
    // The three sections map to COM1, COM2 and COM3, and a subclass's extraConfig lines follow
    // them.
    writeConfig("[COMPort]\nPort=COM1\n[COMPort2]\nPort=COM2\n[COMPort3]\nPort=COM3\n" +
                extraConfig());
    start();
    // The modem window on screen, as after the switch with the radio port
    // closed.
    portForm().CloseComPort();
    mainForm().hide();
    modemForm().show();
    // These checks confirm that the send and receive port components picked COM2 and COM3 from the
    // config.
    ASSERT_EQ(modemForm().ComPort12.fGetPort(), kBoardCom);
    ASSERT_EQ(modemForm().ComPort13.fGetPort(), kReceiveCom);
}

void ModemWindowTest::TearDown()
{
    // The shell shuts down while both peers are still open, and only then are the pseudo-terminals
    // closed.
    ShellTest::TearDown();
    board.reset();
    secondRadio.reset();
}

TModem& ModemWindowTest::modem() const
{
    return modemForm();
}

TModemComPort& ModemWindowTest::dialog() const
{
    return modemComPort();
}

// An ASSERT in this helper returns only from the helper, so callers that must stop on failure have
// to check the port state themselves.
void ModemWindowTest::openPorts(bool receiveToo)
{
    modemForm().OpenSendPort();
    ASSERT_TRUE(modemForm().ComPort12.fGetActive());
    if (receiveToo) {
        modemForm().OpenReceivePort();
        ASSERT_TRUE(modemForm().ComPort13.fGetActive());
    }
}

bool ModemWindowTest::waitFor(const std::function<bool()>& condition,
                              std::chrono::milliseconds timeout)
{
    return backend().waitForPosts(condition, timeout);
}

Bytes ModemWindowTest::request()
{
    // On a time-out the failure is recorded and an empty vector is returned, so the caller's
    // comparisons fail instead of reading an empty optional.
    auto frame = board->readRequest();
    EXPECT_TRUE(frame.has_value()) << "no request on the board line";
    return frame.value_or(Bytes{});
}

bool ModemWindowTest::answer(const Bytes& bytes)
{
    // The counter is sampled before writing. With 7 bytes counted and an 8-byte reply, the wait
    // lasts until it reaches 15.
    const std::int64_t before = modemForm().RxByteCount.value();
    board->write(bytes);
    return waitFor([&] {
        return modemForm().RxByteCount.value() >= before + static_cast<std::int64_t>(bytes.size());
    });
}

void ModemWindowTest::select(tk::ComboBox& box, const std::string& item)
{
    // A missing item fails with the item and the box name, and the selection is left unchanged.
    const int index = box.indexOf(item);
    ASSERT_GE(index, 0) << item << " in " << box.name();
    box.setItemIndex(index);
}

std::string ModemWindowTest::selected(const tk::ComboBox& box)
{
    return ports::selectedText(box);
}

void ModemWindowTest::selectSendSettings(const std::string& baud, const std::string& parity)
{
    // The change handlers are called by hand after each selection, baud before parity.
    select(dialog().BaudRate12, baud);
    dialog().BaudRate12Change(dialog().BaudRate12);
    select(dialog().Parity12, parity);
    dialog().Parity12Change(dialog().Parity12);
}

std::string ModemWindowTest::result() const
{
    // The status pane where the window shows board results, such as "Read success!".
    return modemForm().RzStatusPane4.caption();
}

std::int64_t ModemWindowTest::txCount() const
{
    return modemForm().TxByteCount.value();
}

} // namespace varnel::test
