// A bitmap "compatible with the screen": 32-bit pixels in memory, with the display's depth
// (and palette, at 8 bits or fewer) recorded for the BMP writer and the clipboard.
// Copies share the pixels until one of them is drawn on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/TCanvas.h"

namespace vcl {

class TBitmap {
public:
    TBitmap();
    TBitmap(const TBitmap& other);  // shares the pixels
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap();

    int Width() const;
    int Height() const;
    // Sizing makes the pixels (white, the old content kept at the top-left); a size the
    // system cannot provide raises EOutOfResources with the system's text.
    void SetWidth(int w);
    void SetHeight(int h);
    void SetSize(int w, int h);
    bool Empty() const;  // no pixels: a zero width or height

    int BitsPerPixel() const;                           // the screen's depth when the pixels were made
    const std::vector<std::uint32_t>& Palette() const;  // for 8 bits or fewer

    // The drawing surface; taking it makes the pixels this bitmap's own.
    TCanvas& Canvas();
    const plat::PixelBuffer& Pixels() const;
    // The pixels as a copy of the bitmap holds them: drawing on the bitmap afterwards leaves them be.
    std::shared_ptr<const plat::PixelBuffer> SharedPixels() const;
    plat::PixelBuffer& MutablePixels();  // makes the pixels this bitmap's own

    // The BMP file layout (headers, colour table at 8 bits or fewer, rows bottom-up), handed
    // to sink in pieces, or as one block; nothing for a bitmap without pixels.
    void WriteBmp(const std::function<void(const std::uint8_t* bytes, std::size_t size)>& sink) const;
    std::vector<std::uint8_t> ToBmp() const;

    std::function<void()> OnChange;
    TRect ChangedArea() const { return changed_; }      // of the last change OnChange told of
    std::function<bool(const TRect& run)> OnInverting;  // the canvas's, passed on

private:
    struct Image;
    void Own();  // the pixels this bitmap's own, white or not
    // Own, and the pixels set; overwritten: the caller is about to write all of them.
    void Unshare(bool overwritten = false);
    void Resize(int w, int h);

    std::shared_ptr<Image> image_;
    std::unique_ptr<TCanvas> canvas_;
    TRect changed_;
};

}  // namespace vcl
