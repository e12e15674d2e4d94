/*
 * Loads, edits and saves the column layout of delimited text and splits lines into fields by it.
 * LoadSettings fills the members from the preset named after m_nSettingKind, or with fixed values
 * when the kind has no preset, and SaveSettings writes them back under the same value names. An
 * item kind is a position in the label list of its setting kind, so the lists, the default kinds
 * and the code ranges tested in HasXYZ and UseTextureColor must agree. When reading a file,
 * ImportDelimiters supplies the list for SplitLine, which finds each field's end with
 * FindFirstDelimiter.
 */
#include "dialogs/csv_layout.h"

#include <algorithm>

#include "platform/base/profile.h"

namespace {

// Section names below the preset name, joined with a backslash, as in CSV3DImport\CSV_INFO. A
// changed name would leave the values already stored under the old one unread.
const char* const kInfo = "CSV_INFO";
const char* const kDisplay = "DISPLAY_SETTING";
const char* const kSetting = "CSV_SETTING";

// The merging and delimiter values of a preset, in their stored order.
struct FlagEntry {
    const char* valueName;
    int CCSVItemSettings::*member;
    int def;
};
// LoadSettings and SaveSettings both walk this table, so a flag added here is read and written
// alike. The names are stored keys and must keep their spelling; the defaults equal those of
// SetDefaultSettings.
const FlagEntry kFlags[] = {
    {"CONSECUTIVE_DELIMITTER", &CCSVItemSettings::m_bConsecutive, 1},
    {"CONSECUTIVE_DELIMITTER_COMMA", &CCSVItemSettings::m_bConsecutiveComma, 0},
    {"CONSECUTIVE_DELIMITTER_SPACE", &CCSVItemSettings::m_bConsecutiveSpace, 1},
    {"CONSECUTIVE_DELIMITTER_TAB", &CCSVItemSettings::m_bConsecutiveTab, 1},
    {"DELIMITTER_COMMA", &CCSVItemSettings::m_bDelimComma, 1},
    {"DELIMITTER_SPACE", &CCSVItemSettings::m_bDelimSpace, 0},
    {"DELIMITTER_TAB", &CCSVItemSettings::m_bDelimTab, 0},
};

// The preset's kind of column i when the profile has none.
int DefaultKind(int settingKind, int i) {
    // The 3D export counts up to code 8 and then gives None (9), so columns 9 to 19 start unused.
    // The others repeat their vocabulary: in the 3D import, column 5 is None and column 6 is Name
    // again.
    switch (settingKind) {
        case kCsv3DExport:
            return i <= 8 ? i : 9;
        case kCsv3DImport:
            return i % 6;
        default:
            return i % 8;
    }
}

// With DefaultKind, four columns give Name, X, Y, Z, and seven give X, Y, Z, Intensity, R, G, B.
int DefaultColumnCount(int settingKind) {
    return settingKind == kCsv3DExport || settingKind == kCsv3DImport ? 4 : 7;
}

}  // namespace

// Presets store the positions in these lists, so inserting or reordering a label changes the
// meaning of saved layouts. "None" must stay last, because NoneCode takes the size less one: 9, 7
// or 5.
const std::vector<std::string>& CsvKindLabels(int vocabulary) {
    static const std::vector<std::string> exportLabels = {"Name",       "X", "Y", "Z", "TIN",
                                                          "Layer Name", "R", "G", "B", "None"};
    static const std::vector<std::string> importLabels = {"Name", "X",          "Y",
                                                          "Z",    "Layer Name", "None"};
    static const std::vector<std::string> cloudLabels = {"X", "Y", "Z", "Intensity",
                                                         "R", "G", "B", "None"};
    if (vocabulary == kCsv3DExport)
        return exportLabels;
    if (vocabulary == kCsvPtCldImport || vocabulary == kCsvPtCldExport)
        return cloudLabels;
    return importLabels;
}

int CSettingProfile::GetInt(const std::string& section, const std::string& valueName,
                            int def) const {
    return profile_->GetInt(section, valueName, def);
}

void CSettingProfile::WriteInt(const std::string& section, const std::string& valueName,
                               int value) {
    profile_->WriteInt(section, valueName, value);
}

std::string CCSVItemSettings::GetSettingName() const {
    switch (m_nSettingKind) {
        case kCsv3DExport:
            return "CSV3DExport";
        case kCsvPtCldImport:
            return "CSVPtCldImport";
        case kCsv3DImport:
            return "CSV3DImport";
        case kCsvPtCldExport:
            return "CSVPtCldExport";
        default:
            return {};
    }
}

int CCSVItemSettings::NoneCode() const {
    return static_cast<int>(CsvKindLabels(m_nSettingKind).size()) - 1;
}

