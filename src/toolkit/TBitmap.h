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

// Observes its own canvas: it takes its shared pixels for itself before they change, and
// passes the changes and the pen's inversions on to its own observer.
class TBitmap : private TCanvasObserver {
public:
    TBitmap();
    TBitmap(const TBitmap& other);  // shares the pixels
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap();

    // Told of every change to the pixels: the canvas's, and a new size or a new picture as a whole.
    void SetObserver(TCanvasObserver* observer) { observer_ = observer; }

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

private:
    struct Image;
    void Changing(const TRect& overwritten) override;
    void Reading() override;
    bool Inverting(const TRect& run) override;
    void Changed(const TRect& area) override;
    void CopyIfShared();  // the pixels this bitmap's own, white or not
    // Own, and the pixels set; overwritten: the caller is about to write all of them.
    void Unshare(bool overwritten = false);
    void Resize(int w, int h);

    std::shared_ptr<Image> image_;
    std::unique_ptr<TCanvas> canvas_;
    TCanvasObserver* observer_ = nullptr;
};

}  // namespace vcl
