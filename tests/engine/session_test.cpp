// The synchronous session against the radio emulator and against a radio
// line the test plays: every exchange end to end, and every way one fails.
#include "engine/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "device/settings.h"
#include "link/requests.h"
#include "support/emulator.h"
#include "support/radio_line.h"
#include "support/temp_dir.h"

namespace varnel::engine {
namespace {

using test::Emulator;
using test::EmulatorOptions;

// The emulator and every fixture open the radio by this port number; port tests use kCom + 1 for a
// port with no emulator behind it.
constexpr int kCom = 5;

// A plan within 420-500 MHz that differs from the emulator's own table.
device::ChannelPlan testPlan()
{
    // Worked numbers: channel 1 gets transmit 44102500, receive 45100625 and power index 3; power
    // indexes then repeat 4, 0, 1, 2, 3 from channel 2 on, so every index in 0..4 occurs.
    device::ChannelPlan plan;
    for (int c = 1; c <= device::kChannelCount; ++c) {
        auto& entry = plan[static_cast<std::size_t>(c - 1)];
        entry.transmitUnits = 44100000 + static_cast<std::uint32_t>(c) * 2500;
        entry.receiveUnits = 45100000 + static_cast<std::uint32_t>(c) * 625;
        entry.powerIndex = (c + 2) % 5;
    }
    return plan;
}

// The emulator's channel table from its state file.
device::ChannelPlan planOf(const std::map<std::string, std::string>& state)
{
    // Keys are "tx", "rx" and "power" followed by the channel number; std::map::at throws
    // std::out_of_range for a missing key and std::stoul/stoi throw on a non-numeric value, so a
    // malformed state file stops the test.
    device::ChannelPlan plan;
    for (int c = 1; c <= device::kChannelCount; ++c) {
        auto& entry = plan[static_cast<std::size_t>(c - 1)];
        const std::string k = std::to_string(c);
        entry.transmitUnits = static_cast<std::uint32_t>(std::stoul(state.at("tx" + k)));
        entry.receiveUnits = static_cast<std::uint32_t>(std::stoul(state.at("rx" + k)));
        // The state file counts power from 1 while the plan counts from 0: "power6" = "5" becomes
        // index 4.
        entry.powerIndex = std::stoi(state.at("power" + k)) - 1;
    }
    return plan;
}

SessionOptions optionsFor(int com, bool wholeFrames = true)
{
    SessionOptions options;
    // Only the COM number is set here; a test that opens a device path replaces the whole target
    // afterwards.
    options.port = PortTarget{com, {}};
    options.wholeFrames = wholeFrames;
    return options;
}

std::unique_ptr<RadioSession> openSession(const SessionOptions& options)
{
    // EXPECT rather than ASSERT lets this helper return a value; callers then ASSERT_NE on the
    // null it returns on failure.
    Result<std::unique_ptr<RadioSession>> opened = RadioSession::open(options);
    // The ternary keeps error() from being called on a successful result.
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
    return opened.ok() ? std::move(opened.value()) : nullptr;
}

class SessionWithEmulator : public ::testing::Test {
protected:
    // Derived fixtures pass emulator flags through extraArgs, so each variant differs only in how
    // the emulator behaves.
    explicit SessionWithEmulator(std::vector<std::string> extraArgs = {})
        : sim(test::radioOnly(kCom, std::move(extraArgs), true))
    {}

    void SetUp() override
    {
        // A fatal assertion in SetUp skips the test body, so no test runs against an emulator that
        // failed to start or a session that failed to open.
        ASSERT_TRUE(sim.ready()) << sim.error();
        session = openSession(optionsFor(kCom));
        ASSERT_NE(session, nullptr);
    }

    device::Identity identity()
    {
        // On failure this records a non-fatal error and returns a default Identity, so the calling
        // test keeps going and reports its own expectations too.
        const Result<device::Identity> found = session->identify();
        EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().message);
        return found.ok() ? *found : device::Identity{};
    }

