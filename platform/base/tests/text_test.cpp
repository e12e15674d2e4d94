// Code-page text: Japanese CP932 round trips through UTF-8 and UTF-16 (trail bytes that look
// like '\' or 'A'), writers that refuse what the code page cannot hold, byte limits, UTF-8
// stepping and trimming, ASCII-only case folding and C-locale numbers; text files written in
// the code page whole or not at all.
#include "platform/base/text.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "platform/base/text_file.h"

namespace platform {
namespace {

// CP932 bytes and their UTF-8: ideographic space, "日本" (Japan), "表" whose CP932 trail
// byte is '\\', "ア" whose CP932 trail byte is 'A'.
const std::string kSjisIdeoSpace = "\x81\x40";
const std::string kSjisNihon = "\x93\xFA\x96\x7B";
const std::string kSjisHyo = "\x95\x5C";
const std::string kIdeoSpace = "\xE3\x80\x80";
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::string kHyo = "\xE8\xA1\xA8";
const std::string kKatakanaA = "\xE3\x82\xA2";
const std::string kJurgen = "J\xC3\xBCrgen";  // "Jürgen": CP932 has no "ü"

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
        {kSjisIdeoSpace, kIdeoSpace},
        {kSjisNihon, kNihon},
        {"A" + kSjisIdeoSpace + kSjisHyo + "1.5", "A" + kIdeoSpace + kHyo + "1.5"},
        {"\x83\x41\xB1", kKatakanaA + "\xEF\xBD\xB1"},  // full- and half-width katakana
        {"", ""},
        {"plain ascii \\ ~", "plain ascii \\ ~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodePageToUtf8(c.cp932), c.utf8);
        EXPECT_EQ(EncodeCodePage(c.utf8), c.cp932);
        std::string out;
        EXPECT_TRUE(TryEncodeCodePage(c.utf8, out));
        EXPECT_EQ(out, c.cp932);
        EXPECT_EQ(CodePageLength(c.utf8), c.cp932.size());
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.utf8)), c.utf8);
    }
    EXPECT_EQ(Utf8ToUtf16(kIdeoSpace), u"\u3000");
    // The refusing encoder leaves its output alone when the code page lacks a character.
    std::string exact = "kept";
    EXPECT_FALSE(TryEncodeCodePage(kNihon + kJurgen, exact));
    EXPECT_EQ(exact, "kept");
    EXPECT_TRUE(TryEncodeCodePage(kNihon, exact));
    EXPECT_EQ(exact, kSjisNihon);
    // Stored bytes walk by CP932 characters: "表" is one, its trail byte no backslash.
    const std::string sjis = "a" + kSjisHyo + "\\";
    EXPECT_EQ(NextCodePageChar(sjis, 0), 1u);
    EXPECT_EQ(NextCodePageChar(sjis, 1), 3u);
    EXPECT_EQ(NextCodePageChar(sjis, 3), 4u);
    EXPECT_EQ(NextCodePageChar("\x93", 0), 1u);  // a lead byte at the end stands alone
    // A damaged file still reads: a cut sequence becomes U+FFFD.
    EXPECT_EQ(CodePageToUtf8("ab\x93"), "ab\xEF\xBF\xBD");
}

TEST(CodePage, DecodingGivesIconvsBytesInEveryCodePage) {
    // Every pair of bytes in turn (so every lead byte meets every second byte, and the bytes
    // after an invalid one are read anew), random bytes, a lead byte cut at the end.
    std::string pairs;
    for (int b = 0; b < 256; ++b)
        for (int t = 0; t < 256; ++t)
            pairs += {static_cast<char>(b), static_cast<char>(t)};
    std::string random(4096, '\0');
    unsigned state = 7;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    const std::string texts[] = {pairs, random, "ab\x93", "\x87\x40 \xA0\xFD\x80\xFF\\~"};
    const std::string saved = SystemCodePage();
    std::string decoded[2];
    // Two double-byte code pages (each with its own characters), one with three-byte
    // characters and one with shift states.
    const char* names[] = {"CP932", "SHIFT_JIS", "EUC-JP", "ISO-2022-JP"};
    for (int k = 0; k < 4; ++k) {
        SetSystemCodePage(names[k]);
        for (const std::string& text : texts)
            EXPECT_EQ(CodePageToUtf8(text), ConvertEncoding(text, names[k], "UTF-8"))
                << names[k] << ", " << text.size() << " bytes";
        if (k < 2)
            decoded[k] = CodePageToUtf8(pairs);
    }
    SetSystemCodePage(saved);
    EXPECT_NE(decoded[0], decoded[1]);
    EXPECT_EQ(CodePageToUtf8("\x87\x40"), "\xE2\x91\xA0");  // a circled 1, CP932's own
}

