// Reply faults, the air link, the command line, profiles and the state dump.
#include "radio_sim/profile_loader.h"
#include "radio_sim/reply_faults.h"
#include "radio_sim/sim_options.h"
#include "radio_sim/state_text.h"

#include "emulator/wire_bytes.h"

#include <gtest/gtest.h>

namespace varnel::radio_sim {
namespace {

using testing::B;
using testing::hexOf;

const Bytes kReply = B("55 AA 05 28 20 40 21 00 AE");

bool sumOk(const Bytes& frame)
{
    unsigned sum = 0;
    // The bound is written as i + 2 < size rather than i < size - 2, so a frame of 0 or 1 bytes
    // ends the loop at once instead of wrapping the unsigned subtraction.
    for (std::size_t i = 2; i + 2 < frame.size(); ++i)
        sum += frame[i];
    // The length test comes first in the &&, so frames under 6 bytes fail before frame.size() - 2
    // is used as an index.
    return frame.size() >= 6 && frame[frame.size() - 2] * 256u + frame.back() == sum;
}

// With default options, every reply leaves unchanged as one chunk with no delay.
TEST(FaultShaper, WithoutFaultsSendsEachReplyInOneWrite)
{
    FaultShaper shaper;
    for (int i = 0; i < 5; ++i) {
        const auto chunks = shaper.Shape(kReply);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].delayMs, 0u);
        EXPECT_EQ(chunks[0].bytes, kReply);
    }
    // An empty reply yields no chunks and does not advance the counter, which is why five calls
    // leave repliesSeen at 5 rather than 6.
    EXPECT_TRUE(shaper.Shape({}).empty()) << "nothing to send, nothing counted";
    EXPECT_EQ(shaper.repliesSeen(), 5u);
}

TEST(FaultShaper, DropsEveryNthReply)
{
    // With dropEvery = 3, the 3rd and 6th counted replies come back as no chunks at all.
    FaultShaper shaper(FaultOptions{.dropEvery = 3});
    std::vector<bool> sent;
    for (int i = 0; i < 7; ++i)
        sent.push_back(!shaper.Shape(kReply).empty());
    EXPECT_EQ(sent, (std::vector<bool>{true, true, false, true, true, false, true}));
}

TEST(FaultShaper, SplitsWithAPauseLongerThanThePackageInterval)
{
    FaultShaper shaper(FaultOptions{.splitEvery = 2, .splitPauseMs = 250});
    // The first reply is not a multiple of splitEvery, so it still goes whole.
    EXPECT_EQ(shaper.Shape(kReply).size(), 1u);
    const auto chunks = shaper.Shape(kReply);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].delayMs, 0u);
    // The pause rides on the second chunk; the first goes at once.
    EXPECT_EQ(chunks[1].delayMs, 250u);
    // Joining the pieces must give the reply back, so a split only inserts a pause and never loses
    // or reorders bytes.
    Bytes joined = chunks[0].bytes;
    joined.insert(joined.end(), chunks[1].bytes.begin(), chunks[1].bytes.end());
    EXPECT_EQ(joined, kReply);
    // Neither piece is empty, so the cut falls strictly inside the frame.
    EXPECT_FALSE(chunks[0].bytes.empty());
    EXPECT_FALSE(chunks[1].bytes.empty());
}

TEST(FaultShaper, CorruptsTheSumAndAddsGarbage)
{
    FaultShaper corrupt(FaultOptions{.corruptEvery = 1});
    const auto bad = corrupt.Shape(kReply);
    ASSERT_EQ(bad.size(), 1u);
    // Corruption keeps the length and adds no bytes.
    EXPECT_EQ(bad[0].bytes.size(), kReply.size());
    EXPECT_FALSE(sumOk(bad[0].bytes));
    // All bytes but the last match the reply, and sumOk fails above, so corruption changes only
    // the final checksum byte.
    EXPECT_TRUE(std::equal(kReply.begin(), kReply.end() - 1, bad[0].bytes.begin()));

    FaultShaper garbage(FaultOptions{.garbageEvery = 1});
    const auto noisy = garbage.Shape(kReply);
    ASSERT_EQ(noisy.size(), 1u);
    // Garbage puts three fixed bytes ahead of an intact reply. The comparison goes through hexOf
    // so a mismatch prints as readable hex.
    EXPECT_EQ(hexOf(noisy[0].bytes), "00 13 FE " + hexOf(kReply));
}

