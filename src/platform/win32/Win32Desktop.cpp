#include "platform/win32/Win32Desktop.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Clipboard.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32SaveDialog.h"
#include "platform/win32/Win32ScreenDC.h"

// dwmapi.h needs the declarations of windows.h.
#include <dwmapi.h>

namespace plat {

namespace {

const wchar_t kClassName[] = L"TintorelWindow";

// The program's window handles are the system's, passed through unchanged.
::HWND ToWin32(HWND hwnd) { return reinterpret_cast<::HWND>(hwnd); }
HWND FromWin32(::HWND hwnd) { return reinterpret_cast<HWND>(hwnd); }
TRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

struct Styles {
    DWORD style, exStyle;
};

Styles StylesFor(const WindowDesc& d) {
    switch (d.frame) {
        case FrameKind::None: return {WS_POPUP, 0};
        case FrameKind::Tooltip: return {WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE};
        case FrameKind::Single:
        case FrameKind::Sizeable: break;
    }
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (d.sysMenu) style |= WS_SYSMENU;
    if (d.minimizeBox) style |= WS_MINIMIZEBOX;
    if (d.maximizeBox) style |= WS_MAXIMIZEBOX;
    if (d.frame == FrameKind::Sizeable) style |= WS_THICKFRAME;
    // A fixed border around a window without a minimise box is the dialog frame.
    DWORD ex = d.frame == FrameKind::Single && !d.minimizeBox && !d.maximizeBox ? WS_EX_DLGMODALFRAME : 0;
    return {style, ex};
}

// What the window's rectangle holds beyond the frame the user sees: the invisible resize borders
// of Windows 10 and 11, as the window manager reports the visible frame; none where it reports
// nothing plausible.
RECT InvisibleBorders(::HWND hwnd) {
    RECT window{}, frame{};
    if (!::GetWindowRect(hwnd, &window) ||
        FAILED(DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)) || IsRectEmpty(&frame))
        return {};
    const RECT b{frame.left - window.left, frame.top - window.top, window.right - frame.right,
                 window.bottom - frame.bottom};
    auto plausible = [](LONG v) { return v >= 0 && v <= 64; };
    if (!plausible(b.left) || !plausible(b.top) || !plausible(b.right) || !plausible(b.bottom)) return {};
    return b;
}

HICON MakeIcon(const PixelBuffer& pixels) {
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = pixels.width;
    h.bV5Height = -pixels.height;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    HDC screen = ::GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    std::memcpy(bits, pixels.pixels.data(), pixels.pixels.size() * 4);
    HBITMAP mask = CreateBitmap(pixels.width, pixels.height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    if (mask) DeleteObject(mask);
    return icon;
}

}  // namespace

std::unique_ptr<Platform> OpenWin32Platform(std::string& error) {
    auto desktop = std::make_unique<Win32Desktop>();
    if (!desktop->Registered()) {
        error = SystemErrorText(GetLastError());
        return nullptr;
    }
    return desktop;
}

Win32Desktop::Win32Desktop() : CoreDesktop([] { return GetTickCount64(); }) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // No CS_DBLCLKS: the controls that want double clicks tell them by time, on every desktop.
    wc.lpfnWndProc = &Win32Desktop::Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    windowClass_ = RegisterClassExW(&wc);
}

Win32Desktop::~Win32Desktop() {
    while (!windows_.empty()) DestroyWindow(windows_.begin()->first);
    band_.Release();
    if (windowClass_) UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

Win32Desktop::Win* Win32Desktop::Find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

// ---- windows --------------------------------------------------------------------------------

HWND Win32Desktop::CreateWindow(const WindowDesc& desc, WindowProc* proc) {
    const Styles s = StylesFor(desc);
    RECT r{0, 0, desc.clientWidth, desc.clientHeight};
    AdjustWindowRectEx(&r, s.style, FALSE, s.exStyle);
    // The window's record is adopted by the procedure when the system first calls it.
    creating_ = std::make_unique<Win>();
    creatingProc_ = proc;
    if (desc.frame == FrameKind::Sizeable) {
        RECT m{0, 0, desc.minClientWidth, desc.minClientHeight};
        AdjustWindowRectEx(&m, s.style, FALSE, s.exStyle);
        creating_->minTrack = {m.right - m.left, m.bottom - m.top};
    }
    ::HWND hwnd = CreateWindowExW(s.exStyle, kClassName, ToWide(desc.title).c_str(), s.style, desc.left, desc.top,
                                  r.right - r.left, r.bottom - r.top, ToWin32(desc.owner), nullptr,
                                  GetModuleHandleW(nullptr), this);
    creating_.reset();
    creatingProc_ = nullptr;
    if (!hwnd) return 0;
    if (desc.icon && !desc.icon->Empty()) {
        if (HICON icon = MakeIcon(*desc.icon)) {
            SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<::LPARAM>(icon));
            SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<::LPARAM>(icon));
        }
    }
    return FromWin32(hwnd);
}

