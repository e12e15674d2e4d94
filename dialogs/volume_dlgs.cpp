/*
 * Collects the reference for a volume calculation, shows the results and writes them as a text
 * report. CVolumeCalcDlg lets the user choose a level height, a plane through three listed points
 * or another TIN, and checks that choice on OK. The result windows receive their figures as texts
 * through setters that work before and after creation, and report user actions through onChange.
 * Their shared base handles closing and export, while CVolumeDlg3 and CVolumeDlg4 each supply the
 * report data for their kind of reference.
 */
#include "dialogs/volume_dlgs.h"

#include <cstdlib>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "dialogs/area_dlgs.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_context.h"

namespace {

constexpr platform::StringEntry kVolumeDlgTexts[] = {
    {CVolumeCalcDlg::kIdsPointsIncorrect, "Selection of points is incorrect"},
    {CVolumeCalcDlg::kIdsSamePoint, "Same point is specified."},
    {CVolumeCalcDlg::kIdsTinsIncorrect, "Selection of TINs is incorrect"},
};

}  // namespace

// ---------------------------------------------------------------- CVolumeCalcDlg

CVolumeCalcDlg::CVolumeCalcDlg(QWidget* parent) : Dialog(kIdd, parent) {
    // The three radio buttons share one handler, which reads the new choice from the group and not
    // from the id clicked.
    for (int id : {kIdLevelPlane, kIdThreePoints, kIdReferenceTin})
        OnClicked(id, [this] { UpdateControlStates(); });
    for (int id : kIdPoint)
        OnNotify(id, platform::notify::kSelChange, [this] { OnSelChangePoint(); });
}

void CVolumeCalcDlg::SetTinRange(const CXYZ0& lower, const CXYZ0& upper) {
    m_rangeLower = lower;
    m_rangeUpper = upper;
}

// Unnamed points are dropped, so the indices in m_nPoint refer to this shorter list and not to the
// caller's vector.
void CVolumeCalcDlg::SetPointList(const std::vector<CXYZ>& points) {
    m_points.clear();
    for (const CXYZ& p : points)
        if (!p.name.empty())
            m_points.push_back(p);
}

// Needs the list from SetPointList. Each point is looked up by name and layer; the last match
// wins, and without a match the index stays as it was.
void CVolumeCalcDlg::SetPlanePoints(const CXYZ& p1, const CXYZ& p2, const CXYZ& p3) {
    const CXYZ* wanted[3] = {&p1, &p2, &p3};
    for (int k = 0; k < 3; ++k)
        for (size_t i = 0; i < m_points.size(); ++i)
            if (m_points[i].name == wanted[k]->name && m_points[i].layer == wanted[k]->layer)
                m_nPoint[k] = static_cast<int>(i);
}

void CVolumeCalcDlg::GetPlanePoints(CXYZ& p1, CXYZ& p2, CXYZ& p3) const {
    CXYZ* out[3] = {&p1, &p2, &p3};
    for (int k = 0; k < 3; ++k)
        if (m_nPoint[k] >= 0 && m_nPoint[k] < static_cast<int>(m_points.size()))
            *out[k] = m_points[m_nPoint[k]];
}

// An empty result means that there is no TIN list or no valid selection in it.
void CVolumeCalcDlg::GetReferenceTinName(std::string& name) const {
    name.clear();
    if (m_pTins && m_nReferenceTin >= 0 && m_nReferenceTin < static_cast<int>(m_pTins->size()))
        name = (*m_pTins)[m_nReferenceTin];
}

bool CVolumeCalcDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // A nonzero coordinate system exchanges the two horizontal axes for display only: a point with
    // x = 10 and y = 20 shows 20 in the X field. The stored points and ranges keep their own
    // order.
    const bool swap = CurrentCoordinateSystem() != 0;
    const CXYZ0& lo = m_rangeLower;
    const CXYZ0& hi = m_rangeUpper;
    // The order, maximum before minimum for each axis, must match the indices used in
    // DoDataExchange.
    m_strRange = {platform::Format("%.6lf", swap ? hi.y : hi.x),
                  platform::Format("%.6lf", swap ? lo.y : lo.x),
                  platform::Format("%.6lf", swap ? hi.x : hi.y),
                  platform::Format("%.6lf", swap ? lo.x : lo.y),
                  platform::Format("%.6lf", hi.z),
                  platform::Format("%.6lf", lo.z)};
    for (int id : kIdPoint) {
        platform::ComboBox list(GetDlgItem(id));
        list.ResetContent();
        for (const CXYZ& p : m_points)
            list.AddString(platform::FillMessage("%s ( %s )", {p.name, p.layer}));
    }
    for (int id : kIdUnitLabels)
        SetDlgItemText(id, "[" + CurrentUnitName() + "]");
    if (m_pTins) {
        platform::ComboBox list(GetDlgItem(kIdTinList));
        list.ResetContent();
        for (size_t i = 0; i < m_pTins->size(); ++i) {
            list.AddString((*m_pTins)[i]);
            // The earlier choice is found again by name, as its position may differ in the current
            // list. If the name is absent, m_nReferenceTin keeps its value.
            if ((*m_pTins)[i] == m_strReferenceTinName)
                m_nReferenceTin = static_cast<int>(i);
        }
    }
    // The lists and range texts were set after the base call, so they are sent to the controls
    // here. This must come before UpdateControlStates, which starts by reading the controls back
    // into the members.
    UpdateData(false);
    UpdateControlStates();
    OnSelChangePoint();
    return true;
}

void CVolumeCalcDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdXMax, m_strRange[0]);
    DDX_Text(dx, kIdXMin, m_strRange[1]);
    DDX_Text(dx, kIdYMax, m_strRange[2]);
    DDX_Text(dx, kIdYMin, m_strRange[3]);
    DDX_Text(dx, kIdZMax, m_strRange[4]);
    DDX_Text(dx, kIdZMin, m_strRange[5]);
    DDX_Radio(dx, kIdLevelPlane, m_nReferenceKind);
    DDX_Text(dx, kIdLevelHeight, m_dLevelHeight);
    // m_strCoordinates holds three X texts, then three Y, then three Z, so the second point (k =
    // 1) uses entries 1, 4 and 7.
    for (int k = 0; k < 3; ++k) {
        DDX_CBIndex(dx, kIdPoint[k], m_nPoint[k]);
        DDX_Text(dx, kIdPointX[k], m_strCoordinates[k]);
        DDX_Text(dx, kIdPointY[k], m_strCoordinates[3 + k]);
        DDX_Text(dx, kIdPointZ[k], m_strCoordinates[6 + k]);
    }
    DDX_CBIndex(dx, kIdTinList, m_nReferenceTin);
}

// Only the inputs of the chosen reference stay enabled: 0 is the level height, 1 the three points
// with their coordinates, 2 the TIN list.
void CVolumeCalcDlg::UpdateControlStates() {
    UpdateData(true);
    EnableDlgItem(kIdLevelHeight, m_nReferenceKind == 0);
    for (int k = 0; k < 3; ++k)
        for (int id : {kIdPoint[k], kIdPointX[k], kIdPointY[k], kIdPointZ[k]})
            EnableDlgItem(id, m_nReferenceKind == 1);
    EnableDlgItem(kIdTinList, m_nReferenceKind == 2);
}

void CVolumeCalcDlg::OnSelChangePoint() {
    // Besides fetching the new selection, this saves whatever is typed elsewhere, such as the
    // level height. The UpdateData(false) at the end rewrites every exchanged control and would
    // otherwise put back old values.
    UpdateData(true);
    const bool swap = CurrentCoordinateSystem() != 0;
    for (int k = 0; k < 3; ++k) {
        const int i = m_nPoint[k];
        if (i >= 0 && i < static_cast<int>(m_points.size())) {
            const CXYZ& p = m_points[i];
            m_strCoordinates[k] = platform::Format("%.6lf", swap ? p.y : p.x);
            m_strCoordinates[3 + k] = platform::Format("%.6lf", swap ? p.x : p.y);
            m_strCoordinates[6 + k] = platform::Format("%.6lf", p.z);
        } else {
            // A list without a selection blanks its coordinates, so none remain from an earlier
            // point.
            m_strCoordinates[k] = m_strCoordinates[3 + k] = m_strCoordinates[6 + k] = "";
        }
    }
    UpdateData(false);
}

void CVolumeCalcDlg::OnOK() {
    if (!UpdateData(true))
        return;
    if (m_nReferenceKind == 1) {
        const int n = static_cast<int>(m_points.size());
        // Missing selections are caught before duplicates, since two empty lists both give -1 and
        // would otherwise count as the same point.
        for (int i : m_nPoint)
            if (i < 0 || i >= n) {
                platform::ShowMessage(platform::LoadString(kIdsPointsIncorrect, kVolumeDlgTexts));
                return;
            }
        if (m_nPoint[0] == m_nPoint[1] || m_nPoint[0] == m_nPoint[2] ||
            m_nPoint[1] == m_nPoint[2]) {
            platform::ShowMessage(platform::LoadString(kIdsSamePoint, kVolumeDlgTexts));
            return;
        }
    } else if (m_nReferenceKind == 2 && m_nReferenceTin < 0) {
        platform::ShowMessage(platform::LoadString(kIdsTinsIncorrect, kVolumeDlgTexts));
        return;
    }
    EndDialog(platform::kIdOk);
}

