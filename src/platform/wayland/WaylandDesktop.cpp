#include "platform/wayland/WaylandDesktop.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "platform/freetype/FreeTypeFonts.h"
#include "platform/keys/Keysyms.h"
#include "platform/portal/PortalFileChooser.h"
#include "platform/portal/PortalScreenshot.h"
#include "platform/wayland/WaylandScreenDC.h"
#include "platform/wayland/WaylandSourceDC.h"
#if TINTOREL_MUTTER
#include "platform/wayland/MutterScreenCast.h"
#endif

namespace plat {

namespace {

const char* const kTextMimes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};
constexpr int kCrosshairSize = 31;
// How long the start waits for a desktop's screen source before it goes on without one.
constexpr auto kSourceStart = std::chrono::seconds(15);
// A freeze through the desktop's screenshots waits no longer than this.
constexpr auto kFreezeTimeout = std::chrono::seconds(3);
// How long after a window is hidden the screen cast may take to show the screen without it,
// and how long its frames stay the same once the desktop's animation of the hide has ended.
constexpr auto kHideShown = std::chrono::milliseconds(1000);
constexpr auto kHideSettled = std::chrono::milliseconds(200);

}  // namespace

#if !TINTOREL_MUTTER
class MutterScreenCast {};  // this build has no PipeWire
#endif

wl_surface* WaylandDesktop::Win::Surface() const {
    return toplevel ? toplevel->Surface() : layer ? layer->Surface() : nullptr;
}

WaylandSurfaceContents* WaylandDesktop::Win::Contents() const {
    return toplevel ? &toplevel->Contents() : layer ? &layer->Contents() : nullptr;
}

bool WaylandDesktop::Win::Configured() const {
    return toplevel ? toplevel->Mapped() : layer ? layer->Configured() : false;
}

WaylandDesktop::WaylandDesktop(std::unique_ptr<WaylandDisplay> display) : display_(std::move(display)) {
    if (wl_seat* seat = display_->BindSeat())
        seat_ = std::make_unique<WaylandSeat>(seat, [this](const SeatEvent& e) { OnSeat(e); });
    clipboard_ = std::make_unique<WaylandClipboard>(display_->DataDevices(), display_->BindSeat());
    if (display_->LayerShell()) workArea_ = std::make_unique<WaylandWorkArea>(*display_);
    crosshair_ = std::make_unique<WaylandCursor>(*display_, WaylandCursor::Crosshair(kCrosshairSize),
                                                 TPoint{kCrosshairSize / 2, kCrosshairSize / 2});
    if (WaylandProbeMode::Possible(*display_)) probe_ = std::make_unique<WaylandProbeMode>(*display_);
    // The seat's devices, the keymap and the work area before the first window is placed.
    display_->Roundtrip();
    display_->Roundtrip();
    if (!display_->ScreenCopy()) StartScreenSource();
    scale_ = display_->Outputs().PixelScale();
    screen_ = PrimaryDisplaySize();
}

// ---- the desktop's own screen sources -----------------------------------------------------

void WaylandDesktop::StartScreenSource() {
    if (DBusLink::SessionBusAddress().empty()) return;
        // Both are asked; each fails at once on a desktop that is not its own.
#if TINTOREL_MUTTER
    mutter_ = std::make_unique<MutterScreenCast>();
#endif
    kwin_ = std::make_unique<KWinScreenSource>(display_->Outputs().PrimaryRect());
    auto starting = [this] {
#if TINTOREL_MUTTER
        if (mutter_ && mutter_->Current() == MutterScreenCast::State::Starting) return true;
#endif
        return kwin_ && kwin_->Current() == KWinScreenSource::State::Starting;
    };
    const auto until = Steady::now() + kSourceStart;
    PumpSources([&] { return !starting() || SourceRunning(); }, until);
    std::string why;
#if TINTOREL_MUTTER
    if (mutter_ && mutter_->Current() != MutterScreenCast::State::Running) {
        why = mutter_->Reason();
        mutter_.reset();
    }
#endif
    if (kwin_ && kwin_->Current() != KWinScreenSource::State::Running) {
        why += (why.empty() ? "" : "; ") + kwin_->Reason();
        kwin_.reset();
    }
#if TINTOREL_MUTTER
    // Then the desktop portal's screen cast, where it sends the pointer beside the frames: the
    // portal asks the user which monitor to share.
    if (!SourceRunning()) {
        PortalScreenCast::Started cast;
        std::string portalWhy;
        if (PortalScreenCast::Start(DBusLink::SessionBusAddress(), PortalWait(), cast, portalWhy)) {
            mutter_ = std::make_unique<MutterScreenCast>(std::move(cast));
            PumpSources([&] { return mutter_->Current() != MutterScreenCast::State::Starting; },
                        Steady::now() + kSourceStart);
            if (mutter_->Current() != MutterScreenCast::State::Running) {
                portalWhy = mutter_->Reason();
                mutter_.reset();
            }
        }
        if (!SourceRunning()) why += (why.empty() ? "" : "; ") + portalWhy;
    }
#endif
#if TINTOREL_MUTTER
    // GNOME may end the screen cast while the program runs, or PipeWire may go.
    if (mutter_)
        mutter_->onState = [this](MutterScreenCast::State state) {
            if (state == MutterScreenCast::State::Failed) SourceLost(mutter_->Reason());
        };
#endif
    if (kwin_) {
        // The probe's square is kept fresh around the pointer, ready before each tick reads it.
        kwin_->Follow({WaylandScreenDC::kSquare + 1, WaylandScreenDC::kSquare + 1});
        // KWin's services may go while the program runs (the session bus ended).
        kwin_->onState = [this](KWinScreenSource::State state) {
            if (state == KWinScreenSource::State::Failed) SourceLost(kwin_->Reason());
        };
        // KWin's script and screenshots speak its logical units: the program works in them
        // there, drawn at 1 and enlarged by the compositor on a scaled output. (GNOME's screen
        // cast gives the output's pixels, as the screen copy does.)
        display_->Outputs().SetScaled(false);
    }
    if (!SourceRunning()) SayNoPixels(why.empty() ? "no screen source answered in time" : why);
}

