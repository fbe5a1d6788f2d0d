// The real windows as desktops show them: under a dark theme, with the
// desktop's font from 9 to 12 pt, in both languages, at the scale factor
// the run is given (QT_SCALE_FACTOR; CTest runs this program once per
// factor). Every text must fit its control and stand out from what it is
// drawn on.
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/shell_fixture.h"
#include "app/start_form.h"
#include "radio/mform.h"
#include "toolkit/application.h"
#include "toolkit/form.h"
#include "toolkit_qt/form_view.h"
#include "toolkit_qt/qt_backend.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

// One QApplication for the process, gone before static destruction.
std::unique_ptr<tk::QtBackend>& backendSlot()
{
    // A function-local static, so the backend is made on first use and can be reset by the
    // environment's TearDown before static destruction runs.
    static std::unique_ptr<tk::QtBackend> backend;
    return backend;
}

tk::QtBackend& qtBackend()
{
    // These stay static because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "app_desktop_tests";
    static char* argv[] = {name, nullptr};
    if (!backendSlot()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backendSlot() = std::make_unique<tk::QtBackend>(argc, argv);
        // Set once at creation, so every font size and language is laid out with the same scaling.
        backendSlot()->setLayoutScaling(tk::LayoutScaling::FitFont);
    }
    return *backendSlot();
}

class QtEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { backendSlot().reset(); }
};

