// What the program's command line asks for: run on a display (of a desktop backend), print the version or the
// help, or refuse with a one-line reason.
#pragma once

#include <string>

namespace app {

class CommandLine {
public:
    enum class Action { Run, Version, Help, Refuse, PlatformInfo };

    // Reads the arguments after the program's name, in order; --help and --version answer
    // at once, as does the first mistake. --platform-info opens the desktop as a run would.
    static CommandLine Parse(int argc, const char* const* argv);

    static const char* VersionText();  // "Tintorel 1022\n"
    static const char* HelpText();

    Action action = Action::Run;
    std::string display;   // --display NAME; empty: the environment's
    std::string platform;  // --platform x11|wayland; empty: the first that fits the session
    std::string error;     // for Refuse: the reason, one line without its end
};

}  // namespace app
