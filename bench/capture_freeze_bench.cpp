// The capture's screen copy on a real X server beside its floor, one XShmGetImage of the screen
// into a segment made beforehand, and a memcpy of the same bytes. Run on a server of the size
// to measure, e.g.:
//   tests/x11/xserver.sh --size 3840x2160 -- build/bin/capture_freeze_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

// First: X11's macros (None, Status ...) would break the platform's names.
#include "platform/x11/X11Platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

plat::X11Platform& Desk() {
    static std::unique_ptr<plat::X11Platform> p = plat::X11Platform::Open();
    if (!p) {
        std::fprintf(stderr, "capture_freeze_bench: no X display\n");
        std::exit(1);
    }
    return *p;
}

// The whole primary display into a picture of its size, as the capture's timer copies it.
void BM_FreezeCopy(benchmark::State& state) {
    const plat::TSize s = Desk().PrimaryDisplaySize();
    plat::PixelBuffer picture(s.cx, s.cy, 0x00FFFFFF);
    // Captures after the first reuse the picture's memory, whose pages the server has touched.
    Desk().GetDC()->Read({0, 0, s.cx, s.cy}, picture, 0, 0);
    for (auto _ : state) {
        auto dc = Desk().GetDC();
        dc->Read({0, 0, s.cx, s.cy}, picture, 0, 0);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(s.cx) * s.cy * 4);
}
BENCHMARK(BM_FreezeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// One segment of the screen's size for the whole run, its pages touched before timing.
struct FloorSegment {
    Display* dpy = XOpenDisplay(nullptr);
    XShmSegmentInfo shm{};
    XImage* img = nullptr;
    FloorSegment() {
        const int scr = DefaultScreen(dpy);
        const unsigned w = DisplayWidth(dpy, scr), h = DisplayHeight(dpy, scr);
        img = XShmCreateImage(dpy, DefaultVisual(dpy, scr), DefaultDepth(dpy, scr), ZPixmap, nullptr, &shm, w, h);
        shm.shmid = shmget(IPC_PRIVATE, std::size_t(img->bytes_per_line) * h, IPC_CREAT | 0600);
        shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        XShmAttach(dpy, &shm);
        XSync(dpy, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);
        Get();
    }
    void Get() { XShmGetImage(dpy, DefaultRootWindow(dpy), img, 0, 0, AllPlanes); }
};

void BM_ShmGetImageFloor(benchmark::State& state) {
    static FloorSegment floor;
    for (auto _ : state) {
        floor.Get();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShmGetImageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state) {
    const plat::TSize s = Desk().PrimaryDisplaySize();
    const std::size_t bytes = std::size_t(s.cx) * s.cy * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
