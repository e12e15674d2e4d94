// The column layout of delimited files: the line splitter over every case the imports meet,
// the presets in the profile with their defaults, and the acceptance checks.
#include "dialogs/csv_layout.h"

#include <gtest/gtest.h>

#include "platform/base/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// One row of the splitter table: the line and its delimiters, the switches copied into the
// settings, and the fields SplitLine has to append. The label goes into the failure trace, so it
// should tell the rows apart.
struct SplitCase {
    const char* label;
    std::string line;
    std::vector<std::string> delimiters;
    int consecutive;  // m_bConsecutive
    // A run of delimiters merges only when m_bConsecutive and the switch of that delimiter are
    // both on. "a  b" gives a and b with both at 1, but a blank field stands between them as soon
    // as either is 0.
    int mergeComma, mergeSpace, mergeTab;
    std::vector<std::string> fields;
};

// A field with nothing in it comes back as one blank, not as an empty string. A leading delimiter
// yields such a field even while runs merge, so ",,1" gives a blank and 1, whereas a trailing
// delimiter yields none. An empty line gives no fields when delimiters are set, but without
// delimiters the whole line is the field, hence one empty string.
const SplitCase kSplits[] = {
    {"empty field between commas", "a,,b", {","}, 1, 0, 1, 1, {"a", " ", "b"}},
    {"merged blanks", "a  b", {" "}, 1, 0, 1, 1, {"a", "b"}},
    {"merging switched off", "a  b", {" "}, 0, 0, 1, 1, {"a", " ", "b"}},
    {"merging not for this delimiter", "a  b", {" "}, 1, 1, 0, 1, {"a", " ", "b"}},
    {"leading delimiter gives a blank field", " 1 2", {" "}, 1, 0, 1, 1, {" ", "1", "2"}},
    {"leading delimiter pair", ",,1", {","}, 1, 1, 1, 1, {" ", "1"}},
    {"trailing delimiter adds nothing", "1,2,", {","}, 1, 0, 1, 1, {"1", "2"}},
    {"empty line with delimiters", "", {","}, 1, 0, 1, 1, {}},
    {"empty line without delimiters", "", {}, 1, 0, 1, 1, {""}},
    {"no delimiter in the line", "12.5", {","}, 1, 0, 1, 1, {"12.5"}},
    {"no delimiters at all", "a,b c", {}, 1, 0, 1, 1, {"a,b c"}},
    {"mixed delimiters",
     "p1,1.0 2.0\t3.0",
     {",", " ", "\t"},
     1,
     0,
     1,
     1,
     {"p1", "1.0", "2.0", "3.0"}},
    {"tabs merged", "x\t\t\ty", {"\t"}, 1, 0, 0, 1, {"x", "y"}},
    {"quotes are plain characters", "\"a,b\",c", {","}, 1, 0, 1, 1, {"\"a", "b\"", "c"}},
    // CP932 bytes of a Japanese name pass through whole: the delimiters are ASCII.
    {"multibyte name", "\x93\x5f\x31,1,2", {","}, 1, 0, 1, 1, {"\x93\x5f\x31", "1", "2"}},
};

