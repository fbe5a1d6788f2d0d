// The frame check, the reply routing and the named reply decoders of the
// radio link over any package: the input is one package as the package
// layer delivers it.
//
// Besides surviving every input, the codecs keep their promises: the check
// agrees with the frame layout read independently, an accepted frame parses
// to its own bytes, sealing and building give frames the check accepts,
// every route leaves the transfer state where a reply may leave it, a reply
// that a route says carries enough is never refused by the decoder the
// dispatcher reads it with, no decoder reads past the data (they read a copy
// of exactly the data bytes), the request builders seal what they patch, and
// the frequency codec turns every decimal field back into its own bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fuzz_input.h"
#include "link/frame_codec.h"
#include "link/link_state.h"
#include "link/replies.h"
#include "link/reply_route.h"
#include "link/requests.h"

namespace {

using namespace varnel::link;
using varnel::fuzz::Bytes;
using varnel::fuzz::check;
using varnel::fuzz::fail;
using varnel::fuzz::hex;

// The frame layout read step by step: preamble, a LEN of at least 2 that
// fits the package, and the sum of the LEN bytes from offset 2, high first.
bool isFrame(std::span<const std::uint8_t> package)
{
    if (package.size() < 6 || package[0] != 0x55 || package[1] != 0xAA)
        return false;
    const std::size_t len = package[2];
    if (len < 2 || len + 4 > package.size())
        return false;
    unsigned sum = 0;
    for (std::size_t i = 2; i < len + 2; ++i)
        sum += package[i];
    return sum == package[len + 2] * 256u + package[len + 3];
}

void checkParse(std::span<const std::uint8_t> package)
{
    const bool accepted = CheckFrame(package.data(), package.size());
    if (accepted != isFrame(package))
        fail("CheckFrame disagrees with the frame layout on " + hex(package));
    const auto view = ParseFrame(package);
    check(view.has_value() == accepted, "ParseFrame and CheckFrame disagree");
    if (!view)
        return;
    const std::size_t len = package[kLenOffset];
    check(view->command == package[kCommandOffset], "parsed command");
    check(view->size == len + 4 && view->size <= package.size(), "parsed size");
    check(view->data.size() == len - 2, "parsed data size");
    check(view->data.data() == package.data() + kDataOffset, "parsed data place");
    for (std::size_t i = 0; i < view->data.size(); ++i)
        check(view->at(i) == package[kDataOffset + i], "data byte");
    check(view->at(view->data.size()) == 0 && view->at(SIZE_MAX) == 0,
          "a byte past the data reads as 0");
}

void checkSealAndBuild(std::span<const std::uint8_t> package)
{
    Bytes copy(package.begin(), package.end());
    const std::size_t sealed = SealFrame(copy);
    if (sealed != 0) {
        check(sealed == std::size_t{copy[kLenOffset]} + 4 && sealed <= copy.size(), "sealed size");
        const bool preamble = copy[0] == kPreamble1 && copy[1] == kPreamble2;
        check(CheckFrame(copy.data(), sealed) == preamble &&
                  CheckFrame(copy.data(), copy.size()) == preamble,
              "a sealed frame is accepted");
        check(std::equal(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(sealed) - 2,
                         package.begin()),
              "sealing changes only the sum bytes");
    } else {
        check(copy == Bytes(package.begin(), package.end()), "a refused seal changes nothing");
    }

    if (package.empty())
        return;
    const auto data = package.subspan(1);
    const Bytes built = BuildFrame(package[0], data);
    if (data.size() > kMaxDataSize) {
        check(built.empty(), "too much data for one frame");
        return;
    }
    const auto view = ParseFrame(built);
    check(view.has_value(), "a built frame is accepted");
    check(view->command == package[0] && view->size == built.size(), "built frame's header");
    check(std::equal(data.begin(), data.end(), view->data.begin(), view->data.end()),
          "built frame's data");
}

void checkRoutes(std::span<const std::uint8_t> package)
{
    const auto view = ParseFrame(package);
    if (!view)
        return;
    const std::uint8_t itemByte = view->at(0);
    // Every state the link can be in, and byte values it never takes.
    for (unsigned raw = 0; raw < 256; ++raw) {
        const auto state = static_cast<TransferState>(raw);
        const ReplyRoute route = routeReply(view->command, itemByte, state);
        check(toString(route.action) != "?", "route action has a name");
        check(route.stateAfter == state || route.stateAfter == TransferState::Idle,
              "a reply leaves the state or returns it to Idle");
        if (route.action == ReplyAction::Ignore) {
            check(route.stateAfter == state, "an ignored reply changes no state");
            check(!carriesEnough(route, view->data.size()), "an ignored reply is not handled");
        }
        check(route.minDataSize <= kMaxDataSize, "a route reads no more than a frame carries");
        check(carriesEnough(route, view->data.size()) ==
                  (route.action != ReplyAction::Ignore && view->data.size() >= route.minDataSize),
              "CarriesEnough");
    }
}

// Whether the decoder the main window's dispatcher reads a reply of this
// action with gives a value for the frame; true for actions it reads nothing of.
bool decodes(ReplyAction action, const FrameView& frame)
{
    switch (action) {
    case ReplyAction::CurrentBlockRead: return decodeCurrentBlock(frame).has_value();
    case ReplyAction::CurrentBlockSet:
    case ReplyAction::SelectedChannelSet:
    case ReplyAction::ControlMethodSet: return decodeItemResult(frame).has_value();
    case ReplyAction::ControlMethodRead:
    case ReplyAction::SelectedChannelRead: return decodeItemValue(frame).has_value();
    case ReplyAction::ControlMethodReport:
    case ReplyAction::SelectedChannelReport:
    case ReplyAction::CurrentChannel:
    case ReplyAction::Bandwidth:
    case ReplyAction::SquelchLevel:
    case ReplyAction::RxAdjustValue:
    case ReplyAction::Value5165: return decodeByte(frame).has_value();
    case ReplyAction::TableRecord: return decodeChannelRecord(frame).has_value();
    case ReplyAction::TablePower:
    case ReplyAction::CurrentChannelPower: return decodeChannelPower(frame).has_value();
    case ReplyAction::ModelAndVersions: return decodeModel(frame).has_value();
    case ReplyAction::IdNumber: return decodeId(frame).has_value();
    case ReplyAction::PowerTable: return decodeTable(frame, kPowerTableSize).has_value();
    case ReplyAction::STables: return decodeTable(frame, kSTableSize).has_value();
    case ReplyAction::BackupCheck: return decodeBackupCheck(frame).has_value();
    default: return true;
    }
}

void checkDecoders(std::span<const std::uint8_t> package)
{
    const auto view = ParseFrame(package);
    if (!view)
        return;
    // The data alone, in memory of its own size: a read past it is caught.
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[view->data.size() + 1]);
    std::copy(view->data.begin(), view->data.end(), data.get() + 1);
    const FrameView frame{view->command, std::span(data.get() + 1, view->data.size()), view->size};
    const auto& d = frame.data;
    const std::size_t n = d.size();

