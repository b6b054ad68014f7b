/*
 * A push button that paints itself and clicks on a mouse click, on Return and on its accelerator;
 * a click copies the button's ModalResult to its form.
 */
#include "toolkit/TButton.h"

#include "toolkit/Painters.h"

namespace vcl {

TButton::TButton(TComponent* owner, TControl* parent) : TButtonControl(owner, parent) { TabStop = true; }

void TButton::Paint(TCanvas& canvas) {
    TRect r{0, 0, Width(), Height()};
    const bool down = Down();
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(r);
    // The dark default outline is also drawn while the button has focus.
    PaintButtonFrame(canvas, r, down, Default || Focused());
    int tw = CaptionWidth(canvas, Caption()), th = canvas.TextHeight("Wg");
    // When pressed, the caption moves one pixel down and to the right.
    int tx = (Width() - tw) / 2 + (down ? 1 : 0), ty = (Height() - th) / 2 + (down ? 1 : 0);
    PaintCaption(canvas, tx, ty, Caption(), Enabled());
    // The focus rectangle is drawn only while the form is active.
    if (Focused() && Form()->Active()) PaintFocus(canvas, {4, 4, Width() - 4, Height() - 4});
}

bool TButton::KeyDown(std::uint32_t key, TShiftState shift) {
    if (key != plat::VK_RETURN) return TButtonControl::KeyDown(key, shift);
    Click();
    return true;
}

bool TButton::Accelerate(char32_t) {
    Click();
    return true;
}

void TButton::Click() {
    // The form is looked up before the click handler runs.
    TForm* form = Form();
    TControl::Click();
    // mrNone leaves the form's result unchanged.
    if (ModalResult != TModalResult::mrNone && form) form->ModalResult = ModalResult;
}

}  // namespace vcl
