// The settings dialogs of the program: coordinate system, length unit, vertical angle type,
// automatic save, undo, and the fonts-and-colours sheet. Each only exchanges its values: the
// caller presets the members, runs the dialog and reads them after OK.
#pragma once

#include <array>

#include "app/settings.h"
#include "dialogs/color_controls.h"
#include "dialogs/display_dlgs.h"
#include "platform/ui/dialog.h"

// Coordinate system: 0 "Mathematical ( XYZ : ENH )", 1 "Surveying ( XYZ : NEH )".
class CSetSysAxisDlg : public platform::Dialog {
public:
    // Template and control ids (res/sceneweaver/settings_dialogs.rc).
    static constexpr unsigned kIdd = 275;
    static constexpr int kIdMathematical = 1355;  // first radio of the group
    static constexpr int kIdSurveying = 1079;

    explicit CSetSysAxisDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nAxis = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Length unit code: 0 m, 1 mm, 2 ft, 3 U.S. survey ft, 4 in.
class CSetUnitDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 423;
    static constexpr int kIdMetre = 1757;  // first radio of the group
    static constexpr int kIdMillimetre = 1026;
    static constexpr int kIdFoot = 1079;
    static constexpr int kIdSurveyFoot = 1083;
    static constexpr int kIdInch = 1014;

    explicit CSetUnitDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nUnit = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Vertical angle type: 0 "Zenith = 0", 1 "Horizon = 0".
class CSetZenithDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 535;
    static constexpr int kIdZenith = 1991;  // first radio of the group
    static constexpr int kIdHorizon = 1025;

    explicit CSetZenithDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nZenithType = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Automatic save on or off and its interval in minutes (1-120). A preset interval
// outside 1-120 is shown as 5; OK with an interval outside it (even with automatic
// save off) says so and keeps the dialog open.
class CSetAutoSaveDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 568;
    static constexpr int kIdAutoSaveCheck = 2065;
    static constexpr int kIdMinutesEdit = 1877;
    static constexpr int kIdMinutesSpin = 2067;

    explicit CSetAutoSaveDlg(QWidget* parent = nullptr);
    int m_bAutoSave = 1;
    int m_nAutoSaveMinutes = 5;

    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 120;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void OnAutoSave();
};

// What the undo settings change in a model document.
class UndoSettingsTarget {
public:
    virtual ~UndoSettingsTarget() = default;
    virtual int UndoOff() const = 0;    // 0 enabled, 1 disabled
    virtual int UndoLimit() const = 0;  // steps kept
    virtual void SetUndoSettings(int off, int limit) = 0;
    virtual void ClearUndoHistory() = 0;
};

// Undo on or off and the number of steps kept (2-20); "Clear History" empties the model's
// history at once, after asking.
class CSetUndoDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 508;
    static constexpr int kIdEnable = 1951;  // first radio of the group
    static constexpr int kIdDisable = 1079;
    static constexpr int kIdLimit = 1877;
    static constexpr int kIdClearHistory = 1952;
    static constexpr int kMinLimit = 2, kMaxLimit = 20;
    // "Are you sure you want to clear undo history?"
    static constexpr unsigned kIdsClearQuestion = 10389;

    explicit CSetUndoDlg(QWidget* parent = nullptr);
    UndoSettingsTarget* m_pDoc = nullptr;
    int m_nUndoOff = 0;
    int m_nUndoLimit = 5;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnClearHistory();
};

// The undo settings command: runs the dialog on `doc`'s values and, when OK changed them and
// the question is confirmed, applies them (disabling undo clears the history). True when the
// settings changed, so that the caller stores them as the program's defaults.
bool RunUndoSettings(UndoSettingsTarget& doc, QWidget* parent = nullptr);

// The size in points a font record shows: |height / pixels per inch| x 72, rounded.
int FontPointSize(int lfHeight, int pixelsPerInch);

// The "Fonts" page: the nine fonts of the map, model, print and colour-bar texts, each with
// its text colour.
class CSetFontPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 212;
    static constexpr int kIdList = 1246, kIdChange = 1247;
    static constexpr int kFontCount = 9;
    static constexpr int kColorColumn = 3;

    CSetFontPage();

    struct Record {
        LogFont font;
        COLORREF color = 0;
    };
    // Copy min(count, 9) records in or out; return that number.
    int SetFonts(const LogFont* fonts, const COLORREF* colors, int count);
    int GetFonts(LogFont* fonts, COLORREF* colors, int count) const;
    const Record& record(int i) const { return m_records[size_t(i)]; }

    void OnChangeFont();

protected:
    bool OnInitDialog() override;

private:
    void FillList();
    std::array<Record, kFontCount> m_records{};
    CColorListCtrl m_list;
};

// "Fonts and Colors": the font page and the colour page, without Help or Apply.
class CSetSystemSheet : public platform::PropertySheet {
public:
    static constexpr unsigned kIdsCaption = 17304;
    explicit CSetSystemSheet(QWidget* parent = nullptr);

    CSetFontPage m_fontPage;
    CSetColorPage m_colorPage;

protected:
    bool OnInitDialog() override;
};

// The fonts-and-colours command: runs the sheet on the settings' nine fonts and ten colours
// and, unless it was cancelled, takes the values back. True when they were taken, so that the
// caller saves the settings and rebuilds the views.
bool RunFontsAndColors(AppSettings& settings, QWidget* parent = nullptr);
