#include "platform/virtual/VirtualDesktop.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/MessageCore.h"
#include "platform/Utf8.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/virtual/ScreenFormat.h"

namespace plat {

namespace {

constexpr std::uint64_t kIdleLimitMs = 10 * 60 * 1000;
constexpr std::uint32_t kBorderColour = 0x00C0C0C0;
constexpr std::uint32_t kCaptionColour = 0x00000080;
constexpr std::uint32_t kDefaultWallpaper = 0x00008080;
constexpr HWND kFirstHandle = 0x1000;

using KeyState = MessageCore::KeyState;

std::uint32_t* Row(PixelBuffer& b, std::int32_t x, std::int32_t y) {
    return b.pixels.data() + static_cast<std::size_t>(y) * b.width + x;
}
const std::uint32_t* Row(const PixelBuffer& b, std::int32_t x, std::int32_t y) {
    return b.pixels.data() + static_cast<std::size_t>(y) * b.width + x;
}

bool IsFramed(FrameKind f) { return f == FrameKind::Single || f == FrameKind::Sizeable; }

}  // namespace

struct VirtualDesktop::State {
    struct Window {
        bool foreign = false;
        WindowProc* proc = nullptr;
        std::string title;
        FrameKind frame = FrameKind::None;
        TRect outer;
        bool visible = false, enabled = true, topmost = false, maximized = false, destroying = false;
        HWND owner = 0;
        std::uint32_t colour = 0;  // a foreign window's one colour
        PixelBuffer surface;       // the client area as last presented
        std::int32_t minClientWidth = 0, minClientHeight = 0;
        int presentCount = 0;
        std::int64_t presentedPixels = 0;
    };
    enum class Where { TopOfBand, Bottom, Below };

    Config config;
    ScreenFormat format;
    PixelBuffer wallpaper, composite;
    TRect screenDirty;

    std::map<HWND, Window> windows;  // by handle, so in creation order
    std::vector<HWND> z;             // top first; topmost windows before the others
    HWND nextHandle = kFirstHandle;
    HWND active = 0, capture = 0, hover = 0;

    TPoint pointer;
    bool pointerReadable = true, pixelsReadable = true;
    KeyState held;

    MessageCore core{[this] { return now; }};
    std::multimap<std::uint64_t, std::function<void()>> actions;
    std::uint64_t now = 0, lastActivity = 0;

    bool clipboardHeld = false, clipboardOpen = false;
    std::optional<std::string> clipboardText;
    std::optional<PixelBuffer> clipboardBitmap;
    int clipboardDepth = 0;
    std::vector<std::function<void(const std::string&)>> clipboardReads;  // pastes to answer

    bool failBitmaps = false, failScreenDC = false, failClipboardBitmap = false;
    std::optional<std::int64_t> failBitmapsAbove;
    std::string bitmapErrorText;

    std::unique_ptr<FreeTypeFonts> fonts;
    SaveDialogAnswer saveDialog;

    explicit State(Config c)
        : config(std::move(c)),
          format(config.bitsPerPixel),
          wallpaper(config.width, config.height, kDefaultWallpaper),
          composite(config.width, config.height, 0),
          screenDirty{0, 0, config.width, config.height} {}

    // ---- lookup and geometry ----
    Window* Find(HWND h) {
        auto it = windows.find(h);
        return it == windows.end() ? nullptr : &it->second;
    }
    const Window* Find(HWND h) const {
        auto it = windows.find(h);
        return it == windows.end() ? nullptr : &it->second;
    }
    Window* Own(HWND h) {
        Window* w = Find(h);
        return w && !w->foreign ? w : nullptr;
    }
    TRect Display() const { return {0, 0, config.width, config.height}; }
    TRect FrameOf(FrameKind f) const { return IsFramed(f) ? config.frame : TRect{}; }
    TRect ClientOnScreen(const Window& w) const {
        TRect f = FrameOf(w.frame);
        return {w.outer.left + f.left, w.outer.top + f.top, w.outer.right - f.right, w.outer.bottom - f.bottom};
    }
    TRect CaptionOnScreen(const Window& w) const {
        TRect c = ClientOnScreen(w);
        return {c.left, w.outer.top + config.frame.bottom, c.right, c.top};
    }
    void DirtyScreen(const TRect& r) { screenDirty = screenDirty.Union(r.Intersect(Display())); }
    void NoteInput() { lastActivity = std::max(lastActivity, now); }

    // ---- messages ----
    LRESULT Send(HWND h, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
        return core.Send(h, message, wParam, lParam);
    }
    void Queue(HWND h, std::uint32_t message, WPARAM wParam, LPARAM lParam, const KeyState& keys,
               std::string text = {}) {
        core.SetPointer(pointer);
        core.Post(h, message, wParam, lParam, keys, std::move(text));
    }
    // A paste is answered from the message loop, as the real desktops do it.
    void DeliverClipboardReads() {
        const auto reads = std::move(clipboardReads);
        clipboardReads.clear();
        for (const auto& done : reads) done(clipboardText.value_or(""));
    }
    void SetVisible(HWND h, Window& w, bool visible) {
        w.visible = visible;
        core.SetPaintable(h, visible);
    }

