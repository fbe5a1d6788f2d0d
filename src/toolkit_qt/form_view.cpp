/*
 * Mirrors a toolkit Form and its tree of controls as Qt widgets: model changes arrive through
 * changed(), childAdded() and destroying() and are written into widgets, while user input travels
 * back through Qt signals and the event filter to the controls' user* methods. Nothing is built
 * until the form first becomes visible, when build() creates the window, the menu bar, the client
 * area and, through buildTree() and createWidget(), one widget per control, recorded both ways in
 * widgets_ and controls_. Every write into a widget runs with its signals blocked and syncing_
 * raised, so the view's own changes never come back to the model as user actions. Under FitFont
 * scaling a zero-delay single-shot timer gathers runs of text changes into one fitToTexts(), which
 * recomputes scale_ and places every control again.
 */
#include "toolkit_qt/form_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadialGradient>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>

#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace varnel::tk {

namespace {

// Toolkit strings are read as UTF-8, which is how QString::fromStdString reads a std::string.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Labels show '&' marks as platform labels do without a buddy: removed.
QString withoutMarks(const std::string& caption)
{
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // A single '&' is dropped and '&&' gives one literal '&', so "Save && &Quit" shows "Save &
        // Quit"; a lone '&' at the end is dropped as well.
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return qs(out);
}

// The toolkit counts characters; Qt counts UTF-16 units.
int toUtf16(const QString& s, int codePoints)
{
    // Steps over whole code points, taking two units for a surrogate pair: in "a😀b", 2 code points
    // are 3 units. A count beyond the string stops at its size, and a high surrogate in the last
    // unit counts as one unit.
    qsizetype i = 0;
    for (int cp = 0; i < s.size() && cp < codePoints; ++cp) {
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    }
    return static_cast<int>(i);
}

// The inverse walk: in "a😀b", 3 units are 2 code points. A position inside a pair (unit 2 here)
// still counts the pair whole and gives 2, never half a character.
int toCodePoints(const QString& s, int utf16)
{
    int cp = 0;
    for (qsizetype i = 0; i < utf16 && i < s.size(); ++cp) {
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    }
    return cp;
}

// Only red, green and blue are carried; the QColor is always opaque.
QColor qcolour(Colour c)
{
    return QColor(c.red, c.green, c.blue);
}

QImage toQImage(const Image& image)
{
    // An empty image, or one whose argb holds fewer than width × height values, gives a null
    // QImage, which callers treat as no image.
    if (image.empty() || image.argb.size() < static_cast<std::size_t>(image.width) *
                                                 static_cast<std::size_t>(image.height)) {
        return {};
    }
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            // Each value is copied unchanged as a QRgb, so argb must already hold Qt's 0xAARRGGBB
            // layout, row by row from the top.
            line[x] =
                image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                           static_cast<std::size_t>(x)];
        }
    }
    return out;
}

Qt::Alignment qalign(Alignment a)
{
    switch (a) {
    // Centre centres both ways; Right and Left keep the text vertically centred, and Left is also
    // the fallback after the switch.
    case Alignment::Centre: return Qt::AlignCenter;
    case Alignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Alignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Design-pixel heights used for status and tool bars whose own height is 0; placeBar scales them,
// while fittingScale compares against them unscaled.
constexpr int kDefaultStatusHeight = 22;
constexpr int kDefaultToolBarHeight = 40;

} // namespace

// The pixels a widget's text needs, compared by fittingScale with the control's design size; an
// empty QSize means nothing to fit, as for widgets without text or of types not listed here.
QSize textRoom(const QWidget& widget)
{
    const QFontMetrics metrics(widget.font());
    const int frame = widget.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &widget);
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // Empty, word-wrapped and picture or movie labels impose no text size.
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull() ||
            label->movie() != nullptr) {
            return {};
        }
        return label->sizeHint();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        if (button->text().isEmpty())
            return {};
        // The style's own minimum width for buttons is no need of the text.
        const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
        // Text plus a frame on each side plus 4 pixels: a 40×16 text with a 2-pixel frame needs
        // 48×20.
        return {text.width() + 2 * frame + 4, text.height() + 2 * frame};
    }
    if (const auto* check = qobject_cast<const QCheckBox*>(&widget)) {
        if (check->text().isEmpty())
            return {};
        // The style's hint pads the height for a focus frame; the text and
        // the box need only their own.
        const QStyle& style = *widget.style();
        // The check box's indicator height stands in for the box; the text height wins when
        // larger.
        const int box = style.pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &widget);
        return {check->sizeHint().width(),
                std::max(box, metrics.size(Qt::TextShowMnemonic, check->text()).height())};
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget))
        return tool->text().isEmpty() && tool->icon().isNull() ? QSize() : tool->sizeHint();
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        if (group->title().isEmpty())
            return {};
        // A titled group box asks only for width: its title plus 16 pixels, with height 0 so the
        // height ratio is skipped.
        return {metrics.horizontalAdvance(group->title()) + 16, 0};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        if (edit->parentWidget() != nullptr &&
            qobject_cast<const QComboBox*>(edit->parentWidget()) != nullptr) {
            // The line edit inside an editable combo box would otherwise be measured twice;
            // controlFor maps it to the combo's control anyway.
            return {}; // measured with its combo box
        }
        // The box's own text and the caret, inside its frame and margins.
        const QMargins margins = edit->textMargins();
        // Width is text advance + both frames + 4 + left and right margins + 2: a 60-pixel text
        // with a 1-pixel frame and no margins needs 68. Height is one font line plus frames and
        // margins.
        return {metrics.horizontalAdvance(edit->text()) + 2 * frame + 2 * 2 + margins.left() +
                    margins.right() + 2,
                metrics.height() + 2 * frame + margins.top() + margins.bottom()};
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        // An empty list is measured by its current text plus 24 pixels, or not at all when that
        // text is empty too.
        if (combo->count() == 0) {
            if (combo->currentText().isEmpty())
                return {};
            return {metrics.horizontalAdvance(combo->currentText()) + 2 * frame + 24,
                    combo->minimumSizeHint().height()};
        }
        // With items the combo falls back on Qt's minimum size hint.
        return combo->minimumSizeHint();
    }
    return {};
}

// A fixed light scheme with black text on the given window colour, set for the Active, Inactive
// and Disabled groups; the disabled group uses grey text and a light-grey base, and every role set
// here overrides the theme's value for it.
QPalette lightPalette(const QColor& window)
{
    const QColor text(0, 0, 0);
    const QColor disabledText(0x6d, 0x6d, 0x6d);
    const QColor face(0xef, 0xef, 0xef);
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        p.setColor(group, QPalette::Base, disabled ? face : QColor(Qt::white));
        p.setColor(group, QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
        p.setColor(group, QPalette::Text, disabled ? disabledText : text);
        p.setColor(group, QPalette::PlaceholderText, disabledText);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
        p.setColor(group, QPalette::Mid, QColor(0xa0, 0xa0, 0xa0));
        p.setColor(group, QPalette::Dark, QColor(0xa0, 0xa0, 0xa0));
        p.setColor(group, QPalette::Shadow, QColor(0x69, 0x69, 0x69));
        p.setColor(group, QPalette::Highlight,
                   disabled ? QColor(0x91, 0x91, 0x91) : QColor(0x30, 0x8c, 0xc6));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, QColor(0, 0, 0xff));
        p.setColor(group, QPalette::LinkVisited, QColor(0xff, 0, 0xff));
        p.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
        p.setColor(group, QPalette::ToolTipText, text);
    }
    return p;
}