    Emulator sim;
    std::unique_ptr<RadioSession> session;
};

TEST_F(SessionWithEmulator, IdentifiesTheRadio)
{
    // These values are what the emulator reports unless told otherwise; the played radio's uhf
    // identity below uses the same four.
    const device::Identity found = identity();
    EXPECT_EQ(found.hardwareVersion, 0x40);
    EXPECT_EQ(found.firmwareVersion, 0x21);
    EXPECT_EQ(found.id, 1);
    EXPECT_EQ(found.currentChannel, 1);
    // Both counters must have moved, which shows that identify really sent a request and got a
    // reply.
    EXPECT_GT(session->bytesSent(), 0);
    EXPECT_GT(session->bytesReceived(), 0);
}

TEST_F(SessionWithEmulator, ReadsTheTableTheRadioHolds)
{
    std::vector<int> progress;
    const Result<device::ChannelPlan> plan =
        session->readTable(identity(), [&](int percent) { progress.push_back(percent); });
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    EXPECT_EQ(*plan, planOf(sim.state()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(SessionWithEmulator, ProgramsAPlanAndVerifiesIt)
{
    // With default options programPlan writes and then reads back, which is why verified is true
    // here.
    const Result<ProgramReport> report = programPlan(*session, identity(), testPlan());
    ASSERT_TRUE(report.ok()) << report.error().message;
    EXPECT_TRUE(report->verified);
    EXPECT_EQ(planOf(sim.state()), testPlan());
}

TEST_F(SessionWithEmulator, APlanOutsideTheBandIsRefusedBeforeAnythingIsSent)
{
    const device::ChannelPlan before = planOf(sim.state());
    device::ChannelPlan plan = testPlan();
    // Index 4 is channel 5 and index 9 is channel 10, since channels are numbered from 1; the
    // faults must be reported in that order.
    plan[4].transmitUnits = 17000000;
    plan[9].powerIndex.reset();
    const std::int64_t sent = session->bytesSent();
    // identify is called before the second count so that only programPlan's own traffic is
    // measured: validation must fail without sending one byte.
    const device::Identity radio = identity();
    const std::int64_t afterIdentify = session->bytesSent();
    const Result<ProgramReport> report = programPlan(*session, radio, plan);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().kind, ErrorKind::Validation);
    ASSERT_EQ(report.error().faults.size(), 2u);
    EXPECT_EQ(report.error().faults[0].channel, 5);
    EXPECT_EQ(report.error().faults[1].channel, 10);
    EXPECT_GT(afterIdentify, sent);
    EXPECT_EQ(session->bytesSent(), afterIdentify);
    EXPECT_EQ(planOf(sim.state()), before);
}

TEST_F(SessionWithEmulator, EverySingleSettingIsSetAndReadBack)
{
    // Each value is written and read back at once, so a set that is ignored or stored wrongly
    // shows up right away.
    for (const int item : {0, 4, device::kSquelchCloseItem}) {
        ASSERT_TRUE(session->setSquelch(item).ok());
        EXPECT_EQ(*session->readSquelch(), item);
    }
    for (const int item : {device::kBandwidth25kItem, device::kBandwidth12k5Item}) {
        ASSERT_TRUE(session->setBandwidth(item).ok());
        EXPECT_EQ(*session->readBandwidth(), item);
    }
    for (const int item : {device::kHardwareItem, device::kSoftwareItem}) {
        ASSERT_TRUE(session->setControlMethod(item).ok());
        EXPECT_EQ(*session->readControlMethod(), item);
    }
    // The second argument decides whether the emulator saves the channel: after true
    // "saved_channel" follows to 9, after false it stays 9 while the selection moves to 4.
    ASSERT_TRUE(session->setSelectedChannel(9, true).ok());
    EXPECT_EQ(*session->readSelectedChannel(), 9);
    EXPECT_EQ(sim.state().at("saved_channel"), "9");
    ASSERT_TRUE(session->setSelectedChannel(4, false).ok());
    EXPECT_EQ(*session->readSelectedChannel(), 4);
    EXPECT_EQ(sim.state().at("saved_channel"), "9");

    const CurrentBlock block{4, 44511875, 45500000, 3};
    ASSERT_TRUE(session->setCurrentBlock(block, false).ok());
    EXPECT_EQ(*session->readCurrentBlock(), block);

    ASSERT_TRUE(session->setChannelPower(6, 4).ok());
    const Result<ChannelPower> power = session->readChannelPower(6);
    ASSERT_TRUE(power.ok());
    EXPECT_EQ(power->powerIndex, 4);

    // 54321 fits in the 16-bit ID, and identify must report the new ID as well as readId.
    ASSERT_TRUE(session->writeId(54321).ok());
    EXPECT_EQ(*session->readId(), 54321);
    EXPECT_EQ(identity().id, 54321);
}

TEST_F(SessionWithEmulator, TheSpecifiedPackageTimingWorksToo)
{
    // The old session has to be closed first, because a second open of a port that is still held
    // fails with InUse.
    session.reset();
    session = openSession(optionsFor(kCom, false));
    ASSERT_NE(session, nullptr);
    const Result<device::ChannelPlan> plan = session->readTable(identity());
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    EXPECT_EQ(*plan, planOf(sim.state()));
}

class SessionStoringWrongValues : public SessionWithEmulator {
protected:
    // The emulator is told to store a wrong value for channel 7, so the write itself succeeds and
    // only the read-back can catch it.
    SessionStoringWrongValues()
        : SessionWithEmulator({"--store-wrong", "7"})
    {}
};

TEST_F(SessionStoringWrongValues, VerifyNamesTheChannelThatDiffers)
{
    const Result<ProgramReport> report = programPlan(*session, identity(), testPlan());
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().kind, ErrorKind::VerifyMismatch);
    // The mismatch names exactly the differing channels, here only channel 7.
    EXPECT_EQ(report.error().channels, std::vector<int>{7});
    EXPECT_NE(report.error().message.find("channel 7"), std::string::npos)
        << report.error().message;
}

TEST_F(SessionStoringWrongValues, WithoutVerifyTheWriteSucceeds)
{
    ProgramOptions options;
    options.verify = false;
    // With verify off nothing is read back, so the wrong value goes unnoticed and verified is
    // false.
    const Result<ProgramReport> report = programPlan(*session, identity(), testPlan(), options);
    ASSERT_TRUE(report.ok());
    EXPECT_FALSE(report->verified);
}

class SessionWithNarrowBand : public SessionWithEmulator {
protected:
    // The radio takes less than its hardware version promises.
    SessionWithNarrowBand()
        : SessionWithEmulator({"--band", "420-451.05"})
    {}
};

TEST_F(SessionWithNarrowBand, ARefusedRecordEndsTheWriteAtOnceNamingTheChannel)
{
    // Receive units grow by 625 per channel in testPlan: 45105000 for channel 8 and 45105625 for
    // channel 9.
    const Result<ProgramReport> report = programPlan(*session, identity(), testPlan());
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().kind, ErrorKind::Refused);
    // Channel 9 is the first to receive beyond 451.05 MHz.
    EXPECT_NE(report.error().message.find("channel 9's record"), std::string::npos)
        << report.error().message;
}

class SessionRefusingWrites : public SessionWithEmulator {
protected:
    SessionRefusingWrites()
        : SessionWithEmulator({"--refuse-writes"})
    {}
};

TEST_F(SessionRefusingWrites, EveryWriteIsRefused)
{
    // Each kind of write fails on its own refusal, not because an earlier one failed.
    EXPECT_EQ(session->writeId(7).error().kind, ErrorKind::Refused);
    EXPECT_EQ(session->setSquelch(2).error().kind, ErrorKind::Refused);
    EXPECT_EQ(session->setControlMethod(device::kHardwareItem).error().kind, ErrorKind::Refused);
    EXPECT_EQ(session->setSelectedChannel(3, true).error().kind, ErrorKind::Refused);
    EXPECT_EQ(session->setCurrentBlock({1, 44000000, 44000000, 0}, true).error().kind,
              ErrorKind::Refused);
    // Writing a plan stops at its first record, so the error names channel 1.
    const Result<ProgramReport> report = programPlan(*session, identity(), testPlan());
    EXPECT_EQ(report.error().kind, ErrorKind::Refused);
    EXPECT_NE(report.error().message.find("channel 1's record"), std::string::npos);
    // Reads still work.
    EXPECT_TRUE(session->readSquelch().ok());
}

class SessionWithSilentRadio : public SessionWithEmulator {
protected:
    // Every reply is dropped, so each request ends in the reply timeout.
    SessionWithSilentRadio()
        : SessionWithEmulator({"--drop-every", "1"})
    {}
};

TEST_F(SessionWithSilentRadio, NoReplyIsATimeoutAfterTheWatchdog)
{
    // The fixture's session is closed before reopening so the port is free, and a shorter reply
    // timeout keeps the test quick.
    session.reset();
    SessionOptions options = optionsFor(kCom);
    options.replyTimeout = std::chrono::milliseconds(600);
    session = openSession(options);
    const auto start = std::chrono::steady_clock::now();
    const Result<device::Identity> found = session->identify();
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().kind, ErrorKind::Timeout);
    // The error names what identify was waiting for.
    EXPECT_NE(found.error().message.find("the model and versions"), std::string::npos);
    // The wait must last at least the configured timeout, and the 30 s bound only catches a
    // session that hangs.
    EXPECT_GE(waited, std::chrono::milliseconds(600));
    EXPECT_LT(waited, std::chrono::seconds(30));
}