void Win32Desktop::DestroyWindow(HWND hwnd) {
    if (!Find(hwnd)) return;
    HICON icon = reinterpret_cast<HICON>(SendMessageW(ToWin32(hwnd), WM_GETICON, ICON_BIG, 0));
    ::DestroyWindow(ToWin32(hwnd));  // WM_DESTROY reaches the window on the way, WM_NCDESTROY forgets it
    if (icon) DestroyIcon(icon);
    core_.RemoveWindow(hwnd);  // when the system no longer knew the window
    windows_.erase(hwnd);
}

void Win32Desktop::ShowWindow(HWND hwnd, ShowCmd cmd) {
    int show = SW_HIDE;
    switch (cmd) {
        case ShowCmd::Hide: show = SW_HIDE; break;
        // The first window shown takes the show command the program was started with.
        case ShowCmd::Show: show = firstShow_ ? SW_SHOWDEFAULT : SW_SHOW; break;
        case ShowCmd::ShowNoActivate: show = SW_SHOWNA; break;
        case ShowCmd::ShowMaximized: show = SW_SHOWMAXIMIZED; break;
    }
    if (cmd != ShowCmd::Hide) firstShow_ = false;
    const bool was = ::IsWindowVisible(ToWin32(hwnd));
    showSent_ = false;
    ::ShowWindow(ToWin32(hwnd), show);
    // The system leaves WM_SHOWWINDOW out when it maximises a hidden window; every desktop
    // here sends it on every change.
    const bool now = ::IsWindowVisible(ToWin32(hwnd));
    if (!showSent_ && now != was && Find(hwnd)) {
        core_.SetPaintable(hwnd, now);
        core_.Shown(hwnd, now);
    }
}

bool Win32Desktop::IsWindowVisible(HWND hwnd) { return ::IsWindowVisible(ToWin32(hwnd)); }

void Win32Desktop::SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                                std::int32_t cy, std::uint32_t flags) {
    // The interface's insert-after values and flags are the system's own. Its outer rectangle
    // is the visible frame, so that a window placed in a corner touches the corner.
    const RECT b = InvisibleBorders(ToWin32(hwnd));
    ::SetWindowPos(ToWin32(hwnd), ToWin32(insertAfter), x - b.left, y - b.top, cx + b.left + b.right,
                   cy + b.top + b.bottom, flags);
}

TRect Win32Desktop::GetWindowRect(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(ToWin32(hwnd), &r);
    const RECT b = InvisibleBorders(ToWin32(hwnd));
    return {r.left + b.left, r.top + b.top, r.right - b.right, r.bottom - b.bottom};
}

TRect Win32Desktop::GetClientRect(HWND hwnd) {
    RECT r{};
    ::GetClientRect(ToWin32(hwnd), &r);
    return FromRect(r);
}

TPoint Win32Desktop::ClientToScreen(HWND hwnd, TPoint p) {
    POINT pt{p.x, p.y};
    ::ClientToScreen(ToWin32(hwnd), &pt);
    return {pt.x, pt.y};
}

void Win32Desktop::SetWindowText(HWND hwnd, const std::string& utf8) {
    SetWindowTextW(ToWin32(hwnd), ToWide(utf8).c_str());
}
void Win32Desktop::EnableWindow(HWND hwnd, bool enable) { ::EnableWindow(ToWin32(hwnd), enable); }
bool Win32Desktop::IsWindowEnabled(HWND hwnd) { return ::IsWindowEnabled(ToWin32(hwnd)); }