// ---- widgets that need their own painting or events ----------------------------

class FormWindow final : public QWidget {
public:
    // Called when the user or the system asks to close; the toolkit decides and closes the form
    // itself.
    std::function<void()> onCloseRequest;
    // Called after every move, including the view's own; the receiver filters those out.
    std::function<void()> onMoved;
    // Enter or Escape that no control took; true when a button was pressed.
    std::function<bool(char32_t key)> onDialogKey;

protected:
    // Enter and Escape reach the window only when no child widget used them.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const bool escape = event->key() == Qt::Key_Escape;
        // The keypad flag is masked out, so keypad Enter counts like Return; any other modifier
        // leaves the key to Qt. Enter is passed as '\r' and Escape as '\x1b'.
        if ((enter || escape) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            onDialogKey && onDialogKey(enter ? U'\r' : U'\x1b')) {
            event->accept();
            return;
        }
        // Unhandled keys take Qt's default path.
        QWidget::keyPressEvent(event);
    }
    void moveEvent(QMoveEvent* event) override
    {
        // The base class runs first, so pos() already holds the new place when onMoved reads it.
        QWidget::moveEvent(event);
        if (onMoved)
            onMoved();
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The toolkit decides; it hides the window itself when the form closes.
        event->ignore();
        if (onCloseRequest)
            onCloseRequest();
    }
};

// A round lamp painted with a radial gradient in the colour that apply() sets on a Lit change.
class LampWidget final : public QWidget {
public:
    using QWidget::QWidget;
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle fills the shorter side less 2 pixels, at least 2: a 20×16 widget gets a
        // 14-pixel circle at (3, 1).
        const int d = std::max(2, std::min(width(), height()) - 2);
        const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
        // The lighter centre sits up and to the left by a fifth of the diameter; the gradient
        // darkens out to the plain colour and the rim is drawn darker still.
        QRadialGradient g(r.center() - QPointF(d / 5.0, d / 5.0), d / 1.5);
        g.setColorAt(0, colour.lighter(170));
        g.setColorAt(1, colour);
        p.setBrush(g);
        p.setPen(QPen(colour.darker(200), 1));
        p.drawEllipse(r);
    }
};

// A picture keeps mouse events to itself: they never reach its parent.
class PictureWidget final : public QLabel {
public:
    using QLabel::QLabel;
    // Fires only when the button is released inside the picture, so a press dragged out and
    // released elsewhere is no click.
    std::function<void()> onClick;
    std::function<void()> onDblClick;
    // The picture owns its movie; QLabel only points at the movie it shows, so the movie must live
    // as long as it is set.
    std::unique_ptr<QMovie> movie;

protected:
    // Accepting the press makes the matching release come to this widget.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        if (onClick && rect().contains(e->position().toPoint()))
            onClick();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        e->accept();
        if (onDblClick)
            onDblClick();
    }
};

// ---- FormView ------------------------------------------------------------------

FormView::FormView(Form& form, const LayoutScaling& scaling)
    : form_(form)
    , scaling_(scaling)
{
    // Refreshes every clock pane each second; buildTree starts it at the first ClockPane.
    clock_.setInterval(1000);
    QObject::connect(&clock_, &QTimer::timeout, this, [this] { refreshClocks(); });
    // Texts change in runs (a language switch sets them all): one fit after.
    fit_.setSingleShot(true);
    // Starting a pending single-shot timer again restarts it, so many text changes in one pass of
    // the event loop lead to one fitToTexts.
    fit_.setInterval(0);
    QObject::connect(&fit_, &QTimer::timeout, this, [this] { fitToTexts(); });
}

FormView::~FormView()
{
    // The clock is stopped first so no tick reaches refreshClocks during destruction; the window
    // then leaves the screen.
    clock_.stop();
    if (window_)
        window_->hide();
}

QWidget* FormView::window() const noexcept
{
    // Null until build() runs at the form's first showing.
    return window_.get();
}

QWidget* FormView::widgetFor(const Control& control) const noexcept
{
    // The form maps to the top-level window, while its controls live in client_; controls without
    // widgets (menus, timers, widgets not yet built) give nullptr.
    if (&control == &form_)
        return window_.get();
    const auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

Control* FormView::controlFor(const QWidget* widget) const noexcept
{
    // Climbs from the widget through its parents to the first mapped one, so a combo box's inner
    // line edit resolves to the combo's control.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const auto it = controls_.find(w);
        if (it != controls_.end())
            return it->second;
        // The window itself is not in controls_ (client_ stands for the form), so the climb stops
        // there and reports no control.
        if (w == window_.get())
            return nullptr;
    }
    return nullptr;
}

// Runs once, from changed() when the form first becomes visible; until then no widget exists and
// every change notice is dropped.
void FormView::build()
{
    built_ = true;
    window_ = std::make_unique<FormWindow>();
    window_->onCloseRequest = [this] { form_.userClose(); };
    window_->onDialogKey = [this](char32_t key) { return form_.userDialogKey(key); };
    // Moves by the user or the window manager; the view's own moves come
    // back with the position the form already has.
    window_->onMoved = [this] {
        // Moves made while syncing_ is raised, or while hidden, are the view's own and are not
        // reported.
        if (syncing_ > 0 || !window_->isVisible())
            return;
        const QPoint at = window_->pos(); // the frame's corner, as the bounds
        form_.userMoved(at.x(), at.y());
    };
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(window_.get());
    // A non-native menu bar stays inside the window, where the layout counts its height above the
    // client area.
    menuBar_->setNativeMenuBar(false);
    layout->setMenuBar(menuBar_);
    client_ = new QWidget(window_.get());
    // Clicks on the bare client area reach eventFilter, which maps client_ to the form.
    client_->installEventFilter(this);
    layout->addWidget(client_);
    // client_ stands for the form, so controlFor of any unmapped child widget ends at the form.
    controls_[client_] = &form_;
    for (Control& c : form_.children())
        buildTree(c, client_);
    rebuildMenu();
    // Visible is not in this list: changed(), which called build(), applies it straight after.
    for (Property p : {Property::Caption, Property::Bounds, Property::Colour, Property::Font,
                       Property::Alpha, Property::Style, Property::Enabled}) {
        applyForm(p);
    }
    // Bars are placed against the client size that Bounds has just set.
    for (Control& c : form_.children()) {
        if (c.kind() == Kind::StatusBar || c.kind() == Kind::ToolBar)
            placeBar(c);
    }
    refreshClocks();
    // The first fit runs directly, not through fit_, so the window has its final size before it is
    // first shown.
    fitToTexts();
}

// ---- scaling -----------------------------------------------------------------

