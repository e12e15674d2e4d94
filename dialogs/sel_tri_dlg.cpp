/*
 * Runs the triangle selection window, where four overlapping method panels share one place.
 * OnInitDialog records where the first panel's controls stand, and ShowMethodPanel then moves the
 * chosen panel there and the others far outside the window. OK reads the fields and hands the
 * window to m_pTargetDoc, which can ask Threshold for the value in working units.
 */
#include "dialogs/sel_tri_dlg.h"

#include <QStyle>

#include <numbers>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "platform/base/strings.h"

namespace {
constexpr int kSelectButton = platform::kIdOk;
constexpr int kFirstGroupBox = 1939;

platform::Rect RectOf(const QWidget* w) {
    // QRect::right() is left + width - 1, so the exclusive edges are computed from the size
    // instead.
    const QRect g = w->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}
}  // namespace

CSelTriDlg::CSelTriDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnNotify(kIdMethod, platform::notify::kSelChange, [this] { ShowMethodPanel(); });
}

bool CSelTriDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetUnitLabels();
    // Must run before the first ShowMethodPanel call, which moves these same controls.
    for (int i = 0; i < 4; ++i)
        if (QWidget* w = GetDlgItem(kPanels[0][i]))
            m_rcPanel[i] = RectOf(w);
    m_rcHidden = {10000, 10000, 10001, 10001};
    platform::ComboBox methods(GetDlgItem(kIdMethod));
    for (unsigned id : kIdsMethods)
        methods.AddString(platform::LoadTranslatedString(id));
    // Selected before ShowMethodPanel, which takes the method from the list.
    methods.SetCurSel(0);
    ShowMethodPanel();
    // Only the method list, one panel and the buttons stay in view.
    const QWidget* select = GetDlgItem(kSelectButton);
    const QWidget* group = GetDlgItem(kFirstGroupBox);
    if (select && group) {
        // The + 1 turns Qt's inclusive edge into an exclusive one; the 10 is a margin.
        setFixedSize(select->geometry().right() + 1 + 10, group->geometry().bottom() + 1 + 10);
        move(3, 100);
    }
    return true;
}

void CSelTriDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdScreenAngle, m_dScreenAngle);
    DDV_MinMaxDouble(dx, m_dScreenAngle, 0.0, 360.0);
    DDX_Text(dx, kId3DAngle, m_d3DAngle);
    DDV_MinMaxDouble(dx, m_d3DAngle, 0.0, 360.0);
    DDX_Text(dx, kIdLength, m_dLength);
    DDV_MinMaxDouble(dx, m_dLength, 0.0, 9999999.9999);
    DDX_Text(dx, kIdDirection, m_dDirection);
    DDV_MinMaxDouble(dx, m_dDirection, 0.0, 360.0);
    DDX_Radio(dx, kIdOutside, m_nScope);
}

void CSelTriDlg::ShowMethodPanel() {
    platform::ComboBox methods(GetDlgItem(kIdMethod));
    // Checks the fields of all panels, including those out of view. On failure the list goes back
    // to m_nMethod, so it still matches the visible panel.
    if (!UpdateData(true)) {
        methods.SetCurSel(m_nMethod);  // the range message was shown
        return;
    }
    const int chosen = methods.GetCurSel();
    for (int m = 0; m < kMethodCount; ++m) {
        for (int i = 0; i < 4; ++i) {
            QWidget* w = GetDlgItem(kPanels[m][i]);
            if (!w)
                continue;
            const platform::Rect& r = m == chosen ? m_rcPanel[i] : m_rcHidden;
            w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
    }
    for (int id : {kIdOutside, kIdInside, kIdAll})
        EnableDlgItem(id, chosen != kDirection);
    m_nMethod = chosen;
}

void CSelTriDlg::SetUnitLabels() {
    for (int id : kUnitLabels)
        SetDlgItemText(id, "[" + CurrentUnitName() + "]");
}

// Angles are entered in degrees and returned in radians: 5 gives about 0.0873. The length passes
// unchanged.
double CSelTriDlg::Threshold() const {
    constexpr double kRadian = std::numbers::pi / 180.0;
    switch (m_nMethod) {
        case kAcuteOnScreen:
            return m_dScreenAngle * kRadian;
        case kAcuteIn3D:
            return m_d3DAngle * kRadian;
        case kLong:
            return m_dLength;
        default:
            return m_dDirection * kRadian;
    }
}

// The base class OnOK is not called, so the window is not closed here and the selection can be
// repeated with other values.
void CSelTriDlg::OnOK() {
    if (!UpdateData(true))
        return;
    if (m_pTargetDoc)
        m_pTargetDoc->ApplyTriangleSelection(*this);
}

void CSelTriDlg::OnCancel() {
    ShowWindow(false);
    Dialog::OnCancel();
}
