/*
 * Runs the toolkit's backend on Qt. It owns the QApplication, a dispatcher object that executes
 * posted tasks and parents the timers, and one FormView per form, keyed by the form's address.
 * Tasks posted by the toolkit become TaskEvents that are delivered to the dispatcher in posting
 * order. Quitting stores an exit code and an atomic flag that both run and runModal check, then
 * posts an empty task to wake a loop that is waiting. Message, input and file dialogs run modally
 * over the active window, or else over the visible main form window.
 */
#include "toolkit_qt/qt_backend.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <map>

#include "toolkit/application.h"
#include "toolkit/form.h"
#include "toolkit_qt/form_view.h"

namespace varnel::tk {

namespace {

// A posted task. Qt keeps posted events in order and never compresses
// user event types.
class TaskEvent final : public QEvent {
public:
    // The event type is registered once, on the first call, through a function-local static, so
    // every TaskEvent and the dispatcher's check compare against the same value.
    static QEvent::Type type()
    {
        static const auto kRegistered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kRegistered;
    }
    explicit TaskEvent(std::function<void()> task)
        : QEvent(type())
        , task_(std::move(task))
    {}
    // The task is held by value inside the event, and Qt deletes a posted event after delivering
    // it, so the task lives until it has run.
    void run() { guarded(task_); }

private:
    std::function<void()> task_;
};

// Only TaskEvents are handled here; every other event goes to QObject's default handling.
class Dispatcher final : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == TaskEvent::type()) {
            static_cast<TaskEvent*>(e)->run();
            return true;
        }
        return QObject::event(e);
    }
};

// "desc|pattern;pattern|desc|pattern" -> "desc (pattern pattern);;desc (pattern)"
QString qtFilter(const std::string& filter)
{
    // Example: "Text|*.txt;*.log|All|*" splits into four parts and becomes "Text (*.txt
    // *.log);;All (*)". An odd trailing description with no patterns is dropped by the i + 1 <
    // size test.
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;");
}

// Error maps to Qt's Critical icon; None, and any value without a case, gives NoIcon.
QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

struct QtBackend::Impl {
    std::unique_ptr<QApplication> application;
    std::unique_ptr<Dispatcher> dispatcher;
    // Ids come from nextTimer, which only grows, so a stopped timer's id is never reused.
    std::map<TimerId, QTimer*> timers;
    TimerId nextTimer = 1;
    // FormView stores a reference to this field, so setLayoutScaling also reaches views that
    // already exist, whenever they next read it.
    LayoutScaling scaling = LayoutScaling::Designed;
    std::map<const Form*, std::unique_ptr<FormView>> views;
    std::atomic<bool> quit{false};
    std::atomic<int> exitCode{0};
    // now() reports the milliseconds elapsed since this point, on a steady clock.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    QWidget* windowOf(const Form& form) const
    {
        const auto it = views.find(&form);
        return it == views.end() ? nullptr : it->second->window();
    }

    // The order of preference is the active Qt window, then the main form's window if it is
    // visible, then no parent.
    QWidget* dialogParent() const
    {
        if (QWidget* active = QApplication::activeWindow())
            return active;
        if (Application* app = Application::current();
            app != nullptr && app->mainForm() != nullptr) {
            QWidget* main = windowOf(*app->mainForm());
            if (main != nullptr && main->isVisible())
                return main;
        }
        return nullptr;
    }