void Win32Desktop::SetFocus(HWND hwnd) {
    SetForegroundWindow(ToWin32(hwnd));
    ::SetFocus(ToWin32(hwnd));
}

HWND Win32Desktop::GetFocus() { return Ours(FromWin32(::GetFocus())); }
void Win32Desktop::SetCapture(HWND hwnd) { ::SetCapture(ToWin32(hwnd)); }
void Win32Desktop::ReleaseCapture() { ::ReleaseCapture(); }

// ---- painting -------------------------------------------------------------------------------

std::optional<TSize> Win32Desktop::ClientSize(HWND hwnd) {
    if (Win* w = Find(hwnd)) return w->client;
    return std::nullopt;
}

void Win32Desktop::Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) {
    Win* w = Find(hwnd);
    if (!w || pixels.Empty()) return;
    // A large window (the overlay's frozen screen) keeps no copy: its pixels go to the window
    // straight from the caller's, and what the window system exposes there is painted again.
    const bool keep = static_cast<std::size_t>(w->client.cx) * w->client.cy * 4 < PixelMemory::kLargeBytes;
    if (!keep) {
        w->kept.Release();
    } else if (!w->kept.Reserve(w->client.cx, w->client.cy)) {
        return;
    }
    // What of `from` lies inside the pixels and, moved to `at`, inside the window.
    const TRect bounds =
        keep ? TRect{0, 0, w->kept.Width(), w->kept.Height()} : TRect{0, 0, w->client.cx, w->client.cy};
    const TRect source = from.Intersect({0, 0, pixels.width, pixels.height});
    const TRect area = source.Offset(at.x - from.left, at.y - from.top).Intersect(bounds);
    if (area.IsEmpty()) return;
    const std::int32_t sx = from.left - at.x, sy = from.top - at.y;
    HDC dc = ::GetDC(ToWin32(hwnd));
    if (keep) {
        for (std::int32_t y = area.top; y < area.bottom; ++y)
            std::memcpy(w->kept.Row(y) + area.left,
                        pixels.pixels.data() + static_cast<std::size_t>(y + sy) * pixels.width + (area.left + sx),
                        static_cast<std::size_t>(area.Width()) * 4);
        BitBlt(dc, area.left, area.top, area.Width(), area.Height(), w->kept.Dc(), area.left, area.top, SRCCOPY);
    } else {
        // The rows of the area as a top-down DIB as wide as the pixels.
        const BITMAPINFO bi = TopDownInfo(pixels.width, area.Height());
        SetDIBitsToDevice(dc, area.left, area.top, static_cast<DWORD>(area.Width()), static_cast<DWORD>(area.Height()),
                          area.left + sx, 0, 0, static_cast<UINT>(area.Height()),
                          pixels.pixels.data() + static_cast<std::size_t>(area.top + sy) * pixels.width, &bi,
                          DIB_RGB_COLORS);
    }
    ::ReleaseDC(ToWin32(hwnd), dc);
    // Wine keeps a window's pixels until its next look at the queue before it hands them to X;
    // a look now puts them on the screen with the Present, as on Windows.
    MSG m;
    ::PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
}

// The system's paint: what the window system exposed comes back from the kept pixels; what
// was never presented is the program's to paint.
void Win32Desktop::Restore(::HWND hwnd, Win& w) {
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(hwnd, &ps);
    const TRect exposed = FromRect(ps.rcPaint).Intersect({0, 0, w.client.cx, w.client.cy});
    const TRect kept = exposed.Intersect({0, 0, w.kept.Width(), w.kept.Height()});
    if (dc && !kept.IsEmpty())
        BitBlt(dc, kept.left, kept.top, kept.Width(), kept.Height(), w.kept.Dc(), kept.left, kept.top, SRCCOPY);
    ::EndPaint(hwnd, &ps);
    if (kept != exposed) core_.Invalidate(FromWin32(hwnd), &exposed, w.client);
}

// ---- messages -------------------------------------------------------------------------------