int FormView::scaled(int designed) const
{
    // Rounds to the nearest pixel: 75 at scale 1.25 is 93.75, giving 94.
    return static_cast<int>(std::lround(designed * scale_));
}

QRect FormView::scaled(const Rect& designed) const
{
    // Edges are scaled, not sizes, so neighbours stay adjacent.
    const int left = scaled(designed.left);
    const int top = scaled(designed.top);
    return {left, top, scaled(designed.left + designed.width) - left,
            scaled(designed.top + designed.height) - top};
}

double FormView::fittingScale() const
{
    // Only FitFont scales, and only once a window exists; otherwise design pixels are used as they
    // are.
    if (scaling_ != LayoutScaling::FitFont || !window_)
        return 1.0;
    // Pixels, not points: a desktop that sets a higher dpi for its fonts
    // enlarges the texts but not the logical pixels of the layout.
    double factor = std::max(1.0, QFontInfo(window_->font()).pixelSize() / kDesignFontPixels);
    for (const auto& [control, widget] : widgets_) {
        // Hidden controls are skipped, but progress bars are measured whether shown or not.
        if (!control->visible() && control->kind() != Kind::ProgressBar)
            continue;
        const QSize room = textRoom(*widget);
        if (room.width() <= 0 && room.height() <= 0)
            continue;
        int width = control->width();
        int height = control->height();
        const Control* parent = control->parent();
        // Panes take the height of their status bar and buttons the toolbar's height less 2, the
        // heights layoutBar gives them, not their own height field.
        if (parent != nullptr && parent->kind() == Kind::StatusBar) {
            height = parent->height() > 0 ? parent->height() : kDefaultStatusHeight;
        } else if (parent != nullptr && parent->kind() == Kind::ToolBar) {
            height = (parent->height() > 0 ? parent->height() : kDefaultToolBarHeight) - 2;
        }
        // The largest need wins: a 60×20 text in a 50×16 control gives max(1.2, 1.25) = 1.25.
        if (width > 0)
            factor = std::max(factor, room.width() / static_cast<double>(width));
        if (height > 0)
            factor = std::max(factor, room.height() / static_cast<double>(height));
    }
    // A little over, so rounding never takes a pixel from a text.
    return factor > 1.0 ? factor * 1.02 : 1.0;
}

void FormView::scheduleFit()
{
    // Nothing is scheduled before build(), which fits once itself.
    if (scaling_ == LayoutScaling::FitFont && built_)
        fit_.start();
}

void FormView::fitToTexts()
{
    const double factor = fittingScale();
    // Changes under 0.005 are ignored so small ripples in measured text do not place everything
    // again.
    if (std::abs(factor - scale_) < 0.005)
        return;
    scale_ = factor;
    // The lambda sits in a std::function so it can call itself; parents are placed before their
    // children.
    const std::function<void(Control&)> place = [&](Control& control) {
        for (Control& child : control.children()) {
            apply(child, Property::Bounds);
            place(child);
        }
    };
    place(form_);
    // The form last: client size, bars and the window itself.
    applyForm(Property::Bounds);
}

void FormView::buildTree(Control& control, QWidget* parentWidget)
{
    // Menu items are not given a widget here, nor are their children or a timer's children.
    if (control.kind() == Kind::MainMenu || control.kind() == Kind::MenuItem ||
        control.kind() == Kind::Timer) {
        return; // menus are built by rebuildMenu; timers have no widget
    }
    QWidget* widget = createWidget(control, parentWidget);
    if (widget == nullptr)
        return;
    // Both maps are filled before the children are built, so their lookups already find this
    // widget.
    widgets_[&control] = widget;
    controls_[widget] = &control;
    for (Control& child : control.children())
        buildTree(child, widget);
    // Properties are applied after the children exist, so layoutBar for a bar finds its panes'
    // widgets.
    applyAll(control);
    if (control.kind() == Kind::StatusBar || control.kind() == Kind::ToolBar)
        layoutBar(control);
    if (control.kind() == Kind::ClockPane && !clock_.isActive())
        clock_.start();
}

