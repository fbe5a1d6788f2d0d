/*
 * Implements the top-level window of a control tree. Property setters notify only on a real
 * change. Showing places the form by position_ and fires onShow, and hiding fires onHide.
 * showModal runs the backend's nested loop until a modal result is set or the form hides. Closing
 * runs onCloseQuery and then onClose, and Enter or Escape press the reachable default or cancel
 * button. The focused control is kept in focused_, changed only through moveFocus and forgetFocus,
 * which the friend class Control can also call.
 */
#include "toolkit/form.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/controls.h"

namespace varnel::tk {

namespace {

// Collects in depth-first order, so tab order follows child order. Children of skipped controls
// are still searched.
void collectFocusable(const Control& node, std::vector<Control*>& out)
{
    for (Control& c : node.children()) {
        if (c.canFocus() && c.isShowing() && c.isEnabledInTree())
            out.push_back(&c);
        collectFocusable(c, out);
    }
}

// The first button in child order that answers the key and that the user
// can reach.
Button* dialogButton(const Control& node, char32_t key)
{
    // Searches in the same depth-first order, and the first match wins.
    for (Control& c : node.children()) {
        if (c.kind() == Kind::Button && c.isShowing() && c.isEnabledInTree()) {
            auto& button = static_cast<Button&>(c);
            if ((key == U'\r' && button.isDefault()) || (key == U'\x1b' && button.isCancel()))
                return &button;
        }
        if (Button* found = dialogButton(c, key))
            return found;
    }
    return nullptr;
}

} // namespace

Form::Form(std::string name, Rect bounds)
    : Control(std::move(name), bounds)
{
    isForm_ = true;
    // A form starts hidden and is shown only through show, showHidden or showModal.
    visible_ = false;
    if (Application* app = Application::current())
        app->registerForm(*this);
}

Form::~Form()
{
    // Children report their destruction while the form is still whole.
    while (!children_.empty())
        children_.pop_back();
    // focused_ is cleared only after the children are gone.
    focused_ = nullptr;
    if (Application* app = Application::current())
        app->unregisterForm(*this);
    observer_ = nullptr;
    isForm_ = false;
}

void Form::setClientSize(int width, int height)
{
    Rect b = bounds();
    b.width = width;
    b.height = height;
    setBounds(b);
}

void Form::setPosition(Position position)
{
    if (position == position_)
        return;
    position_ = position;
    notify(Property::Bounds);
}

void Form::setBorderStyle(BorderStyle style)
{
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    notify(Property::Style);
}

void Form::setBorderIcons(BorderIcons icons)
{
    if (icons == borderIcons_)
        return;
    borderIcons_ = icons;
    notify(Property::Style);
}

void Form::setAlphaBlend(bool on)
{
    if (on == alphaBlend_)
        return;
    alphaBlend_ = on;
    notify(Property::Alpha);
}

void Form::setAlphaBlendValue(std::uint8_t alpha)
{
    if (alpha == alpha_)
        return;
    alpha_ = alpha;
    notify(Property::Alpha);
}

void Form::setStayOnTop(bool onTop)
{
    if (onTop == stayOnTop_)
        return;
    stayOnTop_ = onTop;
    notify(Property::StayOnTop);
}

void Form::create()
{
    if (created_)
        return;
    created_ = true;
    fire(onCreate);
}

void Form::setVisible(bool visible)
{
    if (visible) {
        // Goes to showHidden, not show, so a form that is already visible is not raised.
        showHidden();
    } else {
        hide();
    }
}

void Form::show()
{
    if (visible_) {
        // Otherwise a window left behind another could never be brought back.
        bringToFront();
        return;
    }
    showHidden();
}

void Form::showHidden()
{
    if (visible_)
        return;
    // The form is placed before visible_ is set, so it appears already in position.
    placeForShowing();
    visible_ = true;
    shownOnce_ = true;
    notify(Property::Visible);
    fire(onShow);
}

void Form::placeForShowing()
{
    if (position_ == Position::Designed)
        return;
    Application* app = Application::current();
    if (app == nullptr)
        return;
    const Rect desktop = app->backend().desktopArea();
    Rect over = desktop;
    Form* reference = nullptr;
    if (position_ == Position::MainFormCentre)
        reference = app->mainForm();
    // OwnerCentre falls back to the main form when there is no owner.
    if (position_ == Position::OwnerCentre)
        reference = owner_ != nullptr ? owner_ : app->mainForm();
    // A hidden reference counts where it last stood; one never shown has no
    // place yet.
    if (reference != nullptr && reference != this &&
        (reference->visible() || reference->shownOnce_))
        over = reference->bounds();
    Rect placed = bounds();
    // For a reference at left 100 and width 800 with a form 400 wide, left is 100 + 200 = 300. A
    // result left of the desktop is pulled back to its edge; the right and bottom are not limited.
    placed.left = std::max(desktop.left, over.left + (over.width - placed.width) / 2);
    placed.top = std::max(desktop.top, over.top + (over.height - placed.height) / 2);
    setBounds(placed);
}

void Form::userMoved(int left, int top)
{
    Rect moved = bounds();
    moved.left = left;
    moved.top = top;
    setBounds(moved);
}

void Form::hide()
{
    if (!visible_)
        return;
    visible_ = false;
    notify(Property::Visible);
    fire(onHide);
}

void Form::bringToFront()
{
    ++raiseCount_;
    notify(Property::Visible);
}

ModalResult Form::showModal()
{
    // Re-entering would nest a second loop over the same form.
    if (modal_)
        throw std::logic_error("form '" + name() + "' is already shown modally");
    Application& app = Application::instance();
    modal_ = true;
    modalResult_ = ModalResult::None;
    try {
        show();
        while (visible_ && !app.terminated()) {
            // runModal returns once the predicate holds: a result is set, the form is hidden or
            // the application ends.
            app.backend().runModal(this, [this, &app] {
                return modalResult_ != ModalResult::None || !visible_ || app.terminated();
            });
            if (!visible_ || app.terminated())
                break;
            // A modal result was set: close through the handlers, which may
            // keep the form open.
            if (runCloseHandlers())
                break;
            // A refused close resets the result, so the loop waits for the next one.
            modalResult_ = ModalResult::None;
        }
    } catch (...) {
        // Even on an exception, the form leaves modality and is hidden before the exception
        // propagates.
        modal_ = false;
        hide();
        throw;
    }
    modal_ = false;
    hide();
    if (modalResult_ == ModalResult::None)
        modalResult_ = ModalResult::Cancel;
    return modalResult_;
}

void Form::setModalResult(ModalResult result)
{
    // Only stores the result. The modal loop's predicate picks it up, and outside showModal it
    // closes nothing.
    modalResult_ = result;
}

bool Form::runCloseHandlers()
{
    bool canClose = true;
    if (onCloseQuery) {
        // Handlers are called through copies, so they can reassign themselves safely.
        CloseQueryHandler query = onCloseQuery;
        query(*this, canClose);
    }
    if (!canClose)
        return false;
    CloseAction action = CloseAction::Hide;
    if (onClose) {
        CloseHandler handler = onClose;
        handler(*this, action);
    }
    // Any action other than None hides the form.
    if (action == CloseAction::None)
        return false;
    hide();
    Application* app = Application::current();
    if (app != nullptr && app->mainForm() == this)
        app->terminate(0);
    return true;
}

bool Form::close()
{
    const bool closed = runCloseHandlers();
    // Closing a modal form without a result yields Cancel. The loop then sees the form hidden and
    // ends.
    if (closed && modal_ && modalResult_ == ModalResult::None)
        modalResult_ = ModalResult::Cancel;
    return closed;
}

void Form::userClose()
{
    guarded([this] { close(); });
}

bool Form::userDialogKey(char32_t key)
{
    if ((key != U'\r' && key != U'\x1b') || !acceptsUserInput())
        return false;
    Button* button = dialogButton(*this, key);
    if (button == nullptr)
        return false;
    button->userClick();
    return true;
}

void Form::focusNext(bool forward)
{
    std::vector<Control*> order;
    collectFocusable(*this, order);
    if (order.empty())
        return;
    std::size_t at = order.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == focused_)
            at = i;
    }
    std::size_t next = 0;
    if (at == order.size()) {
        // With nothing focused in the list, forward starts at the first control and backward at
        // the last. With 3 controls, backward from 0 gives (0 + 3 - 1) % 3 = 2.
        next = forward ? 0 : order.size() - 1;
    } else if (forward) {
        next = (at + 1) % order.size();
    } else {
        next = (at + order.size() - 1) % order.size();
    }
    order[next]->setFocus();
}

void Form::moveFocus(Control* to)
{
    if (to == focused_)
        return;
    Control* previous = focused_;
    focused_ = to;
    // The new focus is stored and announced before onExit runs, so onExit already sees it.
    notify(Property::Focus);
    if (previous != nullptr)
        previous->fire(previous->onExit);
    // onExit may have moved the focus elsewhere.
    if (focused_ != to || to == nullptr)
        return;
    // onEnter fires only when onExit left the focus on this target.
    to->fire(to->onEnter);
}

void Form::forgetFocus(Control& control) noexcept
{
    // Clears the focus without firing onExit or onEnter.
    if (focused_ == &control)
        focused_ = nullptr;
}

} // namespace varnel::tk
