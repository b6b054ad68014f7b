// A plain container with a centred caption and an optional raised bevel.
#pragma once

#include "toolkit/TControl.h"

namespace vcl {

enum class TBevelCut { bvNone, bvRaised, bvLowered };

class TPanel : public TControl {
public:
    TPanel(TComponent* owner, TControl* parent);
    TBevelCut BevelOuter = TBevelCut::bvRaised;
    bool IsWindowed() const override { return true; }
    void Paint(TCanvas& canvas) override;
};

}  // namespace vcl
