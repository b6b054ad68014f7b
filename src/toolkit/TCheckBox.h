// A check box with its caption to the right; a click or Space toggles it.
#pragma once

#include "toolkit/TControl.h"

namespace vcl {

class TCheckBox : public TControl {
public:
    TCheckBox(TComponent* owner, TControl* parent);

    bool Checked() const { return checked_; }
    void SetChecked(bool c);  // runs OnClick when the state changes, as the class library does

    bool IsWindowed() const override { return true; }
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;
    bool KeyUp(std::uint32_t key, TShiftState shift) override;
    bool Accelerate(char32_t letter) override;

private:
    bool checked_ = false;
    bool pressed_ = false;
};

}  // namespace vcl