QWidget* FormView::createWidget(Control& control, QWidget* parentWidget)
{
    // The lambdas below keep this raw pointer; each connection uses its widget as context, so Qt
    // removes it when the widget dies, and destroying() cuts it earlier.
    Control* c = &control;
    switch (control.kind()) {
    case Kind::GroupBox: return new QGroupBox(parentWidget);
    case Kind::Panel: {
        auto* f = new QFrame(parentWidget);
        f->setFrameShape(QFrame::StyledPanel);
        return f;
    }
    case Kind::Bevel: {
        auto* f = new QFrame(parentWidget);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    }
    case Kind::Label:
    case Kind::StatusPane:
    case Kind::ClockPane: {
        auto* l = new QLabel(parentWidget);
        l->setTextFormat(Qt::PlainText);
        if (control.kind() != Kind::Label) {
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            l->setContentsMargins(3, 0, 3, 0);
        }
        // Labels and panes are filtered for clicks and double clicks.
        l->installEventFilter(this);
        return l;
    }
    case Kind::Edit:
    case Kind::MaskEdit: {
        auto* e = new QLineEdit(parentWidget);
        // The filter hands keys to the control (filterEditKey) before Qt's line edit sees them.
        e->installEventFilter(this);
        if (control.kind() == Kind::MaskEdit) {
            // No context menu, dragging or dropping, so a mask edit's text changes only through
            // keys the filter passes to the control.
            e->setContextMenuPolicy(Qt::NoContextMenu);
            e->setDragEnabled(false);
            e->setAcceptDrops(false);
        }
        // Changes that get past the key filter: a mask edit always refuses them, and an Edit
        // refuses only text that is over maxLength and longer than before. With maxLength 5, text
        // of 7 shrinking to 6 is still accepted.
        QObject::connect(e, &QLineEdit::textEdited, e, [this, c, e](const QString& text) {
            if (syncing_ > 0)
                return;
            auto& edit = static_cast<Edit&>(*c);
            const std::string utf8 = text.toStdString();
            const int newLength = toCodePoints(text, static_cast<int>(text.size()));
            const bool tooLong =
                edit.maxLength() > 0 && newLength > edit.maxLength() && newLength > edit.length();
            if (c->kind() == Kind::MaskEdit || tooLong) {
                apply(*c, Property::Text); // refused: show the control's text again
                return;
            }
            // The caret goes to the control in code points, not Qt's UTF-16 units.
            edit.userEdited(utf8, toCodePoints(text, e->cursorPosition()));
        });
        // Copies Qt's selection or caret into the control in code points.
        const auto syncSelection = [this, c, e] {
            if (syncing_ > 0)
                return;
            auto& edit = static_cast<Edit&>(*c);
            const QString text = e->text();
            // The control's change notice may write back into this same box; the raised counter
            // keeps any signal that causes from reaching the model again.
            ++syncing_;
            if (e->hasSelectedText()) {
                const int start = toCodePoints(text, static_cast<int>(e->selectionStart()));
                const int end = toCodePoints(text, static_cast<int>(e->selectionEnd()));
                edit.setSelStart(start);
                edit.setSelLength(end - start);
            } else {
                // Without a selection only the caret becomes the start.
                edit.setSelStart(toCodePoints(text, e->cursorPosition()));
            }
            --syncing_;
        };
        QObject::connect(e, &QLineEdit::cursorPositionChanged, e, syncSelection);
        QObject::connect(e, &QLineEdit::selectionChanged, e, syncSelection);
        return e;
    }
    case Kind::ComboBox: {
        auto& combo = static_cast<ComboBox&>(control);
        auto* cb = new QComboBox(parentWidget);
        // Only the DropDown style has an editable text box; other styles choose from the list
        // alone.
        cb->setEditable(combo.style() == ComboBox::Style::DropDown);
        // Enter does not add the typed text to the list.
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->installEventFilter(this);
        wireComboEdit(control, *cb);
        // activated fires only on a user's choice, not when apply() sets the index.
        QObject::connect(cb, &QComboBox::activated, cb, [this, c](int index) {
            if (syncing_ > 0)
                return;
            static_cast<ComboBox&>(*c).userSelect(index);
            // The control may reject or change the choice, so the widget is rewritten from the
            // model.
            apply(*c, Property::Text); // the widget may show another text than the control
        });
        return cb;
    }
    case Kind::CheckBox: {
        auto* b = new QCheckBox(parentWidget);
        // Qt has already toggled the box; the model decides the state, and Checked is then applied
        // back from it.
        QObject::connect(b, &QCheckBox::clicked, b, [this, c] {
            if (syncing_ > 0)
                return;
            c->userClick();
            apply(*c, Property::Checked);
        });
        return b;
    }
    case Kind::Button: {
        auto* b = new QPushButton(parentWidget);
        QObject::connect(b, &QPushButton::clicked, b, [this, c] {
            if (syncing_ > 0)
                return;
            c->userClick();
        });
        return b;
    }
    case Kind::Memo: {
        auto* m = new QPlainTextEdit(parentWidget);
        // textChanged also fires for programmatic changes; apply() blocks the widget's signals and
        // raises syncing_, so only user edits get through.
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [this, c, m] {
            if (syncing_ > 0)
                return;
            static_cast<Memo&>(*c).userEdited(m->toPlainText().toStdString());
        });
        return m;
    }
    case Kind::StatusBar:
    case Kind::ToolBar: {
        auto* w = new QWidget(parentWidget);
        // Bars are plain filled widgets; layoutBar places their children.
        w->setAutoFillBackground(true);
        return w;
    }
    case Kind::ProgressBar: {
        auto* p = new QProgressBar(parentWidget);
        // The control reports a percentage, hence the fixed 0–100 range.
        p->setRange(0, 100);
        p->setTextVisible(true);
        return p;
    }
    case Kind::Lamp: return new LampWidget(parentWidget);
    case Kind::ToolButton: {
        auto* b = new QToolButton(parentWidget);
        b->setFocusPolicy(Qt::NoFocus); // the edit box keeps the focus
        // The button is drawn flat until the pointer is over it.
        b->setAutoRaise(true);
        QObject::connect(b, &QToolButton::clicked, b, [this, c] {
            if (syncing_ > 0)
                return;
            c->userClick();
        });
        return b;
    }
    case Kind::Picture: {
        auto* p = new PictureWidget(parentWidget);
        // Picture clicks come from PictureWidget's own mouse handling, not from the event filter.
        p->onClick = [c] { c->userClick(); };
        p->onDblClick = [c] { c->userDblClick(); };
        return p;
    }
    // These kinds get no widget; buildTree skips a nullptr.
    case Kind::Form:
    case Kind::MainMenu:
    case Kind::MenuItem:
    case Kind::Timer: break;
    }
    return nullptr;
}

// Runs at creation and on every Style change; a line edit exists only while the combo is editable.
void FormView::wireComboEdit(Control& control, QComboBox& cb)
{
    QLineEdit* line = cb.lineEdit();
    // The flag on the line edit keeps repeated calls from adding a second filter and connection.
    if (line == nullptr || line->property("varnelWired").toBool())
        return;
    line->setProperty("varnelWired", true);
    // Without a completer Qt does not finish the typed text on its own, so the control's text
    // alone counts.
    cb.setCompleter(nullptr);
    line->installEventFilter(this);
    Control* c = &control;
    QObject::connect(line, &QLineEdit::textEdited, &cb, [this, c](const QString& text) {
        if (syncing_ > 0)
            return;
        static_cast<ComboBox&>(*c).userEdited(text.toStdString());
    });
}

void FormView::applyAll(Control& control)
{
    // Bounds comes first and Visible last, so a widget is shown only when fully set; Items
    // precedes ItemIndex and Text so the index refers to loaded items.
    for (Property p :
         {Property::Bounds, Property::Caption, Property::Hint, Property::Font, Property::Colour,
          Property::Enabled, Property::Style, Property::Items, Property::ItemIndex, Property::Text,
          Property::MaxLength, Property::ReadOnly, Property::Selection, Property::Checked,
          Property::Lines, Property::Position, Property::Lit, Property::Image, Property::Visible}) {
        apply(control, p);
    }
}

// Entry point for model change notices.
void FormView::changed(Control& control, Property property)
{
    if (&control == &form_) {
        // The first showing of the form builds everything; form changes before that are dropped
        // because build() applies them all.
        if (property == Property::Visible && form_.visible() && !built_)
            build();
        if (built_)
            applyForm(property);
        return;
    }
    if (!built_)
        return;
    // Menu items and the main menu have actions, not widgets.
    if (control.kind() == Kind::MenuItem || control.kind() == Kind::MainMenu) {
        applyMenuItem(control);
        return;
    }
    apply(control, property);
    // Status texts (counters, results) change all the time: the window
    // follows the fixed texts only, and fits the status texts with them.
    if ((property == Property::Caption || property == Property::Items ||
         property == Property::Font || property == Property::Visible ||
         property == Property::Bounds) &&
        control.kind() != Kind::StatusPane && control.kind() != Kind::ClockPane) {
        scheduleFit();
    }
    // A pane or button that moves, shows, hides or gets a new caption makes its bar lay out again.
    if (Control* parent = control.parent();
        parent != nullptr &&
        (parent->kind() == Kind::StatusBar || parent->kind() == Kind::ToolBar) &&
        (property == Property::Bounds || property == Property::Visible ||
         property == Property::Caption)) {
        layoutBar(*parent);
    }
}

// Adds widgets for a control added after build(); before build() the whole tree is built at once.
void FormView::childAdded(Control& parent, Control& child)
{
    if (!built_)
        return;
    if (child.kind() == Kind::MenuItem || child.kind() == Kind::MainMenu) {
        // Any menu change rebuilds the whole menu.
        rebuildMenu();
        return;
    }
    // A child whose parent has no widget (under a menu or timer) gets none either.
    QWidget* parentWidget = &parent == &form_ ? client_ : widgetFor(parent);
    if (parentWidget == nullptr)
        return;
    buildTree(child, parentWidget);
    scheduleFit();
    if (parent.kind() == Kind::StatusBar || parent.kind() == Kind::ToolBar)
        layoutBar(parent);
    // A new bar directly on the form is docked against the client area.
    if (&parent == &form_ && (child.kind() == Kind::StatusBar || child.kind() == Kind::ToolBar))
        placeBar(child);
}

