// The column layout of delimited text files (CSV and plain text) as the imports and exports
// use it: which column holds which item, the header lines to skip, the delimiters and their
// merging; the four presets kept in the program profile with their defaults; the line
// splitter; the checks made before a layout is accepted. The column assignment dialog
// derives from this class and edits it; the import and export commands read its members and
// call SplitLine for every line they read. No windows here.
#pragma once

#include <string>
#include <vector>

namespace platform {
class Profile;
}

// A column's item: a code whose meaning depends on the vocabulary of the setting kind.
using CSV_ITEM_KIND = int;

// Setting kinds, each with its preset.
inline constexpr int kCsv3DExport = 0;     // points, polyline and TIN vertices out
inline constexpr int kCsvPtCldImport = 1;  // point clouds in
inline constexpr int kCsv3DImport = 2;     // points in
inline constexpr int kCsvPtCldExport = 3;  // point clouds out

// String-table number of the refusal of a layout without X, Y and Z.
inline constexpr unsigned kCsvNeedsXyz = 17405;  // "It is necessary to set X,Y and Z coordinates."

// The labels of a vocabulary in code order (fixed English words, never translated): 0 the
// 3D export, 1 and 3 the point cloud, any other value the 3D import. The last is "None".
const std::vector<std::string>& CsvKindLabels(int vocabulary);

// Profile integers of the presets, read and written through the program profile.
class CSettingProfile {
public:
    explicit CSettingProfile(platform::Profile& profile) : profile_(&profile) {}
    int GetInt(const std::string& section, const std::string& valueName, int def) const;
    void WriteInt(const std::string& section, const std::string& valueName, int value);

private:
    platform::Profile* profile_;
};

class CCSVItemSettings {
public:
    // Export kinds keep 20 column entries in their preset whatever the column count.
    static constexpr int kExportColumnEntries = 20;
    // More columns than any survey file has; a profile asking for more is damaged.
    static constexpr int kMaxColumns = 1000;

    virtual ~CCSVItemSettings() = default;

    // The path of the file the layout is applied to.
    void SetSettingName(const std::string& path) { m_strFileName = path; }
    // The preset name of the setting kind; empty for an unknown kind.
    std::string GetSettingName() const;
    // The preset of the kind from the profile, missing values by their defaults; without a
    // preset name the defaults of SetDefaultSettings.
    void LoadSettings(const CSettingProfile& profile);
    // The layout into the kind's preset; nothing without a preset name.
    void SaveSettings(CSettingProfile& profile) const;
    // The layout without a preset; the kinds then come from the labels shown.
    void SetDefaultSettings(const std::vector<std::string>& shownLabels = {});

    // Appends the fields of one line: an empty field is one blank, a leading delimiter gives
    // a blank field, a trailing one adds none, consecutive delimiters merge where the flags
    // say; without delimiters the whole line is one field.
    void SplitLine(const std::string& line, const std::vector<std::string>& delimiters,
                   std::vector<std::string>& fields) const;
    // The first position at or after start where a delimiter occurs; -1 when start is not
    // inside the line, the list is empty or none occurs.
    static int FindFirstDelimiter(const std::string& line, int start,
                                  const std::vector<std::string>& delimiters);
    bool IsConsecutiveDelimiter(char c) const;
    // The delimiters the imports split with: ",", " ", tab as flagged, in that order.
    std::vector<std::string> ImportDelimiters() const;

    // Each of the first m_nColumnNum kinds from its label (an unknown label is "None"); the
    // kinds past them stay.
    void ReadItemKindsFromLabels(const std::vector<std::string>& labels);
    // The imports need X, Y and Z among the columns; the exports always pass.
    bool HasXYZ() const;
    // The 3D export takes TIN vertex colours from the texture.
    bool UseTextureColor() const;
    // The code of "None" in the kind's vocabulary.
    int NoneCode() const;
    bool IsExport() const {
        return m_nSettingKind == kCsv3DExport || m_nSettingKind == kCsvPtCldExport;
    }

    int m_bCommaOnly = 1;
    int m_nSettingKind = kCsvPtCldImport;
    // The caller's sample records for the export preview, fields by item code; not owned.
    const std::vector<std::vector<std::string>>* m_pSampleRecords = nullptr;
    std::string m_strFileName;
    std::vector<CSV_ITEM_KIND> m_arItemKind;
    int m_nColumnNum = 4;
    int m_nHeaderLines = 0;
    int m_nPreviewRows = 10;
    int m_nKindRows = 1;
    int m_bConsecutive = 1;
    int m_bConsecutiveComma = 0;
    int m_bConsecutiveSpace = 1;
    int m_bConsecutiveTab = 1;
    int m_bDelimComma = 1;
    int m_bDelimSpace = 0;
    int m_bDelimTab = 0;
    int m_nExportDelimiter = 0;  // 0 comma, 1 blank, 2 tab
    int m_bTextureColor = 0;
    std::vector<std::string> m_arDelimiter;
    std::vector<std::string> m_arKindLabel;
};