TEST(SessionPort, AnAbsentPortOrOneInUseIsAPortError)
{
    Emulator sim(test::radioOnly(kCom));
    ASSERT_TRUE(sim.ready()) << sim.error();
    // A link to nothing stands for its port: nothing of the machine's own.
    const char* dir = std::getenv("VARNEL_PORT_DIR");
    ASSERT_NE(dir, nullptr);
    // std::filesystem::create_symlink throws if COM6 already exists in that directory.
    std::filesystem::create_symlink("/nonexistent/varnel-unplugged",
                                    std::filesystem::path(dir) / "COM6");
    const Result<std::unique_ptr<RadioSession>> absent = RadioSession::open(optionsFor(kCom + 1));
    ASSERT_FALSE(absent.ok());
    EXPECT_EQ(absent.error().kind, ErrorKind::Port);
    EXPECT_EQ(absent.error().openFailure, HalvikComm32::TOpenFailure::NoDevice);

    // first stays open to the end of the test, so the second open of the same port finds it in
    // use.
    const auto first = openSession(optionsFor(kCom));
    const Result<std::unique_ptr<RadioSession>> second = RadioSession::open(optionsFor(kCom));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind, ErrorKind::Port);
    EXPECT_EQ(second.error().openFailure, HalvikComm32::TOpenFailure::InUse);
    EXPECT_NE(second.error().message.find("in use"), std::string::npos);
}

