// The four settings dialogs the application object shows itself. Each only exchanges
// its values: the caller presets the members, runs the dialog and reads them after
// OK (settings_choices.h decides what an answer does).
#pragma once

#include <optional>

#include "app/settings_choices.h"
#include "platform/ui/dialog.h"

// Coordinate system: 0 "Mathematical ( XYZ : ENH )", 1 "Surveying ( XYZ : NEH )".
class CSetSysAxisDlg : public platform::Dialog {
public:
    explicit CSetSysAxisDlg(QWidget* parent = nullptr) : Dialog(275, parent) {}
    int m_nAxis = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Length unit code: 0 m, 1 mm, 2 ft, 3 U.S. survey ft, 4 in.
class CSetUnitDlg : public platform::Dialog {
public:
    explicit CSetUnitDlg(QWidget* parent = nullptr) : Dialog(423, parent) {}
    int m_nUnit = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Vertical angle type: 0 "Zenith = 0", 1 "Horizon = 0".
class CSetZenithDlg : public platform::Dialog {
public:
    explicit CSetZenithDlg(QWidget* parent = nullptr) : Dialog(535, parent) {}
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

// The dialogs as questions for settings_choices.h, owned by `parent` (may be null).
IntQuestion CoordinateSystemQuestion(QWidget* parent);
IntQuestion UnitQuestion(QWidget* parent);
IntQuestion ZenithTypeQuestion(QWidget* parent);
AutoSaveQuestion AutoSaveDialogQuestion(QWidget* parent);
