// The channel table: validation, rows by name, read and write sequences.
#include "radio/mform_fixture.h"

#include <array>

#include "device/values.h"

namespace varnel::test {
namespace {

using link::TransferState;

// Converts MHz to the radio's integer units, 100000 per MHz, rounded to the nearest unit. For
// example, 435.125 gives 43512500 and 421.0 gives 42100000.
constexpr std::uint32_t units(double mhz)
{
    return static_cast<std::uint32_t>(mhz * 100000 + 0.5);
}

// Base fixture for the channel table, giving the transmit and receive boxes of channels 1 to 16 by
// channel number.
class MFormTable : public MFormTest {
protected:
    tk::Edit& txBox(int c) { return *form->transmitBox(c); }
    tk::Edit& rxBox(int c) { return *form->receiveBox(c); }

    // A table of 4.0 radio values: channel c at 420 + c MHz, receive 430 + c,
    // power (c - 1) % 5.
    void fillTable()
    {
        // The version is set first because every entry is checked against it; without a version,
        // each setText would be refused. With 4.0, the values 421 to 436 and 431 to 446 all pass,
        // which the final assert confirms.
        setHardware("4.0");
        for (int c = 1; c <= 16; ++c) {
            txBox(c).setText(device::formatMHz(420.0 + c));
            rxBox(c).setText(device::formatMHz(430.0 + c));
            form->setChannelPower(c, (c - 1) % 5);
        }
        ASSERT_TRUE(messages().empty());
    }
};

// ---- validation -------------------------------------------------------------

struct CheckCase {
    const char* hardware;
    const char* typed;
    const char* message; // null: accepted
    bool rejected;       // EntryRejected set
};

// Each case types into the transmit box of channel 3. Only the upper limit and parsing are judged
// while typing: 419 passes here because the lower limit is applied on leaving the box.
TEST_F(MFormTable, CheckValueLimitsByHardwareVersion)
{
    const CheckCase cases[] = {
        {"4.0", "435.125", nullptr, false},
        {"4.0", "500", nullptr, false},
        {"4.0", "500.00001", "the value is too big!", true},
        {"4.0", "501", "the value is too big!", true},
        {"4.0", "419", nullptr, false}, // the lower limit waits for the exit
        {"3.1", "174", nullptr, false},
        {"3.1", "173.99999", nullptr, false},
        {"3.1", "174.00001", "the value is too big!", true},
        {"4.1", "200", "the value is too big!", true},
        {"4.0", "0.00004", "the value is too small!", false},
        {"4.0", "0", "the value is too small!", false},
        {"4.0", "-3", "the value is too small!", false},
        {"4.0", "4a", "\"4a\" is not a valid floating point value!", false},
        {"4.0", ".", "\".\" is not a valid floating point value!", false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.hardware) + " " + c.typed);
        setHardware(c.hardware);
        // An accepted baseline of 136.00000 comes first, so a refusal can be seen falling back to
        // it. Clearing the messages and EntryRejected afterwards means only the typed value is
        // judged.
        txBox(3).setText("136.00000");
        backend.clearMessages();
        form->Link.EntryRejected = 0;
        txBox(3).setText(c.typed);
        // The tests expect EntryRejected to be 3 after an upper-limit refusal and 0 otherwise.
        // Too-small and unparsable texts show their message without setting it.
        EXPECT_EQ(form->Link.EntryRejected, c.rejected ? 3 : 0);
        if (c.message == nullptr) {
            EXPECT_TRUE(messages().empty());
            EXPECT_EQ(txBox(3).text(), c.typed);
            // LastAcceptedText holds two slots per channel: transmit at 2*(c-1) and receive at
            // 2*(c-1)+1. So the transmit box of channel 3 is slot 4, as the receive box of channel
            // 1 is slot 1 below.
            EXPECT_EQ(form->LastAcceptedText[6 - 6 + 4], c.typed); // Edit10
        } else {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            EXPECT_EQ(txBox(3).text(), "136.00000");
            // After a refusal, the caret sits at 9, the length of the restored "136.00000".
            EXPECT_EQ(txBox(3).selStart(), 9);
        }
    }
}

TEST_F(MFormTable, CheckValueTrimsAndReportsOnce)
{
    setHardware("4.0");
    // Leading and trailing spaces and the tab are stripped before the check, and the trimmed text
    // is what gets stored.
    rxBox(1).setText("  435.1\t");
    EXPECT_EQ(rxBox(1).text(), "435.1");
    EXPECT_EQ(form->LastAcceptedText[1], "435.1");
    // The trimmed value 501 is refused once, with a single message, and the box returns to 435.1.
    rxBox(1).setText(" 501 ");
    EXPECT_EQ(messages(), std::vector<std::string>{"the value is too big!"});
    EXPECT_EQ(rxBox(1).text(), "435.1");
}

TEST_F(MFormTable, WithoutAVersionEveryEntryIsRefused)
{
    // With no hardware version, entries are refused outright. The box falls back to its last
    // accepted text, which is still empty, and EntryRejected becomes 3.
    txBox(1).setText("435.125");
    EXPECT_EQ(messages(), std::vector<std::string>{"Please read model and version first!"});
    EXPECT_EQ(txBox(1).text(), "");
    EXPECT_EQ(form->Link.EntryRejected, 3);
    EXPECT_EQ(form->LastAcceptedText[0], "");
}

TEST_F(MFormTable, TypingALetterRestoresThePreviousText)
{
    setHardware("4.0");
    txBox(2).setText("435");
    txBox(2).setFocus();
    txBox(2).setSelStart(3);
    // The typed letter joins the existing text as "435x". The message quotes the whole text, and
    // the box returns to "435".
    txBox(2).userType("x");
    EXPECT_EQ(messages(),
              std::vector<std::string>{"\"435x\" is not a valid floating point value!"});
    EXPECT_EQ(txBox(2).text(), "435");
}

struct ExitCase {
    const char* hardware;
    const char* entered;
    const char* after;
    bool tooSmall;
};

TEST_F(MFormTable, LeavingABoxSnapsToTheRasterThenChecksTheLowerLimit)
{
    // On exit, the value is first snapped to the nearest raster point the cases show (435.119 goes
    // to 435.11875, 435.121 to 435.12000), and only then checked against 420 or 136. So 419.999
    // becomes 420.00000 and passes, while 419.995 lands below 420, is refused and leaves the box
    // empty.
    const ExitCase cases[] = {
        {"4.0", "435.121", "435.12000", false},
        {"4.0", "435.119", "435.11875", false},
        {"4.0", "435.1234", "435.12500", false},
        {"4.0", "450.0123", "450.01250", false},
        {"4.0", "419.999", "420.00000", false}, // the limit is checked after rounding
        {"4.0", "420", "420.00000", false},
        {"4.0", "420.00001", "420.00000", false},
        {"4.0", "419.99999", "420.00000", false},
        {"4.0", "419.995", "", true}, // the nearest raster point below the limit
        {"4.0", "419", "", true},
        {"3.1", "136", "136.00000", false},
        {"3.1", "135.99999", "136.00000", false},
        {"3.1", "135.995", "", true},
        {"3.1", "135.99", "", true},
        {"4.1", "150", "150.00000", false},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(std::string(c.hardware) + " " + c.entered);
        setHardware(c.hardware);
        backend.clearMessages();
        form->Link.EntryRejected = 0;
        txBox(5).setText(c.entered);
        txBox(5).setFocus();
        // Moving focus from the transmit box to the receive box of channel 5 runs the exit handler
        // of the transmit box.
        rxBox(5).setFocus(); // leaving runs Edit7Exit
        EXPECT_EQ(txBox(5).text(), c.after);
        EXPECT_EQ(form->Link.EntryRejected, c.tooSmall ? 3 : 0);
        EXPECT_EQ(messages(), c.tooSmall ? std::vector<std::string>{"the value is too small!"}
                                         : std::vector<std::string>{});
    }
}

TEST_F(MFormTable, LeavingAnEmptyOrUnreadableBoxDoesNothing)
{
    setHardware("4.0");
    // The exit handler is called directly on an empty box. With nothing to parse, it changes
    // nothing and shows no message.
    form->Edit7Exit(txBox(1));
    EXPECT_EQ(txBox(1).text(), "");
    EXPECT_TRUE(messages().empty());
}

// ---- rows by name -------------------------------------------------------------

TEST_F(MFormTable, FillChannelRowDecodesTheRecordThroughTheChecks)
{
    setHardware("4.0");
    // These are the same eight bytes that buildChannelFrequencies produces below for 435.125 in
    // both boxes. Decoding them fills both boxes of channel 3 and their remembered slots 4 and 5.
    const Bytes record = B({0x43, 0x51, 0x25, 0x00, 0x48, 0x02, 0x25, 0x00});
    form->fillChannelRow(3, std::span<const std::uint8_t, 8>(record.data(), 8));
    EXPECT_EQ(txBox(3).text(), "435.12500");
    EXPECT_EQ(rxBox(3).text(), "435.12500");
    EXPECT_EQ(form->LastAcceptedText[4], "435.12500");
    EXPECT_EQ(form->LastAcceptedText[5], "435.12500");
    // Channels outside 1..16 match no box.
    form->fillChannelRow(0, std::span<const std::uint8_t, 8>(record.data(), 8));
    form->fillChannelRow(17, std::span<const std::uint8_t, 8>(record.data(), 8));
    for (int c = 1; c <= 16; ++c)
        if (c != 3) {
            EXPECT_EQ(txBox(c).text(), "") << c;
        }
}

// A received record meets the upper limit on its way into the box; the
// lower limit belongs to leaving a box and is not applied.
TEST_F(MFormTable, RecordsAtTheFrequencyLimits)
{
    struct Case {
        const char* hardware;
        std::uint32_t units;
        bool tooBig;
    };
    // The upper limits are 500 MHz (50000000 units) for 4.0 and 174 MHz (17400000) for 3.1; one
    // unit more is refused. Values one unit under 420 or 136 still pass, because the lower limit
    // is not applied here.
    const Case cases[] = {
        {"4.0", 50000000, false}, {"4.0", 50000001, true},  {"4.0", 49999999, false},
        {"4.0", 42000000, false}, {"4.0", 41999999, false}, {"3.1", 17400000, false},
        {"3.1", 17400001, true},  {"3.1", 13600000, false}, {"3.1", 13599999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hardware) + " " + std::to_string(c.units));
        setHardware(c.hardware);
        // 150.00000 is accepted by both versions, so a refused record can be seen leaving this
        // baseline in place.
        txBox(2).setText("150.00000"); // within both models' upper limits
        backend.clearMessages();
        form->Link.EntryRejected = 0;
        std::array<std::uint8_t, 8> record{};
        // The transmit field takes the case's units; the receive field is fixed at 435.125 plus
        // the receive offset. That way only the transmit value decides the outcome.
        ASSERT_TRUE(link::UnitsToBcd(c.units, std::span<std::uint8_t, 4>(record.data(), 4)));
        ASSERT_TRUE(link::UnitsToBcd(43512500 + link::RxFrequencyOffset,
                                     std::span<std::uint8_t, 4>(record.data() + 4, 4)));
        form->fillChannelRow(2, std::span<const std::uint8_t, 8>(record.data(), 8));
        EXPECT_EQ(form->Link.EntryRejected, c.tooBig ? 3 : 0);
        EXPECT_EQ(messages(), c.tooBig ? std::vector<std::string>{"the value is too big!"}
                                       : std::vector<std::string>{});
        // An accepted record is shown as its formatted units; a refused one keeps the 150.00000
        // baseline.
        EXPECT_EQ(txBox(2).text(), c.tooBig ? "150.00000" : device::formatUnits(c.units));
    }
}

