// Start-up from any Config.ini: the whole program on the headless backend,
// its seven windows created as a user's start creates them, with a working
// radio port COM3 and a listed port COM5 that cannot be opened. Then the
// program saves its settings as it does when its window is closed, starts
// again from what it saved (without a port named on the command line), and
// saves again.
//
// Input: a byte of flags (bit 0: the radio port is named on the command
// line, bit 1: that name is the input's own text, read next), then the
// file's bytes.
//
// Besides surviving every file, start-up keeps its promises: the language
// is one of the two, every list of the port dialogs selects one of its
// items or none, and settings saved once read back to the same: a second
// start from the saved file saves exactly what the first saved.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"
#include "fuzz_input.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "program_place.h"
#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/headless_backend.h"

namespace {

using namespace varnel;
using fuzz::check;
using fuzz::fail;
using fuzz::FuzzInput;

constexpr int kWorkingCom = 3;
constexpr int kDeadCom = 5;

struct Process {
    Process()
    {
        // Listed like any port, but a plain file is no terminal: opening fails.
        const auto notATerminal = place.root() / "not-a-tty";
        std::ofstream{notATerminal};
        std::filesystem::create_symlink(notATerminal,
                                        place.portDirectory() / ("COM" + std::to_string(kDeadCom)));
    }

    fuzz::ProgramPlace place;
    fuzz::PortPeer radio{place.portDirectory(), kWorkingCom};
};

Process& process()
{
    static Process p;
    return p;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void checkSelection(const tk::ComboBox& box)
{
    if (box.itemIndex() < -1 || box.itemIndex() >= box.itemCount())
        fail(box.name() + " selects item " + std::to_string(box.itemIndex()) + " of " +
             std::to_string(box.itemCount()));
}

// One run of the program: start, the promises, then the settings saved as
// the window's close saves them. Returns the file as saved.
std::string runProgram(const app::ApplicationOptions& options,
                       const std::filesystem::path& settingsFile)
{
    tk::HeadlessBackend backend;
    tk::Application toolkit{backend};
    app::Application program(options);

    const auto language = program.language().LanguageIndex;
    check(language == 0 || language == 1, "the language is one of the two");
    const TPortForm& radio = program.portForm();
    for (const tk::ComboBox* box :
         {&radio.ComName1, &radio.BaudRate1, &radio.DataBits1, &radio.Parity1, &radio.StopBits1})
        checkSelection(*box);
    const TModemComPort& modem = program.modemComPort();
    for (const tk::ComboBox* box :
         {&modem.ComName12, &modem.BaudRate12, &modem.DataBits12, &modem.Parity12,
          &modem.StopBits12, &modem.ComName13, &modem.BaudRate13, &modem.DataBits13,
          &modem.Parity13, &modem.StopBits13})
        checkSelection(*box);

    program.saveSettingsAndClosePorts();
    process().radio.drain();
    return readAll(settingsFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::ProgramPlace& place = process().place;
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();

    app::ApplicationOptions options;
    options.settingsDirectory = place.configDirectory();
    options.portSystem = HalvikComm32::TCommSerialPortInfo::SystemRoots{
        place.root() / "sys", place.root() / "dev", place.portDirectory()};
    if ((flags & 1) != 0)
        options.radioPort =
            (flags & 2) != 0 ? input.countedText() : "COM" + std::to_string(kWorkingCom);

    const auto settingsFile = place.configDirectory() / "Config.ini";
    const auto content = input.rest();
    {
        std::ofstream file(settingsFile, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
    }

    std::string saved = runProgram(options, settingsFile);
    // A user starting the program again, without naming a port. A port named
    // at start leaves the stored one as it was, so a start without it may
    // save another: the comparison begins after that start.
    if (options.radioPort) {
        options.radioPort.reset();
        saved = runProgram(options, settingsFile);
    }
    const std::string savedAgain = runProgram(options, settingsFile);
    if (savedAgain != saved)
        fail("settings saved after a start from saved settings differ:\n" + saved + "----\n" +
             savedAgain);
    return 0;
}
