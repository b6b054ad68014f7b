/*
 * Paints a panel: fills it with its colour, draws a raised or lowered bevel when one is chosen,
 * and centres the caption.
 */
#include "toolkit/TPanel.h"

#include "toolkit/Painters.h"

namespace vcl {

TPanel::TPanel(TComponent* owner, TControl* parent) : TControl(owner, parent) {}

void TPanel::Paint(TCanvas& canvas) {
    TRect r{0, 0, Width(), Height()};
    canvas.Brush.Color = Color();
    canvas.FillRect(r);
    if (BevelOuter == TBevelCut::bvRaised) Frame3D(canvas, r, clBtnHighlight, clBtnShadow);
    if (BevelOuter == TBevelCut::bvLowered) Frame3D(canvas, r, clBtnShadow, clBtnHighlight);
    // The height of "Wg" is the line height used to centre the caption vertically.
    int tw = CaptionWidth(canvas, Caption()), th = canvas.TextHeight("Wg");
    PaintCaption(canvas, (Width() - tw) / 2, (Height() - th) / 2, Caption(), Enabled());
}

}  // namespace vcl
