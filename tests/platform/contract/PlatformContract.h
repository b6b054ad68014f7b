// The fixture of the platform contract: a backend under test, a window procedure that records
// what reaches the windows, and a pump over the desktop's own clock. A backend's test program
// includes this and instantiates the suite with its factory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BackendUnderTest.h"
#include "support/PumpUntil.h"

namespace contract {

// Test names carry the backend's name.
inline std::string BackendName(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

using namespace plat;

struct Seen {
    HWND hwnd;
    std::uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    bool keyADown;  // IsKeyDown('A') while the message was handled
    TRect painted;  // what BeginPaint gave, for WM_PAINT
};

// A window procedure that records what reaches it and paints the window in one colour.
class Recorder : public WindowProc {
public:
    explicit Recorder(Platform& p) : p_(p) {}

    LRESULT WndProc(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
        Seen s{hwnd, message, wParam, lParam, p_.IsKeyDown('A'), {}};
        if (message == WM_PAINT) {
            s.painted = p_.BeginPaint(hwnd);
            const TRect r = p_.GetClientRect(hwnd);
            p_.Present(hwnd, PixelBuffer(r.Width(), r.Height(), fill), {0, 0});
        }
        seen.push_back(s);
        return 0;
    }

    // The messages among those listed that reached hwnd, in order.
    std::vector<Seen> To(HWND hwnd, std::vector<std::uint32_t> messages) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.hwnd == hwnd && std::find(messages.begin(), messages.end(), s.message) != messages.end())
                out.push_back(s);
        return out;
    }
    int Count(HWND hwnd, std::uint32_t message) const { return static_cast<int>(To(hwnd, {message}).size()); }

    std::vector<Seen> seen;
    std::uint32_t fill = 0x00FF0000;

private:
    Platform& p_;
};

inline std::vector<std::uint32_t> Messages(const std::vector<Seen>& seen) {
    std::vector<std::uint32_t> out;
    for (const Seen& s : seen) out.push_back(s.message);
    return out;
}

class PlatformContract : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        backend_ = GetParam().make();
        ASSERT_TRUE(backend_) << "no desktop to test";
        rec_ = std::make_unique<Recorder>(P());
    }
    void TearDown() override {
        for (HWND h : made_) P().DestroyWindow(h);
    }

    Platform& P() { return backend_->Desktop(); }
    BackendUnderTest& Outside() { return *backend_; }

    HWND Make(TPoint at) {
        WindowDesc d;
        d.title = "contract";
        d.left = at.x;
        d.top = at.y;
        d.clientWidth = 200;
        d.clientHeight = 100;
        const HWND h = P().CreateWindow(d, rec_.get());
        made_.push_back(h);
        return h;
    }
    // A window on the screen, active and painted.
    HWND Shown(TPoint at = {100, 100}) {
        const HWND h = Make(at);
        P().ShowWindow(h, ShowCmd::Show);
        EXPECT_TRUE(PumpUntil([&] { return P().GetFocus() == h && rec_->Count(h, WM_PAINT) > 0; }))
            << "the window was never active and painted";
        return h;
    }

    // Takes and handles messages until done() holds or ms of the desktop's time have passed.
    bool PumpUntil(const std::function<bool()>& done, std::uint64_t ms = 5000) {
        return testing_support::PumpUntil(P(), done, ms, {}, [this] { Outside().Wait(); });
    }
    void PumpFor(std::uint64_t ms) {
        PumpUntil([] { return false; }, ms);
    }

    std::unique_ptr<BackendUnderTest> backend_;
    std::unique_ptr<Recorder> rec_;
    std::vector<HWND> made_;
};

}  // namespace contract
