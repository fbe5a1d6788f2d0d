// varnel-cli in-process against the radio emulator: every command, a fleet
// of radios, every exit status, and what a terminal or a pipe gets to see.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/values.h"
#include "engine/session.h"
#include "link/frame_codec.h"
#include "link/requests.h"
#include "plan_files/plan_files.h"
#include "support/comma_locale.h"
#include "support/emulator.h"
#include "support/radio_line.h"
#include "support/temp_dir.h"

namespace varnel::cli {
namespace {

using test::Emulator;
using test::EmulatorOptions;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The result of one CLI run: the exit status, which stays -1 until run() returns, and the text
// written to each stream.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The emulator's channel table as the CLI writes CSV.
std::string planCsv(const std::map<std::string, std::string>& state)
{
    // Reads the keys tx1 to tx16, rx1 to rx16 and power1 to power16 from the emulator state. at()
    // throws if any of them is missing. The frequencies are stored as whole units, and formatUnits
    // turns them into the MHz text the CLI writes.
    std::string csv = "Channel,TX MHz,RX MHz,Power W\n";
    for (int c = 1; c <= 16; ++c) {
        const std::string k = std::to_string(c);
        csv += k + "," +
               device::formatUnits(static_cast<std::uint32_t>(std::stoul(state.at("tx" + k)))) +
               "," +
               device::formatUnits(static_cast<std::uint32_t>(std::stoul(state.at("rx" + k)))) +
               "," + state.at("power" + k) + "\n";
    }
    return csv;
}

// The rows of a plan within 420-500 MHz, different from the emulator's own.
std::vector<std::string> testPlanRows()
{
    std::vector<std::string> rows;
    // Worked numbers: channel 3 gets power 3 % 5 + 1 = 4. Channel 12 gets TX 44100000 + 12 × 2500
    // = 44130000 units, which the verify message shows as 441.30000 MHz. Channel 9 gets RX
    // 45100000 + 9 × 625 = 45105625, shown as 451.05625.
    for (int c = 1; c <= 16; ++c)
        rows.push_back(std::to_string(c) + "," +
                       device::formatUnits(44100000 + static_cast<std::uint32_t>(c) * 2500) + "," +
                       device::formatUnits(45100000 + static_cast<std::uint32_t>(c) * 625) + "," +
                       std::to_string(c % 5 + 1));
    return rows;
}

std::string csvOf(const std::vector<std::string>& rows)
{
    // Adds the same header row as planCsv, so a plan read back can be compared with its source as
    // plain text.
    std::string csv = "Channel,TX MHz,RX MHz,Power W\n";
    for (const std::string& row : rows)
        csv += row + "\n";
    return csv;
}

std::string testPlanCsv()
{
    return csvOf(testPlanRows());
}

class CliTest : public ::testing::Test {
protected:
    // Runs the CLI in-process, with both streams captured and the fake system roots. The probe
    // replaces the default only when a test has set one.
    Outcome cli(const std::vector<std::string>& args, bool terminal = false)
    {
        std::ostringstream out;
        std::ostringstream err;
        Environment environment;
        environment.out = &out;
        environment.err = &err;
        environment.errIsTerminal = terminal;
        environment.portRoots = roots;
        // An empty std::function is left out, so the environment's own probe stays in use.
        if (probe)
            environment.probePort = probe;
        const int status = run(args, environment);
        return {status, out.str(), err.str()};
    }

    std::filesystem::path file(const std::string& name, const std::string& content)
    {
        const auto path = dir / name;
        writeFile(path, content);
        return path;
    }

    TempDir dir;
    TempDir fakeSystem{"varnel-fake-sys-"};
    // Members are built in declaration order, so fakeSystem already exists when its path is taken
    // here.
    HalvikComm32::TCommSerialPortInfo::SystemRoots roots{fakeSystem.path(), fakeSystem.path(), {}};
    PortProbeFunction probe;
};

// One radio on COM5 with a state file.
class CliWithRadio : public CliTest {
protected:
    // Subclasses pass extra emulator flags to get a misbehaving radio, always on COM5.
    explicit CliWithRadio(std::vector<std::string> extraArgs = {})
        : sim(test::radioOnly(5, std::move(extraArgs), true))
    {}

