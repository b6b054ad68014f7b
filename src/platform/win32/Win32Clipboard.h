// The system clipboard's formats as the program uses them: text as CF_UNICODETEXT, a picture
// as one CF_BITMAP (a device-dependent copy; Windows derives the DIB formats from it).
// The clipboard must be open, or its owner be answering WM_RENDERFORMAT.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace plat {

void PlaceClipboardText(const std::string& utf8);
bool PlaceClipboardBitmap(const PixelBuffer& picture);
bool ReadClipboardText(std::string& utf8);

}  // namespace plat
