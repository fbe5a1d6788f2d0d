/*
 * Keeps the single live Application in an atomic pointer that the constructor claims and the
 * destructor clears; instance(), current() and the free shortcuts reach the backend through it.
 * Forms register in creation order, the first becoming the main form, and the backend hears of
 * each one. Exceptions are turned into text by describe and shown in the backend's message box,
 * with stderr as the fallback. guarded and uiThreadDelivery send tasks through the current
 * application's guard.
 */
#include "toolkit/application.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "toolkit/form.h"

namespace varnel::tk {

namespace {

// Null whenever no Application is alive, which is what current() reports.
std::atomic<Application*> currentApplication{nullptr};

// Rethrows only to read what(); a null pointer or an exception not derived from std::exception
// gives "Unknown exception".
std::string describe(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {}
    return "Unknown exception";
}

} // namespace

Application::Application(Backend& backend)
    : backend_(backend)
{
    Application* expected = nullptr;
    // The exchange succeeds only while the pointer is null, so a second Application throws and the
    // first stays registered; its destructor never runs, so the pointer is not cleared.
    if (!currentApplication.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
        throw std::logic_error("an Application already exists");
    }
}

Application::~Application()
{
    currentApplication.store(nullptr, std::memory_order_release);
}

Application& Application::instance()
{
    Application* app = currentApplication.load(std::memory_order_acquire);
    if (app == nullptr)
        throw std::logic_error("no Application: create one around a backend first");
    return *app;
}

Application* Application::current() noexcept
{
    return currentApplication.load(std::memory_order_acquire);
}

int Application::run()
{
    // With no main form (none created, or it was unregistered) the loop still runs, showing
    // nothing.
    if (mainForm_ != nullptr)
        mainForm_->show();
    return backend_.run();
}

void Application::terminate(int exitCode)
{
    backend_.quit(exitCode);
}

bool Application::terminated() const noexcept
{
    return backend_.quitRequested();
}

void Application::showException(std::exception_ptr error) noexcept
{
    const std::string message = describe(error);
    try {
        backend_.messageBox(message, title_, Icon::Error);
    } catch (...) {
        // The message box itself threw, so the text goes to stderr instead and nothing escapes
        // this noexcept function.
        std::fprintf(stderr, "%s: %s\n", title_.c_str(), message.c_str());
    }
}

void Application::registerForm(Form& form)
{
    forms_.push_back(&form);
    // Only the first registered form becomes main; later forms leave an existing main form alone.
    if (mainForm_ == nullptr)
        mainForm_ = &form;
    backend_.formCreated(form);
}

void Application::unregisterForm(Form& form) noexcept
{
    forms_.erase(std::remove(forms_.begin(), forms_.end(), &form), forms_.end());
    // Removing the main form leaves none; no other form takes its place.
    if (mainForm_ == &form)
        mainForm_ = nullptr;
    backend_.formDestroyed(form);
}

Backend& backend()
{
    return Application::instance().backend();
}

void messageBox(const std::string& text, const std::string& caption, Icon icon)
{
    backend().messageBox(text, caption, icon);
}

void messageBoxWithDetail(const std::string& text, const std::string& detail,
                          const std::string& caption, Icon icon)
{
    backend().messageBoxWithDetail(text, detail, caption, icon);
}

std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                    const std::string& defaultText)
{
    return backend().inputBox(caption, prompt, defaultText);
}

std::optional<std::filesystem::path> openFileDialog(const FileDialogOptions& options)
{
    return backend().openFileDialog(options);
}

std::optional<std::filesystem::path> saveFileDialog(const FileDialogOptions& options)
{
    return backend().saveFileDialog(options);
}

void guarded(const std::function<void()>& f) noexcept
{
    if (Application* app = Application::current()) {
        app->guard(f);
        return;
    }
    try {
        f();
    } catch (...) {
        std::fprintf(stderr, "unhandled exception: %s\n",
                     describe(std::current_exception()).c_str());
    }
}

std::function<void(std::function<void()>)> uiThreadDelivery(Backend& backend)
{
    // The backend is captured by reference, so it must outlive the returned function. Each task is
    // guarded when it runs, under whatever application is current then.
    return [&backend](std::function<void()> task) {
        backend.post([task = std::move(task)] { guarded(task); });
    };
}

std::function<void(std::function<void()>)> uiThreadDelivery()
{
    return uiThreadDelivery(Application::instance().backend());
}

} // namespace varnel::tk
