#include "dialogs/view_setup_dlgs.h"

#include <QComboBox>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace {

constexpr platform::StringEntry kViewSetupTexts[] = {
    {CSetVPlaneDlg::kIdsNoPointName, "Point name is not specified."},
    {CSetVPlaneDlg::kIdsSamePoint, "Same point is specified."},
};

// The scale denominators the combo offers.
constexpr const char* kDenominators[] = {
    "1",     "2",     "5",     "10",     "20",     "25",     "50",     "100",
    "200",   "250",   "500",   "1000",   "2000",   "2500",   "5000",   "10000",
    "20000", "25000", "50000", "100000", "200000", "250000", "500000", "1000000"};

std::string FormatLf(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", v);
    return text;
}

double ParseNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

// ---- grid

CSetGridDlg::CSetGridDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdAuto, [this] { EnableInterval(); });
}

void CSetGridDlg::SetValues(double interval, int valueInterval, int automatic) {
    m_dInterval = interval;
    m_nValueInterval = valueInterval;
    m_bAuto = automatic;
}

void CSetGridDlg::GetValues(double& interval, int& valueInterval, int& automatic) const {
    interval = m_dInterval;
    valueInterval = m_nValueInterval;
    automatic = m_bAuto;
}

bool CSetGridDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    EnableInterval();
    return true;
}

void CSetGridDlg::EnableInterval() {
    EnableDlgItem(kIdInterval, IsDlgButtonChecked(kIdAuto) == 0);
}

void CSetGridDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdAuto, m_bAuto);
    DDX_Text(dx, kIdInterval, m_dInterval);
    // An automatic grid chooses its own interval, so only a typed one is checked.
    if (!m_bAuto)
        DDV_MinMaxDouble(dx, m_dInterval, kMinInterval, kMaxInterval);
    DDX_Text(dx, kIdValueInterval, m_nValueInterval);
    DDV_MinMaxInt(dx, m_nValueInterval, 0, kMaxValueInterval);
}

// ---- scale

CSetRatioDlg::CSetRatioDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnNotify(kIdFactor, platform::notify::kEditChange, [this] {
        if (m_nMode == 0)
            Synchronise();
    });
    OnNotify(kIdDenominator, platform::notify::kEditChange, [this] {
        if (m_nMode == 1)
            Synchronise();
    });
    OnNotify(kIdDenominator, platform::notify::kSelChange, [this] {
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdDenominator)))
            combo->setEditText(combo->currentText());
        if (m_nMode == 1)
            Synchronise();
    });
    for (int id : {kIdModeFactor, kIdModeDenominator})
        OnClicked(id, [this] {
            m_nMode = IsDlgButtonChecked(kIdModeFactor) ? 0 : 1;
            EnableByMode();
        });
}

bool CSetRatioDlg::OnInitDialog() {
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdDenominator))) {
        combo->clear();
        for (const char* d : kDenominators)
            combo->addItem(d);
    }
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    EnableByMode();
    return true;
}

void CSetRatioDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdModeFactor, m_nMode);
    DDX_Text(dx, kIdFactor, m_strMagnification);
    DDV_MaxChars(dx, m_strMagnification, kMaxText);
    DDX_CBString(dx, kIdDenominator, m_strDenominator);
    DDV_MaxChars(dx, m_strDenominator, kMaxText);
}

void CSetRatioDlg::EnableByMode() {
    EnableDlgItem(kIdFactor, m_nMode == 0);
    EnableDlgItem(kIdDenominator, m_nMode == 1);
    Synchronise();
}

