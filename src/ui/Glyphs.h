// The program's own pictures: the speed-button glyphs, the window icon and the About window's
// stamp. Pixels are 0xAARRGGBB; each is built once and lives as long as the program.
#pragma once

#include "platform/Platform.h"

namespace ui {

const plat::PixelBuffer& CaptureGlyph();  // 16x16: a monitor with a capture emblem
const plat::PixelBuffer& SaveGlyph();     // 16x16: a floppy disk
const plat::PixelBuffer& SaveGlyphDisabled();
const plat::PixelBuffer& HelpGlyph();  // 16x16: a speech bubble with a question mark
const plat::PixelBuffer& HelpGlyphDisabled();
const plat::PixelBuffer& AppIcon();       // 32x32: a pipette over a colour chip
const plat::PixelBuffer& AppIconSmall();  // 16x16
// The same design drawn from shapes at SIZE x SIZE with smooth edges, for the sizes at which
// the 32-pixel one would show its pixels (a menu, a software centre).
plat::PixelBuffer AppIconDrawn(int size);
const plat::PixelBuffer& StampPicture();  // 32x32: a green postage stamp

}  // namespace ui
