// Pumping a desktop from a test: every ready message is taken and handled until a condition
// holds or a time in the desktop's own clock has passed. Between rounds the test waits as
// `wait` says; by default a little real time, for a desktop that runs on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/Platform.h"

namespace testing_support {

// Takes one message if one is ready and handles it. A paint that the window procedure left
// unhandled is validated afterwards, as a procedure without a handler would, so that it does
// not come again and again.
inline bool TakeMessage(plat::Platform& p, plat::TMsg& m) {
    if (!p.PeekMessage(m)) return false;
    p.TranslateMessage(m);
    p.DispatchMessage(m);
    if (m.message == plat::WM_PAINT) p.BeginPaint(m.hwnd);
    return true;
}

// True once done() holds; false when ms have passed first. Each message taken goes to seen.
inline bool PumpUntil(
    plat::Platform& p, const std::function<bool()>& done, std::uint64_t ms,
    const std::function<void(const plat::TMsg&)>& seen = {},
    const std::function<void()>& wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }) {
    const std::uint64_t until = p.TickCount() + ms;
    for (;;) {
        plat::TMsg m;
        while (!done() && TakeMessage(p, m))
            if (seen) seen(m);
        if (done()) return true;
        if (p.TickCount() >= until) return false;
        wait();
    }
}

}  // namespace testing_support
