// A rectangle drawn with a pen and a brush; changing either repaints only when it differs.
#pragma once

#include "toolkit/TControl.h"

namespace vcl {

class TShape : public TControl {
public:
    TShape(TComponent* owner, TControl* parent);

    TColor BrushColor() const { return brush_.Color; }
    void SetBrushColor(TColor c);
    void SetBrushStyle(TBrushStyle s);
    TPen Pen;

    void Paint(TCanvas& canvas) override;

private:
    TBrush brush_;
};

}  // namespace vcl
