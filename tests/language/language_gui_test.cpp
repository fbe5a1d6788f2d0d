// The Chinese texts under the Qt renderer (off screen): every text of the
// language tables and of the serial settings dialog is drawn with real
// glyphs of the window's font or its fallbacks, never with the missing-glyph
// box. With VARNEL_SCREENSHOT_DIR set, the windows are saved there as PNG.
#include <QApplication>
#include <QFont>
#include <QGlyphRun>
#include <QPixmap>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/about_box.h"
#include "app/application.h"
#include "app/shell_fixture.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "radio/mform.h"
#include "serial/app_lang.h"
#include "serial_dialog/settings_dialog.h"
#include "shell/language_tables.h"
#include "shell/language_texts.h"
#include "toolkit/application.h"
#include "toolkit_qt/qt_backend.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

// The text when `font` (with its fallbacks) draws any of its characters as
// the missing-glyph box (glyph 0); empty when all of them have glyphs.
std::string missingGlyphs(const QFont& font, const std::string& text)
{
    // The text is laid out as a single line and the layout is ended, which shapes it and settles
    // any fallback fonts. glyphRuns then lists the glyphs actually chosen, so a 0 can only come
    // from a character that neither the font nor a fallback covers.
    QTextLayout layout(QString::fromStdString(text), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            // Glyph index 0 is the font's missing-glyph box. The first one found makes the whole
            // text the result, so a failing EXPECT_EQ prints the text that cannot be drawn.
            if (glyph == 0)
                return text;
        }
    }
    // The empty result means success, so callers compare against "". An empty input text also
    // passes, because it yields no glyphs at all.
    return {};
}

// Every test gets three pseudo-terminals linked as COM1 to COM3 in the program's port directory,
// and a Config.ini with value=1 under [Language] and COM2 and COM3 for the two port sections.
class LanguageGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slave side of each PtyEnd is linked under the name the program looks for. ends owns
        // each PtyEnd for the whole test, so the ports stay open while the application uses them.
        for (int number = 1; number <= 3; ++number) {
            ends.push_back(std::make_unique<PtyEnd>());
            fs::create_symlink(ends.back()->slavePath(),
                               roots.portDir() / ("COM" + std::to_string(number)));
        }
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before any application reads it.
        std::ofstream(roots.configDir() / "Config.ini")
            << "[Language]\nvalue=1\n[COMPort2]\nPort=COM2\n[COMPort3]\nPort=COM3\n";
        ::setenv("VARNEL_PORT_DIR", roots.portDir().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Only VARNEL_PORT_DIR is removed; QT_QPA_PLATFORM stays at offscreen for whatever runs later
    // in the same process.
    void TearDown() override { ::unsetenv("VARNEL_PORT_DIR"); }

    // With VARNEL_SCREENSHOT_DIR set, saves the form as <name>.png there.
    static void screenshot(tk::QtBackend& qt, tk::Form& form, const std::string& name)
    {
        // An unset or empty variable turns screenshots off, so normal runs write no files.
        const char* directory = std::getenv("VARNEL_SCREENSHOT_DIR");
        if (directory == nullptr || *directory == '\0')
            return;
        // A form without a widget is skipped. window() climbs to the top-level widget, so the
        // saved picture is the whole window.
        if (QWidget* widget = qt.widgetFor(form))
            widget->window()->grab().save(
                QString::fromStdString((fs::path(directory) / (name + ".png")).string()));
    }

    // Every Chinese text of the table is drawable with the window's font.
    static void expectDrawable(tk::QtBackend& qt, tk::Form& form,
                               std::span<const language::ControlText> table)
    {
        // An ASSERT here returns only from this helper. The calling loop still goes on to the
        // screenshot and the next window.
        QWidget* window = qt.widgetFor(form);
        ASSERT_NE(window, nullptr) << form.name();
        // Each failure names the form and the row's control. missingGlyphs returns the failing
        // text itself, so the output shows exactly what is drawn as a box.
        for (const language::ControlText& row : table)
            EXPECT_EQ(missingGlyphs(window->font(), std::string(row.chinese)), "")
                << form.name() << " " << row.control;
    }

    ProgramRoots roots;
    std::vector<std::unique_ptr<PtyEnd>> ends;
};