TEST(SessionPort, ADevicePathOpensAsItIs)
{
    Emulator sim(test::radioOnly(kCom));
    ASSERT_TRUE(sim.ready()) << sim.error();
    const char* dir = std::getenv("VARNEL_PORT_DIR");
    ASSERT_NE(dir, nullptr);
    const auto target = portTargetOf(std::string(dir) + "/COM5");
    ASSERT_TRUE(target.has_value());
    // Port 0 is only a placeholder, because the next line replaces the target with the device
    // path.
    SessionOptions options = optionsFor(0);
    options.port = *target;
    const auto session = openSession(options);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->identify().ok());
}

TEST(PortTargets, ComNamesAndPaths)
{
    // "COM" is matched regardless of case; anything containing '/' is taken as a device path
    // unchanged.
    EXPECT_EQ(portTargetOf("COM3")->com, 3);
    EXPECT_EQ(portTargetOf("com12")->com, 12);
    EXPECT_EQ(portTargetOf("/dev/ttyUSB0")->devicePath, "/dev/ttyUSB0");
    EXPECT_EQ(portTargetOf("./ports/radio")->devicePath, "./ports/radio");
    // A zero port, trailing characters, a missing number, a bare name without '/', an empty string
    // and another prefix are all rejected.
    for (const char* bad : {"COM0", "COM3x", "COM", "ttyUSB0", "", "LPT1"})
        EXPECT_FALSE(portTargetOf(bad).has_value()) << bad;
    EXPECT_EQ((PortTarget{7, {}}).name(), "COM7");
}

// ---- a radio the test plays -----------------------------------------------------

