// The X11 platform's implementation on Xlib: top-level windows, painting, the screen and the
// CLIPBOARD selection here; X events turned into calls on the message core in X11Events.cpp;
// the window manager's hints and placement, the monitors and the grabs in classes of their own.
#pragma once

// First: X11's macros (None, Status, Success ...) would break its names.
#include "platform/Platform.h"

#include <X11/Xlib.h>

#include <bitset>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageCore.h"
#include "platform/posix/PollWait.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Grabs.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11PixelFormat.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Window.h"
#include "platform/x11/X11WindowManager.h"

namespace plat {

class X11Clipboard;
class X11Image;

class X11Desktop final : public X11Platform {
public:
    explicit X11Desktop(Display* dpy);  // takes over the connection
    ~X11Desktop() override;

    void HandOverClipboard() override;
    Capabilities Caps() override;
    std::string Description() override;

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

    using Platform::Present;
    void Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) override;
    void EndPaint(HWND) override { XFlush(dpy_); }
    bool InvertPresented(HWND hwnd, const TRect& rect) override;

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
    bool SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) override;
    void CloseClipboard() override;
    void RequestClipboardText(std::function<void(const std::string&)> done) override;

    FontEngine& Fonts() override;
    std::int32_t TextHeight() override;

    // The desktop portal's save dialog over the owner window; NotAvailable without a portal.
    NativeDialogResult ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) override;

private:
    void Drain() override;
    bool Idle() override;
    void WaitUntil(std::optional<std::uint64_t> due) override;
    std::optional<TSize> ClientSize(HWND hwnd) override;

    using Win = X11Window;
    Win* Find(HWND hwnd);
    Win* FindX(Window xid);
    void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> until);
    // Waits as for the next message, and also for fd, no longer than until.
    void WaitAlsoFor(int fd, std::chrono::steady_clock::time_point until);
    // The earliest of a timer's due tick, the clipboard's next deadline and until.
    std::optional<std::chrono::steady_clock::time_point> Earliest(
        std::optional<std::uint64_t> due, std::optional<std::chrono::steady_clock::time_point> until);
    bool Pump(const std::function<bool()>& done, int timeoutMs);
    void HandleEvent(XEvent& ev);
    void HandleKey(Win& w, XKeyEvent& ev);
    void HandleButton(Win& w, const XButtonEvent& ev);
    void HandleFocus(Win& w, bool in);
    void LoseFocus(Win& w);
    void MoveTo(Win& w, TPoint outer);  // WM_MOVE when the client's place changes
    void HandleConfigure(Win& w, const XConfigureEvent& ev);
    MessageCore::KeyState KeysWith(unsigned state) const;
    Time InputTime() const;
    void Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, std::optional<unsigned> state = {},
              std::string text = {}, Time time = CurrentTime);
    void GrabInput(Win& w);
    // Grabs for every window that still waits to take the input (presentedOnly: that has
    // presented something since it was shown).
    bool GrabPending(bool presentedOnly);  // true when it grabbed
    void ReleaseInput(Win& w);
    // Asks again for the map of shown windows that a window manager has not mapped (it may
    // have dropped the request while it started), and says so when one stays unmapped.
    void RetryMaps();
    void LostMap(Win& w);
    // A window put into another: the root's, a manager's frame, or one that may hide it, which
    // CheckParents looks at once the frame has had time to show.
    void ParentSeen(Win& w, Window parent);
    void CheckParents();
    std::optional<std::chrono::steady_clock::time_point> NextParentCheck() const;
    void MakeXWindow(Win& w);  // from w.desc, where w is now
    // Another client destroyed the window: a new one takes its place under the same handle,
    // shown if it was.
    void Remake(Win& w);
    void Map(Win& w, ShowCmd cmd);
    void MakeClipboard();  // its window and the clipboard over it
    void WaitForUnmaps();
    void DropKept(Win& w);

    Display* dpy_;
    PollWait poll_;
    int screen_;
    Window root_;
    Visual* visual_;
    int depth_;
    int bitsPerPixel_ = 32;
    X11PixelFormat format_;
    X11Atoms atoms_{};
    bool shm_ = false;
    bool xwayland_ = false;  // the X server of a Wayland compositor
    bool shape_ = false;     // input shapes (version 1.1 of the extension)
    // Large screen reads and every present go through this, a piece at a time.
    std::unique_ptr<X11Image> band_;
    bool direct_ = false;   // the screen's images are 0x00RRGGBB words in host order
    bool palette_ = false;  // pixel values are colormap cells (format_ holds their colours)
    void ReadColormap();
    // Puts area (client coordinates) of the window's shared picture, if it still lives.
    bool PutShared(Win& w, const TRect& area);
    GC gc_ = nullptr;
    GC invertGc_ = nullptr;  // inverts the colour bits, on the direct layout only
    XIM im_ = nullptr;
    X11Monitors monitors_;
    X11WindowManager wm_;
    X11Grabs grabs_;

    std::map<HWND, std::unique_ptr<Win>> windows_;
    Window clipWindow_ = 0;
    std::unique_ptr<X11Clipboard> clipboard_;
    bool clipboardOpen_ = false;

    HWND focus_ = 0;
    MessageCore::KeyState held_;        // virtual keys down, as the key events came
    std::bitset<256> pressedKeycodes_;  // physical keys now down, to mark repeats
    TPoint lastPointer_;
    Time serverTime_ = CurrentTime;  // the latest time an event carried

    std::unique_ptr<FontEngine> fonts_;
};

}  // namespace plat
