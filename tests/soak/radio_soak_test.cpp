// The main window against a faulty radio for a bounded time: table writes,
// table reads and identifications in turn while the emulator drops, splits,
// spoils and pads replies, refuses writes and sends reports of its own.
// After every step the window must be usable again, and a success must be
// true: a written table is in the radio, a read table is the radio's. With
// the faults switched off one clean cycle must then succeed. The run time
// comes from VARNEL_SOAK_SECONDS (fast reply detection; the quiet-line
// timing gets a third of it).
#include "radio/mform_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/values.h"
#include "support/emulator.h"

namespace varnel::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCom = 6;
constexpr int kChannels = 16;
constexpr std::uint32_t kRadioId = 12345;
// Longer than the emulator's split pause: a line this quiet in the middle of
// a transfer means a reply is not coming, and the watchdog's time may pass.
constexpr auto kQuietLine = 1000ms;
constexpr std::int64_t kWatchdogMs = 2000;
// No step of a transfer takes this long on the real clock, faults or not.
constexpr auto kStuck = 60s;

std::chrono::seconds soakTime()
{
    const char* text = std::getenv("VARNEL_SOAK_SECONDS");
    const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 90);
}

// Replies are counted apart from writes; the periods are chosen so that most
// transfers meet a fault at a different step each time.
const std::vector<std::string> kFaults = {
    "--drop-every",    "97", "--split-every",  "131", "--corrupt-every", "151",
    "--garbage-every", "73", "--refuse-every", "89",  "--report-every",  "1300",
};

struct Channel {
    std::uint32_t tx = 0; // units of 10 Hz
    std::uint32_t rx = 0;
    int power = 0; // 1..5 as the radio keeps it
    bool operator==(const Channel&) const = default;
};
using Table = std::vector<Channel>;

// A table of the UHF band that differs from cycle to cycle.
Table tableFor(int cycle)
{
    Table table;
    for (int c = 1; c <= kChannels; ++c) {
        const auto step = static_cast<std::uint32_t>((cycle * 37 + c * 13) % 3000);
        Channel channel;
        channel.tx = 43000000 + step * 625;
        channel.rx = channel.tx + static_cast<std::uint32_t>(c % 3) * 100000;
        channel.power = (cycle + c) % 5 + 1;
        table.push_back(channel);
    }
    return table;
}

std::string describe(const Table& table)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < table.size(); ++i)
        out << " " << i + 1 << ":" << table[i].tx << "/" << table[i].rx << "/" << table[i].power;
    return out.str();
}

enum class Step { Identify, Write, Read };

const char* nameOf(Step step)
{
    switch (step) {
    case Step::Identify: return "identification";
    case Step::Write: return "table write";
    case Step::Read: return "table read";
    }
    return "";
}

class RadioSoak : public ::testing::Test {
protected:
    void TearDown() override
    {
        closeMainWindow(shell, form, overlay);
        emulator.reset();
    }

    void start(bool fast)
    {
        std::vector<std::string> args = kFaults;
        args.insert(args.end(), {"--pace-line", "--id", std::to_string(kRadioId)});
        emulator.emplace(radioOnly(kCom, args, true));
        ASSERT_TRUE(emulator->ready()) << emulator->error();
        ASSERT_TRUE(emulator->setFaults(false));

        showMainWindow(shell, form, overlay);
        form->setFastReplyDetection(fast);
        ASSERT_NO_FATAL_FAILURE(openMainWindowPort(*form, kCom));
        ASSERT_EQ(form->fastReplyDetection(), fast);
    }

    bool idle() const { return form->enabled() && !overlay->visible(); }

