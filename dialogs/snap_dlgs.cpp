/*
 * Runs the modeless snap window and the data exchange of four small settings dialogs. In the snap
 * window a mode button, the radius edit and the slider each update the members first and then tell
 * m_pView, if one is set. The edit and the slider mirror each other through SnapSliderPosition and
 * SnapRadiusAt, and settingRadius_ marks the stretches where the program itself writes the edit,
 * so that such a write does not come back as typing. The other dialogs move values between members
 * and controls; only the matching dialog also reacts to clicks.
 */
#include "dialogs/snap_dlgs.h"

#include <QEnterEvent>

#include <algorithm>
#include <cmath>

#include "app/translate.h"
#include "dialogs/app_link.h"

// Truncation goes toward zero: a radius of 5 (logarithm about 2.32) gives 2, and 0.3 (about -1.74)
// gives -1, not -2. All radii between 0.5 and 2, both excluded, therefore share position 0.
int SnapSliderPosition(double radius) {
    // Written as a negated comparison so that NaN is caught too; it would pass through the clamp
    // and make the cast to int undefined.
    if (!(radius > 0.0))
        return CSetSnapDlg::kSliderMin;
    const double exponent = std::trunc(std::log2(radius));
    return static_cast<int>(
        std::clamp(exponent, double(CSetSnapDlg::kSliderMin), double(CSetSnapDlg::kSliderMax)));
}

// An exact power of two: position -8 gives 0.00390625, 0 gives 1 and 8 gives 256.
double SnapRadiusAt(int position) {
    return std::ldexp(1.0, position);
}

CSetSnapDlg::CSetSnapDlg(QWidget* parent) : Dialog(kIdd, parent) {
    // The index in kIdModes is the mode number, so the order of that array must match the modes.
    // The loop covers 0 to 5; mode 6 has its own handler.
    for (int mode = 0; mode < kDynamicInterpolation; ++mode)
        OnClicked(kIdModes[mode], [this, mode] { OnSnapMode(mode); });
    OnClicked(kIdModes[kDynamicInterpolation], [this] { OnDynamicInterpolation(); });
    OnNotify(kIdRadius, platform::notify::kEditChange, [this] { OnChangeRadius(); });
    OnNotify(kIdSlider, platform::notify::kScroll, [this] { OnSliderMoved(); });
}

bool CSetSnapDlg::OnInitDialog() {
    // Writes to the edit during the base initialisation must not reach OnChangeRadius, which would
    // move a slider that is attached only further down.
    settingRadius_ = true;
    Dialog::OnInitDialog();
    settingRadius_ = false;
    TranslateDialogTexts(this);
    slider_.Attach(GetDlgItem(kIdSlider));
    slider_.SetRange(kSliderMin, kSliderMax);
    // Position 0 stands for a radius of 1, the initial value of m_dRadius.
    slider_.SetPos(0);
    EnableRadius(m_nSnapMode == kDynamicInterpolation);
    return true;
}

void CSetSnapDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdModes[0], m_nSnapMode);
    DDX_Text(dx, kIdRadius, m_dRadius);
}

// Creates the window on the first call and reuses it afterwards, since Close only hides it. If
// creation fails, the stored mode stays as it was.
void CSetSnapDlg::ShowWithMode(int mode) {
    if (!IsCreated() && !Create(parentWidget()))
        return;
    m_nSnapMode = mode;
    settingRadius_ = true;  // showing the radius is not a change of it
    UpdateData(false);
    settingRadius_ = false;
    EnableRadius(mode == kDynamicInterpolation);
    ShowWindow(true);
}

void CSetSnapDlg::EnableRadius(bool on) {
    EnableDlgItem(kIdRadius, on);
    EnableDlgItem(kIdSlider, on);
}

// The last mode also opens the radius to editing, as OnSnapMode does for it.
void CSetSnapDlg::OnDynamicInterpolation() {
    OnSnapMode(kDynamicInterpolation);
}

