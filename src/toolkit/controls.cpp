/*
 * Implements the setters and simulated user input of the toolkit's concrete controls. Nearly every
 * setter compares the new value with the stored one and returns early, so notify(Property::...)
 * runs only on a real change. User paths (userSelect, userKey, userEdited) first check
 * acceptsUserInput, run inside guarded and fire the handlers; ComboBox's programmatic setters only
 * notify. Memo sends every change through changeLines, the one place its onChange fires. Picture
 * steps its frames with a backend timer that restartAnimation starts and stopAnimation cancels,
 * the destructor included.
 */
#include "toolkit/controls.h"

#include <algorithm>
#include <ctime>

#include "toolkit/application.h"
#include "toolkit/form.h"
#include "toolkit/utf8.h"

namespace varnel::tk {

// ---- Label ------------------------------------------------------------------

void Label::setAlignment(Alignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    notify(Property::Style);
}

void Label::setWordWrap(bool wrap)
{
    if (wrap == wordWrap_)
        return;
    wordWrap_ = wrap;
    notify(Property::Style);
}

// ---- Memo -------------------------------------------------------------------

void Memo::changeLines(std::vector<std::string> lines)
{
    // Comparing whole vectors means setting identical lines runs neither notify nor onChange.
    if (lines == lines_)
        return;
    lines_ = std::move(lines);
    notify(Property::Lines);
    fire(onChange);
}

void Memo::setLines(std::vector<std::string> lines)
{
    changeLines(std::move(lines));
}

void Memo::addLine(std::string line)
{
    // Copies the lines so changeLines can compare old with new; the longer vector always differs,
    // so each addLine fires onChange.
    std::vector<std::string> lines = lines_;
    lines.push_back(std::move(line));
    changeLines(std::move(lines));
}

void Memo::clear()
{
    // On an already empty memo this is a no-op, since the empty vector equals lines_.
    changeLines({});
}

std::string Memo::text() const
{
    std::string out;
    // Puts '\n' only between lines, so ["a","b"] gives "a\nb", and one empty line gives "", the
    // same as no lines.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines_[i];
    }
    return out;
}

void Memo::setText(std::string_view text)
{
    std::vector<std::string> lines;
    // Empty text gives no lines rather than one empty line. A trailing '\n' gives a final empty
    // line: "a\r\nb\n" splits at 2 and 4, then substr(5) is "", giving ["a","b",""].
    if (!text.empty()) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('\n', start);
            std::string_view line = text.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start);
            // Only a single '\r' at the end of each piece is dropped; a '\r' anywhere else stays
            // in the line.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines.emplace_back(line);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    }
    changeLines(std::move(lines));
}

void Memo::setReadOnly(bool readOnly)
{
    if (readOnly == readOnly_)
        return;
    readOnly_ = readOnly;
    notify(Property::ReadOnly);
}

void Memo::setScrollBars(ScrollBars bars)
{
    if (bars == scrollBars_)
        return;
    scrollBars_ = bars;
    notify(Property::Style);
}

void Memo::userEdited(std::string_view text)
{
    // Read-only blocks only widget edits; setText from the program still works.
    if (!acceptsUserInput() || readOnly_)
        return;
    guarded([&] { setText(text); });
}

// ---- ComboBox ---------------------------------------------------------------

namespace {

// Folds only ASCII 'a'..'z'; other bytes, UTF-8 sequences included, must match exactly, and
// differing byte lengths fail at once.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

ComboBox::ComboBox(std::string name, Rect bounds, Style style)
    : Control(std::move(name), bounds)
    , style_(style)
{}

void ComboBox::setStyle(Style style)
{
    if (style == style_)
        return;
    style_ = style;
    // Switching to DropDownList forces the text back to the selected item (or empty); switching to
    // DropDown keeps the text as it is. Both properties are notified either way.
    if (style_ == Style::DropDownList)
        text_ = itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)] : "";
    notify(Property::Style);
    notify(Property::Text);
}

void ComboBox::setItems(std::vector<std::string> items)
{
    // Always notifies all three properties, even for identical items, and never fires onChange.
    items_ = std::move(items);
    itemIndex_ = -1;
    text_.clear();
    notify(Property::Items);
    notify(Property::ItemIndex);
    notify(Property::Text);
}

void ComboBox::addItem(std::string item)
{
    // Leaves itemIndex_ and text_ alone, so a text that now equals the new item stays unselected
    // until it changes again.
    items_.push_back(std::move(item));
    notify(Property::Items);
}

void ComboBox::clearItems()
{
    setItems({});
}

int ComboBox::indexOf(std::string_view item) const noexcept
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == item)
            return static_cast<int>(i);
    }
    return -1;
}

int ComboBox::matchingIndex(std::string_view text) const noexcept
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (equalIgnoringAsciiCase(items_[i], text))
            return static_cast<int>(i);
    }
    return -1;
}