void WaylandDesktop::SayNoPixels(const std::string& why) {
    std::cerr << "tintorel: this desktop shows the program no other program's pixels (" << why
              << "); the probe sees only the program's own windows\n";
}

void WaylandDesktop::SourceLost(const std::string& why) {
    SayNoPixels(why);
    for (const auto& [hwnd, w] : windows_) core_.Post(hwnd, WM_SETTINGCHANGE, 0, 0);
}

void WaylandDesktop::PumpSources(const std::function<bool()>& done, Steady::time_point until) {
    while (!done() && Steady::now() < until) {
        std::vector<pollfd> fds;
        std::optional<Steady::time_point> next = until;
        SourceFds(fds, next);
        if (!display_->WaitAndDispatch(next, &fds)) Lost();
        DispatchSources();
    }
}

bool WaylandDesktop::SourceRunning() const {
#if TINTOREL_MUTTER
    if (mutter_ && mutter_->Current() == MutterScreenCast::State::Running) return true;
#endif
    return kwin_ && kwin_->Current() == KWinScreenSource::State::Running;
}

void WaylandDesktop::SourceFds(std::vector<pollfd>& fds, std::optional<Steady::time_point>& until) const {
    auto add = [&](const std::vector<int>& list, std::optional<Steady::time_point> due) {
        for (int fd : list) fds.push_back({fd, POLLIN, 0});
        if (due) until = until ? std::min(*until, *due) : *due;
    };
#if TINTOREL_MUTTER
    if (mutter_) add(mutter_->Fds(), mutter_->NextDeadline());
#endif
    if (kwin_) add(kwin_->Fds(), kwin_->NextDeadline());
}

void WaylandDesktop::DispatchSources() {
#if TINTOREL_MUTTER
    if (mutter_) mutter_->Dispatch();
    // No freeze came after the hide: the frame kept for one is let go.
    if (beforeHide_ && Steady::now() >= hiddenAt_ + kHideShown) beforeHide_.reset();
#endif
    if (kwin_) kwin_->Dispatch();
}

void WaylandDesktop::MarkHidden() {
#if TINTOREL_MUTTER
    if (!mutter_ || mutter_->Current() != MutterScreenCast::State::Running) return;
    if (hideSync_) wl_callback_destroy(hideSync_);
    hideSync_ = wl_display_sync(display_->Display());
    static const wl_callback_listener listener = {[](void* data, wl_callback* cb, std::uint32_t) {
        auto* d = static_cast<WaylandDesktop*>(data);
        wl_callback_destroy(cb);
        d->hideSync_ = nullptr;
        d->beforeHide_ = d->mutter_ ? d->mutter_->Frozen() : nullptr;
    }};
    wl_callback_add_listener(hideSync_, &listener, this);
    hiddenAt_ = Steady::now();
#endif
}

void WaylandDesktop::AwaitHidden() {
#if TINTOREL_MUTTER
    // A window hidden just before the freeze may still be in the latest frame, and gnome-shell
    // animates it out over a few more: the picture is the frame that stays once mutter has
    // taken the hide (none comes where the hide changed nothing on the screen).
    const auto limit = hiddenAt_ + kHideShown;
    PumpSources([&] { return !hideSync_; }, limit);
    std::shared_ptr<const PixelBuffer> seen = beforeHide_;
    auto changedAt = Steady::now();
    while (Steady::now() < limit) {
        if (mutter_->Frozen() != seen) {
            seen = mutter_->Frozen();
            changedAt = Steady::now();
        } else if (seen != beforeHide_ && Steady::now() - changedAt >= kHideSettled) {
            break;
        }
        PumpSources([&] { return mutter_->Frozen() != seen; }, std::min(limit, changedAt + kHideSettled));
    }
    beforeHide_.reset();
#endif
}

PortalRequest::Loop WaylandDesktop::PortalWait() {
    PortalRequest::Loop loop;
    loop.idle = [] { return true; };  // what comes for the program meanwhile waits
    loop.wait = [this](int fd, Steady::time_point until) { Wait(until, fd); };
    return loop;
}

bool WaylandDesktop::IsFreeze(const TRect& src) {
    const TSize screen = PrimaryDisplaySize();
    return src.Width() * static_cast<std::int64_t>(src.Height()) * 4 >=
           static_cast<std::int64_t>(screen.cx) * screen.cy;
}

void WaylandDesktop::ReadSource(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    const bool freeze = IsFreeze(src);
#if TINTOREL_MUTTER
    if (mutter_) {
        if (freeze && (hideSync_ || beforeHide_)) AwaitHidden();
        return mutter_->Read(src, dst, dx, dy);
    }
#endif
    if (!kwin_) return;
    if (!freeze) return kwin_->Read(src, dst, dx, dy);
    // Most of the screen at once, the capture's freeze: a picture of its own, now.
    std::shared_ptr<const PixelBuffer> picture;
    bool done = false;
    std::string error = "KWin gave none in time";
    kwin_->Freeze([&](std::shared_ptr<const PixelBuffer> p, const std::string& why) {
        picture = std::move(p);
        done = true;
        error = why;
    });
    const auto until = Steady::now() + kFreezeTimeout;
    PumpSources([&] { return done; }, until);
    if (!picture) throw std::runtime_error("No picture of the screen: " + error);
    CopyPicture(picture.get(), {0, 0}, 1, src, dst, dx, dy);
}

void WaylandDesktop::CopyPicture(const PixelBuffer* picture, TPoint origin, double per, const TRect& src,
                                 PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    for (std::int32_t y = 0; y < src.Height(); ++y)
        for (std::int32_t x = 0; x < src.Width(); ++x) {
            const std::int32_t tx = dx + x, ty = dy + y;
            if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
            const auto sx = static_cast<std::int32_t>(std::floor(origin.x + (src.left + x) * per));
            const auto sy = static_cast<std::int32_t>(std::floor(origin.y + (src.top + y) * per));
            const bool inside = picture && sx >= 0 && sy >= 0 && sx < picture->width && sy < picture->height;
            dst.at(tx, ty) = inside ? picture->at(sx, sy) & 0x00FFFFFF : 0;
        }
}

