// The X11 platform's implementation on Xlib: top-level windows with EWMH hints, X events turned
// into the platform's messages, timers on poll(), the screen relative to the primary RandR
// monitor, the CLIPBOARD selection and text through FreeType.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include <bitset>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11PixelFormat.h"
#include "platform/x11/X11Platform.h"

namespace plat {

class X11Clipboard;
class X11Image;

class X11Desktop final : public X11Platform {
public:
    explicit X11Desktop(Display* dpy);  // takes over the connection
    ~X11Desktop() override;

    void HandOverClipboard() override;

    HWND CreateWindow(const WindowDesc& desc, WindowProc* proc) override;
    void DestroyWindow(HWND hwnd) override;
    void ShowWindow(HWND hwnd, ShowCmd cmd) override;
    bool IsWindowVisible(HWND hwnd) override;
    void SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                      std::uint32_t flags) override;
    TRect GetWindowRect(HWND hwnd) override;
    TRect GetClientRect(HWND hwnd) override;
    TPoint ClientToScreen(HWND hwnd, TPoint p) override;
    void SetWindowText(HWND hwnd, const std::string& utf8) override;
    void EnableWindow(HWND hwnd, bool enable) override;
    bool IsWindowEnabled(HWND hwnd) override;
    void SetFocus(HWND hwnd) override;
    HWND GetFocus() override;
    void SetCapture(HWND hwnd) override;
    void ReleaseCapture() override;
    bool IsKeyDown(std::uint32_t vk) override;

    void InvalidateRect(HWND hwnd, const TRect* rect) override;
    TRect BeginPaint(HWND hwnd) override;
    void Present(HWND hwnd, const PixelBuffer& piece, TPoint at) override;

    bool GetMessage(TMsg& msg) override;
    bool PeekMessage(TMsg& msg) override;
    void TranslateMessage(const TMsg& msg) override;
    LRESULT DispatchMessage(const TMsg& msg) override;
    void PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void PostQuitMessage(int code) override;
    void SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms) override;
    void KillTimer(HWND hwnd, std::uintptr_t id) override;
    std::uint64_t TickCount() override;

    bool GetCursorPos(TPoint& p) override;
    TSize PrimaryDisplaySize() override;
    TRect WorkArea() override;
    int ScreenBitsPerPixel() override;
    std::vector<std::uint32_t> ScreenPalette() override;
    std::unique_ptr<ScreenDC> GetDC() override;
    bool CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) override;

    bool OpenClipboard(HWND owner) override;
    void EmptyClipboard() override;
    void SetClipboardText(const std::string& text) override;
    bool SetClipboardBitmap(const PixelBuffer& picture, int bitsPerPixel) override;
    void CloseClipboard() override;
    bool GetClipboardText(std::string& text) override;

    FontEngine& Fonts() override;
    std::int32_t TextHeight() override;

private:
    struct Extents {
        std::int32_t left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Extents&) const = default;
    };
    struct Win {
        Window xid = 0;
        WindowProc* proc = nullptr;
        FrameKind frame = FrameKind::Single;
        bool managed = true;  // framed by the window manager (not override-redirect)
        bool minimizeBox = true, maximizeBox = false;
        std::int32_t clientW = 0, clientH = 0;
        TPoint outer;  // outer top-left, screen coordinates
        Extents ext;
        bool extentsKnown = false;
        bool visible = false, mapped = false, enabled = true, topmost = false;
        bool reparented = false;
        bool checkPlacement = false;  // the window manager's first placement is still to be checked
        bool grabbed = false;
        bool unmapPending = false;  // hidden, and the server may not have taken it off the screen yet
        TRect dirty;
        XIC ic = nullptr;
        // What was presented, kept by the server to put exposed parts back without a repaint.
        Pixmap kept = 0;
        TSize keptSize;
        TRect presented;  // the part of kept that has been presented
    };
    struct Queued {
        TMsg msg;
        std::string text;            // what the key press typed, for TranslateMessage
        std::optional<unsigned> state;  // modifier and button state with the message
    };
    struct Timer {
        HWND hwnd;
        std::uintptr_t id;
        std::uint32_t interval;
        std::chrono::steady_clock::time_point due;
    };

    Win* Find(HWND hwnd);
    Win* FindX(Window xid);
    bool NextMessage(TMsg& msg, bool wait);
    void DrainEvents();
    void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> until);
    bool Pump(const std::function<bool()>& done, int timeoutMs);
    void HandleEvent(XEvent& ev);
    void HandleKey(Win& w, XKeyEvent& ev);
    void HandleButton(Win& w, const XButtonEvent& ev);
    void HandleFocus(Win& w, bool in);
    void HandleConfigure(Win& w, const XConfigureEvent& ev);
    void ReadFrameExtents(Win& w);
    void Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, std::optional<unsigned> state = {},
              std::string text = {});
    TPoint ToScreen(int rootX, int rootY);

    bool WindowManagerRunning();
    bool WindowManagerSupports(Atom hint);
    void SendWmState(Win& w, bool add, Atom state);
    void WriteWmState(Win& w, bool maximized);
    void WriteNormalHints(Win& w);
    void Place(Win& w);  // moves the client so that the outer rectangle starts at w.outer
    void SetTopmost(Win& w, bool on);
    void GrabInput(Win& w);
    void WaitForUnmaps();
    void DropKept(Win& w);

    const TRect& Primary();  // root coordinates
    void RefreshScreen();

    Display* dpy_;
    int screen_;
    Window root_;
    Visual* visual_;
    int depth_;
    int bitsPerPixel_ = 32;
    X11PixelFormat format_;
    X11Atoms atoms_{};
    bool shm_ = false;
    // Large screen reads and every present go through this, a piece at a time.
    std::unique_ptr<X11Image> band_;
    GC gc_ = nullptr;
    int randrEvent_ = -1;  // RandR's first event code, -1 without RandR
    bool randrMonitors_ = false;
    XIM im_ = nullptr;

    std::map<HWND, std::unique_ptr<Win>> windows_;
    Window clipWindow_ = 0;
    std::unique_ptr<X11Clipboard> clipboard_;
    bool clipboardOpen_ = false;

    std::deque<Queued> queue_;
    std::vector<Timer> timers_;
    HWND focus_ = 0, capture_ = 0;
    std::bitset<256> keysDown_;                 // virtual keys, as of the last message taken
    unsigned lastState_ = 0;                    // X modifier and button mask, likewise
    std::bitset<256> pressedKeycodes_;          // physical keys now down, to mark repeats
    TMsg lastKeyMsg_;
    std::string lastKeyText_;
    TPoint lastPointer_;

    TRect primary_, rootRect_;
    bool screenValid_ = false;
    std::optional<std::int32_t> textHeight_;
    std::unique_ptr<FontEngine> fonts_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace plat