void ComboBox::setItemIndex(int index)
{
    // An out-of-range index collapses to -1 before items_ is indexed: setItemIndex(5) with 3 items
    // clears the selection and the text.
    if (index < 0 || index >= itemCount())
        index = -1;
    const std::string text = index >= 0 ? items_[static_cast<std::size_t>(index)] : std::string();
    // The text is compared too because setDisplayText can make it drift from the selected item;
    // selecting the same index then restores the item's text.
    if (index == itemIndex_ && text == text_)
        return;
    itemIndex_ = index;
    text_ = text;
    notify(Property::ItemIndex);
    notify(Property::Text);
}

void ComboBox::setText(std::string_view text)
{
    const int match = matchingIndex(text);
    // An unmatched text selects nothing here, and the text becomes "" through setItemIndex(-1).
    if (style_ == Style::DropDownList) {
        setItemIndex(match);
        return;
    }
    // The text is stored as given: "com1" with item "COM1" at index 0 selects 0 while text() stays
    // "com1".
    if (match == itemIndex_ && text == text_)
        return;
    itemIndex_ = match;
    text_ = std::string(text);
    notify(Property::ItemIndex);
    notify(Property::Text);
}

void ComboBox::setDisplayText(std::string_view text)
{
    // DropDownList still goes through setText so the text stays an item; in DropDown itemIndex_ is
    // untouched, so text and selection can disagree.
    if (style_ == Style::DropDownList) {
        setText(text);
        return;
    }
    if (text == text_)
        return;
    text_ = std::string(text);
    notify(Property::Text);
}

void ComboBox::userSelect(int index)
{
    // The index is checked before guarded, so items_ below is indexed only in range.
    if (!acceptsUserInput() || index < 0 || index >= itemCount())
        return;
    guarded([&] {
        // Focus is taken even when the pick changes nothing; onChange fires only when the index or
        // the text differs.
        setFocus();
        if (index == itemIndex_ && text_ == items_[static_cast<std::size_t>(index)])
            return;
        setItemIndex(index);
        fire(onChange);
    });
}

void ComboBox::userTextChange(std::string text)
{
    // Fires onChange, unlike setText; callers make the acceptsUserInput check.
    if (style_ == Style::DropDownList || text == text_)
        return;
    text_ = std::move(text);
    // Rematches on every change, so typing "COM1" one character at a time selects the item only
    // when the last character arrives.
    itemIndex_ = matchingIndex(text_);
    notify(Property::ItemIndex);
    notify(Property::Text);
    fire(onChange);
}

void ComboBox::userKey(char32_t key)
{
    if (!acceptsUserInput())
        return;
    guarded([&] {
        setFocus();
        if (onKeyPress) {
            // Calls a copy so the running handler stays intact if it reassigns onKeyPress. The
            // handler may change key or set it to 0.
            KeyHandler handler = onKeyPress;
            handler(*this, key);
        }
        // Enter and Escape go to the form and never edit the text.
        if (key == U'\r' || key == U'\x1b') {
            if (Form* f = form())
                f->userDialogKey(key);
            return;
        }
        // 0 means the handler swallowed the key. acceptsUserInput is checked again because the
        // handler ran in between.
        if (key == 0 || !acceptsUserInput())
            return;
        // Edits code points, so Backspace removes one whole character, not one UTF-8 byte. Other
        // control characters are ignored, and in DropDownList userTextChange drops the result.
        std::u32string chars = utf8::decode(text_);
        if (key == U'\b') {
            if (chars.empty())
                return;
            chars.pop_back();
        } else if (key >= 0x20) {
            chars += key;
        } else {
            return;
        }
        userTextChange(utf8::encode(chars));
    });
}

void ComboBox::userType(std::string_view utf8Text)
{
    // Each code point goes through userKey separately, so onKeyPress and onChange run once per
    // character.
    for (char32_t ch : utf8::decode(utf8Text))
        userKey(ch);
}

void ComboBox::userEdited(std::string_view text)
{
    if (!acceptsUserInput())
        return;
    guarded([&] { userTextChange(std::string(text)); });
}

// ---- CheckBox, Button ---------------------------------------------------------

void CheckBox::setChecked(bool checked)
{
    if (checked == checked_)
        return;
    checked_ = checked;
    notify(Property::Checked);
}

void CheckBox::clicked()
{
    // Toggles first so onClick already sees the new state.
    setChecked(!checked_);
    fire(onClick);
}

void Button::clicked()
{
    fire(onClick);
    // modalResult_ is read after onClick, so the handler runs before the modal display ends and
    // can still change or clear the result.
    if (modalResult_ != ModalResult::None) {
        if (Form* f = form())
            f->setModalResult(modalResult_);
    }
}

// ---- status bar pieces --------------------------------------------------------

void StatusPane::setAlignment(Alignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    notify(Property::Style);
}

ClockPane::ClockPane(std::string name, Rect bounds, std::string format)
    : Control(std::move(name), bounds)
    , format_(std::move(format))
{}

void ClockPane::setFormat(std::string format)
{
    if (format == format_)
        return;
    format_ = std::move(format);
    notify(Property::Style);
}