void WaylandDesktop::ReadWithoutSource(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    if (!IsFreeze(src)) return ReadOwnWindows(src, dst, dx, dy);
    // The capture's freeze: one picture of the whole desktop through the portal, where the
    // desktop has one that takes screenshots.
    std::string error;
    const PixelBuffer picture = PortalScreenshot(DBusLink::SessionBusAddress()).Take(PortalWait(), error);
    // No capture of a black screen: the capture does not start, and the user is told why.
    if (picture.pixels.empty()) throw std::runtime_error("No picture of the screen: " + error);
    // The picture spans every output, in their layout's units enlarged alike.
    TRect all = display_->Outputs().PrimaryRect();
    for (const auto& o : display_->Outputs().All()) all = all.Union(o->logical);
    const TRect primary = display_->Outputs().PrimaryRect();
    const double units = all.Width() > 0 ? static_cast<double>(picture.width) / all.Width() : 1;
    const double per = units / display_->Outputs().PixelScale();  // picture pixels per screen pixel
    CopyPicture(&picture,
                {static_cast<std::int32_t>((primary.left - all.left) * units),
                 static_cast<std::int32_t>((primary.top - all.top) * units)},
                per, src, dst, dx, dy);
}

WaylandDesktop::~WaylandDesktop() {
    windows_.clear();
    if (hideSync_) wl_callback_destroy(hideSync_);
    kwin_.reset();  // unloads its script
    mutter_.reset();
    probe_.reset();
    clipboard_.reset();
    seat_.reset();
    workArea_.reset();
    crosshair_.reset();
    if (!display_->Lost()) wl_display_flush(display_->Display());
}

void WaylandDesktop::Lost() {
    std::cerr << "tintorel: the connection to the Wayland compositor was lost\n";
    std::fflush(stderr);
    _exit(1);
}

Capabilities WaylandDesktop::Caps() {
    Capabilities c;
    c.positionsWindows = false;
    c.keepsAbove = display_->LayerShell() != nullptr;
    c.readsScreen = display_->ScreenCopy() != nullptr || SourceRunning();
    c.pointerEverywhere = SourceRunning();
    c.keepsClipboard = display_->DataDevices() != nullptr;
    c.drawsFrames = display_->Decorations() != nullptr;
    c.givesFocus = false;  // the compositor gives the keyboard, with a click or as a window maps
    c.probeMode = probe_ != nullptr;
    return c;
}

std::string WaylandDesktop::Description() {
#if TINTOREL_MUTTER
    if (mutter_ && SourceRunning())
        return mutter_->ThroughPortal() ? "wayland: the desktop portal's screen cast, the pointer everywhere"
                                        : "wayland: GNOME's screen cast, the pointer everywhere";
#endif
    if (kwin_ && SourceRunning()) return "wayland: KWin's pointer script and screenshots, the pointer everywhere";
    if (probe_)
        return "wayland: the wlroots screen copy, the pointer everywhere in the probe mode (click the magnifier)";
    if (display_->ScreenCopy()) return "wayland: the wlroots screen copy, the pointer over the program's windows only";
    return "wayland: no screen source, only the program's own windows; the capture through the desktop portal";
}

// ---- windows ------------------------------------------------------------------------------

WaylandDesktop::Win* WaylandDesktop::Find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

WaylandDesktop::Win* WaylandDesktop::FindSurface(wl_surface* surface) {
    if (!surface) return nullptr;
    for (auto& [hwnd, w] : windows_)
        if (w->Surface() == surface || (w->toplevel && w->toplevel->FrameSurface() == surface)) return w.get();
    return nullptr;
}

HWND WaylandDesktop::CreateWindow(const WindowDesc& desc, WindowProc* proc) {
    auto w = std::make_unique<Win>();
    w->hwnd = nextHwnd_++;
    w->proc = proc;
    w->desc = desc;
    w->desc.icon = nullptr;  // the desktop takes the program's icon from its desktop entry
    w->client = {std::max(1, desc.clientWidth), std::max(1, desc.clientHeight)};
    w->outer = {desc.left, desc.top};
    const HWND hwnd = w->hwnd;
    windows_[hwnd] = std::move(w);
    core_.AddWindow(hwnd, proc);
    return hwnd;
}

void WaylandDesktop::DestroyWindow(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return;
    if (focus_ == hwnd) focus_ = 0;
    if (capture_ == hwnd) capture_ = 0;
    if (pointerIn_ == hwnd) pointerIn_ = 0;
    if (probeOwner_ == hwnd) probeOwner_ = 0;
    core_.Send(hwnd, WM_DESTROY, 0, 0);
    core_.RemoveWindow(hwnd);
    windows_.erase(hwnd);
    wl_display_flush(display_->Display());
}

WaylandDesktop::Role WaylandDesktop::RoleFor(const Win& w) const {
    if (!display_->LayerShell()) return Role::Toplevel;
    switch (w.desc.frame) {
        case FrameKind::Tooltip: return Role::Hint;
        case FrameKind::None: return Role::Overlay;
        default: break;
    }
    // A window of its own put at the work area's corner is the one layer surfaces place there.
    if (w.desc.owner) return Role::Toplevel;
    const TRect area = const_cast<WaylandDesktop*>(this)->WorkArea();
    const bool corner = w.outer.x + w.client.cx == area.right && w.outer.y + w.client.cy == area.bottom;
    return corner ? Role::Corner : Role::Toplevel;
}

bool WaylandDesktop::OwnFrame(const Win& w) const {
    return !display_->Decorations() && display_->Subcompositor() &&
           (w.desc.frame == FrameKind::Single || w.desc.frame == FrameKind::Sizeable) && RoleFor(w) == Role::Toplevel;
}

TRect WaylandDesktop::FrameInsets(const Win& w) const {
    return OwnFrame(w) ? WaylandFrame::Insets(display_->Outputs().PixelScale()) : TRect{};
}

