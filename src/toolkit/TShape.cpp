/*
 * Keeps the brush private so that its setters skip the repaint when nothing changes; Paint
 * outlines and fills the whole control with the public Pen and that brush.
 */
#include "toolkit/TShape.h"

namespace vcl {

TShape::TShape(TComponent* owner, TControl* parent) : TControl(owner, parent) {}

void TShape::SetBrushColor(TColor c) {
    if (c == brush_.Color) return;
    brush_.Color = c;
    Invalidate();
}

void TShape::SetBrushStyle(TBrushStyle s) {
    if (s == brush_.Style) return;
    brush_.Style = s;
    Invalidate();
}

void TShape::Paint(TCanvas& canvas) {
    canvas.Pen = Pen;
    canvas.Brush = brush_;
    canvas.Rectangle(0, 0, Width(), Height());
}

}  // namespace vcl
