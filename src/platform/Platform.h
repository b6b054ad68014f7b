// The desktop behind one interface: windows, messages, timers, screen, pointer,
// clipboard, fonts, files and native dialogs. Win32-shaped so the form library above it reads like the real thing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PixelMemory.h"

namespace plat {

using HWND = std::uintptr_t;  // 0 means no window
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline const HWND HWND_TOP = 0;
inline const HWND HWND_BOTTOM = 1;
inline const HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = static_cast<HWND>(-2);

struct TPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TSize {
    std::int32_t cx = 0, cy = 0;
    bool operator==(const TSize&) const = default;
};

// Right and bottom are exclusive, as in a Windows RECT.
struct TRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    TRect Offset(std::int32_t dx, std::int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    TRect Intersect(const TRect& o) const {
        TRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        return r.IsEmpty() ? TRect{} : r;
    }
    TRect Union(const TRect& o) const {  // an empty side is ignored
        if (IsEmpty()) return o;
        if (o.IsEmpty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    bool operator==(const TRect&) const = default;
};

// 32-bit pixels 0x00RRGGBB (0xAARRGGBB for icons), rows top-down, no padding.
// This is the one drawing layout; backends convert at their edges.
struct PixelBuffer {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t, PixelAllocator<std::uint32_t>> pixels;

    PixelBuffer() = default;
    PixelBuffer(std::int32_t w, std::int32_t h, std::uint32_t fill = 0x00FFFFFF)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    // Pixels left unset, for a buffer that is written whole before anything reads it.
    static PixelBuffer Unfilled(std::int32_t w, std::int32_t h) {
        PixelBuffer b;
        b.width = w;
        b.height = h;
        b.pixels.resize(static_cast<std::size_t>(w) * h);
        return b;
    }
    std::uint32_t& at(std::int32_t x, std::int32_t y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool Empty() const { return width <= 0 || height <= 0; }
};

// COLORREF (0x00BBGGRR) <-> pixel (0x00RRGGBB)
inline std::uint32_t PixelToColorRef(std::uint32_t px) {
    return ((px & 0xFF) << 16) | (px & 0xFF00) | ((px >> 16) & 0xFF);
}
inline std::uint32_t ColorRefToPixel(std::uint32_t c) { return PixelToColorRef(c) & 0x00FFFFFF; }

// Message numbers, as on Windows.
enum : std::uint32_t {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,  // wParam: 0 inactive, 1 active
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SHOWWINDOW = 0x0018,
    WM_SETTINGCHANGE = 0x001A,  // to every top-level window: what the desktop offers (Caps) changed
    WM_DISPLAYCHANGE = 0x007E,  // to every top-level window: the screen's size or layout changed
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,  // wParam: a Unicode code point
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_TIMER = 0x0113,  // wParam: timer id
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,  // high word of wParam: signed delta, 120 a notch
    WM_MOUSELEAVE = 0x02A3,
    // The window is now on a monitor of another DPI. wParam: the system's text height there (13
    // at 96 dpi); lParam: a const TRect* the desktop suggests for the outer frame.
    WM_DPICHANGED = 0x02E0,
    WM_USER = 0x0400,
};

// Mouse messages: lParam packs client x (low 16 bits) and y (high 16 bits), both signed;
// wParam carries the MK_ flags.
enum : std::uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
inline LPARAM MakeMouseLParam(std::int32_t x, std::int32_t y) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}
inline std::int32_t MouseX(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
inline std::int32_t MouseY(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

// Key messages: wParam is the virtual-key code; in lParam bit 29 is set while Alt is held
// and bit 30 when the key was already down (auto-repeat).
inline const LPARAM KF_ALTDOWN = LPARAM(1) << 29;
inline const LPARAM KF_REPEAT = LPARAM(1) << 30;

enum : std::uint32_t {
    // clang-format off
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    // '0'..'9' and 'A'..'Z' are their ASCII codes
    VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
    // clang-format on
};

struct TMsg {
    HWND hwnd = 0;
    std::uint32_t message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;  // milliseconds
    TPoint pt;               // pointer, screen coordinates
};

// WM_SIZE's wParam.
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MAXIMIZED = 2 };

enum class ShowCmd { Hide, Show, ShowNoActivate, ShowMaximized };

enum : std::uint32_t {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOACTIVATE = 0x0010,
};

enum class FrameKind {
    Single,    // caption and a fixed border
    Sizeable,  // caption and a resizable border
    None,      // a popup without border or caption (the capture overlay)
    Tooltip,   // a borderless topmost popup that never takes focus; the mouse goes through it
};

struct WindowDesc {
    std::string title;  // UTF-8
    FrameKind frame = FrameKind::Single;
    bool sysMenu = true, minimizeBox = true, maximizeBox = false;
    std::int32_t left = 0, top = 0;  // outer position, screen coordinates
    std::int32_t clientWidth = 100, clientHeight = 100;
    std::int32_t minClientWidth = 0, minClientHeight = 0;  // Sizeable only
    const PixelBuffer* icon = nullptr;                     // 0xAARRGGBB
    HWND owner = 0;                                        // an owned window stays above its owner
    bool modal = false;                                    // a dialog that blocks its owner while it is open
};

class WindowProc {
public:
    virtual ~WindowProc() = default;
    virtual LRESULT WndProc(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
};

// The whole-screen device context: valid from GetDC until it is destroyed.
class ScreenDC {
public:
    virtual ~ScreenDC() = default;
    // COLORREF of the pixel at (x, y), primary-display coordinates; 0xFFFFFFFF when unreadable.
    virtual std::uint32_t GetPixel(std::int32_t x, std::int32_t y) = 0;
    // Copies src into dst at (dx, dy), 1:1, clipped to dst. Parts of src outside every
    // display come out as the backend defines (black on the built-in backends).
    virtual void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) = 0;
};

struct FontSpec {
    std::string name = "MS Sans Serif";  // the program's face names; the engine maps them
    std::int32_t height = -11;           // as in the class library: negative = character height in pixels
    bool bold = false, italic = false, underline = false;
    bool operator==(const FontSpec&) const = default;
};

struct TextMetrics {
    std::int32_t ascent = 0, descent = 0;  // pixels
    std::int32_t Height() const { return ascent + descent; }
};

class FontEngine {
public:
    virtual ~FontEngine() = default;
    virtual TextMetrics Metrics(const FontSpec& font) = 0;
    virtual std::int32_t TextWidth(const FontSpec& font, std::string_view utf8) = 0;
    // Draws utf8 with the top of its line box at y and its origin at x, clipped to clip and dst.
    virtual void DrawText(PixelBuffer& dst, const TRect& clip, std::int32_t x, std::int32_t y, const FontSpec& font,
                          std::string_view utf8, std::uint32_t rgb) = 0;
};

// What the program asks of the desktop's own save dialog.
struct SaveDialogRequest {
    HWND owner = 0;
    std::string title;  // UTF-8
    struct Filter {
        std::string description, patterns;  // patterns separated by ";", e.g. "*.bmp;*.dib"
    };
    std::vector<Filter> filters;
    std::size_t filterIndex = 0;  // into filters
    std::string fileName;         // the previous choice, a full path; may be empty
    std::string folder;           // where the dialog opens; empty: the desktop's choice
    // Handles one message taken from the queue while the dialog is up, the way a modal loop
    // does; answers false once the program is to end.
    std::function<bool(TMsg&)> dispatch;
};

enum class NativeDialogResult { NotAvailable, Ok, Cancelled };

// What the program asks of the desktop's own message box.
struct MessageBoxRequest {
    HWND owner = 0;
    std::string text, caption;  // UTF-8
    enum class Icon { None, Stop, Question } icon = Icon::None;
    bool yesNo = false;  // Yes and No instead of OK
    // Handles one message taken from the queue while the box is up; false once the program
    // is to end.
    std::function<bool(TMsg&)> dispatch;
};

// What a desktop lets a program do. Where one is off, the program shows its fallback instead
// of calling something that would quietly do nothing.
struct Capabilities {
    bool positionsWindows = true;   // a top-level window goes where SetWindowPos puts it
    bool keepsAbove = true;         // HWND_TOPMOST keeps a window above the others
    bool readsScreen = true;        // any pixel of the screen can be read at any time, unasked
    bool pointerEverywhere = true;  // GetCursorPos knows the pointer outside the program's windows
    bool keepsClipboard = true;     // what the program copied outlives it
    bool drawsFrames = true;        // the desktop draws the windows' frames and captions
    bool givesFocus = true;         // SetFocus moves the keyboard to another of the program's windows
    // Where the pointer is known only over the program's windows: StartProbeMode makes it
    // known everywhere until the user ends the mode.
    bool probeMode = false;
    bool operator==(const Capabilities&) const = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // What this desktop allows; every one by default.
    virtual Capabilities Caps() { return {}; }
    // One line for people: the backend, and how it sees the screen and the pointer.
    virtual std::string Description() = 0;

    // The probe mode, where the desktop has one (Caps().probeMode): until the user ends it with
    // Esc or a click (which goes nowhere else), GetCursorPos and the screen DC follow the
    // pointer over the whole screen, and keys go to the window that had the focus. False when
    // it could not be started.
    virtual bool StartProbeMode() { return false; }

    // Windows. Positions are outer (frame included) in screen coordinates.
    virtual HWND CreateWindow(const WindowDesc& desc, WindowProc* proc) = 0;  // created hidden
    virtual void DestroyWindow(HWND hwnd) = 0;
    virtual void ShowWindow(HWND hwnd, ShowCmd cmd) = 0;
    virtual bool IsWindowVisible(HWND hwnd) = 0;
    virtual void SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                              std::int32_t cy, std::uint32_t flags) = 0;
    virtual TRect GetWindowRect(HWND hwnd) = 0;  // outer rectangle
    virtual TRect GetClientRect(HWND hwnd) = 0;  // (0, 0, w, h)
    virtual TPoint ClientToScreen(HWND hwnd, TPoint p) = 0;
    virtual void SetWindowText(HWND hwnd, const std::string& utf8) = 0;
    virtual void EnableWindow(HWND hwnd, bool enable) = 0;
    virtual bool IsWindowEnabled(HWND hwnd) = 0;
    virtual void SetFocus(HWND hwnd) = 0;  // activates a top-level window
    virtual HWND GetFocus() = 0;
    virtual void SetCapture(HWND hwnd) = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool IsKeyDown(std::uint32_t vk) = 0;  // as of the last message taken from the queue

    // Painting: InvalidateRect merges into the window's dirty area; a WM_PAINT comes when the
    // queue is otherwise empty; BeginPaint returns the dirty area and clears it; Present copies
    // the rectangle `from` of pixels to the client area with its top-left corner at `at`, in
    // one block (the short form: all of piece).
    // Areas the window system exposes are put back by the platform from what was presented
    // last, so the toolkit paints only what it invalidated (and windows never presented).
    virtual void InvalidateRect(HWND hwnd, const TRect* rect) = 0;  // nullptr: the whole client area
    virtual TRect BeginPaint(HWND hwnd) = 0;
    // Ends the paint that BeginPaint began: what it presented reaches the screen now, in one
    // step (a flush, a commit), without waiting for the next look at the queue.
    virtual void EndPaint(HWND) {}
    virtual void Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) = 0;
    void Present(HWND hwnd, const PixelBuffer& piece, TPoint at) {
        Present(hwnd, piece, {0, 0, piece.width, piece.height}, at);
    }
    // Inverts the colours of rect (client area) on the screen, where the window shows
    // what was presented last and no paint is due, for a mark drawn by inverting: it shows
    // without a present, and drawing it again takes it away. Exposures put back the inverted
    // pixels from then on, so the caller inverts its own copy of them too. False when this
    // cannot be done (the caller then invalidates rect).
    virtual bool InvertPresented(HWND, const TRect&) { return false; }

    // Messages and timers.
    virtual bool GetMessage(TMsg& msg) = 0;              // waits; false on WM_QUIT
    virtual bool PeekMessage(TMsg& msg) = 0;             // takes a message if one is ready, never waits
    virtual void TranslateMessage(const TMsg& msg) = 0;  // may queue WM_CHAR for a key-down
    virtual LRESULT DispatchMessage(const TMsg& msg) = 0;
    virtual void PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void PostQuitMessage(int code) = 0;
    virtual void SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms) = 0;  // replaces a timer of that id
    virtual void KillTimer(HWND hwnd, std::uintptr_t id) = 0;
    virtual std::uint64_t TickCount() = 0;  // milliseconds

    // Screen, relative to the primary display.
    virtual bool GetCursorPos(TPoint& p) = 0;  // false when the pointer cannot be read
    virtual TSize PrimaryDisplaySize() = 0;
    virtual TRect WorkArea() = 0;
    virtual int ScreenBitsPerPixel() = 0;                    // 1, 4, 8, 16, 24 or 32
    virtual std::vector<std::uint32_t> ScreenPalette() = 0;  // pixels; for 8 bits or fewer
    virtual std::unique_ptr<ScreenDC> GetDC() = 0;           // nullptr when none can be had
    // Whether a screen-compatible bitmap of w x h can be made; on false, error holds the
    // system's text (may be empty).
    virtual bool CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) = 0;

