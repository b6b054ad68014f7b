// Breaking a line of text into rows of a given width, as the memo and the message box show it.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace vcl {

struct WrapRow {
    int start, end;  // characters of the line; end is where the row wraps, or the line's end
    bool wrapped;    // the next row goes on with the same line
};

// Rows of text (one line, no line break) no wider than width: a row ends after a blank (the
// blanks stay on the row they end, past its right edge) or beside a wide (CJK) character; a
// word longer than a row is cut where it overflows. Always at least one row.
std::vector<WrapRow> WrapLine(std::u32string_view text, int width, const std::function<int(char32_t)>& charWidth);

}  // namespace vcl
