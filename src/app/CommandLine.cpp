/*
 * Turns the argument list into one action plus the display and platform names. Parse walks the
 * arguments once and leaves at --help, --version or the first mistake, so no later argument is
 * looked at; Option reads both spellings of a valued option and Refuse builds the error.
 */
#include "app/CommandLine.h"

#include <string_view>

namespace app {

namespace {

// Every refusal is one line, e.g. "tintorel: unexpected argument 'x' (see tintorel --help)".
CommandLine Refuse(std::string reason) {
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = "tintorel: " + reason + " (see tintorel --help)";
    return line;
}

// An option with a value, as "--name VALUE" or "--name=VALUE"; false for any other argument.
bool Option(std::string_view arg, std::string_view name, int& i, int argc, const char* const* argv,
            std::string& value) {
    if (arg == name) {
        // The separate form takes the next argument even if it starts with a dash; when there is
        // none, the value is empty and i passes argc, which also ends Parse's loop.
        value = ++i < argc ? argv[i] : "";
        return true;
    }
    // A longer option that shares the prefix, such as --displayX, does not match and is later
    // refused as unknown.
    if (!arg.starts_with(name) || arg.substr(name.size(), 1) != "=") return false;
    value = arg.substr(name.size() + 1);
    return true;
}

}  // namespace

CommandLine CommandLine::Parse(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            line.action = Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = Action::Version;
            return line;
        }
        // It does not return, so later arguments are still checked, and a later --help or
        // --version replaces this action.
        if (arg == "--platform-info") {
            line.action = Action::PlatformInfo;
            continue;
        }
        // A repeated option keeps its last value.
        if (Option(arg, "--display", i, argc, argv, line.display)) {
            if (line.display.empty()) return Refuse("--display needs a display name");
            continue;
        }
        if (Option(arg, "--platform", i, argc, argv, line.platform)) {
            if (line.platform != "x11" && line.platform != "wayland") return Refuse("--platform needs x11 or wayland");
            continue;
        }
        if (arg.starts_with("-")) return Refuse("unknown option '" + std::string(arg) + "'");
        return Refuse("unexpected argument '" + std::string(arg) + "'");
    }
    return line;
}

// TINTOREL_VERSION must expand to a string literal, joined to the text at compile time.
const char* CommandLine::VersionText() { return "Tintorel " TINTOREL_VERSION "\n"; }

const char* CommandLine::HelpText() {
    return "Usage: tintorel [--platform x11|wayland] [--display NAME] [--platform-info]\n"
           "A colour probe and a region capture for the Linux desktop.\n"
           "\n"
           "  --platform NAME  the desktop to use: wayland or x11; without it, Wayland when\n"
           "                   $WAYLAND_DISPLAY is set and answers, else X11\n"
           "  --display NAME   use this X display instead of $DISPLAY\n"
           "  --platform-info  print the desktop the program would use and how it sees the\n"
           "                   screen and the pointer there, and exit\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Exit status: 0 after the main window is closed, 1 when no desktop can be used,\n"
           "2 for a command line it does not understand.\n"
           "A capture takes two clicks on the frozen screen, one corner and then the other;\n"
           "Esc or a right-click gives it up. The keys and the steps of a capture: man tintorel.\n";
}

}  // namespace app