TEST_F(MFormTable, ReceiveBelowTheOffsetIsFarTooBig)
{
    setHardware("4.0");
    // The receive field is all zero, which lies below the receive offset. The test expects the
    // too-big message, an empty receive box and EntryRejected set to 3.
    const Bytes record = B({0x43, 0x51, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00});
    form->fillChannelRow(1, std::span<const std::uint8_t, 8>(record.data(), 8));
    EXPECT_EQ(messages(), std::vector<std::string>{"the value is too big!"});
    EXPECT_EQ(rxBox(1).text(), "");
    EXPECT_EQ(form->Link.EntryRejected, 3);
}

TEST_F(MFormTable, BuildChannelFrequenciesEncodesWithTheReceiveOffset)
{
    setHardware("4.0");
    txBox(3).setText("435.12500");
    rxBox(3).setText("435.12500");
    std::array<std::uint8_t, 8> out{};
    // Encoding 435.125 in both boxes gives the transmit digits, followed by the receive digits
    // with the receive offset added.
    ASSERT_TRUE(form->buildChannelFrequencies(3, out));
    EXPECT_EQ(Bytes(out.begin(), out.end()), B({0x43, 0x51, 0x25, 0x00, 0x48, 0x02, 0x25, 0x00}));
    rxBox(3).setText("");
    // Encoding fails when either box of the channel is empty, or when the channel is out of range,
    // as channel 0 is.
    EXPECT_FALSE(form->buildChannelFrequencies(3, out));
    EXPECT_FALSE(form->buildChannelFrequencies(0, out));
}

