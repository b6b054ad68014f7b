#include "toolkit/TRadioButton.h"

#include <algorithm>

#include "toolkit/Painters.h"
#include "toolkit/PixelScale.h"
#include "toolkit/TForm.h"

namespace vcl {

TRadioButton::TRadioButton(TComponent* owner, TControl* parent) : TControl(owner, parent) { TabStop = false; }

std::vector<TRadioButton*> TRadioButton::Group() const {
    std::vector<TRadioButton*> group;
    for (TControl* c : Parent()->Controls())
        if (auto* r = dynamic_cast<TRadioButton*>(c)) group.push_back(r);
    return group;
}

void TRadioButton::SetChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    TabStop = c;
    Invalidate();
    if (!c) return;
    for (TRadioButton* other : Group())
        if (other != this) other->SetChecked(false);
    Click();
}

void TRadioButton::Paint(TCanvas& canvas) {
    const int mark = PictureSize(12, ScaleM(), ScaleD());
    int top = (Height() - mark) / 2;
    DrawScaledMark(canvas, 0, top, 12, 12, ScaleM(), ScaleD(),
                   [&](TCanvas& c) { PaintRadioButton(c, {0, 0}, checked_, Enabled()); });
    int th = canvas.TextHeight("Wg");
    int tx = mark + ScaleInt(5, ScaleM(), ScaleD()), ty = (Height() - th) / 2;
    PaintCaption(canvas, tx, ty, Caption(), Enabled());
    if (Focused() && Form()->Active() && Form()->ShowFocusCues())
        PaintFocus(canvas, {tx - 1, ty - 1, std::min(Width(), tx + CaptionWidth(canvas, Caption()) + 1), ty + th + 1});
}

void TRadioButton::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft) return;
    pressed_ = true;
    SetFocus();
}

void TRadioButton::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    bool wasPressed = pressed_;
    pressed_ = false;
    if (button == TMouseButton::mbLeft && wasPressed && TRect{0, 0, Width(), Height()}.Contains({x, y}))
        SetChecked(true);
}

bool TRadioButton::KeyDown(std::uint32_t key, TShiftState) {
    int step = 0;
    if (key == plat::VK_DOWN || key == plat::VK_RIGHT) step = 1;
    if (key == plat::VK_UP || key == plat::VK_LEFT) step = -1;
    if (key == plat::VK_SPACE) {
        SetChecked(true);
        return true;
    }
    if (step == 0) return false;
    auto group = Group();
    std::erase_if(group, [](TRadioButton* r) { return !r->Visible() || !r->Enabled(); });
    auto it = std::find(group.begin(), group.end(), this);
    if (it == group.end()) return true;
    auto n = static_cast<std::ptrdiff_t>(group.size());
    auto i = ((it - group.begin()) + step + n) % n;
    TRadioButton* next = group[static_cast<std::size_t>(i)];
    next->SetFocus();
    next->SetChecked(true);
    return true;
}

bool TRadioButton::Accelerate(char32_t) {
    SetFocus();
    SetChecked(true);
    return true;
}

}  // namespace vcl