TEST(CsvSplitLineTest, EveryCaseOfTheImports) {
    for (const SplitCase& c : kSplits) {
        SCOPED_TRACE(c.label);
        CCSVItemSettings s;
        s.m_bConsecutive = c.consecutive;
        s.m_bConsecutiveComma = c.mergeComma;
        s.m_bConsecutiveSpace = c.mergeSpace;
        s.m_bConsecutiveTab = c.mergeTab;
        // The seeded entry shows that SplitLine leaves earlier contents alone. It also keeps the
        // vector non-empty for the row that expects no fields.
        std::vector<std::string> fields = {"kept"};
        s.SplitLine(c.line, c.delimiters, fields);
        // This has to stop the test, because front() on an empty vector is undefined.
        ASSERT_FALSE(fields.empty());
        EXPECT_EQ(fields.front(), "kept");  // fields are appended
        // With the seed removed, what is left compares directly with the expected fields,
        // including the empty list.
        fields.erase(fields.begin());
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(CsvSplitLineTest, LongLinesAndTheDelimiterSearch) {
    CCSVItemSettings s;
    std::string line;
    // The line ends in a comma, and a trailing delimiter adds no field, so the 20000 numbers give
    // 20000 fields and the last is 19999.
    for (int i = 0; i < 20000; ++i)
        line += std::to_string(i) + ",";
    std::vector<std::string> fields;
    // The line is about 109,000 characters long. A splitter that searched to its end for the
    // missing tab at each field would do work growing with the square of the length; the checks
    // here look at the result, not at the time.
    s.SplitLine(line, {",", "\t"}, fields);  // the tab never occurs
    ASSERT_EQ(fields.size(), 20000u);
    EXPECT_EQ(fields.back(), "19999");

    const std::vector<std::string> both = {",", " "};
    // The blank is at index 1 and the comma at 3. The nearest position wins, not the order of the
    // list, which names the comma first.
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a b,c", 0, both), 1);
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a b,c", 2, both), 3);
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a b,c", 4, both), -1);
    // A start at the length of the string (5) or below zero finds nothing instead of reading
    // outside it.
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a b,c", 5, both), -1);
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a b,c", -1, both), -1);
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a b,c", 0, {}), -1);
    // An empty delimiter must not match. A plain std::string::find would report it at the start
    // position, and a splitter relying on that would not advance.
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a b,c", 0, {""}), -1);
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a::b,c", 0, {"::", ","}), 1);
    // Index 2 is the second colon of "::", so the pair no longer matches from there and the comma
    // at 4 is the next hit.
    EXPECT_EQ(CCSVItemSettings::FindFirstDelimiter("a::b,c", 2, {"::", ","}), 4);

    // The list comes out in the order comma, blank, tab, and a switched-off delimiter is left out
    // rather than kept as an empty entry.
    s.m_bDelimComma = 1, s.m_bDelimSpace = 1, s.m_bDelimTab = 1;
    EXPECT_EQ(s.ImportDelimiters(), (std::vector<std::string>{",", " ", "\t"}));
    s.m_bDelimComma = 0;
    EXPECT_EQ(s.ImportDelimiters(), (std::vector<std::string>{" ", "\t"}));
}

// The members are built in the order they are declared: the profile needs the path from dir, and
// settings needs the profile. Reordering them would use an object before it is built. Each test
// gets a new fixture, and so its own directory and profile.
class CsvPresetTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    platform::Profile profile = platform::Profile::AtPath(dir.File("profile.ini"));
    CSettingProfile settings{profile};
};

TEST_F(CsvPresetTest, MissingPresetsGiveEachKindsDefaults) {
    struct Expected {
        int kind;
        const char* preset;
        std::vector<int> kinds;  // the first entries
        int columns;
    };
    // The export lists run past their distinct kinds to show how the defaults continue: the 3D
    // export repeats 9 from entry 9 on, while the point cloud export starts again at 0 after 7.
    const Expected cases[] = {
        {kCsv3DExport, "CSV3DExport", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9}, 4},
        {kCsvPtCldImport, "CSVPtCldImport", {0, 1, 2, 3, 4, 5, 6}, 7},
        {kCsv3DImport, "CSV3DImport", {0, 1, 2, 3}, 4},
        {kCsvPtCldExport, "CSVPtCldExport", {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}, 7},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.preset);
        CCSVItemSettings s;
        s.m_nSettingKind = e.kind;
        // A value other than the default, so the 10 expected below can only come from
        // LoadSettings.
        s.m_nPreviewRows = 3;
        EXPECT_EQ(s.GetSettingName(), e.preset);
        s.LoadSettings(settings);
        EXPECT_EQ(s.m_nColumnNum, e.columns);
        // Exports hold 20 entries whatever their column count, here 4 or 7. Imports hold just one
        // entry per column.
        EXPECT_EQ(s.m_arItemKind.size(), s.IsExport() ? 20u : size_t(e.columns));
        for (size_t i = 0; i < e.kinds.size(); ++i)
            EXPECT_EQ(s.m_arItemKind[i], e.kinds[i]) << i;
        EXPECT_EQ(s.m_nPreviewRows, 10);
        EXPECT_EQ(s.m_nKindRows, 1);
    }
    // Kind 1 in full: X Y Z Intensity R G B, no header, comma only, blanks and tabs merge.
    CCSVItemSettings cloud;
    // No kind is set, so these checks rest on a new CCSVItemSettings starting as the point cloud
    // import.
    cloud.LoadSettings(settings);
    const auto& labels = CsvKindLabels(kCsvPtCldImport);
    std::vector<std::string> shown;
    // An item code is an index into the label list of its kind, so the same number can mean
    // another item in another kind.
    for (int k : cloud.m_arItemKind)
        shown.push_back(labels[k]);
    EXPECT_EQ(shown, (std::vector<std::string>{"X", "Y", "Z", "Intensity", "R", "G", "B"}));
    EXPECT_EQ(cloud.m_nHeaderLines, 0);
    EXPECT_EQ(cloud.ImportDelimiters(), std::vector<std::string>{","});
    EXPECT_EQ(cloud.m_bConsecutive, 1);
    EXPECT_EQ(cloud.m_bConsecutiveComma, 0);
    EXPECT_EQ(cloud.m_bConsecutiveSpace, 1);
    EXPECT_EQ(cloud.m_bConsecutiveTab, 1);

    CCSVItemSettings unknown;
    unknown.m_nSettingKind = 7;
    EXPECT_EQ(unknown.GetSettingName(), "");
    // The 9 must be replaced by 4: even a kind without a preset name has its columns reset by the
    // load.
    unknown.m_nColumnNum = 9;
    unknown.LoadSettings(settings);  // the defaults of a layout without preset
    EXPECT_EQ(unknown.m_nColumnNum, 4);
}

