// The two modeless clip windows of a model: a box per axis between a lower and an upper
// slider and edit, and a slab along one axis with its position and half thickness. The view
// asks the one in force whether a point is inside and is told of every change by the
// posted messages kClipChanged and kClipClosed.
#pragma once

#include <string>

#include "core/geometry/xyz.h"
#include "platform/ui/dialog.h"

namespace clip_msg {
constexpr unsigned kClipChanged = 0x41B;
constexpr unsigned kClipClosed = 0x41C;
}  // namespace clip_msg

class CClipAreaDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 446;
    // Per axis x, y, z: lower and upper edit, lower and upper slider.
    static constexpr int kIdLowerEdit[3] = {1850, 1851, 1852};
    static constexpr int kIdUpperEdit[3] = {1853, 1854, 1855};
    static constexpr int kIdLowerSlider[3] = {1847, 1849, 1848};
    static constexpr int kIdUpperSlider[3] = {1856, 1858, 1857};

    CClipAreaDlg();
    // Creates the hidden window; Enter in an edit applies it through the hidden OK button.
    bool CreateHidden();

    void SetView(platform::MessageWindow* view) { m_pView = view; }
    void SetScale(double zoom);
    void SetExtents(const CXYZ& minimum, const CXYZ& maximum);
    void SetClipBox(const CXYZ& lower, const CXYZ& upper);
    bool IsInsideBox(double x, double y, double z) const;
    // Clamps the box into the data, sets the sliders and shows the values.
    void UpdateSliders();

    CXYZ m_xyzLower, m_xyzUpper;
    platform::MessageWindow* m_pView = nullptr;
    CXYZ m_xyzMin, m_xyzMax;
    double m_dStepsPerUnit = 1.0;
    int m_bEditChanged = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override { OnEditFinished(); }
    void OnCancel() override;
    void showEvent(QShowEvent* e) override;

private:
    void OnEditFinished();
    void OnSlider(int axis, bool upper);
    void ShowTexts();
    void PostChanged();

    platform::SliderCtrl lower_[3], upper_[3];
};

class CClipSliceDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 501;
    static constexpr int kIdAxis[3] = {1915, 1916, 1917};
    static constexpr int kIdSlider = 1918;
    static constexpr int kIdHalfWidth = 1877;
    static constexpr int kIdShowBox = 1920;

    CClipSliceDlg();
    bool CreateHidden();

    void SetView(platform::MessageWindow* view) { m_pView = view; }
    void SetScale(double zoom);
    void SetExtents(const CXYZ& minimum, const CXYZ& maximum);
    void SetSlice(const CXYZ& lower, const CXYZ& upper);
    int GetAxis() const { return m_nAxis; }
    bool IsInsideSlice(double x, double y, double z) const;
    // The slab around the slider's position, then kept inside the data.
    void ApplySlider();
    void ClampSlice();

    CXYZ m_xyzUpper, m_xyzLower;
    CXYZ m_xyzMax, m_xyzMin;
    double m_dHalfWidth = 0.5;
    double m_dStepsPerUnit = 1.0;
    platform::MessageWindow* m_pView = nullptr;
    int m_bShowBoundingBox = 1;
    std::string m_strHalfWidth = "0.5";
    int m_nAxis = 0;
    int m_bEditChanged = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override { OnEditFinished(); }
    void OnCancel() override;
    void showEvent(QShowEvent* e) override;

private:
    void OnAxis(int axis);
    void OnEditFinished();
    void PostChanged();

    platform::SliderCtrl slider_;
};
