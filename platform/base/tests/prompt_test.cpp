// The prompt service's recorder, and the string tables: translated lookups, FillMessage that
// never reads the text as a format and fills in order, and library texts standing in.
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Prompts, RecorderAnswersFromScriptThenFirstButton) {
    // Constructing the recorder installs it as the prompt service, so the ShowMessage calls below
    // reach it and return at once.
    RecordingPrompts rec;
    rec.Answer(PromptAnswer::No);
    EXPECT_EQ(ShowMessage("a", "c", PromptButtons::YesNoCancel), PromptAnswer::No);
    // The one scripted answer is used up, so the reply is the first button of YesNoCancel. Both
    // prompts are recorded, scripted or not.
    EXPECT_EQ(ShowMessage("b", "c", PromptButtons::YesNoCancel), PromptAnswer::Yes);
    ASSERT_EQ(rec.shown().size(), 2u);
    EXPECT_EQ(rec.shown()[0].text, "a");
}

TEST(Prompts, RecorderRestoresPreviousService) {
    RecordingPrompts outer;
    {
        // Recorders nest: the inner one takes over while it lives and its destructor hands back to
        // the outer, so they must end in reverse order.
        RecordingPrompts inner;
        ShowMessage("x");
        EXPECT_EQ(inner.shown().size(), 1u);
    }
    ShowMessage("y");
    // Holds "y" alone, as "x" went to the inner recorder.
    ASSERT_EQ(outer.shown().size(), 1u);
    EXPECT_EQ(outer.shown()[0].text, "y");
}

TEST(Strings, TranslatedLookupAndUnknownNumber) {
    // Nothing here takes a registered table out again, so tests in this program use numbers of
    // their own to keep out of each other's way.
    RegisterStrings({{900001, "Cannot open file."}});
    EXPECT_EQ(LoadTranslatedString(900001), "Cannot open file.");
    SetStringTranslator([](const std::string& s) { return "<" + s + ">"; });
    EXPECT_EQ(LoadTranslatedString(900001), "<Cannot open file.>");
    // An unknown number gives an empty text, not "<>": the translator is not applied to it.
    EXPECT_EQ(LoadTranslatedString(900002), "");
    // The translator is shared by the whole process; left in place it would put brackets around
    // the texts of later tests.
    SetStringTranslator({});
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(Strings, FillMessageNeverTreatsTheTextAsAFormat) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The argument contains "%d" itself and must come out unchanged, so inserted text is not
    // scanned again. One argument fills one "%s" and the second stays. "%%" becomes "%", and other
    // places, even a lone "%" at the end, are copied as they are.
    const Case cases[] = {
        {"'%s'\nCannot open file.", "'a%d.txt'\nCannot open file."},
        {"%s and %s", "a%d.txt and %s"},
        {"100%% of %s", "100% of a%d.txt"},
        {"no argument %d %n", "no argument %d %n"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillMessage(c.text, "a%d.txt"), c.expected) << c.text;
}

TEST(Strings, FillMessageTakesArgumentsInOrder) {
    EXPECT_EQ(FillMessage("Pair:%s - %s", {"L1", "R%s"}), "Pair:L1 - R%s");
    // Places without an argument stay visible in the result.
    EXPECT_EQ(FillMessage("%s %s %s", {"a", "b"}), "a b %s");
    // "%%" is reduced even when there is nothing to fill in.
    EXPECT_EQ(FillMessage("100%% %s", {}), "100% %s");
}

TEST(Strings, FillNumbersFormatsOnlyFloatingPointPlaces) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Places of other kinds use up no number, so after "%s %d %n %p" the "%f" still gets 1.5. A
    // fourth "%f" has no number left and stays. -2.25 is exact in binary and its tie goes to the
    // even digit, hence -2.2e+00, padded on the right to width 10.
    const Case cases[] = {
        {"ANGLE %.3lf, %.3lf, %.3lf", "ANGLE 1.500, -2.250, 360.000"},
        {"SCALE %g", "SCALE 1.5"},
        {"%8.2f|%-10.1e|", "    1.50|-2.2e+00  |"},
        {"%s %d %n %p %f", "%s %d %n %p 1.500000"},  // only the number place is filled
        {"100%% %f %f %f %f", "100% 1.500000 -2.250000 360.000000 %f"},
        {"%.99f", "1.50000000000000000000"},  // precision capped at 20
        {"trailing %", "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillNumbers(c.text, {1.5, -2.25, 360.0}), c.expected) << c.text;
}

TEST(Strings, LibraryTextsStandInOnlyForNumbersNoTableHas) {
    static constexpr StringEntry kDefaults[] = {
        {900101, "'%s'\nCannot open file."},
        {900102, "Library text"},
    };
    // Registered under a number the defaults also have, so the next lookups show which one wins.
    RegisterStrings({{900102, "Program text"}});
    EXPECT_EQ(LoadString(900101, kDefaults), "'%s'\nCannot open file.");
    EXPECT_EQ(LoadString(900102, kDefaults), "Program text");
    // A table registered later still wins, and the language file translates both.
    RegisterStrings({{900101, "Table text"}});
    SetStringTranslator([](const std::string& s) { return "<" + s + ">"; });
    // The same number gave the library text a moment ago: tables are consulted at each lookup, and
    // the defaults come into play when no table has the number.
    EXPECT_EQ(LoadString(900101, kDefaults), "<Table text>");
    SetStringTranslator({});
    // Neither a table nor the defaults have this number, which gives an empty text and no error.
    EXPECT_EQ(LoadString(900103, kDefaults), "");
}

}  // namespace
}  // namespace platform
