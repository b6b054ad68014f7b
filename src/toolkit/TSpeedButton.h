// A flat speed button: a glyph (normal and disabled) or a caption; a raised frame while the
// pointer is over it, a sunken one while it is pressed. It never takes the focus.
#pragma once

#include "platform/Platform.h"
#include "toolkit/TControl.h"

namespace vcl {

class TSpeedButton : public TControl {
public:
    TSpeedButton(TComponent* owner, TControl* parent);

    bool Flat = true;
    plat::PixelBuffer Glyph;          // 0xAARRGGBB
    plat::PixelBuffer GlyphDisabled;  // empty: drawn from Glyph in grey

    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    bool Down() const { return down_; }

private:
    bool down_ = false;
    bool tracking_ = false;
};

// Draws an ARGB image at (x, y), opaque pixels only; disabled images are drawn embossed.
void DrawGlyph(TCanvas& canvas, int x, int y, const plat::PixelBuffer& glyph);

}  // namespace vcl
