#include "toolkit/TCheckBox.h"

#include "toolkit/Painters.h"
#include "toolkit/PixelScale.h"
#include "toolkit/TForm.h"

namespace vcl {

TCheckBox::TCheckBox(TComponent* owner, TControl* parent) : TControl(owner, parent) { TabStop = true; }

void TCheckBox::SetChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    Invalidate();
    Click();
}

void TCheckBox::Paint(TCanvas& canvas) {
    const int box = PictureSize(13, ScaleM(), ScaleD());
    int top = (Height() - box) / 2;
    DrawScaledMark(canvas, 0, top, 13, 13, ScaleM(), ScaleD(),
                   [&](TCanvas& c) { PaintCheckBox(c, {0, 0, 13, 13}, checked_, Enabled()); });
    int th = canvas.TextHeight("Wg");
    int tx = box + ScaleInt(4, ScaleM(), ScaleD()), ty = (Height() - th) / 2;
    PaintCaption(canvas, tx, ty, Caption(), Enabled());
    if (Focused() && Form()->Active() && Form()->ShowFocusCues())
        PaintFocus(canvas, {tx - 1, ty - 1, std::min(Width(), tx + CaptionWidth(canvas, Caption()) + 1), ty + th + 1});
}

void TCheckBox::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button == TMouseButton::mbLeft) pressed_ = true;
}

void TCheckBox::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    bool wasPressed = pressed_;
    pressed_ = false;
    if (button == TMouseButton::mbLeft && wasPressed && TRect{0, 0, Width(), Height()}.Contains({x, y}))
        SetChecked(!checked_);
}

bool TCheckBox::KeyDown(std::uint32_t key, TShiftState) { return key == plat::VK_SPACE; }

bool TCheckBox::KeyUp(std::uint32_t key, TShiftState) {
    if (key != plat::VK_SPACE) return false;
    SetChecked(!checked_);
    return true;
}

bool TCheckBox::Accelerate(char32_t) {
    SetFocus();
    SetChecked(!checked_);
    return true;
}

}  // namespace vcl