    // ---- the clock ----
    std::optional<std::uint64_t> NextEvent() {
        std::optional<std::uint64_t> next = core.NextTimerDue();
        if (!actions.empty()) next = std::min(next.value_or(actions.begin()->first), actions.begin()->first);
        if (next) next = std::max(*next, now);
        return next;
    }
    void AdvanceTo(std::uint64_t t) {
        now = std::max(now, t);
        while (!actions.empty() && actions.begin()->first <= now) {
            auto fn = std::move(actions.begin()->second);
            lastActivity = std::max(lastActivity, actions.begin()->first);
            actions.erase(actions.begin());
            fn();
        }
    }

    // ---- z-order ----
    bool OwnedBy(HWND h, HWND owner) const {
        for (const Window* w = Find(h); w && w->owner; w = Find(w->owner))
            if (w->owner == owner) return true;
        return false;
    }
    // An owned window shares a topmost owner's band and stays above its owner.
    void NormaliseZ() {
        for (bool changed = true; changed;) {
            changed = false;
            for (auto& [h, w] : windows) {
                const Window* o = Find(w.owner);
                if (o && o->topmost && !w.topmost) w.topmost = changed = true;
            }
        }
        std::stable_partition(z.begin(), z.end(), [&](HWND h) { return windows.at(h).topmost; });
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < z.size(); ++i) {
                HWND owner = windows.at(z[i]).owner;
                auto o = std::find(z.begin(), z.end(), owner);
                if (owner && o != z.end() && static_cast<std::size_t>(o - z.begin()) < i) {
                    HWND h = z[i];
                    z.erase(z.begin() + static_cast<std::ptrdiff_t>(i));
                    z.insert(std::find(z.begin(), z.end(), owner), h);
                    changed = true;
                    break;
                }
            }
        }
    }
    // Moves a window, and the windows it owns with it, to a new place in the order. A window
    // moved into the other band takes its owned windows along, and leaving the topmost band
    // takes its owners too, as the system does.
    void Place(HWND h, bool topmost, Where where, HWND below = 0) {
        std::vector<HWND> before = z, group, rest;
        for (HWND w : z) (w == h || OwnedBy(w, h) ? group : rest).push_back(w);
        if (windows.at(h).topmost != topmost) {
            for (HWND w : group) windows.at(w).topmost = topmost;
            for (Window* o = Find(windows.at(h).owner); !topmost && o; o = Find(o->owner)) o->topmost = false;
        }
        std::size_t at = 0;
        if (where == Where::Bottom) {
            at = rest.size();
        } else if (auto ref = std::find(rest.begin(), rest.end(), below); where == Where::Below && ref != rest.end()) {
            at = static_cast<std::size_t>(ref - rest.begin()) + 1;
        } else if (!topmost) {
            while (at < rest.size() && windows.at(rest[at]).topmost) ++at;
        }
        rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), group.begin(), group.end());
        z = std::move(rest);
        NormaliseZ();
        for (std::size_t i = 0; i < z.size(); ++i) {
            const Window& w = windows.at(z[i]);
            if (before[i] != z[i] && w.visible) DirtyScreen(w.outer);
        }
    }
    void Raise(HWND h) { Place(h, windows.at(h).topmost, Where::TopOfBand); }

    // ---- focus ----
    bool CanActivate(HWND h) const {
        const Window* w = Find(h);
        return w && (w->foreign || (w->enabled && w->frame != FrameKind::Tooltip));
    }
    void SetActive(HWND target) {
        if (target == active) return;
        HWND old = active;
        active = target;
        core.Activate(old, target, [this] { return active; });
    }
    // When the active window goes away, the focus moves to the next visible window of ours.
    void ActivateNextAfter(HWND leaving) {
        if (active != leaving) return;
        for (HWND h : z) {
            const Window& w = windows.at(h);
            if (h != leaving && !w.foreign && w.visible && CanActivate(h)) return SetActive(h);
        }
        SetActive(0);
    }
    HWND FocusTarget() {
        Window* w = Own(active);
        return w && w->enabled ? active : 0;
    }

    // ---- windows ----
    void SetOuter(HWND h, TRect outer, WPARAM sizeKind) {
        Window* w = Find(h);
        TRect f = FrameOf(w->frame);
        std::int32_t cw = std::max(outer.Width() - f.left - f.right, w->minClientWidth);
        std::int32_t ch = std::max(outer.Height() - f.top - f.bottom, w->minClientHeight);
        outer.right = outer.left + f.left + std::max(cw, 0) + f.right;
        outer.bottom = outer.top + f.top + std::max(ch, 0) + f.bottom;
        TRect old = w->outer, oldClient = ClientOnScreen(*w);
        if (outer == old) return;
        w->outer = outer;
        TRect client = ClientOnScreen(*w);
        bool sized = client.Width() != oldClient.Width() || client.Height() != oldClient.Height();
        bool moved = client.left != oldClient.left || client.top != oldClient.top;
        if (sized) {
            PixelBuffer surface(client.Width(), client.Height(), 0);
            for (std::int32_t y = 0; y < std::min(surface.height, w->surface.height); ++y)
                for (std::int32_t x = 0; x < std::min(surface.width, w->surface.width); ++x)
                    surface.at(x, y) = w->surface.at(x, y);
            w->surface = std::move(surface);
            core.Invalidate(h, nullptr, {client.Width(), client.Height()});
        }
        if (w->visible) {
            DirtyScreen(old);
            DirtyScreen(outer);
        }
        if (sized) core.Sized(h, sizeKind, {client.Width(), client.Height()});
        if (moved) core.Moved(h, {client.left, client.top});
    }
    void Hide(HWND h, bool notify) {
        Window* w = Find(h);
        if (!w || !w->visible) return;
        if (notify) {
            core.Shown(h, false);
            if (!(w = Find(h)) || !w->visible) return;
        }
        SetVisible(h, *w, false);
        DirtyScreen(w->outer);
        if (hover == h) hover = 0;
        ActivateNextAfter(h);
    }
    void Destroy(HWND h) {
        Window* w = Own(h);
        if (!w || w->destroying) return;
        w->destroying = true;
        std::vector<HWND> owned;
        for (const auto& [o, win] : windows)
            if (win.owner == h) owned.push_back(o);
        for (HWND o : owned) Destroy(o);
        Hide(h, false);
        Send(h, WM_DESTROY, 0, 0);
        core.RemoveWindow(h);
        std::erase(z, h);
        if (capture == h) capture = 0;
        if (hover == h) hover = 0;
        if (active == h) active = 0;
        windows.erase(h);
    }

    // ---- screen ----
    void Compose() {
        TRect r = screenDirty.Intersect(Display());
        screenDirty = {};
        if (r.IsEmpty()) return;
        auto rowBytes = [](std::int32_t n) { return static_cast<std::size_t>(n) * sizeof(std::uint32_t); };
        TRect wall = r.Intersect({0, 0, wallpaper.width, wallpaper.height});
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            std::uint32_t* row = Row(composite, 0, y);
            std::fill(row + r.left, row + r.right, 0u);
            if (y >= wall.top && y < wall.bottom)
                std::memcpy(row + wall.left, Row(wallpaper, wall.left, y), rowBytes(wall.Width()));
        }
        auto fill = [&](const TRect& area, std::uint32_t rgb) {
            TRect a = area.Intersect(r);
            for (std::int32_t y = a.top; y < a.bottom; ++y)
                std::fill(Row(composite, a.left, y), Row(composite, a.left, y) + a.Width(), rgb);
        };
        for (auto it = z.rbegin(); it != z.rend(); ++it) {
            const Window& w = windows.at(*it);
            if (!w.visible) continue;
            if (w.foreign) {
                fill(w.outer, w.colour);
                continue;
            }
            if (IsFramed(w.frame)) {
                fill(w.outer, kBorderColour);
                fill(CaptionOnScreen(w), kCaptionColour);
            }
            TRect client = ClientOnScreen(w);
            TRect a = client.Intersect(r);
            for (std::int32_t y = a.top; y < a.bottom; ++y)
                std::memcpy(Row(composite, a.left, y), Row(w.surface, a.left - client.left, y - client.top),
                            rowBytes(a.Width()));
        }
        format.Round(composite, r);
    }
    std::uint32_t PixelAt(std::int32_t x, std::int32_t y) {
        if (!Display().Contains({x, y})) return 0;
        Compose();
        return composite.at(x, y);
    }
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
        Compose();
        // The part of dst that src covers, then the part of that which lies on the display.
        TRect target = TRect{dx, dy, dx + src.Width(), dy + src.Height()}.Intersect({0, 0, dst.width, dst.height});
        TRect onScreen =
            target.Offset(src.left - dx, src.top - dy).Intersect(Display()).Offset(dx - src.left, dy - src.top);
        for (std::int32_t y = target.top; y < target.bottom; ++y) {
            std::uint32_t* row = Row(dst, 0, y);
            if (y < onScreen.top || y >= onScreen.bottom || onScreen.IsEmpty()) {
                std::fill(row + target.left, row + target.right, 0u);
                continue;
            }
            std::fill(row + target.left, row + onScreen.left, 0u);
            std::memcpy(row + onScreen.left, Row(composite, onScreen.left - dx + src.left, y - dy + src.top),
                        static_cast<std::size_t>(onScreen.Width()) * sizeof(std::uint32_t));
            std::fill(row + onScreen.right, row + target.right, 0u);
        }
    }

    // ---- input ----
    static std::uint32_t ButtonKey(Button b) {
        return b == Button::Left ? VK_LBUTTON : b == Button::Right ? VK_RBUTTON : VK_MBUTTON;
    }
    WPARAM MouseFlags() const {
        WPARAM f = 0;
        if (held[VK_LBUTTON]) f |= MK_LBUTTON;
        if (held[VK_RBUTTON]) f |= MK_RBUTTON;
        if (held[VK_MBUTTON]) f |= MK_MBUTTON;
        if (held[VK_SHIFT]) f |= MK_SHIFT;
        if (held[VK_CONTROL]) f |= MK_CONTROL;
        return f;
    }
    HWND TopAt(TPoint p) const {
        for (HWND h : z) {
            const Window& w = windows.at(h);
            if (w.visible && w.outer.Contains(p)) return h;
        }
        return 0;
    }
    // The window of ours whose client area is under the pointer and that takes mouse input.
    HWND ClientUnderPointer() {
        Window* w = Own(TopAt(pointer));
        if (!w || !w->enabled || !ClientOnScreen(*w).Contains(pointer)) return 0;
        return TopAt(pointer);
    }
    HWND MouseTarget() {
        if (Window* w = Own(capture); w && w->enabled) return capture;
        return ClientUnderPointer();
    }
    LPARAM ClientLParam(HWND h) {
        TRect c = ClientOnScreen(windows.at(h));
        return MakeMouseLParam(pointer.x - c.left, pointer.y - c.top);
    }
    void Move(std::int32_t x, std::int32_t y) {
        NoteInput();
        pointer = {x, y};
        HWND under = ClientUnderPointer();
        if (hover && hover != under) Queue(hover, WM_MOUSELEAVE, 0, 0, held);
        hover = under;
        if (HWND t = MouseTarget()) Queue(t, WM_MOUSEMOVE, MouseFlags(), ClientLParam(t), held);
    }
    void ButtonDown(Button b) {
        // While the mouse is captured a press goes to the capture and activates nothing.
        if (!Own(capture)) {
            HWND clicked = TopAt(pointer);
            if (CanActivate(clicked)) {
                Raise(clicked);
                SetActive(clicked);
            } else if (!clicked) {
                SetActive(0);  // the bare desktop belongs to another program
            }
        }
        held[ButtonKey(b)] = true;
        HWND t = MouseTarget();
        if (!t) return;
        // Every press is a plain press, a second one soon after too, as on the other desktops:
        // the controls that care about double clicks tell them by time.
        std::uint32_t down = b == Button::Left ? WM_LBUTTONDOWN : b == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        Queue(t, down, MouseFlags(), ClientLParam(t), held);
    }
    void ButtonUp(Button b) {
        held[ButtonKey(b)] = false;
        if (HWND t = MouseTarget()) {
            std::uint32_t up = b == Button::Left ? WM_LBUTTONUP : b == Button::Right ? WM_RBUTTONUP : WM_MBUTTONUP;
            Queue(t, up, MouseFlags(), ClientLParam(t), held);
        }
    }
    static KeyState WithMods(KeyState k, Mods m) {
        if (m.shift) k[VK_SHIFT] = true;
        if (m.ctrl) k[VK_CONTROL] = true;
        if (m.alt) k[VK_MENU] = true;
        return k;
    }
};

