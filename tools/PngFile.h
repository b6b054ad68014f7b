// PNG files for the tools: 0x00RRGGBB pixels in and out, or 0xAARRGGBB with alpha.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace tools {

bool WritePng(const std::string& path, const plat::PixelBuffer& picture, bool alpha = false);
// Reads a PNG as 0x00RRGGBB pixels; false when it is not one.
bool ReadPng(const std::string& path, plat::PixelBuffer& out);

}  // namespace tools
