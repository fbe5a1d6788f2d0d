/*
 * Turns command-line arguments into SimOptions: each valued option maps to a setter that parses
 * and range-checks its text and stores it, each flag to an action, and ParseOptions walks the
 * arguments once through those two tables before checking options that only make sense together.
 * Integers go through ParseUnsigned, versions through ParseVersion, and band limits and loss rates
 * through platform::parseDecimal. UsageText prints the option table followed by notes on signals.
 * Errors come back as a message in ParsedOptions, never as an exception.
 */
#include "radio_sim/sim_options.h"

#include "platform/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>

namespace varnel::radio_sim {
namespace {

std::optional<unsigned long> ParseUnsigned(const std::string& text, unsigned long max,
                                           int base = 10)
{
    // strtoul skips leading whitespace and accepts a sign, turning "-1" into a huge value, so text
    // starting with a sign or space is refused before the call.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return std::nullopt;
    // strtoul only sets errno (to ERANGE on overflow), so it must be cleared first.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    // Rejects text with no digits, trailing characters such as "12ms", and values over max; base
    // 0, used by --model, also takes 0x hex and leading-0 octal.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> ParseDouble(const std::string& text)
{
    // Not strtod: a German desktop must not turn "0.5" into 0.
    return platform::parseDecimal(text);
}

// "420-500" in MHz, decimals allowed.
std::optional<Band> ParseBand(const std::string& text)
{
    // find takes the first dash, so dash == 0 rejects a leading minus such as "-5-10".
    const auto dash = text.find('-');
    if (dash == std::string::npos || dash == 0)
        return std::nullopt;
    const auto low = ParseDouble(text.substr(0, dash));
    const auto high = ParseDouble(text.substr(dash + 1));
    // The upper limit keeps the scaled value at most 99999999 units; low may be 0 and may equal
    // high.
    if (!low || !high || *low < 0 || *high < *low || *high > 999.99999)
        return std::nullopt;
    // MHz times 100000 gives 10 Hz units: 420-500 becomes 42000000..50000000, and 433.0125 becomes
    // 43301250 after rounding to the nearest unit.
    return Band{static_cast<std::uint32_t>(std::llround(*low * 100000)),
                static_cast<std::uint32_t>(std::llround(*high * 100000))};
}

// One help row: argument is the placeholder shown after the name.
struct OptionHelp {
    const char* name;
    const char* argument; // nullptr for a flag
    const char* help;
};

// Rows appear in help in this order; parsing uses its own tables below, so a new option needs an
// entry in both.
const OptionHelp kOptions[] = {
    {"--port-dir", "DIR", "port directory for the COMn links (default: $VARNEL_PORT_DIR)"},
    {"--radio-com", "N", "COM number of the radio (default 1; 0 = none)"},
    {"--board-com", "N",
     "COM number of the modem board's line (default 1, shared with the radio; 0 = no board)"},
    {"--second-com", "N", "COM number of the second radio of the data test (default 2; 0 = none)"},
    {"--model", "BYTE", "model byte (default 0x20, the ZR650/T)"},
    {"--hardware", "VER",
     "hardware version, e.g. 4.0 (UHF 420-500 MHz, default) or 3.1 (VHF 136-174 MHz)"},
    {"--firmware", "VER", "firmware version (default 2.1)"},
    {"--band", "LOW-HIGH", "frequency limits in MHz instead of those of the hardware version"},
    {"--id", "N", "ID number 0..65535 (default 1)"},
    {"--no-backup", nullptr, "start without a valid parameter backup"},
    {"--profile", "PATH", "initial channel table from a profile file (section \"parameter\")"},
    {"--radio-baud", "BAUD",
     "rate the radio listens at: 300 600 1200 2400 4800 9600 (default) 19200 38400 57600 115200 "
     "230400"},
    {"--radio-parity", "P", "parity the radio listens at: none (default) odd even mark space"},
    {"--radio-stop-bits", "N", "stop bits the radio listens at: 1 (default) or 2"},
    {"--radio-any-line", nullptr, "the radio answers whatever line settings the tool applied"},
    {"--board-baud", "BAUD", "modem board serial rate: 600 1200 2400 4800 9600 (default 2400)"},
    {"--board-parity", "P", "modem board parity: none odd even (default none)"},
    {"--strict-parity", nullptr,
     "a pty line showing no parity (no PARODD/CMSPAR/INPCK) is 'none', never 'even'"},
    {"--air-rate", "RATE",
     "modem board air data rate: 1200, 2400 (default) or a code such as 0x30"},
    {"--reply-delay", "MS", "delay before every reply (default 0)"},
    {"--pace-line", nullptr,
     "send every byte at the pace of the line settings the tool applied, and take a request as "
     "arrived when it would have come through such a line"},
    {"--turnaround", "MS",
     "time from the end of a request (on the paced line with --pace-line) to the first reply "
     "byte (default 0)"},
    {"--drop-every", "N", "never send every Nth reply"},
    {"--split-every", "N", "send every Nth reply in two parts"},
    {"--split-pause", "MS", "pause inside a split reply (default 250)"},
    {"--corrupt-every", "N", "spoil the checksum of every Nth reply"},
    {"--garbage-every", "N", "put stray bytes before every Nth reply"},
    {"--refuse-writes", nullptr, "refuse every write (0x21, or a failed item result)"},
    {"--refuse-every", "N", "refuse every Nth write of the radio"},
    {"--store-wrong", "CH",
     "acknowledge writes of channel CH but store its transmit frequency 12.5 kHz off"},
    {"--report-every", "MS", "send unsolicited 0x35 / 0x37 reports in turn every MS ms"},
    {"--air-loss", "RATE", "share of test frames lost on each air hop, 0..1 (default 0)"},
    {"--air-delay", "MS", "air delay of a test frame per hop (default 20)"},
    {"--seed", "N", "seed of the air loss generator (default 1)"},
    {"--state-file", "PATH", "rewrite the device state to PATH after every change"},
    {"--verbose", nullptr, "log every request and reply to stderr"},
    {"--help", nullptr, "show this help"},
};

} // namespace

std::optional<std::uint8_t> ParseVersion(const std::string& text)
{
    // A 0x prefix with at least one more character takes the raw byte in hex, e.g. 0x40; a bare
    // "0x" falls through and fails for lack of a dot.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto value = ParseUnsigned(text, 0xFF, 16);
        if (!value)
            return std::nullopt;
        return static_cast<std::uint8_t>(*value);
    }
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return std::nullopt;
    // Major and minor must each fit a nibble: "4.0" packs to 0x40, "2.1" to 0x21 and "4.10" to
    // 0x4A, while "16.0" and "4" fail.
    const auto major = ParseUnsigned(text.substr(0, dot), 15);
    const auto minor = ParseUnsigned(text.substr(dot + 1), 15);
    if (!major || !minor)
        return std::nullopt;
    return static_cast<std::uint8_t>(*major << 4 | *minor);
}

std::string UsageText()
{
    std::string text =
        "Usage: varnel-radio-sim [options]\n"
        "Plays a ZR650/T radio, its modem board and a second radio on pseudo-terminals\n"
        "published as COMn links in a port directory.\n\nOptions:\n";
    for (const auto& option : kOptions) {
        std::string head = std::string("  ") + option.name;
        if (option.argument != nullptr)
            head += std::string(" ") + option.argument;
        // The name and placeholder are padded to 26 columns so the help texts line up; a longer
        // head still gets one separating space.
        if (head.size() < 26)
            head.resize(26, ' ');
        else
            head += ' ';
        text += head + option.help + "\n";
    }
    text += "\nSignals: SIGUSR1 prints the device state; SIGUSR2 switches the faults (drops,\n"
            "splits, corrupt sums, garbage, refusals, reports) off and on again; SIGINT/SIGTERM\n"
            "remove the links and exit.\n";
    return text;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args, const char* envPortDir)
{
    ParsedOptions result;
    SimOptions& o = result.options;
    // The environment value is only a default; a --port-dir argument replaces it.
    if (envPortDir != nullptr)
        o.portDir = envPortDir;

    // Each error path returns a copy of result with error set, ending the parse at the first
    // problem.
    const auto fail = [&](const std::string& message) {
        result.error = message;
        return result;
    };

    // Gathered apart: --radio-any-line drops them whatever the order.
    LineSettings radioLine = o.radioLine.value_or(LineSettings{});
    // Set by the flag and applied only after all arguments are read.
    bool anyRadioLine = false;

    using Setter = std::function<bool(const std::string&)>;
    // Setter factories capture the target field by reference, valid because the maps are used only
    // inside this call; a value is stored only if it parses within max, 1000000 by default.
    const auto count = [](unsigned& field, unsigned long max = 1000000) {
        return Setter([&field, max](const std::string& v) {
            const auto n = ParseUnsigned(v, max);
            if (n)
                field = static_cast<unsigned>(*n);
            return n.has_value();
        });
    };
    // COM numbers 0..255, where 0 switches that port off.
    const auto com = [](int& field) {
        return Setter([&field](const std::string& v) {
            const auto n = ParseUnsigned(v, 255);
            if (n)
                field = static_cast<int>(*n);
            return n.has_value();
        });
    };
    const auto version = [](std::uint8_t& field) {
        return Setter([&field](const std::string& v) {
            const auto n = ParseVersion(v);
            if (n)
                field = *n;
            return n.has_value();
        });
    };

    const std::map<std::string, Setter> valued = {
        {"--port-dir",
         [&](const std::string& v) {
             o.portDir = v;
             // An empty value, as in --port-dir=, is stored but reported as bad.
             return !v.empty();
         }},
        {"--radio-com", com(o.radioCom)},
        {"--board-com", com(o.boardCom)},
        {"--second-com", com(o.secondCom)},
        {"--model",
         [&](const std::string& v) {
             const auto n = ParseUnsigned(v, 0xFF, 0);
             if (n)
                 o.radio.model = static_cast<std::uint8_t>(*n);
             return n.has_value();
         }},
        {"--hardware", version(o.radio.hardware)},
        {"--firmware", version(o.radio.firmware)},
        {"--band",
         [&](const std::string& v) {
             // A bad band clears any earlier --band before the failure is reported.
             o.radio.band = ParseBand(v);
             return o.radio.band.has_value();
         }},
        {"--id",
         [&](const std::string& v) {
             const auto n = ParseUnsigned(v, 65535);
             if (n)
                 o.id = static_cast<std::uint16_t>(*n);
             return n.has_value();
         }},
        {"--profile",
         [&](const std::string& v) {
             o.profilePath = v;
             return !v.empty();
         }},
        {"--radio-baud",
         [&](const std::string& v) {
             // Only the listed rates pass; 14400 parses but is refused.
             constexpr unsigned kRates[] = {300,   600,   1200,  2400,   4800,  9600,
                                            19200, 38400, 57600, 115200, 230400};
             const auto n = ParseUnsigned(v, 1000000);
             if (!n || std::find(std::begin(kRates), std::end(kRates), *n) == std::end(kRates))
                 return false;
             radioLine.baud = static_cast<unsigned>(*n);
             return true;
         }},
        {"--radio-parity",
         [&](const std::string& v) {
             const auto p = ParseParity(v);
             if (p)
                 radioLine.parity = *p;
             return p.has_value();
         }},
        {"--radio-stop-bits",
         [&](const std::string& v) {
             // Only the literal texts "1" and "2" are accepted.
             if (v != "1" && v != "2")
                 return false;
             radioLine.twoStopBits = v == "2";
             return true;
         }},
        {"--board-baud",
         [&](const std::string& v) {
             const auto n = ParseUnsigned(v, 1000000);
             // A board rate is valid only if CodeForBaud has a code for it.
             if (!n || !CodeForBaud(static_cast<unsigned>(*n)))
                 return false;
             o.board.line.baud = static_cast<unsigned>(*n);
             return true;
         }},
        {"--board-parity",
         [&](const std::string& v) {
             const auto p = ParseParity(v);
             // The board takes only none, odd or even, although ParseParity also yields mark and
             // space.
             if (!p || *p == Parity::Mark || *p == Parity::Space)
                 return false;
             o.board.line.parity = *p;
             return true;
         }},
        {"--air-rate",
         [&](const std::string& v) {
             // The two named rates map to fixed codes; any other value must be lowercase 0x hex
             // that ValidAirRate accepts, so "0X30" or "48" are refused.
             if (v == "1200") {
                 o.board.airRate = 0x20;
                 return true;
             }
             if (v == "2400") {
                 o.board.airRate = 0x00;
                 return true;
             }
             const auto n = v.rfind("0x", 0) == 0 ? ParseUnsigned(v, 0xFF, 16) : std::nullopt;
             if (!n || !ValidAirRate(static_cast<std::uint8_t>(*n)))
                 return false;
             o.board.airRate = static_cast<std::uint8_t>(*n);
             return true;
         }},
        {"--reply-delay", count(o.replyDelayMs, 60000)},
        {"--turnaround", count(o.turnaroundMs, 60000)},
        {"--drop-every", count(o.faults.dropEvery)},
        {"--split-every", count(o.faults.splitEvery)},
        {"--split-pause", count(o.faults.splitPauseMs, 60000)},
        {"--corrupt-every", count(o.faults.corruptEvery)},
        {"--garbage-every", count(o.faults.garbageEvery)},
        {"--refuse-every", count(o.radio.refuseEvery)},
        {"--report-every", count(o.reportEveryMs, 3600000)},
        {"--air-loss",
         [&](const std::string& v) {
             const auto p = ParseDouble(v);
             // A share from 0 to 1 inclusive, parsed like the band limits.
             if (!p || *p < 0.0 || *p > 1.0)
                 return false;
             o.airLoss = *p;
             return true;
         }},
        {"--air-delay", count(o.airDelayMs, 60000)},
        {"--seed",
         [&](const std::string& v) {
             const auto n = ParseUnsigned(v, 0xFFFFFFFFul);
             if (n)
                 o.seed = static_cast<std::uint32_t>(*n);
             return n.has_value();
         }},
        {"--store-wrong",
         [&](const std::string& v) {
             const auto n = ParseUnsigned(v, 16);
             // 0, which RadioConfig takes as no such channel, is refused; the upper bound is the
             // channel count 16.
             if (!n || *n == 0)
                 return false;
             o.radio.storeWrongChannel = static_cast<std::uint8_t>(*n);
             return true;
         }},
        {"--state-file",
         [&](const std::string& v) {
             o.stateFile = v;
             return !v.empty();
         }},
    };
    // Flags take no value; -h is the only name here without the -- prefix.
    const std::map<std::string, std::function<void()>> flags = {
        {"--no-backup", [&] { o.noBackup = true; }},
        {"--refuse-writes", [&] { o.radio.refuseWrites = true; }},
        {"--strict-parity", [&] { o.strictParity = true; }},
        {"--radio-any-line", [&] { anyRadioLine = true; }},
        {"--pace-line", [&] { o.paceLine = true; }},
        {"--verbose", [&] { o.verbose = true; }},
        {"--help", [&] { result.help = true; }},
        {"-h", [&] { result.help = true; }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only an argument starting with -- is split at its first '='; otherwise a valued option
        // takes the next argument, even one that looks like another option.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (const auto flag = flags.find(name); flag != flags.end()) {
            // --flag=x is an error rather than the value being ignored.
            if (value)
                return fail("option " + name + " takes no value");
            flag->second();
            continue;
        }
        const auto setter = valued.find(name);
        if (setter == valued.end())
            return fail("unknown option '" + args[i] + "'");
        if (!value) {
            if (i + 1 >= args.size())
                return fail("option " + name + " needs a value");
            value = args[++i];
        }
        // Repeated options simply overwrite, so the last one wins.
        if (!setter->second(*value))
            return fail("bad value '" + *value + "' for " + name);
    }
    // Help skips the checks below, so --help works without a port directory.
    if (result.help)
        return result;
    // nullopt means the radio answers any line settings; otherwise the gathered baud, parity and
    // stop bits apply, wherever --radio-any-line appeared.
    if (anyRadioLine)
        o.radioLine.reset();
    else
        o.radioLine = radioLine;

    if (o.portDir.empty())
        return fail("no port directory: give --port-dir DIR or set VARNEL_PORT_DIR");
    // At least one of the three ports must be served.
    if (o.radioCom == 0 && o.boardCom == 0 && o.secondCom == 0)
        return fail("no port to serve: radio, board and second radio are all off");
    // The radio and board may share a COM number (both default to 1), but the second radio may use
    // neither.
    if (o.secondCom != 0 && (o.secondCom == o.radioCom || o.secondCom == o.boardCom))
        return fail("the second radio needs a port of its own (COM" + std::to_string(o.secondCom) +
                    " is taken)");
    return result;
}

} // namespace varnel::radio_sim
