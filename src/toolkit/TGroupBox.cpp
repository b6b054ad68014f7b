/*
 * Paints a group box: fills it with its colour, draws the etched frame starting half a text height
 * down, and when there is a caption blanks a strip behind it so the frame's top line breaks around
 * the text.
 */
#include "toolkit/TGroupBox.h"

#include "toolkit/Painters.h"

namespace vcl {

TGroupBox::TGroupBox(TComponent* owner, TControl* parent) : TControl(owner, parent) {}

void TGroupBox::Paint(TCanvas& canvas) {
    canvas.Brush.Color = Color();
    canvas.FillRect({0, 0, Width(), Height()});
    int th = canvas.TextHeight("Wg");
    PaintEtchedFrame(canvas, {0, th / 2, Width(), Height()});
    if (Caption().empty()) return;
    int tw = CaptionWidth(canvas, Caption());
    canvas.Brush.Color = Color();
    canvas.FillRect({6, 0, 8 + tw + 2, th});
    PaintCaption(canvas, 8, 0, Caption(), Enabled());
}

}  // namespace vcl
