// The bounds of every clipboard transfer, whatever desktop carries it: a reader that stalls
// loses its transfer and holds up nobody, and a paste never waits or grows without end.
#pragma once

#include <chrono>
#include <cstddef>

namespace plat {

inline constexpr auto kClipboardPieceTimeout = std::chrono::seconds(60);   // each piece to a reader
inline constexpr auto kClipboardReadTimeout = std::chrono::seconds(10);    // a whole paste
inline constexpr std::size_t kClipboardReadLimit = std::size_t(16) << 20;  // bytes of text a paste takes
// The bytes that all transfers to readers may hold together, each shared file counted once.
inline constexpr std::size_t kClipboardTransferMemory = std::size_t(192) << 20;

}  // namespace plat