// ---- construction ----------------------------------------------------------------------

VirtualDesktop::VirtualDesktop(Config config) : s_(std::make_unique<State>(std::move(config))) {}
VirtualDesktop::~VirtualDesktop() = default;

// ---- test API: the screen --------------------------------------------------------------

PixelBuffer& VirtualDesktop::Wallpaper() {
    // The caller may paint through the reference, so the whole screen is recomposed.
    s_->DirtyScreen(s_->Display());
    return s_->wallpaper;
}

void VirtualDesktop::FillWallpaper(const TRect& r, std::uint32_t rgb) {
    TRect a = r.Intersect({0, 0, s_->wallpaper.width, s_->wallpaper.height});
    for (std::int32_t y = a.top; y < a.bottom; ++y)
        for (std::int32_t x = a.left; x < a.right; ++x) s_->wallpaper.at(x, y) = rgb & 0x00FFFFFF;
    s_->DirtyScreen(a);
}

std::uint32_t VirtualDesktop::ScreenPixel(std::int32_t x, std::int32_t y) { return s_->PixelAt(x, y); }

PixelBuffer VirtualDesktop::Screenshot() {
    s_->Compose();
    return s_->composite;
}

void VirtualDesktop::SetWorkArea(const TRect& r) { s_->config.workArea = r; }