void WaylandDesktop::MakeSurface(Win& w) {
    w.role = RoleFor(w);
    if (w.role == Role::Toplevel) {
        WaylandToplevel::Style style;
        style.title = w.desc.title;
        style.size = w.client;
        if (w.desc.frame == FrameKind::Sizeable)
            style.minSize = {std::max(1, w.desc.minClientWidth), std::max(1, w.desc.minClientHeight)};
        if (Win* owner = Find(w.desc.owner)) style.owner = owner->toplevel.get();
        // Without the layer shell the capture's overlay covers the screen as a full-screen window.
        style.fullscreen = w.desc.frame == FrameKind::None && w.maximized;
        if (OwnFrame(w)) {
            style.frame = WaylandFrame::Buttons{w.desc.sysMenu, w.desc.sysMenu && w.desc.minimizeBox};
            style.fonts = &Fonts();
        }
        w.toplevel = std::make_unique<WaylandToplevel>(*display_, style);
        const HWND hwnd = w.hwnd;
        w.toplevel->onClose = [this, hwnd] {
            Win* win = Find(hwnd);
            if (win && win->enabled)
                core_.Post(hwnd, WM_CLOSE, 0, 0);
            else if (win)
                peerDialog_.Closed(hwnd);  // under another program's dialog: the way out
        };
        w.toplevel->Show();
        return;
    }
    w.layer = std::make_unique<WaylandLayerSurface>(
        *display_, "tintorel",
        w.role == Role::Hint ? WaylandLayerSurface::Look::Translucent : WaylandLayerSurface::Look::Opaque);
    if (w.role == Role::Hint) {
        // The mouse goes through a hint.
        wl_region* none = wl_compositor_create_region(display_->Compositor());
        wl_surface_set_input_region(w.layer->Surface(), none);
        wl_region_destroy(none);
    }
    PlaceLayer(w);
}

void WaylandDesktop::PlaceLayer(Win& w) {
    using L = WaylandLayerSurface;
    L::Placement p;
    switch (w.role) {
        case Role::Corner:
            p.anchor = L::Bottom | L::Right;
            p.layer = w.topmost ? L::Layer::Top : L::Layer::Bottom;
            // A layer surface that has the keyboard keeps it from the desktop's windows (sway):
            // while a modal dialog has it disabled, or the pointer is over one of the program's
            // other windows, it takes none. Under another program's dialog it takes it while the
            // pointer is over it, for the user's way out.
            p.keyboard = (w.enabled || (peerDialog_.up && pointerIn_ == w.hwnd)) && !w.yieldsKeyboard
                             ? L::Keyboard::OnDemand
                             : L::Keyboard::None;
            p.size = w.client;
            break;
        case Role::Overlay:
            p.anchor = L::Top | L::Bottom | L::Left | L::Right;
            p.layer = L::Layer::Overlay;
            p.keyboard = L::Keyboard::Exclusive;
            p.exclusiveZone = -1;
            break;
        case Role::Hint:
            p.anchor = L::Top | L::Left;
            p.layer = L::Layer::Overlay;
            p.size = w.client;
            p.marginLeft = w.outer.x;
            p.marginTop = w.outer.y;
            p.exclusiveZone = -1;
            break;
        case Role::Toplevel: return;
    }
    const bool configured = w.layer->Configured();
    w.layer->Place(p);
    if (configured) wl_surface_commit(w.layer->Surface());
}

void WaylandDesktop::HideSurface(Win& w) {
    if (pointerIn_ == w.hwnd) pointerIn_ = 0;
    if (capture_ == w.hwnd) capture_ = 0;  // a button let go over another window is not ours to see
    w.toplevel.reset();
    w.layer.reset();
    if (w.paintable) {
        w.paintable = false;
        core_.SetPaintable(w.hwnd, false);
    }
    if (focus_ == w.hwnd) Focus(0);
}

void WaylandDesktop::ShowWindow(HWND hwnd, ShowCmd cmd) {
    Win* w = Find(hwnd);
    if (!w) return;
    if (cmd == ShowCmd::Hide) {
        if (!w->visible) return;
        core_.Shown(hwnd, false);
        if (!(w = Find(hwnd)) || !w->visible) return;
        w->visible = false;
        HideSurface(*w);
        MarkHidden();
        wl_display_flush(display_->Display());
        return;
    }
    if (!w->visible) {
        core_.Shown(hwnd, true);
        if (!(w = Find(hwnd))) return;
    }
    if (cmd == ShowCmd::ShowMaximized && w->desc.frame == FrameKind::None) {
        const TSize screen = PrimaryDisplaySize();
        w->maximized = true;
        w->outer = {0, 0};
        if (w->client != screen) {
            w->client = screen;
            InvalidateRect(hwnd, nullptr);
            core_.Sized(hwnd, SIZE_MAXIMIZED, screen);
            if (!(w = Find(hwnd))) return;
        }
    }
    if (!w->visible) {
        if (const Win* owner = w->desc.modal ? Find(w->desc.owner) : nullptr) w->topmost = owner->topmost;
        w->visible = true;
        MakeSurface(*w);
        InvalidateRect(hwnd, nullptr);
    }
    wl_display_flush(display_->Display());
}

bool WaylandDesktop::IsWindowVisible(HWND hwnd) {
    Win* w = Find(hwnd);
    return w && w->visible;
}

void WaylandDesktop::SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                                  std::int32_t cy, std::uint32_t flags) {
    Win* w = Find(hwnd);
    if (!w) return;
    const TPoint outer = flags & SWP_NOMOVE ? w->outer : TPoint{x, y};
    const bool moved = outer != w->outer;
    bool sized = false;
    if (!(flags & SWP_NOSIZE)) {
        const TRect f = FrameInsets(*w);
        const TSize size{std::max(1, cx - f.left - f.right), std::max(1, cy - f.top - f.bottom)};
        sized = size != w->client;
        w->client = size;
    }
    w->outer = outer;
    if (sized) {
        if (w->toplevel)
            w->toplevel->Resize(w->client);
        else if (WaylandSurfaceContents* c = w->Contents())
            c->Resize(w->client);
        InvalidateRect(hwnd, nullptr);
        core_.Sized(hwnd, SIZE_RESTORED, w->client);
        if (!(w = Find(hwnd))) return;
    }
    if (moved) {
        core_.Moved(hwnd, ClientToScreen(hwnd, {0, 0}));
        if (!(w = Find(hwnd))) return;
    }
    bool replace = (moved || sized) && w->visible && w->role != Role::Toplevel;
    bool relayer = false;
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        const bool topmost = insertAfter == HWND_TOPMOST;
        relayer = topmost != w->topmost && w->visible && w->role == Role::Corner;
        w->topmost = topmost;
    }
    // KWin (5.27) keeps a shown layer surface on the layer it was first shown on: there the
    // window is shown anew on its new layer.
    const bool remake = relayer && display_->KWin();
    replace = replace || relayer;
    // A move of a shown window may make it another kind: it gets the surface of that kind.
    if (rescaling_) {
        // CheckScreen places the window when its new size is known.
    } else if (w->visible && (remake || ((moved || sized) && RoleFor(*w) != w->role))) {
        HideSurface(*w);
        MakeSurface(*w);
        InvalidateRect(hwnd, nullptr);
    } else if (replace && w->layer) {
        PlaceLayer(*w);
    }
    wl_display_flush(display_->Display());
}

