// Holds the picture of a TImage: either nothing or a bitmap.
#pragma once

#include <memory>
#include <string>

#include "toolkit/TBitmap.h"

namespace vcl {

class TPicture {
public:
    TPicture();
    ~TPicture();

    bool Empty() const;  // no bitmap, or one without pixels
    TBitmap& Bitmap();   // makes an empty bitmap when there is none
    const TBitmap* Graphic() const { return bitmap_.get(); }
    void Assign(const TBitmap& bitmap);  // a bitmap of its own that shares the pixels
    void Clear();
    int Width() const;
    int Height() const;
    // Writes the bitmap as a BMP file; does nothing when there is no picture, and raises
    // EInvalidGraphic, making no file, when its bitmap has no pixels.
    void SaveToFile(const std::string& path) const;

    // Told of every change: the bitmap's, as the bitmap tells it, and a new or no picture.
    void SetObserver(TCanvasObserver* observer);

private:
    void Take(std::unique_ptr<TBitmap> bitmap);  // holds it, its changes told to the observer

    std::unique_ptr<TBitmap> bitmap_;
    TCanvasObserver* observer_ = nullptr;
};

}  // namespace vcl
