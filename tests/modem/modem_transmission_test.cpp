// The data transmission test with the test playing the radio path on the
// board line (echoes, losses, split echoes) and the second radio on the
// receive port, and the board transmit test behind the access gate.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modem/modem.h"
#include "modem/modem_fixture.h"
#include "radio/mform.h"
#include "serial/comm32.h"
#include "shell/language_texts.h"
#include "support/comma_locale.h"

namespace varnel::test {
namespace {

// 12 characters, so each frame is 7E 0D plus the text, 14 bytes. This is where "14" and "Tx:14"
// come from.
constexpr const char* kDefaultText = "Test string.";

// Only the send port is opened here, and tests that need the second radio call openPorts(true).
class DataTest : public ModemWindowTest {
protected:
    void SetUp() override
    {
        ModemWindowTest::SetUp();
        openPorts();
    }

    void pressSendOrStop() { modemForm().Button1.userClick(); }

    // The next test frame on the board line.
    Bytes frame()
    {
        auto sent = board->readTestFrame();
        EXPECT_TRUE(sent.has_value()) << "no test frame on the board line";
        return sent.value_or(Bytes{});
    }

    // An echo as one package, and the wait until the window has taken it.
    void echo(const Bytes& bytes)
    {
        // Same as answer, but this one asserts, so a lost echo fails the test where it happens.
        const std::int64_t before = modemForm().RxByteCount.value();
        board->write(bytes);
        ASSERT_TRUE(waitFor([&] {
            return modemForm().RxByteCount.value() >=
                   before + static_cast<std::int64_t>(bytes.size());
        }));
    }

