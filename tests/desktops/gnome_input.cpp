// Input and pictures for the shell tests on GNOME (gnome.sh), one remote desktop session and one
// screen cast for the whole test. Started with the test pattern (pattern_surface) on screen, it
// warms its devices up, leaves the overview gnome-shell starts in, and prints "ready" once the
// whole pattern shows. Then it reads lines of actions from stdin, runs each line's in order and
// answers each line with one line: "ok", the value asked for, or "error: WHY".
//   renew           a new remote desktop session, once the monitors changed
//   move X Y        the pointer to (X, Y) of the monitor
//   click           left button down and up; down | up: the left button alone
//   key COMBO       a key pressed and released: an xkb keysym name with modifiers before it,
//                   e.g. F5, a, Escape, ctrl+v, shift+Tab
//   wait MS         the time a user takes between two actions
//   pixel X Y       answers RRGGBB, the pixel of the latest frame
//   shot X Y W H F  writes that part of the latest frame to the file F (binary PPM)
//   window [X Y W H]  answers "X Y W H", the box of what differs from the test pattern, below
//                   the top bar (the rows at the top that differ nearly everywhere) and outside
//                   the rectangle given (another window's); "none" where nothing differs
// The frames carry no cursor: mutter sends the pointer beside them.
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "MutterInput.h"
#include "SourcePump.h"
#include "platform/wayland/MutterScreenCast.h"

using namespace plat;
using namespace desktops;

namespace {

class Session {
public:
    bool Start(std::string& error) {
        if (!input_->Ready()) {
            error = input_->Error();
            return false;
        }
        if (!PumpUntil(
                cast_, [&] { return cast_.Current() != MutterScreenCast::State::Starting; }, 20s) ||
            cast_.Current() != MutterScreenCast::State::Running) {
            error = "no screen cast: " + cast_.Reason();
            return false;
        }
        // The first events make the devices and may be lost: Esc until the overview has gone
        // and the pattern shows, then until its animation has ended and the whole pattern shows.
        input_->MoveTo({1, 1});
        bool shows = false;
        for (int tries = 0; tries < 10 && !shows; ++tries) {
            if (!input_->Key(XKB_KEY_Escape)) {
                error = input_->Error();
                return false;
            }
            shows = PumpUntil(
                cast_, [&] { return Pixel(5, 5) == PatternPixel(5, 5, false); }, 2s);
        }
        const TSize size = Size();
        if (!shows || !PumpUntil(
                          cast_,
                          [&] {
                              return Mismatches({0, 0, size.cx, size.cy}) == 0;
                          },
                          20s)) {
            error = "gnome-shell never showed the whole test pattern";
            return false;
        }
        return true;
    }

    // Runs one line; the answer.
    std::string Run(const std::string& line) {
        std::istringstream in(line);
        std::string word, answer = "ok";
        while (in >> word) {
            bool done = true;
            if (word == "move") {
                double x = 0, y = 0;
                in >> x >> y;
                done = input_->MoveTo({std::int32_t(x), std::int32_t(y)});
            } else if (word == "renew") {
                // Mutter ends the session, with its screen cast, when the monitors change. The
                // new one's devices are made on first use: a move and a key to warm them up.
                input_ = std::make_unique<MutterInput>();
                done = input_->Ready() && input_->MoveTo({300, 300}) && input_->MoveTo({301, 301}) &&
                       input_->Key(XKB_KEY_Shift_L);
            } else if (word == "click") {
                done = input_->Button(BTN_LEFT, true) && input_->Button(BTN_LEFT, false);
            } else if (word == "down" || word == "up") {
                done = input_->Button(BTN_LEFT, word == "down");
            } else if (word == "key") {
                std::string combo;
                in >> combo;
                std::string why;
                if (!Key(combo, why)) return "error: " + why;
            } else if (word == "wait") {
                int ms = 0;
                in >> ms;
                PumpUntil(
                    cast_, [] { return false; }, std::chrono::milliseconds(ms));
            } else if (word == "pixel") {
                std::int32_t x = 0, y = 0;
                in >> x >> y;
                char hex[8];
                std::snprintf(hex, sizeof hex, "%06X", Pixel(x, y));
                answer = hex;
            } else if (word == "shot") {
                TRect r;
                std::int32_t w = 0, h = 0;
                std::string file;
                in >> r.left >> r.top >> w >> h >> file;
                r.right = r.left + w;
                r.bottom = r.top + h;
                if (!Shot(r, file)) return "error: cannot write " + file;
            } else if (word == "window") {
                TRect other;
                std::int32_t w = 0, h = 0;
                if (in >> other.left >> other.top >> w >> h) {
                    other.right = other.left + w;
                    other.bottom = other.top + h;
                }
                in.clear();
                answer = Window(other);
            } else {
                return "error: no action " + word;
            }
            if (!done) return "error: " + input_->Error();
            if (in.fail()) return "error: arguments missing in " + line;
        }
        return answer;
    }

