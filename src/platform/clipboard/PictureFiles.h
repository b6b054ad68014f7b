// The clipboard's picture and the files readers ask for: the PNG encoded ahead as soon as the
// picture is placed, the BMP on the first request. Each file is made once per picture and shared
// by every transfer of it. The BMP, the largest form, lives while transfers hold it and a short
// while after the last request, so that a burst of requests encodes it once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Platform.h"
#include "platform/clipboard/EncodeWorker.h"

namespace plat {

class PictureFiles {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = EncodeWorker::Bytes;
    enum class Kind { Png, Bmp };
    // How long the BMP stays after it was last asked for, when no transfer holds it.
    static constexpr auto kBmpLinger = std::chrono::milliseconds(5000);

    explicit PictureFiles(std::chrono::milliseconds bmpLinger = kBmpLinger) : linger_(bmpLinger) {}

    // Shares the pixels and starts the PNG. The BMP has the saved file's depth and, at 8 bits
    // or fewer, the screen's palette.
    void Set(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel, std::vector<std::uint32_t> palette);
    // The keeper's way: the picture is held only as its PNG once there is one (png, or encoded
    // from picture), and the BMP is made from the PNG when it is asked for.
    void Keep(std::shared_ptr<const PixelBuffer> picture, Bytes png, int bitsPerPixel,
              std::vector<std::uint32_t> palette);
    // The same for files already in use, before a fork: waits for the PNG if it is still being
    // made, so that no encoder runs across the fork, and drops the pixels and the BMP that no
    // transfer holds.
    void KeepPngOnly();
    void Clear();
    bool Empty() const { return !picture_ && !png_; }

    // The file, or nullptr while it is being made (asking for the BMP starts it); an empty file
    // when encoding failed.
    Bytes File(Kind kind);
    bool Busy() const { return pngWorker_.Busy() || bmpWorker_.Busy(); }
    // Lets go of what is no longer needed: a BMP past its linger, the keeper's pixels once its
    // PNG is there. NextDeadline says when there is something to let go of.
    void Trim();
    std::optional<Clock::time_point> NextDeadline() const;
    // Stops the encoders (none may run across a fork); their work is lost.
    void StopWorkers();

    // What a keeper takes over.
    std::shared_ptr<const PixelBuffer> Picture() const { return picture_; }
    Bytes Png();  // nullptr while it is being encoded
    int BitsPerPixel() const { return bits_; }
    const std::vector<std::uint32_t>& Palette() const { return palette_; }

private:
    std::shared_ptr<const PixelBuffer> picture_;
    int bits_ = 32;
    std::vector<std::uint32_t> palette_;
    bool lean_ = false;
    EncodeWorker pngWorker_, bmpWorker_;
    Bytes png_;
    Bytes bmp_;                                                  // held until the linger ends
    std::weak_ptr<const std::vector<unsigned char>> bmpShared_;  // as long as any transfer holds it
    Clock::time_point bmpAsked_{};
    std::chrono::milliseconds linger_;
};

}  // namespace plat
