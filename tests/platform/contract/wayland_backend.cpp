// The contract suite on headless sway (sway.sh, with tests/wayland/contract.conf), driven from outside by
// wayland_input, swaymsg and wl-clipboard. sway floats the suite's windows at (100, 100), where
// the program asks for them: a client cannot place its own windows.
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
#include "platform/Backends.h"
#include "support/PumpingCommand.h"

namespace contract {

namespace {

class WaylandBackend : public BackendUnderTest {
public:
    WaylandBackend() {
        std::string error;
        p_ = plat::OpenWayland(nullptr, error);
    }
    ~WaylandBackend() override {
        if (owner_ > 0) {
            kill(owner_, SIGTERM);
            waitpid(owner_, nullptr, 0);
        }
    }
    bool Opened() const { return p_ != nullptr; }

    plat::Platform& Desktop() override { return *p_; }
    void Wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    void MovePointer(plat::TPoint p) override { Input("move " + Xy(p)); }
    void Click(plat::TPoint p) override { Input(PointedAt(p) + "click"); }
    void DoubleClick(plat::TPoint p) override { Input(PointedAt(p) + "click 2"); }
    void PressKey(char letter) override { Input(std::string("key ") + letter); }
    // The close button of sway's frame does what this does: asks the focused window to close.
    void RequestClose(plat::HWND) override { RunPumping("swaymsg -q kill"); }
    void PaintScreen(std::uint32_t rgb) override {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%06X", rgb & 0xFFFFFF);
        RunPumping(std::string("swaymsg -q output '*' bg '") + colour + "' solid_color");
        // swaybg draws it in its own time: wait until the desktop shows it.
        char want[8];
        std::snprintf(want, sizeof want, "%06x", rgb & 0xFFFFFF);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RunPumping("grim -g '799,599 1x1' -t ppm - | tail -c 3 | od -An -tx1 | tr -d ' \\n'") != want &&
               std::chrono::steady_clock::now() < until)
            Wait();
    }
    std::string ReadClipboardFromOutside() override { return RunPumping("timeout 10 wl-paste -n"); }
    void WriteClipboardFromOutside(const std::string& utf8) override {
        // wl-copy serves the value in the foreground until another owner takes over.
        const char* argv[] = {"wl-copy", "-f", utf8.c_str(), nullptr};
        if (posix_spawnp(&owner_, "wl-copy", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) owner_ = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (RunPumping("timeout 5 wl-paste -n 2>/dev/null") != utf8 && std::chrono::steady_clock::now() < until)
            Wait();
    }

private:
    static std::string Xy(plat::TPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    // Input needs no answer of the program's: it runs without the messages being taken, so
    // that moves pile up as they do while a program is busy.
    static void Input(const std::string& actions) {
        const char* tool = std::getenv("WAYLAND_INPUT");
        const std::string cmd = std::string(tool ? tool : "wayland_input") + " " + actions;
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    }
    // A window sway has just placed gets the pointer only once sway has settled it: the
    // pointer goes there first, and the click once the program sees the pointer over it.
    std::string PointedAt(plat::TPoint p) {
        Input("move " + Xy(p));
        plat::TPoint at;
        testing_support::PumpUntil(
            *p_, [&] { return p_->GetCursorPos(at) && at == p; }, 5000);
        return {};
    }
    std::string RunPumping(const std::string& cmd) {
        int code = 0;
        std::string out = testing_support::RunPumping(*p_, cmd, nullptr, &code);
        EXPECT_EQ(code, 0) << cmd;
        return out;
    }

    std::unique_ptr<plat::Platform> p_;
    pid_t owner_ = -1;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Wayland, PlatformContract,
                         testing::Values(Backend{"Wayland", OpenedOrNothing<WaylandBackend>()}), BackendName);

}  // namespace contract
