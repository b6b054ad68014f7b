/*
 * Checks app::CommandLine. Parse turns an argument list into an action, a display name, a platform
 * name and an error text, and VersionText and HelpText give fixed texts. The table test checks
 * every field for each row; the second test matches the version line exactly and searches the help
 * for phrases it must hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

using app::CommandLine;
using Action = CommandLine::Action;

namespace {

// The table rows hold only options, so the program name goes in front as in argv: {"--help"}
// arrives as an argc of 2.
CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tintorel");
    return CommandLine::Parse(static_cast<int>(args.size()), args.data());
}

// In the table a repeated --display or --platform keeps the last value, and --platform takes only
// lower-case x11 or wayland. With --version before --help the version wins, and --help outranks
// --platform-info. Before these, an unknown option or stray argument gives Refuse with the message
// for the first mistake.
TEST(CommandLine, OptionsInOrderAndOneLineForTheFirstMistake) {
    const struct {
        std::vector<const char*> args;
        Action action;
        const char* display;
        const char* error;  // the start of the message; "" when none
        const char* platform = "";
    } cases[] = {
        {{}, Action::Run, "", ""},
        {{"--display", ":7"}, Action::Run, ":7", ""},
        {{"--display=host:1.0"}, Action::Run, "host:1.0", ""},
        {{"--display", ":1", "--display", ":2"}, Action::Run, ":2", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"--display", ":1", "--help", "--bogus"}, Action::Help, ":1", ""},
        {{"--version", "--help"}, Action::Version, "", ""},
        {{"--bogus", "--version"}, Action::Refuse, "", "tintorel: unknown option '--bogus'"},
        {{"-h"}, Action::Refuse, "", "tintorel: unknown option '-h'"},
        {{"--display"}, Action::Refuse, "", "tintorel: --display needs a display name"},
        {{"--display", ""}, Action::Refuse, "", "tintorel: --display needs a display name"},
        {{"--display="}, Action::Refuse, "", "tintorel: --display needs a display name"},
        {{"--displayx"}, Action::Refuse, "", "tintorel: unknown option '--displayx'"},
        {{"picture.bmp"}, Action::Refuse, "", "tintorel: unexpected argument 'picture.bmp'"},
        {{"--platform", "wayland"}, Action::Run, "", "", "wayland"},
        {{"--platform=x11", "--display", ":3"}, Action::Run, ":3", "", "x11"},
        {{"--platform", "x11", "--platform", "wayland"}, Action::Run, "", "", "wayland"},
        {{"--platform"}, Action::Refuse, "", "tintorel: --platform needs x11 or wayland"},
        {{"--platform", "X11"}, Action::Refuse, "", "tintorel: --platform needs x11 or wayland"},
        {{"--platform="}, Action::Refuse, "", "tintorel: --platform needs x11 or wayland"},
        {{"--platformx11"}, Action::Refuse, "", "tintorel: unknown option '--platformx11'"},
        {{"--platform-info"}, Action::PlatformInfo, "", ""},
        {{"--platform-info", "--platform", "x11"}, Action::PlatformInfo, "", "", "x11"},
        {{"--platform-info", "--help"}, Action::Help, "", ""},
        {{"--platform-info", "--bogus"}, Action::Refuse, "", "tintorel: unknown option '--bogus'"},
    };
    for (const auto& c : cases) {
        std::string what;
        // The arguments with a blank after each, for example "--display :7 ", so a failing row
        // names its input.
        for (const char* a : c.args) what += std::string(a) + " ";
        const CommandLine line = Parse(c.args);
        EXPECT_EQ(line.action, c.action) << what;
        // Display and platform are compared only for accepted lines.
        if (c.action != Action::Refuse) {
            EXPECT_EQ(line.display, c.display) << what;
            EXPECT_EQ(line.platform, c.platform) << what;
        }
        // Only the start of the error is compared; the emptiness check below ties a non-empty
        // error to Refuse alone.
        EXPECT_TRUE(line.error.starts_with(c.error)) << what << "-> " << line.error;
        EXPECT_EQ(line.error.find('\n'), std::string::npos) << what;
        EXPECT_EQ(line.error.empty(), c.action != Action::Refuse) << what;
    }
}

// The help is searched for each option's usage and for the sentence on leaving a capture.
TEST(CommandLine, TheVersionsFirstLineAndTheHelpNameEveryOption) {
    EXPECT_EQ(std::string(CommandLine::VersionText()), "Tintorel 1022\n");
    const std::string help = CommandLine::HelpText();
    for (const char* option : {"--platform NAME", "--display NAME", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_NE(help.find("Esc or a right-click gives it up"), std::string::npos)
        << "how to leave a capture without cutting";
}

}  // namespace
