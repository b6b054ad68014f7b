// Surfaces for the Wayland tests, a client of its own that stays until it is stopped:
//   wayland_test_tool panel HEIGHT             a bar along the bottom that reserves HEIGHT
//                                              pixels, as a panel does
//   wayland_test_tool surface X Y W H RRGGBB   a surface of one colour on the top layer at (X, Y)
//   wayland_test_tool window W H RRGGBB        an ordinary window of one colour, of a fixed
//                                              size (sway floats it in the middle); prints
//                                              "key NAME" for each key pressed in it
// It prints "ready" once the compositor shows it.
//   wayland_test_tool copies N                 N copies of the 65x65 square in the middle of
//                                              the screen, ten a second, as a probe at its
//                                              least would make; then it exits
//   wayland_test_tool watch X Y [SECONDS]      prints "ready" once it has seen the pixel at
//                                              (X, Y), then the clock (system, ns) when the
//                                              screen first shows another there and exits;
//                                              exits 1 when none has come in SECONDS (10)
//   wayland_test_tool freeze Y                 prints the clock (system, ns), then does what
//                                              showing a frozen screen takes at its least: a
//                                              copy of the screen shown on a surface above
//                                              everything (row Y inverted, for watch to see),
//                                              until the compositor has shown it; then it exits
// watch and freeze read the screen through the screen copy, or on KWin through its
// screenshots (ScreenShot2), as the program does there.
//   wayland_test_tool keep TEXT                puts TEXT on the clipboard from a window of its
//                                              own, hides it and exits, leaving the clipboard
//                                              with a keeper; prints the keeper's pid
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/dbus/DBusLink.h"
#include "platform/wayland/KWinScreenShot.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandLayerSurface.h"
#include "platform/wayland/WaylandScreenCopy.h"
#include "platform/wayland/WaylandSeat.h"
#include "platform/wayland/WaylandToplevel.h"

using namespace plat;

