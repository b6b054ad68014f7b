// The one UTF-8 policy: each maximal part of a broken sequence reads as one U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "platform/Utf8.h"

namespace {

// One row of the decode table: what names the row in failure output through SCOPED_TRACE, bytes is
// the raw input and text the code points DecodeUtf8 must give back.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::u32string text;
};

// A broken part is the longest prefix that could still begin a valid sequence: E6 9C before 'a' is
// one such prefix and so one U+FFFD, while C0 AF has no valid prefix, so each byte becomes its own
// U+FFFD.
TEST(Utf8, DecodesValidTextAndReplacesEachBrokenPartOnce) {
    // clang-format off
    const DecodeCase cases[] = {
        {"ASCII", "ab", U"ab"},
        {"one of each length", "a\xC3\xA9\xE6\x9C\x80\xF0\x9F\x98\x80", U"a\u00E9\u6700\U0001F600"},
        {"the edges of Unicode", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", U"\uFFFF\U0010FFFF"},
        {"a byte that never starts a sequence", "a\xFF" "b", U"a\uFFFD" "b"},
        {"stray continuation bytes", "a\x80\x80", U"a\uFFFD\uFFFD"},
        {"cut off at the end", "ab\xC3", U"ab\uFFFD"},
        {"a three-byte sequence cut short", "\xE6\x9C" "a", U"\uFFFD" "a"},
        {"an overlong '/'", "\xC0\xAF" "a", U"\uFFFD\uFFFD" "a"},
        {"an overlong three-byte form", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"valid, then a bad byte", "\xE6\x9C\x80\xFE", U"\u6700\uFFFD"},
        {"a start cut short by another start", "\xE6\xC3\xA9", U"\uFFFD\u00E9"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plat::DecodeUtf8(c.bytes), c.text);
    }
}

TEST(Utf8, EncodesScalarValuesAndReplacesTheRest) {
    EXPECT_EQ(plat::EncodeUtf8(U"a\u00E9\u6700\U0001F600\U0010FFFF"),
              "a\xC3\xA9\xE6\x9C\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(plat::EncodeUtf8(std::u32string{0xD800, 'x', 0x110000}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

// Stepping back over a character lands where stepping forward started, broken bytes included.
TEST(Utf8, StepsBackOverWhatADecoderReadsAsOneCharacter) {
    // clang-format off
    const std::string samples[] = {
        "a\xC3\xA9\xE6\x9C\x80\xF0\x9F\x98\x80",
        "a\x80\x80\xC3",
        "\xE6\x9C" "a\xC0\xAF\xED\xA0\x80",
        "\xF0\x9F\x98\x80\x80\x80\x80\x80",
    };
    // clang-format on
    for (const std::string& s : samples) {
        // NextCodePoint moves i past one character, a broken part counting as one, so starts holds
        // each character's first byte; for "a\x80\x80\xC3" that is 0, 1, 2 and 3.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < s.size();) {
            starts.push_back(i);
            plat::NextCodePoint(s, i);
        }
        std::size_t at = s.size();
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            at = plat::PreviousCodePointStart(s, at);
            EXPECT_EQ(at, *it) << "in a sample of " << s.size() << " bytes";
        }
    }
}

}  // namespace
