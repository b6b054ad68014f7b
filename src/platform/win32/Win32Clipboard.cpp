/*
 * Moves text and pictures to and from the system clipboard, which must already be open. Text is
 * converted to UTF-16 in movable global memory; a picture becomes a bitmap compatible with the
 * screen, filled from its pixels. Reading text copies the clipboard's UTF-16 up to its terminator.
 */
#include "platform/win32/Win32Clipboard.h"

#include <cstring>

#include "platform/win32/DibSection.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

namespace plat {

void PlaceClipboardText(const std::string& utf8) {
    const std::wstring text = ToWide(utf8);
    // One character more for the terminating zero that c_str provides.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!mem) return;
    void* p = GlobalLock(mem);
    if (!p) {
        GlobalFree(mem);
        return;
    }
    std::memcpy(p, text.c_str(), bytes);
    GlobalUnlock(mem);
    // Once placed, the memory belongs to the clipboard.
    if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
}

bool PlaceClipboardBitmap(const PixelBuffer& picture) {
    if (picture.Empty()) return false;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    bool placed = false;
    if (bitmap) {
        const BITMAPINFO bi = TopDownInfo(picture.width, picture.height);
        placed = SetDIBits(screen, bitmap, 0, static_cast<UINT>(picture.height), picture.pixels.data(), &bi,
                           DIB_RGB_COLORS) == picture.height &&
                 SetClipboardData(CF_BITMAP, bitmap);
        if (!placed) DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
    return placed;
}

bool ReadClipboardText(std::string& utf8) {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return false;
    const auto* p = static_cast<const wchar_t*>(GlobalLock(data));
    if (!p) return false;
    // The scan stops at the first zero or at the end of the block, so text with no terminator is
    // never read beyond its memory.
    const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
    std::size_t n = 0;
    while (n < limit && p[n]) ++n;
    utf8 = FromWide({p, n});
    GlobalUnlock(data);
    return true;
}

}  // namespace plat
