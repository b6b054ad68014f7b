// The virtual desktop's input: pointer, buttons, wheel and keys, queued for the window that
// would get them.
#include "platform/virtual/VirtualDesktopState.h"

#include "platform/Utf8.h"

namespace plat {

// ---- input ---------------------------------------------------------------------------

std::uint32_t VirtualDesktop::State::ButtonKey(Button b) {
    // Any button other than Left or Right counts as the middle one, so held[] tracks the three
    // mouse buttons under their virtual-key codes.
    return b == Button::Left ? VK_LBUTTON : b == Button::Right ? VK_RBUTTON : VK_MBUTTON;
}

// The flags are read from held[], so callers must update held[] before calling for the flags to
// include a button just pressed or released. Alt is never reported here.
WPARAM VirtualDesktop::State::MouseFlags() const {
    WPARAM f = 0;
    if (held[VK_LBUTTON]) f |= MK_LBUTTON;
    if (held[VK_RBUTTON]) f |= MK_RBUTTON;
    if (held[VK_MBUTTON]) f |= MK_MBUTTON;
    if (held[VK_SHIFT]) f |= MK_SHIFT;
    if (held[VK_CONTROL]) f |= MK_CONTROL;
    return f;
}

// z is ordered front to back, so the first visible window whose outer rectangle holds p is the one
// on top. Returns 0 over the bare desktop.
HWND VirtualDesktop::State::TopAt(TPoint p, bool forMouse) const {
    for (HWND h : z) {
        const Window& w = windows.at(h);
        if (forMouse && w.frame == FrameKind::Tooltip) continue;  // the mouse goes through to what lies below
        if (w.visible && w.outer.Contains(p)) return h;
    }
    return 0;
}

// The window of ours whose client area is under the pointer and that takes mouse input.
HWND VirtualDesktop::State::ClientUnderPointer() {
    // A point over a frame or caption, or over a disabled window, gives 0, so those areas get no
    // mouse messages.
    HWND h = TopAt(pointer, true);
    Window* w = OurWindow(h);
    if (!w || !w->enabled || !ClientOnScreen(*w).Contains(pointer)) return 0;
    return h;
}

HWND VirtualDesktop::State::MouseTarget() {
    // Capture wins only while it names one of our windows that is still enabled. Otherwise input
    // falls back to whatever lies under the pointer.
    if (Window* w = OurWindow(capture); w && w->enabled) return capture;
    return ClientUnderPointer();
}

// Coordinates are relative to the client's top-left corner on screen. For example, with the client
// at (100,50) and the pointer at (130,70), the result is (30,20). For a captured window they can
// be negative or past the client's edge.
LPARAM VirtualDesktop::State::ClientLParam(HWND h) {
    TRect c = ClientOnScreen(windows.at(h));
    return MakeMouseLParam(pointer.x - c.left, pointer.y - c.top);
}

void VirtualDesktop::State::Move(std::int32_t x, std::int32_t y) {
    NoteInput();
    pointer = {x, y};
    HWND under = ClientUnderPointer();
    // WM_MOUSELEAVE goes to the old hover window before hover changes, and only when the window
    // under the pointer differs.
    if (hover && hover != under) Queue(hover, WM_MOUSELEAVE, 0, 0, held);
    hover = under;
    // The move goes to the capture if there is one, which need not be the hover window.
    if (HWND t = MouseTarget()) Queue(t, WM_MOUSEMOVE, MouseFlags(), ClientLParam(t), held);
}

void VirtualDesktop::State::ButtonDown(Button b) {
    // While the mouse is captured a press goes to the capture and activates nothing.
    if (!OurWindow(capture)) {
        // A foreign window counts as activatable, so clicking it takes activation away from ours.
        // Clicking our disabled window changes nothing.
        HWND clicked = TopAt(pointer, true);
        if (CanActivate(clicked)) {
            Raise(clicked);
            SetActive(clicked);
        } else if (!clicked) {
            SetActive(0);  // the bare desktop belongs to another program
        }
    }
    // held[] is set before the flags are built, so the pressed button's MK_ flag appears in its
    // own down message.
    held[ButtonKey(b)] = true;
    HWND t = MouseTarget();
    if (!t) return;
    // Every press is a plain press, a second one soon after too, as on the other desktops:
    // the controls that care about double clicks tell them by time.
    std::uint32_t down = b == Button::Left ? WM_LBUTTONDOWN : b == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    Queue(t, down, MouseFlags(), ClientLParam(t), held);
}

void VirtualDesktop::State::ButtonUp(Button b) {
    // Clearing held[] first means the up message's flags no longer carry the released button.
    held[ButtonKey(b)] = false;
    if (HWND t = MouseTarget()) {
        std::uint32_t up = b == Button::Left ? WM_LBUTTONUP : b == Button::Right ? WM_RBUTTONUP : WM_MBUTTONUP;
        Queue(t, up, MouseFlags(), ClientLParam(t), held);
    }
}

// k arrives by value, so the modifiers are added to a copy and held[] itself is untouched.
MessageCore::KeyState VirtualDesktop::State::WithMods(KeyState k, Mods m) {
    if (m.shift) k[VK_SHIFT] = true;
    if (m.ctrl) k[VK_CONTROL] = true;
    if (m.alt) k[VK_MENU] = true;
    return k;
}

// ---- test API: input -------------------------------------------------------------------

void VirtualDesktop::MovePointer(std::int32_t x, std::int32_t y) { s_->Move(x, y); }
TPoint VirtualDesktop::Pointer() const { return s_->pointer; }
void VirtualDesktop::SetPointerReadable(bool readable) { s_->pointerReadable = readable; }
void VirtualDesktop::SetPixelsReadable(bool readable) { s_->pixelsReadable = readable; }

void VirtualDesktop::MouseDown(std::int32_t x, std::int32_t y, Button b) {
    // Move runs even at the same point, so every press is preceded by a WM_MOUSEMOVE.
    s_->Move(x, y);
    s_->ButtonDown(b);
}

void VirtualDesktop::MouseUp(std::int32_t x, std::int32_t y, Button b) {
    // Move runs only when the point changed. NoteInput is then called directly, since Move may
    // have been skipped.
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
    // Wheel messages follow the keyboard focus, not the window under the pointer.
    if (HWND t = s_->FocusTarget()) {
        // The delta is a signed 16-bit count of 120 per notch. For example, -1 notch gives -120,
        // stored as 0xFF88 in the high word of wParam. lParam carries screen coordinates, not
        // client ones.
        auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(notches * 120));
        s_->Queue(t, WM_MOUSEWHEEL, static_cast<WPARAM>(delta) << 16 | s_->MouseFlags(), MakeMouseLParam(x, y),
                  s_->held);
    }
}