    // Clipboard, Win32-style: open with an owner, empty, place, close.
    virtual bool OpenClipboard(HWND owner) = 0;  // false while another program holds it
    virtual void EmptyClipboard() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // The picture at the given depth; false when no copy could be made. The platform may keep
    // the pixels shared, since nobody changes them (a bitmap drawn on takes a copy of its own).
    virtual bool SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) = 0;
    virtual void CloseClipboard() = 0;
    // Asks for the text without waiting for the program that holds it: done runs later, from
    // GetMessage or PeekMessage, with the text in UTF-8, or empty when there is none or it
    // could not be had.
    virtual void RequestClipboardText(std::function<void(const std::string&)> done) = 0;

    // Text.
    virtual FontEngine& Fonts() = 0;
    virtual std::int32_t TextHeight() = 0;  // the system text height; 13 at 96 dpi

    // The locale of the user's messages ("zh_CN.UTF-8", "en_US", ...), which the form library's
    // own dialogs follow; on POSIX desktops LC_ALL, else LC_MESSAGES, else LANG.
    virtual std::string MessagesLocale() {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv(name); value && *value) return value;
        return {};
    }

    // Files: the system's own, unless a backend stands in for them.
    virtual FileSystem& Files() { return HostFiles(); }

    // Native dialogs. The desktop's own save dialog, modal to the program: Ok with the chosen
    // path, Cancelled, or NotAvailable when there is none (the form library then shows its own).
    virtual NativeDialogResult ShowNativeSaveDialog(const SaveDialogRequest&, std::string& /*path*/) {
        return NativeDialogResult::NotAvailable;
    }
    // The desktop's own message box, modal, with a message loop of its own, the program's
    // windows disabled while it is open: Ok for OK or Yes, Cancelled for No or a close;
    // NotAvailable when there is none (the form library then shows its own).
    virtual NativeDialogResult ShowNativeMessageBox(const MessageBoxRequest&) {
        return NativeDialogResult::NotAvailable;
    }

    // At exit: leaves what the program put on the clipboard with the desktop, where the
    // clipboard would otherwise go with the program; returns at once. Nothing to do elsewhere.
    virtual void HandOverClipboard() {}
};

}  // namespace plat