TEST_F(MFormTable, PowersBySelectionIndex)
{
    // A power is the selection index 0 to 4 in the channel's combo box; ComboBox5 is the box of
    // channel 2.
    form->setChannelPower(2, 4);
    EXPECT_EQ(form->ComboBox5.itemIndex(), 4);
    EXPECT_EQ(form->getChannelPower(2), 4);
    for (const int outside : {-1, 5, 255}) {
        // A value outside 0 to 4 leaves no selection, which reads back as -1.
        form->setChannelPower(2, outside);
        EXPECT_EQ(form->getChannelPower(2), -1) << outside;
    }
    // Channel 17 has no box: reading it gives -1, and setting it does nothing.
    EXPECT_EQ(form->getChannelPower(17), -1);
    form->setChannelPower(17, 1); // no box: nothing happens
}

TEST_F(MFormTable, ClearChannelTableEmptiesBoxesPowersAndRememberedTexts)
{
    // Beyond emptying the boxes and powers, clearing also wipes every remembered text, which the
    // refusal at the end relies on.
    fillTable();
    form->clearChannelTable();
    for (int c = 1; c <= 16; ++c) {
        EXPECT_EQ(txBox(c).text(), "");
        EXPECT_EQ(rxBox(c).text(), "");
        EXPECT_EQ(form->getChannelPower(c), -1);
    }
    for (const std::string& remembered : form->LastAcceptedText)
        EXPECT_EQ(remembered, "");
    // A refusal now falls back to empty, not to the earlier value.
    txBox(1).setText("0");
    EXPECT_EQ(txBox(1).text(), "");
}

// ---- reading the table --------------------------------------------------------

class MFormTableRead : public MFormTable {
protected:
    // The read fixture opens the port and sets 4.0, so decoded records pass the checks.
    void SetUp() override
    {
        MFormTable::SetUp();
        openPort();
        setHardware("4.0");
    }

    void startRead()
    {
        // A read starts with the request for channel 1, and its exact frame is asserted here.
        form->Button12.userClick();
        ASSERT_EQ(sentFrame(), B({0x55, 0xAA, 0x04, 0x20, 0x14, 0x01, 0x00, 0x39}));
    }

    static Bytes readChannelRequest(int c)
    {
        return frameOf(0x20, {0x14, static_cast<std::uint8_t>(c)});
    }
    static Bytes readPowerRequest(int c) { return frameOf(0x94, {static_cast<std::uint8_t>(c)}); }
};

