// The two-port dialog's texts; Button1 and Button2 name what a click does to
// the modem window's send and receive ports at this moment.
#include "ports/modem_com_port.h"
#include "shell/language_tables.h"

namespace varnel {

void TModemComPort::ApplyLanguage(std::uint8_t language)
{
    language::applyTextTable(*this, language::twoPortDialogTexts(), language);
    const bool sendOpen = ports_.sendPort().fGetActive();
    const bool receiveOpen = ports_.receivePort().fGetActive();
    Button1.setCaption(language::portButtonText(sendOpen, language));
    Button2.setCaption(language::portButtonText(receiveOpen, language));
}

} // namespace varnel