    std::string box(const tk::Edit& edit) const { return edit.text(); }
};

TEST_F(DataTest, StartSendsTheTextAndStartsTheCountsAfresh)
{
    // The counts are set to 42 beforehand, so the zeros and ones expected below prove that Start
    // reset them.
    for (tk::Edit* count : {&modemForm().Edit2, &modemForm().Edit10, &modemForm().Edit4,
                            &modemForm().Edit11, &modemForm().Edit12, &modemForm().Edit7})
        count->setText("42");
    modemForm().Edit5.setText("12.00");
    modemForm().Memo1.addLine("old");
    modemForm().Memo2.addLine("~old");

    pressSendOrStop();
    EXPECT_EQ(hexOf(frame()), hexOf(testFrameOf(kDefaultText)));
    // Edit10 holds the bytes sent, 14 for one frame, and Edit2 holds the frames sent.
    EXPECT_EQ(box(modemForm().Edit10), "14");
    EXPECT_EQ(box(modemForm().Edit2), "1");
    for (tk::Edit* zero :
         {&modemForm().Edit4, &modemForm().Edit11, &modemForm().Edit12, &modemForm().Edit7})
        EXPECT_EQ(box(*zero), "0") << zero->name();
    EXPECT_EQ(box(modemForm().Edit5), "");
    EXPECT_TRUE(modemForm().Memo1.lines().empty());
    EXPECT_TRUE(modemForm().Memo2.lines().empty());
    EXPECT_EQ(modemForm().Button1.caption(), "Stop");
    EXPECT_TRUE(modemForm().testRunning());
    EXPECT_TRUE(modemForm().Timer2.enabled());
    EXPECT_EQ(modemForm().Timer2.interval(), 2000);
    EXPECT_EQ(modemForm().RzStatusPane2.caption(), "Tx:14");
}

// What the radio path does with each frame of a run.
enum class Path { Echo, Lose, EchoOther };

// matching is expected in Edit4, received in Edit11 and rate in Edit5.
struct RateCase {
    const char* name;
    std::vector<Path> frames; // Stop is pressed before the last frame's fate
    const char* rate;
    int matching;
    int received;
    bool commaLocale = false; // LC_NUMERIC with a decimal comma
};

// `lost` frames without an echo, then `echoed` ones echoed.
std::vector<Path> lostThenEchoed(std::size_t lost, std::size_t echoed)
{
    // For example, (31, 1) gives 32 frames with only the last one echoed, so 1 / 32 = 3.125% shows
    // as "3.13".
    std::vector<Path> frames(lost, Path::Lose);
    frames.insert(frames.end(), echoed, Path::Echo);
    return frames;
}

class DataTestRate : public DataTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(DataTestRate, CountsMatchingEchoesAgainstFramesSent)
{
    const RateCase& c = GetParam();
    // The locale object lives until the test ends, and the case is skipped when the machine has no
    // such locale.
    std::optional<CommaDecimalLocale> comma;
    if (c.commaLocale) {
        comma.emplace();
        if (!comma->available())
            GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    pressSendOrStop();
    std::int64_t echoedBytes = 0;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Bytes sent = frame();
        EXPECT_EQ(box(modemForm().Edit2), std::to_string(i + 1));
        // Stop goes in before the last frame's fate, so no further frame can follow it. A last
        // echo must still be counted.
        if (i + 1 == c.frames.size())
            pressSendOrStop();
        switch (c.frames[i]) {
        case Path::Echo:
            echo(sent);
            echoedBytes += static_cast<std::int64_t>(sent.size());
            break;
        case Path::EchoOther: {
            const Bytes other = testFrameOf("Test strinG.");
            echo(other);
            echoedBytes += static_cast<std::int64_t>(other.size());
            break;
        }
        // 2000 ms is the Timer2 interval, so the time-out sends the next frame in place of an
        // echo.
        case Path::Lose: backend().advance(2000); break;
        }
    }
    // The rate is matching / frames × 100 with two decimals: 7 of 10 gives "70.00", 1 of 3 gives
    // "33.33".
    EXPECT_EQ(box(modemForm().Edit5), c.rate);
    EXPECT_EQ(box(modemForm().Edit2), std::to_string(c.frames.size()));
    // Each frame is 14 bytes, so ten frames give 140.
    EXPECT_EQ(box(modemForm().Edit10), std::to_string(14 * c.frames.size()));
    EXPECT_EQ(box(modemForm().Edit4), std::to_string(c.matching));
    EXPECT_EQ(box(modemForm().Edit11), std::to_string(c.received));
    // Edit12 counts every echoed byte, including echoes whose text does not match.
    EXPECT_EQ(box(modemForm().Edit12), std::to_string(echoedBytes));
    EXPECT_EQ(modemForm().Memo1.lines().size(), static_cast<std::size_t>(c.received));