TEST_F(MFormTableRead, FullReadWithProgressAndOneWatchdogPeriodPerReply)
{
    // A caption left from an earlier write must be cleared when the read starts.
    form->RzStatusPane4.setCaption("Write success!");
    startRead();
    EXPECT_FALSE(form->enabled());
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_EQ(form->Timer1.tag(), TMForm::kTagChannelTable);
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
    EXPECT_TRUE(form->RzProgressBar1.visible());
    EXPECT_EQ(form->RzProgressBar1.percent(), 0);
    EXPECT_EQ(form->Link.TransferState, TransferState::ReadingTable);

    std::vector<int> progress;
    for (int c = 1; c <= 16; ++c) {
        // Each of the 32 replies comes 1900 ms after the previous one, 60800 ms in all, yet the
        // 2000 ms watchdog never fires.
        backend.advance(1900); // each reply restarts the 2000 ms
        reply(0x20, recordData(c, units(420.0 + c), units(440.0 + c)));
        // After the record of channel 16, the read moves on to the power request for channel 1.
        EXPECT_EQ(sentFrame(), c < 16 ? readChannelRequest(c + 1)
                                      : B({0x55, 0xAA, 0x03, 0x94, 0x01, 0x00, 0x98}));
        progress.push_back(form->RzProgressBar1.percent());
        EXPECT_EQ(form->Link.TransferState, TransferState::ReadingTable);
    }
    for (int c = 1; c <= 16; ++c) {
        backend.advance(1900);
        // The radio's power value is the selection index plus one: the reply 1 for channel 1 gives
        // index 0, and 5 for channel 5 gives index 4.
        reply(0x94, {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>((c - 1) % 5 + 1)});
        // The sixteenth power reply ends the read and hides the bar, so no percentage is taken: 16
        // + 15 = 31 values.
        if (c < 16) {
            EXPECT_EQ(sentFrame(), readPowerRequest(c + 1));
            progress.push_back(form->RzProgressBar1.percent());
        }
    }
    EXPECT_EQ(progress,
              (std::vector<int>{6,  9,  12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50, 50,
                                56, 59, 62, 65, 68, 71, 75, 78, 81, 84, 87, 90, 93, 96, 100}));
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read success!");
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_FALSE(form->RzProgressBar1.visible());
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
    EXPECT_TRUE(messages().empty());
    for (int c = 1; c <= 16; ++c) {
        EXPECT_EQ(txBox(c).text(), device::formatMHz(420.0 + c));
        EXPECT_EQ(rxBox(c).text(), device::formatMHz(440.0 + c));
        EXPECT_EQ(form->getChannelPower(c), (c - 1) % 5);
    }
    // Sixteen record requests of 8 bytes and sixteen power requests of 7 bytes, like the frames
    // asserted above: 128 + 112 = 240 bytes.
    EXPECT_EQ(txCount(), 16 * 8 + 16 * 7);
}

TEST_F(MFormTableRead, TheReadEmptiesTheTableFirst)
{
    // The table is filled first, to show that starting a read empties it.
    fillTable();
    startRead();
    for (int c = 1; c <= 16; ++c) {
        EXPECT_EQ(txBox(c).text(), "");
        EXPECT_EQ(form->getChannelPower(c), -1);
    }
}

TEST_F(MFormTableRead, TooBigRecordFailsTheReadAfterThatRow)
{
    startRead();
    reply(0x20, recordData(1, units(435.0), units(435.0)));
    ASSERT_EQ(sentFrame(), readChannelRequest(2));
    const std::int64_t before = txCount();
    // 501 MHz is above the 500 MHz limit. The read fails at channel 2, sends nothing further,
    // unlocks the form and resets EntryRejected to 0.
    reply(0x20, recordData(2, units(501.0), units(435.0)));
    EXPECT_EQ(messages(), std::vector<std::string>{"the value is too big!"});
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read failed!");
    EXPECT_FALSE(form->RzProgressBar1.visible());
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(form->Link.EntryRejected, 0);
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
    EXPECT_EQ(txCount(), before);
    // The failing row holds what passed; the rows after it stay empty.
    EXPECT_EQ(txBox(1).text(), "435.00000");
    EXPECT_EQ(txBox(2).text(), "");
    EXPECT_EQ(rxBox(2).text(), "435.00000");
    EXPECT_EQ(txBox(3).text(), "");
}

TEST_F(MFormTableRead, WithoutAVersionTheReadFailsAfterChannelOne)
{
    // An empty version makes every decoded value refused. The message appears twice for the record
    // of channel 1, and only the first 8-byte request was ever sent.
    setHardware("");
    startRead();
    reply(0x20, recordData(1, units(435.0), units(435.0)));
    EXPECT_EQ(messages(), std::vector<std::string>(2, "Please read model and version first!"));
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read failed!");
    EXPECT_EQ(txCount(), 8);
}

TEST_F(MFormTableRead, TooSmallRecordShowsItsMessageAndTheReadGoesOn)
{
    startRead();
    // A transmit value of 0 is too small. Its message shows, but the read carries on and asks for
    // channel 2.
    reply(0x20, recordData(1, 0, units(435.0)));
    EXPECT_EQ(messages(), std::vector<std::string>{"the value is too small!"});
    EXPECT_EQ(sentFrame(), readChannelRequest(2));
    // Emptied with the table, so nothing stale comes back.
    EXPECT_EQ(txBox(1).text(), "");
    EXPECT_EQ(rxBox(1).text(), "435.00000");
    EXPECT_EQ(form->Link.TransferState, TransferState::ReadingTable);
}

