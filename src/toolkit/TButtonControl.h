// What a push button, a check box and a radio button share: a left press let go over the
// control, or Space pressed and let go while it has the focus, pushes it.
#pragma once

#include "toolkit/TControl.h"

namespace vcl {

class TButtonControl : public TControl {
public:
    using TControl::TControl;

    bool IsWindowed() const override { return true; }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;
    bool KeyUp(std::uint32_t key, TShiftState shift) override;

protected:
    virtual void Pushed() = 0;  // a button clicks, a check box toggles, a radio button checks
    bool Down() const { return (pressed_ && MouseInside()) || spaceDown_; }  // held in
    bool ShowsFocusCue() const;  // focused, in the active form, which shows focus cues

private:
    bool pressed_ = false;
    bool spaceDown_ = false;
};

}  // namespace vcl
