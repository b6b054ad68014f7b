// One probe tick on the virtual desktop, pointer steady and moving, beside the bare 64x64
// screen copy the tick must do anyway. Run: build/bin/probe_tick_bench
#include <benchmark/benchmark.h>

#include "app/Startup.h"
#include "platform/virtual/VirtualDesktop.h"
#include "toolkit/TApplication.h"
#include "ui/UnitMain.h"

namespace {

struct Program {
    plat::VirtualDesktop desk;
    vcl::TApplication app{desk};
    Program() {
        plat::PixelBuffer& w = desk.Wallpaper();
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x) w.at(x, y) = static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u);
        app::CreateTintorelForms(app);
        ui::FrmMain->Show();
        desk.MovePointer(300, 300);
        app.ProcessMessages();
    }
    void Tick() {
        ui::FrmMain->Timer1Timer(*ui::FrmMain->Timer1);
        app.ProcessMessages();  // the repaint it caused, if any
    }
};

void BM_TickSteadyPointer(benchmark::State& state) {
    Program p;
    p.Tick();
    for (auto _ : state) p.Tick();
}
BENCHMARK(BM_TickSteadyPointer);

void BM_TickMovingPointer(benchmark::State& state) {
    Program p;
    int i = 0;
    for (auto _ : state) {
        p.desk.MovePointer(300 + (i++ & 63), 300);
        p.Tick();
    }
}
BENCHMARK(BM_TickMovingPointer);

void BM_Bare64x64ScreenCopy(benchmark::State& state) {
    Program p;
    plat::PixelBuffer view(64, 64);
    for (auto _ : state) {
        auto dc = p.desk.GetDC();
        dc->Read({268, 268, 332, 332}, view, 0, 0);
        benchmark::DoNotOptimize(view.pixels.data());
    }
}
BENCHMARK(BM_Bare64x64ScreenCopy);

}  // namespace

BENCHMARK_MAIN();
