#include "platform/clipboard/PictureFiles.h"

#include <thread>

#include "platform/clipboard/PictureEncoding.h"

namespace plat {

void PictureFiles::Set(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel,
                       std::vector<std::uint32_t> palette) {
    Clear();
    picture_ = std::move(picture);
    bits_ = bitsPerPixel;
    palette_ = std::move(palette);
    if (picture_) pngWorker_.Start([p = picture_](std::stop_token stop) { return EncodePng(*p, stop); });
}

void PictureFiles::Keep(std::shared_ptr<const PixelBuffer> picture, Bytes png, int bitsPerPixel,
                        std::vector<std::uint32_t> palette) {
    Set(png ? nullptr : std::move(picture), bitsPerPixel, std::move(palette));
    lean_ = true;
    png_ = std::move(png);
}

void PictureFiles::KeepPngOnly() {
    while (!Png() && pngWorker_.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StopWorkers();
    lean_ = true;
    // A BMP made for the program's readers is made again from the PNG when one asks; the
    // transfers under way keep theirs.
    bmp_.reset();
    Trim();
}

void PictureFiles::Clear() {
    StopWorkers();
    picture_.reset();
    png_.reset();
    bmp_.reset();
    bmpShared_.reset();
    lean_ = false;
}

void PictureFiles::StopWorkers() {
    pngWorker_.Stop();
    bmpWorker_.Stop();
}

PictureFiles::Bytes PictureFiles::Png() {
    if (!png_) png_ = pngWorker_.Result();
    return png_;
}

PictureFiles::Bytes PictureFiles::File(Kind kind) {
    if (kind == Kind::Png) return Png();
    if (Empty()) return nullptr;
    bmpAsked_ = Clock::now();
    if (!bmp_) bmp_ = bmpShared_.lock();
    if (!bmp_ && (bmp_ = bmpWorker_.Result())) {
        bmpShared_ = bmp_;
        bmpWorker_.Stop();
    }
    if (bmp_ || bmpWorker_.Busy()) return bmp_;
    // Without its pixels (the keeper's), the BMP comes from the PNG, which must be there first.
    const Bytes png = picture_ ? nullptr : Png();
    if (!picture_ && !png) return nullptr;
    bmpWorker_.Start([picture = picture_, png, bits = bits_, palette = palette_](std::stop_token) {
        return EncodeBmp(picture ? *picture : DecodePng(*png), bits, palette);
    });
    return nullptr;
}

void PictureFiles::Trim() {
    if (bmp_ && Clock::now() >= bmpAsked_ + linger_) bmp_.reset();
    if (lean_ && picture_ && Png() && !png_->empty()) picture_.reset();
}

std::optional<PictureFiles::Clock::time_point> PictureFiles::NextDeadline() const {
    // The keeper's pixels go as soon as the PNG is done.
    if (lean_ && picture_) return Clock::now() + std::chrono::milliseconds(20);
    if (bmp_) return bmpAsked_ + linger_;
    return std::nullopt;
}

}  // namespace plat
