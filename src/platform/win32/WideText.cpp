/*
 * Converts between UTF-8 and UTF-16 for the wide Win32 calls, decoding and encoding UTF-8 through
 * DecodeUtf8 and AppendUtf8, and turns a system error code into UTF-8 text.
 */
#include "platform/win32/WideText.h"

#include "platform/Utf8.h"
#include "platform/win32/WinApi.h"

namespace plat {

std::wstring ToWide(std::string_view utf8) {
    std::wstring out;
    for (char32_t cp : DecodeUtf8(utf8)) {
        // A code point above the BMP becomes a surrogate pair: U+1F600 leaves 0xF600, giving high
        // 0xD83D and low 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    }
    return out;
}

std::string FromWide(std::wstring_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        // A high surrogate forms a pair only when a low one follows, and the index then also steps
        // over the low unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = U'\uFFFD';
        }
        AppendUtf8(out, u);
    }
    return out;
}

std::string SystemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // When formatting fails, n is 0 and the text is empty.
    std::wstring text(buffer ? buffer : L"", n);
    if (buffer) LocalFree(buffer);
    return FromWide(text);
}

}  // namespace plat