void CSetRatioDlg::Synchronise() {
    if (syncing_)
        return;
    syncing_ = true;
    const double factor = ParseNumber(GetDlgItemText(kIdFactor));
    const double denominator = ParseNumber(GetDlgItemText(kIdDenominator));
    double a = factor, d = denominator;
    if (m_nMode == 0) {
        d = factor != 0.0 ? 1.0 / factor : 0.0;
        SetDlgItemText(kIdDenominator, factor != 0.0 ? FormatLf(d) : "0");
    } else {
        a = denominator != 0.0 ? 1.0 / denominator : 0.0;
        SetDlgItemText(kIdFactor, denominator != 0.0 ? FormatLf(a) : "0");
    }
    EnableDlgItem(platform::kIdOk, (m_nMode == 0 || m_nMode == 1) && a > 0.0 && d > 0.0);
    syncing_ = false;
}

// ---- elevation view

CSetVPlaneDlg::CSetVPlaneDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnNotify(kIdLeft, platform::notify::kSelChange, [this] { OnSelectionChanged(); });
    OnNotify(kIdRight, platform::notify::kSelChange, [this] { OnSelectionChanged(); });
}

void CSetVPlaneDlg::SetPoints(const std::vector<CXYZ>& points) {
    m_arPoints.clear();
    for (const CXYZ& p : points)
        if (!p.name.empty())
            m_arPoints.push_back(p);
}

void CSetVPlaneDlg::SelectPoints(const CXYZ& left, const CXYZ& right) {
    for (size_t i = 0; i < m_arPoints.size(); ++i) {
        const CXYZ& p = m_arPoints[i];
        if (p.name == left.name && p.layer == left.layer)
            m_nLeft = int(i);
        if (p.name == right.name && p.layer == right.layer)
            m_nRight = int(i);
    }
}

void CSetVPlaneDlg::GetPoints(CXYZ& left, CXYZ& right) const {
    if (m_nLeft >= 0 && size_t(m_nLeft) < m_arPoints.size())
        left = m_arPoints[size_t(m_nLeft)];
    if (m_nRight >= 0 && size_t(m_nRight) < m_arPoints.size())
        right = m_arPoints[size_t(m_nRight)];
}

bool CSetVPlaneDlg::ComputeKappa() {
    const int n = int(m_arPoints.size());
    if (m_nLeft < 0 || m_nLeft >= n || m_nRight < 0 || m_nRight >= n)
        return false;
    const CXYZ& l = m_arPoints[size_t(m_nLeft)];
    const CXYZ& r = m_arPoints[size_t(m_nRight)];
    m_dKappa = -std::atan2(r.y - l.y, r.x - l.x);
    char text[64];
    std::snprintf(text, sizeof text, "%.3lf", m_dKappa * 180.0 / M_PI);
    m_strKappa = text;
    return true;
}

bool CSetVPlaneDlg::OnInitDialog() {
    // Filling a list moves its selection; that must not replace the points chosen last time.
    filling_ = true;
    for (int id : {kIdLeft, kIdRight})
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
            combo->clear();
            for (const CXYZ& p : m_arPoints)
                combo->addItem(QString::fromStdString(p.name + " ( " + p.layer + " )"));
        }
    filling_ = false;
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    ComputeKappa();
    SetDlgItemText(kIdKappa, m_strKappa);
    return true;
}

void CSetVPlaneDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_CBIndex(dx, kIdLeft, m_nLeft);
    DDX_CBIndex(dx, kIdRight, m_nRight);
}

void CSetVPlaneDlg::OnSelectionChanged() {
    if (filling_)
        return;
    UpdateData(true);
    if (ComputeKappa())
        SetDlgItemText(kIdKappa, m_strKappa);
}

void CSetVPlaneDlg::OnOK() {
    if (!UpdateData(true))
        return;
    const int n = int(m_arPoints.size());
    if (m_nLeft < 0 || m_nLeft >= n || m_nRight < 0 || m_nRight >= n) {
        platform::ShowMessage(platform::LoadString(kIdsNoPointName, kViewSetupTexts));
        return;
    }
    if (m_nLeft == m_nRight) {
        platform::ShowMessage(platform::LoadString(kIdsSamePoint, kViewSetupTexts));
        return;
    }
    ComputeKappa();
    Dialog::OnOK();
}
