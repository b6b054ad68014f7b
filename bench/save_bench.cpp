// Saving a 3840x2160 cut-out as a BMP file, beside writing as many bytes with a plain loop of
// write calls and one fsync, into the same folder. Run: build/bin/save_bench [--benchmark_repetitions=5]
// The folder is $TINTOREL_BENCH_DIR, or the system's temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/virtual/VirtualDesktop.h"
#include "toolkit/Desktop.h"
#include "toolkit/TPicture.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
    const char* dir = std::getenv("TINTOREL_BENCH_DIR");
    return dir && *dir ? fs::path(dir) : fs::path(plat::HostFiles().TemporaryFolder());
}

struct CutOut {
    plat::VirtualDesktop desk;
    vcl::TPicture picture;
    std::size_t fileSize = 0;

    explicit CutOut(int bpp) : desk(Config(bpp)) {
        vcl::SetDesktop(&desk);
        vcl::TBitmap b;
        b.SetSize(3840, 2160);
        auto& px = b.MutablePixels().pixels;
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
        picture.Assign(b);
        fileSize = picture.Graphic()->ToBmp().size();
    }
    ~CutOut() { vcl::SetDesktop(nullptr); }

    static plat::VirtualDesktop::Config Config(int bpp) {
        plat::VirtualDesktop::Config c;
        c.bitsPerPixel = bpp;
        return c;
    }
};

void BM_SaveToFile(benchmark::State& state) {
    CutOut cut(static_cast<int>(state.range(0)));
    const std::string target = (Folder() / "tintorel-bench.bmp").string();
    for (auto _ : state) cut.picture.SaveToFile(target);
    fs::remove(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cut.fileSize));
}

// The floor: the same number of bytes from a buffer that is ready, 1 MiB per write, one fsync.
void BM_PlainWriteAndFsync(benchmark::State& state) {
    CutOut cut(static_cast<int>(state.range(0)));
    const std::vector<char> bytes(cut.fileSize, 'x');
    const std::string target = (Folder() / "tintorel-bench.raw").string();
    for (auto _ : state) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, std::min<std::size_t>(1 << 20, bytes.size() - done));
            if (n <= 0) {
                state.SkipWithError("write failed");
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
    }
    fs::remove(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cut.fileSize));
}

BENCHMARK(BM_SaveToFile)->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteAndFsync)->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
