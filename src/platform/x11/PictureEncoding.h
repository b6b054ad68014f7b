// The clipboard's picture formats: a PNG file and a BMP file of a 0x00RRGGBB picture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace plat {

std::vector<unsigned char> EncodePng(const PixelBuffer& picture);  // empty when encoding failed
// 16 bits as 5-6-5 bit fields, 32 bits as is, anything else as 24 bits.
std::vector<unsigned char> EncodeBmp(const PixelBuffer& picture, int bitsPerPixel);

}  // namespace plat
