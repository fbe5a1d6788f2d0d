// The program entry: the command line and the display are checked first,
// then the Qt renderer, the toolkit's application, the windows and the
// message loop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "toolkit/application.h"
#include "toolkit_qt/end_requests.h"
#include "toolkit_qt/qt_backend.h"

namespace {

using namespace varnel;

// Qt could not start its window system although a display seemed to be
// there (a display that cannot be reached, a missing plugin).
[[noreturn]] void windowSystemFailed(const std::string& /*qtReason*/)
{
    const char* display = std::getenv("DISPLAY");
    const std::string where =
        display != nullptr && *display != '\0' ? std::string(" (DISPLAY=") + display + ")" : "";
    std::fprintf(stderr, "varnel: the window system did not start%s; %s\n", where.c_str(),
                 app::graphicalSessionAdvice().c_str());
    std::fflush(stderr);
    std::_Exit(app::kExitNoDisplay);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            const app::CommandLine line = app::parseCommandLine(args);
            std::fputs(
                (app::commandLineUsage() + "\n" + app::settingsFileNote(line.options)).c_str(),
                stdout);
            return 0;
        }
    }

    app::CommandLine line = app::parseCommandLine(args);
    const std::string problem = line.error.empty() ? app::checkCommandLine(line) : line.error;
    if (!problem.empty()) {
        std::fprintf(stderr, "varnel: %s\n\n%s", problem.c_str(), app::commandLineUsage().c_str());
        return app::kExitUsage;
    }
    if (const auto missing =
            app::missingDisplay(line, [](const char* name) { return std::getenv(name); })) {
        std::fprintf(stderr, "varnel: %s; %s\n", missing->c_str(),
                     app::graphicalSessionAdvice().c_str());
        return app::kExitNoDisplay;
    }

    // Qt is given only its own options; it keeps the array for its life.
    std::vector<std::string> qtArgs{argc > 0 ? argv[0] : "varnel"};
    qtArgs.insert(qtArgs.end(), line.toolkitArgs.begin(), line.toolkitArgs.end());
    std::vector<char*> qtArgv;
    for (std::string& arg : qtArgs)
        qtArgv.push_back(arg.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgs.size());

    tk::QtBackend qt(qtArgc, qtArgv.data(), &windowSystemFailed);
    // The desktop's font decides the windows' size, so no text is cut off.
    qt.setLayoutScaling(tk::LayoutScaling::FitFont);
    // A logout or a kill while the windows are being made waits for the loop.
    tk::EndRequestWatch endRequests;
    tk::Application toolkit(qt);
    app::Application application(std::move(line.options));
    endRequests.start([&application](int signalNumber) {
        if (signalNumber == 0) {
            application.closeDown(); // the display is gone: Qt is leaving through exit()
        } else {
            application.endOnRequest();
        }
    });
    return application.run();
}