    MutterScreenCast& Cast() { return cast_; }

private:
    TSize Size() const {
        const auto f = cast_.Frozen();
        return f ? TSize{f->width, f->height} : TSize{};
    }
    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const {
        PixelBuffer one(1, 1);
        cast_.Read({x, y, x + 1, y + 1}, one, 0, 0);
        return one.at(0, 0) & 0xFFFFFF;
    }
    int Mismatches(const TRect& r) const {
        PixelBuffer all(r.Width(), r.Height());
        cast_.Read(r, all, 0, 0);
        std::string first;
        return PatternMismatches(all, r, 0, 0, r, false, 0, first);
    }

    bool Key(const std::string& combo, std::string& why) {
        std::vector<std::uint32_t> keys;
        std::string rest = combo;
        for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus > 0; rest.erase(0, plus + 1)) {
            const std::string mod = rest.substr(0, plus);
            if (mod == "ctrl")
                keys.push_back(XKB_KEY_Control_L);
            else if (mod == "shift")
                keys.push_back(XKB_KEY_Shift_L);
            else if (mod == "alt")
                keys.push_back(XKB_KEY_Alt_L);
            else {
                why = "no modifier " + mod;
                return false;
            }
        }
        const xkb_keysym_t sym = xkb_keysym_from_name(rest.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (sym == XKB_KEY_NoSymbol) {
            why = "no key " + rest;
            return false;
        }
        keys.push_back(sym);
        for (std::uint32_t k : keys)
            if (!input_->KeyDown(k, true)) return why = input_->Error(), false;
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            if (!input_->KeyDown(*k, false)) return why = input_->Error(), false;
        return true;
    }

    bool Shot(const TRect& r, const std::string& file) {
        PixelBuffer part(r.Width(), r.Height());
        cast_.Read(r, part, 0, 0);
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", part.width, part.height);
        for (std::uint32_t px : part.pixels) {
            const unsigned char rgb[3] = {std::uint8_t(px >> 16), std::uint8_t(px >> 8), std::uint8_t(px)};
            std::fwrite(rgb, 1, 3, f);
        }
        return std::fclose(f) == 0;
    }

    std::string Window(const TRect& other) const {
        const TSize size = Size();
        PixelBuffer all(size.cx, size.cy);
        cast_.Read({0, 0, size.cx, size.cy}, all, 0, 0);
        auto differs = [&](std::int32_t x, std::int32_t y) {
            return (all.at(x, y) & 0xFFFFFF) != PatternPixel(x, y, false);
        };
        std::int32_t top = 0;
        for (; top < size.cy; ++top) {
            std::int32_t n = 0;
            for (std::int32_t x = 0; x < size.cx; ++x) n += differs(x, top);
            if (n * 4 < size.cx * 3) break;
        }
        TRect box{size.cx, size.cy, 0, 0};
        for (std::int32_t y = top; y < size.cy; ++y)
            for (std::int32_t x = 0; x < size.cx; ++x)
                if (differs(x, y) && !other.Contains({x, y})) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        if (box.right <= box.left) return "none";
        return std::to_string(box.left) + " " + std::to_string(box.top) + " " + std::to_string(box.Width()) + " " +
               std::to_string(box.Height());
    }

    std::unique_ptr<MutterInput> input_ = std::make_unique<MutterInput>();
    MutterScreenCast cast_;
};

}  // namespace

int main() {
    Session session;
    std::string error;
    if (!session.Start(error)) {
        std::printf("error: %s\n", error.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Lines are read as they come, the screen cast kept running meanwhile.
    std::string pending;
    PollWait wait;
    for (;;) {
        MutterScreenCast& cast = session.Cast();
        cast.Dispatch();
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::printf("%s\n", session.Run(line).c_str());
            std::fflush(stdout);
        }
        bool readable = false;
        wait.Watch(0, POLLIN, [&](short) { readable = true; });
        for (int fd : cast.Fds()) wait.Watch(fd, POLLIN);
        auto next = cast.NextDeadline();
        if (!next) next = Clock::now() + 100ms;
        wait.Wait(next);
        if (readable) {
            char buf[4096];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) return 0;
            pending.append(buf, std::size_t(n));
        }
    }
}