void CCSVItemSettings::SetDefaultSettings(const std::vector<std::string>& shownLabels) {
    m_nHeaderLines = 0;
    m_nColumnNum = 4;
    m_nPreviewRows = 10;
    m_nKindRows = 1;
    m_bConsecutive = 1;
    m_bConsecutiveComma = 0;
    m_bConsecutiveSpace = 1;
    m_bConsecutiveTab = 1;
    m_bDelimComma = 1;
    m_bDelimSpace = 0;
    m_bDelimTab = 0;
    // Comes after m_nColumnNum is set, since that count decides how many kinds are converted.
    ReadItemKindsFromLabels(shownLabels);
}

void CCSVItemSettings::LoadSettings(const CSettingProfile& profile) {
    const std::string preset = GetSettingName();
    if (preset.empty()) {
        SetDefaultSettings();
        return;
    }
    const std::string info = preset + "\\" + kInfo;
    m_arItemKind.clear();
    // A damaged profile must not make the layout absurd.
    m_nColumnNum = std::clamp(
        profile.GetInt(info, "COLUMN_NUM", DefaultColumnCount(m_nSettingKind)), 0, kMaxColumns);
    // An export reads all 20 entries even with 4 columns in use, so a column added later already
    // has its kind. A stored export count may exceed 20, hence the checks against the array's size
    // elsewhere.
    const int entries = IsExport() ? kExportColumnEntries : m_nColumnNum;
    for (int i = 0; i < entries; ++i)
        m_arItemKind.push_back(
            profile.GetInt(info, std::to_string(i), DefaultKind(m_nSettingKind, i)));
    m_nKindRows = 1;
    m_nPreviewRows = 10;
    // Export presets hold no header lines or delimiter flags; those members keep their present
    // values, and SaveSettings stops at the same point.
    if (IsExport())
        return;
    m_nHeaderLines = profile.GetInt(preset + "\\" + kDisplay, "HEADER_NUM_OF_LINES", 0);
    for (const FlagEntry& f : kFlags)
        this->*f.member = profile.GetInt(preset + "\\" + kSetting, f.valueName, f.def);
}

void CCSVItemSettings::SaveSettings(CSettingProfile& profile) const {
    const std::string preset = GetSettingName();
    if (preset.empty())
        return;
    const std::string info = preset + "\\" + kInfo;
    profile.WriteInt(info, "COLUMN_NUM", m_nColumnNum);
    const int entries = IsExport() ? kExportColumnEntries : m_nColumnNum;
    for (int i = 0; i < entries; ++i) {
        // Entries the array does not reach are written as None, so the section is complete: a 3D
        // export with 4 kinds stores 9 for entries 4 to 19.
        const int kind = i < static_cast<int>(m_arItemKind.size()) ? m_arItemKind[i] : NoneCode();
        profile.WriteInt(info, std::to_string(i), kind);
    }
    if (IsExport())
        return;
    profile.WriteInt(preset + "\\" + kDisplay, "HEADER_NUM_OF_LINES", m_nHeaderLines);
    for (const FlagEntry& f : kFlags)
        profile.WriteInt(preset + "\\" + kSetting, f.valueName, this->*f.member);
}

int CCSVItemSettings::FindFirstDelimiter(const std::string& line, int start,
                                         const std::vector<std::string>& delimiters) {
    if (start < 0 || static_cast<size_t>(start) >= line.size() || delimiters.empty())
        return -1;
    // Single characters, as every delimiter of the layouts is, are found in one pass up to
    // the nearest; searching each string to its own next match would make a long line with
    // an absent delimiter quadratic.
    std::string chars;
    // Stays true while no delimiter is longer than one character. Empty strings do not clear it
    // and add nothing to chars, so they never match.
    bool single = true;
    for (const std::string& d : delimiters) {
        single = single && d.size() <= 1;
        if (d.size() == 1)
            chars += d;
    }
    size_t first = std::string::npos;
    if (single && chars.size() == 1) {
        first = line.find(chars[0], static_cast<size_t>(start));
    } else if (single) {
        // One pass with a byte table: find_first_of searches the set again for every byte.
        bool isDelimiter[256] = {};
        // A plain char may be negative for bytes from 128 up; the cast keeps the index within 0 to
        // 255.
        for (char c : chars)
            isDelimiter[static_cast<unsigned char>(c)] = true;
        for (size_t i = static_cast<size_t>(start); i < line.size(); ++i)
            if (isDelimiter[static_cast<unsigned char>(line[i])]) {
                first = i;
                break;
            }
    } else {
        for (const std::string& d : delimiters) {
            if (d.empty())
                continue;  // would match everywhere
            // npos is the largest size_t, so a delimiter that does not occur never displaces a
            // found one.
            first = std::min(first, line.find(d, static_cast<size_t>(start)));
        }
    }
    return first == std::string::npos ? -1 : static_cast<int>(first);
}

