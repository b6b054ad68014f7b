// A full-screen window showing the test pattern (ScreenPattern.h), for the desktop tests:
//   pattern_surface        prints "ready" once the compositor has shown it, then stays;
//                          each SIGUSR1 swaps the pattern for its inverse and prints "swapped"
//                          once that is shown; a new size (the monitor turned) is filled
//                          anew, and "resized WxH" printed once that is shown.
//   pattern_surface picture X Y W H   the pattern's area as a binary PPM on stdout, the
//                          picture a test compares the screen with; shows nothing
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ScreenPattern.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandShmBuffer.h"
#include "xdg-shell-client-protocol.h"

using namespace plat;

namespace {

struct Window {
    WaylandDisplay* display = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    TSize size, drawn;
    bool configured = false;
    bool inverted = false;
    std::unique_ptr<WaylandShmBuffer> buffer;
    bool framed = false;  // the last commit's frame callback came

    void Draw() {
        buffer = WaylandShmBuffer::Create(display->Shm(), size);
        if (!buffer) return;
        drawn = size;
        for (std::int32_t y = 0; y < size.cy; ++y) {
            std::uint32_t* row = buffer->Row(y);
            // The pattern's colour goes in the low bytes and the top byte is set to 0xFF, so each
            // pixel is fully opaque.
            for (std::int32_t x = 0; x < size.cx; ++x) row[x] = 0xFF000000 | PatternPixel(x, y, inverted);
        }
        buffer->AttachTo(surface);
        wl_surface_damage_buffer(surface, 0, 0, size.cx, size.cy);
        // One static listener serves every frame request; it finds its window through the data
        // pointer and destroys the callback once it fires.
        static const wl_callback_listener done{[](void* data, wl_callback* cb, std::uint32_t) {
            static_cast<Window*>(data)->framed = true;
            wl_callback_destroy(cb);
        }};
        // Cleared before the commit, so "swapped" and "resized" wait for the frame of this new
        // buffer, not for one that came earlier.
        framed = false;
        wl_callback_add_listener(wl_surface_frame(surface), &done, this);
        wl_surface_commit(surface);
    }
};

// The configure is acked before any buffer is committed; the first draw waits until `configured`
// is set.
const xdg_surface_listener kSurface{[](void* data, xdg_surface* s, std::uint32_t serial) {
    auto* w = static_cast<Window*>(data);
    xdg_surface_ack_configure(s, serial);
    w->configured = true;
}};

const xdg_toplevel_listener kToplevel{
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        // A zero width or height leaves the size to the client, so it is ignored and the last real
        // size kept; the first draw waits for a positive size.
        if (width > 0 && height > 0) static_cast<Window*>(data)->size = {width, height};
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

}  // namespace

int main(int argc, char** argv) {
    // Picture mode writes a P6 header, then three bytes per pixel, row by row. For example,
    // "picture 0 0 2 1" gives "P6\n2 1\n255\n" followed by six bytes. A failed flush gives exit
    // status 1.
    if (argc == 6 && std::string(argv[1]) == "picture") {
        const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
        std::printf("P6\n%d %d\n255\n", w, h);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const std::uint32_t p = PatternPixel(x, y, false);
                std::putchar(int(p >> 16 & 255));
                std::putchar(int(p >> 8 & 255));
                std::putchar(int(p & 255));
            }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::string error;
    auto display = WaylandDisplay::Open(nullptr, error);
    if (!display) {
        std::fprintf(stderr, "pattern_surface: %s\n", error.c_str());
        return 1;
    }
    // SIGUSR1 is blocked so its default action, ending the process, never runs; it arrives only as
    // a readable signalfd that the loop polls next to the display.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const int signals = signalfd(-1, &usr1, SFD_CLOEXEC);

    Window w;
    w.display = display.get();
    w.surface = wl_compositor_create_surface(display->Compositor());
    w.xdg = xdg_wm_base_get_xdg_surface(display->WmBase(), w.surface);
    xdg_surface_add_listener(w.xdg, &kSurface, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdg);
    xdg_toplevel_add_listener(w.toplevel, &kToplevel, &w);
    xdg_toplevel_set_title(w.toplevel, "test pattern");
    xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
    // A commit with no buffer asks the compositor for the first configure.
    wl_surface_commit(w.surface);
    // One 20-second deadline covers both the wait for a size and the wait for the first frame.
    const auto soon = WaylandDisplay::Clock::now() + std::chrono::seconds(20);
    if (!display->DispatchUntil([&] { return w.configured && w.size.cx > 0; }, soon)) {
        std::fprintf(stderr, "pattern_surface: the compositor never gave the window a size\n");
        return 1;
    }
    w.Draw();
    if (!display->DispatchUntil([&] { return w.framed; }, soon)) {
        std::fprintf(stderr, "pattern_surface: the window was never shown\n");
        return 1;
    }
    std::printf("ready %dx%d\n", w.size.cx, w.size.cy);
    std::fflush(stdout);
    bool announce = false, resized = false;
    for (;;) {
        std::vector<pollfd> others{{signals, POLLIN, 0}};
        // When the display can no longer be waited on, the program ends with status 0.
        if (!display->WaitAndDispatch(std::nullopt, &others)) return 0;
        if (others[0].revents & POLLIN) {
            signalfd_siginfo info;
            // Only a whole siginfo read counts as a swap; a short read leaves the pattern as it
            // is.
            if (read(signals, &info, sizeof info) == sizeof info) {
                w.inverted = !w.inverted;
                w.Draw();
                announce = true;
            }
        }
        // Checked after the swap: a swap already draws at the current size, so then `drawn` equals
        // `size` and nothing is drawn twice.
        if (w.size != w.drawn) {
            w.Draw();
            resized = true;
        }
        // The announcement waits for the frame callback of the last commit, which tells the test
        // that the new picture is on screen.
        if (announce && w.framed) {
            announce = false;
            std::printf("swapped\n");
            std::fflush(stdout);
        }
        if (resized && w.framed) {
            resized = false;
            std::printf("resized %dx%d\n", w.size.cx, w.size.cy);
            std::fflush(stdout);
        }
    }
}
