// The port dialog's texts; Button1 names what a click on it does to the
// radio port at this moment.
#include "ports/port_form.h"
#include "shell/language_tables.h"

namespace varnel {

void TPortForm::ApplyLanguage(std::uint8_t language)
{
    language::applyTextTable(*this, language::portDialogTexts(), language);
    const bool open = radioPort_.fGetActive();
    Button1.setCaption(language::portButtonText(open, language));
}

} // namespace varnel