TEST(FaultShaper, CountsWhatItDid)
{
    // All four faults run at once. The counts show precedence: a dropped reply (12) is neither
    // split nor corrupted, while one reply (6) can be both split and corrupted.
    FaultShaper shaper(
        FaultOptions{.dropEvery = 4, .splitEvery = 3, .corruptEvery = 2, .garbageEvery = 5});
    // The chunks are thrown away; only the counters are checked.
    for (int i = 0; i < 12; ++i)
        shaper.Shape(kReply);
    EXPECT_EQ(shaper.dropped(), 3u);   // 4, 8, 12
    EXPECT_EQ(shaper.split(), 3u);     // 3, 6, 9 (12 was dropped)
    EXPECT_EQ(shaper.corrupted(), 3u); // 2, 6, 10 (4, 8 and 12 were dropped)
    EXPECT_EQ(shaper.garbage(), 2u);   // 5, 10
}

TEST(FaultShaper, SwitchedOffPassesRepliesAndTakesUpWhereItLeftOff)
{
    FaultShaper shaper(FaultOptions{.dropEvery = 2});
    EXPECT_FALSE(shaper.Shape(kReply).empty()); // 1
    shaper.SetActive(false);
    // While switched off, every reply passes whole, even ones that dropEvery = 2 would otherwise
    // hit.
    for (int i = 0; i < 5; ++i) {
        const auto chunks = shaper.Shape(kReply);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].bytes, kReply);
    }
    EXPECT_EQ(shaper.repliesSeen(), 1u) << "replies while off are not counted";
    shaper.SetActive(true);
    // The count resumes from 1, so the next counted reply is number 2 and is dropped; switching
    // off does not reset the cycle.
    EXPECT_TRUE(shaper.Shape(kReply).empty()) << "the second counted reply is dropped";
    EXPECT_EQ(shaper.dropped(), 1u);
}

TEST(AirLink, LosesTheConfiguredShareReproducibly)
{
    // The first argument is the share of frames lost and the second is the seed. A share of 0.0
    // carries every frame and 1.0 loses every frame.
    AirLink none(0.0, 7);
    AirLink all(1.0, 7);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(none.Carries());
        EXPECT_FALSE(all.Carries());
    }

    AirLink a(0.3, 42);
    AirLink b(0.3, 42);
    std::vector<bool> runA, runB;
    for (int i = 0; i < 10000; ++i) {
        runA.push_back(a.Carries());
        runB.push_back(b.Carries());
    }
    // Two links with the same share and seed must make identical carry/lose choices call for call.
    EXPECT_EQ(runA, runB) << "same seed, same losses";
    // 30% of 10000 calls is 3000, with 250 of room for the random spread.
    EXPECT_NEAR(a.lost(), 3000, 250);
    // Each Carries() call is counted exactly once, as either lost or carried.
    EXPECT_EQ(a.lost() + a.carried(), 10000u);
}

// ---------------------------------------------------------------------------

TEST(SimOptions, DefaultsFollowTheToolsPortSettings)
{
    // The second argument is the fallback port directory used when no --port-dir is given; nullptr
    // means there is none.
    const auto parsed = ParseOptions({}, "/tmp/ports");
    // An empty error string means the parse succeeded.
    ASSERT_EQ(parsed.error, "");
    const SimOptions& o = parsed.options;
    EXPECT_EQ(o.portDir, "/tmp/ports");
    EXPECT_EQ(o.radioCom, 1);
    EXPECT_EQ(o.boardCom, 1);
    EXPECT_EQ(o.secondCom, 2);
    EXPECT_EQ(o.radio.model, 0x20);
    EXPECT_EQ(o.radio.hardware, 0x40);
    EXPECT_EQ(o.board.line, (LineSettings{2400, Parity::None}));
    // radioLine is optional, so this compares a set value.
    EXPECT_EQ(o.radioLine, (LineSettings{9600, Parity::None})) << "the tool's 9600 8N1";
    EXPECT_EQ(o.board.airRate, 0x00);
    EXPECT_FALSE(o.paceLine) << "bytes go at once unless asked";
    EXPECT_EQ(o.turnaroundMs, 0u);
}

