// The column assignment dialog of the delimited-text imports and exports: the user picks the
// item of each column in the first row of a live preview (an in-place drop-down list over the
// cell), the header lines or the number of exported items, and the delimiters. The preview
// shows the file's own lines on import and the caller's sample records on export. The layout,
// its presets and the splitter are CCSVItemSettings'.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/csv_layout.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class QObject;

// The drop-down list shown over a cell of the kind row.
class CComboBoxForCSVItemSet : public platform::ComboBox {
public:
    // The text of the entry chosen last, and the cell being edited (-1: none).
    std::string m_strSelected;
    int m_nRow = -1;
    int m_nColumn = -1;
    // Told when the user picks an entry (the list writes it into its cell).
    std::function<void()> onSelected;
};

// The preview list: row 0 holds the kinds and is edited in place; the other rows are samples.
class CListCtrlForCSVItemSet : public platform::ListCtrl {
public:
    static constexpr int kIdItemCombo = 1000;

    CListCtrlForCSVItemSet();
    ~CListCtrlForCSVItemSet() override;
    void Attach(QWidget* w) override;

    // Which labels the drop-down offers (the setting kind, see CsvKindLabels).
    int m_nVocabulary = 1;
    std::unique_ptr<CComboBoxForCSVItemSet> m_pItemCombo;
    // Told with the column whose kind the user changed.
    std::function<void(int column)> onKindChanged;

    // A new hidden drop-down, its font a step smaller than the list's, filled with the
    // vocabulary's labels.
    bool CreateItemCombo();
    // Opens the drop-down over a cell of the kind row; false for any other row, an empty list
    // or without a drop-down.
    bool BeginEdit(int row, int column);
    void HideItemCombo();
    bool IsEditing() const;

    // Input, as the list's window receives it; true when consumed.
    bool OnLButtonDown(int x, int y);
    bool OnArrowKey(bool right);
    void OnItemSelected();

private:
    std::unique_ptr<QObject> input_;
};

class CCSVItemSetDlg : public platform::Dialog, public CCSVItemSettings {
public:
    // Template and control ids (res/sceneweaver/dialogs.rc).
    static constexpr unsigned kIdd = 502;
    static constexpr int kIdSavePattern = 1263;
    static constexpr int kIdCoordinateSystem = 1361;
    static constexpr int kIdList = 1901;
    static constexpr int kIdCountLabel = 1921;
    static constexpr int kIdDelimiterLabel = 1922;
    static constexpr int kIdSpace = 1923;
    static constexpr int kIdComma = 1924;
    static constexpr int kIdTab = 1925;
    static constexpr int kIdConsecutive = 1927;
    static constexpr int kIdItemCount = 1956;
    static constexpr int kIdExportComma = 1963;
    static constexpr int kIdExportSpace = 1964;
    static constexpr int kIdExportTab = 1965;
    static constexpr int kIdFileName = 1967;
    static constexpr int kIdTextureColor = 1972;
    // The most header lines or exported items offered.
    static constexpr int kMaxCount = 20;

    // The presets are read from and written to `profile`, which must outlive the dialog.
    explicit CCSVItemSetDlg(CSettingProfile profile, QWidget* parent = nullptr);

    void RefreshPreview();
    void UpdatePreview();
    void ReadItemKindsFromList();
    int BuildDelimiterList();
    void OnBnClickedOk();

    CListCtrlForCSVItemSet m_listCtrl;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override { OnBnClickedOk(); }

private:
    void OnSelchangeItemCount();
    void OnSpace();
    void OnComma();
    void OnTab();
    void OnConsecutive();
    void OnTextureColor();
    void OnDelimiterBox(int id, int& member);
    void OnItemKindChanged(int column);
    // The text of one preview cell of a sample row.
    std::string SampleText(const std::vector<std::string>& fields, int column) const;

    CSettingProfile profile_;
    platform::ComboBox countCombo_;
    platform::Button spaceBox_, commaBox_, tabBox_, consecutiveBox_;
};