    // The echo after Stop was the last thing the test did.
    if (c.frames.back() != Path::Lose) {
        EXPECT_FALSE(modemForm().testRunning());
    }
    // Ten more seconds must add no bytes, which shows that nothing is resent after the run ended.
    const std::int64_t sentBytes = txCount();
    backend().advance(10000);
    EXPECT_EQ(txCount(), sentBytes);
    EXPECT_EQ(modemForm().Button1.caption(), "Send");
}

// OtherTextCountsAsReceivedOnly has 4 frames: 2 matching echoes give "50.00", and the differing
// echo raises received to 3 but not matching.
INSTANTIATE_TEST_SUITE_P(
    Runs, DataTestRate,
    ::testing::Values(RateCase{"SevenOfTen",
                               {Path::Echo, Path::Lose, Path::Echo, Path::Echo, Path::Lose,
                                Path::Echo, Path::Echo, Path::Lose, Path::Echo, Path::Echo},
                               "70.00",
                               7,
                               7},
                      RateCase{"OneOfThree", {Path::Lose, Path::Lose, Path::Echo}, "33.33", 1, 1},
                      RateCase{"OtherTextCountsAsReceivedOnly",
                               {Path::Echo, Path::EchoOther, Path::Lose, Path::Echo},
                               "50.00",
                               2,
                               3},
                      // Exact halves round up, as the "0.00" format does.
                      RateCase{"OneOfThirtyTwo", lostThenEchoed(31, 1), "3.13", 1, 1},
                      RateCase{"FiveOfThirtyTwo", lostThenEchoed(27, 5), "15.63", 5, 5},
                      RateCase{"OneOfThirtyTwoUnderACommaLocale", lostThenEchoed(31, 1), "3.13", 1,
                               1, true}),
    CaseName());

TEST_F(DataTest, LateEchoAfterStopIsCountedAndNothingFollows)
{
    // The run sends one frame and stops before its echo, so that echo arrives after Stop.
    pressSendOrStop();
    const Bytes sent = frame();
    pressSendOrStop();
    EXPECT_EQ(modemForm().Button1.caption(), "Send");
    EXPECT_FALSE(modemForm().Timer2.enabled());
    backend().advance(10000);
    EXPECT_EQ(txCount(), 14) << "no re-send after Stop";

    echo(sent);
    // The late echo still counts: 1 matching of 1 sent gives "100.00".
    EXPECT_EQ(box(modemForm().Edit4), "1");
    EXPECT_EQ(box(modemForm().Edit5), "100.00");
    EXPECT_FALSE(modemForm().testRunning());
    EXPECT_EQ(txCount(), 14);

    echo(sent);
    // A second echo is ignored once the run is over, so received stays at 1.
    EXPECT_EQ(box(modemForm().Edit11), "1") << "the test is over";
}

struct SplitCase {
    // splitAt is the size of the first package, and receptions is the expected Edit11 value.
    const char* name;
    std::string text;
    std::size_t splitAt;
    int receptions;
};

class DataTestSplitEcho : public DataTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(DataTestSplitEcho, EachPackageIsOneReceptionAndMatchesNothing)
{
    const SplitCase& c = GetParam();
    modemForm().Edit9.setText(c.text);
    pressSendOrStop();
    const Bytes sent = frame();
    ASSERT_EQ(sent, testFrameOf(c.text));

    // The second part comes only after the first was taken as a package.
    echo(Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(c.splitAt)));
    echo(Bytes(sent.begin() + static_cast<std::ptrdiff_t>(c.splitAt), sent.end()));

