#pragma once

// The port dialog of the main window's radio link ComPort1 (owned by the
// main window, handed to the dialog at construction), and the open and close
// routines of that port.
//
// Every change of a selection goes to ComPort1 at once; a port that was
// open (lamp lit) is opened again with the new setting. The lamp and
// Button1 show the outcome of the last open or close routine.

#include <cstdint>
#include <optional>

#include "ports/port_changes.h"
#include "ports/port_settings.h"
#include "serial/qzcommdevice.h"
#include "shell/shell.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace varnel {

class TPortForm : public tk::Form {
public:
    static constexpr int kClientWidth = 264;
    static constexpr int kClientHeight = 246;

    TPortForm(shell::Shell& shell, TQzCommDevice& radioPort);

    // Opens ComPort1 unless it is open; a failure shows "Can't open the serial
    // port COM<n>,please check it again or choose another". Either way the
    // lamp and Button1 then show whether the port is open.
    void OpenComPort();
    // Closes ComPort1 if it is open, darkening the lamp; otherwise nothing.
    void CloseComPort();

    tk::GroupBox& GroupBox1;
    tk::Label& Label3;
    tk::ComboBox& ComName1;
    tk::Label& Label4;
    tk::ComboBox& BaudRate1;
    tk::Label& Label5;
    tk::ComboBox& DataBits1;
    tk::Label& Label6;
    tk::ComboBox& Parity1;
    tk::Label& Label7;
    tk::ComboBox& StopBits1;
    tk::CheckBox& CheckBox1; // fast reply detection
    tk::Lamp& iLedRound1;
    tk::Button& Button1; // "Open" / "Close"
    tk::Button& Button2; // "Exit"

    void FormCreate(tk::Control& sender);
    void Button1Click(tk::Control& sender);
    void Button2Click(tk::Control& sender);
    void ComName1Change(tk::Control& sender);
    void BaudRate1Change(tk::Control& sender);
    void DataBits1Change(tk::Control& sender);
    void Parity1Change(tk::Control& sender);
    void StopBits1Change(tk::Control& sender);
    // Fast reply detection on or off, at once and in Config.ini.
    void CheckBox1Click(tk::Control& sender);
    // 0 English, 1 Simplified Chinese.
    void ApplyLanguage(std::uint8_t language);

    // Lamp and Button1 for an open or a closed port.
    void showPortState(bool open);

    // The stored port that was absent at start-up, kept until the user
    // chooses a port (ports::PortFallback).
    const std::optional<ports::PortFallback>& portFallback() const noexcept
    {
        return portFallback_;
    }

private:
    ports::PortTarget radioTarget();

    shell::Shell& shell_;
    TQzCommDevice& radioPort_;
    std::optional<ports::PortFallback> portFallback_;
};

} // namespace varnel