void FormView::destroying(Control& control)
{
    // Only the map entry goes; the QAction itself lives until the menu is rebuilt or the window
    // closes.
    if (const auto a = actions_.find(&control); a != actions_.end()) {
        actions_.erase(a);
        return; // the menu is rebuilt or dies with the window
    }
    const auto it = widgets_.find(&control);
    if (it == widgets_.end())
        return;
    QWidget* widget = it->second;
    widgets_.erase(it);
    controls_.erase(widget);
    // The widget may be inside one of its own signals: cut it loose now and
    // delete it from the event loop. Hiding it may move Qt's focus to a
    // sibling while parents are half destroyed, so nothing may reach the
    // model meanwhile.
    ++syncing_;
    // Removes every connection from the widget's signals, so the lambdas holding the control's
    // pointer can no longer run.
    widget->disconnect();
    widget->removeEventFilter(this);
    widget->hide();
    // Deletion waits for the event loop, so a signal still on the stack does not return into a
    // deleted widget.
    widget->deleteLater();
    --syncing_;
}

// QSignalBlocker stops signals but not events: moveEvent still calls onMoved, which the raised
// syncing_ silences.
void FormView::applyForm(Property property)
{
    FormWindow& w = *window_;
    const QSignalBlocker blocker(&w);
    ++syncing_;
    applyFormProperty(w, property);
    --syncing_;
}

void FormView::applyFormProperty(FormWindow& w, Property property)
{
    switch (property) {
    case Property::Caption: w.setWindowTitle(qs(form_.caption())); break;
    case Property::Bounds:
        // The client area takes the scaled design size, and the window is built around it.
        client_->setFixedSize(scaled(form_.clientWidth()), scaled(form_.clientHeight()));
        if (form_.borderStyle() == Form::BorderStyle::Sizeable) {
            // Sizeable windows get the default constraint and are resized once to fit; other
            // styles use SetFixedSize, which pins the window to its layout's size so the user
            // cannot resize it.
            w.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
            w.adjustSize();
        } else {
            w.layout()->setSizeConstraint(QLayout::SetFixedSize);
        }
        // Bars follow the new client size.
        for (Control& c : form_.children()) {
            if (c.kind() == Kind::StatusBar || c.kind() == Kind::ToolBar)
                placeBar(c);
        }
        // A hidden window is placed when it is shown.
        if (form_.visible())
            placeWindow();
        break;
    case Property::Colour:
        // The client area is filled only when the form has a colour; without one the theme shows
        // through.
        client_->setAutoFillBackground(form_.colour().has_value());
        if (form_.colour()) {
            // The whole window and every child: a theme's light text must
            // never meet this background.
            w.setPalette(lightPalette(qcolour(*form_.colour())));
        }
        break;
    case Property::Font:
        // The font changes only when a family or size is given, and then bold is set too;
        // otherwise the theme's font stays, even if bold is set.
        if (!form_.font().family.empty() || form_.font().pointSize > 0) {
            QFont f = w.font();
            if (!form_.font().family.empty())
                f.setFamily(qs(form_.font().family));
            if (form_.font().pointSize > 0)
                f.setPointSize(form_.font().pointSize);
            f.setBold(form_.font().bold);
            w.setFont(f);
        }
        break;
    case Property::Alpha:
        // alphaBlendValue runs 0–255: 128 gives an opacity of about 0.502.
        w.setWindowOpacity(form_.alphaBlend() ? form_.alphaBlendValue() / 255.0 : 1.0);
        break;
    case Property::Style:
    case Property::StayOnTop:
        // New flags can change the frame, so the size is applied again.
        updateWindowFlags();
        applyForm(Property::Bounds);
        break;
    case Property::Enabled: w.setEnabled(form_.enabled()); break;
    case Property::Visible:
        if (form_.visible()) {
            // A modal form blocks the whole application while shown.
            const Qt::WindowModality modality =
                form_.isModal() ? Qt::ApplicationModal : Qt::NonModal;
            // Qt takes a new modality only from a hidden window: a modeless
            // window turned modal is shown again where it is.
            if (w.isVisible() && w.windowModality() != modality)
                w.hide();
            if (!w.isVisible()) {
                w.setWindowModality(modality);
                placeWindow();
                w.show();
            }
            // A form already showing is brought to the front again.
            w.raise();
            w.activateWindow();
        } else {
            w.hide();
        }
        break;
    case Property::Focus:
        // Qt's focus moves to the active control's widget only when it lacks it.
        if (Control* focused = form_.activeControl()) {
            if (QWidget* fw = widgetFor(*focused); fw != nullptr && !fw->hasFocus())
                fw->setFocus(Qt::OtherFocusReason);
        }
        break;
    default: break;
    }
}

void FormView::updateWindowFlags()
{
    // BorderStyle::None keeps only the frameless hint: the window has no title bar or buttons.
    Qt::WindowFlags flags = Qt::Window;
    const Form::BorderIcons icons = form_.borderIcons();
    switch (form_.borderStyle()) {
    case Form::BorderStyle::None: flags |= Qt::FramelessWindowHint; break;
    case Form::BorderStyle::Dialog:
        // Dialogs replace the base flags and never get minimise or maximise buttons.
        flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (icons.systemMenu)
            flags |= Qt::WindowSystemMenuHint;
        break;
    case Form::BorderStyle::Single:
    case Form::BorderStyle::Sizeable:
        flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (icons.systemMenu)
            flags |= Qt::WindowSystemMenuHint;
        if (icons.minimise)
            flags |= Qt::WindowMinimizeButtonHint;
        // Maximising is offered only for sizeable windows.
        if (icons.maximise && form_.borderStyle() == Form::BorderStyle::Sizeable)
            flags |= Qt::WindowMaximizeButtonHint;
        // CustomizeWindowHint makes the window manager show only the buttons asked for.
        flags |= Qt::CustomizeWindowHint;
        break;
    }
    if (form_.stayOnTop())
        flags |= Qt::WindowStaysOnTopHint;
    const bool wasVisible = window_->isVisible();
    // Changing flags hides a visible window in Qt, so it is shown again; equal flags are left
    // alone.
    if (window_->windowFlags() != flags) {
        window_->setWindowFlags(flags);
        if (wasVisible)
            window_->show();
    }
}

void FormView::placeWindow()
{
    // The form has been placed by its position rule when it was shown.
    FormWindow& w = *window_;
    w.adjustSize();
    // The form's left and top are screen pixels and are not scaled; as with onMoved, they are the
    // frame's corner.
    w.move(form_.left(), form_.top());
}

