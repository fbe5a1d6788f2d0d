// The about window's texts: the caption and the version line, each a
// language's prefix followed by the title or the product version.
#include <string>

#include "app/about_box.h"
#include "shell/language_tables.h"
#include "shell/language_texts.h"

namespace varnel {

void TAboutBox::ApplyLanguage(std::uint8_t language)
{
    language::applyTextTable(*this, language::aboutBoxTexts(), language);
    setCaption(caption() + kApplicationTitle);
    Label2.setCaption(Label2.caption() + shell_.productVersion());
}

} // namespace varnel
