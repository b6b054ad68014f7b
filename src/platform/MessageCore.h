// The message model that every backend shares: the queue of posted messages, messages sent
// at once, WM_PAINT when nothing else waits, timers over the backend's clock, the keyboard
// state as of the last message taken, key-to-character translation, and the order in which
// activation, focus, show, enable, move and size messages reach a window. A backend turns
// its desktop's events into calls here and draws; it keeps no queue of its own.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/Platform.h"

namespace plat {

class MessageCore {
public:
    using Clock = std::function<std::uint64_t()>;  // milliseconds, never going back
    using KeyState = std::bitset<256>;             // virtual keys held, mouse buttons included

    explicit MessageCore(Clock clock);

    // Windows that take messages. Removing one drops its timers, messages and dirty area.
    void AddWindow(HWND hwnd, WindowProc* proc);
    void RemoveWindow(HWND hwnd);
    bool HasWindow(HWND hwnd) const;
    // Only a window that is on the screen gets WM_PAINT; its dirty area waits until then.
    void SetPaintable(HWND hwnd, bool paintable);

    // Where the pointer was at the latest input, for the messages' pt.
    void SetPointer(TPoint screen) { pointer_ = screen; }
    std::uint64_t Now() { return clock_(); }

    // Calls the window procedure now.
    LRESULT Send(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam);
    // Queues a message. keys: the keyboard with an input message (IsKeyDown answers it once
    // the message is taken); text: what TranslateMessage makes of a key-down. A pointer move
    // right after another one to the same window replaces it: only the latest position counts.
    // stamp: the desktop's own mark of an input event (a server time, a serial), 0 for none.
    void Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, std::optional<KeyState> keys = {},
              std::string text = {}, std::uint32_t stamp = 0);
    void PostQuit(int code);
    bool QuitPosted() const { return quitPosted_; }
    int QuitCode() const { return quitCode_; }

    // The next message: a quit once posted (GetMessage sees it for good, PeekMessage once),
    // then posted messages in order, then WM_PAINT, then a due timer. False when none is ready.
    bool Take(TMsg& msg, bool forGetMessage);
    void Translate(const TMsg& msg);  // queues the key-down's characters first
    bool IsKeyDown(std::uint32_t vk) const { return vk < keys_.size() && keys_[vk]; }
    // The stamp of the latest input message taken that had one: what the desktop wants to see
    // when the program takes the clipboard because of that input. 0 before any.
    std::uint32_t InputStamp() const { return inputStamp_; }

    void Invalidate(HWND hwnd, const TRect* rect, TSize client);  // rect nullptr: the whole client
    TRect BeginPaint(HWND hwnd);                                  // the dirty area, cleared
    TRect Dirty(HWND hwnd) const;                                 // the dirty area

    void SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms);  // replaces a timer of that id
    void KillTimer(HWND hwnd, std::uintptr_t id);
    // The next moment after now at which a timer falls due, to wait for.
    std::optional<std::uint64_t> NextTimerDue();

    // What a window hears when its state changes, sent in the system's order. Activation:
    // WM_ACTIVATE to the old window, then to the new one, then WM_KILLFOCUS, WM_SETFOCUS. A
    // window that another handler activated meanwhile is left alone (current() tells).
    void Activate(HWND from, HWND to, const std::function<HWND()>& current);
    void Shown(HWND hwnd, bool shown);                 // WM_SHOWWINDOW
    void Enabled(HWND hwnd, bool enabled);             // WM_ENABLE
    void Moved(HWND hwnd, TPoint clientOnScreen);      // WM_MOVE
    void Sized(HWND hwnd, WPARAM kind, TSize client);  // WM_SIZE

private:
    struct Queued {
        TMsg msg;
        std::optional<KeyState> keys;
        std::string text;
        std::uint32_t stamp = 0;
    };
    struct Window {
        WindowProc* proc = nullptr;
        bool paintable = false;
        TRect dirty;
    };
    struct Timer {
        std::uint32_t ms = 0;
        std::uint64_t due = 0;
    };

    TMsg Make(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam);

    Clock clock_;
    std::map<HWND, Window> windows_;
    std::deque<Queued> queue_;
    std::map<std::pair<HWND, std::uintptr_t>, Timer> timers_;
    KeyState keys_;
    std::uint32_t inputStamp_ = 0;
    std::optional<Queued> lastKeyDown_;
    TPoint pointer_;
    bool quitPosted_ = false, quitUntaken_ = false;
    int quitCode_ = 0;
};

}  // namespace plat
