/*
 * Paints the speed button from its state and handles presses. MouseDown sets down_ and tracking_;
 * MouseUp clears both and clicks only when the release lands inside the button, so dragging off
 * and releasing cancels. Paint picks the frame from down_, pointer presence and Flat, then draws
 * the glyph scaled to the window or else the caption, both centred and moved one pixel down-right
 * while pressed.
 */
#include "toolkit/TSpeedButton.h"

#include "toolkit/Painters.h"
#include "toolkit/PixelScale.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* owner, TControl* parent) : TControl(owner, parent) {}

// Pixels with alpha below 0x80 are skipped and the rest are drawn fully opaque, with no blending.
void DrawGlyph(TCanvas& canvas, int x, int y, const plat::PixelBuffer& glyph) {
    for (int gy = 0; gy < glyph.height; ++gy)
        for (int gx = 0; gx < glyph.width; ++gx) {
            std::uint32_t px = glyph.at(gx, gy);
            if ((px >> 24) < 0x80) continue;
            canvas.SetPixel(x + gx, y + gy, static_cast<TColor>(plat::PixelToColorRef(px & 0xFFFFFF)));
        }
}

// The output is one pixel wider and taller to hold the shifted highlight; where the two overlap,
// the shadow wins.
static plat::PixelBuffer Embossed(const plat::PixelBuffer& glyph) {
    // The classic disabled look: the shape in shadow grey over a highlight copy one pixel down-right.
    plat::PixelBuffer out(glyph.width + 1, glyph.height + 1, 0);
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < glyph.width && y < glyph.height && (glyph.at(x, y) >> 24) >= 0x80;
    };
    std::uint32_t hi = 0xFF000000 | ColorToPixel(clBtnHighlight), sh = 0xFF000000 | ColorToPixel(clBtnShadow);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            if (opaque(x, y))
                out.at(x, y) = sh;
            else if (opaque(x - 1, y - 1))
                out.at(x, y) = hi;
        }
    return out;
}

void TSpeedButton::Paint(TCanvas& canvas) {
    TRect r{0, 0, Width(), Height()};
    bool pressed = down_ && MouseInside();
    // A flat button shows a frame only while pressed or hovered, a non-flat one always, a disabled
    // one never.
    if (Enabled() && (pressed || (Flat && MouseInside()) || !Flat)) {
        if (pressed)
            Frame3D(canvas, r, clBtnShadow, clBtnHighlight);
        else
            Frame3D(canvas, r, clBtnHighlight, clBtnShadow);
    }
    int shift = pressed ? 1 : 0;
    if (!Glyph.Empty()) {
        // With the button disabled and no GlyphDisabled, an embossed copy is made again on each
        // paint.
        const plat::PixelBuffer g = ScalePicture(
            Enabled() ? Glyph : (GlyphDisabled.Empty() ? Embossed(Glyph) : GlyphDisabled), ScaleM(), ScaleD());
        const int w = PictureSize(Glyph.width, ScaleM(), ScaleD()), h = PictureSize(Glyph.height, ScaleM(), ScaleD());
        DrawGlyph(canvas, (Width() - w) / 2 + shift, (Height() - h) / 2 + shift, g);
        return;
    }
    // The height is measured on a fixed sample, so the caption's vertical place does not depend on
    // which letters it holds.
    int tw = CaptionWidth(canvas, Caption()), th = canvas.TextHeight("Wg");
    PaintCaption(canvas, (Width() - tw) / 2 + shift, (Height() - th) / 2 + shift, Caption(), Enabled());
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft) return;
    down_ = tracking_ = true;
    Invalidate();
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    // tracking_ ignores a release whose press this button never saw.
    if (button != TMouseButton::mbLeft || !tracking_) return;
    down_ = tracking_ = false;
    Invalidate();
    if (TRect{0, 0, Width(), Height()}.Contains({x, y})) Click();
}

// Hovering changes a flat button's frame and whether it looks pressed, so entering and leaving
// both repaint.
void TSpeedButton::MouseEnter() { Invalidate(); }
void TSpeedButton::MouseLeave() { Invalidate(); }

}  // namespace vcl