namespace {

MessageCore::KeyState KeyboardState() {
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    MessageCore::KeyState keys;
    for (std::size_t vk = 0; vk < 256; ++vk) keys[vk] = (state[vk] & 0x80) != 0;
    return keys;
}

bool IsCharMessage(UINT m) { return m == WM_CHAR || m == WM_SYSCHAR; }

}  // namespace

void Win32Desktop::PostInput(::HWND hwnd, UINT message, ::WPARAM wParam, ::LPARAM lParam, std::string text) {
    const DWORD pos = GetMessagePos();
    core_.SetPointer({static_cast<std::int16_t>(LOWORD(pos)), static_cast<std::int16_t>(HIWORD(pos))});
    core_.Post(FromWin32(hwnd), message, wParam, lParam, KeyboardState(), std::move(text));
}

// A key-down goes to the core with the characters the system makes of it, so that they only
// follow when the program translates the key (the application's filter may take it first).
void Win32Desktop::PostKeyDown(const MSG& m) {
    ::TranslateMessage(&m);
    std::wstring chars;
    MSG c;
    while (::PeekMessageW(&c, m.hwnd, WM_CHAR, WM_SYSDEADCHAR, PM_REMOVE))
        if (IsCharMessage(c.message)) chars += static_cast<wchar_t>(c.wParam);
    core_.SetPointer({m.pt.x, m.pt.y});
    core_.Post(FromWin32(m.hwnd), m.message, m.wParam, m.lParam, KeyboardState(), FromWide(chars));
}

void Win32Desktop::DrainSystemQueue() {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            core_.PostQuit(static_cast<int>(m.wParam));
        } else if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && Find(FromWin32(m.hwnd))) {
            PostKeyDown(m);
        } else {
            // Input to our windows reaches the core through the window procedure; other
            // windows of the process (the system's dialogs) are the system's.
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
}

void Win32Desktop::Drain() {
    DrainSystemQueue();
    AnswerClipboardRequests();
}