    if (const auto model = decodeModel(frame);
        model.has_value() != (n >= 3) || (model && model->firmwareVersion != d[2]))
        fail("decodeModel");
    if (const auto id = decodeId(frame);
        id.has_value() != (n >= 2) || (id && id->id != d[0] * 256 + d[1]))
        fail("decodeId");
    if (const auto record = decodeChannelRecord(frame); record) {
        check(n >= 10 && record->channel == d[1], "decodeChannelRecord");
        check(record->transmitUnits == BcdToUnits(d.subspan(2).first<4>()), "record transmit");
        check(record->receiveUnits + RxFrequencyOffset == BcdToUnits(d.subspan(6).first<4>()),
              "record receive without its offset");
    } else {
        check(n < 10, "a whole record decodes");
    }
    if (const auto block = decodeCurrentBlock(frame); block) {
        check(n >= 11 && block->channel == d[1] && block->power == d[10], "decodeCurrentBlock");
        check(block->transmitHz == BcdToHz(d.subspan(2).first<4>()) &&
                  block->receiveHz == BcdToHz(d.subspan(6).first<4>()),
              "the current block carries no offset");
    } else {
        check(n < 11, "a whole current block decodes");
    }
    for (const std::size_t size : {kSTableSize, kPowerTableSize}) {
        const auto table = decodeTable(frame, size);
        check(table.has_value() == (n >= size), "decodeTable");
        if (table)
            check(table->size() == size && table->data() == d.data(),
                  "a table is the data's start");
    }
    if (const auto backup = decodeBackupCheck(frame); backup)
        check(backup->valid == (d[0] == 0xFF), "decodeBackupCheck");
    decodeItemResult(frame);
    decodeItemValue(frame);
    decodeChannelPower(frame);
    decodeByte(frame);

