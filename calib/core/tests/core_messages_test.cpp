// Lensfit's core messages come through the language table, never as a printf format.
#include "calib/core/core_messages.h"

#include <gtest/gtest.h>

#include "platform/base/strings.h"

namespace lensfit {
namespace {

// Checks that message arguments are inserted by plain substitution and that texts pass through a
// replaceable translator. FillMessage fills the first %s, turns %% into %, and leaves other
// conversions as text, so a faulty translation cannot read arguments that were not passed.
TEST(LensfitMessages, TranslatedTextIsNeverUsedAsAFormat) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[%s] Failed to read file.", "[a%b.cmr] Failed to read file."},
        {"%s %s", "a%b.cmr %s"},  // one argument fills one place
        {"100%% [%s]", "100% [a%b.cmr]"},
        {"%d %n [%s]", "%d %n [a%b.cmr]"},  // other conversions stay text
        {"no place", "no place"},
        {"trailing %", "trailing %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FillMessage(c.text, "a%b.cmr"), c.expected);
}

TEST(LensfitMessages, TextsComeThroughTheLanguageTableWithBuiltInFallbacks) {
    EXPECT_EQ(platform::LoadString(kMsgCalculationError, kCoreTexts), "Calculation Error.");
    EXPECT_EQ(platform::LoadString(kMsgFileAccessError, kCoreTexts), "[%s] \nFile access error.");
    // The angle brackets make it visible that the text went through the translator.
    platform::SetStringTranslator([](const std::string& s) { return "<" + s + ">"; });
    platform::RegisterStrings({{kMsgFailedToReadFile, "[%s] Failed to read file."}});
    EXPECT_EQ(platform::LoadString(kMsgFailedToReadFile, kCoreTexts),
              "<[%s] Failed to read file.>");
    // The translator outlives the test, so it is cleared to keep later tests from getting
    // bracketed texts.
    platform::SetStringTranslator({});
}

}  // namespace
}  // namespace lensfit
