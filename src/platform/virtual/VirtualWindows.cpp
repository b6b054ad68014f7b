// The virtual desktop's windows: the z-order with its bands and owners, activation and focus,
// and the windows' geometry.
#include "platform/virtual/VirtualDesktopState.h"

#include <algorithm>

namespace plat {

// ---- z-order, focus and geometry ------------------------------------------------------

bool VirtualDesktop::State::OwnedBy(HWND h, HWND owner) const {
    // Walks the whole owner chain, so a grand-owner counts too. h is not counted as owned by
    // itself.
    for (const Window* w = Find(h); w && w->owner; w = Find(w->owner))
        if (w->owner == owner) return true;
    return false;
}

// An owned window shares a topmost owner's band and stays above its owner.
void VirtualDesktop::State::NormaliseZ() {
    // Repeats until nothing changes, so topmost spreads down owner chains of any depth.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& [h, w] : windows) {
            const Window* o = Find(w.owner);
            if (o && o->topmost && !w.topmost) w.topmost = changed = true;
        }
    }
    // The stable partition puts topmost windows first while keeping the order inside each band.
    std::stable_partition(z.begin(), z.end(), [&](HWND h) { return windows.at(h).topmost; });
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < z.size(); ++i) {
            HWND owner = windows.at(z[i]).owner;
            auto o = std::find(z.begin(), z.end(), owner);
            // The owner sits in front of this window, so the window moves to just ahead of its
            // owner. The scan restarts because erase and insert shift the indices.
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
void VirtualDesktop::State::Place(HWND h, bool topmost, Where where, HWND below) {
    std::vector<HWND> before = z, group, rest;
    // group holds h and every window it owns, in their current order. rest holds everything else.
    for (HWND w : z) (w == h || OwnedBy(w, h) ? group : rest).push_back(w);
    if (windows.at(h).topmost != topmost) {
        for (HWND w : group) windows.at(w).topmost = topmost;
        // Leaving the topmost band clears topmost up the owner chain. Otherwise NormaliseZ would
        // pull the window straight back into the band.
        for (Window* o = Find(windows.at(h).owner); !topmost && o; o = Find(o->owner)) o->topmost = false;
    }
    std::size_t at = 0;
    if (where == Where::Bottom) {
        // Bottom puts the group last. Below puts it just after the reference window. Otherwise it
        // goes to the top of its band: index 0 for topmost, or just after the last topmost window
        // in rest.
        at = rest.size();
    } else if (auto ref = std::find(rest.begin(), rest.end(), below); where == Where::Below && ref != rest.end()) {
        at = static_cast<std::size_t>(ref - rest.begin()) + 1;
    } else if (!topmost) {
        while (at < rest.size() && windows.at(rest[at]).topmost) ++at;
    }
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), group.begin(), group.end());
    z = std::move(rest);
    NormaliseZ();
    // Windows are compared by position index, and only visible windows whose index changed are
    // redrawn.
    for (std::size_t i = 0; i < z.size(); ++i) {
        const Window& w = windows.at(z[i]);
        if (before[i] != z[i] && w.visible) DirtyScreen(w.outer);
    }
}

bool VirtualDesktop::State::CanActivate(HWND h) const {
    const Window* w = Find(h);
    // A foreign window can always be activated. One of ours must be enabled and not a tooltip.
    // Visibility is not checked here.
    return w && (w->foreign || (w->enabled && w->frame != FrameKind::Tooltip));
}

void VirtualDesktop::State::SetActive(HWND target) {
    if (target == active) return;
    HWND old = active;
    // active is updated before core.Activate runs, and core gets a getter, so it sees any
    // activation change its handlers make.
    active = target;
    core.Activate(old, target, [this] { return active; });
}

// When the active window goes away, the focus moves to the next visible window of ours.
void VirtualDesktop::State::ActivateNextAfter(HWND leaving) {
    if (active != leaving) return;
    // Picks the frontmost visible window of ours. It does nothing unless the leaving window is the
    // active one.
    for (HWND h : z) {
        const Window& w = windows.at(h);
        if (h != leaving && !w.foreign && w.visible && CanActivate(h)) return SetActive(h);
    }
    SetActive(0);
}