// ---------------------------------------------------------------- CSetVolumeResolutionDlg

bool CSetVolumeResolutionDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdUnit, "[" + CurrentUnitName() + "]");
    UpdateData(false);
    return true;
}

void CSetVolumeResolutionDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdInterval, m_strInterval);
}

// ---------------------------------------------------------------- the report

std::string VolumeReportText(const CVolumeReport& r, const std::string& unit,
                             const std::tm& local) {
    // atof gives 0 for text that is not a number, so a placeholder such as "---" is reported as 0.
    const double upper = std::atof(r.upper.c_str());
    const double lower = std::atof(r.lower.c_str());
    const double total = std::atof(r.total.c_str());
    // The number is put into the pattern first, padded to 11 characters, and FillMessage then
    // fills in the unit: "m" gives "(m3)".
    auto line = [](const char* label, double v, const std::string& unit) {
        return platform::FillMessage(
            std::string("   ") + label + "    " + platform::Format("%11.5f", v) + " (%s3)\n", unit);
    };
    std::string s = "KESTRA Scene Weaver VOLUMES REPORT\n\n";
    s += ReportTimeLine(local);
    s += "VOLUMES:\n=========\n";
    s += line("Upper:", upper, unit);
    s += line("Lower:", lower, unit);
    s += line("Total:", total, unit) + "\n";
    // Avoids a division by zero; this also covers a lower text without a number. Upper 30 and
    // lower 12 give a ratio of 2.50000.
    if (lower == 0.0)
        s += "   Upper to Lower Ratio: ---\n\n";
    else
        s += "   Upper to Lower Ratio: " + platform::Format("%11.5f", upper / lower) + "\n\n";
    const std::string interval =
        "   Grid Interval: " + platform::Format("%11.5f", std::atof(r.interval.c_str())) + " (" +
        unit + ")\n\n";
    // A comparison of two TINs always prints the grid interval. One against a plane leaves the
    // line out when the interval text is "---".
    if (r.tinAgainstTin) {
        s += interval;
        s += "   Reference TIN : " + r.reference + " \n";
        s += "      Object TIN : " + r.object + " \n\n";
    } else {
        if (r.interval != "---")
            s += interval;
        s += "   Reference Plane: " + r.reference + "\n\n";
        s += "        Object TIN: " + r.object + "\n\n";
    }
    // The first clip text decides for all three: "---" there drops the whole block.
    if (r.clip[0] != "---")
        s += "   " + r.clip[0] + "\n   " + r.clip[1] + "\n   " + r.clip[2];
    return s;
}

// ---------------------------------------------------------------- the result windows

CVolumeResultDlg::CVolumeResultDlg(unsigned idd, QWidget* parent) : Dialog(idd, parent) {
    OnClicked(kIdExport, [this] { SaveReport(); });
}

void CVolumeResultDlg::SetVolumes(const std::string& upper, const std::string& lower,
                                  const std::string& total) {
    m_strUpper = upper;
    m_strLower = lower;
    m_strTotal = total;
    // Before the window exists the texts are only stored, and the exchange at creation shows them.
    // Afterwards they have to be sent to the controls here.
    if (IsCreated())
        UpdateData(false);
}

void CVolumeResultDlg::SetClipTexts(const std::string& first, const std::string& second,
                                    const std::string& third) {
    m_strClip = {first, second, third};
    if (IsCreated())
        UpdateData(false);
}

bool CVolumeResultDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    for (int id : kIdUnitLabels)
        SetDlgItemText(id, platform::FillMessage("[%s3]", CurrentUnitName()));
    // The labels are attached here because their controls must exist first. Upper gets a pale red
    // background and lower a pale blue one.
    m_upperLabel.Attach(GetDlgItem(kIdUpperLabel));
    m_lowerLabel.Attach(GetDlgItem(kIdLowerLabel));
    m_upperLabel.SetColors(platform::Rgb(0, 0, 0), platform::Rgb(255, 200, 200));
    m_lowerLabel.SetColors(platform::Rgb(0, 0, 0), platform::Rgb(200, 200, 255));
    return true;
}

void CVolumeResultDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdUpper, m_strUpper);
    DDX_Text(dx, kIdLower, m_strLower);
    DDX_Text(dx, kIdTotal, m_strTotal);
    DDX_Check(dx, kIdReferencePlane, m_bReferencePlane);
}