TEST_F(MFormTableRead, AnEarlierRefusalDoesNotFailTheNextRead)
{
    // 600 MHz is refused beforehand, leaving EntryRejected at 3. The read must not count that
    // refusal against its first record.
    txBox(1).setText("600");
    ASSERT_EQ(form->Link.EntryRejected, 3);
    startRead();
    reply(0x20, recordData(1, units(435.0), units(435.0)));
    EXPECT_EQ(sentFrame(), readChannelRequest(2));
}

TEST_F(MFormTableRead, PowerIndexZeroLeavesNoSelection)
{
    startRead();
    form->Link.TransferState = TransferState::ReadingTable;
    // Channel 4 starts with index 2; a power value of 0 in the reply clears the selection, and the
    // read asks for channel 5.
    form->setChannelPower(4, 2);
    reply(0x94, {0x04, 0x00});
    EXPECT_EQ(form->getChannelPower(4), -1);
    EXPECT_EQ(sentFrame(), readPowerRequest(5));
}

TEST_F(MFormTableRead, TheNextChannelComesFromTheReply)
{
    startRead();
    // The next request follows the channel number in the reply, not a running count: answering
    // channel 7 first leads to a request for channel 8.
    reply(0x20, recordData(7, units(435.0), units(435.0)));
    EXPECT_EQ(sentFrame(), readChannelRequest(8));
    EXPECT_EQ(txBox(7).text(), "435.00000");
}

TEST_F(MFormTableRead, ARecordCodeOtherThan0x24EndsTheReadSilentlyUntilTheTimeOut)
{
    startRead();
    // A record whose first byte is not 0x24 drops the state to Idle without unlocking. The form
    // stays disabled until the watchdog reports the time-out.
    reply(0x20, {0x03});
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
    EXPECT_FALSE(form->enabled());
    EXPECT_TRUE(messages().empty());
    backend.advance(2000);
    EXPECT_EQ(messages(), std::vector<std::string>{"Read/Write Timeout!"});
    EXPECT_TRUE(form->enabled());
}

TEST_F(MFormTableRead, TimeOutUnlocksAndALateReplyDoesNotCarryTheSequenceOn)
{
    startRead();
    reply(0x20, recordData(1, units(435.0), units(435.0)));
    ASSERT_EQ(sentFrame(), readChannelRequest(2));
    backend.advance(2000);
    EXPECT_EQ(messages(), std::vector<std::string>{"Read/Write Timeout!"});
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    // The bar stays at the last percentage until the next transfer starts.
    EXPECT_TRUE(form->RzProgressBar1.visible());
    // After the time-out, the bar keeps the 6 percent reached after channel 1, while the caption
    // stays empty.
    EXPECT_EQ(form->RzProgressBar1.percent(), 6);
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);

    const std::int64_t before = txCount();
    // A record arriving after the time-out is neither applied nor answered with a request, and no
    // second message appears.
    reply(0x20, recordData(2, units(436.0), units(436.0)));
    EXPECT_EQ(txCount(), before);
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(txBox(2).text(), "");
    // A late record is no acknowledgement of a write either.
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
    EXPECT_EQ(messages().size(), 1U);
}

TEST_F(MFormTableRead, TimeOutWhileARefusalMessageIsUpStopsTheSequence)
{
    startRead();
    // The user leaves the message up past the watchdog.
    bool advanced = false;
    // The hook runs while the refusal message is up and advances time inside it, so the watchdog
    // fires at that moment. The read must then not go on to channel 2, and the byte count stays at
    // the first 8.
    backend.onMessage = [&](const tk::HeadlessBackend::MessageRecord& m) {
        if (!advanced && m.text == "the value is too small!") {
            advanced = true;
            backend.advance(2000);
        }
    };
    reply(0x20, recordData(1, 0, units(435.0)));
    backend.onMessage = nullptr;
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"the value is too small!", "Read/Write Timeout!"}));
    EXPECT_EQ(txCount(), 8);
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_TRUE(form->enabled());
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
}

TEST_F(MFormTableRead, CancelStopsTheWatchdogAndAbandonsTheSequence)
{
    startRead();
    reply(0x20, recordData(1, units(435.0), units(435.0)));
    ASSERT_EQ(sentFrame(), readChannelRequest(2));
    // cancelTransfer returns true because a read was running. A later 5000 ms brings no time-out
    // message, and a late record for channel 2 sends nothing.
    EXPECT_TRUE(form->cancelTransfer());
    EXPECT_EQ(form->RzStatusPane4.caption(), "Cancel");
    EXPECT_FALSE(form->RzProgressBar1.visible());
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
    backend.advance(5000);
    EXPECT_TRUE(messages().empty());

    const std::int64_t before = txCount();
    reply(0x20, recordData(2, units(436.0), units(436.0)));
    EXPECT_EQ(txCount(), before);

    // Nothing to cancel any more.
    form->RzStatusPane4.setCaption("x");
    // With nothing running, cancelTransfer returns false and leaves the caption untouched.
    EXPECT_FALSE(form->cancelTransfer());
    EXPECT_EQ(form->RzStatusPane4.caption(), "x");
}