    // Runs one step to its end: in real time while replies come, and the
    // watchdog's time on the virtual clock once the line has gone quiet in
    // the middle of a transfer. False when the window never came back.
    bool runStep(Step step)
    {
        backend.clearMessages();
        form->RzStatusPane4.setCaption("");
        switch (step) {
        case Step::Identify: form->RzToolButton4.userClick(); break;
        case Step::Write: form->Button13.userClick(); break;
        case Step::Read: form->Button12.userClick(); break;
        }
        const auto giveUp = Clock::now() + kStuck;
        while (!idle()) {
            const auto received = form->Link.RxByteCount.value();
            const bool moved = backend.waitForPosts(
                [&] { return idle() || form->Link.RxByteCount.value() != received; },
                std::chrono::duration_cast<std::chrono::milliseconds>(kQuietLine));
            if (!moved) {
                backend.advance(kWatchdogMs);
                ++watchdogRuns;
            }
            if (Clock::now() > giveUp)
                return false;
        }
        // The window is free again once the model reply is in; the ID and
        // the current channel follow without a watchdog.
        while (step == Step::Identify && form->RzStatusPane4.caption().empty()) {
            const auto received = form->Link.RxByteCount.value();
            const bool moved = backend.waitForPosts(
                [&] {
                    return !form->RzStatusPane4.caption().empty() ||
                           form->Link.RxByteCount.value() != received;
                },
                std::chrono::duration_cast<std::chrono::milliseconds>(kQuietLine));
            if (!moved || Clock::now() > giveUp)
                break;
        }
        backend.runPending();
        return true;
    }

    void fillTable(const Table& table)
    {
        for (int c = 1; c <= kChannels; ++c) {
            const Channel& channel = table[static_cast<std::size_t>(c - 1)];
            form->transmitBox(c)->setText(device::formatMHz(channel.tx * 0.00001));
            form->receiveBox(c)->setText(device::formatMHz(channel.rx * 0.00001));
            form->setChannelPower(c, channel.power - 1);
        }
    }

    Table radioTable() const
    {
        const auto state = emulator->state();
        Table table;
        for (int c = 1; c <= kChannels; ++c) {
            const std::string k = std::to_string(c);
            Channel channel;
            channel.tx = static_cast<std::uint32_t>(std::stoul(state.at("tx" + k)));
            channel.rx = static_cast<std::uint32_t>(std::stoul(state.at("rx" + k)));
            channel.power = std::stoi(state.at("power" + k));
            table.push_back(channel);
        }
        return table;
    }

    // The table as the window shows it, in the radio's terms.
    std::optional<Table> windowTable() const
    {
        Table table;
        for (int c = 1; c <= kChannels; ++c) {
            const auto tx = device::textToFloat(form->transmitBox(c)->text());
            const auto rx = device::textToFloat(form->receiveBox(c)->text());
            if (!tx || !rx)
                return std::nullopt;
            Channel channel;
            channel.tx = static_cast<std::uint32_t>(*tx * 100000 + 0.5);
            channel.rx = static_cast<std::uint32_t>(*rx * 100000 + 0.5);
            channel.power = form->getChannelPower(c) + 1;
            table.push_back(channel);
        }
        return table;
    }

