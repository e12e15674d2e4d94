#include "platform/base/text.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/base/temp.h"

namespace platform {
namespace {

// CP932 bytes: ideographic space, "日本" (Japan), "表" whose trail byte is '\\',
// "ア" whose trail byte is 'A'.
const std::string kIdeoSpace = "\x81\x40";
const std::string kNihon = "\x93\xFA\x96\x7B";
const std::string kHyo = "\x95\x5C";
const std::string kKatakanaA = "\x83\x41";

// The German locale, whose decimal separator is a comma. Where the system has not generated
// it, it is made from the locale sources into `folder` (no root needed) and found there.
locale_t DecimalCommaLocale(const ScopedTempFolder& folder) {
    if (locale_t l = ::newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr))
        return l;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder / "de_DE.UTF-8" + "' >/dev/null 2>&1";
    // localedef warns with status 1 about some locale sources but still writes the locale.
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return nullptr;
    const char* saved = std::getenv("LOCPATH");
    const std::string old = saved ? saved : "";
    ::setenv("LOCPATH", folder.path().c_str(), 1);
    locale_t l = ::newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    if (saved)
        ::setenv("LOCPATH", old.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    return l;
}

TEST(CodePage, JapaneseRoundTripsThroughUtf8AndUtf16) {
    struct Case {
        std::string cp932;
        std::string utf8;
    };
    const Case cases[] = {
        {kIdeoSpace, "\xE3\x80\x80"},
        {kNihon, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"A" + kIdeoSpace + kHyo + "1.5",
         "A\xE3\x80\x80\xE8\xA1\xA8"
         "1.5"},
        {"", ""},
        {"plain ascii", "plain ascii"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodePageToUtf8(c.cp932), c.utf8);
        EXPECT_EQ(Utf8ToCodePage(c.utf8), c.cp932);
        std::u16string wide = CodePageToUtf16(c.cp932);
        EXPECT_EQ(Utf16ToCodePage(wide), c.cp932);
        EXPECT_EQ(Utf16ToUtf8(wide), c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), wide);
    }
    EXPECT_EQ(CodePageToUtf16(kIdeoSpace), u"\u3000");
    // What the code page cannot hold becomes '?', and a cut sequence is replaced.
    EXPECT_EQ(Utf8ToCodePage("a\xF0\x9F\x98\x80z"), "a?z");
    EXPECT_EQ(CodePageToUtf8("ab\x93"), "ab\xEF\xBF\xBD");
}

TEST(Characters, LeadBytesStepAndFind) {
    std::string s = "a" + kHyo + "\\b" + kNihon;
    EXPECT_EQ(CharLength(s, 0), 1u);
    EXPECT_EQ(CharLength(s, 1), 2u);
    EXPECT_EQ(NextChar(s, 1), 3u);
    EXPECT_EQ(PrevChar(s, 3), 1u);
    EXPECT_EQ(PrevChar(s, 4), 3u);
    EXPECT_EQ(Find(s, '\\'), 3u);  // not the trail byte at 2
    EXPECT_EQ(ReverseFind(kHyo + "dir" + kHyo, '\\'), std::string::npos);
    EXPECT_EQ(ReverseFind("C:\\a\\" + kHyo, '\\'), 4u);
    EXPECT_EQ(Find(s, "\\b"), 3u);
    EXPECT_EQ(Replace(kHyo + "\\x", "\\", "/"), kHyo + "/x");
    // A lone lead byte at the end counts as one character.
    EXPECT_EQ(CharLength("\x93", 0), 1u);
}

TEST(Characters, TrimNeverSplitsADoubleByteCharacter) {
    struct Case {
        std::string in;
        std::string targets;  // empty: white space
        std::string both, left, right;
    };
    const Case cases[] = {
        {"  " + kNihon + " \t\r\n", "", kNihon, kNihon + " \t\r\n", "  " + kNihon},
        {kIdeoSpace + "x" + kIdeoSpace, "", kIdeoSpace + "x" + kIdeoSpace,
         kIdeoSpace + "x" + kIdeoSpace, kIdeoSpace + "x" + kIdeoSpace},
        {"\\\\" + kHyo, "\\", kHyo, kHyo, "\\\\" + kHyo},
        {"\\" + kHyo + "\\", "\\", kHyo, kHyo + "\\", "\\" + kHyo},
        {"@" + kIdeoSpace, "@", kIdeoSpace, kIdeoSpace, "@" + kIdeoSpace},
        {"   ", "", "", "", ""},
    };
    for (const auto& c : cases) {
        if (c.targets.empty()) {
            EXPECT_EQ(Trim(c.in), c.both);
            EXPECT_EQ(TrimLeft(c.in), c.left);
            EXPECT_EQ(TrimRight(c.in), c.right);
        } else {
            EXPECT_EQ(Trim(c.in, c.targets), c.both);
            EXPECT_EQ(TrimLeft(c.in, c.targets), c.left);
            EXPECT_EQ(TrimRight(c.in, c.targets), c.right);
        }
    }
}

TEST(Characters, CaseFoldingIsAsciiOnlyAndSkipsTrailBytes) {
    EXPECT_EQ(MakeLower("ABC" + kKatakanaA + "Z"), "abc" + kKatakanaA + "z");
    EXPECT_EQ(MakeUpper("abc" + kKatakanaA + "\xE4"), "ABC" + kKatakanaA + "\xE4");
    EXPECT_EQ(CompareNoCase("Scan.CMR", "scan.cmr"), 0);
    EXPECT_TRUE(EqualsNoCase(kKatakanaA + "x", kKatakanaA + "X"));
    EXPECT_FALSE(EqualsNoCase(kKatakanaA, "\x83\x61"));  // trail 'A' is not 'a'
    EXPECT_LT(CompareNoCase("abc", "abd"), 0);
    EXPECT_GT(CompareNoCase("ab\x90", "abz"), 0);  // bytes compare unsigned
    EXPECT_LT(CompareNoCase("ab", "abc"), 0);
}

TEST(Numbers, FormatAndParseInTheCLocale) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {Format("%lf", 1.5), "1.500000"},
        {Format("%.4lf", -0.00005), "-0.0001"},
        {Format("%20.10lf", 3.25), "        3.2500000000"},
        {Format("%le", 1234.5), "1.234500e+03"},
        {Format("%.1le", 0.0), "0.0e+00"},
        {Format("%d%c", 12, 'x'), "12x"},
        {Format("%s~%s.%d.tmp", "a", "b", 3), "a~b.3.tmp"},
        {Format("%s", std::string(2000, 'q').c_str()), std::string(2000, 'q')},
        {Format("%04d.%02d.%02d", 2024, 3, 9), "2024.03.09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);

    // A process locale with a decimal comma must not leak into files.
    ScopedTempFolder locales("locale");
    locale_t comma = DecimalCommaLocale(locales);
    ASSERT_TRUE(comma) << "no de_DE.UTF-8 locale, and localedef could not make one";
    {
        locale_t old = ::uselocale(comma);
        EXPECT_EQ(Format("%.2lf", 2.5), "2.50");
        EXPECT_DOUBLE_EQ(AtoF("2.5"), 2.5);
        EXPECT_DOUBLE_EQ(StrToD("2.5", nullptr), 2.5);
        double v = 0;
        EXPECT_EQ(ScanF("2.5", "%lf", &v), 1);
        EXPECT_EQ(v, 2.5);
        ::uselocale(old);
        ::freelocale(comma);
    }

    const struct {
        const char* text;
        double value;
    } numbers[] = {
        {"  -12.5e1xyz", -125.0},
        {"abc", 0.0},
        {"", 0.0},
        {"+.5", 0.5},
        {"7.", 7.0},
        {"1e", 1.0},
        {"2e+", 2.0},
        {"3E-2x", 0.03},
        {".", 0.0},
        {"-", 0.0},
        {"0x10", 0.0},
        {"nan", 0.0},
        {"inf", 0.0},
        {"-INFINITY", 0.0},
        {"\t\n 42", 42.0},
        {"1,5", 1.0},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(AtoF(c.text), c.value) << c.text;
    EXPECT_EQ(AtoI("42 rest"), 42);
    EXPECT_EQ(AtoI("x"), 0);
    char* end = nullptr;
    const char* text = "3.5 4";
    EXPECT_DOUBLE_EQ(StrToD(text, &end), 3.5);
    EXPECT_EQ(end, text + 3);

    char name[256] = {};
    double x = 0, y = 0;
    EXPECT_EQ(ScanF("P1 1.25 -2e3 tail", "%255s %lf %lf", name, &x, &y), 3);
    EXPECT_STREQ(name, "P1");
    EXPECT_DOUBLE_EQ(x, 1.25);
    EXPECT_DOUBLE_EQ(y, -2000.0);
}

}  // namespace
}  // namespace platform
