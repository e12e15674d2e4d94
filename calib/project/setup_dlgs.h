// The set-up dialogs of a calibration project: the sheet size, the initial focal length
// (set-up and confirmation) and the pixel size with its derivation from a sensor size, and
// the New Project dialog with its directory picker.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace lensfit {

// "Select Sheet Size": an editable drop-down of the sheets' texts.
class CSetSeatSizeDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 208;
    static constexpr int kIdSheet = 544;

    explicit CSetSeatSizeDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    std::string m_strSheetText;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// "Setting of Initial Focal Length" and, with another template, its confirmation.
class CInputFocalLength : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 213;
    static constexpr int kIdFocalLength = 509;

    explicit CInputFocalLength(QWidget* parent = nullptr) : CInputFocalLength(kIdd, parent) {}

    double m_dFocalLength = 0.0;  // mm

protected:
    CInputFocalLength(unsigned templateId, QWidget* parent) : Dialog(templateId, parent) {}
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CConfirmFocalLength : public CInputFocalLength {
public:
    static constexpr unsigned kIdd = 216;

    explicit CConfirmFocalLength(QWidget* parent = nullptr) : CInputFocalLength(kIdd, parent) {}
};

// "Pixel Size Setup". OK first recalculates after any change of the chosen mode's values
// or of the mode and stays open; OK with nothing changed closes.
class CInputResolutionDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 214;
    static constexpr int kIdXr = 519;
    static constexpr int kIdYr = 520;
    static constexpr int kIdInputXr = 536;
    static constexpr int kIdInputYr = 539;
    static constexpr int kIdSensorXmm = 542;
    static constexpr int kIdSensorYmm = 545;
    static constexpr int kIdInchA = 547;
    static constexpr int kIdInchB = 548;
    static constexpr int kIdModeEntered = 549;  // first of the four radio buttons
    static constexpr int kIdModeMm = 550;
    static constexpr int kIdModeInch = 551;
    static constexpr int kIdModeAutomatic = 552;

    explicit CInputResolutionDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    // The pixel size of the chosen mode into m_dXr and m_dYr; false after its message.
    bool CalculatePixelSize();

    double m_dXr = 0.0;  // calculated pixel size [µm]
    double m_dYr = 0.0;
    double m_dInputYr = 0.0;  // entered pixel size [µm]
    double m_dInputXr = 0.0;
    double m_dSensorYmm = 0.0;
    double m_dSensorXmm = 0.0;
    int m_nMode = 3;
    double m_dInchB = 0.0;
    double m_dInchA = 1.0;
    int m_nImageWidth = 0;  // pixels, for the sensor modes
    int m_nImageHeight = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
};

// "New Project": the project's name and the directory it is made in.
class CSetBundleName : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 205;
    static constexpr int kIdName = 504;
    static constexpr int kIdDirectory = 505;
    static constexpr int kIdReference = 506;

    explicit CSetBundleName(QWidget* parent = nullptr);

    // The folder picker; the chosen folder, with one trailing '/', becomes the directory.
    void OnReference();

    std::string m_strName;
    std::string m_strDirectory;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

}  // namespace lensfit