void Win32Desktop::WaitUntil(std::optional<std::uint64_t> due) {
    DWORD timeout = INFINITE;
    if (due) {
        const std::uint64_t now = core_.Now();
        timeout = *due > now ? static_cast<DWORD>(std::min<std::uint64_t>(*due - now, 24 * 3600 * 1000)) : 0;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

LRESULT Win32Desktop::DispatchMessage(const TMsg& msg) {
    const LRESULT result = CoreDesktop::DispatchMessage(msg);
    // Alt+Space opens the system menu; the system does that once the program has seen it.
    if (msg.message == WM_SYSCHAR && msg.wParam == L' ' && Find(msg.hwnd))
        DefWindowProcW(ToWin32(msg.hwnd), WM_SYSCHAR, msg.wParam, msg.lParam);
    return result;
}

LRESULT CALLBACK Win32Desktop::Procedure(::HWND hwnd, UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Desktop*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->windows_[FromWin32(hwnd)] = std::move(self->creating_);
        self->core_.AddWindow(FromWin32(hwnd), self->creatingProc_);
    }
    auto* self = reinterpret_cast<Win32Desktop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    Win* w = self ? self->Find(FromWin32(hwnd)) : nullptr;
    if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(hwnd, *w, message, wParam, lParam);
}

// The system's messages as the core's: input is queued, state changes are sent at once in the
// order the system sends them (which is the core's order), the rest is the system's.
LRESULT Win32Desktop::Handle(::HWND hwnd, Win& w, UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    const HWND h = FromWin32(hwnd);
    switch (message) {
        case WM_PAINT: Restore(hwnd, w); return 0;
        case WM_NCHITTEST:
            // A tooltip lets the mouse through to the window below, as the system's own do.
            if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) return HTTRANSPARENT;
            break;
        case WM_ERASEBKGND: return 1;  // the kept pixels cover what was presented; the rest is painted anyway
        case WM_CLOSE:
            // The program decides; the default would destroy the window.
            core_.Send(h, message, 0, 0);
            return 0;
        case WM_SIZE: {
            if (wParam == SIZE_MINIMIZED) return 0;  // the layout stays as it was for the restore
            const TSize client{LOWORD(lParam), HIWORD(lParam)};
            const bool grew = client.cx > w.client.cx || client.cy > w.client.cy;
            w.client = client;
            if (grew) core_.Invalidate(h, nullptr, client);
            core_.Sized(h, wParam, client);
            return 0;
        }
        case WM_MOVE:
            core_.Moved(h, {static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))});
            return 0;
        case WM_SHOWWINDOW:
            showSent_ = true;
            core_.SetPaintable(h, wParam != 0);
            core_.Shown(h, wParam != 0);
            break;
        case WM_ENABLE: core_.Enabled(h, wParam != 0); return 0;
        case WM_DISPLAYCHANGE: core_.Send(h, message, 0, 0); break;
        case WM_RENDERFORMAT:
            if (wParam == CF_BITMAP) RenderClipboardPicture(hwnd, false);
            return 0;
        case WM_RENDERALLFORMATS: RenderClipboardPicture(hwnd, true); return 0;
        case WM_DESTROYCLIPBOARD: clipboardPicture_.reset(); return 0;
        case WM_DPICHANGED: {
            // The suggestion is for the window's rectangle; the interface's is the visible frame.
            const RECT& r = *reinterpret_cast<const RECT*>(lParam);
            const RECT b = InvisibleBorders(hwnd);
            const TRect suggested{r.left + b.left, r.top + b.top, r.right - b.right, r.bottom - b.bottom};
            core_.Send(h, message, static_cast<WPARAM>(MulDiv(13, HIWORD(wParam), 96)),
                       reinterpret_cast<LPARAM>(&suggested));
            return 0;
        }
        case WM_ACTIVATE:
            core_.Send(h, WM_ACTIVATE, LOWORD(wParam) != WA_INACTIVE ? 1 : 0,
                       static_cast<LPARAM>(Ours(FromWin32(reinterpret_cast<::HWND>(lParam)))));
            break;  // the default gives the window the keyboard focus
        case WM_SETFOCUS:
        case WM_KILLFOCUS: core_.Send(h, message, Ours(FromWin32(reinterpret_cast<::HWND>(wParam))), 0); return 0;
        case WM_DESTROY: core_.Send(h, message, 0, 0); return 0;
        case WM_NCDESTROY:
            // The last message, also for a window the system destroys with its owner.
            core_.RemoveWindow(h);
            windows_.erase(h);
            return DefWindowProcW(hwnd, message, wParam, lParam);
        case WM_MOUSEMOVE:
            if (!w.trackingLeave) {
                TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
                w.trackingLeave = TrackMouseEvent(&t);
            }
            PostInput(hwnd, message, wParam, lParam);
            return 0;
        case WM_MOUSELEAVE:
            w.trackingLeave = false;
            PostInput(hwnd, message, wParam, lParam);
            return 0;
        case WM_MOUSEWHEEL: {
            // The system gives the pointer in screen coordinates; the interface in client ones.
            POINT pt{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
            ScreenToClient(hwnd, &pt);
            PostInput(hwnd, message, wParam, MakeMouseLParam(pt.x, pt.y));
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_KEYDOWN:  // only when sent or taken by another loop; the queue's come from PostKeyDown
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: PostInput(hwnd, message, wParam, lParam); return 0;
        case WM_CHAR:
        case WM_SYSCHAR: {
            // The interface's characters are code points: a surrogate pair makes one.
            const auto unit = static_cast<wchar_t>(wParam);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                w.highSurrogate = unit;
                return 0;
            }
            char32_t cp = unit;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (!w.highSurrogate) return 0;
                cp = 0x10000 + ((static_cast<char32_t>(w.highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
            }
            w.highSurrogate = 0;
            PostInput(hwnd, message, cp, lParam);
            return 0;
        }
        case WM_GETMINMAXINFO:
            if (w.minTrack.cx > 0) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize = {w.minTrack.cx, w.minTrack.cy};
                return 0;
            }
            break;
        default:
            if (message >= WM_USER && message < 0x8000) return core_.Send(h, message, wParam, lParam);
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- screen ---------------------------------------------------------------------------------

bool Win32Desktop::GetCursorPos(TPoint& p) {
    POINT pt{};
    if (!::GetCursorPos(&pt)) return false;
    p = {pt.x, pt.y};
    return true;
}

TSize Win32Desktop::PrimaryDisplaySize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

TRect Win32Desktop::WorkArea() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return FromRect(r);
}

int Win32Desktop::ScreenBitsPerPixel() {
    HDC dc = ::GetDC(nullptr);
    if (!dc) return 32;
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ::ReleaseDC(nullptr, dc);
    return bits;
}

std::vector<std::uint32_t> Win32Desktop::ScreenPalette() {
    std::vector<std::uint32_t> palette;
    HDC dc = ::GetDC(nullptr);
    if (!dc) return palette;
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    if (bits <= 8) {
        std::vector<PALETTEENTRY> entries(std::size_t(1) << bits);
        const UINT n = GetSystemPaletteEntries(dc, 0, static_cast<UINT>(entries.size()), entries.data());
        for (UINT i = 0; i < n; ++i)
            palette.push_back((std::uint32_t(entries[i].peRed) << 16) | (entries[i].peGreen << 8) | entries[i].peBlue);
    }
    ::ReleaseDC(nullptr, dc);
    return palette;
}

std::unique_ptr<ScreenDC> Win32Desktop::GetDC() {
    HDC dc = ::GetDC(nullptr);
    if (!dc) return nullptr;
    return std::make_unique<Win32ScreenDC>(dc, band_);
}

bool Win32Desktop::CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) {
    HDC dc = ::GetDC(nullptr);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    const DWORD code = GetLastError();
    if (dc) ::ReleaseDC(nullptr, dc);
    if (bitmap) {
        DeleteObject(bitmap);
        return true;
    }
    error = code ? SystemErrorText(code) : std::string();
    return false;
}

