// Pictures of KWin's screen for the shell tests, through ScreenShot2 as the program takes them:
//   kwin_shot X Y W H     the area as a binary PPM on stdout, without the pointer
// KWin answers only with a desktop entry for this program (kwin.sh --entry).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SourcePump.h"
#include "platform/wayland/KWinScreenShot.h"

using namespace plat;

namespace {

// What SourcePump drives: the bus and the capture in one wait.
struct Shooter {
    DBusLink& link;
    KWinScreenShot shots{link};
    std::vector<int> Fds() const {
        std::vector<int> fds = shots.Fds();
        fds.push_back(link.Fd());
        return fds;
    }
    void Dispatch() {
        link.Dispatch();
        shots.Dispatch();
    }
    std::optional<KWinScreenShot::Clock::time_point> NextDeadline() const {
        auto a = link.NextDeadline(), b = shots.NextDeadline();
        if (a && b) return std::min(*a, *b);
        return a ? a : b;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: kwin_shot X Y W H\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    std::string error;
    auto link = DBusLink::Open(DBusLink::SessionBusAddress(), error);
    if (!link) {
        std::fprintf(stderr, "kwin_shot: %s\n", error.c_str());
        return 1;
    }
    Shooter shooter{*link};
    // Descriptors go through the bus once it has registered us.
    desktops::PumpUntil(
        shooter, [&] { return link->Registered(); }, std::chrono::seconds(10));
    PixelBuffer picture;
    bool done = false;
    shooter.shots.Capture({x, y, x + w, y + h}, [&](PixelBuffer p, const std::string& why) {
        picture = std::move(p);
        error = why;
        done = true;
    });
    desktops::PumpUntil(
        shooter, [&] { return done; }, std::chrono::seconds(10));
    if (picture.Empty()) {
        std::fprintf(stderr, "kwin_shot: %s\n", done ? error.c_str() : "no answer");
        return 1;
    }
    std::printf("P6\n%d %d\n255\n", picture.width, picture.height);
    for (std::int32_t row = 0; row < picture.height; ++row)
        for (std::int32_t col = 0; col < picture.width; ++col) {
            const std::uint32_t p = picture.at(col, row);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, stdout);
        }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
