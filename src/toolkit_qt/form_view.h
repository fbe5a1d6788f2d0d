#pragma once

// The Qt rendering of one form: a top-level window with a widget for every
// control, kept in step with the control tree in both directions.
//
// Model to widget: every change the form's observer reports is written to
// the widget with the widget's signals blocked, so nothing comes back as a
// user action. Widget to model: user input is routed to the controls' user*
// members; typing into edit boxes goes key by key through the control, so
// the headless and the Qt rendering edit texts in the same way.

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/control.h"

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QWidget;

namespace varnel::tk {

class Form;
class FormWindow;

// How a form's designed pixel layout meets the desktop's font.
enum class LayoutScaling {
    // Every control at its bounds, in pixels, whatever the font.
    Designed,
    // The whole layout scaled by one factor, so that the desktop's font has
    // the room the design font had and every text fits its control: at
    // least the ratio of the font's pixel size to the design font's, more
    // when a text needs it. Fixed-size windows take their scaled size.
    FitFont,
};

// The pixel size of the font the forms were laid out for: 8 pt at 96 dpi.
inline constexpr double kDesignFontPixels = 8.0 * 96.0 / 72.0;

// The room a widget's text needs (the widget's own frame and margins
// included): what FitFont keeps inside every control's rectangle. A
// dimension of 0 needs nothing (a group box's title needs only width); a
// widget without a text to fit gives 0 x 0.
QSize textRoom(const QWidget& widget);

// A complete light palette around a window colour (texts, buttons, inputs,
// disabled texts), for windows that must keep their colour on dark themes.
QPalette lightPalette(const QColor& window);

class FormView final : public QObject, public Control::Observer {
public:
    FormView(Form& form, const LayoutScaling& scaling);
    ~FormView() override;

    Form& form() const noexcept { return form_; }
    // The factor the designed layout is drawn at (1 unless FitFont).
    double scale() const noexcept { return scale_; }
    QWidget* window() const noexcept;
    QWidget* widgetFor(const Control& control) const noexcept;
    // The control a widget (or one of its inner widgets) renders.
    Control* controlFor(const QWidget* widget) const noexcept;
    // True while the view writes the model into widgets (or tears them
    // down): Qt's reactions then are not the user's.
    bool syncing() const noexcept { return syncing_ > 0; }

    void changed(Control& control, Property property) override;
    void childAdded(Control& parent, Control& child) override;
    void destroying(Control& control) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildTree(Control& control, QWidget* parentWidget);
    QWidget* createWidget(Control& control, QWidget* parentWidget);
    void applyAll(Control& control);
    void apply(Control& control, Property property);
    void applyCommon(Control& control, QWidget& widget, Property property);
    void applyForm(Property property);
    void applyFormProperty(FormWindow& window, Property property);
    void placeWindow();
    void updateWindowFlags();
    void layoutBar(Control& bar);
    void placeBar(Control& bar);
    void rebuildMenu();
    void addMenuItems(Control& item, QMenu* menu);
    void applyMenuItem(Control& item);
    void refreshClocks();
    // The factor for the current font and texts; re-lays the form out at it.
    double fittingScale() const;
    void scheduleFit();
    void fitToTexts();
    int scaled(int designed) const;
    QRect scaled(const Rect& designed) const;
    bool filterEditKey(Control& control, QEvent& event);
    void wireComboEdit(Control& control, QComboBox& combo);

    Form& form_;
    std::unique_ptr<FormWindow> window_;
    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::vector<QMenu*> menus_;
    std::unordered_map<const Control*, QWidget*> widgets_;
    std::unordered_map<const QWidget*, Control*> controls_;
    std::unordered_map<const Control*, QAction*> actions_;
    QTimer clock_;
    QTimer fit_;
    const LayoutScaling& scaling_;
    double scale_ = 1.0;
    bool built_ = false;
    int syncing_ = 0; // > 0 while the model is written into widgets
};

} // namespace varnel::tk
