// The clipboard's picture formats: a PNG file and a BMP file of a 0x00RRGGBB picture, and
// the PNG read back (the keeper holds its picture only as PNG).
#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "platform/Platform.h"

namespace plat {

// Empty when encoding failed or was stopped.
std::vector<unsigned char> EncodePng(const PixelBuffer& picture, std::stop_token stop = {});
PixelBuffer DecodePng(const std::vector<unsigned char>& file);  // empty when it is no PNG
// The same file as a saved picture of that depth and palette gives (platform/bmp/BmpWriter.h).
std::vector<unsigned char> EncodeBmp(const PixelBuffer& picture, int bitsPerPixel,
                                     const std::vector<std::uint32_t>& palette);

}  // namespace plat
