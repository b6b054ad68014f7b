/*
 * Draws a label's caption at TextOffset, filling its colour first unless it is transparent. With
 * AutoSize on, the label is resized to the caption's width (accelerator mark stripped) and the
 * font's height whenever the caption, the scale or the AutoSize setting changes.
 */
#include "toolkit/TLabel.h"

#include "toolkit/Desktop.h"
#include "toolkit/Painters.h"

namespace vcl {

TLabel::TLabel(TComponent* owner, TControl* parent) : TControl(owner, parent) {}

void TLabel::SetAutoSize(bool a) {
    autoSize_ = a;
    AdjustSize();
}

void TLabel::SetCaption(const std::string& c) {
    // An unchanged caption skips both the base update and the resize.
    if (c == Caption()) return;
    TControl::SetCaption(c);
    AdjustSize();
}

void TLabel::ScaleBy(int m, int d) {
    TControl::ScaleBy(m, d);
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!autoSize_) return;
    auto& fonts = Desktop().Fonts();
    auto spec = Font.Spec();
    SetSize(fonts.TextWidth(spec, StripAccelerator(Caption())), fonts.Metrics(spec).Height());
}

void TLabel::Paint(TCanvas& canvas) {
    if (!Transparent) {
        canvas.Brush.Color = Color();
        canvas.FillRect({0, 0, Width(), Height()});
    }
    PaintCaption(canvas, TextOffset.x, TextOffset.y, Caption(), Enabled());
}

}  // namespace vcl
