// The modem board window's texts, the test button's Send/Stop texts and the
// two port labels.
#include <string>

#include "modem/modem.h"
#include "shell/language_tables.h"

namespace varnel {

void TModem::ApplyLanguage(std::uint8_t language)
{
    // A running test keeps its "Stop" caption, in the new language: the
    // button's click tells start from stop by that caption.
    shell::LanguageState& state = shell_.language();
    TLanguageTexts& current = state.LanguageTexts;
    const bool showsStop = !Button1.caption().empty() && Button1.caption() != current.TextSend;

    language::applyTextTable(*this, language::modemWindowTexts(), language);
    const TLanguageTexts chosen = languageTextsFor(language);
    current.TextSend = chosen.TextSend;
    current.TextStop = chosen.TextStop;
    Button1.setCaption(showsStop ? current.TextStop : current.TextSend);

    setCaption(caption() + " " + state.VersionTag);
    showReceivePortLabel();
    showSendPortLabel();
}

} // namespace varnel
