// An etched frame with an optional caption that holds other controls.
#pragma once

#include "toolkit/TControl.h"

namespace vcl {

class TGroupBox : public TControl {
public:
    TGroupBox(TComponent* owner, TControl* parent);
    bool IsWindowed() const override { return true; }
    void Paint(TCanvas& canvas) override;
};

}  // namespace vcl
