/*
 * Runs the loop every backend shares: Next drains the desktop into the core and takes a message,
 * or else lets the backend idle and then waits.
 */
#include "platform/CoreDesktop.h"

#include <chrono>

namespace plat {

CoreDesktop::CoreDesktop()
    : core_([this] {
          return static_cast<std::uint64_t>(
              std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start_).count());
      }) {}

void CoreDesktop::InvalidateRect(HWND hwnd, const TRect* rect) {
    if (const std::optional<TSize> client = ClientSize(hwnd)) core_.Invalidate(hwnd, rect, *client);
}

bool CoreDesktop::Next(TMsg& msg, bool wait) {
    for (;;) {
        Drain();
        if (core_.Take(msg, wait)) return true;
        if (!wait) return false;
        if (Idle() && core_.Take(msg, wait)) return true;
        WaitUntil(core_.NextTimerDue());
    }
}

bool CoreDesktop::GetMessage(TMsg& msg) {
    // With wait set, Next returns only after taking a message, so msg is always filled here.
    Next(msg, true);
    return msg.message != WM_QUIT;
}

}  // namespace plat
