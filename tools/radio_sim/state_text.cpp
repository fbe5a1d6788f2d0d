/*
 * Turns the radio model, an optional board model, the air counters and the fault counters into
 * sections of key=value lines. It also writes such text by way of a temporary file and a rename.
 * RenderState reads the models only through const accessors. The [board] and [air] sections appear
 * only when a board is given.
 */
#include "radio_sim/state_text.h"

#include "link/frame_codec.h"

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>

namespace varnel::radio_sim {
namespace {

// For example, 7 gives "0x07". The buffer holds "0x", two digits and the terminator.
std::string HexByte(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Joins values[from] to values[from + count - 1] with commas, with no bounds check. For example,
// {3,5,9} with from 1 and count 2 gives "5,9".
template <typename Container>
std::string List(const Container& values, std::size_t from, std::size_t count)
{
    std::string out;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!out.empty())
            out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}

} // namespace

std::string RenderState(const RadioModel& radio, const BoardModel* board, const AirCounters& air,
                        const FaultCounters& faults)
{
    const RadioConfig& c = radio.config();
    const RadioState& s = radio.state();
    const Band band = c.EffectiveBand();
    std::ostringstream out;
    out.imbue(std::locale::classic()); // no digit grouping, whatever the global locale
    // unsigned{} makes byte-sized fields print as numbers instead of characters. Squelch 0x55
    // prints as "close", bandwidth 0 prints as "25k", and any other bandwidth prints as "12.5k".
    out << "[radio]\n"
        << "model=" << HexByte(c.model) << "\n"
        << "hardware=" << link::VersionText(c.hardware) << "\n"
        << "firmware=" << link::VersionText(c.firmware) << "\n"
        << "band=" << band.minUnits << "-" << band.maxUnits << "\n"
        << "id=" << s.id << "\n"
        << "squelch=" << (s.squelch == 0x55 ? std::string("close") : std::to_string(s.squelch))
        << "\n"
        << "bandwidth=" << (s.bandwidth == 0 ? "25k" : "12.5k") << "\n"
        << "control_method="
        << (s.controlMethod == ControlMethod::Software ? "software" : "hardware") << "\n"
        << "saved_channel=" << unsigned{s.savedChannel} << "\n"
        << "current_channel=" << unsigned{s.currentChannel} << "\n"
        << "running_tx=" << s.running.txUnits << "\n"
        << "running_rx=" << s.running.rxUnits << "\n"
        << "running_power=" << unsigned{s.running.power} << "\n"
        << "refuse_writes=" << (c.refuseWrites ? 1 : 0) << "\n"
        << "\n[channels]\n";
    // Keys are numbered from 1, so channel index 0 prints as tx1, rx1 and power1.
    for (std::size_t k = 0; k < kChannelCount; ++k) {
        const Channel& ch = s.channels[k];
        out << "tx" << k + 1 << "=" << ch.txUnits << "\n"
            << "rx" << k + 1 << "=" << ch.rxUnits << "\n"
            << "power" << k + 1 << "=" << unsigned{ch.power} << "\n";
    }
    const Calibration& cal = s.calibration;
    // sTables is shown as two lists: elements 0 to 7 under rx_s and 8 to 15 under 5165_s. The
    // first 40 entries of powerTable are shown under tx_pt.
    out << "\n[calibration]\n"
        << "rx_adjust=" << unsigned{cal.rxAdjust} << "\n"
        << "5165=" << unsigned{cal.value5165} << "\n"
        << "rx_s=" << List(cal.sTables, 0, 8) << "\n"
        << "5165_s=" << List(cal.sTables, 8, 8) << "\n"
        << "tx_pt=" << List(cal.powerTable, 0, 40) << "\n"
        << "backup=" << (s.backup ? "valid" : "none") << "\n";
    if (board != nullptr) {
        const BoardState& b = board->state();
        out << "\n[board]\n"
            << "baud=" << b.line.baud << "\n"
            << "parity=" << ParityName(b.line.parity) << "\n"
            << "air_rate=" << HexByte(b.airRate) << "\n"
            << "transmit_test=" << TransmitTestName(b.transmitTest) << "\n"
            << "\n[air]\n"
            << "carried=" << air.carried << "\n"
            << "lost=" << air.lost << "\n";
    }
    out << "\n[faults]\n"
        << "faults=" << (faults.active ? "on" : "off") << "\n"
        << "dropped=" << faults.dropped << "\n"
        << "split=" << faults.split << "\n"
        << "corrupted=" << faults.corrupted << "\n"
        << "garbage=" << faults.garbage << "\n"
        << "refused=" << faults.refused << "\n"
        << "reports=" << faults.reports << "\n";
    return out.str();
}

// Returns false if the temporary file cannot be opened, flushed or renamed; an earlier failure
// leaves path+".tmp" behind.
bool WriteFileAtomically(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file << text;
        if (!file.flush())
            return false;
    }
    // The inner scope closes the stream before the rename, so the renamed file holds all of the
    // text.
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace varnel::radio_sim