TEST_F(CsvPresetTest, SavingWritesThePresetEntriesAndReadsBack) {
    CCSVItemSettings out;
    out.m_nSettingKind = kCsv3DExport;
    out.m_nColumnNum = 5;
    out.m_arItemKind = {0, 3, 2, 1, 5};
    out.m_nHeaderLines = 4;  // exports keep no header lines
    out.SaveSettings(settings);
    // Each column's code is stored under its index as a decimal key, so key "1" holds the second
    // entry, 3.
    EXPECT_EQ(profile.GetInt("CSV3DExport\\CSV_INFO", "COLUMN_NUM", -1), 5);
    EXPECT_EQ(profile.GetInt("CSV3DExport\\CSV_INFO", "1", -1), 3);
    // Only five kinds were given. An export fills the entries up to 19 with 9, and the check after
    // the loop shows that it stops there.
    for (int i = 5; i < 20; ++i)
        EXPECT_EQ(profile.GetInt("CSV3DExport\\CSV_INFO", std::to_string(i), -1), 9) << i;
    EXPECT_FALSE(profile.HasKey("CSV3DExport\\CSV_INFO", "20"));
    EXPECT_FALSE(profile.HasKey("CSV3DExport\\DISPLAY_SETTING", "HEADER_NUM_OF_LINES"));

    CCSVItemSettings in;
    in.m_nSettingKind = kCsv3DImport;
    in.m_nColumnNum = 3;
    in.m_arItemKind = {1, 2, 3};
    in.m_nHeaderLines = 2;
    // These values differ from the defaults (comma on, tab off, tabs merging), so the read-back
    // below cannot pass on defaults alone.
    in.m_bDelimComma = 0, in.m_bDelimTab = 1;
    in.m_bConsecutiveTab = 0;
    in.SaveSettings(settings);
    const std::vector<std::string> keys = profile.GetKeys("CSV3DImport\\CSV_INFO");
    // Unlike an export, an import writes only the columns it has, with no filling up to 20.
    EXPECT_EQ(keys, (std::vector<std::string>{"COLUMN_NUM", "0", "1", "2"}));
    EXPECT_EQ(profile.GetInt("CSV3DImport\\DISPLAY_SETTING", "HEADER_NUM_OF_LINES", -1), 2);
    EXPECT_EQ(
        profile.GetKeys("CSV3DImport\\CSV_SETTING"),
        (std::vector<std::string>{"CONSECUTIVE_DELIMITTER", "CONSECUTIVE_DELIMITTER_COMMA",
                                  "CONSECUTIVE_DELIMITTER_SPACE", "CONSECUTIVE_DELIMITTER_TAB",
                                  "DELIMITTER_COMMA", "DELIMITTER_SPACE", "DELIMITTER_TAB"}));

    CCSVItemSettings back;
    // The kind has to be set before LoadSettings, since it selects the preset that is read.
    back.m_nSettingKind = kCsv3DImport;
    back.LoadSettings(settings);
    EXPECT_EQ(back.m_arItemKind, in.m_arItemKind);
    EXPECT_EQ(back.m_nHeaderLines, 2);
    EXPECT_EQ(back.ImportDelimiters(), std::vector<std::string>{"\t"});
    EXPECT_EQ(back.m_bConsecutiveTab, 0);

    // A damaged count does not make the layout absurd.
    profile.WriteInt("CSV3DImport\\CSV_INFO", "COLUMN_NUM", 2000000000);
    // The count fits an int, so it is read as a number and must be limited afterwards. Only
    // entries 0 to 2 are stored; the load has to supply the rest up to kMaxColumns.
    back.LoadSettings(settings);
    EXPECT_EQ(back.m_nColumnNum, CCSVItemSettings::kMaxColumns);
    EXPECT_EQ(back.m_arItemKind.size(), size_t(CCSVItemSettings::kMaxColumns));
}

