// A drawing surface in software over a bitmap's pixels, or a read-only wrapper around the
// screen's device context. Same results on every backend.
#pragma once

#include <string>

#include "toolkit/Graphics.h"
#include "toolkit/TCanvasObserver.h"

namespace vcl {

class TBitmap;

class TCanvas {
public:
    TCanvas() = default;                          // no surface: drawing raises EInvalidOperation
    explicit TCanvas(plat::PixelBuffer* target);  // draws on these pixels
    explicit TCanvas(plat::ScreenDC* screen);     // the screen, as a source for CopyRect only

    TPen Pen;
    TBrush Brush;
    TFont Font;
    // Told before the pixels are changed or read, and after they changed; none by default.
    void SetObserver(TCanvasObserver* observer) { observer_ = observer; }
    void SetTarget(plat::PixelBuffer* target);

    // Where painting goes: the origin is added to every coordinate, the clip is in target pixels.
    void SetOrigin(int x, int y);
    TPoint Origin() const { return origin_; }
    void SetClip(const TRect& clip);
    TRect Clip() const;

    void MoveTo(int x, int y);  // draws nothing
    void LineTo(int x, int y);  // from the pen position, first point in, last point out
    // Outline with the pen from the smaller to the larger corner, right column and bottom row
    // left out; the inside filled with the brush unless bsClear. Equal corners draw nothing.
    void Rectangle(int x1, int y1, int x2, int y2);
    void FillRect(const TRect& r);                        // with the brush colour; nothing with bsClear
    void FrameRect(const TRect& r);                       // one-pixel frame with the brush colour; nothing with bsClear
    void DrawFocusRect(const TRect& r);                   // dotted, inverting: drawing it twice restores
    void TextOut(int x, int y, const std::string& utf8);  // transparent background, font colour
    int TextWidth(const std::string& utf8);
    int TextHeight(const std::string& utf8);
    // Draws the bitmap unscaled at (x, y); pixels equal to transparent (a pixel value) are skipped.
    void Draw(int x, int y, const TBitmap& bitmap, std::uint32_t transparent = 0xFFFFFFFFu);
    // StretchBlt with SRCCOPY: src of source into dest, nearest pixel, repeating on enlargement.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& src);
    TColor GetPixel(int x, int y) const;  // clBlack outside the surface
    void SetPixel(int x, int y, TColor c);

    plat::PixelBuffer* Target() const { return target_; }
    plat::ScreenDC* Screen() const { return screen_; }

private:
    void Plot(int x, int y, std::uint32_t px);  // pen mode applied, clipped
    // A row or a column (target pixels), clipped here: true when nothing changed or, with
    // mayShow, the observer showed the change already.
    bool PenRun(const TRect& run, std::uint32_t px, bool mayShow);
    void MixRun(const TRect& run, std::uint32_t px);                // a row or a column, inside
    std::uint32_t Mix(std::uint32_t dst, std::uint32_t src) const;  // the pen mode
    TRect Bounds() const;                                           // where pixels may change, in target pixels
    void Changing(const TRect& overwritten = {});                   // checks for a target, then tells
    void Changed(const TRect& local);                               // local: in this canvas's coordinates
    void RequireTarget() const;
    // Nearest-pixel copy of from's rectangle s onto d (target pixels), only inside visible;
    // true when any pixel changed.
    bool Stretch(const plat::PixelBuffer& from, const TRect& s, const TRect& d, const TRect& visible);

    plat::PixelBuffer* target_ = nullptr;
    plat::ScreenDC* screen_ = nullptr;
    TCanvasObserver* observer_ = nullptr;
    TPoint origin_;
    TRect clip_;
    bool clipSet_ = false;
    TPoint penPos_;
};

}  // namespace vcl
