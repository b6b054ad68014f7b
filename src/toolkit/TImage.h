// Shows a picture unscaled from its top-left corner. Its canvas is the picture's bitmap,
// made white at the image's size the first time it is drawn on.
#pragma once

#include "toolkit/TControl.h"
#include "toolkit/TPicture.h"

namespace vcl {

using TMouseEvent = std::function<void(TObject& sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject& sender, TShiftState shift, int x, int y)>;

// Observes its picture: a change repaints what it touched, an inversion goes to the screen.
class TImage : public TControl, private TCanvasObserver {
public:
    TImage(TComponent* owner, TControl* parent);

    TPicture Picture;
    TCanvas& Canvas();

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;

    void Paint(TCanvas& canvas) override;
    const plat::PixelBuffer* ShownPixels() const override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;

private:
    bool Inverting(const TRect& run) override;
    void Changed(const TRect& area) override;
};

}  // namespace vcl
