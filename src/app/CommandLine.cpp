#include "app/CommandLine.h"

#include <string_view>

namespace app {

namespace {

CommandLine Refuse(std::string reason) {
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = "tintorel: " + reason + " (see tintorel --help)";
    return line;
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
        if (arg == "--display" || arg.starts_with("--display=")) {
            if (arg == "--display") {
                if (++i == argc) return Refuse("--display needs a display name");
                line.display = argv[i];
            } else {
                line.display = arg.substr(arg.find('=') + 1);
            }
            if (line.display.empty()) return Refuse("--display needs a display name");
            continue;
        }
        if (arg.starts_with("-")) return Refuse("unknown option '" + std::string(arg) + "'");
        return Refuse("unexpected argument '" + std::string(arg) + "'");
    }
    return line;
}

const char* CommandLine::VersionText() { return "Tintorel " TINTOREL_VERSION "\n"; }

const char* CommandLine::HelpText() {
    return "Usage: tintorel [--display NAME]\n"
           "A colour probe and a region capture for the X desktop.\n"
           "\n"
           "  --display NAME  use this X display instead of $DISPLAY\n"
           "  --help          print this help and exit\n"
           "  --version       print the version and exit\n"
           "\n"
           "Exit status: 0 after the main window is closed, 1 when the X display cannot be\n"
           "used, 2 for a command line it does not understand.\n"
           "A capture takes two clicks on the frozen screen, one corner and then the other;\n"
           "Esc gives it up. The keys and the steps of a capture: man tintorel.\n";
}

}  // namespace app
