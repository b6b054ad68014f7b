#include "toolkit/TImage.h"

namespace vcl {

TImage::TImage(TComponent* owner, TControl* parent) : TControl(owner, parent) { Picture.SetObserver(this); }

// A mark the pen inverts (the capture's crosshair) goes to the screen as an inversion, not as
// a present of the pixels it changed.
bool TImage::Inverting(const TRect& run) {
    const TRect shown = run.Intersect({0, 0, Width(), Height()});
    return shown.IsEmpty() || InvertShown(shown);
}

void TImage::Changed(const TRect& area) { InvalidateRect(area.Intersect({0, 0, Width(), Height()})); }

TCanvas& TImage::Canvas() {
    TBitmap& b = Picture.Bitmap();
    if (b.Empty()) b.SetSize(Width(), Height());
    return b.Canvas();
}

void TImage::Paint(TCanvas& canvas) {
    const TBitmap* g = Picture.Graphic();
    if (!g || g->Empty()) return;
    canvas.Draw(0, 0, *g);
}

const plat::PixelBuffer* TImage::ShownPixels() const {
    const TBitmap* g = Picture.Graphic();
    if (!g || g->Width() < Width() || g->Height() < Height() || !Controls().empty()) return nullptr;
    return &g->Pixels();
}

void TImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

void TImage::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}

}  // namespace vcl