class SessionWithPlayedRadio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The played line supplies its own port number; 800 ms bounds each deliberate silence in
        // these tests.
        SessionOptions options = optionsFor(peer.com());
        options.replyTimeout = std::chrono::milliseconds(800);
        session = openSession(options);
        ASSERT_NE(session, nullptr);
    }

    void answer(std::uint8_t command, const test::Bytes& data)
    {
        // The frame is written by the test as the radio, with the given command byte and data.
        peer.write(link::BuildFrame(command, data));
    }
    test::Bytes request()
    {
        // An empty Bytes is returned when no frame came, so the comparison fails with a message
        // instead of throwing.
        auto frame = peer.readFrame();
        EXPECT_TRUE(frame.has_value()) << "no request on the line";
        return frame.value_or(test::Bytes{});
    }
    static test::Bytes recordData(int channel)
    {
        // The record is built from fixed values; encodeRecord is dereferenced directly, so these
        // values must encode.
        test::Bytes data{0x24, static_cast<std::uint8_t>(channel)};
        const auto record = *encodeRecord(43500000, 43600000);
        data.insert(data.end(), record.transmit.begin(), record.transmit.end());
        data.insert(data.end(), record.receiveWithOffset.begin(), record.receiveWithOffset.end());
        return data;
    }
    template <std::size_t N>
    static test::Bytes bytesOf(const link::Frame<N>& frame)
    {
        return test::Bytes(frame.begin(), frame.end());
    }

    // The test is the radio on this line: the session runs in a thread and the test reads each
    // request and writes each reply itself.
    test::RadioLine peer{8};
    std::unique_ptr<RadioSession> session;
    // Same hardware version, firmware version, ID and channel as the emulator's identity, so
    // readTable treats the played radio the same way.
    device::Identity uhf{0x40, 0x21, 1, 1};
};

TEST_F(SessionWithPlayedRadio, ALateRecordOfAnEndedReadIsNotTakenForTheNextOne)
{
    Result<device::ChannelPlan> first = Error{};
    // The session blocks while waiting for replies, so it runs in a thread and the main thread
    // plays the radio.
    std::thread reader([&] { first = session->readTable(uhf); });
    EXPECT_EQ(request(), bytesOf(link::readChannelRequest(1)));
    answer(0x20, recordData(1));
    EXPECT_EQ(request(), bytesOf(link::readChannelRequest(2)));
    reader.join(); // silence: the read times out waiting for channel 2
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().kind, ErrorKind::Timeout);
    // The timeout names the record the read was waiting for.
    EXPECT_NE(first.error().message.find("channel 2's record"), std::string::npos);

    Result<device::ChannelPlan> second = Error{};
    reader = std::thread([&] { second = session->readTable(uhf); });
    EXPECT_EQ(request(), bytesOf(link::readChannelRequest(1)));
    // The late reply of the first read comes in now; the read takes only
    // the channel it asked for.
    answer(0x20, recordData(2));
    answer(0x20, recordData(1));
    for (int c = 2; c <= 16; ++c) {
        EXPECT_EQ(request(), bytesOf(link::readChannelRequest(static_cast<std::uint8_t>(c))));
        answer(0x20, recordData(c));
    }
    for (int c = 1; c <= 16; ++c) {
        EXPECT_EQ(request(), bytesOf(link::readPowerRequest(static_cast<std::uint8_t>(c))));
        // Power is read after all 16 records; the radio's power 2 becomes index 1, as in planOf.
        answer(0x94, {static_cast<std::uint8_t>(c), 2});
    }
    reader.join();
    ASSERT_TRUE(second.ok()) << second.error().message;
    for (const auto& entry : *second) {
        EXPECT_EQ(entry.transmitUnits, 43500000u);
        EXPECT_EQ(entry.receiveUnits, 43600000u);
        EXPECT_EQ(entry.powerIndex, 1);
    }
}

TEST_F(SessionWithPlayedRadio, DamagedAndShortRepliesAreDroppedAndTheWatchdogEndsIt)
{
    Result<std::uint16_t> id = Error{};
    std::thread reader([&] { id = session->readId(); });
    EXPECT_EQ(request(), bytesOf(link::sealed(link::request::kReadId)));
    test::Bytes corrupt = link::BuildFrame(0x26, test::Bytes{0x30, 0x39});
    // XOR with 0xFF changes every bit of the last byte, so the frame is certainly damaged.
    corrupt.back() ^= 0xFF;
    peer.write(corrupt);
    // A well-formed frame with too little data is dropped just like the damaged one; neither
    // counts as a BadReply, so the read ends at the timeout.
    answer(0x26, {0x30}); // one byte short
    reader.join();
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().kind, ErrorKind::Timeout);
}