TRect WaylandDesktop::GetWindowRect(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return {};
    const TRect f = FrameInsets(*w);
    return {w->outer.x, w->outer.y, w->outer.x + f.left + w->client.cx + f.right,
            w->outer.y + f.top + w->client.cy + f.bottom};
}

TRect WaylandDesktop::GetClientRect(HWND hwnd) {
    Win* w = Find(hwnd);
    return w ? TRect{0, 0, w->client.cx, w->client.cy} : TRect{};
}

TPoint WaylandDesktop::ClientToScreen(HWND hwnd, TPoint p) {
    Win* w = Find(hwnd);
    if (!w) return p;
    const TPoint origin = ClientOrigin(*w);
    return {origin.x + p.x, origin.y + p.y};
}

TPoint WaylandDesktop::ClientOrigin(const Win& w) const {
    const TRect f = FrameInsets(w);
    return {w.outer.x + f.left, w.outer.y + f.top};
}

void WaylandDesktop::SetWindowText(HWND hwnd, const std::string& utf8) {
    Win* w = Find(hwnd);
    if (!w) return;
    w->desc.title = utf8;
    if (w->toplevel) w->toplevel->SetTitle(utf8);
}

void WaylandDesktop::EnableWindow(HWND hwnd, bool enable) {
    Win* w = Find(hwnd);
    if (!w || w->enabled == enable) return;
    w->enabled = enable;
    if (!enable && capture_ == hwnd) capture_ = 0;
    if (w->layer && w->role == Role::Corner) {
        PlaceLayer(*w);
        wl_display_flush(display_->Display());
    }
    core_.Enabled(hwnd, enable);
}

bool WaylandDesktop::IsWindowEnabled(HWND hwnd) {
    Win* w = Find(hwnd);
    return w && w->enabled;
}

void WaylandDesktop::SetFocus(HWND) {
    // A Wayland client cannot take the keyboard: the compositor gives it with a click or when
    // a window is mapped.
}

std::optional<TSize> WaylandDesktop::ClientSize(HWND hwnd) {
    if (Win* w = Find(hwnd)) return w->client;
    return std::nullopt;
}

void WaylandDesktop::Focus(HWND hwnd) {
    const HWND old = focus_;
    if (old == hwnd) return;
    focus_ = hwnd;
    // Keys held while the focus leaves never see their release here.
    for (std::uint32_t vk = 0; vk < held_.size(); ++vk)
        if (vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON) held_[vk] = false;
    core_.Activate(old, hwnd, [this] { return focus_; });
}

// ---- painting -----------------------------------------------------------------------------

void WaylandDesktop::Present(HWND hwnd, const PixelBuffer& pixels, const TRect& from, TPoint at) {
    Win* w = Find(hwnd);
    if (!w) return;
    if (WaylandSurfaceContents* c = w->Contents()) c->Present(pixels, from, at);
}

void WaylandDesktop::EndPaint(HWND hwnd) {
    Win* w = Find(hwnd);
    if (!w) return;
    if (WaylandSurfaceContents* c = w->Contents()) c->Commit();
    wl_display_flush(display_->Display());
}

void WaylandDesktop::CheckConfigured() {
    for (auto& [hwnd, w] : windows_) {
        if (!w->visible || w->paintable || !w->Configured()) continue;
        if (w->layer && w->role == Role::Overlay && w->layer->Size() != w->client) {
            w->client = w->layer->Size();
            core_.Sized(hwnd, SIZE_MAXIMIZED, w->client);
        }
        w->paintable = true;
        core_.SetPaintable(hwnd, true);
        // The first configure comes before anything was committed: everything is to be sent.
        InvalidateRect(hwnd, nullptr);
        return CheckConfigured();  // a handler may have changed windows_
    }
}

void WaylandDesktop::CheckScreen() {
    const double scale = display_->Outputs().PixelScale();
    const TSize screen = PrimaryDisplaySize();
    if (scale == scale_ && screen == screen_) return;
    const bool rescaled = scale != scale_;
    scale_ = scale;
    screen_ = screen;
    std::vector<HWND> all;
    for (const auto& [hwnd, w] : windows_) all.push_back(hwnd);
    if (rescaled) {
        // The window at the corner stays there at its new size.
        std::vector<HWND> corner;
        for (const auto& [hwnd, w] : windows_)
            if (w->visible && w->role == Role::Corner) corner.push_back(hwnd);
        rescaling_ = true;
        for (HWND hwnd : all) core_.Send(hwnd, WM_DPICHANGED, static_cast<WPARAM>(TextHeight()), 0);
        rescaling_ = false;
        const TRect area = WorkArea();
        for (HWND hwnd : corner)
            if (Win* w = Find(hwnd)) {
                w->outer = {area.right - w->client.cx, area.bottom - w->client.cy};
                core_.Moved(hwnd, w->outer);
            }
        // Every surface again, in the compositor's new units.
        for (HWND hwnd : all)
            if (Win* w = Find(hwnd); w && w->visible) {
                HideSurface(*w);
                MakeSurface(*w);
                InvalidateRect(hwnd, nullptr);
            }
    }
    for (HWND hwnd : all)
        if (Find(hwnd)) core_.Post(hwnd, WM_DISPLAYCHANGE, 0, 0);
}

