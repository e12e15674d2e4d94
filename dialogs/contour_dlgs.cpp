/*
 * Runs the two dialogs that collect contour settings. Values pass between the members and the
 * controls in DoDataExchange, which also checks the numeric ranges. Between exchanges, small
 * handlers keep dependent controls in step: a new minor interval rewrites two other fields, and
 * the thinning box enables the minimum distance.
 */
#include "dialogs/contour_dlgs.h"

#include <cstdio>
#include <cstdlib>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "platform/base/strings.h"

namespace {
// %g keeps six significant digits and drops trailing zeros: 2.50 becomes "2.5", 0.12345678 becomes
// "0.123457".
std::string FormatG(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}
}  // namespace

CSetContourDlg::CSetContourDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnNotify(kIdMinorInterval, platform::notify::kEditChange, [this] { OnChangeMinorInterval(); });
    OnClicked(kIdThinning, [this] { OnVertexThinning(); });
    OnClicked(kIdSpline, [this] { m_bSpline = IsDlgButtonChecked(kIdSpline) == 1 ? 1 : 0; });
}

bool CSetContourDlg::OnInitDialog() {
    // The colour lists are filled before the first exchange selects the members' colours.
    minorColor_.Attach(GetDlgItem(kIdMinorColor));
    majorColor_.Attach(GetDlgItem(kIdMajorColor));
    minorColor_.AddColors(0, 19);
    majorColor_.AddColors(0, 19);
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // The first exchange has not run the click handler, so the field's state is set here from the
    // member.
    EnableDlgItem(kIdMinInterval, m_bThinning != 0);
    for (int id : kUnitLabels)
        SetDlgItemText(id, "[" + CurrentUnitName() + "]");
    return true;
}

void CSetContourDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdTinZMax, m_strTinZMax);
    DDX_Text(dx, kIdTinZMin, m_strTinZMin);
    DDX_Text(dx, kIdContourZMax, m_dContourZMax);
    DDV_MinMaxDouble(dx, m_dContourZMax, -kMaxValue, kMaxValue);
    DDX_Text(dx, kIdContourZMin, m_dContourZMin);
    DDV_MinMaxDouble(dx, m_dContourZMin, -kMaxValue, kMaxValue);
    DDX_Text(dx, kIdMinorInterval, m_dMinorInterval);
    // The lower bound kMinStep refuses an interval of 0 or less; the minimum vertex distance below
    // may be 0.
    DDV_MinMaxDouble(dx, m_dMinorInterval, kMinStep, kMaxValue);
    DDX_CBIndex(dx, kIdMinorColor, m_nMinorColor);
    DDX_Text(dx, kIdMinorLayer, m_strMinorLayer);
    DDX_Text(dx, kIdMajorInterval, m_dMajorInterval);
    DDV_MinMaxDouble(dx, m_dMajorInterval, kMinStep, kMaxValue);
    DDX_CBIndex(dx, kIdMajorColor, m_nMajorColor);
    DDX_Text(dx, kIdMajorLayer, m_strMajorLayer);
    DDX_Check(dx, kIdSpline, m_bSpline);
    DDX_Check(dx, kIdThinning, m_bThinning);
    DDX_Text(dx, kIdMinInterval, m_dMinInterval);
    DDV_MinMaxDouble(dx, m_dMinInterval, 0.0, kMaxValue);
}

void CSetContourDlg::OnChangeMinorInterval() {
    // Read as the C library reads a number: what does not parse counts as 0.
    const double minor = std::atof(GetDlgItemText(kIdMinorInterval).c_str());
    // Values typed into these two fields earlier are overwritten: a minor interval of 2 gives "10"
    // and "1".
    SetDlgItemText(kIdMajorInterval, FormatG(kMajorPerMinor * minor));
    SetDlgItemText(kIdMinInterval, FormatG(kMinIntervalPerMinor * minor));
}

// The boxes take only their own value, so that a half-typed number elsewhere is not refused
// by a click on them.
void CSetContourDlg::OnVertexThinning() {
    m_bThinning = IsDlgButtonChecked(kIdThinning) == 1 ? 1 : 0;
    EnableDlgItem(kIdMinInterval, m_bThinning != 0);
}

bool CSetContourDirectionDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetContourDirectionDlg::DoDataExchange(platform::DataExchange& dx) {
    // The value is the position within the radio group that starts at kIdXYPlane.
    DDX_Radio(dx, kIdXYPlane, m_nReferencePlane);
}
