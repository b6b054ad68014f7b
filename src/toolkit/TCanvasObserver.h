// What a canvas tells about its pixels, all in target pixels, to the one object that holds
// them or shows them: a bitmap for its canvas, a control for its picture's bitmap.
#pragma once

#include "toolkit/Graphics.h"

namespace vcl {

class TCanvasObserver {
public:
    virtual ~TCanvasObserver() = default;

    // Before a drawing operation touches the pixels, with the area that it writes whole without
    // reading, if any: a bitmap takes its shared pixels for itself there, and may point the
    // canvas at the new ones with SetTarget.
    virtual void Changing(const TRect& overwritten) { (void)overwritten; }
    // Before the pixels are read (GetPixel, or the canvas as a copy's source).
    virtual void Reading() {}
    // Before the pen inverts a whole straight run of pixels (pmNot): true when the screen
    // already shows them inverted.
    virtual bool Inverting(const TRect& run) { return (void)run, false; }
    // After each drawing operation that changed pixels (lines, outlines, fills, text, copies),
    // and after a bitmap or a picture changed as a whole: where pixels may have changed, less
    // what Inverting has shown already.
    virtual void Changed(const TRect& area) { (void)area; }
};

}  // namespace vcl