    std::optional<std::filesystem::path> fileDialog(const FileDialogOptions& options, bool save)
    {
        QFileDialog dialog(dialogParent(), QString::fromStdString(options.title));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving accepts a file that does not exist yet; opening requires an existing file.
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (save && !options.confirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!options.filter.empty())
            dialog.setNameFilters(qtFilter(options.filter).split(";;"));
        if (!options.defaultExt.empty())
            dialog.setDefaultSuffix(QString::fromStdString(options.defaultExt));
        if (!options.initialDir.empty())
            dialog.setDirectory(QString::fromStdString(options.initialDir.string()));
        if (!options.initialName.empty())
            dialog.selectFile(QString::fromStdString(options.initialName));
        // A cancelled dialog, or an accepted one with nothing selected, gives nullopt; otherwise
        // only the first selected file is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    }
};

namespace {

// These are file-scope atomics because a Qt message handler is a plain function pointer and cannot
// carry captured state.
std::atomic<QtBackend::StartFailure> startFailure{nullptr};
std::atomic<QtMessageHandler> messagesBeforeStart{nullptr};

// A fatal message reaches the failure callback first; every message is then forwarded to the
// handler that was installed before.
void startMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        if (const QtBackend::StartFailure failed = startFailure.load())
            failed(message.toStdString());
    }
    if (const QtMessageHandler previous = messagesBeforeStart.load())
        previous(type, context, message);
}

// Watches Qt's messages while the application object starts.
class StartWatch {
public:
    // Nothing is installed when no callback is given, and the destructor then also does nothing.
    explicit StartWatch(QtBackend::StartFailure onFailure)
        : active_(onFailure != nullptr)
    {
        if (!active_)
            return;
        startFailure.store(onFailure);
        messagesBeforeStart.store(qInstallMessageHandler(startMessage));
    }
    // Restores the earlier handler and clears the callback, so messages after start-up are no
    // longer watched.
    ~StartWatch()
    {
        if (!active_)
            return;
        qInstallMessageHandler(messagesBeforeStart.load());
        startFailure.store(nullptr);
    }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

private:
    bool active_;
};

} // namespace

QtBackend::QtBackend(int& argc, char** argv, StartFailure onStartFailure)
    : impl_(std::make_unique<Impl>())
{
    {
        // The watch is scoped to cover only the construction of QApplication.
        const StartWatch watch(onStartFailure);
        impl_->application = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setQuitOnLastWindowClosed(false); // the toolkit decides when the program ends
    impl_->dispatcher = std::make_unique<Dispatcher>();
    // Chinese texts need a CJK face; let the default family fall back to one.
    const QStringList families = QFontDatabase::families();
    for (const char* cjk : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Micro Hei"}) {
        if (families.contains(cjk)) {
            QFont::insertSubstitution(QApplication::font().family(), cjk);
            break;
        }
    }
    // Turns Qt focus changes into userFocus calls on the control. A null target, meaning focus has
    // left the application, is ignored. Any view that is syncing suppresses the call, because that
    // focus change comes from the model rather than the user. The dispatcher serves as the
    // connection's context, so resetting it disconnects the lambda.
    QObject::connect(impl_->application.get(), &QApplication::focusChanged, impl_->dispatcher.get(),
                     [this](QWidget*, QWidget* now) {
                         if (now == nullptr)
                             return;
                         for (auto& [form, view] : impl_->views) {
                             if (view->syncing())
                                 return;
                         }
                         for (auto& [form, view] : impl_->views) {
                             if (Control* control = view->controlFor(now);
                                 control != nullptr && control->canFocus()) {
                                 control->userFocus();
                                 return;
                             }
                         }
                     });
}

// Timers are deleted first so that no tick runs during teardown; views and their widgets go before
// the QApplication they depend on.
QtBackend::~QtBackend()
{
    for (auto& [id, timer] : impl_->timers)
        delete timer;
    impl_->timers.clear();
    impl_->views.clear();
    impl_->dispatcher.reset(); // drops tasks still queued
    impl_->application.reset();
}

void QtBackend::post(std::function<void()> task)
{
    // Qt takes ownership of the posted event.
    QCoreApplication::postEvent(impl_->dispatcher.get(), new TaskEvent(std::move(task)));
}

int QtBackend::run()
{
    // The loop is skipped when quit came first, since QCoreApplication::exit has no effect before
    // exec is running.
    if (!impl_->quit.load())
        QApplication::exec();
    return impl_->exitCode.load();
}

void QtBackend::runModal(Form*, const std::function<bool()>& done)
{
    // Each pass dispatches what is pending, waiting for at least one event;
    // done() can only change through an event.
    while (!done() && !impl_->quit.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void QtBackend::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtBackend::quit(int exitCode)
{
    impl_->exitCode.store(exitCode);
    impl_->quit.store(true);
    QCoreApplication::exit(exitCode);
    post([] {}); // wakes a modal loop waiting for events
}

bool QtBackend::quitRequested() const noexcept
{
    return impl_->quit.load();
}

std::int64_t QtBackend::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 impl_->start)
        .count();
}

TimerId QtBackend::startTimer(int intervalMs, std::function<void()> tick)
{
    auto* timer = new QTimer(impl_->dispatcher.get());
    // A precise timer keeps millisecond accuracy rather than letting Qt coarsen the interval.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(tick)] {
        // A tick may stop its own timer, which drops this slot.
        std::function<void()> copy = tick;
        guarded(copy);
    });
    timer->start();
    // Ids start at 1.
    const TimerId id = impl_->nextTimer++;
    impl_->timers.emplace(id, timer);
    return id;
}