TEST(SimOptions, ParsesEveryOption)
{
    // The list mixes the "--name value" and "--name=value" forms. No fallback directory is passed
    // because --port-dir is given.
    const auto parsed = ParseOptions({"--port-dir",
                                      "/x",
                                      "--radio-com=3",
                                      "--board-com",
                                      "4",
                                      "--second-com",
                                      "5",
                                      "--model",
                                      "0x21",
                                      "--hardware",
                                      "3.1",
                                      "--firmware=0x4A",
                                      "--band",
                                      "136-174.5",
                                      "--id",
                                      "65535",
                                      "--no-backup",
                                      "--profile",
                                      "p.ini",
                                      "--radio-baud",
                                      "19200",
                                      "--radio-parity",
                                      "mark",
                                      "--radio-stop-bits=2",
                                      "--board-baud",
                                      "1200",
                                      "--board-parity",
                                      "Odd",
                                      "--air-rate",
                                      "1200",
                                      "--strict-parity",
                                      "--reply-delay",
                                      "15",
                                      "--pace-line",
                                      "--turnaround",
                                      "12",
                                      "--drop-every",
                                      "2",
                                      "--split-every",
                                      "3",
                                      "--split-pause",
                                      "300",
                                      "--corrupt-every",
                                      "4",
                                      "--garbage-every",
                                      "5",
                                      "--refuse-writes",
                                      "--refuse-every",
                                      "6",
                                      "--report-every",
                                      "100",
                                      "--air-loss",
                                      "0.25",
                                      "--air-delay",
                                      "7",
                                      "--seed",
                                      "99",
                                      "--state-file",
                                      "s.txt",
                                      "--verbose"},
                                     nullptr);
    ASSERT_EQ(parsed.error, "");
    const SimOptions& o = parsed.options;
    EXPECT_EQ(o.portDir, "/x");
    EXPECT_EQ(o.radioCom, 3);
    EXPECT_EQ(o.boardCom, 4);
    EXPECT_EQ(o.secondCom, 5);
    EXPECT_EQ(o.radio.model, 0x21);
    // "3.1" packs the major version into the high nibble and the minor into the low one, as
    // ParseVersion does.
    EXPECT_EQ(o.radio.hardware, 0x31);
    EXPECT_EQ(o.radio.firmware, 0x4A);
    ASSERT_TRUE(o.radio.band.has_value());
    // The band text is scaled by 100000 into units: 136 gives 13600000 and 174.5 gives 17450000.
    EXPECT_EQ(o.radio.band->minUnits, 13600000u);
    EXPECT_EQ(o.radio.band->maxUnits, 17450000u);
    EXPECT_EQ(o.id, 65535);
    EXPECT_TRUE(o.noBackup);
    EXPECT_EQ(o.profilePath, "p.ini");
    // --radio-stop-bits=2 shows up as the fourth LineSettings field set to true.
    EXPECT_EQ(o.radioLine, (LineSettings{19200, Parity::Mark, false, true}));
    EXPECT_EQ(o.board.line, (LineSettings{1200, Parity::Odd}));
    // An air rate of 1200 is stored as the code 0x20, against the default 0x00.
    EXPECT_EQ(o.board.airRate, 0x20);
    EXPECT_TRUE(o.strictParity);
    EXPECT_EQ(o.replyDelayMs, 15u);
    EXPECT_TRUE(o.paceLine);
    EXPECT_EQ(o.turnaroundMs, 12u);
    EXPECT_EQ(o.faults.dropEvery, 2u);
    EXPECT_EQ(o.faults.splitEvery, 3u);
    EXPECT_EQ(o.faults.splitPauseMs, 300u);
    EXPECT_EQ(o.faults.corruptEvery, 4u);
    EXPECT_EQ(o.faults.garbageEvery, 5u);
    EXPECT_TRUE(o.radio.refuseWrites);
    EXPECT_EQ(o.radio.refuseEvery, 6u);
    EXPECT_EQ(o.reportEveryMs, 100u);
    // The loss share is a double, so it is compared with the floating-point check.
    EXPECT_DOUBLE_EQ(o.airLoss, 0.25);
    EXPECT_EQ(o.airDelayMs, 7u);
    EXPECT_EQ(o.seed, 99u);
    EXPECT_EQ(o.stateFile, "s.txt");
    EXPECT_TRUE(o.verbose);
}

