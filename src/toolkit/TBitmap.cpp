#include "toolkit/TBitmap.h"

#include <algorithm>
#include <unordered_map>

#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"

namespace vcl {

namespace {
constexpr std::uint32_t kWhite = 0x00FFFFFF;
}  // namespace

struct TBitmap::Image {
    plat::PixelBuffer pixels;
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

namespace {

// The depths a BMP file can hold; anything else is kept as 32 bits.
int SupportedDepth(int bpp) {
    switch (bpp) {
        case 1: case 4: case 8: case 16: case 24: return bpp;
        default: return 32;
    }
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = v & 0xFF;
    out[at + 1] = (v >> 8) & 0xFF;
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// Index of the palette entry closest to px (squared RGB distance, the first of equals).
class Quantizer {
public:
    explicit Quantizer(const std::vector<std::uint32_t>& palette) : palette_(palette) {}

    std::uint32_t Index(std::uint32_t px) {
        auto [it, fresh] = cache_.try_emplace(px, 0);
        if (!fresh) return it->second;
        std::int64_t best = INT64_MAX;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            std::int64_t d = Distance(px, palette_[i]);
            if (d < best) {
                best = d;
                it->second = static_cast<std::uint32_t>(i);
            }
        }
        return it->second;
    }

private:
    static std::int64_t Distance(std::uint32_t a, std::uint32_t b) {
        std::int64_t sum = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            std::int64_t d = static_cast<std::int64_t>((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
            sum += d * d;
        }
        return sum;
    }

    const std::vector<std::uint32_t>& palette_;
    std::unordered_map<std::uint32_t, std::uint32_t> cache_;
};

}  // namespace

TBitmap::TBitmap() : image_(std::make_shared<Image>()) {}

TBitmap::TBitmap(const TBitmap& other) : image_(other.image_) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (image_ != other.image_) {
        image_ = other.image_;
        if (canvas_) canvas_->SetTarget(&image_->pixels);
    }
    changed_ = {0, 0, Width(), Height()};
    if (OnChange) OnChange();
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
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == Width() && h == Height()) return;
    plat::Platform& desktop = Desktop();
    if (w > 0 && h > 0) {
        std::string error;
        if (!desktop.CanCreateBitmap(w, h, error)) throw EOutOfResources(error);
    }
    auto image = std::make_shared<Image>();
    const plat::PixelBuffer& old = image_->pixels;
    const int keepW = std::min(w, old.width), keepH = std::min(h, old.height);
    if (keepW <= 0 || keepH <= 0 || image_->white) {
        image->pixels = plat::PixelBuffer::Unfilled(w, h);
        image->white = true;
    } else {
        image->pixels = plat::PixelBuffer(w, h, kWhite);
        for (int y = 0; y < keepH; ++y)
            std::copy_n(&old.pixels[static_cast<std::size_t>(y) * old.width], keepW, &image->pixels.at(0, y));
    }
    image->bitsPerPixel = SupportedDepth(desktop.ScreenBitsPerPixel());
    if (image->bitsPerPixel <= 8) image->palette = desktop.ScreenPalette();
    image_ = std::move(image);
    if (canvas_) canvas_->SetTarget(&image_->pixels);
    changed_ = {0, 0, w, h};
    if (OnChange) OnChange();
}

void TBitmap::Own() {
    if (image_.use_count() > 1) {
        auto own = std::make_shared<Image>();
        own->bitsPerPixel = image_->bitsPerPixel;
        own->palette = image_->palette;
        own->white = image_->white;
        own->pixels = own->white ? plat::PixelBuffer::Unfilled(Width(), Height()) : image_->pixels;
        image_ = std::move(own);
    }
    if (canvas_) canvas_->SetTarget(&image_->pixels);
}

void TBitmap::Unshare(bool overwritten) {
    Own();
    if (overwritten)
        image_->white = false;
    else
        image_->Fill();
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>(&image_->pixels);
        // A copy may be made after the canvas was handed out; each drawing call takes the
        // pixels for this bitmap again before it changes them.
        canvas_->OnChanging = [this](const TRect& overwritten) {
            Unshare(overwritten == TRect{0, 0, Width(), Height()});
        };
        canvas_->OnReading = [this] { image_->Fill(); };
        canvas_->OnChange = [this] {
            changed_ = canvas_->ChangedArea();
            if (OnChange) OnChange();
        };
    }
    // Made white only once something draws or reads: a copy over the whole bitmap does not.
    Own();
    return *canvas_;
}