HWND VirtualDesktop::AddForeignWindow(const TRect& outer, std::uint32_t rgb, bool topmost) {
    HWND h = s_->nextHandle++;
    State::Window& w = s_->windows[h];
    w.foreign = true;
    w.outer = outer;
    w.colour = rgb & 0x00FFFFFF;
    w.visible = true;
    w.topmost = topmost;
    s_->z.insert(s_->z.begin(), h);
    s_->Raise(h);
    s_->DirtyScreen(outer);
    return h;
}

void VirtualDesktop::BringToFront(HWND hwnd) {
    if (s_->Find(hwnd)) s_->Raise(hwnd);
}

void VirtualDesktop::Activate(HWND hwnd) {
    if (!s_->CanActivate(hwnd)) return;
    s_->Raise(hwnd);
    s_->SetActive(hwnd);
}

// ---- test API: input -------------------------------------------------------------------

void VirtualDesktop::MovePointer(std::int32_t x, std::int32_t y) { s_->Move(x, y); }
TPoint VirtualDesktop::Pointer() const { return s_->pointer; }
void VirtualDesktop::SetPointerReadable(bool readable) { s_->pointerReadable = readable; }
void VirtualDesktop::SetPixelsReadable(bool readable) { s_->pixelsReadable = readable; }

void VirtualDesktop::MouseDown(std::int32_t x, std::int32_t y, Button b) {
    s_->Move(x, y);
    s_->ButtonDown(b);
}