void VirtualDesktop::KeyDown(std::uint32_t vk, Mods mods, const std::string& text) {
    s_->NoteInput();
    // Masking keeps vk within 0 to 255 so it can index held[]. A key that is already down produces
    // a repeat.
    vk &= 0xFF;
    bool repeat = s_->held[vk];
    s_->held[vk] = true;
    bool alt = mods.alt || s_->held[VK_MENU];
    HWND t = s_->FocusTarget();
    if (!t) return;
    LPARAM l = (alt ? KF_ALTDOWN : 0) | (repeat ? KF_REPEAT : 0);
    // The key state sent with the message includes the mods even when those keys are not held.
    s_->Queue(t, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, l, State::WithMods(s_->held, mods), text);
}

void VirtualDesktop::KeyUp(std::uint32_t vk, Mods mods) {
    s_->NoteInput();
    vk &= 0xFF;
    // Alt is read before held[] is cleared, so releasing Alt itself still yields WM_SYSKEYUP.
    bool alt = mods.alt || s_->held[VK_MENU];
    s_->held[vk] = false;
    HWND t = s_->FocusTarget();
    if (!t) return;
    // KF_REPEAT is always set on a key-up message.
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
    // Each decoded code point becomes one WM_CHAR message, so a code point above U+FFFF is sent
    // whole rather than as two halves.
    for (char32_t cp : DecodeUtf8(utf8)) s_->Queue(t, WM_CHAR, cp, 0, s_->held);
}

void VirtualDesktop::RequestClose(HWND hwnd) {
    s_->NoteInput();
    // Foreign windows get no close message, but the call still counts as input.
    if (s_->OurWindow(hwnd)) s_->Queue(hwnd, WM_CLOSE, 0, 0, s_->held);
}

}  // namespace plat
