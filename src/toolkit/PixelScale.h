// Pictures and marks made for 96 dpi, shown at a window's scale: by a whole factor where the
// scale is one (or nearly), else to the nearest size pixel by pixel; never smoothed.
#pragma once

#include <functional>

#include "platform/Platform.h"
#include "toolkit/TCanvas.h"

namespace vcl {

// The size that v pixels of a picture take at the scale m/d.
int PictureSize(int v, int m, int d);
// src at the scale m/d, each pixel taken from the nearest source pixel.
plat::PixelBuffer ScalePicture(const plat::PixelBuffer& src, int m, int d);
// Draws a w x h mark at (x, y) at the scale m/d: paint draws it at its own size on a scratch
// surface, whose pixels it leaves alone stay transparent.
void DrawScaledMark(TCanvas& canvas, int x, int y, int w, int h, int m, int d,
                    const std::function<void(TCanvas&)>& paint);

}  // namespace vcl
