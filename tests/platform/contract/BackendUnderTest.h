// What the contract suite needs from a backend besides the platform interface: a way to act
// on its desktop from outside, as a user or another program would. Each backend's driver
// implements it once; the scenarios never see the backend.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/Platform.h"

namespace contract {

class BackendUnderTest {
public:
    virtual ~BackendUnderTest() = default;

    virtual plat::Platform& Desktop() = 0;
    // Lets a little of the desktop's time pass while nothing is ready (a real desktop sleeps
    // briefly, a virtual one moves its clock).
    virtual void Wait() = 0;

    // Input, at screen coordinates; it reaches the window there (or the focused one).
    virtual void MovePointer(plat::TPoint screen) = 0;
    virtual void Click(plat::TPoint screen) = 0;        // left button, down and up
    virtual void DoubleClick(plat::TPoint screen) = 0;  // two left clicks 50 ms apart, as a user's double click
    virtual void PressKey(char letter) = 0;             // a lower-case letter, down and up, to the focus
    virtual void RequestClose(plat::HWND hwnd) = 0;     // the close button of the window's frame

    // What other programs see and do.
    virtual void PaintScreen(std::uint32_t rgb) = 0;  // the desktop below every window, 0x00RRGGBB
    // These two pump the platform's messages while the other program runs.
    virtual std::string ReadClipboardFromOutside() = 0;
    virtual void WriteClipboardFromOutside(const std::string& utf8) = 0;
};

using BackendFactory = std::function<std::unique_ptr<BackendUnderTest>()>;

// A backend under test as the suite's parameter: its name shows in the test names.
struct Backend {
    std::string name;
    BackendFactory make;
};
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

// The factory of a backend that may not open (no desktop to talk to): it then gives nothing.
template <class B>
BackendFactory OpenedOrNothing() {
    return []() -> std::unique_ptr<BackendUnderTest> {
        auto b = std::make_unique<B>();
        if (!b->Opened()) return nullptr;
        return b;
    };
}

}  // namespace contract
