// The BMP file of a 0x00RRGGBB picture at a screen's depth, one writer for the saved file and the
// clipboard: 14-byte file header, 40-byte information header, a colour table at 8 bits or fewer,
// rows bottom-up. 16 bits are 5-5-5; 24 and 32 bits blue, green, red (and a zero byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Platform.h"

namespace plat {

using ByteSink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

// The depth a file is written at: 1, 4, 8, 16 and 24 as they are, anything else as 32.
int BmpDepth(int bitsPerPixel);

// Hands the file to sink in pieces of about a megabyte, so a large picture needs no second
// copy of its size; nothing for a picture without pixels. At 8 bits or fewer each pixel takes
// the nearest palette entry, and the table is the palette, filled up with black.
void WriteBmp(const PixelBuffer& picture, int bitsPerPixel, const std::vector<std::uint32_t>& palette,
              const ByteSink& sink);
std::vector<std::uint8_t> BmpFile(const PixelBuffer& picture, int bitsPerPixel,
                                  const std::vector<std::uint32_t>& palette);

}  // namespace plat