// ---- messages -----------------------------------------------------------------------------

void WaylandDesktop::Drain() {
    // What the compositor has sent already is taken in, without waiting for more: a PeekMessage
    // sees the input that has come, as on the other desktops.
    if (!display_->WaitAndDispatch(Steady::now())) Lost();
    CheckScreen();
    if (seat_) seat_->SendRepeats(Steady::now());
    clipboard_->Service();
    if (picture_) picture_->Trim();
    DispatchSources();
    CheckConfigured();
    // What was presented outside a paint that EndPaint ended reaches the screen now.
    for (const auto& [hwnd, w] : windows_)
        if (w->visible && w->paintable)
            if (WaylandSurfaceContents* c = w->Contents()) c->Commit();
    wl_display_flush(display_->Display());
}

void WaylandDesktop::WaitUntil(std::optional<std::uint64_t> due) {
    std::optional<Steady::time_point> until;
    if (due) until = SteadyAt(*due);
    Wait(until);
}

void WaylandDesktop::Wait(std::optional<Steady::time_point> until, int fd) {
    auto earliest = [&](std::optional<Steady::time_point> t) {
        if (t) until = until ? std::min(*until, *t) : *t;
    };
    earliest(clipboard_->NextDeadline());
    if (picture_) earliest(picture_->NextDeadline());
    if (seat_) earliest(seat_->NextRepeat());
    std::vector<pollfd> fds;
    clipboard_->PollFds(fds);
    SourceFds(fds, until);
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (!display_->WaitAndDispatch(until, &fds)) Lost();
}

MessageCore::KeyState WaylandDesktop::KeysWith(std::uint32_t modifiers) const {
    MessageCore::KeyState keys = held_;
    keys[VK_SHIFT] = modifiers & SeatEvent::Shift;
    keys[VK_CONTROL] = modifiers & SeatEvent::Control;
    keys[VK_MENU] = modifiers & SeatEvent::Alt;
    return keys;
}

WPARAM WaylandDesktop::MouseKeys(std::uint32_t modifiers) const {
    WPARAM mk = 0;
    if (held_[VK_LBUTTON]) mk |= MK_LBUTTON;
    if (held_[VK_RBUTTON]) mk |= MK_RBUTTON;
    if (held_[VK_MBUTTON]) mk |= MK_MBUTTON;
    if (modifiers & SeatEvent::Shift) mk |= MK_SHIFT;
    if (modifiers & SeatEvent::Control) mk |= MK_CONTROL;
    return mk;
}

void WaylandDesktop::Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, const SeatEvent& e,
                          std::string text) {
    if (pointer_) core_.SetPointer(*pointer_);
    core_.Post(hwnd, message, wParam, lParam, KeysWith(e.modifiers), std::move(text), e.serial);
}

void WaylandDesktop::PostKey(HWND hwnd, const SeatEvent& e) {
    const std::uint32_t vk = VirtualKeyFromKeysym(e.keysym);
    const bool alt = e.modifiers & SeatEvent::Alt;
    const bool sys = (alt && !(e.modifiers & SeatEvent::Control)) || vk == VK_F10;
    LPARAM lParam = 1;
    if (alt) lParam |= KF_ALTDOWN;
    if (vk < held_.size()) held_[vk] = e.down;
    if (e.down) {
        if (e.repeat) lParam |= KF_REPEAT;
        Post(hwnd, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam, e, e.text);
    } else {
        lParam |= KF_REPEAT | (LPARAM(1) << 31);
        Post(hwnd, sys ? WM_SYSKEYUP : WM_KEYUP, vk, lParam, e);
    }
}

void WaylandDesktop::PostButton(HWND hwnd, const SeatEvent& e) {
    std::uint32_t vk, down, up;
    switch (e.button) {
        case BTN_LEFT: vk = VK_LBUTTON, down = WM_LBUTTONDOWN, up = WM_LBUTTONUP; break;
        case BTN_RIGHT: vk = VK_RBUTTON, down = WM_RBUTTONDOWN, up = WM_RBUTTONUP; break;
        case BTN_MIDDLE: vk = VK_MBUTTON, down = WM_MBUTTONDOWN, up = WM_MBUTTONUP; break;
        default: return;
    }
    held_[vk] = e.down;
    Post(hwnd, e.down ? down : up, MouseKeys(e.modifiers), MakeMouseLParam(e.at.x, e.at.y), e);
}