void FormView::apply(Control& control, Property property)
{
    // Controls without widgets, and all controls before build(), are ignored.
    QWidget* widget = widgetFor(control);
    if (widget == nullptr)
        return;
    ++syncing_;
    const QSignalBlocker blocker(widget);
    // Properties shared by all kinds come first, then what is special to the widget type.
    applyCommon(control, *widget, property);
    switch (control.kind()) {
    case Kind::GroupBox:
        if (property == Property::Caption)
            static_cast<QGroupBox*>(widget)->setTitle(qs(control.caption()));
        break;
    case Kind::Bevel:
        if (property == Property::Bounds) {
            auto* f = static_cast<QFrame*>(widget);
            // Design heights of 3 or less draw a horizontal line and widths of 3 or less a
            // vertical one: 100×2 is a line, 100×50 a box.
            f->setFrameShape(control.height() <= 3  ? QFrame::HLine
                             : control.width() <= 3 ? QFrame::VLine
                                                    : QFrame::Box);
        }
        break;
    case Kind::Label:
    case Kind::StatusPane: {
        auto* l = static_cast<QLabel*>(widget);
        if (property == Property::Caption) {
            // Labels drop '&' marks; status panes show their caption unchanged.
            l->setText(control.kind() == Kind::Label ? withoutMarks(control.caption())
                                                     : qs(control.caption()));
            // A label with a zero width or height sizes itself to its text; applyCommon only moves
            // such labels.
            if (control.kind() == Kind::Label && (control.width() == 0 || control.height() == 0))
                l->adjustSize();
        }
        if (property == Property::Style) {
            // Label and StatusPane share this case, so the cast finds which one it is.
            if (auto* label = dynamic_cast<Label*>(&control)) {
                l->setAlignment(qalign(label->alignment()));
                l->setWordWrap(label->wordWrap());
            } else if (auto* pane = dynamic_cast<StatusPane*>(&control)) {
                l->setAlignment(qalign(pane->alignment()));
            }
        }
        break;
    }
    case Kind::ClockPane:
        if (property == Property::Style || property == Property::Caption) {
            // The clock text is worked out now; refreshClocks replaces it every second.
            static_cast<QLabel*>(widget)->setText(qs(static_cast<ClockPane&>(control).textNow()));
        }
        break;
    case Kind::Edit:
    case Kind::MaskEdit: {
        auto& edit = static_cast<Edit&>(control);
        auto* e = static_cast<QLineEdit*>(widget);
        if (property == Property::Text || property == Property::Selection) {
            // A mask edit shows editText from the mask, not its plain text.
            const QString shown = control.kind() == Kind::MaskEdit
                                      ? qs(static_cast<MaskEdit&>(control).editText())
                                      : qs(edit.text());
            // setText moves the caret and drops the selection, so it runs only when the text
            // differs; both are then set from the model.
            if (e->text() != shown)
                e->setText(shown);
            // Code points become UTF-16 units: in "😀ab", start 1 and length 1 become start 2 and
            // length 1.
            const int start = toUtf16(shown, edit.selStart());
            const int length = toUtf16(shown, edit.selStart() + edit.selLength()) - start;
            if (length > 0) {
                e->setSelection(start, length);
            } else if (e->cursorPosition() != start || e->hasSelectedText()) {
                e->setCursorPosition(start);
            }
        }
        if (property == Property::ReadOnly)
            e->setReadOnly(edit.readOnly());
        // A mask edit's Style change also rewrites its text, through the Text branch above.
        if (property == Property::Style && control.kind() == Kind::MaskEdit)
            apply(control, Property::Text);
        break;
    }
    case Kind::ComboBox: {
        auto& combo = static_cast<ComboBox&>(control);
        auto* cb = static_cast<QComboBox*>(widget);
        if (property == Property::Style) {
            cb->setEditable(combo.style() == ComboBox::Style::DropDown);
            // Turning editable creates a line edit, which is wired here.
            wireComboEdit(control, *cb);
        }
        const QSignalBlocker lineBlocker(cb->lineEdit());
        if (property == Property::Items) {
            // Clearing resets Qt's index, which the next step restores from the model.
            cb->clear();
            for (const std::string& item : combo.items())
                cb->addItem(qs(item));
        }
        if (property == Property::Items || property == Property::ItemIndex ||
            property == Property::Text || property == Property::Style) {
            if (cb->currentIndex() != combo.itemIndex())
                cb->setCurrentIndex(combo.itemIndex());
            if (cb->isEditable() && cb->lineEdit()->text() != qs(combo.text())) {
                // The caret is kept, clipped to the new text: at 8, with a new text of 5 units, it
                // ends at 5.
                const int cursor = cb->lineEdit()->cursorPosition();
                cb->lineEdit()->setText(qs(combo.text()));
                cb->lineEdit()->setCursorPosition(
                    std::min(cursor, static_cast<int>(cb->lineEdit()->text().size())));
            }
        }
        break;
    }
    case Kind::CheckBox: {
        auto* b = static_cast<QCheckBox*>(widget);
        if (property == Property::Caption)
            b->setText(qs(control.caption()));
        if (property == Property::Checked)
            b->setChecked(static_cast<CheckBox&>(control).checked());
        break;
    }
    case Kind::Button: {
        auto* b = static_cast<QPushButton*>(widget);
        if (property == Property::Caption)
            b->setText(qs(control.caption()));
        if (property == Property::Style)
            b->setDefault(static_cast<Button&>(control).isDefault());
        break;
    }
    case Kind::Memo: {
        auto& memo = static_cast<Memo&>(control);
        auto* m = static_cast<QPlainTextEdit*>(widget);
        // Setting an equal text would still reset the caret, so only a different text is written.
        if (property == Property::Lines && m->toPlainText() != qs(memo.text()))
            m->setPlainText(qs(memo.text()));
        if (property == Property::ReadOnly)
            m->setReadOnly(memo.readOnly());
        if (property == Property::Style) {
            const auto bars = memo.scrollBars();
            const bool v = bars == Memo::ScrollBars::Vertical || bars == Memo::ScrollBars::Both;
            const bool h = bars == Memo::ScrollBars::Horizontal || bars == Memo::ScrollBars::Both;
            m->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            m->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            // Horizontal scrolling turns line wrapping off; otherwise lines wrap at the widget's
            // width.
            m->setLineWrapMode(h ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        }
        break;
    }
    case Kind::ProgressBar:
        if (property == Property::Position)
            static_cast<QProgressBar*>(widget)->setValue(
                static_cast<ProgressBar&>(control).percent());
        break;
    case Kind::Lamp:
        if (property == Property::Lit) {
            auto* lamp = static_cast<LampWidget*>(widget);
            lamp->colour = qcolour(static_cast<Lamp&>(control).currentColour());
            // update() schedules a repaint with the new colour.
            lamp->update();
        }
        break;
    case Kind::ToolButton: {
        auto* b = static_cast<QToolButton*>(widget);
        if (property == Property::Caption)
            b->setText(withoutMarks(control.caption()));
        if (property == Property::Image) {
            const QImage image = toQImage(static_cast<ToolButton&>(control).image());
            // A null image leaves a text-only button; an image puts the text beneath it.
            b->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
            b->setToolButtonStyle(image.isNull() ? Qt::ToolButtonTextOnly
                                                 : Qt::ToolButtonTextUnderIcon);
        }
        break;
    }
    case Kind::Picture: {
        auto& picture = static_cast<Picture&>(control);
        auto* p = static_cast<PictureWidget*>(widget);
        if (property == Property::Image) {
            // The previous movie and picture are dropped before the new file is loaded.
            p->movie.reset();
            p->clear();
            if (!picture.imageFile().empty()) {
                const QString path = QString::fromStdString(picture.imageFile().string());
                auto movie = std::make_unique<QMovie>(path);
                // Files with more than one frame play as a movie; a single frame, or a file the
                // movie cannot read, loads as a plain pixmap from the same path.
                if (movie->isValid() && movie->frameCount() > 1) {
                    p->setMovie(movie.get());
                    if (picture.animated())
                        movie->start();
                    p->movie = std::move(movie);
                } else {
                    p->setPixmap(QPixmap(path));
                }
            }
        }
        if (property == Property::Image || property == Property::Frame) {
            // Without a file the picture shows the control's current frame from memory, on every
            // Frame change.
            if (picture.imageFile().empty()) {
                const QImage image = toQImage(picture.currentFrame());
                p->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
            }
        }
        if (property == Property::Style) {
            // Stretching fills the label; otherwise the picture keeps its size and sits centred or
            // top-left.
            p->setScaledContents(picture.stretch());
            p->setAlignment(picture.centre() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
            if (p->movie) {
                if (picture.animated()) {
                    p->movie->start();
                } else {
                    p->movie->stop();
                }
            }
        }
        break;
    }
    default: break;
    }
    --syncing_;
}

void FormView::applyCommon(Control& control, QWidget& widget, Property property)
{
    switch (property) {
    case Property::Bounds:
        // The form has no parent and is placed by applyForm; children of bars are placed by
        // layoutBar, except progress bars, which keep their own bounds inside the bar.
        if (control.parent() != nullptr && control.parent()->kind() != Kind::StatusBar &&
            control.parent()->kind() != Kind::ToolBar) {
            if (control.kind() == Kind::StatusBar || control.kind() == Kind::ToolBar) {
                placeBar(control);
            } else if (!(control.kind() == Kind::Label &&
                         (control.width() == 0 || control.height() == 0))) {
                widget.setGeometry(scaled(control.bounds()));
            } else {
                // Self-sizing labels are moved but keep the size adjustSize gave them.
                widget.move(scaled(control.left()), scaled(control.top()));
            }
        } else if (control.kind() == Kind::ProgressBar) {
            widget.setGeometry(scaled(control.bounds()));
        }
        break;
    case Property::Visible:
        widget.setVisible(control.visible());
        if (control.kind() == Kind::ProgressBar && control.visible())
            widget.raise();
        break;
    case Property::Enabled: widget.setEnabled(control.enabled()); break;
    case Property::Hint: widget.setToolTip(qs(control.hint())); break;
    case Property::Font: {
        const Font& font = control.font();
        // Starting from the parent's font lets unset family and size inherit; bold is always set
        // from the control.
        QFont f = widget.parentWidget() != nullptr ? widget.parentWidget()->font() : widget.font();
        if (!font.family.empty())
            f.setFamily(qs(font.family));
        if (font.pointSize > 0)
            f.setPointSize(font.pointSize);
        f.setBold(font.bold);
        widget.setFont(f);
        // A text colour is set for every group, the disabled one included.
        if (font.colour) {
            QPalette pal = widget.palette();
            pal.setColor(QPalette::WindowText, qcolour(*font.colour));
            pal.setColor(QPalette::Text, qcolour(*font.colour));
            widget.setPalette(pal);
        }
        break;
    }
    case Property::Colour:
        if (control.colour()) {
            const QColor background = qcolour(*control.colour());
            QPalette pal = widget.palette();
            pal.setColor(QPalette::Window, background);
            pal.setColor(QPalette::Base, background);
            // Its text keeps to what it is drawn on, whatever the theme.
            if (!control.font().colour) {
                // Text is black on light backgrounds and white on dark ones, in the Active and
                // Inactive groups only, so disabled text keeps its own colour.
                const QColor text = background.lightnessF() > 0.5f ? Qt::black : Qt::white;
                for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                    pal.setColor(group, QPalette::WindowText, text);
                    pal.setColor(group, QPalette::Text, text);
                }
            }
            widget.setPalette(pal);
            // Without a colour nothing is changed or reset.
            widget.setAutoFillBackground(true);
        }
        break;
    default: break;
    }
}

void FormView::placeBar(Control& bar)
{
    QWidget* widget = widgetFor(bar);
    if (widget == nullptr || client_ == nullptr)
        return;
    const int clientWidth = scaled(form_.clientWidth());
    const int clientHeight = scaled(form_.clientHeight());
    // A bar with its own width keeps its own rectangle, taking 22 design pixels of height when its
    // height is 0.
    if (bar.width() > 0) {
        widget->setGeometry(scaled(Rect{bar.left(), bar.top(), bar.width(),
                                        bar.height() > 0 ? bar.height() : kDefaultStatusHeight}));
    } else if (bar.kind() == Kind::StatusBar) {
        const int h = scaled(bar.height() > 0 ? bar.height() : kDefaultStatusHeight);
        // A status bar spans the bottom of the client area: a 400×300 client at scale 1 with
        // height 0 gives (0, 278, 400, 22).
        widget->setGeometry(0, clientHeight - h, clientWidth, h);
    } else {
        // A toolbar spans the full width at its own top, 40 design pixels high when its height is
        // 0.
        widget->setGeometry(0, scaled(bar.top()), clientWidth,
                            scaled(bar.height() > 0 ? bar.height() : kDefaultToolBarHeight));
    }
    layoutBar(bar);
}

void FormView::layoutBar(Control& bar)
{
    QWidget* barWidget = widgetFor(bar);
    if (barWidget == nullptr)
        return;
    const int barWidth = barWidget->width();
    const int barHeight = barWidget->height();
    if (bar.kind() == Kind::StatusBar) {
        int fixed = 0;
        int stretching = 0;
        for (Control& pane : bar.children()) {
            if (pane.kind() == Kind::ProgressBar || !pane.visible())
                continue;
            if (pane.width() > 0) {
                fixed += scaled(pane.width());
            } else {
                ++stretching;
            }
        }
        // Panes with a width keep it and the others share the rest equally: in a 300-pixel bar
        // with panes of 100, 0 and 0, each stretching pane gets 100. Pixels left by integer
        // division stay empty at the right, and too many fixed widths leave stretching panes 0
        // wide.
        const int stretchWidth = stretching > 0 ? std::max(0, barWidth - fixed) / stretching : 0;
        int x = 0;
        for (Control& pane : bar.children()) {
            QWidget* w = widgetFor(pane);
            if (w == nullptr || pane.kind() == Kind::ProgressBar || !pane.visible())
                continue;
            const int width = pane.width() > 0 ? scaled(pane.width()) : stretchWidth;
            // Panes fill the bar's height and follow each other without gaps.
            w->setGeometry(x, 0, width, barHeight);
            x += width;
        }
        for (Control& pane : bar.children()) {
            if (pane.kind() == Kind::ProgressBar) {
                // Progress bars keep their own bounds and are raised above the panes.
                if (QWidget* w = widgetFor(pane))
                    w->raise();
            }
        }
        return;
    }
    // Toolbar buttons start 2 scaled pixels in, sit 1 pixel below the top and are 2 pixels shorter
    // than the bar.
    int x = scaled(2);
    for (Control& button : bar.children()) {
        QWidget* w = widgetFor(button);
        if (w == nullptr || !button.visible())
            continue;
        const int width = button.width() > 0 ? scaled(button.width())
                                             : std::max(scaled(23), w->sizeHint().width());
        w->setGeometry(x, 1, width, barHeight - 2);
        x += width;
    }
}

void FormView::rebuildMenu()
{
    if (menuBar_ == nullptr)
        return;
    menuBar_->clear();
    // menus_ holds only the top-level menus; submenus belong to their parent menu and go with it.
    for (QMenu* m : menus_)
        delete m;
    menus_.clear();
    actions_.clear();
    // Only the first MainMenu among the form's children is shown; without one the bar is hidden.
    MainMenu* mainMenu = nullptr;
    for (Control& c : form_.children()) {
        if (c.kind() == Kind::MainMenu) {
            mainMenu = static_cast<MainMenu*>(&c);
            break;
        }
    }
    menuBar_->setVisible(mainMenu != nullptr && mainMenu->visible());
    if (mainMenu == nullptr)
        return;
    for (Control& item : mainMenu->children()) {
        if (item.kind() != Kind::MenuItem)
            continue;
        auto& mi = static_cast<MenuItem&>(item);
        QAction* action = nullptr;
        // A top item with children opens a menu; one without children acts directly when clicked.
        if (!mi.children().empty()) {
            auto* menu = new QMenu(qs(mi.caption()), menuBar_);
            menus_.push_back(menu);
            action = menuBar_->addMenu(menu);
            addMenuItems(mi, menu);
        } else {
            action = menuBar_->addAction(qs(mi.caption()));
            Control* c = &item;
            QObject::connect(action, &QAction::triggered, menuBar_, [c] { c->userClick(); });
        }
        actions_[&item] = action;
        applyMenuItem(item);
    }
}

// Recursively fills a menu, registering every item in actions_ so applyMenuItem finds it later.
void FormView::addMenuItems(Control& parent, QMenu* menu)
{
    for (Control& item : parent.children()) {
        if (item.kind() != Kind::MenuItem)
            continue;
        auto& mi = static_cast<MenuItem&>(item);
        QAction* action = nullptr;
        if (mi.isSeparator()) {
            action = menu->addSeparator();
        } else if (!mi.children().empty()) {
            QMenu* sub = menu->addMenu(qs(mi.caption()));
            action = sub->menuAction();
            addMenuItems(mi, sub);
        } else {
            action = menu->addAction(qs(mi.caption()));
            Control* c = &item;
            QObject::connect(action, &QAction::triggered, menu, [c] { c->userClick(); });
        }
        actions_[&item] = action;
        applyMenuItem(item);
    }
}

void FormView::applyMenuItem(Control& item)
{
    if (item.kind() == Kind::MainMenu) {
        if (menuBar_ != nullptr)
            menuBar_->setVisible(item.visible());
        return;
    }
    const auto it = actions_.find(&item);
    if (it == actions_.end())
        return;
    QAction* action = it->second;
    auto& mi = static_cast<MenuItem&>(item);
    // Separators keep no text; every other field still applies to them.
    if (!mi.isSeparator())
        action->setText(qs(mi.caption()));
    action->setVisible(mi.visible());
    action->setEnabled(mi.enabled());
    action->setStatusTip(qs(mi.hint()));
    action->setToolTip(qs(mi.hint()));
    // An item becomes checkable when first checked and stays so, so unchecking can show it
    // cleared; items never checked stay plain.
    if (mi.checked() || action->isCheckable()) {
        action->setCheckable(true);
        action->setChecked(mi.checked());
    }
}

void FormView::refreshClocks()
{
    // Every widget is searched on each tick, since clock panes are not kept apart.
    for (auto& [control, widget] : widgets_) {
        if (control->kind() == Kind::ClockPane) {
            static_cast<QLabel*>(widget)->setText(
                qs(static_cast<const ClockPane*>(control)->textNow()));
        }
    }
}

// Returns true when the control took the key, which Qt then never sees; the control's text changes
// come back to the widget through apply().
bool FormView::filterEditKey(Control& control, QEvent& event)
{
    auto& key = static_cast<QKeyEvent&>(event);
    auto& edit = static_cast<Edit&>(control);
    const bool masked = control.kind() == Kind::MaskEdit;
    if (key.matches(QKeySequence::Paste)) {
        // Pasting goes to the control as clipboard text, not through Qt's line edit.
        edit.userPaste(QGuiApplication::clipboard()->text().toStdString());
        return true;
    }
    if (masked && (key.matches(QKeySequence::Cut) || key.matches(QKeySequence::Undo) ||
                   key.matches(QKeySequence::Redo) || key.key() == Qt::Key_Delete)) {
        // For a mask edit these keys do nothing.
        return true; // the mask decides what editing means
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        edit.userKey(U'\r');
        return true;
    }
    if (key.key() == Qt::Key_Escape) {
        edit.userKey(U'\x1b');
        return true;
    }
    if (key.key() == Qt::Key_Backspace) {
        edit.userKey(U'\b');
        return true;
    }
    // Shortcuts with Ctrl, Alt or Meta, such as copying or selecting all, stay with Qt.
    if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return false;
    const QString text = key.text();
    // Keys with no text or a control character (arrows, Home, Tab) stay with Qt for caret movement
    // and focus.
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return false;
    // Printable text goes to the control one code point at a time: a key giving "é" makes one
    // userKey(0xE9).
    for (char32_t cp : text.toStdU32String())
        edit.userKey(cp);
    return true;
}

bool FormView::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // controlFor climbs from inner widgets, so a combo's line edit is handled as the combo.
    Control* control = widget != nullptr ? controlFor(widget) : nullptr;
    if (control == nullptr)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (control->kind() == Kind::Edit || control->kind() == Kind::MaskEdit)
            return filterEditKey(*control, *event);
        // A combo passes only Enter and Escape to its control; other keys work in Qt as usual.
        if (control->kind() == Kind::ComboBox) {
            auto& key = static_cast<QKeyEvent&>(*event);
            if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
                static_cast<ComboBox*>(control)->userKey(U'\r');
                return true;
            }
            if (key.key() == Qt::Key_Escape) {
                static_cast<ComboBox*>(control)->userKey(U'\x1b');
                return true;
            }
        }
        return false;
    // Double clicks on panes, labels and the client area are taken from Qt and handed to the
    // control.
    case QEvent::MouseButtonDblClick:
        if (control->kind() == Kind::StatusPane || control->kind() == Kind::ClockPane ||
            control->kind() == Kind::Label || control == &form_) {
            control->userDblClick();
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (control->kind() == Kind::StatusPane || control->kind() == Kind::Label ||
            control == &form_) {
            // The release still goes on to Qt after the control's click; clock panes get double
            // clicks here but no single click.
            control->userClick();
        }
        return false;
    default: return false;
    }
}

} // namespace varnel::tk