TEST(SimOptions, AnyRadioLineDropsTheRadiosSettingsInEitherOrder)
{
    // --radio-any-line clears any radio baud whether it comes before or after it.
    for (const auto& args :
         {std::vector<std::string>{"--radio-any-line", "--radio-baud", "4800"},
          std::vector<std::string>{"--radio-baud", "4800", "--radio-any-line"}}) {
        const auto parsed = ParseOptions(args, "/p");
        ASSERT_EQ(parsed.error, "");
        // Streaming args[0] tells which of the two orders failed.
        EXPECT_FALSE(parsed.options.radioLine.has_value()) << args[0];
    }
}

TEST(SimOptions, RefusesBadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        // The fallback port directory passed as ParseOptions' second argument.
        const char* env;
        const char* errorPart;
    };
    // Each error is matched as a substring. The cases show the ranges: port -1 and 256 fail while
    // 0 is allowed, ids stop at 65535, the air loss stays within 1.0, a band must not run
    // downward, and a version needs a minor part below 16. --second-com 1 collides with the
    // default radio port 1, and setting all three ports to 0 leaves nothing to serve.
    const Case cases[] = {
        {{}, nullptr, "no port directory"},
        {{"--bogus"}, "/p", "unknown option '--bogus'"},
        {{"--radio-com"}, "/p", "needs a value"},
        {{"--radio-com", "x"}, "/p", "bad value 'x'"},
        {{"--radio-com", "-1"}, "/p", "bad value"},
        {{"--radio-com", "256"}, "/p", "bad value"},
        {{"--board-baud", "300"}, "/p", "bad value"},
        {{"--board-parity", "mark"}, "/p", "bad value"},
        {{"--radio-baud", "9601"}, "/p", "bad value"},
        {{"--radio-parity", "dotted"}, "/p", "bad value"},
        {{"--radio-stop-bits", "1.5"}, "/p", "bad value"},
        {{"--radio-any-line=yes"}, "/p", "takes no value"},
        {{"--hardware", "16.0"}, "/p", "bad value"},
        {{"--hardware", "4"}, "/p", "bad value"},
        {{"--id", "65536"}, "/p", "bad value"},
        {{"--air-loss", "1.5"}, "/p", "bad value"},
        {{"--air-rate", "0x10"}, "/p", "bad value"},
        {{"--band", "500-420"}, "/p", "bad value"},
        {{"--verbose=1"}, "/p", "takes no value"},
        {{"--second-com", "1"}, "/p", "second radio needs a port of its own"},
        {{"--radio-com", "0", "--board-com", "0", "--second-com", "0"}, "/p", "no port to serve"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseOptions(c.args, c.env);
        // On failure, the first argument and the actual error are printed to identify the case.
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos)
            << (c.args.empty() ? std::string("(none)") : c.args[0]) << ": " << parsed.error;
    }
}

TEST(SimOptions, StoreWrongNamesOneChannel)
{
    // A channel given to --store-wrong is kept; without the option the value is 0.
    EXPECT_EQ(ParseOptions({"--store-wrong", "3"}, "/p").options.radio.storeWrongChannel, 3);
    EXPECT_EQ(ParseOptions({}, "/p").options.radio.storeWrongChannel, 0);
    // 0 and 17 are rejected along with non-numbers, while 3 is accepted.
    for (const char* bad : {"0", "17", "x"})
        EXPECT_NE(ParseOptions({"--store-wrong", bad}, "/p").error.find("bad value"),
                  std::string::npos)
            << bad;
    EXPECT_NE(UsageText().find("--store-wrong"), std::string::npos);
}

