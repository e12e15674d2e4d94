/*
 * Edits the two clip volumes through sliders and text fields and tells the view of each change.
 * User input goes into the lower and upper corner members, is clamped to the extents, is written
 * back to the controls and is then announced by a posted message; the view reads the result
 * through the inside tests. Typing only raises m_bEditChanged, and the text is applied when the
 * edit loses focus or Enter reaches the hidden OK button. The setters for extents and volume only
 * store, so a call that clamps, such as SetScale, has to follow them.
 */
#include "dialogs/clip_dlgs.h"

#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "dialogs/clip_volume.h"

namespace {

// Fixed to four decimals, so 12.34567 shows as 12.3457 and a value read back from an edit can
// differ from the one stored.
std::string Format4(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// Both windows keep their OK button as the default out of sight, so Enter in an edit
// applies it without closing the window.
void HideOkButton(platform::Dialog& d) {
    if (QWidget* ok = d.GetDlgItem(platform::kIdOk))
        ok->setGeometry(1000, 1000, 10, 10);
}

void SwapControlPositions(platform::Dialog& d, int a, int b) {
    QWidget* wa = d.GetDlgItem(a);
    QWidget* wb = d.GetDlgItem(b);
    if (!wa || !wb)
        return;
    // Copied before the move, because the next line overwrites this geometry.
    const QRect ra = wa->geometry();
    wa->setGeometry(wb->geometry());
    wb->setGeometry(ra);
}

void Post(platform::MessageWindow* view, unsigned message) {
    if (view)
        view->PostMessage(message, 1, 1);
}

}  // namespace

// The handlers capture the axis by value, since they run long after the loop variable is gone.
CClipAreaDlg::CClipAreaDlg() : Dialog(kIdd, nullptr) {
    for (int a = 0; a < 3; ++a) {
        for (int id : {kIdLowerEdit[a], kIdUpperEdit[a]}) {
            OnNotify(id, platform::notify::kEditChange, [this] { m_bEditChanged = 1; });
            OnNotify(id, platform::notify::kKillFocus, [this] { OnEditFinished(); });
        }
        OnNotify(kIdLowerSlider[a], platform::notify::kScroll, [this, a] { OnSlider(a, false); });
        OnNotify(kIdUpperSlider[a], platform::notify::kScroll, [this, a] { OnSlider(a, true); });
    }
}

bool CClipAreaDlg::CreateHidden() {
    if (!Create(nullptr))
        return false;
    HideOkButton(*this);
    return true;
}

bool CClipAreaDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    for (int a = 0; a < 3; ++a) {
        lower_[a].Attach(GetDlgItem(kIdLowerSlider[a]));
        upper_[a].Attach(GetDlgItem(kIdUpperSlider[a]));
    }
    if (CurrentCoordinateSystem() != 0) {
        // Surveying: the row labelled X edits the model's y.
        SwapControlPositions(*this, kIdLowerEdit[0], kIdLowerEdit[1]);
        SwapControlPositions(*this, kIdUpperEdit[0], kIdUpperEdit[1]);
        SwapControlPositions(*this, kIdLowerSlider[0], kIdLowerSlider[1]);
        SwapControlPositions(*this, kIdUpperSlider[0], kIdUpperSlider[1]);
        // After the exchange this edit stands in the first row, so the focus starts there.
        if (QWidget* w = GetDlgItem(kIdLowerEdit[1]))
            w->setFocus();
    }
    return true;
}

// A zoom of 10 gives 5 slider steps per model unit, one step being 0.2 units. The slider ranges
// depend on this, so they are rebuilt at once.
void CClipAreaDlg::SetScale(double zoom) {
    m_dStepsPerUnit = zoom * 0.5;
    UpdateSliders();
}

// Orders the two corners per axis, which the clamping relies on. The box itself and the sliders
// stay as they were until UpdateSliders runs.
void CClipAreaDlg::SetExtents(const CXYZ& minimum, const CXYZ& maximum) {
    m_xyzMin = minimum;
    m_xyzMax = maximum;
    for (int a = 0; a < 3; ++a) {
        double& lo = clip::CoordinateRef(m_xyzMin, a);
        double& hi = clip::CoordinateRef(m_xyzMax, a);
        if (hi < lo)
            std::swap(lo, hi);
        // An axis without extent leaves nothing to choose, so its four controls are disabled.
        const bool flat = std::abs(lo - hi) <= clip::kInsideTol;
        for (int id : {kIdLowerEdit[a], kIdUpperEdit[a], kIdLowerSlider[a], kIdUpperSlider[a]})
            EnableDlgItem(id, !flat);
    }
}

void CClipAreaDlg::SetClipBox(const CXYZ& lower, const CXYZ& upper) {
    m_xyzLower = lower;
    m_xyzUpper = upper;
}

bool CClipAreaDlg::IsInsideBox(double x, double y, double z) const {
    return clip::IsInsideBox(m_xyzLower, m_xyzUpper, x, y, z);
}