const plat::PixelBuffer& TBitmap::Pixels() const {
    image_->Fill();
    return image_->pixels;
}

std::shared_ptr<const plat::PixelBuffer> TBitmap::SharedPixels() const { return {image_, &image_->pixels}; }

plat::PixelBuffer& TBitmap::MutablePixels() {
    Unshare();
    return image_->pixels;
}

void TBitmap::WriteBmp(const std::function<void(const std::uint8_t* bytes, std::size_t size)>& sink) const {
    const plat::PixelBuffer& px = Pixels();
    if (px.Empty()) return;
    const int bpp = image_->bitsPerPixel;
    const std::uint32_t colors = bpp <= 8 ? 1u << bpp : 0;
    std::vector<std::uint32_t> table = image_->palette;
    table.resize(colors, 0);

    const std::size_t w = px.width, h = px.height;
    const std::size_t stride = (w * bpp + 31) / 32 * 4;
    const std::size_t offset = 54 + 4 * colors;
    std::vector<std::uint8_t> head(offset, 0);
    head[0] = 'B';
    head[1] = 'M';
    Put32(head, 2, static_cast<std::uint32_t>(offset + stride * h));
    Put32(head, 10, static_cast<std::uint32_t>(offset));
    Put32(head, 14, 40);
    Put32(head, 18, static_cast<std::uint32_t>(w));
    Put32(head, 22, static_cast<std::uint32_t>(h));
    Put16(head, 26, 1);
    Put16(head, 28, static_cast<std::uint32_t>(bpp));
    Put32(head, 34, static_cast<std::uint32_t>(stride * h));
    Put32(head, 46, colors);
    for (std::uint32_t i = 0; i < colors; ++i) {
        head[54 + 4 * i] = table[i] & 0xFF;
        head[55 + 4 * i] = (table[i] >> 8) & 0xFF;
        head[56 + 4 * i] = (table[i] >> 16) & 0xFF;
    }
    sink(head.data(), head.size());

    // The rows go out about a megabyte at a time, so a large picture needs no second copy
    // of its size in memory.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (std::size_t{1} << 20) / stride);
    std::vector<std::uint8_t> chunk(std::min(rowsPerChunk, h) * stride);
    Quantizer quantizer(table);
    std::size_t filled = 0;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint32_t* row = &px.pixels[(h - 1 - y) * w];
        std::uint8_t* dst = &chunk[filled * stride];
        std::fill(dst, dst + stride, 0);
        switch (bpp) {
            case 32:  // the fourth byte stays 0
            case 24: {
                const std::size_t step = static_cast<std::size_t>(bpp / 8);
                for (std::size_t x = 0; x < w; ++x, dst += step) {
                    const std::uint32_t p = row[x];
                    dst[0] = p & 0xFF;
                    dst[1] = (p >> 8) & 0xFF;
                    dst[2] = (p >> 16) & 0xFF;
                }
                break;
            }
            case 16:
                for (std::size_t x = 0; x < w; ++x, dst += 2) {
                    const std::uint32_t p = row[x];
                    const std::uint32_t v = ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
                    dst[0] = v & 0xFF;
                    dst[1] = (v >> 8) & 0xFF;
                }
                break;
            default:
                // Palette indices, the leftmost pixel in the highest bits of its byte.
                for (std::size_t x = 0; x < w; ++x) {
                    const std::size_t bit = x * bpp;
                    dst[bit / 8] |= static_cast<std::uint8_t>(quantizer.Index(row[x]) << (8 - bpp - bit % 8));
                }
        }
        if (++filled == rowsPerChunk || y + 1 == h) {
            sink(chunk.data(), filled * stride);
            filled = 0;
        }
    }
}

std::vector<std::uint8_t> TBitmap::ToBmp() const {
    std::vector<std::uint8_t> out;
    WriteBmp([&out](const std::uint8_t* bytes, std::size_t size) { out.insert(out.end(), bytes, bytes + size); });
    return out;
}

}  // namespace vcl