std::string ClockPane::textAt(std::int64_t unixSeconds) const
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    ::tzset();
    localtime_r(&t, &local);
    char buffer[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is the pane's own setting, not outside input.
    const std::size_t n = std::strftime(buffer, sizeof buffer, format_.c_str(), &local);
#pragma GCC diagnostic pop
    // strftime returns 0 when the result does not fit in 128 bytes, and the pane text is then
    // empty.
    return std::string(buffer, n);
}

std::string ClockPane::textNow() const
{
    return textAt(static_cast<std::int64_t>(std::time(nullptr)));
}

void ProgressBar::setPercent(int percent)
{
    // Clamped before the comparison, so setPercent(150) at 100 notifies nothing.
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_)
        return;
    percent_ = percent;
    notify(Property::Position);
}

void Lamp::setLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    notify(Property::Lit);
}

void Lamp::setColours(Colour on, Colour off)
{
    if (on == onColour_ && off == offColour_)
        return;
    onColour_ = on;
    offColour_ = off;
    // Colour changes are reported as Lit because currentColour depends on both colours and the lit
    // state.
    notify(Property::Lit);
}

// ---- menus, tool bar ------------------------------------------------------------

void MenuItem::setChecked(bool checked)
{
    if (checked == checked_)
        return;
    checked_ = checked;
    notify(Property::Checked);
}

std::string MenuItem::plainCaption() const
{
    std::string out;
    const std::string& c = caption();
    // A single '&' is dropped and "&&" gives one '&': "Save &As" gives "Save As", "A&&B" gives
    // "A&B", and a trailing '&' disappears.
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == '&') {
            if (i + 1 < c.size() && c[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += c[i];
    }
    return out;
}

void MenuItem::clicked()
{
    // Separators and items with a submenu never fire onClick.
    if (isSeparator() || !children().empty())
        return;
    fire(onClick);
}

void ToolBar::setShowCaptions(bool show)
{
    if (show == showCaptions_)
        return;
    showCaptions_ = show;
    notify(Property::Style);
}

void ToolButton::setImage(Image image)
{
    if (image == image_)
        return;
    image_ = std::move(image);
    notify(Property::Image);
}

// ---- Picture ---------------------------------------------------------------------

Picture::Picture(std::string name, Rect bounds)
    : Control(std::move(name), bounds)
{}

Picture::~Picture()
{
    stopAnimation();
}

void Picture::setImage(Image image)
{
    // Goes through setFrames with the current interval, so it also clears any image file; one
    // frame never starts the timer.
    std::vector<Image> frames;
    frames.push_back(std::move(image));
    setFrames(std::move(frames), frameInterval_);
}

void Picture::setFrames(std::vector<Image> frames, int frameIntervalMs)
{
    frames_ = std::move(frames);
    file_.clear();
    // The interval is at least 1 ms, so 0 or a negative value never reaches startTimer.
    frameInterval_ = std::max(frameIntervalMs, 1);
    // New frames always start at frame 0, and the timer restarts with the new interval.
    frameIndex_ = 0;
    notify(Property::Image);
    restartAnimation();
}

void Picture::setImageFile(std::filesystem::path file)
{
    file_ = std::move(file);
    // Clearing the frames makes currentFrame return the empty image and keeps restartAnimation
    // from starting a timer.
    frames_.clear();
    frameIndex_ = 0;
    notify(Property::Image);
    restartAnimation();
}

const Image& Picture::currentFrame() const noexcept
{
    static const Image kNone;
    if (frames_.empty())
        return kNone;
    // The modulo keeps the index inside frames_ whatever frameIndex_ holds.
    return frames_[static_cast<std::size_t>(frameIndex_) % frames_.size()];
}

void Picture::setAnimated(bool animated)
{
    if (animated == animated_)
        return;
    animated_ = animated;
    notify(Property::Style);
    restartAnimation();
}

void Picture::setStretch(bool stretch)
{
    if (stretch == stretch_)
        return;
    stretch_ = stretch;
    notify(Property::Style);
}

void Picture::setCentre(bool centre)
{
    if (centre == centre_)
        return;
    centre_ = centre;
    notify(Property::Style);
}

void Picture::restartAnimation()
{
    // Stopping first leaves at most one timer per picture.
    stopAnimation();
    if (!animated_ || frames_.size() < 2)
        return;
    Application* app = Application::current();
    if (app == nullptr)
        return; // nothing drives frames without a loop
    // Each tick wraps the index: with 3 frames it goes 0, 1, 2, 0. The callback captures this, and
    // the destructor calls stopAnimation to cancel it.
    timerId_ = app->backend().startTimer(frameInterval_, [this] {
        frameIndex_ =
            static_cast<int>((static_cast<std::size_t>(frameIndex_) + 1) % frames_.size());
        notify(Property::Frame);
    });
}

void Picture::stopAnimation() noexcept
{
    // 0 means no timer. timerId_ returns to 0 even when no application exists to stop the timer.
    if (timerId_ == 0)
        return;
    if (Application* app = Application::current())
        app->backend().stopTimer(timerId_);
    timerId_ = 0;
}

} // namespace varnel::tk
