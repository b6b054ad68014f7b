// The contract suite on an X server (xserver.sh --wm), driven from outside by xdotool, xclip,
// xsetroot and x11_test_tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "PlatformContract.h"
#include "platform/x11/X11Platform.h"
#include "support/PumpingCommand.h"

namespace contract {

namespace {

// The process id keeps names from test processes that share the temporary folder apart: pid 4321
// and "clip" give TempDir() + "contract_x11_4321_clip".
std::string TempPath(const std::string& name) {
    return testing::TempDir() + "contract_x11_" + std::to_string(getpid()) + "_" + name;
}

class X11Backend : public BackendUnderTest {
public:
    // p_ stays null when Open fails, and Opened reports that. Desktop and RunPumping dereference
    // p_, so they may only be used once Opened returns true.
    X11Backend() : p_(plat::X11Platform::Open()) {}
    // The xclip child started by WriteClipboardFromOutside keeps serving the clipboard until it is
    // stopped. Terminating and reaping it here keeps it from outliving the backend. owner_ is -1
    // when nothing was spawned or spawning failed, and then this is skipped.
    ~X11Backend() override {
        if (owner_ > 0) {
            kill(owner_, SIGTERM);
            waitpid(owner_, nullptr, 0);
        }
    }
    bool Opened() const { return p_ != nullptr; }

    plat::Platform& Desktop() override { return *p_; }
    // A short sleep that serves as the polling step, as in the clipboard loop of
    // WriteClipboardFromOutside.
    void Wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    void MovePointer(plat::TPoint p) override { Run("xdotool mousemove " + Xy(p)); }
    void Click(plat::TPoint p) override { Run("xdotool mousemove " + Xy(p) + " click 1"); }
    void DoubleClick(plat::TPoint p) override { Run("xdotool mousemove " + Xy(p) + " click --repeat 2 --delay 50 1"); }
    void PressKey(char letter) override { Run(std::string("xdotool key ") + letter); }
    void RequestClose(plat::HWND hwnd) override {
        // X11_TEST_TOOL, when set, names the helper to run; otherwise the shell looks up
        // x11_test_tool on PATH.
        const char* tool = std::getenv("X11_TEST_TOOL");
        Run(std::string(tool ? tool : "x11_test_tool") + " close " + std::to_string(hwnd));
    }
    void PaintScreen(std::uint32_t rgb) override {
        char colour[16];
        // Masking to 24 bits keeps the output to six hex digits, so 0x00123456 becomes "#123456",
        // and the 16-byte buffer holds it with room to spare.
        std::snprintf(colour, sizeof colour, "#%06X", rgb & 0xFFFFFF);
        Run(std::string("xsetroot -solid '") + colour + "'");
    }
    std::string ReadClipboardFromOutside() override {
        // Goes through RunPumping with the open platform instead of Run, and returns what the
        // command printed.
        return RunPumping("xclip -o -selection clipboard -t UTF8_STRING");
    }
    void WriteClipboardFromOutside(const std::string& utf8) override {
        const std::string file = TempPath("clip");
        // The temporary stream is flushed and closed at the end of this statement, before xclip is
        // started to read the file.
        std::ofstream(file, std::ios::binary) << utf8;
        // xclip serves the value in the foreground until another owner takes over.
        const std::string cmd = "exec xclip -quiet -selection clipboard -i " + file + " 2>/dev/null";
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        if (posix_spawnp(&owner_, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) owner_ = -1;
        // Polls for up to 10 seconds until reading the clipboard back gives exactly utf8, so
        // callers see the new owner in place. On timeout it returns without failing.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RunPumping("xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null") != utf8 &&
               std::chrono::steady_clock::now() < until)
            Wait();
        std::remove(file.c_str());
    }

private:
    static std::string Xy(plat::TPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    // A nonzero exit or a death by signal records a non-fatal failure that names the command, and
    // the test goes on.
    static void Run(const std::string& cmd) {
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    }
    std::string RunPumping(const std::string& cmd) { return testing_support::RunPumping(*p_, cmd); }

    std::unique_ptr<plat::X11Platform> p_;
    pid_t owner_ = -1;
};

}  // namespace

// One instantiation, named "X11".
INSTANTIATE_TEST_SUITE_P(X11, PlatformContract, testing::Values(Backend{"X11", OpenedOrNothing<X11Backend>()}),
                         BackendName);

}  // namespace contract
