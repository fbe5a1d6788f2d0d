// A radio port that goes away (the adapter unplugged; here the far end of the
// pseudo-terminal closed) while idle or in the middle of any transfer: the
// window says so at once, ends what ran and closes the port; no time-out
// follows; the port opens again once the device is back.
#include "radio/mform_fixture.h"

namespace varnel::test {
namespace {

using link::TransferState;

constexpr const char* kLost = "The serial port COM7 was disconnected.";

class MFormLostPort : public MFormTest {
protected:
    void SetUp() override
    {
        MFormTest::SetUp();
        openPort();
        setHardware("4.0");
    }

    // Unplugs the line and runs the notifications until the window said so.
    void unplugAndWait()
    {
        peer.unplug();
        ASSERT_TRUE(
            backend.waitForPosts([&] { return !messages().empty(); }, std::chrono::seconds(10)))
            << "the loss was not reported";
    }

    // A reply on the line, and the wait until the window has taken it.
    void answer(std::uint8_t command, const Bytes& data)
    {
        const Bytes bytes = frameOf(command, data);
        const std::int64_t before = form->Link.RxByteCount.value();
        peer.write(bytes);
        ASSERT_TRUE(backend.waitForPosts(
            [&] {
                return form->Link.RxByteCount.value() >=
                       before + static_cast<std::int64_t>(bytes.size());
            },
            std::chrono::seconds(10)));
    }

    void fillTable()
    {
        for (int c = 1; c <= 16; ++c) {
            form->transmitBox(c)->setText("435.00000");
            form->receiveBox(c)->setText("436.00000");
            form->setChannelPower(c, 1);
        }
    }

    // Everything a transfer locks is free again and nothing is watched.
    void expectNothingRuns()
    {
        EXPECT_FALSE(form->ComPort1.fGetActive());
        EXPECT_TRUE(form->enabled());
        EXPECT_FALSE(overlay->visible());
        EXPECT_FALSE(form->RzProgressBar1.visible());
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_EQ(form->Link.TransferState, TransferState::Idle);
        EXPECT_EQ(shell.count("radioPortClosed"), 1u);
    }
};

TEST_F(MFormLostPort, WhileIdleTheWindowSaysSoAndClosesThePort)
{
    unplugAndWait();
    EXPECT_EQ(messages(), std::vector<std::string>{kLost});
    expectNothingRuns();
    backend.advance(5000);
    EXPECT_EQ(messages().size(), 1u) << "nothing else follows";
    form->Button12.userClick();
    EXPECT_EQ(messages().back(), "Please open the serial port before this operation.");
}

// Each transfer the window watches, stopped part way by the loss.
enum class Transfer { Identification, TableRead, TableWrite };

struct TransferCase {
    const char* name;
    Transfer transfer;
};

class MFormLostPortDuringTransfer : public MFormLostPort,
                                    public ::testing::WithParamInterface<TransferCase> {
protected:
    void startTransfer()
    {
        switch (GetParam().transfer) {
        case Transfer::Identification:
            form->RzToolButton4.userClick();
            sentFrame();
            break;
        case Transfer::TableRead:
            form->Button12.userClick();
            sentFrame();
            // Two records come back before the line goes.
            answer(0x20, recordData(1, 43500000, 43600000));
            sentFrame();
            answer(0x20, recordData(2, 43500000, 43600000));
            sentFrame();
            break;
        case Transfer::TableWrite:
            fillTable();
            form->Button13.userClick();
            sentFrame();
            answer(0x20, {0x03});
            sentFrame();
            break;
        }
    }
};

TEST_P(MFormLostPortDuringTransfer, EndsCleanlyWithoutATimeOut)
{
    startTransfer();
    ASSERT_FALSE(form->enabled()) << "the transfer runs";
    ASSERT_TRUE(overlay->visible());
    ASSERT_TRUE(form->Timer1.enabled());

    unplugAndWait();
    EXPECT_EQ(messages(), std::vector<std::string>{kLost});
    expectNothingRuns();
    // Well past the watchdog: no "Read/Write Timeout!", no "Can't connect".
    backend.advance(6000);
    EXPECT_EQ(messages(), std::vector<std::string>{kLost});
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
}

INSTANTIATE_TEST_SUITE_P(Transfers, MFormLostPortDuringTransfer,
                         ::testing::Values(TransferCase{"Identification", Transfer::Identification},
                                           TransferCase{"TableRead", Transfer::TableRead},
                                           TransferCase{"TableWrite", Transfer::TableWrite}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MFormLostPort, TheMessageIsInTheChosenLanguage)
{
    shell.state.LanguageTexts = languageTextsFor(kLanguageChinese);
    unplugAndWait();
    EXPECT_EQ(messages(), std::vector<std::string>{"串口COM7已断开。"});
}

TEST_F(MFormLostPort, OpensAgainOnceTheDeviceIsBack)
{
    unplugAndWait();
    ASSERT_FALSE(form->ComPort1.fGetActive());

    peer.plugBackIn();
    form->ComPort1.fSetActive(true);
    ASSERT_TRUE(form->ComPort1.fGetActive());
    backend.clearMessages();
    form->RzToolButton4.userClick();
    const auto readModel = link::sealed(link::request::kReadModel);
    EXPECT_EQ(sentFrame(), Bytes(readModel.begin(), readModel.end()));
    peer.write(frameOf(0x28, {0x20, 0x40, 0x21}));
    ASSERT_TRUE(backend.waitForPosts([&] { return form->enabled(); }, std::chrono::seconds(10)));
    EXPECT_EQ(form->Edit1.text(), "ZR650/T");
    EXPECT_TRUE(messages().empty());
}

TEST_F(MFormLostPort, APortClosedByTheUserIsNoLoss)
{
    form->ComPort1.fSetActive(false);
    peer.unplug();
    backend.runPending();
    // The line events of the close come and go without a word.
    EXPECT_FALSE(
        backend.waitForPosts([&] { return !messages().empty(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(shell.count("radioPortClosed"), 0u);
}

} // namespace
} // namespace varnel::test