void WaylandDesktop::OnSeat(const SeatEvent& event) {
    using K = SeatEvent::Kind;
    // Surface coordinates in the program's pixels.
    SeatEvent e = event;
    const double scale = display_->Outputs().PixelScale();
    e.at = {static_cast<std::int32_t>(std::floor(e.x * scale)), static_cast<std::int32_t>(std::floor(e.y * scale))};
    if (probe_ && (probe_->On() || e.surface == probe_->Surface()) &&
        (e.surface == probe_->Surface() || e.kind == K::Key)) {
        OnProbeInput(e);
        return;
    }
    Win* w = FindSurface(e.surface);
    if (e.kind == K::Key) {
        // Keys go to the window with the keyboard focus, which may have gone meanwhile.
        // Under another program's dialog, Esc and Alt+F4 on a disabled window give it up.
        Win* f = Find(focus_);
        if (f && f->enabled && f->visible)
            PostKey(f->hwnd, e);
        else if (f && f->visible && e.down && !e.repeat && e.keysym == XKB_KEY_Escape)
            peerDialog_.Escape();
        else if (f && f->visible && e.down && !e.repeat && e.keysym == XKB_KEY_F4 && (e.modifiers & SeatEvent::Alt))
            peerDialog_.Closed(f->hwnd);
        return;
    }
    if (e.kind == K::KeyboardEnter || e.kind == K::KeyboardLeave) {
        if (e.kind == K::KeyboardEnter && w)
            Focus(w->hwnd);
        else if (e.kind == K::KeyboardLeave && (!w || w->hwnd == focus_))
            Focus(0);
        return;
    }
    // The buttons held as the pointer left are let go where the program does not see it.
    if (e.kind == K::PointerLeave) held_[VK_LBUTTON] = held_[VK_RBUTTON] = held_[VK_MBUTTON] = false;
    if (w && w->toplevel && e.surface == w->toplevel->FrameSurface()) {
        // The program's own frame: its caption and buttons, not the client area.
        w->toplevel->FrameInput(e, seat_ ? seat_->Seat() : nullptr);
        return;
    }
    if (e.kind == K::PointerLeave) {
        if (w && pointerIn_ == w->hwnd) {
            pointerIn_ = 0;
            core_.Post(w->hwnd, WM_MOUSELEAVE, 0, 0);
            if (peerDialog_.up) PeerKeyboard();
        }
        return;
    }
    if (!w) return;
    pointer_ = ClientToScreen(w->hwnd, e.at);
    if (e.kind == K::PointerEnter) {
        pointerIn_ = w->hwnd;
        YieldKeyboard(w->role == Role::Toplevel);
        if (peerDialog_.up) PeerKeyboard();
        if (w->role == Role::Overlay && seat_ && seat_->Pointer()) crosshair_->ShowOn(seat_->Pointer(), e.serial);
    }
    // While a button is held the pointer's events stay with the window that took it.
    const HWND target = capture_ && Find(capture_) ? capture_ : w->hwnd;
    Win* t = Find(target);
    if (!t || !t->enabled || !t->visible) return;
    const TPoint origin = ClientToScreen(target, {0, 0});
    const TPoint at = target == w->hwnd ? e.at : TPoint{pointer_->x - origin.x, pointer_->y - origin.y};
    switch (e.kind) {
        case K::PointerEnter:
        case K::PointerMove: Post(target, WM_MOUSEMOVE, MouseKeys(e.modifiers), MakeMouseLParam(at.x, at.y), e); break;
        case K::Button: {
            SeatEvent moved = e;
            moved.at = at;
            PostButton(target, moved);
            break;
        }
        case K::Wheel:
            Post(target, WM_MOUSEWHEEL, (static_cast<WPARAM>((e.wheel * 120) & 0xFFFF) << 16) | MouseKeys(e.modifiers),
                 MakeMouseLParam(at.x, at.y), e);
            break;
        default: break;
    }
}

void WaylandDesktop::YieldKeyboard(bool yield) {
    for (auto& [hwnd, w] : windows_)
        if (w->layer && w->role == Role::Corner && w->yieldsKeyboard != yield) {
            w->yieldsKeyboard = yield;
            PlaceLayer(*w);
        }
}

void WaylandDesktop::PeerKeyboard() {
    for (auto& [hwnd, w] : windows_)
        if (w->layer && w->role == Role::Corner && !w->enabled) PlaceLayer(*w);
    wl_display_flush(display_->Display());
}

bool WaylandDesktop::StartProbeMode() {
    if (!probe_) return false;
    if (!probe_->On()) {
        probeOwner_ = focus_;
        if (!probeOwner_)
            for (auto& [hwnd, w] : windows_)
                if (w->visible && w->role == Role::Corner) probeOwner_ = hwnd;
        probe_->Start();
        wl_display_flush(display_->Display());
    }
    return true;
}

void WaylandDesktop::OnProbeInput(const SeatEvent& e) {
    using K = SeatEvent::Kind;
    probe_->Handle(e, seat_ ? seat_->Pointer() : nullptr);
    if (e.kind == K::PointerMove || e.kind == K::PointerEnter) {
        if (auto p = probe_->Pointer()) pointer_ = *p;
        return;
    }
    const bool esc = e.kind == K::Key && e.down && VirtualKeyFromKeysym(e.keysym) == VK_ESCAPE;
    if ((e.kind == K::Button && e.down) || esc) {
        probe_->Stop();
        wl_display_flush(display_->Display());
        return;
    }
    if (e.kind == K::Key)
        if (Win* owner = Find(probeOwner_); owner && owner->enabled && owner->visible) PostKey(owner->hwnd, e);
}

// ---- the screen ---------------------------------------------------------------------------

bool WaylandDesktop::GetCursorPos(TPoint& p) {
    std::optional<TPoint> seen;
#if TINTOREL_MUTTER
    if (mutter_) seen = mutter_->Pointer();
#endif
    if (kwin_) seen = kwin_->Pointer();
    if (seen) {
        p = *seen;
        return true;
    }
    if (probe_ && probe_->On()) {
        if (auto at = probe_->Pointer()) pointer_ = *at;
    } else if (!pointerIn_) {
        return false;  // the compositor does not say where it is
    }
    if (!pointer_) return false;
    p = *pointer_;
    return true;
}

TSize WaylandDesktop::PrimaryDisplaySize() {
    const WaylandOutputs& outputs = display_->Outputs();
    const TRect r = outputs.Primary() ? outputs.OnScreen(*outputs.Primary()) : TRect{};
    return {r.Width(), r.Height()};
}

std::int32_t WaylandDesktop::TextHeight() { return static_cast<std::int32_t>(std::lround(13 * scale_)); }

TRect WaylandDesktop::WorkArea() {
    const TSize screen = PrimaryDisplaySize();
    TRect area{0, 0, screen.cx, screen.cy};
    const TSize usable = workArea_ ? workArea_->Size() : TSize{};
    if (usable.cx > 0 && usable.cy > 0)
        area = area.Intersect({0, 0, display_->Outputs().ToPixels(usable.cx), display_->Outputs().ToPixels(usable.cy)});
    return area;
}

std::unique_ptr<ScreenDC> WaylandDesktop::GetDC() {
    if (SourceRunning())
        return std::make_unique<WaylandSourceDC>([this](const TRect& src, PixelBuffer& dst, std::int32_t dx,
                                                        std::int32_t dy) { ReadSource(src, dst, dx, dy); },
                                                 PrimaryDisplaySize());
    if (display_->ScreenCopy()) return std::make_unique<WaylandScreenDC>(*display_);
    // Nothing shows the screen: the program's own windows are seen where it has put them,
    // and the freeze is a screenshot of the portal's.
    return std::make_unique<WaylandSourceDC>([this](const TRect& src, PixelBuffer& dst, std::int32_t dx,
                                                    std::int32_t dy) { ReadWithoutSource(src, dst, dx, dy); },
                                             PrimaryDisplaySize(),
                                             [this](TPoint p) { return OwnWindowAt(p) != nullptr; });
}

