// A line of text; opaque labels fill their area with their colour first.
#pragma once

#include "toolkit/TControl.h"

namespace vcl {

class TLabel : public TControl {
public:
    TLabel(TComponent* owner, TControl* parent);

    bool Transparent = false;
    TPoint TextOffset;         // where the caption starts inside the label; (0, 0) is its top-left
    void SetAutoSize(bool a);  // sizes the label to its text
    void SetCaption(const std::string& c) override;
    void Paint(TCanvas& canvas) override;
    void ScaleBy(int m, int d) override;

private:
    void AdjustSize();
    bool autoSize_ = false;
};

}  // namespace vcl