bool Win32Desktop::OpenClipboard(HWND owner) {
    if (!::OpenClipboard(ToWin32(owner))) return false;
    clipboardOwner_ = Ours(owner);
    return true;
}

void Win32Desktop::EmptyClipboard() { ::EmptyClipboard(); }
void Win32Desktop::SetClipboardText(const std::string& text) { PlaceClipboardText(text); }

bool Win32Desktop::SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int) {
    // A device-dependent bitmap has the screen's depth whatever was asked.
    if (!picture || picture->Empty()) return false;
    // Without a window of ours to ask, the system gets the bitmap now.
    if (!clipboardOwner_) return PlaceClipboardBitmap(*picture);
    // Otherwise only the promise: making a whole screen's bitmap and handing it to the system
    // takes a second, which the user would wait for. It is made when a program asks for it
    // (WM_RENDERFORMAT) or the program ends (WM_RENDERALLFORMATS), from the picture that
    // the program keeps anyway. No trial bitmap is made now to see that it could be: under
    // Wine the memory of one stays with the process.
    // The call answers no handle either way; the format is there when it was taken.
    SetClipboardData(CF_BITMAP, nullptr);
    if (!IsClipboardFormatAvailable(CF_BITMAP)) return false;
    clipboardPicture_ = std::move(picture);
    return true;
}

// The promised bitmap, placed while the system asks for it (reopen: at the owner's end, when
// the clipboard must be opened for it and may have gone to another program meanwhile).
void Win32Desktop::RenderClipboardPicture(::HWND owner, bool reopen) {
    if (!clipboardPicture_) return;
    if (reopen) {
        if (!::OpenClipboard(owner)) return;
        if (GetClipboardOwner() == owner) PlaceClipboardBitmap(*clipboardPicture_);
        ::CloseClipboard();
    } else {
        PlaceClipboardBitmap(*clipboardPicture_);
    }
}

void Win32Desktop::CloseClipboard() {
    ::CloseClipboard();
    clipboardOwner_ = 0;
}

void Win32Desktop::RequestClipboardText(std::function<void(const std::string&)> done) {
    // The system renders the text for us at once; the answer still comes later, as promised.
    std::string text;
    if (::OpenClipboard(nullptr)) {
        ReadClipboardText(text);
        ::CloseClipboard();
    }
    clipboardAnswers_.emplace_back(std::move(done), std::move(text));
}

