// The main window's texts in both languages and the message texts the other
// windows compose their messages from.
#include <string>
#include <utility>

#include "radio/mform.h"
#include "shell/language_tables.h"
#include "shell/language_texts.h"

namespace varnel {

void TMForm::ApplyLanguage(std::uint8_t language)
{
    applyControlTexts(language);

    // TextSend and TextStop belong to the modem window.
    shell::LanguageState& state = shell_.language();
    TLanguageTexts texts = languageTextsFor(language);
    texts.TextSend = std::move(state.LanguageTexts.TextSend);
    texts.TextStop = std::move(state.LanguageTexts.TextStop);
    state.LanguageTexts = std::move(texts);

    setCaption(caption() + " " + state.VersionTag);
}

void TMForm::applyControlTexts(std::uint8_t language)
{
    // The table's caption row sets the bare title, so the version suffix
    // is added to it exactly once.
    language::applyTextTable(*this, language::mainWindowTexts(), language);
}

} // namespace varnel