// Hides the window instead of ending the dialog, so its figures remain available. m_bClosed is set
// before onChange runs, so the callback already finds the window marked as closed.
void CVolumeResultDlg::OnOK() {
    m_bClosed = 1;
    ShowWindow(false);
    if (onChange)
        onChange();
}

// Cancelling discards nothing; it closes the window exactly as OK does.
void CVolumeResultDlg::OnCancel() {
    OnOK();
}

void CVolumeResultDlg::SaveReport() {
    // A clock or exportUi supplied by the owner replaces the local time and the framework's own
    // dialogs.
    const std::tm now = clock ? clock() : LocalTimeNow();
    ExportReport(m_strReportFolder, "VOLUME_REPORT001",
                 VolumeReportText(Report(), CurrentUnitName(), now),
                 exportUi ? *exportUi : FrameworkReportUi());
}

CVolumeDlg3::CVolumeDlg3(QWidget* parent) : CVolumeResultDlg(kIdd, parent) {
    OnClicked(kIdReferencePlane, [this] { OnReferencePlane(); });
    OnClicked(kIdObjectPlane, [this] { OnObjectPlane(); });
}

void CVolumeDlg3::SetGridAndTins(const std::string& interval, const std::string& reference,
                                 const std::string& object) {
    m_strInterval = interval;
    m_strReferenceTin = reference;
    m_strObjectTin = object;
    if (IsCreated())
        UpdateData(false);
}

bool CVolumeDlg3::OnInitDialog() {
    CVolumeResultDlg::OnInitDialog();
    // Starts with the object plane shown and its box locked. The flags are set after the base
    // call, hence the extra UpdateData(false).
    m_bReferencePlane = 0;
    m_bObjectPlane = 1;
    UpdateData(false);
    EnableDlgItem(kIdObjectPlane, false);
    return true;
}

void CVolumeDlg3::DoDataExchange(platform::DataExchange& dx) {
    CVolumeResultDlg::DoDataExchange(dx);
    DDX_Check(dx, kIdObjectPlane, m_bObjectPlane);
}

// With OnObjectPlane this keeps at least one plane checked, as each box is locked while the other
// is off. From the start state, checking the reference unlocks the object box; clearing the object
// then locks the reference box.
void CVolumeDlg3::OnReferencePlane() {
    UpdateData(true);
    EnableDlgItem(kIdObjectPlane, m_bReferencePlane != 0);
    if (onChange)
        onChange();
}

void CVolumeDlg3::OnObjectPlane() {
    UpdateData(true);
    EnableDlgItem(kIdReferencePlane, m_bObjectPlane != 0);
    if (onChange)
        onChange();
}

CVolumeReport CVolumeDlg3::Report() const {
    CVolumeReport r;
    r.upper = m_strUpper;
    r.lower = m_strLower;
    r.total = m_strTotal;
    // Selects the two-TIN layout in VolumeReportText.
    r.tinAgainstTin = true;
    r.interval = m_strInterval;
    r.reference = m_strReferenceTin;
    r.object = m_strObjectTin;
    r.clip = m_strClip;
    return r;
}

CVolumeDlg4::CVolumeDlg4(QWidget* parent) : CVolumeResultDlg(kIdd, parent) {
    OnClicked(kIdReferencePlane, [this] {
        // Brings m_bReferencePlane up to date before the callback, which may read it.
        UpdateData(true);
        if (onChange)
            onChange();
    });
}

void CVolumeDlg4::SetGridPlaneAndTin(const std::string& interval, const std::string& plane,
                                     const std::string& tin) {
    m_strInterval = interval;
    m_strPlane = plane;
    m_strObjectTin = tin;
    if (IsCreated())
        UpdateData(false);
}

bool CVolumeDlg4::OnInitDialog() {
    CVolumeResultDlg::OnInitDialog();
    // There is just one plane box here, so it starts checked and stays enabled; the user may clear
    // it freely.
    m_bReferencePlane = 1;
    UpdateData(false);
    EnableDlgItem(kIdReferencePlane, true);
    return true;
}

// Leaves tinAgainstTin at its default, so the layout of the report depends on the initial value in
// CVolumeReport. The plane's description goes into the field that holds the reference TIN in
// CVolumeDlg3.
CVolumeReport CVolumeDlg4::Report() const {
    CVolumeReport r;
    r.upper = m_strUpper;
    r.lower = m_strLower;
    r.total = m_strTotal;
    r.interval = m_strInterval;
    r.reference = m_strPlane;
    r.object = m_strObjectTin;
    r.clip = m_strClip;
    return r;
}