TEST(SimOptions, HelpNeedsNoPortDirectoryAndListsTheOptions)
{
    // --help succeeds with no port directory and no error, so help is handled before the directory
    // check.
    const auto parsed = ParseOptions({"--help"}, nullptr);
    EXPECT_TRUE(parsed.help);
    EXPECT_EQ(parsed.error, "");
    const std::string usage = UsageText();
    for (const char* name :
         {"--port-dir", "--radio-com", "--board-com", "--second-com", "--hardware", "--profile",
          "--radio-baud", "--radio-parity", "--radio-stop-bits", "--radio-any-line",
          "--reply-delay", "--drop-every", "--split-pause", "--corrupt-every", "--refuse-writes",
          "--report-every", "--garbage-every", "--air-loss", "--state-file"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(SimOptions, VersionTexts)
{
    // A major.minor version packs major into the high nibble and minor into the low one, so "4.10"
    // is 0x4A. A minor of 16 does not fit and is refused. A "0x" text is taken as the raw byte,
    // and a bare "4" lacks its minor.
    EXPECT_EQ(ParseVersion("4.0"), 0x40);
    EXPECT_EQ(ParseVersion("3.1"), 0x31);
    EXPECT_EQ(ParseVersion("4.10"), 0x4A);
    EXPECT_EQ(ParseVersion("0x41"), 0x41);
    EXPECT_FALSE(ParseVersion("4").has_value());
    EXPECT_FALSE(ParseVersion("4.16").has_value());
    EXPECT_FALSE(ParseVersion("a.b").has_value());
}

// ---------------------------------------------------------------------------

TEST(Profile, FillsTheTableAndSettings)
{
    RadioState state = DefaultRadioState(kUhfBand);
    // A copy of table index 5 (channel 6) shows that the empty "tx6=" line leaves that entry
    // alone.
    const Channel untouched = state.channels[5];
    // Only the [Parameter] section is applied, so the tx1=1 under [other] is ignored. The text
    // also tests several rules: section names match regardless of case (the next test uses
    // "[parameter]"), CRLF endings are accepted, keys match regardless of case and may have spaces
    // around '=', and an unknown key is skipped without an error.
    const std::string text = "[other]\n"
                             "tx1=1\n"
                             "[Parameter]\r\n"
                             "tx1=43512500\r\n"
                             "RX1 = 43511875\n"
                             "power1=4\n"
                             "tx16=50000000\n"
                             "rx16=42000000\n"
                             "power16=0\n"
                             "tx6=\n"
                             "Squelch Level=5\n"
                             "Band Control=1\n"
                             "RX Adjust Parameter=-1\n"
                             "5165=200\n"
                             "RX S1=11\n"
                             "5165 S8=88\n"
                             "TX PT40=240\n"
                             "unrelated key=whatever\n";
    // An empty return means the whole text was applied.
    ASSERT_EQ(ApplyProfileText(text, state), "");
    // Keys are numbered from 1, so tx1/rx1/power1 fill table index 0.
    EXPECT_EQ(state.channels[0], (Channel{43512500, 43511875, 4}));
    EXPECT_EQ(state.channels[15].txUnits, 50000000u);
    EXPECT_EQ(state.channels[15].rxUnits, 42000000u);
    EXPECT_EQ(state.channels[15].power, DefaultRadioState(kUhfBand).channels[15].power)
        << "0 = no power chosen";
    EXPECT_EQ(state.channels[5], untouched);
    // Squelch index 5 is stored as 0x55; index 6 is refused in the next test.
    EXPECT_EQ(state.squelch, 0x55);
    EXPECT_EQ(state.bandwidth, 0) << "index 1 is 25k";
    // -1 is stored as the byte 0xFF, its two's-complement form.
    EXPECT_EQ(state.calibration.rxAdjust, 0xFF);
    EXPECT_EQ(state.calibration.value5165, 200);
    // RX S1 lands at index 0 and 5165 S8 at index 15 of the same sTables array.
    EXPECT_EQ(state.calibration.sTables[0], 11);
    EXPECT_EQ(state.calibration.sTables[15], 88);
    // The PT number is one-based, so TX PT40 fills powerTable[39].
    EXPECT_EQ(state.calibration.powerTable[39], 240);
    EXPECT_EQ(state.running, state.channels[0]) << "the channel in use follows the table";
}

TEST(Profile, ReportsBadValuesWithTheirLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"[parameter]\ntx1=435.125\n", "line 2: tx1=435.125: not an integer"},
        {"[parameter]\n\npower3=6\n", "line 3: power3=6"},
        {"[parameter]\nrx2=-5\n", "line 2: rx2=-5: frequency out of range"},
        {"[parameter]\nrx2=99999999\n", "frequency out of range"},
        {"[parameter\n", "line 1: unterminated section header"},
        {"[parameter]\njust text\n", "line 2: expected key=value"},
        {"[parameter]\nSquelch Level=6\n", "squelch index"},
    };
    for (const auto& [text, error] : cases) {
        // Each case starts from a fresh default state so earlier cases cannot affect it.
        RadioState state = DefaultRadioState(kUhfBand);
        EXPECT_NE(ApplyProfileText(text, state).find(error), std::string::npos) << text;
    }
    RadioState state;
    // A file that cannot be opened reports "cannot read" before any text is parsed.
    EXPECT_NE(LoadProfileFile("/nonexistent/profile.ini", state).find("cannot read"),
              std::string::npos);
}

TEST(StateText, ShowsTablesSettingsAndBoard)
{
    RadioState state = DefaultRadioState(kUhfBand);
    // Table index 2 is rendered one-based, as tx3/rx3/power3.
    state.channels[2] = {43512500, 43511875, 3};
    state.id = 7;
    RadioModel radio(RadioConfig{}, state);
    // BoardState holds the line settings, the air-rate code and the transmit-test state, in that
    // order.
    BoardModel board(BoardState{{4800, Parity::Even}, 0x20, TransmitTest::Running});
    // The last argument supplies the air link's carried and lost counts.
    const std::string text = RenderState(radio, &board, {5, 2});
    // Each line is searched with its trailing newline, so every key sits on a line of its own. The
    // hardware byte 0x40 is printed as "4.0", the reverse of ParseVersion.
    for (const char* line :
         {"[radio]\n", "id=7\n", "hardware=4.0\n", "tx3=43512500\n", "rx3=43511875\n", "power3=3\n",
          "[channels]\n", "[calibration]\n", "backup=valid\n", "baud=4800\n", "parity=even\n",
          "air_rate=0x20\n", "transmit_test=running\n", "carried=5\n", "lost=2\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Without a board, the whole [board] section is left out.
    EXPECT_EQ(RenderState(radio, nullptr, {}).find("[board]"), std::string::npos);
}

TEST(StateText, ShowsTheFaultSwitchAndWhatTheFaultsDid)
{
    RadioModel radio(RadioConfig{}, DefaultRadioState(kUhfBand));
    // The fault summary lists, in order, the switch, dropped, split, corrupted, garbage, refused
    // and reports counts.
    const std::string on = RenderState(radio, nullptr, {}, {true, 1, 2, 3, 4, 5, 6});
    for (const char* line : {"[faults]\n", "faults=on\n", "dropped=1\n", "split=2\n",
                             "corrupted=3\n", "garbage=4\n", "refused=5\n", "reports=6\n"})
        EXPECT_NE(on.find(line), std::string::npos) << line;
    // Given only the switch, the other counts are value-initialised, and the switch prints as
    // "off".
    EXPECT_NE(RenderState(radio, nullptr, {}, {false}).find("faults=off\n"), std::string::npos);
}

} // namespace
} // namespace varnel::radio_sim