TEST(CodePage, WritersRefuseWhatTheCodePageCannotHold) {
    struct Case {
        std::string text;
        std::string character;  // the first one refused
    };
    const Case cases[] = {
        {kJurgen, "\xC3\xBC"},
        {kNihon + "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // an emoji
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC"},                 // the euro sign
        {"ab\xFF", "\xFF"},                                 // no UTF-8
        {"ab\xE6\x97", "\xE6"},                             // a cut sequence
        {"~\t\xF3\xA0\x80\x80", "\xF3\xA0\x80\x80"},        // a tag character iconv drops
    };
    for (const auto& c : cases) {
        std::string out = "kept", refused;
        EXPECT_FALSE(TryEncodeCodePage(c.text, out, &refused)) << c.text;
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(refused, c.character) << c.text;
        try {
            EncodeCodePage(c.text);
            ADD_FAILURE() << c.text;
        } catch (const CodePageException& e) {
            EXPECT_EQ(e.text(), c.text);
            EXPECT_EQ(e.character(), c.character);
        }
    }
    try {
        EncodeCodePage(kJurgen);
    } catch (const CodePageException& e) {
        EXPECT_EQ(CodePageRefusalMessage("/p/cam.cmr", e),
                  "'/p/cam.cmr'\nThe text \"J\xC3\xBCrgen\" holds \"\xC3\xBC\", which the "
                  "Shift-JIS character set (code page 932) cannot hold.\n"
                  "Nothing was written; the file is unchanged.");
    }
}

TEST(CodePage, TextFilesAreWrittenWholeOrNotAtAll) {
    ScopedTempFolder folder;
    const std::string path = folder / "report.txt";
    struct Case {
        const char* label;
        std::string text;
        std::string target;  // where the file goes; a missing folder cannot be written
        TextFileWrite written;
        std::string stored;  // the bytes on disk afterwards
        size_t prompts;
    };
    const Case cases[] = {
        {"ascii and Japanese", "a\n" + kNihon + "\n", path, TextFileWrite::Written,
         "a\r\n" + kSjisNihon + "\r\n", 0},
        {"a text the code page lacks keeps the old file", kJurgen + "\n", path,
         TextFileWrite::Refused, "a\r\n" + kSjisNihon + "\r\n", 1},
        {"a missing folder", "b\n", folder / "missing/report.txt", TextFileWrite::Failed, "", 0},
    };
    for (const Case& c : cases) {
        RecordingPrompts prompts;
        FileException::Cause cause = FileException::Cause::None;
        EXPECT_EQ(WriteCodePageTextFile(c.target, c.text, &cause), c.written) << c.label;
        EXPECT_EQ(prompts.shown().size(), c.prompts) << c.label;
        if (c.written == TextFileWrite::Failed) {
            EXPECT_EQ(cause, FileException::Cause::NotFound) << c.label;
            EXPECT_FALSE(PathExists(c.target)) << c.label;
            continue;
        }
        EXPECT_EQ(cause, FileException::Cause::None) << c.label;
        File file(c.target, open_flags::kRead);
        std::string bytes(file.GetLength(), '\0');
        bytes.resize(file.Read(bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, c.stored) << c.label;
        if (c.prompts == 1) {
            EXPECT_EQ(prompts.shown()[0].text,
                      "'" + path + "'\nThe text \"" + kJurgen +
                          "\n\" holds \"\xC3\xBC\", which "
                          "the Shift-JIS character set (code page 932) cannot hold.\n"
                          "Nothing was written; the file is unchanged.")
                << c.label;
        }
    }
}

TEST(CodePage, TheRefusalMessageComesFromTheStringTable) {
    RegisterStrings({{ids::kCodePageRefused, "[%s] %s / %s"}});
    try {
        EncodeCodePage(kJurgen);
        ADD_FAILURE();
    } catch (const CodePageException& e) {
        EXPECT_EQ(CodePageRefusalMessage("/p/a.txt", e), "[/p/a.txt] " + kJurgen + " / \xC3\xBC");
    }
    RegisterStrings({{ids::kCodePageRefused, kCodePageTexts[0].text}});
}

TEST(CodePage, ByteLimitsCountTheCodePagesBytes) {
    // "日本" is 4 bytes in CP932 and 6 in UTF-8; half-width katakana take one byte.
    EXPECT_EQ(CodePageLength(kNihon + "ab"), 6u);
    EXPECT_EQ(CodePageLength("\xEF\xBD\xB1"), 1u);
    EXPECT_EQ(CodePageLength(kJurgen), 6u);  // the "ü" a lenient writer puts as '?'
    struct Case {
        std::string text;
        size_t limit;
        std::string cut;
    };
    const Case cases[] = {
        {kNihon + "ab", 6, kNihon + "ab"},
        {kNihon + "ab", 5, kNihon + "a"},
        {kNihon + "ab", 3, "\xE6\x97\xA5"},
        {kNihon, 1, ""},
        {"abc", 0, ""},
        {"x" + kHyo, 2, "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutToCodePageLength(c.text, c.limit), c.cut) << c.limit;
        EXPECT_EQ(EncodeCodePage(c.text, c.limit), EncodeCodePage(c.cut)) << c.limit;
    }
}

TEST(Characters, Utf8CodePointsStepAndFind) {
    // "表" then "\b", "日本": the walk never stops inside a character.
    std::string s = "a" + kHyo + "\\b" + kNihon;
    EXPECT_EQ(CharLength(s, 0), 1u);
    EXPECT_EQ(CharLength(s, 1), 3u);
    EXPECT_EQ(NextChar(s, 1), 4u);
    EXPECT_EQ(PrevChar(s, 4), 1u);
    EXPECT_EQ(PrevChar(s, 5), 4u);
    EXPECT_EQ(PrevChar(s, s.size()), s.size() - 3);
    EXPECT_EQ(CharLength("\xF0\x9F\x98\x80", 0), 4u);
    EXPECT_EQ(CharLength("\xC3\xBC", 0), 2u);
    EXPECT_EQ(Find(s, '\\'), 4u);
    EXPECT_EQ(ReverseFind(kHyo + "dir" + kHyo, '\\'), std::string::npos);
    EXPECT_EQ(ReverseFind("C:\\a\\" + kHyo, '\\'), 4u);
    EXPECT_EQ(Find(s, "\\b"), 4u);
    EXPECT_EQ(Replace(kHyo + "\\x", "\\", "/"), kHyo + "/x");
    // Bytes that are no UTF-8 (a cut sequence, a stray continuation byte, an overlong
    // form, a surrogate) count as one character each.
    for (const char* bad : {"\xE6\x97", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_EQ(CharLength(bad, 0), 1u) << bad;
    EXPECT_EQ(PrevChar("a\x80\x80\x80\x80", 5), 4u);
    EXPECT_EQ(PrevChar("\xE6\x97", 2), 1u);
}

TEST(Characters, TrimNeverSplitsAMultibyteCharacter) {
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
        // A target byte that is the last byte of a character at the end, and one that stands
        // alone there.
        {kNihon + "\xAC", "\xAC", kNihon, kNihon + "\xAC", kNihon},
        {"\xAC" + kNihon + " \xAC \xAC", "\xAC ", kNihon, kNihon + " \xAC \xAC", "\xAC" + kNihon},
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

TEST(Characters, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(MakeLower("ABC" + kKatakanaA + "Z"), "abc" + kKatakanaA + "z");
    EXPECT_EQ(MakeUpper("abc" + kJurgen), "ABCJ\xC3\xBCRGEN");
    EXPECT_EQ(CompareNoCase("Scan.CMR", "scan.cmr"), 0);
    EXPECT_TRUE(EqualsNoCase(kKatakanaA + "x", kKatakanaA + "X"));
    EXPECT_FALSE(EqualsNoCase("\xC3\xBC", "\xC3\x9C"));  // "ü" and "Ü" are not folded
    EXPECT_LT(CompareNoCase("abc", "abd"), 0);
    EXPECT_GT(CompareNoCase("ab\xC3\xBC", "abz"), 0);  // bytes compare unsigned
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