HWND VirtualDesktop::State::FocusTarget() {
    // While a foreign window is active there is no focus target, so keys and the wheel reach none
    // of ours.
    Window* w = OurWindow(active);
    return w && w->enabled ? active : 0;
}

// h must name an existing window. The client is clamped to its minimum and to zero, then the outer
// rectangle is rebuilt around it. For example, with 4-pixel side frames, a 100-wide outer and a
// 200 minimum, the client is 200 and the outer 208 wide.
void VirtualDesktop::State::SetOuter(HWND h, TRect outer, WPARAM sizeKind) {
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
        // The new surface keeps the overlapping top-left pixels and starts black elsewhere. The
        // whole client is then invalidated.
        PixelBuffer surface(client.Width(), client.Height(), 0);
        for (std::int32_t y = 0; y < std::min(surface.height, w->surface.height); ++y)
            for (std::int32_t x = 0; x < std::min(surface.width, w->surface.width); ++x)
                surface.at(x, y) = w->surface.at(x, y);
        w->surface = std::move(surface);
        core.Invalidate(h, nullptr, {client.Width(), client.Height()});
    }
    if (w->visible) {
        // Both the old and new rectangles are redrawn, so whatever the window uncovered is
        // repainted.
        DirtyScreen(old);
        DirtyScreen(outer);
    }
    // Notifications follow the state change: size first, then position.
    if (sized) core.Sized(h, sizeKind, {client.Width(), client.Height()});
    if (moved) core.Moved(h, {client.left, client.top});
}

void VirtualDesktop::State::Hide(HWND h, bool notify) {
    Window* w = Find(h);
    if (!w || !w->visible) return;
    if (notify) {
        core.Shown(h, false);
        // The handler for the hide notice may already have hidden or destroyed the window, so the
        // window is looked up again.
        if (!(w = Find(h)) || !w->visible) return;
    }
    SetVisible(h, *w, false);
    DirtyScreen(w->outer);
    if (hover == h) hover = 0;
    ActivateNextAfter(h);
}

void VirtualDesktop::State::Destroy(HWND h) {
    Window* w = OurWindow(h);
    if (!w || w->destroying) return;
    w->destroying = true;
    std::vector<HWND> owned;
    // Owned windows are collected before recursing because each Destroy erases from the map. The
    // destroying flag stops re-entry.
    for (const auto& [o, win] : windows)
        if (win.owner == h) owned.push_back(o);
    for (HWND o : owned) Destroy(o);
    Hide(h, false);
    // WM_DESTROY is sent with the window already hidden but still present, and before it leaves
    // the core or the z-order.
    Send(h, WM_DESTROY, 0, 0);
    core.RemoveWindow(h);
    std::erase(z, h);
    if (capture == h) capture = 0;
    if (hover == h) hover = 0;
    if (active == h) active = 0;
    windows.erase(h);
}

HWND VirtualDesktop::AddForeignWindow(const TRect& outer, std::uint32_t rgb, bool topmost) {
    HWND h = s_->nextHandle++;
    // Foreign handles come from the same counter as ours.
    State::Window& w = s_->windows[h];
    w.foreign = true;
    w.outer = outer;
    w.colour = rgb & 0x00FFFFFF;
    w.visible = true;
    w.topmost = topmost;
    // Inserted at the front, then Raise settles it within its band.
    s_->z.insert(s_->z.begin(), h);
    s_->Raise(h);
    s_->DirtyScreen(outer);
    return h;
}

void VirtualDesktop::BringToFront(HWND hwnd) {
    // Unknown handles are ignored. Foreign windows can be raised.
    if (s_->Find(hwnd)) s_->Raise(hwnd);
}