    // Waits for the state file to show the table; it is rewritten before
    // the radio's reply goes out, so this is quick when it holds at all.
    bool radioHolds(const Table& table) const
    {
        const auto until = Clock::now() + 2s;
        for (;;) {
            if (radioTable() == table)
                return true;
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    // One step and the checks that hold whatever the faults did; the step's
    // outcome is counted. Returns whether it succeeded.
    bool checkedStep(Step step, const Table& written)
    {
        const bool ended = runStep(step);
        const std::string where =
            std::string(nameOf(step)) + " of cycle " + std::to_string(cycles) + ", " + faultsText();
        EXPECT_TRUE(ended) << "the window is stuck after the " << where;
        EXPECT_TRUE(form->enabled()) << where;
        EXPECT_FALSE(overlay->visible()) << where;
        // A time-out leaves the progress bar at its last step, by design.
        EXPECT_FALSE(form->Timer1.enabled()) << "the watchdog still runs after the " << where;
        EXPECT_EQ(form->Link.TransferState, link::TransferState::Idle) << where;

        const std::string result = form->RzStatusPane4.caption();
        // A reply that comes after the time-out is taken as the answer to a
        // single read or write (an acknowledgement, a channel power) and
        // sets the same result text: the time-out message the user saw
        // decides.
        const bool timedOut = sawMessage("Read/Write Timeout!");
        bool success = false;
        switch (step) {
        case Step::Identify:
            success = result == "Read success!";
            if (success) {
                EXPECT_EQ(form->Edit1.text(), "ZR650/T") << where;
                EXPECT_EQ(form->Edit56.text(), "4.0") << where;
                EXPECT_EQ(form->Edit2.text(), std::to_string(kRadioId)) << where;
            }
            break;
        case Step::Write:
            success = result == "Write success!" && !timedOut;
            if (success) {
                EXPECT_TRUE(radioHolds(written))
                    << "a false write success in the " << where << "\nwritten:" << describe(written)
                    << "\nradio:  " << describe(radioTable());
            }
            break;
        case Step::Read:
            success = result == "Read success!" && !timedOut;
            if (success) {
                const auto shown = windowTable();
                const Table radio = radioTable();
                EXPECT_TRUE(shown && *shown == radio)
                    << "a false read success in the " << where
                    << "\nshown:" << (shown ? describe(*shown) : " (incomplete)")
                    << "\nradio:" << describe(radio);
            }
            break;
        }
        std::string outcome = success ? "success" : result.empty() ? "no result" : result;
        for (const std::string& message : backend.messageTexts())
            outcome += " / " + message;
        ++outcomes[std::string(nameOf(step)) + ": " + outcome];
        return success;
    }

    bool sawMessage(const std::string& text) const
    {
        const auto shown = backend.messageTexts();
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }

    std::string faultsText() const
    {
        const auto state = emulator->state();
        std::string text;
        for (const char* key : {"dropped", "split", "corrupted", "garbage", "refused", "reports"})
            text += std::string(text.empty() ? "" : ", ") + key + " " +
                    (state.count(key) != 0 ? state.at(key) : "?");
        return text;
    }

    // The soak itself, then the clean cycle.
    void soak(bool fast, std::chrono::seconds budget)
    {
        start(fast);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(checkedStep(Step::Identify, {})) << "identification without faults";
        ASSERT_TRUE(emulator->setFaults(true));

        const auto end = Clock::now() + budget;
        while (Clock::now() < end && !HasFailure()) {
            ++cycles;
            const Table table = tableFor(cycles);
            fillTable(table);
            checkedStep(Step::Write, table);
            checkedStep(Step::Read, table);
            checkedStep(Step::Identify, table);
        }

        ASSERT_TRUE(emulator->setFaults(false));
        const std::string faults = faultsText();
        const Table clean = tableFor(cycles + 1);
        // A failed identification leaves no version to check the boxes by.
        const bool identified = checkedStep(Step::Identify, {});
        fillTable(clean);
        const bool written = checkedStep(Step::Write, clean);
        const bool read = checkedStep(Step::Read, clean);
        EXPECT_TRUE(identified && written && read) << "the clean cycle failed";
        EXPECT_EQ(windowTable(), std::optional<Table>(clean));

        std::cout << "soak (" << (fast ? "fast reply detection" : "quiet-line timing")
                  << "): " << cycles << " cycles in " << budget.count() << " s; faults: " << faults
                  << "; watchdog time-outs let run: " << watchdogRuns << "\n";
        for (const auto& [outcome, count] : outcomes)
            std::cout << "  " << count << " x " << outcome << "\n";
        EXPECT_GT(cycles, 0);
    }

    tk::HeadlessBackend backend;
    tk::Application app{backend};
    FakeShell shell;
    std::optional<Emulator> emulator;
    std::unique_ptr<TMForm> form;
    std::unique_ptr<TLoadingForm> overlay;
    int cycles = 0;
    int watchdogRuns = 0;
    std::map<std::string, int> outcomes;
};

TEST_F(RadioSoak, FastReplyDetection)
{
    soak(true, soakTime());
}

TEST_F(RadioSoak, QuietLineTiming)
{
    soak(false, soakTime() / 3);
}

} // namespace
} // namespace varnel::test
