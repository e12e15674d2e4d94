#include "platform/base/prompt.h"
#include "platform/base/strings.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Prompts, RecorderAnswersFromScriptThenFirstButton) {
    RecordingPrompts rec;
    rec.Answer(PromptAnswer::No);
    EXPECT_EQ(ShowMessage("a", "c", PromptButtons::YesNoCancel), PromptAnswer::No);
    EXPECT_EQ(ShowMessage("b", "c", PromptButtons::YesNoCancel), PromptAnswer::Yes);
    ASSERT_EQ(rec.shown().size(), 2u);
    EXPECT_EQ(rec.shown()[0].text, "a");
}

TEST(Prompts, RecorderRestoresPreviousService) {
    RecordingPrompts outer;
    {
        RecordingPrompts inner;
        ShowMessage("x");
        EXPECT_EQ(inner.shown().size(), 1u);
    }
    ShowMessage("y");
    ASSERT_EQ(outer.shown().size(), 1u);
    EXPECT_EQ(outer.shown()[0].text, "y");
}

TEST(Strings, TranslatedLookupAndUnknownNumber) {
    RegisterStrings({{900001, "Cannot open file."}});
    EXPECT_EQ(LoadTranslatedString(900001), "Cannot open file.");
    SetStringTranslator([](const std::string& s) { return "<" + s + ">"; });
    EXPECT_EQ(LoadTranslatedString(900001), "<Cannot open file.>");
    EXPECT_EQ(LoadTranslatedString(900002), "");
    SetStringTranslator({});
}

}  // namespace
}  // namespace platform
