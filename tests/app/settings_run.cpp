// The program's start-up, settings and close on the headless backend, as a
// separate process so that a test can run it as another user:
//   app_settings_run PROGRAM_DIR ROOTS ACTION
// PROGRAM_DIR is the directory the program is taken to run from; ROOTS holds
// empty sys/, dev/ and ports/ folders, so that no real port is touched.
// ACTION: check (start nothing, exit 0), choose-chinese (choose Chinese in
// the language menu, then close the main window through its frame), print
// (only start and stop). Each prints "settings=<file> language=<index>".
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "radio/mform.h"
#include "shell/language_texts.h"
#include "toolkit/application.h"
#include "toolkit/headless_backend.h"

int main(int argc, char** argv)
{
    using namespace varnel;
    if (argc != 4) {
        std::fputs("usage: app_settings_run PROGRAM_DIR ROOTS check|choose-chinese|print\n",
                   stderr);
        return 2;
    }
    const std::string action = argv[3];
    if (action == "check")
        return 0;
    const std::filesystem::path roots = argv[2];

    tk::HeadlessBackend backend;
    tk::Application toolkit(backend);
    app::ApplicationOptions options;
    options.programDirectory = argv[1];
    options.portSystem = {roots / "sys", roots / "dev", roots / "ports"};
    app::Application application(options);
    application.mainForm().show();

    if (action == "choose-chinese") {
        application.mainForm().N1.userClick();
        application.mainForm().userClose();
        if (!toolkit.terminated()) {
            std::fputs("the main window did not close\n", stderr);
            return 1;
        }
    } else if (action != "print") {
        std::fprintf(stderr, "unknown action %s\n", action.c_str());
        return 2;
    }
    std::printf("settings=%s language=%d\n", application.settingsPath().c_str(),
                static_cast<int>(application.language().LanguageIndex));
    return 0;
}