void QtBackend::stopTimer(TimerId id) noexcept
{
    const auto it = impl_->timers.find(id);
    // An unknown or already stopped id is ignored, so stopping twice is harmless.
    if (it == impl_->timers.end())
        return;
    QTimer* timer = it->second;
    impl_->timers.erase(it);
    timer->stop();
    // deleteLater rather than delete, because this call can come from inside the timer's own
    // timeout slot.
    timer->deleteLater();
}

void QtBackend::messageBox(const std::string& text, const std::string& caption, Icon icon)
{
    messageBoxWithDetail(text, {}, caption, icon);
}

void QtBackend::messageBoxWithDetail(const std::string& text, const std::string& detail,
                                     const std::string& caption, Icon icon)
{
    QMessageBox box(qtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, impl_->dialogParent());
    if (!detail.empty())
        box.setInformativeText(QString::fromStdString(detail));
    box.exec();
}

std::optional<std::string> QtBackend::inputBox(const std::string& caption,
                                               const std::string& prompt,
                                               const std::string& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        impl_->dialogParent(), QString::fromStdString(caption), QString::fromStdString(prompt),
        QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
    // Cancel gives nullopt, so it stays distinct from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

std::optional<std::filesystem::path> QtBackend::openFileDialog(const FileDialogOptions& options)
{
    return impl_->fileDialog(options, false);
}

std::optional<std::filesystem::path> QtBackend::saveFileDialog(const FileDialogOptions& options)
{
    return impl_->fileDialog(options, true);
}

Rect QtBackend::desktopArea() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the base Backend's area is used.
    if (screen == nullptr)
        return Backend::desktopArea();
    const QRect area = screen->availableGeometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

void QtBackend::formCreated(Form& form)
{
    // The view receives a reference to impl_'s scaling field, which outlives every view. Assigning
    // by form address replaces any view already stored for that address.
    auto view = std::make_unique<FormView>(form, impl_->scaling);
    form.setObserver(view.get());
    impl_->views[&form] = std::move(view);
}

void QtBackend::formDestroyed(Form& form) noexcept
{
    // The observer is cleared before the view is destroyed, so the form never reports to a freed
    // view.
    form.setObserver(nullptr);
    impl_->views.erase(&form);
}

void QtBackend::setLayoutScaling(LayoutScaling scaling) noexcept
{
    impl_->scaling = scaling;
}

LayoutScaling QtBackend::layoutScaling() const noexcept
{
    return impl_->scaling;
}

QWidget* QtBackend::widgetFor(const Control& control) const noexcept
{
    const Form* form = control.form();
    // A control without a form, or one whose form has no view, has no widget.
    if (form == nullptr)
        return nullptr;
    const auto it = impl_->views.find(form);
    return it == impl_->views.end() ? nullptr : it->second->widgetFor(control);
}

} // namespace varnel::tk