    EXPECT_EQ(box(modemForm().Edit11), std::to_string(c.receptions));
    EXPECT_EQ(box(modemForm().Edit4), "0");
    // Each reception triggers one frame, so TailUnframed, with 1 reception, ends with 2 frames
    // sent.
    EXPECT_EQ(box(modemForm().Edit2), std::to_string(1 + c.receptions))
        << "every reception sends the next frame";
    // No package matched, so the rate is 0 of the frames sent.
    EXPECT_EQ(box(modemForm().Edit5), "0.00");
}

INSTANTIATE_TEST_SUITE_P(Echoes, DataTestSplitEcho,
                         ::testing::Values(
                             // 7E 06 'a' 'b' | 7E 'c' 'd': both parts look like test frames.
                             SplitCase{"BothPartsFramed", "ab~cd", 4, 2},
                             // The tail does not start with 7E and is not a test frame.
                             SplitCase{"TailUnframed", kDefaultText, 5, 1}),
                         CaseName());

TEST_F(DataTest, ZeroTimeoutNeverResends)
{
    // A time-out of 0 disables resending: after a minute, still one frame, and the run stays
    // active.
    modemForm().Edit8.setText("0");
    pressSendOrStop();
    frame();
    backend().advance(60000);
    EXPECT_EQ(txCount(), 14);
    EXPECT_EQ(box(modemForm().Edit2), "1");
    EXPECT_TRUE(modemForm().testRunning());

    // Stop followed by Send starts a fresh run, which must send a frame again.
    pressSendOrStop();
    pressSendOrStop();
    EXPECT_EQ(hexOf(frame()), hexOf(testFrameOf(kDefaultText))) << "a new start sends again";
}

TEST_F(DataTest, TimeoutThatIsNoIntegerIsRefusedBeforeAnythingGoesOut)
{
    // A unit suffix, an empty box, a fraction, and a value beyond the 32-bit limit of 2147483647
    // are each refused.
    for (const char* timeout : {"2s", "", "1.5", "99999999999"}) {
        backend().clearMessages();
        // The counts are preset, so any reset or frame before the refusal would show.
        modemForm().Edit2.setText("5");
        modemForm().Edit4.setText("3");
        modemForm().Edit5.setText("60.00");
        modemForm().Edit8.setText(timeout);
        pressSendOrStop();
        EXPECT_EQ(messages(), std::vector<std::string>{"\"" + std::string(timeout) +
                                                       "\" is not a valid integer value!"})
            << timeout;
        EXPECT_EQ(txCount(), 0);
        EXPECT_EQ(box(modemForm().Edit2), "5");
        EXPECT_EQ(box(modemForm().Edit4), "3");
        EXPECT_EQ(box(modemForm().Edit5), "60.00");
        EXPECT_EQ(modemForm().Button1.caption(), "Send");
        EXPECT_FALSE(modemForm().testRunning());
    }
}

TEST_F(DataTest, TextLimitIs254Characters)
{
    modemForm().Edit9.setText(std::string(255, 'x'));
    pressSendOrStop();
    EXPECT_EQ(messages(), std::vector<std::string>{"too long string!"});
    EXPECT_EQ(txCount(), 0);
    EXPECT_FALSE(modemForm().testRunning());

    modemForm().Edit9.setText(std::string(254, 'x'));
    pressSendOrStop();
    const Bytes sent = frame();
    // 254 characters plus 7E and the length byte make 256 bytes, with the length byte 254 + 1 =
    // 0xFF.
    ASSERT_EQ(sent.size(), 256u);
    EXPECT_EQ(sent[1], 0xFF);
    EXPECT_EQ(box(modemForm().Edit10), "256");
}

TEST_F(DataTest, EmptyTextSendsTwoByteFramesThatNoSideEchoes)
{
    modemForm().Edit9.setText("");
    pressSendOrStop();
    const Bytes sent = frame();
    // An empty text gives a frame of only the 7E and the length byte 01.
    EXPECT_EQ(hexOf(sent), "7E 01");
    echo(sent);
    EXPECT_EQ(box(modemForm().Edit11), "0") << "shorter than 3 bytes";

    // With no reception, only the 2000 ms time-out sends the second frame.
    backend().advance(2000);
    EXPECT_EQ(hexOf(frame()), "7E 01");
    EXPECT_EQ(box(modemForm().Edit2), "2");
    EXPECT_EQ(box(modemForm().Edit5), "0.00");
}

// byEcho picks whether the next frame is due to an echo or to the time-out.
struct GrownTextCase {
    const char* name;
    bool byEcho; // else by the time-out
};

class DataTestGrownText : public DataTest, public ::testing::WithParamInterface<GrownTextCase> {};

TEST_P(DataTestGrownText, EndsTheTestInsteadOfSendingAnOversizedFrame)
{
    modemForm().Edit9.setText(std::string(254, 'x'));
    pressSendOrStop();
    const Bytes sent = frame();
    // The text grows to 300 characters mid-run, so the next frame would exceed 254 and be refused.
    modemForm().Edit9.setText(std::string(300, 'x'));

    if (GetParam().byEcho)
        echo(sent);
    else
        backend().advance(2000);

    EXPECT_EQ(messages(), std::vector<std::string>{"too long string!"});
    // Only the first 256-byte frame went out.
    EXPECT_EQ(txCount(), 256) << "no second frame";
    EXPECT_EQ(box(modemForm().Edit2), "1");
    EXPECT_FALSE(modemForm().testRunning());
    EXPECT_FALSE(modemForm().Timer2.enabled());
    EXPECT_EQ(modemForm().Button1.caption(), "Send");
    backend().advance(10000);
    EXPECT_EQ(txCount(), 256);
}

INSTANTIATE_TEST_SUITE_P(Paths, DataTestGrownText,
                         ::testing::Values(GrownTextCase{"AtTheEcho", true},
                                           GrownTextCase{"AtTheTimeout", false}),
                         CaseName());

TEST_F(DataTest, ReceiveSideWritesEveryTestFrameStraightBack)
{
    openPorts(true);
    // Counts the packages the window was told of, so each one below is
    // known to have been taken on its own.
    auto delivered = std::make_shared<std::atomic<int>>(0);
    // The window's own handler is kept and called first, so counting packages does not change what
    // the window does. The shared_ptr keeps the counter alive in the copied lambda.
    auto handler = modemForm().ComPort13.OnPackage.Get();
    modemForm().ComPort13.OnPackage = [handler, delivered](TObject* sender, TCommNotifyType type) {
        handler(sender, type);
        if ((type & HalvikComm32::EV_RXCHAR) != 0)
            ++*delivered;
    };
    const auto sendPackage = [&](const Bytes& bytes) {
        const int before = delivered->load();
        secondRadio->write(bytes);
        ASSERT_TRUE(waitFor([&] { return delivered->load() > before; })) << hexOf(bytes);
    };

    // Two bytes are too short to count as a test frame, and a board request does not start with
    // 7E. Neither touches Edit7.
    sendPackage(B({0x7E, 0x01}));
    sendPackage(B({0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26}));
    EXPECT_EQ(box(modemForm().Edit7), "");
    const Bytes frameIn = testFrameOf("hello");
    // A real test frame is counted in Edit7 and written straight back on the receive port.
    sendPackage(frameIn);
    EXPECT_EQ(box(modemForm().Edit7), "1");

    // The first bytes back are the frame: nothing was echoed before it.
    const auto back = secondRadio->readBytes(frameIn.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(hexOf(*back), hexOf(frameIn));
    EXPECT_EQ(modemForm().Memo2.lines(), std::vector<std::string>{"~hello"});
    // Traffic on the receive port shows in neither the Tx nor the Rx pane.
    EXPECT_EQ(modemForm().RzStatusPane2.caption(), "Tx:0") << "the receive port is not counted";
    EXPECT_EQ(modemForm().RzStatusPane3.caption(), "Rx:0");
    EXPECT_FALSE(modemForm().testRunning());
}

TEST_F(DataTest, MemosStartOverPastAHundredLines)
{
    openPorts(true);
    pressSendOrStop();
    const Bytes sent = frame();
    // The memo holds 100 lines, so the echo's line would make 101, and the memo is cleared.
    modemForm().Memo1.setLines(std::vector<std::string>(100, "earlier"));
    echo(sent);
    EXPECT_TRUE(modemForm().Memo1.lines().empty()) << "101 lines are too many";

    // With 99 lines, the reception makes exactly 100, which is kept. The next one goes past 100
    // and clears the memo.
    modemForm().Memo2.setLines(std::vector<std::string>(99, "~earlier"));
    secondRadio->write(testFrameOf("one"));
    ASSERT_TRUE(waitFor([this] { return modemForm().Memo2.lines().size() == 100; }));
    EXPECT_EQ(modemForm().Memo2.lines().back(), "~one") << "100 lines are kept";
    // The echo of "one" is read off, so it cannot mix with later reads.
    ASSERT_TRUE(secondRadio->readTestFrame().has_value());
    secondRadio->write(testFrameOf("two"));
    // Edit7 reaching 2 shows that the second frame was handled before the memo is checked.
    ASSERT_TRUE(waitFor([this] { return modemForm().Edit7.text() == "2"; }));
    EXPECT_TRUE(modemForm().Memo2.lines().empty());
}

TEST_F(DataTest, ChineseCaptionsFollowTheTestState)
{
    // N1 switches to Chinese, and the port labels keep the COM number after the translated word.
    mainForm().N1Click(mainForm().N1);
    EXPECT_EQ(modemForm().Button1.caption(), "发送");
    EXPECT_EQ(modemForm().Label5.caption(), "发送,COM2");
    EXPECT_EQ(modemForm().Label6.caption(), "接收,COM3");
    pressSendOrStop();
    frame();
    EXPECT_EQ(modemForm().Button1.caption(), "停止");

    mainForm().English1Click(mainForm().English1);
    EXPECT_EQ(modemForm().Button1.caption(), "Stop") << "a running test stays stoppable";
    pressSendOrStop();
    EXPECT_EQ(modemForm().Button1.caption(), "Send");
    EXPECT_FALSE(modemForm().Timer2.enabled());
}

// ---- board transmit test ---------------------------------------------------------

class BoardTransmitTest : public DataTest {};

TEST_F(BoardTransmitTest, AccessGateRevealsIt)
{
    EXPECT_FALSE(modemForm().GroupBox4.visible());
    modemForm().hide();
    mainForm().show();
    // The input answer is queued before the two double-clicks that ask for it, and then the
    // transmit group appears.
    backend().answerInput(std::string("mq47hx"));
    mainForm().RzStatusPane2.userDblClick();
    mainForm().RzStatusPane3.userDblClick();
    EXPECT_TRUE(modemForm().GroupBox4.visible());
}

TEST_F(BoardTransmitTest, ArmsRunsAndStopsWithRegisterWrites)
{
    modemForm().revealTransmitTest();
    modemForm().Button2.userClick();
    // Register write: LEN 04, code 20, then 08 00 00, with the sum 04 + 20 + 08 = 2C. The run
    // request below changes one data byte to 01, so its sum is 2D.
    EXPECT_EQ(hexOf(request()), "55 AA 04 20 08 00 00 2C");
    EXPECT_EQ(modemForm().step(), TModemStep::msTestArm);
    EXPECT_FALSE(modemForm().Timer1.enabled()) << "no reply timer";

    // Only the board's 0x20 reply with the register moves the test from arming to running.
    ASSERT_TRUE(answer(boardReply(0x20, {0x08})));
    EXPECT_EQ(hexOf(request()), "55 AA 04 20 08 01 00 2D");
    EXPECT_EQ(modemForm().step(), TModemStep::msTestRun);
    ASSERT_TRUE(answer(boardReply(0x20, {0x08})));
    EXPECT_EQ(result(), "Transmit test...");

    modemForm().Button3.userClick();
    // The stop request has one data byte fewer: LEN 03, with the sum 03 + 20 + 09 = 2C.
    EXPECT_EQ(hexOf(request()), "55 AA 03 20 09 00 2C");
    EXPECT_EQ(modemForm().step(), TModemStep::msTestStop);
    EXPECT_EQ(result(), "");
    ASSERT_TRUE(answer(boardReply(0x20, {0x09})));
    EXPECT_EQ(result(), "");
    // Two 8-byte register writes and one 7-byte stop request.
    EXPECT_EQ(txCount(), 8 + 8 + 7);
    EXPECT_TRUE(modemForm().enabled());
}

TEST_F(BoardTransmitTest, RefusalOrSilenceShowsNothing)
{
    modemForm().revealTransmitTest();
    modemForm().Button2.userClick();
    request();
    // A reply with code 0x21 is not taken as an acknowledgement: the step stays at arming, and no
    // run request follows.
    ASSERT_TRUE(answer(boardReply(0x21, {})));
    EXPECT_EQ(modemForm().step(), TModemStep::msTestArm);
    backend().advance(10000);
    EXPECT_EQ(txCount(), 8);
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(modemForm().enabled());
}

} // namespace
} // namespace varnel::test
