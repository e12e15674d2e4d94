/*
 * Carries rotation angles, and a scale derived from a known distance, between members and
 * controls, with range checks in the exchange. In the distance dialog a new pair of points is
 * measured and the scale goes back to 1; typing a distance changes only the scale text, and
 * leaving the field stores the scale. m_dScale and m_strScale are set together before
 * UpdateData(false), so that the number and its text agree.
 */
#include "dialogs/param_dlgs.h"

#include <cstdio>
#include <cstdlib>

#include "app/translate.h"
#include "core/geometry/tolerance.h"
#include "dialogs/app_link.h"
#include "platform/ui/controls.h"

namespace {
std::string FormatScale(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", x);
    return text;
}
}  // namespace

bool CSetAngleDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetAngleDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdOmega, m_dOmega);
    DDV_MinMaxDouble(dx, m_dOmega, -kMaxAngle, kMaxAngle);
    DDX_Text(dx, kIdPhi, m_dPhi);
    DDV_MinMaxDouble(dx, m_dPhi, -kMaxAngle, kMaxAngle);
    DDX_Text(dx, kIdKappa, m_dKappa);
    DDV_MinMaxDouble(dx, m_dKappa, -kMaxAngle, kMaxAngle);
}

CSetDistanceDlg::CSetDistanceDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnNotify(kIdPoint1, platform::notify::kSelChange, [this] { OnSelchangePoint(); });
    OnNotify(kIdPoint2, platform::notify::kSelChange, [this] { OnSelchangePoint(); });
    OnNotify(kIdDistance, platform::notify::kEditChange, [this] { OnChangeDistance(); });
    OnNotify(kIdDistance, platform::notify::kKillFocus, [this] { OnKillfocusDistance(); });
}

// The choices are indexes into m_arPoint, so the vector must be filled first. The loop runs to its
// end, which lets a later duplicate replace an earlier match.
void CSetDistanceDlg::SelectPoints(const CXYZ& a, const CXYZ& b) {
    for (size_t i = 0; i < m_arPoint.size(); ++i) {
        const CXYZ& p = m_arPoint[i];
        if (p.name == a.name && p.layer == a.layer)
            m_nPoint1 = static_cast<int>(i);
        if (p.name == b.name && p.layer == b.layer)
            m_nPoint2 = static_cast<int>(i);
    }
}

bool CSetDistanceDlg::OnInitDialog() {
    platform::ComboBox first(GetDlgItem(kIdPoint1)), second(GetDlgItem(kIdPoint2));
    first.ResetContent();
    second.ResetContent();
    // A combo index is used directly as an index into m_arPoint, so both lists take the points in
    // that order.
    for (const CXYZ& p : m_arPoint) {
        const std::string text = p.name + " ( " + p.layer + " )";
        first.AddString(text);
        second.AddString(text);
    }
    m_strScale = FormatScale(m_dScale);
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdUnit, "[" + CurrentUnitName() + "]");
    // With a valid pair this replaces the distance and scale the caller put in; without one they
    // stay as they were.
    ComputeDistance();
    return true;
}

void CSetDistanceDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdDistance, m_dDistance);
    DDV_MinMaxDouble(dx, m_dDistance, 0.0, kMaxDistance);
    DDX_Text(dx, kIdScale, m_strScale);
    DDX_CBIndex(dx, kIdPoint1, m_nPoint1);
    DDX_CBIndex(dx, kIdPoint2, m_nPoint2);
}

// Guards the unchecked indexing in PointDistance; -1 stands for no choice.
bool CSetDistanceDlg::BothPointsValid() const {
    const int n = static_cast<int>(m_arPoint.size());
    return m_nPoint1 >= 0 && m_nPoint1 < n && m_nPoint2 >= 0 && m_nPoint2 < n;
}

double CSetDistanceDlg::PointDistance() const {
    return m_arPoint[m_nPoint1].Distance(m_arPoint[m_nPoint2]);
}

void CSetDistanceDlg::OnSelchangePoint() {
    ComputeDistance();
}

void CSetDistanceDlg::ComputeDistance() {
    // The exchange brings the new selections into m_nPoint1 and m_nPoint2 before they are tested.
    if (!UpdateData(true) || !BothPointsValid())
        return;
    m_dDistance = RoundTo(PointDistance(), 4);
    m_dScale = 1.0;
    m_strScale = FormatScale(1.0);
    UpdateData(false);
}

void CSetDistanceDlg::OnChangeDistance() {
    platform::ComboBox first(GetDlgItem(kIdPoint1)), second(GetDlgItem(kIdPoint2));
    const int a = first.GetCurSel(), b = second.GetCurSel();
    const int n = static_cast<int>(m_arPoint.size());
    if (a < 0 || a >= n || b < 0 || b >= n)
        return;
    // The members wait for the field to be left; the label follows every keystroke.
    const double between = m_arPoint[a].Distance(m_arPoint[b]);
    // Text that is no number reads as 0 and shows the scale 0.000000; 10 entered for points 4
    // apart shows 2.500000.
    const double entered = std::atof(GetDlgItemText(kIdDistance).c_str());
    SetDlgItemText(kIdScale, FormatScale(between > 0.0 && entered > 0.0 ? entered / between : 0.0));
}

void CSetDistanceDlg::OnKillfocusDistance() {
    if (!UpdateData(true))
        return;
    // A distance of 0 passes the range check but gives no usable ratio, so the former scale stays.
    if (m_dDistance <= 0.0 || !BothPointsValid())
        return;
    const double between = PointDistance();
    // Coinciding points would divide by zero and take the scale 1 instead.
    m_dScale = between > 0.0 ? m_dDistance / between : 1.0;
    m_strScale = FormatScale(m_dScale);
    UpdateData(false);
}