TEST_F(MFormTableRead, ANewReadAfterATimeOutStartsFromChannelOne)
{
    startRead();
    backend.advance(2000);
    backend.clearMessages();
    // A read started after a time-out begins again at 0 percent, with the request for channel 1.
    startRead();
    EXPECT_EQ(form->RzProgressBar1.percent(), 0);
    reply(0x20, recordData(1, units(435.0), units(435.0)));
    EXPECT_EQ(sentFrame(), readChannelRequest(2));
}

// ---- writing the table --------------------------------------------------------

class MFormTableWrite : public MFormTable {
protected:
    // The write fixture fills the table: transmit 421 to 436, receive 431 to 446, and power index
    // (c-1)%5.
    void SetUp() override
    {
        MFormTable::SetUp();
        openPort();
        fillTable();
    }

    // Builds the record write: code 0x03, the channel, the transmit digits, then the receive
    // digits with the receive offset added.
    static Bytes writeRecordRequest(int c, double tx, double rx)
    {
        Bytes data{0x03, static_cast<std::uint8_t>(c)};
        const auto t = link::UnitsToBcd(units(tx)).value();
        const auto r = link::UnitsToBcd(units(rx) + link::RxFrequencyOffset).value();
        data.insert(data.end(), t.begin(), t.end());
        data.insert(data.end(), r.begin(), r.end());
        return frameOf(0x20, data);
    }
    static Bytes writePowerRequest(int c, int p)
    {
        return frameOf(0x95, {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(p)});
    }
};

TEST_F(MFormTableWrite, ChannelThreeRecordBytes)
{
    // Channel 3 is changed to 435.125, so its frame can be checked against literal bytes, the same
    // digits as in the decode test.
    txBox(3).setText("435.12500");
    rxBox(3).setText("435.12500");
    form->Button13.userClick();
    ASSERT_EQ(sentFrame(), writeRecordRequest(1, 421.0, 431.0));
    reply(0x20, {0x00});
    ASSERT_EQ(sentFrame(), writeRecordRequest(2, 422.0, 432.0));
    reply(0x20, {0x00});
    EXPECT_EQ(sentFrame(), B({0x55, 0xAA, 0x0C, 0x20, 0x03, 0x03, 0x43, 0x51, 0x25, 0x00, 0x48,
                              0x02, 0x25, 0x00, 0x01, 0x5A}));
}

TEST_F(MFormTableWrite, FullWriteWithProgress)
{
    form->Button13.userClick();
    EXPECT_EQ(sentFrame(), writeRecordRequest(1, 421.0, 431.0));
    EXPECT_FALSE(form->enabled());
    EXPECT_EQ(form->Timer1.tag(), TMForm::kTagChannelTable);
    EXPECT_TRUE(form->RzProgressBar1.visible());
    EXPECT_EQ(form->RzProgressBar1.percent(), 0);
    EXPECT_EQ(form->Link.TransferState, TransferState::WritingChannels);
    EXPECT_EQ(form->Link.writeChannelIndex, 1);

    std::vector<int> progress;
    for (int c = 1; c <= 16; ++c) {
        backend.advance(1900);
        reply(0x20, {0x00});
        // After the sixteenth record acknowledgement, the write moves to the power of channel 1,
        // sent as index 0 plus one.
        EXPECT_EQ(sentFrame(), c < 16 ? writeRecordRequest(c + 1, 421.0 + c, 431.0 + c)
                                      : writePowerRequest(1, 1));
        progress.push_back(form->RzProgressBar1.percent());
    }
    EXPECT_EQ(form->Link.TransferState, TransferState::WritingPowers);
    for (int c = 1; c <= 16; ++c) {
        backend.advance(1900);
        reply(0x20, {0x00});
        if (c < 16) {
            // Channel c+1 has index c%5, which is sent as c%5+1.
            EXPECT_EQ(sentFrame(), writePowerRequest(c + 1, c % 5 + 1));
            progress.push_back(form->RzProgressBar1.percent());
        }
    }
    EXPECT_EQ(progress,
              (std::vector<int>{6,  9,  12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50, 50,
                                56, 59, 62, 65, 68, 71, 75, 78, 81, 84, 87, 90, 93, 96, 100}));
    EXPECT_EQ(form->RzStatusPane4.caption(), "Write success!");
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_FALSE(form->RzProgressBar1.visible());
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
    EXPECT_TRUE(messages().empty());
    // Sixteen record frames of 16 bytes and sixteen power frames of 8 bytes: 256 + 128 = 384
    // bytes.
    EXPECT_EQ(txCount(), 16 * 16 + 16 * 8);
}