    // A fatal assertion in SetUp stops the test before any command is sent to an emulator that
    // failed to start.
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.error(); }

    Outcome onRadio(std::vector<std::string> args, bool terminal = false)
    {
        // Prepends the port and the --fast option, so each test names only the command.
        args.insert(args.begin(), {"--port", "COM5", "--fast"});
        return cli(args, terminal);
    }

    Emulator sim;
};

TEST_F(CliWithRadio, IdentifyAsTextAndAsJson)
{
    const Outcome text = onRadio({"identify"});
    EXPECT_EQ(text.status, kExitSuccess) << text.err;
    EXPECT_EQ(text.out, "Model:            ZR650/T\n"
                        "Hardware version: 4.0\n"
                        "Firmware version: 2.1\n"
                        "Band:             420-500 MHz\n"
                        "ID:               00001\n"
                        "Current channel:  1\n");
    EXPECT_EQ(text.err, "");

    const Outcome json = onRadio({"--json", "identify"});
    ASSERT_EQ(json.status, kExitSuccess);
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["port"], "COM5");
    // The ID is a number in JSON but is padded to five digits in the text output above.
    EXPECT_EQ(parsed["id"], 1);
    EXPECT_EQ(parsed["exit_code"], 0);
    EXPECT_EQ(parsed["radio"]["hardware_version"], "4.0");
    EXPECT_EQ(parsed["radio"]["frequency_range"], "420MHz~500MHz");
    EXPECT_EQ(parsed["radio"]["current_channel"], 1);
}

TEST_F(CliWithRadio, ReadsIntoEachFormatAndConvertsBetweenThem)
{
    const std::string expected = planCsv(sim.state());
    const Outcome printed = onRadio({"read"});
    EXPECT_EQ(printed.status, kExitSuccess) << printed.err;
    EXPECT_EQ(printed.out, expected);

    // Each format is read from the radio, then converted back to CSV. All three must round-trip to
    // the same text the emulator state gives.
    for (const char* name : {"plan.csv", "plan.json", "plan.ini"}) {
        SCOPED_TRACE(name);
        const Outcome read = onRadio({"read", "-o", (dir / name).string()});
        EXPECT_EQ(read.status, kExitSuccess) << read.err;
        EXPECT_EQ(read.out, "read 16 channels into " + (dir / name).string() + "\n");
        const Outcome converted =
            cli({"convert", (dir / name).string(), (dir / "back.csv").string()});
        EXPECT_EQ(converted.status, kExitSuccess) << converted.err;
        EXPECT_EQ(readFile(dir / "back.csv"), expected);
    }
    const auto json = nlohmann::json::parse(readFile(dir / "plan.json"));
    EXPECT_EQ(json["radio"]["id"], 1);
    EXPECT_EQ(json["channels"].size(), 16u);

    // A format named apart from the file's name.
    const Outcome named = onRadio({"read", "-o", (dir / "table.txt").string(), "--format", "csv"});
    EXPECT_EQ(named.status, kExitSuccess);
    EXPECT_EQ(readFile(dir / "table.txt"), expected);
}

TEST_F(CliWithRadio, WritesAPlanVerifiesItAndDiffFindsNoDifference)
{
    const auto plan = file("plan.csv", testPlanCsv());
    const Outcome written = onRadio({"write", plan.string()});
    EXPECT_EQ(written.status, kExitSuccess) << written.err;
    EXPECT_EQ(written.out, "wrote 16 channels and read them back: the radio holds the plan\n");
    // The emulator state must now match the plan exactly, and a diff against the same plan prints
    // nothing and succeeds.
    EXPECT_EQ(planCsv(sim.state()), testPlanCsv());

    const Outcome same = onRadio({"diff", plan.string()});
    EXPECT_EQ(same.status, kExitSuccess) << same.err;
    EXPECT_EQ(same.out, "");

    std::vector<std::string> changed = testPlanRows();
    // Row 3 ends in its power digit 4. Replacing the last character gives 1 W, the one difference
    // diff must report.
    changed[2].back() = '1'; // channel 3 at 1W instead of 4W
    const auto other = file("other.csv", csvOf(changed));
    const Outcome differs = onRadio({"diff", other.string()});
    EXPECT_EQ(differs.status, kExitMismatch);
    EXPECT_EQ(differs.out, "channel 3 power: plan 1W, radio 4W\n");
}

