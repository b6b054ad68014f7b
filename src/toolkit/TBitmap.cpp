/*
 * Holds a bitmap's pixels in an Image that copies share, copy-on-write: drawing, MutablePixels or
 * taking the canvas first gives the bitmap an Image of its own. A new or resized picture can be
 * left unset with the white flag, and is filled with white only when something reads it or draws
 * on part of it. The bitmap observes its own canvas: Changing and Reading come before the canvas
 * touches the pixels, and Changed and Inverting pass on to the bitmap's own observer.
 */
#include "toolkit/TBitmap.h"

#include <algorithm>

#include "platform/bmp/BmpWriter.h"
#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"

namespace vcl {

namespace {
constexpr std::uint32_t kWhite = 0x00FFFFFF;
}  // namespace

struct TBitmap::Image {
    plat::PixelBuffer pixels;
    // The screen's depth and palette when the pixels were made, kept for the BMP writer.
    int bitsPerPixel = 32;
    std::vector<std::uint32_t> palette;
    // The pixels are not set yet and stand for white: a new picture is usually overwritten
    // whole at once (a screen copy), and filling it first would cost as much as the copy.
    bool white = false;

    void Fill() {
        if (!white) return;
        std::fill(pixels.pixels.begin(), pixels.pixels.end(), kWhite);
        white = false;
    }
};

TBitmap::TBitmap() : image_(std::make_shared<Image>()) {}

// Shares the Image; the canvas and the observer are not copied.
TBitmap::TBitmap(const TBitmap& other) : image_(other.image_) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (image_ != other.image_) {
        image_ = other.image_;
        // The canvas must point at the new pixels, or it would go on drawing into the old Image.
        if (canvas_) canvas_->SetTarget(&image_->pixels);
    }
    // Reported even when both bitmaps already shared one Image.
    Changed({0, 0, Width(), Height()});
    return *this;
}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return image_->pixels.width; }
int TBitmap::Height() const { return image_->pixels.height; }
bool TBitmap::Empty() const { return image_->pixels.Empty(); }
int TBitmap::BitsPerPixel() const { return image_->bitsPerPixel; }
const std::vector<std::uint32_t>& TBitmap::Palette() const { return image_->palette; }

void TBitmap::SetWidth(int w) { Resize(w, Height()); }
void TBitmap::SetHeight(int h) { Resize(Width(), h); }
void TBitmap::SetSize(int w, int h) { Resize(w, h); }

void TBitmap::Resize(int w, int h) {
    // Negative sizes become zero.
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == Width() && h == Height()) return;
    plat::Platform& desktop = Desktop();
    if (w > 0 && h > 0) {
        std::string error;
        // Only a non-empty size is checked with the desktop, and the system's text goes into the
        // exception.
        if (!desktop.CanCreateBitmap(w, h, error)) throw EOutOfResources(error);
    }
    auto image = std::make_shared<Image>();
    const plat::PixelBuffer& old = image_->pixels;
    const int keepW = std::min(w, old.width), keepH = std::min(h, old.height);
    // Nothing to keep when either size is zero or the old pixels are still unset white, so the new
    // ones stay unset as well.
    if (keepW <= 0 || keepH <= 0 || image_->white) {
        image->pixels = plat::PixelBuffer::Unfilled(w, h);
        image->white = true;
    } else {
        // Otherwise the new pixels are white with the overlap copied row by row: going from 10x10
        // to 20x5 keeps the top-left 10x5.
        image->pixels = plat::PixelBuffer(w, h, kWhite);
        for (int y = 0; y < keepH; ++y)
            std::copy_n(&old.pixels[static_cast<std::size_t>(y) * old.width], keepW, &image->pixels.at(0, y));
    }
    image->bitsPerPixel = plat::BmpDepth(desktop.ScreenBitsPerPixel());
    // At 8 bits or fewer the screen's palette is stored as well.
    if (image->bitsPerPixel <= 8) image->palette = desktop.ScreenPalette();
    image_ = std::move(image);
    if (canvas_) canvas_->SetTarget(&image_->pixels);
    Changed({0, 0, w, h});
}

void TBitmap::CopyIfShared() {
    // More than one owner means another TBitmap shares the Image, or a pointer from SharedPixels
    // does; this bitmap then takes a copy and leaves theirs unchanged.
    if (image_.use_count() > 1) {
        auto own = std::make_shared<Image>();
        own->bitsPerPixel = image_->bitsPerPixel;
        own->palette = image_->palette;
        own->white = image_->white;
        // Unset white pixels are not copied, only the flag.
        own->pixels = own->white ? plat::PixelBuffer::Unfilled(Width(), Height()) : image_->pixels;
        image_ = std::move(own);
    }
    // The canvas is retargeted every time, also when nothing was copied.
    if (canvas_) canvas_->SetTarget(&image_->pixels);
}

void TBitmap::Unshare(bool overwritten) {
    CopyIfShared();
    if (overwritten)
        image_->white = false;
    else
        image_->Fill();
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>(&image_->pixels);
        canvas_->SetObserver(this);
    }
    // Made white only once something draws or reads: a copy over the whole bitmap does not.
    CopyIfShared();
    return *canvas_;
}

// A copy may be made after the canvas was handed out; each drawing call takes the pixels for
// this bitmap again before it changes them.
void TBitmap::Changing(const TRect& overwritten) { Unshare(overwritten == TRect{0, 0, Width(), Height()}); }

// Reads see white, never unset pixels.
void TBitmap::Reading() { image_->Fill(); }

// False when no observer is set.
bool TBitmap::Inverting(const TRect& run) { return observer_ && observer_->Inverting(run); }

void TBitmap::Changed(const TRect& area) {
    if (observer_) observer_->Changed(area);
}

const plat::PixelBuffer& TBitmap::Pixels() const {
    // Fills through the Image even from a const bitmap, so readers never see unset pixels.
    image_->Fill();
    return image_->pixels;
}

// An aliasing pointer that owns the whole Image and points at its pixels, so it counts in
// use_count and makes a later drawing copy first.
std::shared_ptr<const plat::PixelBuffer> TBitmap::SharedPixels() const { return {image_, &image_->pixels}; }

plat::PixelBuffer& TBitmap::MutablePixels() {
    Unshare();
    return image_->pixels;
}

void TBitmap::WriteBmp(const std::function<void(const std::uint8_t* bytes, std::size_t size)>& sink) const {
    // Pixels() first fills an unset picture with white.
    plat::WriteBmp(Pixels(), image_->bitsPerPixel, image_->palette, sink);
}

std::vector<std::uint8_t> TBitmap::ToBmp() const {
    return plat::BmpFile(Pixels(), image_->bitsPerPixel, image_->palette);
}

}  // namespace vcl