void VirtualDesktop::Activate(HWND hwnd) {
    // Goes through Raise and SetActive directly, with no giveFocus check, unlike SetFocus.
    if (!s_->CanActivate(hwnd)) return;
    s_->Raise(hwnd);
    s_->SetActive(hwnd);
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

const PixelBuffer* VirtualDesktop::WindowIcon(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w ? w->icon : nullptr;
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
    // The 64-bit counter is narrowed to int here.
    return w ? static_cast<int>(w->presentedPixels) : 0;
}

int VirtualDesktop::InvertedPixels(HWND hwnd) const {
    const State::Window* w = s_->Find(hwnd);
    return w ? static_cast<int>(w->invertedPixels) : 0;
}

// ---- Platform: windows -----------------------------------------------------------------

HWND VirtualDesktop::CreateWindow(const WindowDesc& desc, WindowProc* proc) {
    HWND h = s_->nextHandle++;
    State::Window& w = s_->windows[h];
    w.proc = proc;
    w.title = desc.title;
    w.frame = desc.frame;
    // An owner is kept only if it names one of our windows. A foreign or unknown owner gives an
    // unowned window.
    w.owner = s_->OurWindow(desc.owner) ? desc.owner : 0;
    // Minimum client sizes apply only to sizeable frames.
    if (desc.frame == FrameKind::Sizeable) {
        w.minClientWidth = std::max(desc.minClientWidth, 0);
        w.minClientHeight = std::max(desc.minClientHeight, 0);
    }
    std::int32_t cw = std::max({desc.clientWidth, w.minClientWidth, 0});
    std::int32_t ch = std::max({desc.clientHeight, w.minClientHeight, 0});
    TRect f = s_->FrameOf(desc.frame);
    w.outer = {desc.left, desc.top, desc.left + f.left + cw + f.right, desc.top + f.top + ch + f.bottom};
    // When the desktop places windows itself, a framed window is centred in the work area. For
    // example, in {0,0,1000,800} a 300x200 window lands at (350,300).
    if (!s_->config.caps.positionsWindows && IsFramed(desc.frame)) {
        const TRect area = WorkArea();
        w.outer = w.outer.Offset(area.left + (area.Width() - w.outer.Width()) / 2 - w.outer.left,
                                 area.top + (area.Height() - w.outer.Height()) / 2 - w.outer.top);
    }
    w.surface = PixelBuffer(cw, ch, 0);
    // A new window starts hidden. Only tooltips start in the topmost band.
    w.topmost = desc.frame == FrameKind::Tooltip;
    w.icon = desc.icon;
    s_->z.insert(s_->z.begin(), h);
    s_->Raise(h);
    s_->core.AddWindow(h, proc);
    return h;
}

void VirtualDesktop::DestroyWindow(HWND hwnd) { s_->Destroy(hwnd); }

void VirtualDesktop::ShowWindow(HWND hwnd, ShowCmd cmd) {
    State::Window* w = s_->OurWindow(hwnd);
    if (!w) return;
    // Hiding notifies the core.
    if (cmd == ShowCmd::Hide) return s_->Hide(hwnd, true);
    if (!w->visible) {
        // The core hears of the show before the window becomes visible. It may destroy the window,
        // hence the second lookup.
        s_->core.Shown(hwnd, true);
        if (!(w = s_->OurWindow(hwnd))) return;
    }
    if (cmd == ShowCmd::ShowMaximized) {
        // A borderless window covers the whole display, where a task bar would be too.
        TRect area = IsFramed(w->frame) ? WorkArea() : s_->Display();
        s_->SetOuter(hwnd, area, SIZE_MAXIMIZED);
        if (!(w = s_->OurWindow(hwnd))) return;
        w->maximized = true;
    }
    if (!w->visible) {
        s_->SetVisible(hwnd, *w, true);
        // The whole client is invalidated so a newly shown window is painted in full.
        s_->core.Invalidate(hwnd, nullptr, {w->surface.width, w->surface.height});
        s_->DirtyScreen(w->outer);
    }
    // ShowNoActivate neither raises nor activates.
    if (cmd == ShowCmd::ShowNoActivate) return;
    s_->Raise(hwnd);
    if (s_->CanActivate(hwnd)) s_->SetActive(hwnd);
}

bool VirtualDesktop::IsWindowVisible(HWND hwnd) {
    State::Window* w = s_->OurWindow(hwnd);
    return w && w->visible;
}

void VirtualDesktop::SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                                  std::int32_t cy, std::uint32_t flags) {
    State::Window* w = s_->OurWindow(hwnd);
    if (!w) return;
    const Capabilities& caps = s_->config.caps;
    // These capability checks silently drop moves and band changes that the desktop does not
    // allow.
    if (!caps.positionsWindows && IsFramed(w->frame)) flags |= SWP_NOMOVE;
    if (!caps.keepsAbove && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) flags |= SWP_NOZORDER;
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        TRect outer = w->outer;
        if (!(flags & SWP_NOMOVE)) outer = outer.Offset(x - outer.left, y - outer.top);
        if (!(flags & SWP_NOSIZE))
            outer = {outer.left, outer.top, outer.left + std::max(cx, 0), outer.top + std::max(cy, 0)};
        // The maximised mark is cleared only when the rectangle really changes.
        if (outer != w->outer) w->maximized = false;
        s_->SetOuter(hwnd, outer, SIZE_RESTORED);
        if (!(w = s_->OurWindow(hwnd))) return;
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
    // The window is looked up again because callbacks may have destroyed it. Hidden windows are
    // not activated.
    if (!(flags & SWP_NOACTIVATE) && (w = s_->OurWindow(hwnd)) && w->visible && s_->CanActivate(hwnd))
        s_->SetActive(hwnd);
}

