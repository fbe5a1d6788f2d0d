// The frame check and the reply routing of the radio link over any package:
// the input is one package as the package layer delivers it.
//
// Besides surviving every input, the codecs keep their promises: the check
// agrees with the frame layout read independently, an accepted frame parses
// to its own bytes, sealing and building give frames the check accepts,
// every route leaves the transfer state where a reply may leave it, and the
// frequency codec turns every decimal field back into its own bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_input.h"
#include "link/frame_codec.h"
#include "link/link_state.h"
#include "link/reply_route.h"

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
    checkFieldCodecs(package);
    return 0;
}