namespace {

int Keep(WaylandDisplay& display, const std::string& text) {
    std::uint32_t serial = 0;
    WaylandSeat seat(display.BindSeat(), [&](const SeatEvent& e) {
        if (e.kind == SeatEvent::Kind::KeyboardEnter) serial = e.serial;
    });
    WaylandClipboard clipboard(display.DataDevices(), display.BindSeat());
    WaylandToplevel::Style style;
    style.title = "keeper test";
    style.size = {50, 50};
    WaylandToplevel window(display, style);
    window.Contents().Present(PixelBuffer(50, 50, 0x808080), {0, 0, 50, 50}, {0, 0});
    window.Show();
    const auto soon = WaylandDisplay::Clock::now() + std::chrono::seconds(5);
    if (!display.DispatchUntil([&] { return serial != 0; }, soon)) {
        std::fprintf(stderr, "wayland_test_tool: the window never got the keyboard\n");
        return 1;
    }
    auto bytes = std::make_shared<const std::vector<unsigned char>>(text.begin(), text.end());
    clipboard.Offer({{"text/plain;charset=utf-8", [bytes] { return bytes; }}}, serial);
    window.Hide();
    display.Roundtrip();
    const pid_t keeper = clipboard.KeepAfterExit(display);
    if (keeper <= 0) {
        std::fprintf(stderr, "wayland_test_tool: no keeper\n");
        return 1;
    }
    std::printf("%d\n", static_cast<int>(keeper));
    return 0;
}

// Shows what one of the surfaces shows, a colour all over, and serves the compositor until
// the surface is closed or the tool stopped.
template <class Surface>
int ShowColour(WaylandDisplay& display, Surface& surface, std::uint32_t colour, TSize size) {
    surface.Contents().Present(PixelBuffer(size.cx, size.cy, colour), {0, 0, size.cx, size.cy}, {0, 0});
    surface.Contents().Commit();
    display.Roundtrip();
    std::printf("ready\n");
    std::fflush(stdout);
    while (display.WaitAndDispatch(std::nullopt)) {
    }
    return 0;
}

int Window(WaylandDisplay& display, TSize size, std::uint32_t colour) {
    // The keys it gets, so that a test sees where the keyboard goes.
    WaylandSeat seat(display.BindSeat(), [](const SeatEvent& e) {
        if (e.kind != SeatEvent::Kind::Key || !e.down) return;
        char name[64];
        xkb_keysym_get_name(e.keysym, name, sizeof name);
        std::printf("key %s\n", name);
        std::fflush(stdout);
    });
    WaylandToplevel::Style style;
    style.title = "cover";
    style.size = size;
    WaylandToplevel window(display, style);
    window.Show();
    if (!display.DispatchUntil([&] { return window.Mapped(); },
                               WaylandDisplay::Clock::now() + std::chrono::seconds(5))) {
        std::fprintf(stderr, "wayland_test_tool: the compositor never showed the window\n");
        return 1;
    }
    return ShowColour(display, window, colour, size);
}

int Copies(WaylandDisplay& display, int n) {
    WaylandScreenCopy copier(display);
    const WaylandOutputs::Output* output = display.Outputs().Primary();
    if (!copier.Available() || !output) {
        std::fprintf(stderr, "wayland_test_tool: no screen copy\n");
        return 1;
    }
    const TRect& r = output->logical;
    const TRect square{r.Width() / 2 - 32, r.Height() / 2 - 32, r.Width() / 2 + 33, r.Height() / 2 + 33};
    auto next = WaylandDisplay::Clock::now();
    for (int i = 0; i < n; ++i) {
        const auto copy = copier.Capture(*output, square, false);
        if (!copy || WaylandScreenCopy::ToPixels(*copy, {65, 65}).Empty()) return 1;
        next += std::chrono::milliseconds(100);
        display.DispatchUntil([] { return false; }, next);
    }
    return 0;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The screen's pixels as the desktop gives them to a client: the screen copy, or KWin's
// screenshots where there is none, waited for in the display's wait.
class Screen {
public:
    explicit Screen(WaylandDisplay& display) : display_(display) {
        if (WaylandScreenCopy(display).Available() || !display.KWin()) return;
        std::string error;
        link_ = DBusLink::Open(DBusLink::SessionBusAddress(), error);
        if (!link_) return;
        shots_ = std::make_unique<KWinScreenShot>(*link_);
        // Descriptors go through the bus once it has registered us.
        if (!Pump([&] { return link_->Registered(); })) shots_.reset();
    }
    // The area of the primary output (its logical units) at size pixels; nothing on failure.
    std::optional<PixelBuffer> Take(const TRect& area, TSize size) {
        const WaylandOutputs::Output* output = display_.Outputs().Primary();
        if (!output) return std::nullopt;
        PixelBuffer picture;
        if (!shots_) {
            const auto copy = WaylandScreenCopy(display_).Capture(*output, area, false);
            if (copy) picture = WaylandScreenCopy::ToPixels(*copy, size);
        } else {
            bool done = false;
            const TRect primary = display_.Outputs().PrimaryRect();
            shots_->Capture(area.Offset(primary.left, primary.top), [&](PixelBuffer p, const std::string&) {
                picture = std::move(p);
                done = true;
            });
            Pump([&] { return done; });
        }
        if (picture.Empty() || picture.width != size.cx || picture.height != size.cy) return std::nullopt;
        return picture;
    }

private:
    // Waits in the display's wait, with the bus's and the captures' descriptors, until done()
    // holds (true) or for 10 s at most.
    bool Pump(const std::function<bool()>& done) {
        const auto until = KWinScreenShot::Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            std::vector<pollfd> fds{{link_->Fd(), POLLIN, 0}};
            for (int fd : shots_->Fds()) fds.push_back({fd, POLLIN, 0});
            auto next = until;
            for (const auto d : {shots_->NextDeadline(), link_->NextDeadline()})
                if (d && *d < next) next = *d;
            if (KWinScreenShot::Clock::now() >= until || !display_.WaitAndDispatch(next, &fds)) return false;
            link_->Dispatch();
            shots_->Dispatch();
        }
        return true;
    }

    WaylandDisplay& display_;
    std::unique_ptr<DBusLink> link_;
    std::unique_ptr<KWinScreenShot> shots_;
};

std::optional<std::uint32_t> PixelAt(WaylandDisplay& display, Screen& screen, TPoint at) {
    const WaylandOutputs& o = display.Outputs();
    const auto p =
        screen.Take({o.ToLogical(at.x), o.ToLogical(at.y), o.ToLogical(at.x) + 1, o.ToLogical(at.y) + 1}, {1, 1});
    return p ? std::optional<std::uint32_t>(p->at(0, 0)) : std::nullopt;
}

int Watch(WaylandDisplay& display, TPoint at, int seconds) {
    Screen screen(display);
    const auto first = PixelAt(display, screen, at);
    if (!first) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    const auto until = WaylandDisplay::Clock::now() + std::chrono::seconds(seconds);
    while (WaylandDisplay::Clock::now() < until) {
        const auto now = PixelAt(display, screen, at);
        if (!now) return 1;
        if (*now != *first) {
            std::printf("%lld\n", static_cast<long long>(NowNs()));
            return 0;
        }
    }
    return 1;
}

int Freeze(WaylandDisplay& display, std::int32_t row) {
    Screen screen(display);  // a bus connection, as the program has before the click
    std::printf("%lld\n", static_cast<long long>(NowNs()));
    std::fflush(stdout);
    const WaylandOutputs::Output* output = display.Outputs().Primary();
    if (!output || !display.LayerShell()) return 1;
    const TRect onScreen = display.Outputs().OnScreen(*output);
    auto picture =
        screen.Take({0, 0, output->logical.Width(), output->logical.Height()}, {onScreen.Width(), onScreen.Height()});
    if (!picture || row < 0 || row >= picture->height) return 1;
    PixelBuffer& frozen = *picture;
    for (std::int32_t x = 0; x < frozen.width; ++x) frozen.at(x, row) ^= 0xFFFFFF;
    WaylandLayerSurface surface(display, "tintorel-test");
    WaylandLayerSurface::Placement p;
    using A = WaylandLayerSurface::Anchor;
    p.anchor = A::Top | A::Bottom | A::Left | A::Right;
    p.layer = WaylandLayerSurface::Layer::Overlay;
    p.exclusiveZone = -1;
    surface.Place(p);
    const auto until = WaylandDisplay::Clock::now() + std::chrono::seconds(5);
    if (!display.DispatchUntil([&] { return surface.Configured(); }, until)) return 1;
    surface.Contents().Present(frozen, {0, 0, frozen.width, frozen.height}, {0, 0});
    surface.Contents().Commit();
    // Shown once the compositor asks for the next frame.
    wl_callback* shown = wl_surface_frame(surface.Surface());
    bool done = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(shown, &listener, &done);
    wl_surface_commit(surface.Surface());
    const bool ok = display.DispatchUntil([&] { return done; }, until);
    if (!done) wl_callback_destroy(shown);
    // Kept a moment for a watcher to see it.
    display.DispatchUntil([] { return false; }, WaylandDisplay::Clock::now() + std::chrono::milliseconds(500));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (!((what == "panel" && argc == 3) || (what == "surface" && argc == 7) || (what == "keep" && argc == 3) ||
          (what == "window" && argc == 5) || (what == "copies" && argc == 3) ||
          (what == "watch" && (argc == 4 || argc == 5)) || (what == "freeze" && argc == 3))) {
        std::fprintf(stderr,
                     "usage: wayland_test_tool panel HEIGHT | surface X Y W H RRGGBB | window W H RRGGBB | copies N | "
                     "watch X Y [SECONDS] | freeze Y | keep TEXT\n");
        return 2;
    }
    std::string error;
    auto display = WaylandDisplay::Open(nullptr, error);
    if (display && what == "keep") return Keep(*display, argv[2]);
    if (display && what == "copies") return Copies(*display, std::atoi(argv[2]));
    if (display && what == "watch")
        return Watch(*display, {std::atoi(argv[2]), std::atoi(argv[3])}, argc == 5 ? std::atoi(argv[4]) : 10);
    if (display && what == "freeze") return Freeze(*display, std::atoi(argv[2]));
    if (display && what == "window")
        return Window(*display, {std::atoi(argv[2]), std::atoi(argv[3])},
                      static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 16)));
    if (!display || !display->LayerShell()) {
        std::fprintf(stderr, "wayland_test_tool: %s\n", display ? "no layer shell" : error.c_str());
        return 1;
    }
    WaylandLayerSurface surface(*display, "tintorel-test");
    WaylandLayerSurface::Placement p;
    std::uint32_t colour = 0x808080;
    using A = WaylandLayerSurface::Anchor;
    if (what == "panel") {
        p.anchor = A::Bottom | A::Left | A::Right;
        p.size = {0, std::atoi(argv[2])};
        p.exclusiveZone = p.size.cy;
    } else {
        p.anchor = A::Top | A::Left;
        p.marginLeft = std::atoi(argv[2]);
        p.marginTop = std::atoi(argv[3]);
        p.size = {std::atoi(argv[4]), std::atoi(argv[5])};
        p.exclusiveZone = -1;  // at (X, Y) whatever panels there are
        colour = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16));
    }
    surface.Place(p);
    if (!display->DispatchUntil([&] { return surface.Configured(); },
                                WaylandDisplay::Clock::now() + std::chrono::seconds(5))) {
        std::fprintf(stderr, "wayland_test_tool: the compositor never placed the surface\n");
        return 1;
    }
    return ShowColour(*display, surface, colour, surface.Size());
}