TRect VirtualDesktop::GetWindowRect(HWND hwnd) {
    const State::Window* w = s_->Find(hwnd);
    return w ? w->outer : TRect{};
}

TRect VirtualDesktop::GetClientRect(HWND hwnd) {
    const State::Window* w = s_->Find(hwnd);
    if (!w) return {};
    TRect c = s_->ClientOnScreen(*w);
    // The client rectangle always starts at (0,0).
    return {0, 0, c.Width(), c.Height()};
}

TPoint VirtualDesktop::ClientToScreen(HWND hwnd, TPoint p) {
    const State::Window* w = s_->Find(hwnd);
    // An unknown window leaves the point unchanged.
    if (!w) return p;
    TRect c = s_->ClientOnScreen(*w);
    return {p.x + c.left, p.y + c.top};
}

void VirtualDesktop::SetWindowText(HWND hwnd, const std::string& utf8) {
    if (State::Window* w = s_->OurWindow(hwnd)) w->title = utf8;
}

void VirtualDesktop::EnableWindow(HWND hwnd, bool enable) {
    State::Window* w = s_->OurWindow(hwnd);
    if (!w || w->enabled == enable) return;
    w->enabled = enable;
    // Disabling the capture window releases the capture.
    if (!enable && s_->capture == hwnd) s_->capture = 0;
    s_->core.Enabled(hwnd, enable);
}

bool VirtualDesktop::IsWindowEnabled(HWND hwnd) {
    State::Window* w = s_->OurWindow(hwnd);
    return w && w->enabled;
}

void VirtualDesktop::SetFocus(HWND hwnd) {
    // Clearing focus works even when the desktop does not let the program give focus.
    if (hwnd == 0) return s_->SetActive(0);
    if (!s_->OurWindow(hwnd) || !s_->CanActivate(hwnd) || s_->active == hwnd) return;
    if (!s_->config.caps.givesFocus) return;  // the desktop alone moves the keyboard
    s_->Raise(hwnd);
    s_->SetActive(hwnd);
}

// Returns 0 while a foreign window is active.
HWND VirtualDesktop::GetFocus() { return s_->OurWindow(s_->active) ? s_->active : 0; }

void VirtualDesktop::SetCapture(HWND hwnd) {
    // Only our own windows can take the capture.
    if (s_->OurWindow(hwnd)) s_->capture = hwnd;
}

void VirtualDesktop::ReleaseCapture() { s_->capture = 0; }

}  // namespace plat