TEST_F(MFormTableWrite, EmptyReceiveBoxOfChannelNineStopsAfterChannelEight)
{
    // With the receive box of channel 9 empty, records 1 to 8 are sent. The acknowledgement of
    // channel 8 then finds the empty box, sends nothing more and ends the write at 25 percent.
    rxBox(9).setText("");
    form->Button13.userClick();
    sentFrame();
    for (int c = 1; c <= 7; ++c) {
        reply(0x20, {0x00});
        ASSERT_EQ(sentFrame(), writeRecordRequest(c + 1, 421.0 + c, 431.0 + c));
    }
    const std::int64_t before = txCount();
    reply(0x20, {0x00});
    EXPECT_EQ(txCount(), before);
    EXPECT_EQ(messages(), std::vector<std::string>{"Find an empty input box!"});
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_TRUE(form->RzProgressBar1.visible());
    EXPECT_EQ(form->RzProgressBar1.percent(), 25);
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
    // Once the write has ended on the empty box, the watchdog is off, so 5000 ms adds no time-out
    // message.
    backend.advance(5000);
    EXPECT_EQ(messages().size(), 1U);
}

TEST_F(MFormTableWrite, EmptyFirstBoxSendsNothing)
{
    // An empty box in channel 1 is found before the first frame, so nothing is sent at all.
    txBox(1).setText("");
    form->Button13.userClick();
    EXPECT_EQ(messages(), std::vector<std::string>{"Find an empty input box!"});
    EXPECT_EQ(txCount(), 0);
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
}

TEST_F(MFormTableWrite, MissingPowersEndTheWrite)
{
    struct Case {
        int channel; // without a power
        int written; // powers sent before the stop
    };
    // Each channel left without a power still lets all 16 records go out. Powers are then sent for
    // the channels before it: for channel 6, five power frames of 8 bytes, and the acknowledgement
    // of the fifth stops the write.
    for (const Case& c : {Case{1, 0}, Case{6, 5}, Case{16, 15}}) {
        SCOPED_TRACE(c.channel);
        backend.clearMessages();
        fillTable();
        form->setChannelPower(c.channel, -1);
        form->Button13.userClick();
        sentFrame();
        // These 15 acknowledgements carry records 2 to 16. The next loop's first reply, p = 0,
        // acknowledges record 16.
        for (int r = 1; r <= 15; ++r) {
            reply(0x20, {0x00});
            sentFrame();
        }
        const std::int64_t before = txCount();
        for (int p = 0; p <= c.written; ++p) {
            reply(0x20, {0x00});
            if (p < c.written) {
                ASSERT_EQ(sentFrame(), writePowerRequest(p + 1, p % 5 + 1));
            }
        }
        EXPECT_EQ(txCount(), before + 8 * c.written);
        EXPECT_EQ(messages(), std::vector<std::string>{"Find an empty input box!"});
        EXPECT_TRUE(form->enabled());
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
    }
}

TEST_F(MFormTableWrite, ARefusalIsIgnoredAndTheWatchdogEndsTheWrite)
{
    form->Button13.userClick();
    sentFrame();
    // A reply with command 0x21 counts neither as an acknowledgement nor as a failure. The write
    // stays in its state until the watchdog ends it.
    reply(0x21, {0x00});
    EXPECT_EQ(form->Link.TransferState, TransferState::WritingChannels);
    EXPECT_TRUE(messages().empty());
    backend.advance(2000);
    EXPECT_EQ(messages(), std::vector<std::string>{"Read/Write Timeout!"});
    EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
}

TEST_F(MFormTableWrite, PowerRepliesDuringTheChannelWriteAreIgnored)
{
    form->Button13.userClick();
    sentFrame();
    const std::int64_t before = txCount();
    // A power reply during the record write is ignored: nothing is sent, and channel 1 keeps index
    // 0.
    reply(0x94, {0x01, 0x03});
    EXPECT_EQ(txCount(), before);
    EXPECT_EQ(form->getChannelPower(1), 0);
    EXPECT_EQ(form->Link.TransferState, TransferState::WritingChannels);
}

// ---- the reply a time-out or a cancel leaves outstanding ----------------------

class MFormTableAbort : public MFormTable {
protected:
    // The abort fixture fills the table and requires an open port, so each phase can be run into
    // and then cut off.
    void SetUp() override
    {
        MFormTable::SetUp();
        openPort();
        fillTable();
        ASSERT_TRUE(form->ComPort1.fGetActive());
    }

    enum class Phase { ReadingRecords, ReadingPowers, WritingRecords, WritingPowers };
    enum class Abort { Cancel, TimeOut };

    struct Pending {
        std::uint8_t command;
        Bytes data;
    };

    // Starts the transfer and answers up to the second request of the
    // phase; returns the reply that request will get.
    Pending runInto(Phase phase)
    {
        const Bytes ack{0x00};
        switch (phase) {
        case Phase::ReadingRecords:
        case Phase::ReadingPowers: {
            form->Button12.userClick();
            sentFrame();
            // The records phase answers channel 1 only, leaving the request for channel 2 open.
            // The powers phase answers all 16 records and the first power, leaving the power of
            // channel 2 open.
            const int records = phase == Phase::ReadingRecords ? 1 : 16;
            for (int c = 1; c <= records; ++c) {
                reply(0x20, recordData(c));
                sentFrame();
            }
            if (phase == Phase::ReadingRecords)
                return {0x20, recordData(2)};
            reply(0x94, {0x01, 0x02});
            sentFrame();
            return {0x94, {0x02, 0x04}};
        }
        case Phase::WritingRecords:
        case Phase::WritingPowers: {
            form->Button13.userClick();
            sentFrame();
            // Seventeen acknowledgements are 16 records plus the first power, leaving the second
            // power write open; one acknowledgement leaves record 2 open.
            const int acks = phase == Phase::WritingRecords ? 1 : 17;
            for (int n = 1; n <= acks; ++n) {
                reply(0x20, ack);
                sentFrame();
            }
            return {0x20, ack};
        }
        }
        return {};
    }