void Win32Desktop::AnswerClipboardRequests() {
    auto answers = std::move(clipboardAnswers_);
    clipboardAnswers_.clear();
    for (auto& [done, text] : answers) done(text);
}

FontEngine& Win32Desktop::Fonts() {
    if (!fonts_) fonts_ = std::make_unique<GdiFonts>();
    return *fonts_;
}

// Only whether the user interface is Chinese matters to the form library's own dialogs.
std::string Win32Desktop::MessagesLocale() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? "zh" : "en";
}

std::int32_t Win32Desktop::TextHeight() {
    // The windows were laid out for a text height of 13 at 96 dpi; the system's DPI scales it.
    HDC dc = ::GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return MulDiv(13, dpi > 0 ? dpi : 96, 96);
}

// ---- the system's modal boxes -----------------------------------------------------------------

// While a system dialog runs its own loop, a thread timer takes what the core has ready and
// hands it to the request's dispatch, so the program's timers tick and its windows repaint.
class Win32Desktop::ModalPump {
public:
    // owner: left to the system's dialog, which enables it again before it closes, so that
    // the activation returns to it.
    ModalPump(Win32Desktop& desktop, std::function<bool(TMsg&)> dispatch, HWND owner)
        : desktop_(desktop), dispatch_(std::move(dispatch)), outer_(active_) {
        active_ = this;
        disabled_ = DisableWindows(owner);
        timer_ = ::SetTimer(nullptr, 0, kPeriodMs, &ModalPump::Tick);
    }
    ~ModalPump() {
        if (timer_) ::KillTimer(nullptr, timer_);
        for (HWND h : disabled_) ::EnableWindow(ToWin32(h), TRUE);
        active_ = outer_;
    }

private:
    static constexpr UINT kPeriodMs = 10;  // the shortest timer period; finer than any of ours

    std::vector<HWND> DisableWindows(HWND owner) {
        std::vector<HWND> out;
        for (const auto& [h, w] : desktop_.windows_)
            if (h != owner && ::IsWindowEnabled(ToWin32(h))) out.push_back(h);
        for (HWND h : out) ::EnableWindow(ToWin32(h), FALSE);
        return out;
    }

    static void CALLBACK Tick(::HWND, UINT, UINT_PTR, DWORD) {
        ModalPump* self = active_;
        if (!self || self->ended_) return;
        self->desktop_.AnswerClipboardRequests();
        TMsg msg;
        while (!self->ended_ && self->desktop_.core_.Take(msg, false)) {
            if (!self->dispatch_) {
                if (msg.message == WM_QUIT)
                    self->ended_ = true;
                else
                    self->desktop_.core_.Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            } else if (!self->dispatch_(msg)) {
                self->ended_ = true;
            }
        }
    }

    Win32Desktop& desktop_;
    std::function<bool(TMsg&)> dispatch_;
    ModalPump* outer_;
    std::vector<HWND> disabled_;
    UINT_PTR timer_ = 0;
    bool ended_ = false;
    static inline ModalPump* active_ = nullptr;
};

NativeDialogResult Win32Desktop::ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) {
    ModalPump pump(*this, request.dispatch, Ours(request.owner));
    return RunSaveFileDialog(request, path);
}

NativeDialogResult Win32Desktop::ShowNativeMessageBox(const MessageBoxRequest& request) {
    UINT type = request.yesNo ? MB_YESNO : MB_OK;
    if (request.icon == MessageBoxRequest::Icon::Stop) type |= MB_ICONSTOP;
    if (request.icon == MessageBoxRequest::Icon::Question) type |= MB_ICONQUESTION;
    ModalPump pump(*this, request.dispatch, Ours(request.owner));
    const int answer = MessageBoxW(ToWin32(Ours(request.owner)), ToWide(request.text).c_str(),
                                   ToWide(request.caption).c_str(), type | MB_APPLMODAL);
    if (answer == 0) return NativeDialogResult::NotAvailable;
    return answer == IDOK || answer == IDYES ? NativeDialogResult::Ok : NativeDialogResult::Cancelled;
}

}  // namespace plat
