// The program: reads its command line, opens the desktop, runs the start-up sequence, and at
// exit leaves the clipboard's last value with the desktop.
#include <clocale>
#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/CloseSignals.h"
#include "platform/OpenPlatform.h"

int main(int argc, char** argv) {
    const app::CommandLine line = app::CommandLine::Parse(argc, argv);
    switch (line.action) {
        case app::CommandLine::Action::Version: return std::fputs(app::CommandLine::VersionText(), stdout) < 0;
        case app::CommandLine::Action::Help: return std::fputs(app::CommandLine::HelpText(), stdout) < 0;
        case app::CommandLine::Action::Refuse: std::fprintf(stderr, "%s\n", line.error.c_str()); return 2;
        case app::CommandLine::Action::Run:
        case app::CommandLine::Action::PlatformInfo: break;
    }
    // Key input and window titles follow the user's character set; numbers stay in "C".
    std::setlocale(LC_CTYPE, "");
    std::string error;
    auto platform = plat::OpenPlatform(line.platform, line.display.empty() ? nullptr : line.display.c_str(), error);
    if (!platform) {
        std::fprintf(stderr, "tintorel: %s\n", error.c_str());
        return 1;
    }
    if (line.action == app::CommandLine::Action::PlatformInfo)
        return std::printf("%s\n", platform->Description().c_str()) < 0;
    plat::CatchCloseSignals();
    const int code = app::RunTintorel(*platform);
    platform->HandOverClipboard();
    return code;
}
