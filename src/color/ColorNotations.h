// The five texts the probe shows for a screen colour and a pointer position: HTML, name,
// decimal RGB, Delphi notation and the position. Pure computation, no window or screen code.
#pragma once

#include <cstdint>
#include <string>

namespace color {

// 0x00BBGGRR, red in the low byte, as read from a screen pixel.
using COLORREF = std::uint32_t;

std::string HexPair(std::uint8_t v);
std::string ColorToHtml(COLORREF c);
std::string ColorToRgbText(COLORREF c);
std::string ColorToDelphiText(COLORREF c);
std::string ColorToNameText(const std::string& delphiText);
std::string PointToText(std::int32_t x, std::int32_t y);

}  // namespace color
