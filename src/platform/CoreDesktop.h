// The part of a backend that every desktop shares: the message core and the platform calls that
// only reach it. A backend turns its desktop's events into calls on core_ (Drain) and waits for
// them (WaitUntil); the loop around the two is here, once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/MessageCore.h"
#include "platform/Platform.h"

namespace plat {

class CoreDesktop : public Platform {
public:
    bool IsKeyDown(std::uint32_t vk) override { return core_.IsKeyDown(vk); }
    void InvalidateRect(HWND hwnd, const TRect* rect) override;
    TRect BeginPaint(HWND hwnd) override { return core_.BeginPaint(hwnd); }

    bool GetMessage(TMsg& msg) override;
    bool PeekMessage(TMsg& msg) override { return Next(msg, false); }
    void TranslateMessage(const TMsg& msg) override { core_.Translate(msg); }
    LRESULT DispatchMessage(const TMsg& msg) override {
        return core_.Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    void PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) override {
        core_.Post(hwnd, message, wParam, lParam);
    }
    void PostQuitMessage(int code) override { core_.PostQuit(code); }
    void SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms) override { core_.SetTimer(hwnd, id, ms); }
    void KillTimer(HWND hwnd, std::uintptr_t id) override { core_.KillTimer(hwnd, id); }
    std::uint64_t TickCount() override { return core_.Now(); }

protected:
    using Steady = std::chrono::steady_clock;
    // On the steady clock, in milliseconds since the desktop was made.
    CoreDesktop();
    // On a clock of the backend's own (a virtual one, or the system's tick count).
    explicit CoreDesktop(MessageCore::Clock clock) : core_(std::move(clock)) {}
    // The moment a TickCount value stands for, on the steady clock (the first constructor).
    Steady::time_point SteadyAt(std::uint64_t tick) const { return start_ + std::chrono::milliseconds(tick); }

    // Turns everything the desktop has sent by now into calls on the core; never waits.
    virtual void Drain() = 0;
    // Called when nothing is ready and GetMessage is about to wait: true when the backend did
    // something that may have made a message (the queue is then looked at once more first).
    virtual bool Idle() { return false; }
    // Waits until the desktop may have sent something, or until due (TickCount milliseconds;
    // none: no limit). The backend may wake earlier for deadlines of its own.
    virtual void WaitUntil(std::optional<std::uint64_t> due) = 0;
    // The client size of one of the backend's windows; nullopt for any other handle.
    virtual std::optional<TSize> ClientSize(HWND hwnd) = 0;

    // The next message; waits for one when wait is set. False when none was ready.
    bool Next(TMsg& msg, bool wait);

    // While another program's dialog is up for us (the portal's), the program's windows are
    // disabled, yet the user can give that dialog up through them: Esc, or a window's close
    // button, which then closes that window once the dialog is gone. The backend reports what
    // a disabled window got; the dialog's loop ends when GivenUp().
    struct PeerDialog {
        bool up = false;
        bool cancelled = false;
        HWND close = 0;
        void Escape() { cancelled = cancelled || up; }
        void Closed(HWND hwnd) {
            if (up) close = hwnd;
        }
        bool GivenUp() const { return cancelled || close; }
    } peerDialog_;
    // Runs another program's dialog with that way out.
    template <class Dialog>
    auto WithPeerDialog(Dialog dialog) {
        peerDialog_ = {true, false, 0};
        auto result = dialog();
        if (peerDialog_.close) core_.Post(peerDialog_.close, WM_CLOSE, 0, 0);
        peerDialog_ = {};
        return result;
    }

    Steady::time_point start_ = Steady::now();
    MessageCore core_;
};

}  // namespace plat