void VirtualDesktop::MouseUp(std::int32_t x, std::int32_t y, Button b) {
    if (s_->pointer != TPoint{x, y}) s_->Move(x, y);
    s_->NoteInput();
    s_->ButtonUp(b);
}

void VirtualDesktop::Click(std::int32_t x, std::int32_t y, Button b) {
    MouseDown(x, y, b);
    MouseUp(x, y, b);
}

void VirtualDesktop::Wheel(std::int32_t x, std::int32_t y, int notches) {
    if (s_->pointer != TPoint{x, y}) s_->Move(x, y);
    s_->NoteInput();
    if (HWND t = s_->FocusTarget()) {
        auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(notches * 120));
        s_->Queue(t, WM_MOUSEWHEEL, static_cast<WPARAM>(delta) << 16 | s_->MouseFlags(), MakeMouseLParam(x, y),
                  s_->held);
    }
}

void VirtualDesktop::KeyDown(std::uint32_t vk, Mods mods, const std::string& text) {
    s_->NoteInput();
    vk &= 0xFF;
    bool repeat = s_->held[vk];
    s_->held[vk] = true;
    bool alt = mods.alt || s_->held[VK_MENU];
    HWND t = s_->FocusTarget();
    if (!t) return;
    LPARAM l = (alt ? KF_ALTDOWN : 0) | (repeat ? KF_REPEAT : 0);
    s_->Queue(t, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, l, State::WithMods(s_->held, mods), text);
}

void VirtualDesktop::KeyUp(std::uint32_t vk, Mods mods) {
    s_->NoteInput();
    vk &= 0xFF;
    bool alt = mods.alt || s_->held[VK_MENU];
    s_->held[vk] = false;
    HWND t = s_->FocusTarget();
    if (!t) return;
    LPARAM l = (alt ? KF_ALTDOWN : 0) | KF_REPEAT;
    s_->Queue(t, alt ? WM_SYSKEYUP : WM_KEYUP, vk, l, State::WithMods(s_->held, mods));
}

void VirtualDesktop::Press(std::uint32_t vk, Mods mods, const std::string& text) {
    KeyDown(vk, mods, text);
    KeyUp(vk, mods);
}

void VirtualDesktop::TypeText(const std::string& utf8) {
    s_->NoteInput();
    HWND t = s_->FocusTarget();
    if (!t) return;
    for (char32_t cp : DecodeUtf8(utf8)) s_->Queue(t, WM_CHAR, cp, 0, s_->held);
}

void VirtualDesktop::RequestClose(HWND hwnd) {
    s_->NoteInput();
    if (s_->Own(hwnd)) s_->Queue(hwnd, WM_CLOSE, 0, 0, s_->held);
}

// ---- test API: windows -----------------------------------------------------------------

std::vector<HWND> VirtualDesktop::ZOrder() const { return s_->z; }

bool VirtualDesktop::IsTopmost(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w && w->topmost;
}

bool VirtualDesktop::IsForeign(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w && w->foreign;
}

HWND VirtualDesktop::WindowAt(std::int32_t x, std::int32_t y) const { return s_->TopAt({x, y}); }

TRect VirtualDesktop::ClientRectOnScreen(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w ? s_->ClientOnScreen(*w) : TRect{};
}

std::string VirtualDesktop::WindowTitle(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w ? w->title : std::string{};
}

FrameKind VirtualDesktop::Frame(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w ? w->frame : FrameKind::None;
}

bool VirtualDesktop::IsMaximized(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w && w->maximized;
}

std::vector<HWND> VirtualDesktop::OwnWindows() const {
    std::vector<HWND> own;
    for (const auto& [h, w] : s_->windows)
        if (!w.foreign) own.push_back(h);
    return own;
}

int VirtualDesktop::PresentCount(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w ? w->presentCount : 0;
}

int VirtualDesktop::PresentedPixels(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w ? static_cast<int>(w->presentedPixels) : 0;
}

// ---- test API: clipboard ---------------------------------------------------------------

void VirtualDesktop::HoldClipboard(bool held) { s_->clipboardHeld = held; }
bool VirtualDesktop::ClipboardHasText() const { return s_->clipboardText.has_value(); }
std::string VirtualDesktop::ClipboardText() const { return s_->clipboardText.value_or(""); }
bool VirtualDesktop::ClipboardHasBitmap() const { return s_->clipboardBitmap.has_value(); }
PixelBuffer VirtualDesktop::ClipboardBitmap() const { return s_->clipboardBitmap.value_or(PixelBuffer{}); }
int VirtualDesktop::ClipboardBitmapDepth() const { return s_->clipboardBitmap ? s_->clipboardDepth : 0; }
bool VirtualDesktop::ClipboardEmpty() const { return !s_->clipboardText && !s_->clipboardBitmap; }

