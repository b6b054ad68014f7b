// UTF-8 to code points and back, the one decoder and encoder of the program.
// Invalid bytes: each maximal part of a broken sequence becomes one U+FFFD, as the Unicode
// standard recommends and browsers do. A byte that cannot start a sequence (80-C1, F5-FF) is
// one U+FFFD; a valid start followed by fewer valid continuation bytes than it needs (cut
// off, an overlong form, a surrogate, past U+10FFFF) is one U+FFFD for the start and the
// continuation bytes that were still possible, and decoding goes on at the first byte that
// did not fit. Encoding writes a surrogate or a value past U+10FFFF as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at s[i] (i < s.size()); moves i past the bytes it took.
inline char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const unsigned lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the next byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong below U+10000
        if (lead == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return kReplacementCharacter;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return kReplacementCharacter;
        const unsigned b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) return kReplacementCharacter;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

// Where the code point that ends at s[at] starts (at > 0): the step back over one character,
// as NextCodePoint would have read it.
inline std::size_t PreviousCodePointStart(std::string_view s, std::size_t at) {
    std::size_t start = at;
    for (int back = 0; start > 0 && back < 4; ++back)
        if ((static_cast<unsigned char>(s[--start]) & 0xC0) != 0x80) break;
    std::size_t end = start;
    NextCodePoint(s, end);
    return end == at ? start : at - 1;
}

inline void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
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
    for (std::size_t i = 0; i < s.size();) out += NextCodePoint(s, i);
    return out;
}

}  // namespace plat