TEST_F(CliWithRadio, APlanOutsideTheBandListsEveryFaultAndSendsNothing)
{
    const std::string before = planCsv(sim.state());
    std::vector<std::string> plan = testPlanRows();
    // Two faults in one plan: an out-of-band TX on channel 5 and an empty power on channel 9. Both
    // must be listed, and the emulator state must stay as it was.
    plan[4] = "5,600.00000,451.03125,1";
    plan[8] = "9,441.02500,451.05625,";
    const Outcome run = onRadio({"write", file("bad.csv", csvOf(plan)).string()});
    EXPECT_EQ(run.status, kExitValidation);
    EXPECT_NE(run.err.find("COM5: channel 5 TX: 600.00000 MHz is above the radio's band "
                           "(420-500 MHz)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("COM5: channel 9 power: missing"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos);
    EXPECT_EQ(planCsv(sim.state()), before);
}

TEST_F(CliWithRadio, AFileThatDoesNotParseIsRefusedBeforeAnyPortOpens)
{
    const auto bad = file("bad.csv", "Channel,TX MHz,RX MHz,Power W\n1,abc,435,9\n");
    // COM9 does not exist: the file is looked at first.
    const Outcome run = cli({"--port", "COM9", "write", bad.string()});
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_EQ(run.err, "varnel-cli: " + bad.string() +
                           ": row 2, column 2: 'abc' is not a frequency in MHz\n"
                           "varnel-cli: " +
                           bad.string() + ": row 2, column 4: '9' is not a power 1 to 5 W\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(cli({"--port", "COM5", "write", (dir / "missing.csv").string()}).status, kExitFile);
}

TEST_F(CliWithRadio, GetsAndSetsEverySetting)
{
    struct Case {
        std::vector<std::string> set;
        std::vector<std::string> get;
        const char* shown;
    };
    // Each case sets a value, then reads it back. "current" is sent as 445.1190 MHz and shown as
    // 445.11875, the nearest multiple of 6.25 kHz, on channel 9 because the case before it
    // selected CH9.
    const Case cases[] = {
        {{"id", "4242"}, {"id"}, "04242"},
        {{"squelch", "close"}, {"squelch"}, "Close"},
        {{"squelch", "2"}, {"squelch"}, "Level2"},
        {{"bandwidth", "25k"}, {"bandwidth"}, "25k"},
        {{"method", "hardware"}, {"method"}, "Hardware"},
        {{"selected", "CH9"}, {"selected"}, "CH9"},
        {{"current", "445.1190", "455", "4W"},
         {"current"},
         "channel 9, TX 445.11875 MHz, RX 455.00000 MHz, 4W"},
        {{"power", "6", "5"}, {"power", "6"}, "5W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set[0]);
        std::vector<std::string> set{"set"};
        set.insert(set.end(), c.set.begin(), c.set.end());
        const Outcome done = onRadio(set);
        EXPECT_EQ(done.status, kExitSuccess) << done.err;
        std::vector<std::string> get{"get"};
        get.insert(get.end(), c.get.begin(), c.get.end());
        const Outcome shown = onRadio(get);
        EXPECT_EQ(shown.status, kExitSuccess) << shown.err;
        EXPECT_EQ(shown.out, std::string(c.shown) + "\n");
    }
    // Setting the selected channel normally also saves it. With --without-save only the current
    // channel moves to 3, while the saved one stays 9.
    EXPECT_EQ(sim.state().at("saved_channel"), "9");
    EXPECT_EQ(onRadio({"set", "selected", "3", "--without-save"}).status, kExitSuccess);
    EXPECT_EQ(sim.state().at("saved_channel"), "9");
    EXPECT_EQ(sim.state().at("current_channel"), "3");
}

TEST_F(CliWithRadio, BadValuesAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* part;
    };
    // Format errors give kExitUsage, and values that are well-formed but out of range (ID 70000, a
    // frequency of 600 MHz) give kExitValidation. The unchanged state afterwards shows nothing
    // reached the radio.
    const Case cases[] = {
        {{"set", "squelch", "9"}, kExitUsage, "not a squelch level"},
        {{"set", "bandwidth", "10k"}, kExitUsage, "'10k' is not a bandwidth: 12.5k or 25k"},
        {{"set", "method", "auto"}, kExitUsage, "'auto' is not a method: software or hardware"},
        {{"set", "method", "software", "x"}, kExitUsage, "usage: set method software|hardware"},
        {{"set", "id", "70000"}, kExitValidation, "the ID is 0 to 65535"},
        {{"set", "id", "x"}, kExitUsage, "'x' is not a number"},
        {{"set", "current", "600", "455", "1"}, kExitValidation, "outside 420MHz~500MHz"},
        {{"set", "current", "445.1", "455"}, kExitUsage, "usage: set current"},
        {{"set", "power", "17", "1"}, kExitUsage, "channel 1 to 16"},
        {{"set", "squelch", "1", "--without-save"}, kExitUsage, "--without-save belongs"},
        {{"get", "power"}, kExitUsage, "needs a channel"},
        {{"get", "colour"}, kExitUsage, "'colour' is not a setting"},
        {{"--baud", "1234", "identify"}, kExitUsage, "not a baud rate"},
    };
    const auto before = sim.state();
    for (const auto& c : cases) {
        const Outcome run = onRadio(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_NE(run.err.find(c.part), std::string::npos) << run.err;
    }
    EXPECT_EQ(sim.state(), before);
}

TEST_F(CliWithRadio, AProgressBarOnlyOnATerminal)
{
    const auto plan = file("plan.csv", testPlanCsv());
    // Without a terminal the error stream stays empty. With one, a bar rewritten after each
    // carriage return appears for writing and for verifying.
    const Outcome piped = onRadio({"write", plan.string()});
    EXPECT_EQ(piped.err, "");
    const Outcome terminal = onRadio({"write", plan.string()}, true);
    EXPECT_EQ(terminal.status, kExitSuccess);
    EXPECT_NE(terminal.err.find("\rCOM5 writing [####"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("\rCOM5 verifying [####################] 100%"), std::string::npos);
    // The bar is wiped before the result.
    EXPECT_EQ(terminal.err.back(), '\r');
    // --quiet silences both streams, even on a terminal and even for a write that succeeds.
    const Outcome quiet = onRadio({"--quiet", "write", plan.string()}, true);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST_F(CliWithRadio, NumbersKeepTheirPointUnderADecimalCommaLocale)
{
    // Switches the process to a locale that uses a decimal comma, if the machine has one. The
    // output must still use points, so the only commas in the JSON are those ending a line.
    test::CommaDecimalLocale comma;
    if (!comma.available())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    const Outcome csv = onRadio({"read"});
    EXPECT_EQ(csv.out, planCsv(sim.state()));
    const Outcome json = onRadio({"--json", "read"});
    EXPECT_EQ(json.out.find(','), json.out.find(",\n")) << "no decimal comma";
    EXPECT_NE(json.out.find("\"tx_mhz\": 424.0"), std::string::npos) << json.out;
    const auto plan = file("plan.csv", testPlanCsv());
    EXPECT_EQ(onRadio({"write", plan.string()}).status, kExitSuccess);
}

class CliWithWrongStoringRadio : public CliWithRadio {
protected:
    // The emulator stores channel 12 wrongly, so verification finds a difference. With --no-verify
    // the same write reports success.
    CliWithWrongStoringRadio()
        : CliWithRadio({"--store-wrong", "12"})
    {}
};

TEST_F(CliWithWrongStoringRadio, VerifyCatchesTheWrongValueAndNoVerifyDoesNot)
{
    const auto plan = file("plan.csv", testPlanCsv());
    const Outcome run = onRadio({"write", plan.string()});
    EXPECT_EQ(run.status, kExitMismatch);
    EXPECT_EQ(run.err, "COM5: the radio does not hold what was written: channel 12\n"
                       "COM5: channel 12 TX: written 441.30000 MHz, radio 441.31250 MHz\n");
    const Outcome json = onRadio({"--json", "write", plan.string()});
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["result"], "verify mismatch: channel 12");
    EXPECT_EQ(parsed["error"]["kind"], "verify_mismatch");
    EXPECT_EQ(parsed["error"]["channels"], nlohmann::json::array({12}));
    EXPECT_EQ(onRadio({"write", "--no-verify", plan.string()}).status, kExitSuccess);
}

class CliWithRefusingRadio : public CliWithRadio {
protected:
    // With the band ending at 451.05, channel 8's RX of 451.05000 still fits and channel 9's
    // 451.05625 is the first above it. That matches the channel the test expects the radio to
    // refuse, and the write stops there.
    CliWithRefusingRadio()
        : CliWithRadio({"--band", "420-451.05"})
    {}
};

TEST_F(CliWithRefusingRadio, ARefusedRecordIsNamedAndEndsTheWrite)
{
    const Outcome run = onRadio({"write", file("plan.csv", testPlanCsv()).string()});
    EXPECT_EQ(run.status, kExitRefused);
    EXPECT_EQ(run.err, "COM5: the radio refused channel 9's record\n");
}

class CliWithOtherDevice : public CliWithRadio {
protected:
    // The emulator reports a model byte other than the ZR650/T's, and identify must name it and
    // exit with kExitUnsupported.
    CliWithOtherDevice()
        : CliWithRadio({"--model", "0x21"})
    {}
};

TEST_F(CliWithOtherDevice, AnotherDeviceIsNamedAsSuch)
{
    const Outcome run = onRadio({"identify"});
    EXPECT_EQ(run.status, kExitUnsupported);
    EXPECT_EQ(run.err, "COM5: the device is not a ZR650/T (its model byte is 0x21)\n");
}

class CliWithSilentRadio : public CliWithRadio {
protected:
    // The emulator drops every request, so the first query runs into the 2000 ms limit, and the
    // message names what was being waited for.
    CliWithSilentRadio()
        : CliWithRadio({"--drop-every", "1"})
    {}
};

TEST_F(CliWithSilentRadio, NoReplyIsATimeout)
{
    const Outcome run = onRadio({"get", "squelch"});
    EXPECT_EQ(run.status, kExitTimeout);
    EXPECT_EQ(run.err,
              "COM5: no reply from the radio within 2000 ms (waiting for the squelch level)\n");
}

// ---- ports ------------------------------------------------------------------------

TEST_F(CliTest, PortErrorsNameTheCause)
{
    // COM6 is made a link to nothing, so opening it fails with no such device. COM5 is then held
    // by a session of this process, so the CLI's own open sees it as busy.
    Emulator sim(test::radioOnly(5));
    ASSERT_TRUE(sim.ready()) << sim.error();
    const std::filesystem::path ports = std::getenv("VARNEL_PORT_DIR");
    std::filesystem::create_symlink("/nonexistent/varnel-unplugged", ports / "COM6");

    const Outcome absent = cli({"--port", "COM6", "identify"});
    EXPECT_EQ(absent.status, kExitPort);
    EXPECT_EQ(absent.err, "COM6: cannot open " + (ports / "COM6").string() +
                              ": no such device (unplugged, or nothing behind that name)\n");

    engine::SessionOptions options;
    options.port = engine::PortTarget{5, {}};
    // The session stays open until the end of the test, which keeps COM5 taken for the second
    // command.
    const auto holder = engine::RadioSession::open(options);
    ASSERT_TRUE(holder.ok());
    const Outcome busy = cli({"--port", "COM5", "identify"});
    EXPECT_EQ(busy.status, kExitPort);
    EXPECT_NE(busy.err.find("in use by another program"), std::string::npos) << busy.err;

    // A path that is not a port name is opened as given, and its failure is a port error too.
    const Outcome path = cli({"--port", (dir / "no-such-tty").string(), "identify"});
    EXPECT_EQ(path.status, kExitPort);
}

TEST_F(CliTest, PortsListsEachPortWithItsState)
{
    test::RadioLine line(8);
    const std::filesystem::path ports = std::getenv("VARNEL_PORT_DIR");
    // Pointing the roots' port directory at the test's ports makes the listing see only COM6 and
    // COM8. The link with nothing behind it is left out.
    roots.portDir = ports;
    std::filesystem::create_symlink("/nonexistent/varnel-unplugged", ports / "COM6");

    // An unplugged port is not listed at all; the line's port is free.
    const Outcome free = cli({"ports"});
    EXPECT_EQ(free.status, kExitSuccess) << free.err;
    EXPECT_EQ(free.out, "COM8   " + (ports / "COM8").string() + "  free\n");

    engine::SessionOptions options;
    options.port = engine::PortTarget{8, {}};
    const auto holder = engine::RadioSession::open(options);
    ASSERT_TRUE(holder.ok());
    const Outcome busy = cli({"ports"});
    EXPECT_NE(busy.out.find("COM8   " + (ports / "COM8").string() + "  busy\n"), std::string::npos)
        << busy.out;

    // A user without access: root passes the permission check, so the probe
    // stands in for it.
    probe = [](const engine::PortTarget& target) {
        return engine::PortProbe{
            target.com == 8 ? engine::PortState::NoPermission : engine::PortState::Free, {}};
    };
    const Outcome json = cli({"--json", "ports"});
    const auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]["port"], "COM8");
    EXPECT_EQ(parsed[0]["device"], (ports / "COM8").string());
    EXPECT_EQ(parsed[0]["state"], "no permission");
}

TEST(PortProbe, AnOpenFailureSaysWhy)
{
    using HalvikComm32::EComm32Error;
    using HalvikComm32::TOpenFailure;
    // portProbeOf maps an open failure to a port state. A permission failure gives NoPermission,
    // and any other failure gives Other with strerror of the errno as its detail.
    EXPECT_EQ(engine::portProbeOf(
                  EComm32Error(EComm32Error::ecOpenPort, TOpenFailure::NoPermission, EACCES))
                  .state,
              engine::PortState::NoPermission);
    const engine::PortProbe other =
        engine::portProbeOf(EComm32Error(EComm32Error::ecOpenPort, TOpenFailure::Other, EIO));
    EXPECT_EQ(other.state, engine::PortState::Other);
    EXPECT_EQ(other.detail, std::strerror(EIO));
}

// ---- usage --------------------------------------------------------------------------

TEST_F(CliTest, UsageErrorsAndHelp)
{
    struct Case {
        std::vector<std::string> args;
        const char* part;
    };
    // Every case must end with kExitUsage and a message that contains the given part. The CLI
    // needs no radio or file to refuse any of them.
    const Case cases[] = {
        {{}, "A subcommand is required"},
        {{"identify"}, "no port given"},
        {{"--port", "COM3x", "identify"}, "'COM3x' is not a port"},
        {{"--port", "COM3,COM3", "identify"}, "COM3 is given twice"},
        {{"--port", "COM3", "frobnicate"}, "'frobnicate' is not a command"},
        {{"--port", "COM3", "write"}, "FILE is required"},
        {{"--port", "COM3,COM4", "read"}, "name the files with {port} or {id}"},
        {{"--port", "COM3", "read", "-o", "x.txt"}, "cannot tell the format of x.txt"},
        {{"--port", "COM3", "read", "--format", "profile"}, "a profile is written to a file"},
        {{"convert", "a.csv", "b.xml"}, "cannot tell the format of b.xml"},
    };
    for (const auto& c : cases) {
        const Outcome run = cli(c.args);
        EXPECT_EQ(run.status, kExitUsage) << run.err;
        EXPECT_NE(run.err.find(c.part), std::string::npos) << run.err;
    }
    const Outcome help = cli({"--help"});
    EXPECT_EQ(help.status, kExitSuccess);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    const Outcome writeHelp = cli({"write", "--help"});
    EXPECT_EQ(writeHelp.status, kExitSuccess);
    EXPECT_NE(writeHelp.out.find("--no-verify"), std::string::npos);
}

TEST_F(CliTest, ConvertKeepsAProfilesSettingsAndRefusesWhatDoesNotParse)
{
    // Converting a profile to a profile keeps its squelch level of 5, and the JSON summary names
    // the target format.
    const auto profile =
        file("in.ini", "[parameter]\ntx1=43512500\nrx1=43512500\npower1=3\nSquelch Level=5\n");
    EXPECT_EQ(cli({"convert", profile.string(), (dir / "out.ini").string()}).status, kExitSuccess);
    EXPECT_EQ(plan_files::readProfile(dir / "out.ini").document->squelchItem, 5);
    const Outcome json = cli({"--json", "convert", profile.string(), (dir / "out.json").string()});
    EXPECT_EQ(nlohmann::json::parse(json.out)["to"], "json");

    const auto broken =
        file("broken.json", "{\"channels\": [{\"channel\": 1, \"tx_mhz\": \"x\"}]}");
    // A JSON plan with a bad frequency is refused with a path to the field, and no output file is
    // created. A target in a missing directory also gives kExitFile.
    const Outcome bad = cli({"--json", "convert", broken.string(), (dir / "x.csv").string()});
    EXPECT_EQ(bad.status, kExitFile);
    EXPECT_EQ(nlohmann::json::parse(bad.out)["error"]["problems"][0],
              "channels[0].tx_mhz: 'x' is not a frequency in MHz");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.csv"));
    EXPECT_EQ(cli({"convert", profile.string(), (dir / "no-dir" / "x.csv").string()}).status,
              kExitFile);
}

// ---- a radio the test plays ------------------------------------------------------

TEST_F(CliTest, ACurrentChannelTheRadioCannotHoldIsABadReply)
{
    // The test plays the radio on COM8. The CLI runs on its own thread because it blocks on the
    // line while the test reads the request and writes the reply.
    test::RadioLine peer(8);
    Outcome run;
    std::thread caller([&] { run = cli({"--port", "COM8", "get", "current"}); });
    const auto request = peer.readFrame();
    ASSERT_TRUE(request.has_value());
    // The reply is a well-formed frame whose content the CLI must reject. It must exit with
    // kExitBadReply and report "Frequency Error!".
    peer.write(link::BuildFrame(
        0x01, test::Bytes{0x41, 0x02, 0x13, 0x60, 0x00, 0x00, 0x43, 0x50, 0x00, 0x00, 0x02}));
    // join() waits for the CLI to finish before run is read, so the thread's write to it is
    // complete.
    caller.join();
    EXPECT_EQ(run.status, kExitBadReply);
    EXPECT_NE(run.err.find("Frequency Error!"), std::string::npos) << run.err;
}

// ---- a fleet -------------------------------------------------------------------------

class CliFleet : public CliTest {
protected:
    void SetUp() override
    {
        for (Emulator* radio : {&first, &second, &third})
            ASSERT_TRUE(radio->ready()) << radio->error();
    }

    // Gives each emulator the fleet's own port directory, so its COM name appears there and not in
    // the default one.
    static EmulatorOptions radioAt(const std::filesystem::path& ports, int com,
                                   std::vector<std::string> extra)
    {
        EmulatorOptions options = test::radioOnly(com, std::move(extra), true);
        options.portDir = ports;
        return options;
    }

    // Declaration order fixes construction order: the directory, then its scope, then the three
    // emulators that need its path.
    TempDir ports{"varnel-fleet-"};
    test::PortDirectoryScope scope{ports.path()};
    Emulator first{radioAt(ports.path(), 11, {"--id", "101"})};
    // The second radio stores channel 3 wrongly, so it alone fails verification in the write test
    // and differs in the diff.
    Emulator second{radioAt(ports.path(), 12, {"--id", "102", "--store-wrong", "3"})};
    Emulator third{radioAt(ports.path(), 13, {"--id", "103"})};
};

TEST_F(CliFleet, ProgramsSeveralRadiosAtOnceWithOneLinePerPortInTheirOrder)
{
    const auto plan = file("plan.csv", testPlanCsv());
    // Ports given across two --port options are handled together, and the result table lists them
    // in the order given (COM13, COM11, COM12), not by number.
    const Outcome run =
        cli({"--fast", "--port", "COM13,COM11", "--port", "COM12", "write", plan.string()});
    EXPECT_EQ(run.status, kExitMismatch) << run.err;
    const std::string out = run.out;
    // Returns the result line that begins with the port name, found after a newline, up to the
    // next newline. It returns an empty string when the port has no line.
    const auto lineOf = [&](const std::string& port) {
        const std::size_t at = out.find("\n" + port + " ");
        return at == std::string::npos ? std::string()
                                       : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(out.find("PORT   ID     RESULT"), std::string::npos) << out;
    EXPECT_LT(out.find("\nCOM13 "), out.find("\nCOM11 "));
    EXPECT_LT(out.find("\nCOM11 "), out.find("\nCOM12 "));
    EXPECT_NE(lineOf("COM13").find("00103  written and verified"), std::string::npos) << out;
    EXPECT_NE(lineOf("COM11").find("00101  written and verified"), std::string::npos) << out;
    EXPECT_NE(lineOf("COM12").find("00102  verify mismatch: channel 3"), std::string::npos) << out;
    // The " s" text shows the line carries the time the port took.
    EXPECT_NE(lineOf("COM12").find(" s"), std::string::npos);
    EXPECT_NE(run.err.find("COM12: channel 3 TX"), std::string::npos) << run.err;
    EXPECT_EQ(planCsv(first.state()), testPlanCsv());
    EXPECT_EQ(planCsv(third.state()), testPlanCsv());

    const Outcome json =
        cli({"--fast", "--json", "--port", "COM11,COM12,COM13", "diff", plan.string()});
    const auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0]["result"], "same");
    EXPECT_EQ(parsed[1]["result"], "differs: channel 3");
    // The overall status takes the mismatch of the one differing radio, even though the other two
    // reported success or sameness.
    EXPECT_EQ(parsed[1]["exit_code"], kExitMismatch);
    EXPECT_EQ(json.status, kExitMismatch);
}

TEST_F(CliFleet, ReadsEachRadioIntoItsOwnFileAndReportsAnAbsentOne)
{
    // COM14 is a link to nothing: nothing of the machine's own is opened.
    std::filesystem::create_symlink("/nonexistent/varnel-unplugged", ports.path() / "COM14");
    // {id} and {port} in the pattern give each radio its own file: radio-00101-COM11.csv for the
    // first radio.
    const std::string pattern = (dir / "radio-{id}-{port}.csv").string();
    // The absent COM14 sits between two working radios. Both working radios are still read, and
    // the run ends with kExitPort and a "port error" row for COM14.
    const Outcome run = cli({"--fast", "--port", "COM11,COM14,COM12", "read", "-o", pattern});
    EXPECT_EQ(run.status, kExitPort);
    EXPECT_EQ(readFile(dir / "radio-00101-COM11.csv"), planCsv(first.state()));
    EXPECT_EQ(readFile(dir / "radio-00102-COM12.csv"), planCsv(second.state()));
    EXPECT_NE(run.err.find("COM14: cannot open"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("COM14  -      port error"), std::string::npos) << run.out;
}

} // namespace
} // namespace varnel::cli
