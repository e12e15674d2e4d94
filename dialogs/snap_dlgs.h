// The modeless snap window, which tells the active model view what its measuring cursor
// snaps to and within which radius, and the small modal dialogs of model-wide measuring
// settings: a parallel translation, the range of created stereo images, the matching
// parameters and the scanner's hold-off time.
#pragma once

#include "platform/ui/dialog.h"

// What the snap window tells the view it works for (the active model's 3D view).
class SnapTarget {
public:
    virtual ~SnapTarget() = default;
    // A snap kind was chosen; the view records it as the frame's current snap mode.
    virtual void OnSnapModeChanged(int mode) = 0;
    // The radius changed; the view repaints when it is snapping.
    virtual void OnSnapRadiusChanged() = 0;
    // The mouse is over the window; the view updates its cursor.
    virtual void OnSnapCursor() = 0;
    // The window closes: the whole view is repainted, and it takes the focus back.
    virtual void RepaintAll() = 0;
    virtual void TakeFocus() = 0;
};

// The slider's position for a radius: the integer part of its base-2 logarithm, within the
// slider's range; radii of 0 or less sit at the bottom.
int SnapSliderPosition(double radius);
// The radius at a slider position.
double SnapRadiusAt(int position);

class CSetSnapDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 286;
    static constexpr int kIdModes[] = {1380, 1382, 1383, 1384, 1694, 1695, 1696};
    static constexpr int kIdRadius = 1877;
    static constexpr int kIdSlider = 1950;
    static constexpr int kFree = 0, kPoint = 1, kDynamicInterpolation = 6;
    static constexpr int kSliderMin = -8, kSliderMax = 8;

    explicit CSetSnapDlg(QWidget* parent = nullptr);

    // Shows the window with the frame's current snap mode.
    void ShowWithMode(int mode);

    int m_nSnapMode = kPoint;
    double m_dRadius = 1.0;
    SnapTarget* m_pView = nullptr;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override { Close(); }
    void OnCancel() override { Close(); }
    void enterEvent(QEnterEvent* e) override;

private:
    void OnSnapMode(int mode);
    void OnDynamicInterpolation();
    void OnChangeRadius();
    void OnSliderMoved();
    void EnableRadius(bool on);
    void Close();

    platform::SliderCtrl slider_;
    bool settingRadius_ = false;
};

class CSetOffsetDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 233;
    static constexpr int kIdShiftX = 1299, kIdShiftY = 1300, kIdShiftZ = 1301;
    static constexpr int kUnitLabels[] = {1759, 1760, 1761};
    static constexpr double kMaxShift = 9999999.9999;

    explicit CSetOffsetDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dShiftX = 0.0;
    double m_dShiftY = 0.0;
    double m_dShiftZ = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CSetStereoDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 338;
    static constexpr int kIdFullRange = 1484, kIdTiePointRange = 1079;

    explicit CSetStereoDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nRange = -1;  // 0 the whole images, 1 the range of the tie points

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CSetMatchDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 399;
    static constexpr int kIdCorrelation = 1684, kIdLeastSquares = 1697;
    static constexpr int kIdTemplateSize = 1685, kIdSearchSize = 1686, kIdThreshold = 1687;

    explicit CSetMatchDlg(QWidget* parent = nullptr);
    int m_nMethod = -1;  // 0 cross-correlation, 1 least-squares matching
    int m_nTemplateSize = 0;
    int m_nSearchSize = 0;
    double m_dThreshold = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnMethod();
};

class CSetHoldoffTimeDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 594;
    static constexpr int kIdHoldoff = 1877;

    explicit CSetHoldoffTimeDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    int m_nHoldoff = 0;  // nanoseconds

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};