void CSetSnapDlg::OnSnapMode(int mode) {
    // Reads the radius into its member first. The mode then comes from the argument, so it is
    // stored even when the exchange fails.
    UpdateData(true);
    m_nSnapMode = mode;
    EnableRadius(mode == kDynamicInterpolation);
    if (m_pView) {
        m_pView->OnSnapModeChanged(mode);
        m_pView->TakeFocus();
    }
}

void CSetSnapDlg::OnChangeRadius() {
    if (settingRadius_)
        return;  // the program wrote the edit
    // Text that does not pass the exchange, such as a half-typed number, leaves the slider and the
    // view as they are.
    if (!UpdateData(true))
        return;
    slider_.SetPos(SnapSliderPosition(m_dRadius));
    if (m_pView)
        m_pView->OnSnapRadiusChanged();
}

void CSetSnapDlg::OnSliderMoved() {
    m_dRadius = SnapRadiusAt(slider_.GetPos());
    settingRadius_ = true;
    // A separate exchange writes the radius alone; UpdateData(false) would rewrite the mode
    // buttons as well.
    platform::DataExchange dx(*this, false);
    DDX_Text(dx, kIdRadius, m_dRadius);
    settingRadius_ = false;
    if (m_pView)
        m_pView->OnSnapRadiusChanged();
}

void CSetSnapDlg::enterEvent(QEnterEvent* e) {
    Dialog::enterEvent(e);
    if (m_pView)
        m_pView->OnSnapCursor();
}

// OK and Cancel both end here, so closing reverts nothing: mode and radius were already passed on
// when they changed.
void CSetSnapDlg::Close() {
    if (m_pView)
        m_pView->RepaintAll();
    ShowWindow(false);
}

bool CSetOffsetDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    for (int id : kUnitLabels)
        SetDlgItemText(id, "[" + CurrentUnitName() + "]");
    return true;
}

void CSetOffsetDlg::DoDataExchange(platform::DataExchange& dx) {
    // Each range check follows the exchange of its own value, because it tests the member that was
    // just read.
    DDX_Text(dx, kIdShiftX, m_dShiftX);
    DDV_MinMaxDouble(dx, m_dShiftX, -kMaxShift, kMaxShift);
    DDX_Text(dx, kIdShiftY, m_dShiftY);
    DDV_MinMaxDouble(dx, m_dShiftY, -kMaxShift, kMaxShift);
    DDX_Text(dx, kIdShiftZ, m_dShiftZ);
    DDV_MinMaxDouble(dx, m_dShiftZ, -kMaxShift, kMaxShift);
}

bool CSetStereoDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetStereoDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdFullRange, m_nRange);
}

CSetMatchDlg::CSetMatchDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdCorrelation, [this] { OnMethod(); });
    OnClicked(kIdLeastSquares, [this] { OnMethod(); });
}

bool CSetMatchDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetMatchDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdCorrelation, m_nMethod);
    DDX_Text(dx, kIdTemplateSize, m_nTemplateSize);
    DDV_MinMaxInt(dx, m_nTemplateSize, 5, 61);
    DDX_Text(dx, kIdSearchSize, m_nSearchSize);
    DDV_MinMaxInt(dx, m_nSearchSize, 3, 256);
    DDX_Text(dx, kIdThreshold, m_dThreshold);
    DDV_MinMaxDouble(dx, m_dThreshold, 0.0, 128.0);
}

void CSetMatchDlg::OnMethod() {
    // Each method starts from its own defaults, whatever was typed before.
    m_nMethod = GetCheckedRadioButton(kIdCorrelation, kIdLeastSquares) == kIdLeastSquares ? 1 : 0;
    m_dThreshold = 1.0;
    m_nSearchSize = 101;
    // Correlation starts with a template of 9, least squares with 15. These defaults lie within
    // the limits checked in DoDataExchange.
    m_nTemplateSize = m_nMethod == 0 ? 9 : 15;
    UpdateData(false);
}

void CSetHoldoffTimeDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdHoldoff, m_nHoldoff);
}
