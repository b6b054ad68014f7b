#include <gtest/gtest.h>

#include "toolkit/Exceptions.h"

namespace {

struct TextCase {
    const char* message;
    const char* shown;
};

class ErrorBoxText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxText, APeriodIsAddedUnlessTheLastCharacterIsAtOrBelowThePeriod) {
    EXPECT_EQ(vcl::ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ErrorBoxText,
    ::testing::Values(TextCase{"Cannot open clipboard", "Cannot open clipboard."}, TextCase{"", ""},
                      TextCase{"Done.", "Done."}, TextCase{"Really!", "Really!"}, TextCase{"(see above)", "(see above)"},
                      TextCase{"a,", "a,"}, TextCase{"a-", "a-"}, TextCase{"trailing ", "trailing "},
                      TextCase{"slash/", "slash/."}, TextCase{"digit 0", "digit 0."}, TextCase{"colon:", "colon:."},
                      TextCase{"中文", "中文."}, TextCase{"é", "é."}));

}  // namespace
