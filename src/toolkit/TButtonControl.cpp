/*
 * Turns left presses and Space into a push. MouseDown and KeyDown only mark the control as held
 * and repaint it, and the matching MouseUp or KeyUp clears that mark and calls Pushed. A release
 * without its own press does nothing.
 */
#include "toolkit/TButtonControl.h"

#include "toolkit/TForm.h"

namespace vcl {

void TButtonControl::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft) return;
    pressed_ = true;
    Invalidate();
}

void TButtonControl::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    if (button != TMouseButton::mbLeft || !pressed_) return;
    pressed_ = false;
    Invalidate();
    // A press let go outside the control is dropped without a push.
    if (TRect{0, 0, Width(), Height()}.Contains({x, y})) Pushed();
}

bool TButtonControl::KeyDown(std::uint32_t key, TShiftState) {
    if (key != plat::VK_SPACE) return false;
    spaceDown_ = true;
    Invalidate();
    return true;
}

bool TButtonControl::KeyUp(std::uint32_t key, TShiftState) {
    if (key != plat::VK_SPACE || !spaceDown_) return false;
    spaceDown_ = false;
    Invalidate();
    Pushed();
    return true;
}

bool TButtonControl::ShowsFocusCue() const { return Focused() && Form()->Active() && Form()->ShowFocusCues(); }

}  // namespace vcl