// gtest takes ownership of the environment and calls its TearDown after the last test.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A dark theme as GTK's and KDE's dark schemes give it: light texts.
QPalette darkPalette()
{
    // Active and Inactive get identical colours; only the Disabled group swaps the texts to the
    // grey.
    QPalette p;
    const QColor window(0x31, 0x36, 0x3b);
    const QColor base(0x23, 0x26, 0x29);
    const QColor text(0xef, 0xf0, 0xf1);
    const QColor disabled(0x8a, 0x8e, 0x92);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, off ? disabled : text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, off ? disabled : text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, off ? disabled : text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, disabled);
        p.setColor(group, QPalette::Light, QColor(0x47, 0x4d, 0x54));
        p.setColor(group, QPalette::Midlight, QColor(0x3c, 0x42, 0x48));
        p.setColor(group, QPalette::Mid, QColor(0x24, 0x27, 0x2a));
        p.setColor(group, QPalette::Dark, QColor(0x18, 0x1a, 0x1c));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& colour)
{
    // Each 0..1 channel is linearized: below 0.03928 it is divided by 12.92, and above that it
    // goes through the 2.4 power curve.
    const auto channel = [](float value) {
        const auto c = static_cast<double>(value);
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is always on top, so the ratio runs from 1 to 21 (white on black: 1.05 /
    // 0.05). The 0.05 keeps pure black from dividing by zero. With the dark palette, text #eff0f1
    // on #31363b gives about 0.870 and 0.036, a ratio near 10.7.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Widgets the user types into draw their text on Base; a read-only combo box counts as a button.
bool typedInto(const QWidget& widget)
{
    if (qobject_cast<const QLineEdit*>(&widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(&widget) != nullptr) {
        return true;
    }
    const auto* combo = qobject_cast<const QComboBox*>(&widget);
    return combo != nullptr && combo->isEditable();
}

// What a widget's text is drawn on.
QColor backgroundOf(const QWidget& widget, QPalette::ColorGroup group)
{
    // This must come before the combo branch, or an editable combo would be judged against Button.
    if (typedInto(widget))
        return widget.palette().color(group, QPalette::Base);
    if (qobject_cast<const QPushButton*>(&widget) != nullptr ||
        qobject_cast<const QComboBox*>(&widget) != nullptr) {
        return widget.palette().color(group, QPalette::Button);
    }
    // The first widget up the chain that fills its own background, or the window itself, is what
    // shows behind the text.
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(group, QPalette::Window);
    }
    return widget.palette().color(group, QPalette::Window);
}

QColor textColourOf(const QWidget& widget, QPalette::ColorGroup group)
{
    // Typed text uses the Text role; every other widget uses the role it paints its foreground
    // with.
    const QPalette::ColorRole role = typedInto(widget) ? QPalette::Text : widget.foregroundRole();
    return widget.palette().color(group, role);
}

struct Problem {
    std::string form;
    std::string widget;
    std::string what;
};

// Builds a label for failure messages from the class name plus any visible text, for example
// QLabel "Port".
std::string describe(const QWidget& widget)
{
    std::string text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text().toStdString();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text().toStdString();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        text = edit->text().toStdString();
    else if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
        text = combo->currentText().toStdString();
    return std::string(widget.metaObject()->className()) + " \"" + text + "\"";
}

// Every text of the shown window: room and contrast.
void checkWindow(QWidget& window, const std::string& formName, std::vector<Problem>& problems)
{
    // findChildren searches recursively, so nested widgets are checked too.
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Only widgets that would show while the window is shown; hidden pages and controls are
        // skipped.
        if (!widget->isVisibleTo(&window))
            continue;
        const QSize room = tk::textRoom(*widget);
        // A widget is skipped only when its text needs no room in either direction.
        if (room.width() <= 0 && room.height() <= 0)
            continue;
        const QSize size = widget->size();
        // Either dimension short is a problem: needing 120x24 inside 110x24 fails on the width
        // alone.
        if (room.width() > size.width() || room.height() > size.height()) {
            problems.push_back({formName, describe(*widget),
                                "needs " + std::to_string(room.width()) + "x" +
                                    std::to_string(room.height()) + ", has " +
                                    std::to_string(size.width()) + "x" +
                                    std::to_string(size.height())});
        }
        // A disabled widget is judged in the Disabled colour group and against 3.0 rather than
        // 4.5. The palette's grey #8a8e92 on #31363b gives about 3.7, which passes 3.0 but would
        // fail 4.5.
        const QPalette::ColorGroup group =
            widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const double ratio = contrast(textColourOf(*widget, group), backgroundOf(*widget, group));
        const double least = widget->isEnabled() ? 4.5 : 3.0;
        if (ratio < least) {
            problems.push_back({formName, describe(*widget),
                                "text contrast " + std::to_string(ratio) + " < " +
                                    std::to_string(least) + " (" +
                                    textColourOf(*widget, group).name().toStdString() + " on " +
                                    backgroundOf(*widget, group).name().toStdString() + ")"});
        }
    }
}

// With VARNEL_SCREENSHOT_DIR set, each window is saved there as
// <form>-<points>pt-<language>.png, for a look by eye.
void checkForm(tk::Form& form, int language, std::vector<Problem>& problems)
{
    // The earlier visibility is kept so that a form hidden before is hidden again at the end.
    const bool wasVisible = form.visible();
    form.show();
    QApplication::processEvents();
    QApplication::processEvents(); // the fit after the texts
    QWidget* window = qtBackend().widgetFor(form);
    // An ASSERT in a void helper only leaves this helper; the test goes on with the next form.
    ASSERT_NE(window, nullptr) << form.name();
    checkWindow(*window, form.name(), problems);
    if (const char* dir = std::getenv("VARNEL_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
        const std::string name = form.name() + "-" +
                                 std::to_string(QApplication::font().pointSize()) + "pt-" +
                                 (language == 0 ? "en" : "zh") + ".png";
        // grab renders the widget into a pixmap, which works on the offscreen platform too.
        window->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
    }
    if (!wasVisible)
        form.hide();
    QApplication::processEvents();
}

class DesktopFitTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The QApplication must exist before the palette and font are set on it.
        qtBackend();
        QApplication::setPalette(darkPalette());
        QFont font = QApplication::font();
        // The parameter is the point size, from 9 to 12.
        font.setPointSize(GetParam());
        QApplication::setFont(font);
        ::setenv("VARNEL_PORT_DIR", roots.portDir().c_str(), 1);
        fs::create_symlink(radio.slavePath(), roots.portDir() / "COM1");
    }
    // Unset so the variable does not leak into tests that run later in the process.
    void TearDown() override { ::unsetenv("VARNEL_PORT_DIR"); }

    ProgramRoots roots;
    PtyEnd radio;
};

TEST_P(DesktopFitTest, EveryTextFitsAndStandsOutInBothLanguages)
{
    tk::Application toolkit(qtBackend());
    app::ApplicationOptions options;
    options.settingsDirectory = roots.configDir();
    options.portSystem = roots.systemRoots();
    app::Application application(options);
    // The forms are measured in the state they show with COM1 open.
    ASSERT_TRUE(application.mainForm().ComPort1.fGetActive());

    for (std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}}) {
        // Language 0 is saved as "en" and 1 as "zh" in the screenshot names.
        application.switchLanguage(language);
        std::vector<Problem> problems;
        // The splash form is not among the toolkit's forms, so it is built on the main form and
        // checked separately.
        std::vector<tk::Form*> forms = toolkit.forms();
        for (tk::Form* form : forms)
            checkForm(*form, language, problems);
        TStart splash(&application.mainForm());
        checkForm(splash, language, problems);
        for (const Problem& p : problems) {
            // Each problem becomes its own failure without stopping the loop, so one run lists
            // every misfit in both languages.
            ADD_FAILURE() << GetParam() << " pt, language " << int{language} << ", " << p.form
                          << ": " << p.widget << " " << p.what;
        }
    }
}

// Test names end in the size, for example "9pt".
INSTANTIATE_TEST_SUITE_P(DesktopFonts, DesktopFitTest, ::testing::Values(9, 10, 11, 12),
                         [](const auto& param) { return std::to_string(param.param) + "pt"; });

} // namespace
} // namespace varnel::test
