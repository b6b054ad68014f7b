#include "toolkit/TButton.h"

#include "toolkit/Painters.h"

namespace vcl {

TButton::TButton(TComponent* owner, TControl* parent) : TControl(owner, parent) { TabStop = true; }

void TButton::Paint(TCanvas& canvas) {
    TRect r{0, 0, Width(), Height()};
    bool down = (pressed_ && MouseInside()) || spaceDown_;
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(r);
    PaintButtonFrame(canvas, r, down, Default || Focused());
    int tw = CaptionWidth(canvas, Caption()), th = canvas.TextHeight("Wg");
    int tx = (Width() - tw) / 2 + (down ? 1 : 0), ty = (Height() - th) / 2 + (down ? 1 : 0);
    PaintCaption(canvas, tx, ty, Caption(), Enabled());
    if (Focused() && Form()->Active()) PaintFocus(canvas, {4, 4, Width() - 4, Height() - 4});
}

void TButton::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft) return;
    pressed_ = true;
    Invalidate();
}

void TButton::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    if (button != TMouseButton::mbLeft || !pressed_) return;
    pressed_ = false;
    Invalidate();
    if (TRect{0, 0, Width(), Height()}.Contains({x, y})) Click();
}

bool TButton::KeyDown(std::uint32_t key, TShiftState) {
    if (key == plat::VK_SPACE) {
        spaceDown_ = true;
        Invalidate();
        return true;
    }
    if (key == plat::VK_RETURN) {
        Click();
        return true;
    }
    return false;
}

bool TButton::KeyUp(std::uint32_t key, TShiftState) {
    if (key != plat::VK_SPACE || !spaceDown_) return false;
    spaceDown_ = false;
    Invalidate();
    Click();
    return true;
}

bool TButton::Accelerate(char32_t) {
    Click();
    return true;
}

void TButton::Click() {
    TForm* form = Form();
    TControl::Click();
    if (ModalResult != TModalResult::mrNone && form) form->ModalResult = ModalResult;
}

}  // namespace vcl