TEST(CsvLayoutTest, AcceptanceNeedsXyzOnImport) {
    struct Case {
        int kind;
        std::vector<int> kinds;
        int columns;
        bool accepted;
    };
    // The codes depend on the kind: X Y Z are 1 2 3 in the 3D import but 0 1 2 in the point cloud
    // import, so {1, 2, 3} there lacks X. Only the first columns entries count, in whatever order.
    // Exports are accepted even with no columns.
    const Case cases[] = {
        {kCsv3DImport, {0, 1, 2, 3}, 4, true},
        {kCsv3DImport, {0, 1, 2}, 3, false},  // Name, X, Y: no Z
        {kCsv3DImport, {3, 2, 1}, 3, true},
        {kCsv3DImport, {0, 1, 2, 3}, 3, false},  // Z past the column count
        {kCsvPtCldImport, {0, 1, 2}, 3, true},
        {kCsvPtCldImport, {1, 2, 3}, 3, false},
        {kCsvPtCldImport, {0, 1, 2}, 0, false},
        {kCsv3DExport, {}, 0, true},
        {kCsvPtCldExport, {9}, 1, true},
    };
    for (const Case& c : cases) {
        CCSVItemSettings s;
        s.m_nSettingKind = c.kind;
        s.m_arItemKind = c.kinds;
        s.m_nColumnNum = c.columns;
        EXPECT_EQ(s.HasXYZ(), c.accepted) << c.kind << " with " << c.columns;
    }
    EXPECT_EQ(kCsvNeedsXyz, 17405u);
}

TEST(CsvLayoutTest, LabelsMapToCodesAndTextureColourNeedsAColourColumn) {
    CCSVItemSettings s;
    s.m_nSettingKind = kCsv3DImport;
    s.m_nColumnNum = 4;
    // Six codes for four columns, so that the two past the count can show whether they are
    // touched.
    s.m_arItemKind = {0, 0, 0, 0, 4, 4};
    // Three labels for four columns: the unknown label and the missing fourth one both become 5.
    s.ReadItemKindsFromLabels({"Z", "Layer Name", "bogus"});
    EXPECT_EQ(s.m_arItemKind, (std::vector<int>{3, 4, 5, 5, 4, 4}));  // past the count: kept
    s.m_nColumnNum = 7;
    // The count now exceeds the six entries, so the array has to grow to 7 before the codes are
    // written.
    s.ReadItemKindsFromLabels({"X"});
    EXPECT_EQ(s.m_arItemKind.size(), 7u);
    EXPECT_EQ(s.m_arItemKind[0], 1);

    CCSVItemSettings e;
    e.m_nSettingKind = kCsv3DExport;
    e.m_bTextureColor = 1;
    e.m_nColumnNum = 4;
    // Code 6 is R in the 3D export. It sits at index 4, so it is exported only from five columns
    // on.
    e.m_arItemKind = {0, 1, 2, 3, 6};
    EXPECT_FALSE(e.UseTextureColor());  // R lies past the exported columns
    e.m_nColumnNum = 5;
    EXPECT_TRUE(e.UseTextureColor());
    e.m_bTextureColor = 0;
    EXPECT_FALSE(e.UseTextureColor());
    e.m_bTextureColor = 1;
    e.m_nSettingKind = kCsvPtCldExport;
    // The tick and the codes are unchanged here; the kind alone turns the answer to false.
    EXPECT_FALSE(e.UseTextureColor());
}

}  // namespace