bool CCSVItemSettings::IsConsecutiveDelimiter(char c) const {
    return (c == ' ' && m_bConsecutiveSpace) || (c == ',' && m_bConsecutiveComma) ||
           (c == '\t' && m_bConsecutiveTab);
}

void CCSVItemSettings::SplitLine(const std::string& line,
                                 const std::vector<std::string>& delimiters,
                                 std::vector<std::string>& fields) const {
    // Without delimiters even an empty line gives one field, while with them it gives none.
    if (delimiters.empty()) {
        fields.push_back(line);
        return;
    }
    // With commas not merging, ",a,,b" gives " ", "a", " ", "b". In "a," the start reaches the
    // length after the comma, so the loop ends without a further field.
    const int length = static_cast<int>(line.size());
    for (int start = 0; start < length;) {
        const int p = FindFirstDelimiter(line, start, delimiters);
        // Tested before p == start, which also holds at position 0, so merging never swallows the
        // first blank field: "  a" split at merging blanks gives " ", "a".
        if (p == 0) {
            fields.emplace_back(" ");  // a leading delimiter always gives a blank field
        } else if (p == start) {
            // Only the delimiter found here decides, not the one before it. With comma and blank
            // as delimiters and only blanks merging, "a, b" gives "a", "b", but "a ,b" gives "a",
            // " ", "b".
            if (!(m_bConsecutive == 1 && IsConsecutiveDelimiter(line[p])))
                fields.emplace_back(" ");
        } else if (p < 0) {
            fields.push_back(line.substr(start));
            return;
        } else {
            fields.push_back(line.substr(start, p - start));
        }
        // Steps over one character, so SplitLine relies on delimiters of length one.
        start = p + 1;
    }
}

std::vector<std::string> CCSVItemSettings::ImportDelimiters() const {
    std::vector<std::string> out;
    if (m_bDelimComma)
        out.emplace_back(",");
    if (m_bDelimSpace)
        out.emplace_back(" ");
    if (m_bDelimTab)
        out.emplace_back("\t");
    return out;
}

void CCSVItemSettings::ReadItemKindsFromLabels(const std::vector<std::string>& labels) {
    const std::vector<std::string>& vocabulary = CsvKindLabels(m_nSettingKind);
    for (int i = 0; i < m_nColumnNum; ++i) {
        const std::string label = i < static_cast<int>(labels.size()) ? labels[i] : "";
        const auto it = std::find(vocabulary.begin(), vocabulary.end(), label);
        const int code =
            it != vocabulary.end() ? static_cast<int>(it - vocabulary.begin()) : NoneCode();
        // The array grows but never shrinks, so export entries past the column count survive
        // editing and are saved again.
        if (i >= static_cast<int>(m_arItemKind.size()))
            m_arItemKind.resize(static_cast<size_t>(i) + 1, NoneCode());
        m_arItemKind[i] = code;
    }
}

bool CCSVItemSettings::HasXYZ() const {
    if (IsExport())
        return true;
    if (m_nColumnNum < 1)
        return false;
    // X, Y and Z are codes 0 to 2 in the point cloud list, but 1 to 3 in the 3D import list, where
    // 0 is Name.
    const int first = m_nSettingKind == kCsvPtCldImport ? 0 : 1;
    if (m_nSettingKind != kCsvPtCldImport && m_nSettingKind != kCsv3DImport)
        return true;
    // Only columns in use count: a Z left in an entry past m_nColumnNum does not satisfy the
    // check.
    const int columns = std::min<int>(m_nColumnNum, static_cast<int>(m_arItemKind.size()));
    for (int code = first; code < first + 3; ++code) {
        if (std::find(m_arItemKind.begin(), m_arItemKind.begin() + columns, code) ==
            m_arItemKind.begin() + columns)
            return false;
    }
    return true;
}

bool CCSVItemSettings::UseTextureColor() const {
    if (m_nSettingKind != kCsv3DExport || !m_bTextureColor)
        return false;
    // The option alone is not enough: one of the columns in use must be R, G or B, codes 6 to 8 of
    // the 3D export.
    const int columns = std::min<int>(m_nColumnNum, static_cast<int>(m_arItemKind.size()));
    for (int i = 0; i < columns; ++i)
        if (m_arItemKind[i] >= 6 && m_arItemKind[i] <= 8)
            return true;
    return false;
}