TEST_F(SessionWithPlayedRadio, ARecordTheTableRefusesIsABadReply)
{
    Result<device::ChannelPlan> plan = Error{};
    std::thread reader([&] { plan = session->readTable(uhf); });
    EXPECT_EQ(request(), bytesOf(link::readChannelRequest(1)));
    test::Bytes data = recordData(1);
    // Only the record's contents are wrong; the frame is intact, so this is a BadReply and not a
    // dropped frame.
    data[2] = 0x60; // 600 MHz transmit
    answer(0x20, data);
    reader.join();
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().kind, ErrorKind::BadReply);
    EXPECT_NE(plan.error().message.find("channel 1"), std::string::npos);
}

TEST_F(SessionWithPlayedRadio, AnotherModelIsAnUnsupportedDevice)
{
    Result<device::Identity> found = Error{};
    std::thread reader([&] { found = session->identify(); });
    EXPECT_EQ(request(), bytesOf(link::sealed(link::request::kReadModel)));
    answer(0x28, {0x21, 0x40, 0x21});
    reader.join();
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().kind, ErrorKind::UnsupportedDevice);
    // The message must quote the reply's bytes so the user can see what was reported.
    EXPECT_NE(found.error().message.find("0x21"), std::string::npos);
}

TEST_F(SessionWithPlayedRadio, ACurrentBlockOutside420To500MHzIsAFrequencyError)
{
    Result<CurrentBlock> block = Error{};
    std::thread reader([&] { block = session->readCurrentBlock(); });
    EXPECT_EQ(request(), bytesOf(link::sealed(link::request::kReadCurrentBlock)));
    answer(0x01, {0x41, 0x02, 0x13, 0x60, 0x00, 0x00, 0x43, 0x50, 0x00, 0x00, 0x02});
    reader.join();
    ASSERT_FALSE(block.ok());
    EXPECT_EQ(block.error().kind, ErrorKind::BadReply);
    EXPECT_NE(block.error().message.find("Frequency Error!"), std::string::npos);
}

TEST_F(SessionWithPlayedRadio, TheLateAcknowledgementOfATimedOutWriteIsNoAnswerToTheNextWrite)
{
    Result<Done> written = Error{};
    std::thread writer([&] { written = session->writeTable(testPlan()); });
    // Channel 1's record is taken off the line and acknowledged; its contents do not matter to
    // this test.
    request();
    answer(0x20, {0x00});
    request(); // channel 2's record: the radio is late with it
    writer.join();
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, ErrorKind::Timeout);

    Result<Done> id = Error{};
    writer = std::thread([&] { id = session->writeId(7); });
    // The acknowledgement is sent before the ID write's request is read, so it is on the line
    // ahead of any answer to the ID write.
    answer(0x20, {0x00}); // the late acknowledgement of channel 2
    // Byte 3 of a request frame is compared with the command; at() throws if no request came.
    EXPECT_EQ(request().at(3), link::cmd::WriteId);
    // The ID write must time out: taking the late acknowledgement as its answer would report a
    // write that the radio never confirmed.
    writer.join(); // the ID write itself is not answered
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().kind, ErrorKind::Timeout);

    // Nothing is left outstanding: the next write takes its answer.
    writer = std::thread([&] { id = session->writeId(7); });
    EXPECT_EQ(request().at(3), link::cmd::WriteId);
    answer(0x20, {0x00});
    writer.join();
    // A fresh write that is answered succeeds, so the earlier timeouts left nothing behind that is
    // taken for its answer.
    EXPECT_TRUE(id.ok()) << id.error().message;
}

TEST_F(SessionWithPlayedRadio, AnOutstandingReplyThatNeverComesCostsTheNextRequestNothingButTime)
{
    Result<device::ChannelPlan> read = Error{};
    std::thread reader([&] { read = session->readTable(uhf); });
    for (int c = 1; c <= 16; ++c) {
        // All 16 record requests are answered, so the read gets as far as its first power request.
        request();
        answer(0x20, recordData(c));
    }
    request(); // channel 1's power, never answered
    reader.join();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::Timeout);

    Result<ChannelPower> power = Error{};
    reader = std::thread([&] { power = session->readChannelPower(3); });
    EXPECT_EQ(request(), bytesOf(link::readPowerRequest(3)));
    // Power 5 in the reply maps to index 4; the abandoned request for channel 1's power costs only
    // the time already spent.
    answer(0x94, {0x03, 0x05});
    reader.join();
    ASSERT_TRUE(power.ok()) << power.error().message;
    EXPECT_EQ(power->powerIndex, 4);
}

} // namespace
} // namespace varnel::engine
