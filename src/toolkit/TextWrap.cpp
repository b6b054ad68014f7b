#include "toolkit/TextWrap.h"

#include <algorithm>

namespace vcl {

namespace {

// Wide (CJK) characters may start a new row anywhere; other text breaks after a blank.
bool IsWide(char32_t ch) { return ch >= 0x2E80; }

}  // namespace

std::vector<WrapRow> WrapLine(std::u32string_view text, int width, const std::function<int(char32_t)>& charWidth) {
    std::vector<WrapRow> rows;
    const int end = static_cast<int>(text.size());
    auto at = [&](int i) { return text[static_cast<std::size_t>(i)]; };
    for (int start = 0;;) {
        int x = 0, i = start;
        while (i < end && x + charWidth(at(i)) <= width) x += charWidth(at(i++));
        if (i == end) {
            rows.push_back({start, end, false});
            return rows;
        }
        int cut;
        if (at(i) == U' ') {
            cut = i;
            while (cut < end && at(cut) == U' ') ++cut;
        } else {
            cut = i;
            while (cut > start && !(at(cut - 1) == U' ' || IsWide(at(cut - 1)) || IsWide(at(cut)))) --cut;
            if (cut == start) cut = std::max(i, start + 1);  // one long word: cut it where it overflows
        }
        if (cut == end) {
            rows.push_back({start, end, false});
            return rows;
        }
        rows.push_back({start, cut, true});
        start = cut;
    }
}

}  // namespace vcl