const WaylandDesktop::Win* WaylandDesktop::OwnWindowAt(TPoint p) const {
    auto holds = [&](const Win& w) {
        const TPoint at = ClientOrigin(w);
        return w.visible && w.paintable && w.Contents() &&
               TRect{at.x, at.y, at.x + w.client.cx, at.y + w.client.cy}.Contains(p);
    };
    // A toplevel's place is the program's own where the desktop does not say, and so is the
    // pointer's over it: the window under the pointer first, whatever the others' places.
    if (auto in = windows_.find(pointerIn_); in != windows_.end() && holds(*in->second)) return in->second.get();
    const Win* found = nullptr;
    for (const auto& [hwnd, w] : windows_)
        if (holds(*w)) found = w.get();
    return found;
}

void WaylandDesktop::ReadOwnWindows(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) const {
    for (std::int32_t y = 0; y < src.Height(); ++y)
        for (std::int32_t x = 0; x < src.Width(); ++x) {
            const std::int32_t tx = dx + x, ty = dy + y;
            if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
            const TPoint at{src.left + x, src.top + y};
            std::uint32_t pixel = 0;
            if (const Win* w = OwnWindowAt(at)) {
                const PixelBuffer& shown = w->Contents()->Pixels();
                const TPoint origin = ClientOrigin(*w);
                const TPoint in{at.x - origin.x, at.y - origin.y};
                if (in.x < shown.width && in.y < shown.height) pixel = shown.at(in.x, in.y) & 0x00FFFFFF;
            }
            dst.at(tx, ty) = pixel;
        }
}

bool WaylandDesktop::CanCreateBitmap(std::int32_t w, std::int32_t h, std::string& error) {
    if (w > 0 && h > 0 && w <= 32767 && h <= 32767 && static_cast<std::int64_t>(w) * h * 4 <= (std::int64_t(1) << 30))
        return true;
    error.clear();
    return false;
}

// ---- the clipboard ------------------------------------------------------------------------

bool WaylandDesktop::OpenClipboard(HWND) {
    if (clipboardOpen_) return false;
    clipboardOpen_ = true;
    pending_.clear();
    return true;
}

void WaylandDesktop::EmptyClipboard() {
    if (!clipboardOpen_) return;
    pending_.clear();
    picture_.reset();
}

void WaylandDesktop::SetClipboardText(const std::string& text) {
    if (!clipboardOpen_) return;
    auto bytes = std::make_shared<const std::vector<unsigned char>>(text.begin(), text.end());
    for (const char* mime : kTextMimes) pending_.push_back({mime, [bytes] { return bytes; }});
}

bool WaylandDesktop::SetClipboardBitmap(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel) {
    if (!clipboardOpen_ || !picture || picture->Empty()) return false;
    // The PNG is made at once, ahead of any request; the BMP when one asks for it, shared by
    // every reader of the picture (platform/clipboard/PictureFiles.h).
    auto files = std::make_shared<PictureFiles>();
    files->Set(std::move(picture), bitsPerPixel, {});
    pending_.push_back({"image/png", [files] { return files->File(PictureFiles::Kind::Png); }});
    pending_.push_back({"image/bmp", [files] { return files->File(PictureFiles::Kind::Bmp); }});
    picture_ = std::move(files);
    return true;
}

void WaylandDesktop::CloseClipboard() {
    if (!clipboardOpen_) return;
    clipboardOpen_ = false;
    if (pending_.empty()) return;
    std::uint32_t serial = core_.InputStamp();
    if (!serial && seat_) serial = seat_->LastInputSerial();
    clipboard_->Offer(std::move(pending_), serial);
    pending_.clear();
    wl_display_flush(display_->Display());
}

void WaylandDesktop::RequestClipboardText(std::function<void(const std::string&)> done) {
    clipboard_->RequestText(std::move(done));
}

void WaylandDesktop::HandOverClipboard() {
    if (!clipboard_->Owned()) return;
    // The keeper takes the connection: the windows go first, so that nothing of the program
    // stays on the screen while it serves.
    for (auto& [hwnd, w] : windows_) HideSurface(*w);
    if (probe_) probe_->Stop();
    // The keeper is a fork: it holds the picture as its PNG alone, and no encoder may be
    // at work across the fork.
    if (picture_) picture_->KeepPngOnly();
    clipboard_->KeepAfterExit(*display_, picture_.get());
}

// ---- text and dialogs ---------------------------------------------------------------------

FontEngine& WaylandDesktop::Fonts() {
    if (!fonts_) fonts_ = std::make_unique<FreeTypeFonts>();
    return *fonts_;
}

NativeDialogResult WaylandDesktop::ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) {
    // The portal's dialog becomes a child of a toplevel through its exported handle; a layer
    // surface has none, and the dialog then has no parent.
    std::string parent;
    if (Win* owner = Find(request.owner); owner && owner->toplevel)
        if (const std::string handle = owner->toplevel->ExportHandle(); !handle.empty()) parent = "wayland:" + handle;
    // Another program may never show its dialog or never answer: Esc or a close of our own
    // window gives it up.
    PortalFileChooser::Loop loop;
    loop.idle = [&] {
        TMsg msg;
        while (PeekMessage(msg))
            if (!request.dispatch(msg)) return false;
        return !peerDialog_.GivenUp();
    };
    loop.wait = [this](int fd, Steady::time_point until) {
        std::optional<Steady::time_point> next = until;
        if (auto due = core_.NextTimerDue()) next = std::min(until, SteadyAt(*due));
        Wait(next, fd);
    };
    const auto outcome = WithPeerDialog([&] {
        PeerKeyboard();
        return PortalFileChooser().SaveFile(request, parent, path, loop);
    });
    PeerKeyboard();
    switch (outcome) {
        case PortalFileChooser::Outcome::Chosen: return NativeDialogResult::Ok;
        case PortalFileChooser::Outcome::Cancelled: return NativeDialogResult::Cancelled;
        default: return NativeDialogResult::NotAvailable;
    }
}

}  // namespace plat
