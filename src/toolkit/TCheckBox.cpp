#include "toolkit/TCheckBox.h"

#include "toolkit/Painters.h"
#include "toolkit/TForm.h"

namespace vcl {

TCheckBox::TCheckBox(TComponent* owner, TControl* parent) : TButtonControl(owner, parent) { TabStop = true; }

void TCheckBox::SetChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    Invalidate();
    Click();
}

void TCheckBox::Paint(TCanvas& canvas) {
    int box = 13;
    int top = (Height() - box) / 2;
    PaintCheckBox(canvas, {0, top, box, top + box}, checked_, Enabled());
    PaintBoxCaption(canvas, box + 4, Width(), Height(), Caption(), Enabled(), ShowsFocusCue());
}

bool TCheckBox::Accelerate(char32_t) {
    SetFocus();
    SetChecked(!checked_);
    return true;
}

}  // namespace vcl
