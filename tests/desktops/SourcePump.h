// Driving a screen source and D-Bus calls from a test, in one wait as the program does: the
// source's descriptors (and a bus's) are watched, and the source dispatches when one is ready
// or its deadline comes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "ScreenPattern.h"
#include "platform/Platform.h"
#include "platform/dbus/DBusLink.h"
#include "platform/posix/PollWait.h"

namespace desktops {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Dispatches source until done() holds (true) or timeout passes (false).
template <class Source>
bool PumpUntil(Source& source, const std::function<bool()>& done, Clock::duration timeout) {
    const auto until = Clock::now() + timeout;
    for (;;) {
        source.Dispatch();
        if (done()) return true;
        if (Clock::now() >= until) return false;
        // The source's descriptors of now: a screenshot's pipe is closed once it is read.
        plat::PollWait wait;
        for (int fd : source.Fds()) wait.Watch(fd, POLLIN);
        auto next = source.NextDeadline();
        if (!next || *next > until) next = std::min(until, Clock::now() + 50ms);
        wait.Wait(next);
    }
}

// A call on link that waits for its answer: the reply, or nullptr with error set.
inline plat::dbus::Message Await(plat::DBusLink& link, plat::dbus::Message call, std::string& error) {
    DBusMessage* reply = nullptr;
    bool answered = false;
    link.Call(std::move(call), 5s, [&](DBusMessage* r, const std::string& e) {
        if (r) reply = dbus_message_ref(r);
        error = e;
        answered = true;
    });
    plat::PollWait wait;
    wait.Watch(link.Fd(), POLLIN);
    while (!answered) {
        wait.Wait(link.NextDeadline());
        link.Dispatch();
    }
    return plat::dbus::Message(reply);
}

// How many pixels of a read of src into a dst of dstSize at (dx, dy) differ from the pattern
// (black where screen, a rectangle at the origin, has nothing); the first one is described in
// first. Pixels of dst outside the read must keep the fill they had.
inline int PatternMismatches(const plat::PixelBuffer& dst, const plat::TRect& src, std::int32_t dx, std::int32_t dy,
                             const plat::TRect& screen, bool inverted, std::uint32_t fill, std::string& first) {
    int wrong = 0;
    for (std::int32_t y = 0; y < dst.height; ++y)
        for (std::int32_t x = 0; x < dst.width; ++x) {
            const plat::TPoint s{src.left + x - dx, src.top + y - dy};
            const bool read = x >= dx && y >= dy && x < dx + src.Width() && y < dy + src.Height();
            const std::uint32_t want = !read ? fill : screen.Contains(s) ? PatternPixel(s.x, s.y, inverted) : 0u;
            if (dst.at(x, y) == want) continue;
            if (wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d,%d) of dst: %06x, wanted %06x", x, y, dst.at(x, y), want);
                first = text;
            }
        }
    return wrong;
}

}  // namespace desktops