    static Bytes recordData(int c)
    {
        // Records use transmit 440+c and receive 450+c, unlike the filled table, so a late record
        // that was applied would visibly change a row.
        Bytes data{0x24, static_cast<std::uint8_t>(c)};
        const auto t = link::UnitsToBcd(units(440.0 + c)).value();
        const auto r = link::UnitsToBcd(units(450.0 + c) + link::RxFrequencyOffset).value();
        data.insert(data.end(), t.begin(), t.end());
        data.insert(data.end(), r.begin(), r.end());
        return data;
    }

    // What the window shows that a reply could change.
    struct Shown {
        std::string result;
        bool progressVisible;
        int percent;
        std::string txPane;
        std::int64_t sent;
        std::vector<std::string> table;
        int currentPower;
        bool watchdog;
        bool enabled;
        std::size_t messageCount;

        bool operator==(const Shown&) const = default;
    };
    Shown shown()
    {
        Shown now{form->RzStatusPane4.caption(),
                  form->RzProgressBar1.visible(),
                  form->RzProgressBar1.percent(),
                  form->RzStatusPane2.caption(),
                  txCount(),
                  {},
                  form->ComboBox20.itemIndex(),
                  form->Timer1.enabled(),
                  form->enabled(),
                  messages().size()};
        for (int c = 1; c <= 16; ++c)
            now.table.push_back(txBox(c).text() + "/" + rxBox(c).text() + "/" +
                                std::to_string(form->getChannelPower(c)));
        return now;
    }
};

TEST_F(MFormTableAbort, TheOutstandingReplyOfAnAbortedTransferChangesNothing)
{
    const char* const phaseNames[] = {"reading records", "reading powers", "writing records",
                                      "writing powers"};
    for (const Phase phase : {Phase::ReadingRecords, Phase::ReadingPowers, Phase::WritingRecords,
                              Phase::WritingPowers}) {
        for (const Abort abort : {Abort::Cancel, Abort::TimeOut}) {
            SCOPED_TRACE(std::string(phaseNames[static_cast<int>(phase)]) +
                         (abort == Abort::Cancel ? ", cancel" : ", time-out"));
            backend.clearMessages();
            fillTable();
            // ComboBox20 starts at 0, so the pending power reply of value 4 would move it if it
            // were applied.
            form->ComboBox20.setItemIndex(0);
            const Pending pending = runInto(phase);
            if (abort == Abort::Cancel) {
                ASSERT_TRUE(form->cancelTransfer());
                EXPECT_EQ(form->RzStatusPane4.caption(), "Cancel");
            } else {
                backend.advance(2000);
                EXPECT_EQ(messages(), std::vector<std::string>{"Read/Write Timeout!"});
            }
            const Shown before = shown();

            reply(pending.command, pending.data);
            EXPECT_EQ(shown(), before);
            EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
            // No frame may follow the dropped reply within 50 ms.
            EXPECT_FALSE(peer.readFrame(std::chrono::milliseconds(50)).has_value());

            // A fresh single write is answered and shown as ever.
            form->ComboBox2.setItemIndex(2);
            form->Button4.userClick();
            // Byte 3 of the new frame is 0x70. Its acknowledgement shows Write success!, so the
            // link still answers after the dropped reply.
            EXPECT_EQ(sentFrame().at(3), 0x70);
            reply(0x20, {0x00});
            EXPECT_EQ(form->RzStatusPane4.caption(), "Write success!");
        }
    }
}

TEST_F(MFormTableAbort, ARequestSentBeforeTheOutstandingReplyComesTakesTheNextReply)
{
    runInto(Phase::WritingRecords);
    ASSERT_TRUE(form->cancelTransfer());
    // The radio never answers the cancelled write: the squelch write that
    // follows still gets its answer.
    form->ComboBox2.setItemIndex(2);
    form->Button4.userClick();
    // The one reply that follows belongs to the new write; it is not swallowed as the outstanding
    // reply of the cancelled write.
    EXPECT_EQ(sentFrame().at(3), 0x70);
    reply(0x20, {0x00});
    EXPECT_EQ(form->RzStatusPane4.caption(), "Write success!");
}

TEST_F(MFormTableAbort, OnlyTheOneOutstandingReplyIsDropped)
{
    form->ComboBox20.setItemIndex(0);
    runInto(Phase::ReadingPowers);
    backend.advance(2000);
    // Reports the radio sends on its own still come through.
    reply(0x37, {0x05});
    EXPECT_EQ(form->ComboBox21.itemIndex(), 4);
    // The first power reply after the time-out is the transfer's outstanding one and is dropped,
    // so ComboBox20 stays at 0.
    reply(0x94, {0x02, 0x04});
    EXPECT_EQ(form->ComboBox20.itemIndex(), 0);
    // A second one is no longer the transfer's.
    reply(0x94, {0x03, 0x05});
    EXPECT_EQ(form->ComboBox20.itemIndex(), 4);
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read success!");
}

} // namespace
} // namespace varnel::test