    for (unsigned raw = 0; raw < 256; ++raw) {
        const ReplyRoute route =
            routeReply(frame.command, frame.at(0), static_cast<TransferState>(raw));
        if (carriesEnough(route, n) && !decodes(route.action, frame))
            fail("a reply routed to " + std::string(toString(route.action)) + " with " +
                 std::to_string(n) + " data bytes is refused by its decoder");
    }
}

// The request builders with the package's bytes as their values: each gives
// a sealed frame that carries them.
void checkRequests(std::span<const std::uint8_t> package)
{
    std::array<std::uint8_t, 12> v{};
    std::copy_n(package.begin(), std::min(package.size(), v.size()), v.begin());
    const BcdBytes tx{v[2], v[3], v[4], v[5]};
    const BcdBytes rx{v[6], v[7], v[8], v[9]};
    const auto accepted = [](const auto& frame, std::uint8_t command) {
        const auto view = ParseFrame(frame);
        return view && view->command == command && view->size == frame.size();
    };
    check(accepted(readChannelRequest(v[0]), cmd::Channel), "readChannelRequest");
    const auto write = writeChannelRequest(v[0], tx, rx);
    check(accepted(write, cmd::Channel) && write[5] == v[0] &&
              std::equal(tx.begin(), tx.end(), write.begin() + 6) &&
              std::equal(rx.begin(), rx.end(), write.begin() + 10),
          "writeChannelRequest");
    check(accepted(readPowerRequest(v[0]), cmd::ReadPower), "readPowerRequest");
    check(accepted(writePowerRequest(v[0], v[1]), cmd::WritePower), "writePowerRequest");
    const auto id = writeIdRequest(static_cast<std::uint16_t>(v[0] << 8 | v[1]));
    check(accepted(id, cmd::WriteId) && id[4] == v[0] && id[5] == v[1], "writeIdRequest");
    check(accepted(setSquelchRequest(v[0]), cmd::SetSquelch), "setSquelchRequest");
    check(accepted(setBandwidthRequest(v[0]), cmd::SetBandwidth), "setBandwidthRequest");
    check(accepted(setControlMethodRequest(v[0]), cmd::Item), "setControlMethodRequest");
    check(accepted(setSelectedChannelRequest((v[1] & 1) != 0, v[0]), cmd::Item),
          "setSelectedChannelRequest");
    check(accepted(setCurrentBlockRequest((v[1] & 1) != 0, tx, rx, v[10]), cmd::Item),
          "setCurrentBlockRequest");
}

void checkFieldCodecs(std::span<const std::uint8_t> package)
{
    for (std::size_t at = 0; at + 4 <= package.size() && at < 64; ++at) {
        const std::span<const std::uint8_t, 4> field = package.subspan(at).first<4>();
        const std::uint32_t units = BcdToUnits(field);
        check(BcdToHz(field) == std::uint64_t{units} * 10, "BcdToHz is ten times the units");
        bool decimal = true;
        for (const std::uint8_t b : field)
            decimal = decimal && (b >> 4) <= 9 && (b & 0x0F) <= 9;
        if (!decimal)
            continue;
        check(units <= kMaxBcdUnits, "eight digits fit");
        const auto again = UnitsToBcd(units);
        check(again && std::equal(again->begin(), again->end(), field.begin()),
              "a decimal field encodes back to its bytes");
        const auto fromHz = HzToBcd(BcdToHz(field) + 9);
        check(fromHz && *fromHz == *again, "HzToBcd drops the last digit");
    }
    for (std::size_t at = 0; at < package.size() && at < 8; ++at) {
        const std::uint8_t v = package[at];
        check(VersionText(v) == std::to_string(v >> 4) + "." + std::to_string(v & 0x0F),
              "VersionText");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> package(data, size);
    checkParse(package);
    checkSealAndBuild(package);
    checkRoutes(package);
    checkDecoders(package);
    checkRequests(package);
    checkFieldCodecs(package);
    return 0;
}
