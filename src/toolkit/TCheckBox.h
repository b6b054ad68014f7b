// A check box with its caption to the right; a click or Space toggles it.
#pragma once

#include "toolkit/TButtonControl.h"

namespace vcl {

class TCheckBox : public TButtonControl {
public:
    TCheckBox(TComponent* owner, TControl* parent);

    bool Checked() const { return checked_; }
    void SetChecked(bool c);  // runs OnClick when the state changes, as the class library does

    void Paint(TCanvas& canvas) override;
    bool Accelerate(char32_t letter) override;

protected:
    void Pushed() override { SetChecked(!checked_); }

private:
    bool checked_ = false;
};

}  // namespace vcl