void CClipAreaDlg::UpdateSliders() {
    for (int a = 0; a < 3; ++a) {
        double& lo = clip::CoordinateRef(m_xyzLower, a);
        double& hi = clip::CoordinateRef(m_xyzUpper, a);
        const double minimum = clip::Coordinate(m_xyzMin, a);
        const double maximum = clip::Coordinate(m_xyzMax, a);
        // Clamping works on references into the box, so the members themselves are corrected
        // before the slider positions are derived from them.
        clip::ClampInterval(lo, hi, minimum, maximum);
        const clip::SliderAxis s = clip::BoxSliders(lo, hi, minimum, maximum, m_dStepsPerUnit);
        if (lower_[a].IsValid()) {
            lower_[a].SetRange(0, s.range);
            upper_[a].SetRange(0, s.range);
            lower_[a].SetPos(s.lower);
            upper_[a].SetPos(s.upper);
        }
    }
    ShowTexts();
}

void CClipAreaDlg::ShowTexts() {
    for (int a = 0; a < 3; ++a) {
        SetDlgItemText(kIdLowerEdit[a], Format4(clip::Coordinate(m_xyzLower, a)));
        SetDlgItemText(kIdUpperEdit[a], Format4(clip::Coordinate(m_xyzUpper, a)));
    }
    m_bEditChanged = 0;  // the program wrote the edits
}

// Reads all six edits, whichever was changed. Text that is no number counts as 0 and is then
// clamped like any other value. With extents 0 to 100, a lower of 80 and an upper of 60 come out
// of UpdateSliders as 60 to 80.
void CClipAreaDlg::OnEditFinished() {
    // Without this test, merely leaving an edit would replace the exact coordinates by their
    // four-decimal texts.
    if (!m_bEditChanged)
        return;
    for (int a = 0; a < 3; ++a) {
        clip::CoordinateRef(m_xyzLower, a) = std::atof(GetDlgItemText(kIdLowerEdit[a]).c_str());
        clip::CoordinateRef(m_xyzUpper, a) = std::atof(GetDlgItemText(kIdUpperEdit[a]).c_str());
    }
    UpdateSliders();
    PostChanged();
    m_bEditChanged = 0;
}

// Recomputes only the end whose slider moved; the other keeps its exact coordinate instead of
// being rounded to a slider step.
void CClipAreaDlg::OnSlider(int axis, bool upper) {
    platform::SliderCtrl& moved = upper ? upper_[axis] : lower_[axis];
    platform::SliderCtrl& other = upper ? lower_[axis] : upper_[axis];
    const int p = moved.GetPos();
    const int r0 = moved.GetRangeMin(), r1 = moved.GetRangeMax();
    const double minimum = clip::Coordinate(m_xyzMin, axis);
    const double maximum = clip::Coordinate(m_xyzMax, axis);
    // An upper slider dragged to 30 while the lower one stands at 40 is put back to 40; the box
    // keeps its last value and the view is not told.
    if (upper ? p < other.GetPos() : other.GetPos() < p) {
        moved.SetPos(other.GetPos());  // the sliders never cross
        return;
    }
    if (upper)
        clip::CoordinateRef(m_xyzUpper, axis) = clip::UpperAt(p, r0, r1, minimum, maximum);
    else
        clip::CoordinateRef(m_xyzLower, axis) = clip::LowerAt(p, r0, r1, minimum, maximum);
    ShowTexts();
    PostChanged();
}

void CClipAreaDlg::PostChanged() {
    Post(m_pView, clip_msg::kClipChanged);
}

// Showing the window counts as a change, so the view takes up the box without waiting for an edit.
void CClipAreaDlg::showEvent(QShowEvent* e) {
    Dialog::showEvent(e);
    PostChanged();
}

void CClipAreaDlg::OnCancel() {
    ShowWindow(false);
    // The message is queued, so the window is already hidden when the view handles it.
    Post(m_pView, clip_msg::kClipClosed);
    Dialog::OnCancel();
}

CClipSliceDlg::CClipSliceDlg() : Dialog(kIdd, nullptr) {
    for (int a = 0; a < 3; ++a)
        OnClicked(kIdAxis[a], [this, a] { OnAxis(a); });
    OnClicked(kIdShowBox, [this] {
        m_bShowBoundingBox = !m_bShowBoundingBox;
        PostChanged();
    });
    OnNotify(kIdHalfWidth, platform::notify::kEditChange, [this] { m_bEditChanged = 1; });
    OnNotify(kIdHalfWidth, platform::notify::kKillFocus, [this] { OnEditFinished(); });
    // Rebuild, clamp, announce: the other slab handlers keep the same order, so the view is told
    // of a slab already cut to the data.
    OnNotify(kIdSlider, platform::notify::kScroll, [this] {
        ApplySlider();
        ClampSlice();
        PostChanged();
    });
}

bool CClipSliceDlg::CreateHidden() {
    if (!Create(nullptr))
        return false;
    HideOkButton(*this);
    return true;
}

