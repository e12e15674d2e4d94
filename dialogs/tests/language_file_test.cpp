// Reading the language file from a temporary folder: exact-text translation, escapes and quotes,
// code-page 932 entries turned into UTF-8, a missing file, overlong entries and a full table.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/language_file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"

namespace {

class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("swlng-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Loads `content` as the language file.
    bool Load(const std::string& content) {
        std::string path = (dir_ / "SceneWeaver.lng").string();
        testsupport::WriteFileBytes(path, content);
        file_.SetPath(path);
        return file_.Load();
    }
    std::filesystem::path dir_;
    CLanguageFile file_;
};

TEST_F(LanguageFileTest, TranslatesExactTextsOnly) {
    ASSERT_TRUE(Load("[OK]\r\n[Accept]\r\n; a remark\r\n\r\n[File(&F)]\r\n[Fichier(&F)]\r\n"));
    EXPECT_EQ(file_.Translate("OK"), "Accept");
    EXPECT_EQ(file_.Translate("Ok"), "Ok");
    EXPECT_EQ(file_.Translate("File(&F)"), "Fichier(&F)");
    EXPECT_EQ(file_.Translate("Accept"), "Accept");  // translations are not sources
    EXPECT_EQ(file_.Translate(""), "");
}

TEST_F(LanguageFileTest, EscapesAndQuotesEitherWay) {
    ASSERT_TRUE(
        Load("[Don\\'t save]\r\n[Nicht speichern]\r\n"
             "[It's \"here\"]\r\n[Da]\r\n"
             "['%s'\\nCannot open file.]\r\n[Line\\nBreak \\\\ tab\\t]\r\n"
             "[Empty]\r\n[]\r\n"));
    EXPECT_EQ(file_.Translate("Don't save"), "Nicht speichern");
    EXPECT_EQ(file_.Translate("It's \"here\""), "Da");
    EXPECT_EQ(file_.Translate("'%s'\nCannot open file."), "Line\nBreak \\ tab\t");
    EXPECT_EQ(file_.Translate("Empty"), "");
}

TEST_F(LanguageFileTest, HighBytesDuplicatesAndLfOnlyFiles) {
    ASSERT_TRUE(Load("[\x93\xFA\x96\x7B]\r\n[Japan]\r\n[A]\r\n[first]\r\n[A]\r\n[second]\r\n"));
    EXPECT_EQ(file_.Translate("\xE6\x97\xA5\xE6\x9C\xAC"), "Japan");     // "日本" in UTF-8
    EXPECT_EQ(file_.Translate("\x93\xFA\x96\x7B"), "\x93\xFA\x96\x7B");  // raw CP932 is no text
    EXPECT_EQ(file_.Translate("A"), "first");
    CLanguageFile lf;
    std::string path = (dir_ / "lf.lng").string();
    testsupport::WriteFileBytes(path, "[OK]\n[Accept]\n");
    lf.SetPath(path);
    EXPECT_TRUE(lf.Load());
    EXPECT_EQ(lf.Translate("OK"), "OK");
}

TEST_F(LanguageFileTest, Cp932EntriesComeOutAsUtf8AndTrailBytesNeverEscape) {
    // CP932 "表" is 95 5C and "ソ" 83 5C: a byte-wise unescape would read "\n" and "\\"
    // into them. Entries: Display -> "表示", "表n" -> "ソ\t", Blank -> U+3000 + "x",
    // Quote -> "能"", "Jürgen" has no CP932 form and so no entry.
    ASSERT_TRUE(
        Load("[Display]\r\n[\x95\x5C\x8E\xA6]\r\n"
             "[\x95\x5Cn]\r\n[\x83\x5C\\t]\r\n"
             "[Blank]\r\n[\x81\x40x]\r\n"
             "[Quote]\r\n[\x94\x5C\\\"]\r\n"));
    struct Case {
        std::string text, want;
    };
    const Case cases[] = {
        {"Display", "\xE8\xA1\xA8\xE7\xA4\xBA"},
        {"\xE8\xA1\xA8n", "\xE3\x82\xBD\t"},
        {"Blank", "\xE3\x80\x80x"},
        {"Quote", "\xE8\x83\xBD\""},
        {"J\xC3\xBCrgen", "J\xC3\xBCrgen"},
        {"\xE8\xA1\xA8", "\xE8\xA1\xA8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_.Translate(c.text), c.want) << c.text;
    EXPECT_EQ(CLanguageFile::UnescapeEntry("[\xE8\xA1\xA8\\n]\r\n"), "\xE8\xA1\xA8\n");
    EXPECT_EQ(CLanguageFile::EscapeText("\xE8\xA1\xA8\\"), "\xE8\xA1\xA8\\\\");
}

TEST_F(LanguageFileTest, MissingFileFailsQuietlyAndTranslatesNothing) {
    platform::RecordingPrompts prompts;
    file_.SetPath((dir_ / "none.lng").string());
    EXPECT_FALSE(file_.Load());
    EXPECT_FALSE(file_.IsLoaded());
    EXPECT_EQ(file_.Translate("OK"), "OK");
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(LanguageFileTest, OverlongEntriesAreSkippedAndFullTableStops) {
    std::string big(3000, 'x');
    ASSERT_TRUE(Load("[" + big + "]\r\n[long]\r\n[B]\r\n[b]\r\n"));
    EXPECT_EQ(file_.Translate(big), big);
    EXPECT_EQ(file_.Translate("B"), "b");

    // More sources than the index holds: the load stops with its message.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "[s" + std::to_string(i) + "]\r\n[t]\r\n";
    platform::RecordingPrompts prompts;
    CLanguageFile full;
    std::string path = (dir_ / "full.lng").string();
    testsupport::WriteFileBytes(path, many);
    full.SetPath(path);
    EXPECT_FALSE(full.Load());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Language File has some errors.\n\n- " + path + " -");
}

TEST(LanguageFileIndex, PrimeAndHash) {
    EXPECT_EQ(CLanguageFile::LargestPrimeNotAbove(20000), 19997);
    EXPECT_EQ(CLanguageFile::LargestPrimeNotAbove(10), 7);
    EXPECT_EQ(CLanguageFile::EscapeText("a\\b'c\"\r\n\t"), "a\\\\b\\'c\\\"\\r\\n\\t");
    EXPECT_EQ(CLanguageFile::UnescapeEntry("[x\\qy]\r\n"), "x\\qy");
}

}  // namespace
