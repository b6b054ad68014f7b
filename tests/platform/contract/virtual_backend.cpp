// The contract suite on the virtual desktop.
#include <gtest/gtest.h>

#include <cctype>

#include "PlatformContract.h"
#include "platform/virtual/VirtualDesktop.h"

namespace contract {

namespace {

// Drives VirtualDesktop directly. Pointer, keys, wallpaper and the other program's clipboard are
// all calls on the same object the suite tests.
class VirtualBackend : public BackendUnderTest {
public:
    explicit VirtualBackend(plat::VirtualDesktop::Config config = {}) : d_(config) {}
    plat::Platform& Desktop() override { return d_; }
    // Passes time by moving the virtual clock toward 10 ms ahead instead of sleeping.
    void Wait() override { d_.AdvanceToNextEvent(d_.Now() + 10); }
    void MovePointer(plat::TPoint p) override { d_.MovePointer(p.x, p.y); }
    void Click(plat::TPoint p) override { d_.Click(p.x, p.y); }
    void DoubleClick(plat::TPoint p) override {
        // The two clicks are 50 ms apart on the virtual clock, as the BackendUnderTest contract
        // asks.
        d_.Click(p.x, p.y);
        d_.AdvanceToNextEvent(d_.Now() + 50);
        d_.Click(p.x, p.y);
    }
    void PressKey(char letter) override {
        // The key code is the upper-case letter and the text is the letter as typed, matching 'A'
        // and 'a' in the key scenario.
        d_.Press(static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(letter))), {},
                 std::string(1, letter));
    }
    void RequestClose(plat::HWND hwnd) override { d_.RequestClose(hwnd); }
    void PaintScreen(std::uint32_t rgb) override {
        const plat::TSize s = d_.PrimaryDisplaySize();
        // Covers the whole primary display, so the point the scenario reads at (600, 500) gets the
        // colour.
        d_.FillWallpaper({0, 0, s.cx, s.cy}, rgb);
    }
    std::string ReadClipboardFromOutside() override { return d_.ClipboardText(); }
    void WriteClipboardFromOutside(const std::string& utf8) override { d_.SetClipboardTextFromOtherProgram(utf8); }

private:
    plat::VirtualDesktop d_;
};

}  // namespace

// As a compositor that keeps placement, stacking, the keyboard, the pointer and the screen to itself.
plat::VirtualDesktop::Config Restricted() {
    // Every capability is turned off, so the scenarios' other branches (focus, pointer, screen
    // reads) run on this instance.
    plat::VirtualDesktop::Config config;
    config.caps = {.positionsWindows = false,
                   .keepsAbove = false,
                   .readsScreen = false,
                   .pointerEverywhere = false,
                   .keepsClipboard = false,
                   .drawsFrames = false,
                   .givesFocus = false};
    return config;
}

// Runs each scenario twice, once on a desktop with every capability and once on the restricted
// one.
INSTANTIATE_TEST_SUITE_P(Virtual, PlatformContract,
                         testing::Values(Backend{"Virtual", [] { return std::make_unique<VirtualBackend>(); }},
                                         Backend{"RestrictedVirtual",
                                                 [] { return std::make_unique<VirtualBackend>(Restricted()); }}),
                         BackendName);

}  // namespace contract
