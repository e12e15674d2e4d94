// Report files: the next numbered name within its limits, the first free name, the report lines,
// and the export that offers the free name, writes CR LF and says why a file cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <set>

#include "dialogs/report_file.h"
#include "platform/base/strings.h"
#include "tests/support/file_bytes.h"

namespace {

// Checks the naming, wording and export of report files down to the bytes on disk. The naming and
// text tests call plain functions with a set of taken paths or a fixed time, so they touch no
// files. The export tests each work in a fresh temporary folder and drive ExportReport through a
// scripted dialog, which hands out prepared paths and keeps what it was asked and told for the
// comparisons afterwards.
TEST(NextNumberedName, KeepsWidthGrowsAndStopsAtItsLimits) {
    // Only digits at the very end are counted up: "A9B" has none and gains a 1, "REPORT009"
    // carries to "REPORT010" in the same width, and 999 grows to four digits. A name comes back
    // unchanged once it holds nine nines, and also when its digit run is ten long.
    const std::pair<const char*, const char*> cases[] = {
        {"REPORT001", "REPORT002"},
        {"REPORT009", "REPORT010"},
        {"REPORT999", "REPORT1000"},
        {"REPORT", "REPORT1"},
        {"A9B", "A9B1"},
        {"007", "008"},
        {"", "1"},
        {"R0123456789", "R0123456789"},
        {"REPORT999999999", "REPORT999999999"},
        {"X999999998", "X999999999"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NextNumberedName(in), out) << in;
}

TEST(FirstFreeReportName, SkipsTakenNamesAndFillsGaps) {
    std::set<std::string> files = {"/m/R001.txt", "/m/R002.txt"};
    auto exists = [&](const std::string& p) { return files.count(p) != 0; };
    EXPECT_EQ(FirstFreeReportName("/m/", "R001", exists), "R003.txt");
    // With 002 missing between 001 and 003 the gap is filled, so the search may not simply
    // continue from the highest number present.
    files = {"/m/R001.txt", "/m/R003.txt"};
    EXPECT_EQ(FirstFreeReportName("/m/", "R001", exists), "R002.txt");
    // This name has no successor, so the search ends and returns it although it is taken. A result
    // is therefore not proof that the name is free.
    files = {"/m/R999999999.txt"};
    EXPECT_EQ(FirstFreeReportName("/m/", "R999999999", exists), "R999999999.txt");
}

std::tm Noon() {
    // tm counts years from 1900 and months from 0, so this is 7 March 2024, 09:05:03. The
    // single-digit fields make the zero padding in the report visible.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
}

TEST(ReportTexts, LinesAsTheReportsHaveThem) {
    EXPECT_EQ(
        PolygonalAreaReportText("12.500000", "ft", 3, "1.000000,  2.000000,  3.000000", Noon()),
        "KESTRA Scene Weaver Polygonal Area Report\n\n"
        "\t\t2024.03.07   09:05:03\n\n"
        "AREA:\n=========\n"
        "   Polygonal Area:    12.500000 (ft2)\n\n"
        "   Polyline Index:    3\n"
        "\n   Rotation Angle: 1.000000,  2.000000,  3.000000\n");
    EXPECT_EQ(SurfaceAreaReportText("4.000000", "m", "Ground", Noon()),
              "KESTRA Scene Weaver Surface Area Report\n\n"
              "\t\t2024.03.07   09:05:03\n\n"
              "AREA:\n=========\n"
              "   Surface Area:    4.000000 (m2)\n\n"
              "   TIN: Ground\n\n");
}

class ExportReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RegisterStrings({{17402, "Text Files(*.txt)|*.txt|"},
                                   {10207, "'%s'\nInvalid file name."},
                                   {10030, "'%s'\nCannot open file."}});
        // ExportReport leaves the process in the export folder, so the directory to return to must
        // be noted before any test runs.
        saved_cwd_ = std::filesystem::current_path();
        // mkdtemp overwrites the six X characters in place, which is why it gets a writable
        // string.
        std::string templ = (std::filesystem::temp_directory_path() / "swrep-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        folder_ = templ;
    }
    void TearDown() override {
        // Step out of the temporary folder before deleting it, so that later tests do not start in
        // a directory that is gone.
        std::filesystem::current_path(saved_cwd_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path saved_cwd_;
    std::string folder_;
};

// The save dialog answers from a script (Cancel when it runs out); what it was asked and the
// messages shown are kept.
struct ScriptedExportUi : ReportExportUi {
    std::optional<std::string> AskPath(const std::string& name, const std::string& filter,
                                       const std::string& folder) override {
        // Requests are recorded before the answer is chosen, so a cancelled one is kept too.
        proposed.push_back(name);
        filters.push_back(filter);
        folders.push_back(folder);
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> proposed, filters, folders, messages;
};

TEST_F(ExportReportTest, OffersTheFreeNameRetriesAnEmptyOneAndWritesCrLf) {
    testsupport::WriteFileBytes(folder_ + "/AREA001.txt", "old");
    ScriptedExportUi ui;
    // The empty string is an answer, unlike a missing value, which means Cancel. It brings the
    // invalid name message and a second request, and the two vectors of size 2 below count on
    // that.
    ui.answers = {std::string(), folder_ + "/report.csv"};
    ASSERT_TRUE(ExportReport(folder_, "AREA001", "a\nb\n", ui));
    EXPECT_EQ(ui.proposed, (std::vector<std::string>{"AREA002.txt", "AREA002.txt"}));
    EXPECT_EQ(ui.filters, std::vector<std::string>(2, "Text Files(*.txt)|*.txt||"));
    EXPECT_EQ(ui.folders, std::vector<std::string>(2, folder_));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"''\nInvalid file name."});
    // The extension .csv is kept and .txt added after it, and each LF has become CR LF.
    EXPECT_EQ(testsupport::ReadFileBytes(folder_ + "/report.csv.txt"), "a\r\nb\r\n");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder_));
}

TEST_F(ExportReportTest, UpperCaseTxtKeepsItsNameAndCancelWritesNothing) {
    ScriptedExportUi ui;
    ui.answers = {folder_ + "/R.TXT"};
    ASSERT_TRUE(ExportReport(folder_, "R001", "x\n", ui));
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/R.TXT"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/R.TXT.txt"));
    EXPECT_FALSE(ExportReport(folder_, "R001", "x\n", ui));  // the script is out: Cancel
    EXPECT_TRUE(ui.messages.empty());
    // One entry in the folder shows that the cancelled second export left no file under any name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(ExportReportTest, AFileThatCannotBeOpenedForLackOfAccessSaysSo) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const std::string locked = folder_ + "/locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    ScriptedExportUi ui;
    ui.answers = {locked + "/r.txt"};
    EXPECT_FALSE(ExportReport(folder_, "R001", "x\n", ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"'" + locked + "/r.txt'\nCannot open file."});
    ::chmod(locked.c_str(), 0700);
}

TEST_F(ExportReportTest, OtherFailuresNameTheFileAndTheCause) {
    ScriptedExportUi ui;
    // The parent folders do not exist, so the message names the missing path instead of using the
    // registered text for lack of access.
    ui.answers = {folder_ + "/no/such/r.txt"};
    EXPECT_FALSE(ExportReport(folder_, "R001", "x\n", ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{folder_ + "/no/such/r.txt was not found."});
}

}  // namespace