bool CClipSliceDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    slider_.Attach(GetDlgItem(kIdSlider));
    // Buttons trade places and captions but keep their axis index: the one now labelled X still
    // calls OnAxis(1), the model's y.
    if (CurrentCoordinateSystem() != 0) {
        SwapControlPositions(*this, kIdAxis[0], kIdAxis[1]);
        SetDlgItemText(kIdAxis[0], "Y");
        SetDlgItemText(kIdAxis[1], "X");
        if (QWidget* w = GetDlgItem(kIdAxis[1]))
            w->setFocus();
    }
    m_bEditChanged = 0;
    return true;
}

void CClipSliceDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdShowBox, m_bShowBoundingBox);
    DDX_Text(dx, kIdHalfWidth, m_strHalfWidth);
    DDX_Radio(dx, kIdAxis[0], m_nAxis);
}

void CClipSliceDlg::SetScale(double zoom) {
    m_dStepsPerUnit = zoom * 0.5;
    ClampSlice();
}

// The half width becomes a twentieth of the extent along the current axis, so the slab is a tenth
// of it thick: an extent of 200 gives a half width of 10. The slab is not moved here.
void CClipSliceDlg::SetExtents(const CXYZ& minimum, const CXYZ& maximum) {
    m_xyzMin = minimum;
    m_xyzMax = maximum;
    m_dHalfWidth =
        std::abs(clip::Coordinate(maximum, m_nAxis) - clip::Coordinate(minimum, m_nAxis)) / 20;
    char text[64];
    std::snprintf(text, sizeof text, "%f", m_dHalfWidth);
    m_strHalfWidth = text;
    SetDlgItemText(kIdHalfWidth, m_strHalfWidth);
    m_bEditChanged = 0;
}

void CClipSliceDlg::SetSlice(const CXYZ& lower, const CXYZ& upper) {
    m_xyzLower = lower;
    m_xyzUpper = upper;
}

bool CClipSliceDlg::IsInsideSlice(double x, double y, double z) const {
    return clip::IsInsideSlice(m_xyzLower, m_xyzUpper, m_nAxis, x, y, z);
}

// Starts from the full extents and narrows the chosen axis only. With extents 0 to 200, a slider
// at 25 of 100 and a half width of 10, the centre is 50 and the slab 40 to 60. Without an attached
// slider the centre falls on the minimum.
void CClipSliceDlg::ApplySlider() {
    m_xyzLower = m_xyzMin;
    m_xyzUpper = m_xyzMax;
    if (m_nAxis < 0 || m_nAxis > 2)
        return;
    const int p = slider_.IsValid() ? slider_.GetPos() : 0;
    const int r0 = slider_.IsValid() ? slider_.GetRangeMin() : 0;
    const int r1 = slider_.IsValid() ? slider_.GetRangeMax() : 0;
    const double centre = clip::LowerAt(p, r0, r1, clip::Coordinate(m_xyzMin, m_nAxis),
                                        clip::Coordinate(m_xyzMax, m_nAxis));
    clip::CoordinateRef(m_xyzLower, m_nAxis) = centre - m_dHalfWidth;
    clip::CoordinateRef(m_xyzUpper, m_nAxis) = centre + m_dHalfWidth;
}

// Cuts the slab but leaves m_dHalfWidth alone, so a slab thinned at the edge of the data regains
// its thickness when the slider moves back inwards.
void CClipSliceDlg::ClampSlice() {
    if (m_nAxis < 0 || m_nAxis > 2)
        return;
    clip::ClampInterval(clip::CoordinateRef(m_xyzLower, m_nAxis),
                        clip::CoordinateRef(m_xyzUpper, m_nAxis),
                        clip::Coordinate(m_xyzMin, m_nAxis), clip::Coordinate(m_xyzMax, m_nAxis));
    m_strHalfWidth = Format4(m_dHalfWidth);
    SetDlgItemText(kIdHalfWidth, m_strHalfWidth);
    m_bEditChanged = 0;
}

void CClipSliceDlg::OnAxis(int axis) {
    if (axis == m_nAxis)
        return;
    // Half width and slider position carry over, so the slab lies at the same fraction of the new
    // axis.
    m_nAxis = axis;
    ApplySlider();
    ClampSlice();
    PostChanged();
}

void CClipSliceDlg::OnEditFinished() {
    if (!m_bEditChanged)
        return;
    // Text that is no number gives a slab of no thickness. A negative value gives crossed ends,
    // which ClampSlice exchanges, so -10 cuts the same slab as 10.
    m_dHalfWidth = std::atof(GetDlgItemText(kIdHalfWidth).c_str());
    ApplySlider();
    ClampSlice();
    PostChanged();
    m_bEditChanged = 0;
}

void CClipSliceDlg::PostChanged() {
    Post(m_pView, clip_msg::kClipChanged);
}

// Rebuilds the slab from the slider, replacing corners set earlier by SetSlice.
void CClipSliceDlg::showEvent(QShowEvent* e) {
    Dialog::showEvent(e);
    ApplySlider();
    ClampSlice();
    PostChanged();
}

void CClipSliceDlg::OnCancel() {
    ShowWindow(false);
    Post(m_pView, clip_msg::kClipClosed);
    Dialog::OnCancel();
}