TEST_F(LanguageGuiTest, ChineseWindowsDrawEveryCharacter)
{
    // QtBackend is given a writable argv that ends in a null pointer. argc and argv live on this
    // stack frame for as long as qt does.
    int argc = 1;
    char name[] = "language_gui_tests";
    char* argv[] = {name, nullptr};
    tk::QtBackend qt(argc, argv);
    tk::Application toolkit(qt);

    app::ApplicationOptions options;
    options.settingsDirectory = roots.configDir();
    options.versionFile = versionProbe("3.8.1");
    options.portSystem = roots.systemRoots();
    app::Application application(options);
    // SetUp stored value=1, so the application has to come up in Chinese. Otherwise every check
    // below would test the English texts.
    ASSERT_EQ(application.language().LanguageIndex, kLanguageChinese);

    // Each window is paired with its language table and the file name for its screenshot.
    const struct {
        tk::Form* form;
        std::span<const language::ControlText> table;
        const char* shot;
    } windows[] = {
        {&application.mainForm(), language::mainWindowTexts(), "main-window-zh"},
        {&application.modem(), language::modemWindowTexts(), "modem-window-zh"},
        {&application.portForm(), language::portDialogTexts(), "port-dialog-zh"},
        {&application.modemComPort(), language::twoPortDialogTexts(), "two-port-dialog-zh"},
        {&application.aboutBox(), language::aboutBoxTexts(), "about-window-zh"}};
    for (const auto& window : windows) {
        // Showing the form and processing events creates the widget and its font before they are
        // read. Hiding it again keeps one window open at a time.
        window.form->show();
        qt.processEvents();
        expectDrawable(qt, *window.form, window.table);
        screenshot(qt, *window.form, window.shot);
        window.form->hide();
        qt.processEvents();
    }

    // The loop hid the main form, so it is shown again to get a widget whose font can be queried.
    application.mainForm().show();
    qt.processEvents();
    // The check itself sees a box where there is one.
    ASSERT_NE(missingGlyphs(qt.widgetFor(application.mainForm())->font(), "\U0010FFFD"), "");
    // The message texts belong to no control table, so four of them are checked against the main
    // window's font directly.
    for (const std::string& text : {application.language().LanguageTexts.TextCantConnect,
                                    application.language().LanguageTexts.TextTimeout,
                                    application.language().LanguageTexts.TextCheckPort,
                                    application.language().LanguageTexts.TextEmptyInput})
        EXPECT_EQ(missingGlyphs(qt.widgetFor(application.mainForm())->font(), text), "");
}

TEST_F(LanguageGuiTest, SettingsDialogDrawsBothChineseTables)
{
    int argc = 1;
    char name[] = "language_gui_tests";
    char* argv[] = {name, nullptr};
    tk::QtBackend qt(argc, argv);
    tk::Application toolkit(qt);
    // The owner form is the parent handed to each settings dialog, since this test builds no
    // application.
    tk::Form owner("Owner", {0, 0, 200, 100});
    TQzCommDevice device(tk::uiThreadDelivery(qt));
    // The device is set to port 1 before the dialogs are built from it.
    device.fSetPort(1);

    // Both Chinese variants are checked. Each gets its own dialog, built with that variant as its
    // language.
    for (const int lang : {HalvikComm32::TAppLang::ltSimplifiedChinese,
                           HalvikComm32::TAppLang::ltTraditionalChinese}) {
        TForm_QzCommDevice_Settings dialog(&owner, false, device, HalvikComm32::TAppLang(lang));
        dialog.show();
        qt.processEvents();
        QWidget* window = qt.widgetFor(dialog);
        ASSERT_NE(window, nullptr);
        // Indices 0 to 35 of SettingsDialogText are checked for this variant. A text with a higher
        // index is not checked unless this bound is raised.
        for (int index = 0; index <= 35; ++index)
            EXPECT_EQ(missingGlyphs(window->font(), std::string(SettingsDialogText(index, lang))),
                      "")
                << index;
        // Each variant gets its own file name, so the second screenshot does not overwrite the
        // first.
        screenshot(qt, dialog,
                   lang == HalvikComm32::TAppLang::ltSimplifiedChinese ? "settings-dialog-zh-cn"
                                                                       : "settings-dialog-zh-tw");
        dialog.hide();
        qt.processEvents();
    }
}

} // namespace
} // namespace varnel::test