void VirtualDesktop::SetClipboardTextFromOtherProgram(const std::string& text) {
    s_->clipboardBitmap.reset();
    s_->clipboardText = text;
}

// ---- test API: faults ------------------------------------------------------------------

void VirtualDesktop::FailBitmaps(bool fail, const std::string& systemText) {
    s_->failBitmaps = fail;
    if (!fail) s_->failBitmapsAbove.reset();
    s_->bitmapErrorText = systemText;
}

void VirtualDesktop::FailBitmapsAbove(std::int64_t pixels, const std::string& systemText) {
    s_->failBitmapsAbove = pixels;
    s_->bitmapErrorText = systemText;
}

void VirtualDesktop::FailScreenDC(bool fail) { s_->failScreenDC = fail; }
void VirtualDesktop::FailClipboardBitmap(bool fail) { s_->failClipboardBitmap = fail; }

// ---- test API: the clock ---------------------------------------------------------------

std::uint64_t VirtualDesktop::Now() const { return s_->now; }

void VirtualDesktop::At(std::uint64_t at, std::function<void()> fn) {
    s_->lastActivity = std::max(s_->lastActivity, at);
    s_->actions.emplace(at, std::move(fn));
}

bool VirtualDesktop::AdvanceToNextEvent(std::uint64_t limit) {
    std::optional<std::uint64_t> next = s_->NextEvent();
    if (!next || *next > limit) {
        s_->now = std::max(s_->now, limit);
        return false;
    }
    s_->AdvanceTo(*next);
    return true;
}

bool VirtualDesktop::QuitPosted() const { return s_->core.QuitPosted(); }
int VirtualDesktop::QuitCode() const { return s_->core.QuitCode(); }

// ---- Platform: windows -----------------------------------------------------------------

HWND VirtualDesktop::CreateWindow(const WindowDesc& desc, WindowProc* proc) {
    HWND h = s_->nextHandle++;
    State::Window& w = s_->windows[h];
    w.proc = proc;
    w.title = desc.title;
    w.frame = desc.frame;
    w.owner = s_->Own(desc.owner) ? desc.owner : 0;
    if (desc.frame == FrameKind::Sizeable) {
        w.minClientWidth = std::max(desc.minClientWidth, 0);
        w.minClientHeight = std::max(desc.minClientHeight, 0);
    }
    std::int32_t cw = std::max({desc.clientWidth, w.minClientWidth, 0});
    std::int32_t ch = std::max({desc.clientHeight, w.minClientHeight, 0});
    TRect f = s_->FrameOf(desc.frame);
    w.outer = {desc.left, desc.top, desc.left + f.left + cw + f.right, desc.top + f.top + ch + f.bottom};
    w.surface = PixelBuffer(cw, ch, 0);
    w.topmost = desc.frame == FrameKind::Tooltip;
    s_->z.insert(s_->z.begin(), h);
    s_->Raise(h);
    s_->core.AddWindow(h, proc);
    return h;
}

void VirtualDesktop::DestroyWindow(HWND hwnd) { s_->Destroy(hwnd); }

void VirtualDesktop::ShowWindow(HWND hwnd, ShowCmd cmd) {
    State::Window* w = s_->Own(hwnd);
    if (!w) return;
    if (cmd == ShowCmd::Hide) return s_->Hide(hwnd, true);
    if (!w->visible) {
        s_->core.Shown(hwnd, true);
        if (!(w = s_->Own(hwnd))) return;
    }
    if (cmd == ShowCmd::ShowMaximized) {
        // A borderless window covers the whole display, where a task bar would be too.
        TRect area = IsFramed(w->frame) ? WorkArea() : s_->Display();
        s_->SetOuter(hwnd, area, SIZE_MAXIMIZED);
        if (!(w = s_->Own(hwnd))) return;
        w->maximized = true;
    }
    if (!w->visible) {
        s_->SetVisible(hwnd, *w, true);
        s_->core.Invalidate(hwnd, nullptr, {w->surface.width, w->surface.height});
        s_->DirtyScreen(w->outer);
    }
    if (cmd == ShowCmd::ShowNoActivate) return;
    s_->Raise(hwnd);
    if (s_->CanActivate(hwnd)) s_->SetActive(hwnd);
}

bool VirtualDesktop::IsWindowVisible(HWND hwnd) {
    State::Window* w = s_->Own(hwnd);
    return w && w->visible;
}

