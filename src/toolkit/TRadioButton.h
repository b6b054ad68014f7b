// A radio button: the radio buttons of one parent form a group in which one is checked;
// only the checked one is a tab stop, and the arrow keys move the check within the group.
#pragma once

#include "toolkit/TButtonControl.h"

namespace vcl {

class TRadioButton : public TButtonControl {
public:
    TRadioButton(TComponent* owner, TControl* parent);

    bool Checked() const { return checked_; }
    void SetChecked(bool c);

    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    bool KeyDown(std::uint32_t key, TShiftState shift) override;
    bool Accelerate(char32_t letter) override;

protected:
    void Pushed() override { SetChecked(true); }

private:
    std::vector<TRadioButton*> Group() const;
    bool checked_ = false;
};

}  // namespace vcl
