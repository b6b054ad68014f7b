// UTF-8 to code points and back. A broken sequence (cut off, overlong, a surrogate, past
// Unicode, or a stray byte) decodes to one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace plat {

inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    for (char32_t cp : s) AppendUtf8(out, cp);
    return out;
}

inline std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        std::size_t used = 1;
        while (used < static_cast<std::size_t>(len) && i + used < s.size() &&
               (static_cast<unsigned char>(s[i + used]) & 0xC0) == 0x80)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + used++]) & 0x3F);
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        bool ok = len > 0 && used == static_cast<std::size_t>(len) && cp >= kMin[len] && cp <= 0x10FFFF &&
                  (cp < 0xD800 || cp > 0xDFFF);
        out += ok ? cp : U'\uFFFD';
        i += used;
    }
    return out;
}

}  // namespace plat