void VirtualDesktop::SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                                  std::int32_t cy, std::uint32_t flags) {
    State::Window* w = s_->Own(hwnd);
    if (!w) return;
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        TRect outer = w->outer;
        if (!(flags & SWP_NOMOVE)) outer = outer.Offset(x - outer.left, y - outer.top);
        if (!(flags & SWP_NOSIZE))
            outer = {outer.left, outer.top, outer.left + std::max(cx, 0), outer.top + std::max(cy, 0)};
        if (outer != w->outer) w->maximized = false;
        s_->SetOuter(hwnd, outer, SIZE_RESTORED);
        if (!(w = s_->Own(hwnd))) return;
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) {
            s_->Place(hwnd, true, State::Where::TopOfBand);
        } else if (insertAfter == HWND_NOTOPMOST) {
            // As on the system, an ordinary window keeps its place.
            if (w->topmost) s_->Place(hwnd, false, State::Where::TopOfBand);
        } else if (insertAfter == HWND_TOP) {
            s_->Raise(hwnd);
        } else if (insertAfter == HWND_BOTTOM) {
            s_->Place(hwnd, false, State::Where::Bottom);
        } else if (const State::Window* ref = s_->Find(insertAfter); ref && insertAfter != hwnd) {
            s_->Place(hwnd, ref->topmost, State::Where::Below, insertAfter);
        }
    }
    if (!(flags & SWP_NOACTIVATE) && (w = s_->Own(hwnd)) && w->visible && s_->CanActivate(hwnd)) s_->SetActive(hwnd);
}

TRect VirtualDesktop::GetWindowRect(HWND hwnd) {
    const State::Window* w = s_->Find(hwnd);
    return w ? w->outer : TRect{};
}

TRect VirtualDesktop::GetClientRect(HWND hwnd) {
    const State::Window* w = s_->Find(hwnd);
    if (!w) return {};
    TRect c = s_->ClientOnScreen(*w);
    return {0, 0, c.Width(), c.Height()};
}

TPoint VirtualDesktop::ClientToScreen(HWND hwnd, TPoint p) {
    const State::Window* w = s_->Find(hwnd);
    if (!w) return p;
    TRect c = s_->ClientOnScreen(*w);
    return {p.x + c.left, p.y + c.top};
}

void VirtualDesktop::SetWindowText(HWND hwnd, const std::string& utf8) {
    if (State::Window* w = s_->Own(hwnd)) w->title = utf8;
}

void VirtualDesktop::EnableWindow(HWND hwnd, bool enable) {
    State::Window* w = s_->Own(hwnd);
    if (!w || w->enabled == enable) return;
    w->enabled = enable;
    if (!enable && s_->capture == hwnd) s_->capture = 0;
    s_->core.Enabled(hwnd, enable);
}

bool VirtualDesktop::IsWindowEnabled(HWND hwnd) {
    State::Window* w = s_->Own(hwnd);
    return w && w->enabled;
}

void VirtualDesktop::SetFocus(HWND hwnd) {
    if (hwnd == 0) return s_->SetActive(0);
    if (!s_->Own(hwnd) || !s_->CanActivate(hwnd) || s_->active == hwnd) return;
    s_->Raise(hwnd);
    s_->SetActive(hwnd);
}

HWND VirtualDesktop::GetFocus() { return s_->Own(s_->active) ? s_->active : 0; }

void VirtualDesktop::SetCapture(HWND hwnd) {
    if (s_->Own(hwnd)) s_->capture = hwnd;
}

void VirtualDesktop::ReleaseCapture() { s_->capture = 0; }

bool VirtualDesktop::IsKeyDown(std::uint32_t vk) { return s_->core.IsKeyDown(vk); }

// ---- Platform: painting ----------------------------------------------------------------

void VirtualDesktop::InvalidateRect(HWND hwnd, const TRect* rect) {
    if (State::Window* w = s_->Own(hwnd)) s_->core.Invalidate(hwnd, rect, {w->surface.width, w->surface.height});
}

TRect VirtualDesktop::BeginPaint(HWND hwnd) { return s_->core.BeginPaint(hwnd); }

void VirtualDesktop::Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) {
    State::Window* w = s_->Own(hwnd);
    if (!w) return;
    const TRect src = from.Intersect({0, 0, pixels.width, pixels.height});
    const std::int32_t ox = at.x - from.left, oy = at.y - from.top;  // from pixels to client
    TRect a = src.Offset(ox, oy).Intersect({0, 0, w->surface.width, w->surface.height});
    if (a.IsEmpty()) return;
    for (std::int32_t y = a.top; y < a.bottom; ++y)
        std::memcpy(Row(w->surface, a.left, y), Row(pixels, a.left - ox, y - oy),
                    static_cast<std::size_t>(a.Width()) * 4);
    ++w->presentCount;
    w->presentedPixels += static_cast<std::int64_t>(a.Width()) * a.Height();
    if (w->visible) {
        TRect c = s_->ClientOnScreen(*w);
        s_->DirtyScreen(a.Offset(c.left, c.top));
    }
}

// ---- Platform: messages and timers -----------------------------------------------------

bool VirtualDesktop::GetMessage(TMsg& msg) {
    for (;;) {
        s_->DeliverClipboardReads();
        if (s_->core.Take(msg, true)) return msg.message != WM_QUIT;
        std::optional<std::uint64_t> next = s_->NextEvent();
        if (!next)
            throw std::logic_error("GetMessage would wait forever: no message, timer or scheduled action is left");
        if (*next > s_->lastActivity + kIdleLimitMs)
            throw std::logic_error("GetMessage ran ten virtual minutes past the last input: a loop nobody ends");
        s_->AdvanceTo(*next);
    }
}

