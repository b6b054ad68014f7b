/*
 * Checks vcl::ErrorBoxText through one parameterised case per kind of last character, pairing each
 * message with the text expected back. A period is appended after a letter, digit, slash, colon or
 * non-ASCII character. Nothing is added to an empty message or to one ending in a period,
 * exclamation mark, parenthesis, comma, hyphen or blank.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/Exceptions.h"

namespace {

struct TextCase {
    const char* name;  // of the message's last character
    const char* message;
    const char* shown;
};
// Prints the message in quotes, so a failure shows its exact input, trailing blank included.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class ErrorBoxText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxText, APeriodIsAddedUnlessTheLastCharacterIsAtOrBelowThePeriod) {
    EXPECT_EQ(vcl::ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ErrorBoxText,
    ::testing::Values(TextCase{"letter", "Cannot open clipboard", "Cannot open clipboard."}, TextCase{"empty", "", ""},
                      TextCase{"period", "Done.", "Done."}, TextCase{"exclamation_mark", "Really!", "Really!"},
                      TextCase{"parenthesis", "(see above)", "(see above)"}, TextCase{"comma", "a,", "a,"},
                      TextCase{"hyphen", "a-", "a-"}, TextCase{"blank", "trailing ", "trailing "},
                      TextCase{"slash", "slash/", "slash/."}, TextCase{"digit", "digit 0", "digit 0."},
                      TextCase{"colon", "colon:", "colon:."}, TextCase{"double_byte", "中文", "中文."},
                      TextCase{"accented_letter", "é", "é."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
