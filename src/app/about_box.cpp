/*
 * Builds the about window: a dialog-bordered form, centred on the main window, holding the product
 * picture, the title, the version label, a read-only memo and an OK button inside one group box.
 * The constructor lays out the controls and wires the create, close and click handlers. The title
 * and the language texts arrive only when the creation handler runs. Whenever the window closes,
 * FormClose shows the main window again; showAbout hides the main window before showing this one
 * modally.
 */
#include "app/about_box.h"

#include "app/pictures.h"
#include "shell/language_texts.h"

namespace varnel {

namespace {
// The dialog face, also the memo's background.
constexpr tk::Colour kDialogFace = tk::Colour::rgb(240, 240, 240);
} // namespace

TAboutBox::TAboutBox(shell::Shell& shell, tk::Form& mainWindow)
    : tk::Form("AboutBox", {0, 0, kClientWidth, kClientHeight})
    , GroupBox1(add<tk::GroupBox>("GroupBox1", {6, 4, 402, 244}))
    , Image1(GroupBox1.add<tk::Picture>(
          "Image1", {6, 3, app::kProductPictureWidth, app::kProductPictureHeight}))
    , Label1(GroupBox1.add<tk::Label>("Label1", {156, 14, 236, 26}))
    , Label2(GroupBox1.add<tk::Label>("Label2", {156, 46, 236, 18}))
    , Label3(GroupBox1.add<tk::Label>("Label3", {156, 72, 236, 18}))
    , Label4(GroupBox1.add<tk::Label>("Label4", {156, 92, 236, 18}))
    , Memo1(GroupBox1.add<tk::Memo>("Memo1", {156, 118, 236, 82}))
    , Button1(GroupBox1.add<tk::Button>("Button1", {316, 208, 76, 26}))
    , shell_(shell)
    , mainWindow_(mainWindow)
{
    setBorderStyle(BorderStyle::Dialog);
    setBorderIcons({.systemMenu = true, .minimise = false, .maximise = false});
    setPosition(Position::MainFormCentre);
    setColour(kDialogFace);

    Image1.setImage(app::productPicture());
    Label1.setFont({.family = {}, .pointSize = 13, .bold = true, .colour = {}});
    Label3.setCaption("Channel, squelch and modem board setup");
    Label4.setCaption("for the ZR650/T radio data transceiver");
    Memo1.setReadOnly(true);
    Memo1.setScrollBars(tk::Memo::ScrollBars::Vertical);
    Memo1.setColour(kDialogFace);
    Button1.setCaption("&OK");
    Button1.setDefault(true);
    Button1.setCancel(true); // Escape leaves as OK does

    onCreate = [this](tk::Control& s) { FormCreate(s); };
    onClose = [this](tk::Control& s, tk::CloseAction& a) { FormClose(s, a); };
    Button1.onClick = [this](tk::Control& s) { Button1Click(s); };
}

void TAboutBox::FormCreate(tk::Control&)
{
    Label1.setCaption(kApplicationTitle);
    // ApplyLanguage first applies the language's texts, then appends the title to the caption and
    // the product version to Label2.
    ApplyLanguage(shell_.language().LanguageIndex);
}

void TAboutBox::Button1Click(tk::Control&)
{
    close();
}

void TAboutBox::FormClose(tk::Control&, tk::CloseAction&)
{
    mainWindow_.show();
}

} // namespace varnel