bool VirtualDesktop::PeekMessage(TMsg& msg) {
    s_->DeliverClipboardReads();
    return s_->core.Take(msg, false);
}

void VirtualDesktop::TranslateMessage(const TMsg& msg) { s_->core.Translate(msg); }

LRESULT VirtualDesktop::DispatchMessage(const TMsg& msg) {
    return s_->core.Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void VirtualDesktop::PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    s_->core.Post(hwnd, message, wParam, lParam);
}

void VirtualDesktop::PostQuitMessage(int code) { s_->core.PostQuit(code); }

void VirtualDesktop::SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms) { s_->core.SetTimer(hwnd, id, ms); }

void VirtualDesktop::KillTimer(HWND hwnd, std::uintptr_t id) { s_->core.KillTimer(hwnd, id); }

std::uint64_t VirtualDesktop::TickCount() { return s_->now; }

// ---- Platform: screen ------------------------------------------------------------------

namespace {

class VirtualScreenDC : public ScreenDC {
public:
    using Reader = std::function<void(const TRect&, PixelBuffer&, std::int32_t, std::int32_t)>;
    using Pixel = std::function<std::uint32_t(std::int32_t, std::int32_t)>;
    VirtualScreenDC(Pixel pixel, Reader read) : pixel_(std::move(pixel)), read_(std::move(read)) {}
    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) override { return pixel_(x, y); }
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) override {
        read_(src, dst, dx, dy);
    }

private:
    Pixel pixel_;
    Reader read_;
};

}  // namespace

bool VirtualDesktop::GetCursorPos(TPoint& p) {
    p = s_->pointerReadable ? s_->pointer : TPoint{};
    return s_->pointerReadable;
}

TSize VirtualDesktop::PrimaryDisplaySize() { return {s_->config.width, s_->config.height}; }
TRect VirtualDesktop::WorkArea() { return s_->config.workArea.value_or(s_->Display()); }
int VirtualDesktop::ScreenBitsPerPixel() { return s_->config.bitsPerPixel; }
std::vector<std::uint32_t> VirtualDesktop::ScreenPalette() { return s_->format.Palette(); }

std::unique_ptr<ScreenDC> VirtualDesktop::GetDC() {
    if (s_->failScreenDC) return nullptr;
    State* s = s_.get();
    return std::make_unique<VirtualScreenDC>(
        [s](std::int32_t x, std::int32_t y) -> std::uint32_t {
            if (!s->pixelsReadable || !s->Display().Contains({x, y})) return 0xFFFFFFFF;
            return PixelToColorRef(s->PixelAt(x, y));
        },
        [s](const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) { s->Read(src, dst, dx, dy); });
}

bool VirtualDesktop::CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) {
    bool fail = s_->failBitmaps || w < 0 || h < 0 ||
                (s_->failBitmapsAbove && static_cast<std::int64_t>(w) * h > *s_->failBitmapsAbove);
    error = fail ? s_->bitmapErrorText : std::string{};
    return !fail;
}

// ---- Platform: clipboard ---------------------------------------------------------------

bool VirtualDesktop::OpenClipboard(HWND) {
    if (s_->clipboardHeld || s_->clipboardOpen) return false;
    s_->clipboardOpen = true;
    return true;
}

void VirtualDesktop::EmptyClipboard() {
    if (!s_->clipboardOpen) return;
    s_->clipboardText.reset();
    s_->clipboardBitmap.reset();
}

void VirtualDesktop::SetClipboardText(const std::string& text) {
    if (s_->clipboardOpen) s_->clipboardText = text;
}

bool VirtualDesktop::SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) {
    if (!s_->clipboardOpen || s_->failClipboardBitmap) return false;
    PixelBuffer copy = *picture;
    std::optional<ScreenFormat> other;
    const ScreenFormat& format = bitsPerPixel == s_->format.BitsPerPixel() ? s_->format : other.emplace(bitsPerPixel);
    format.Round(copy, {0, 0, copy.width, copy.height});
    s_->clipboardBitmap = std::move(copy);
    s_->clipboardDepth = bitsPerPixel;
    return true;
}

void VirtualDesktop::CloseClipboard() { s_->clipboardOpen = false; }

void VirtualDesktop::RequestClipboardText(std::function<void(const std::string&)> done) {
    s_->clipboardReads.push_back(std::move(done));
}

// ---- Platform: text --------------------------------------------------------------------

FontEngine& VirtualDesktop::Fonts() {
    // Made on first use: most tests draw no text, and loading the faces takes a while.
    if (!s_->fonts) s_->fonts = std::make_unique<FreeTypeFonts>();
    return *s_->fonts;
}

std::int32_t VirtualDesktop::TextHeight() { return s_->config.textHeight; }

void VirtualDesktop::SetNativeSaveDialog(SaveDialogAnswer answer) { s_->saveDialog = std::move(answer); }

NativeDialogResult VirtualDesktop::ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) {
    return s_->saveDialog ? s_->saveDialog(request, path) : NativeDialogResult::NotAvailable;
}

}  // namespace plat
