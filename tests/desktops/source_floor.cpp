// The floor of the desktops' probe benchmark: a client that does only what the probe needs of a
// desktop's screen source, ten times a second: the pointer, and the 65x65 square around it.
//   source_floor gnome SECONDS          GNOME's screen cast with the cursor in its metadata
//   source_floor kde SECONDS W H        KWin's pointer script and screenshots of the square
// It prints "ready" once the source runs, then the CPU time it took from then on (ns) and exits.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SourcePump.h"
#include "platform/wayland/KWinScreenSource.h"
#if TINTOREL_MUTTER
#include "platform/wayland/MutterScreenCast.h"
#endif

namespace {

using namespace desktops;

long long CpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

template <class Source>
int Run(Source& source, int seconds) {
    if (!PumpUntil(
            source, [&] { return source.Current() != Source::State::Starting; }, 30s) ||
        source.Current() != Source::State::Running) {
        std::fprintf(stderr, "source_floor: %s\n", source.Reason().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const long long start = CpuNs();
    plat::PixelBuffer square(65, 65, 0);
    auto tick = Clock::now();
    const auto end = tick + std::chrono::seconds(seconds);
    while (tick < end) {
        tick += 100ms;
        PumpUntil(
            source, [] { return false; }, tick - Clock::now());
        if (const auto p = source.Pointer()) source.Read({p->x - 32, p->y - 32, p->x + 33, p->y + 33}, square, 0, 0);
    }
    std::printf("%lld\n", CpuNs() - start);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[1] : "";
    if (what == "kde" && argc == 5) {
        plat::KWinScreenSource source({0, 0, std::atoi(argv[3]), std::atoi(argv[4])});
        source.Follow({65, 65});
        return Run(source, std::atoi(argv[2]));
    }
#if TINTOREL_MUTTER
    if (what == "gnome" && argc == 3) {
        plat::MutterScreenCast source;
        return Run(source, std::atoi(argv[2]));
    }
#endif
    std::fprintf(stderr, "usage: source_floor gnome SECONDS | kde SECONDS W H\n");
    return 2;
}
