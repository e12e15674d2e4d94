// The modeless "Select Triangle" window: picks triangles on the outlines of TINs that are
// acute on screen, acute in 3D or long, by a threshold. The main frame owns it; the model
// document it works on does the selecting.
#pragma once

#include "platform/ui/dialog.h"

class CSelTriDlg;

// What the window selects in: the active model document.
class TriangleSelectionTarget {
public:
    virtual ~TriangleSelectionTarget() = default;
    // Reads the method and the threshold from the window and selects.
    virtual void ApplyTriangleSelection(const CSelTriDlg& window) = 0;
};

class CSelTriDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 504;
    static constexpr int kIdMethod = 1937;
    static constexpr int kIdScreenAngle = 1940, kId3DAngle = 1186, kIdLength = 1183,
                         kIdDirection = 1184;
    static constexpr int kIdOutside = 1934, kIdInside = 1935, kIdAll = 1933;
    // The labels that show the length unit.
    static constexpr int kUnitLabels[] = {1759, 1761};
    static constexpr unsigned kIdsMethods[] = {17460, 17461, 17462};
    // Methods; the fourth has a panel but is not offered.
    static constexpr int kAcuteOnScreen = 0, kAcuteIn3D = 1, kLong = 2, kDirection = 3;
    static constexpr int kMethodCount = 4;
    // The four controls of each method's panel: description, group box, edit, unit label.
    static constexpr int kPanels[kMethodCount][4] = {{1938, 1939, 1940, 1941},
                                                     {1948, 1947, 1186, 1762},
                                                     {1942, 1943, 1183, 1759},
                                                     {1944, 1936, 1184, 1760}};

    explicit CSelTriDlg(QWidget* parent = nullptr);

    // Moves the chosen method's panel into view and the others out of it; a value out of
    // range keeps the previous method.
    void ShowMethodPanel();
    void SetUnitLabels();
    // The threshold of the chosen method: radians for angles, model units for lengths.
    double Threshold() const;

    double m_dScreenAngle = 5.0;
    double m_d3DAngle = 5.0;
    double m_dLength = 0.0;
    double m_dDirection = 5.0;
    int m_nScope = 0;  // 0 outside, 1 inside, 2 all triangles
    int m_nMethod = 0;
    platform::Rect m_rcPanel[4];
    platform::Rect m_rcHidden;
    TriangleSelectionTarget* m_pTargetDoc = nullptr;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;
};
