/*
 * Implements the modal dialogs for grids, drawing scales, the elevation direction and the rotation
 * step. Callers fill the members, OnInitDialog translates the texts and sets up the controls, and
 * DoDataExchange moves values between controls and members and checks their limits. The scale
 * dialogs also recompute one text from the other while the user types, with syncing_ keeping their
 * own writes from starting another round. The elevation dialog uses filling_ in the same way while
 * its lists are built, and derives its angle from two list positions.
 */
#include "dialogs/view_setup_dlgs.h"

#include <QComboBox>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/translate.h"
#include "dialogs/app_link.h"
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

// Writes six decimals, so 1/3 becomes "0.333333" and anything that rounds below 0.000001 becomes
// "0.000000".
std::string FormatLf(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", v);
    return text;
}

// strtod reads the leading number and gives 0 for empty or non-numeric text. The scale dialogs
// therefore treat such input as a scale that is not positive.
double ParseNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// The reciprocal of a text's number as the other field shows it, "0" at or below 0.
std::string ReciprocalText(const std::string& text) {
    const double value = ParseNumber(text);
    return value > 0.0 ? FormatLf(1.0 / value) : "0";
}

}  // namespace

// ---- grid

CSetGridDlg::CSetGridDlg(QWidget* parent) : Dialog(kIdd, parent) {
    // The handler works from the check box itself, so a click changes no member and triggers no
    // range check on a half-typed interval.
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
    SetDlgItemText(kIdUnit, "[" + CurrentUnitName() + "]");
    // Reads the check box, so it has to run after the base call has had the chance to put m_bAuto
    // into it.
    EnableInterval();
    return true;
}

void CSetGridDlg::EnableInterval() {
    EnableDlgItem(kIdInterval, IsDlgButtonChecked(kIdAuto) == 0);
}

void CSetGridDlg::DoDataExchange(platform::DataExchange& dx) {
    // Transferred first, because the decision below whether to check the interval uses the value
    // just read. With the old value, a switch to automatic could still be refused for its
    // interval.
    DDX_Check(dx, kIdAuto, m_bAuto);
    DDX_Text(dx, kIdInterval, m_dInterval);
    // An automatic grid chooses its own interval, so only a typed one is checked.
    if (!m_bAuto)
        DDV_MinMaxDouble(dx, m_dInterval, kMinInterval, kMaxInterval);
    DDX_Text(dx, kIdValueInterval, m_nValueInterval);
    // 0 is a valid entry here, unlike for the typed interval, whose lower limit is above 0.
    DDV_MinMaxInt(dx, m_nValueInterval, 0, kMaxValueInterval);
}

// ---- the sphere guide's grid

CSetGridDlg3::CSetGridDlg3(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdAuto, [this] { EnableInterval(); });
}

// The extra value has no control in this dialog. It is only stored here and handed back by
// GetValues, so the caller gets it unchanged whatever the user edits.
void CSetGridDlg3::SetValues(double interval, int valueInterval, int automatic, double extra) {
    m_dInterval = interval;
    m_nValueInterval = valueInterval;
    m_bAuto = automatic;
    m_dExtra = extra;
}

void CSetGridDlg3::GetValues(double& interval, int& valueInterval, int& automatic,
                             double& extra) const {
    interval = m_dInterval;
    valueInterval = m_nValueInterval;
    automatic = m_bAuto;
    extra = m_dExtra;
}

bool CSetGridDlg3::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Comes last for the same reason as on the plane grid: the state of the interval field follows
    // the check box, not m_bAuto.
    EnableInterval();
    return true;
}

void CSetGridDlg3::EnableInterval() {
    EnableDlgItem(kIdInterval, IsDlgButtonChecked(kIdAuto) == 0);
}

void CSetGridDlg3::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdAuto, m_bAuto);
    DDX_Text(dx, kIdInterval, m_dInterval);
    // As on the plane grid, the automatic step replaces the typed one, so only a typed
    // step is checked.
    if (!m_bAuto)
        DDV_MinMaxDouble(dx, m_dInterval, kMinInterval, kMaxInterval);
    DDX_Text(dx, kIdValueInterval, m_nValueInterval);
    DDV_MinMaxInt(dx, m_nValueInterval, 0, kMaxValueInterval);
}

// ---- the cross section's grid

CSetGridDlg2::CSetGridDlg2(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdAuto, [this] { EnableIntervals(); });
}

void CSetGridDlg2::SetValues(double intervalH, double intervalV, int valueIntervalH,
                             int valueIntervalV, int automatic) {
    m_dIntervalH = intervalH;
    m_dIntervalV = intervalV;
    m_nValueIntervalH = valueIntervalH;
    m_nValueIntervalV = valueIntervalV;
    m_bAuto = automatic;
}

void CSetGridDlg2::GetValues(double& intervalH, double& intervalV, int& valueIntervalH,
                             int& valueIntervalV, int& automatic) const {
    intervalH = m_dIntervalH;
    intervalV = m_dIntervalV;
    valueIntervalH = m_nValueIntervalH;
    valueIntervalV = m_nValueIntervalV;
    automatic = m_bAuto;
}

bool CSetGridDlg2::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    const std::string unit = "[" + CurrentUnitName() + "]";
    SetDlgItemText(kIdUnitH, unit);
    SetDlgItemText(kIdUnitV, unit);
    EnableIntervals();
    return true;
}

// One check box governs both axes, so the two interval fields are enabled or disabled together.
// The value intervals stay editable in either state.
void CSetGridDlg2::EnableIntervals() {
    const bool typed = IsDlgButtonChecked(kIdAuto) == 0;
    EnableDlgItem(kIdIntervalH, typed);
    EnableDlgItem(kIdIntervalV, typed);
}

void CSetGridDlg2::DoDataExchange(platform::DataExchange& dx) {
    // Must precede both intervals, since each of the two range checks below depends on it.
    DDX_Check(dx, kIdAuto, m_bAuto);
    DDX_Text(dx, kIdIntervalH, m_dIntervalH);
    if (!m_bAuto)
        DDV_MinMaxDouble(dx, m_dIntervalH, kMinInterval, kMaxInterval);
    DDX_Text(dx, kIdIntervalV, m_dIntervalV);
    if (!m_bAuto)
        DDV_MinMaxDouble(dx, m_dIntervalV, kMinInterval, kMaxInterval);
    DDX_Text(dx, kIdValueIntervalH, m_nValueIntervalH);
    DDV_MinMaxInt(dx, m_nValueIntervalH, 0, kMaxValueInterval);
    DDX_Text(dx, kIdValueIntervalV, m_nValueIntervalV);
    DDV_MinMaxInt(dx, m_nValueIntervalV, 0, kMaxValueInterval);
}

// ---- scale

CSetRatioDlg::CSetRatioDlg(QWidget* parent) : Dialog(kIdd, parent) {
    // Each field reacts to edits only in its own mode. The field being typed in is thus always the
    // source, and the text written into the other one does not feed back.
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
            // Takes the mode straight from the radio button instead of through UpdateData, so
            // switching does not run the length checks on the texts.
            m_nMode = IsDlgButtonChecked(kIdModeFactor) ? 0 : 1;
            EnableByMode();
        });
}

bool CSetRatioDlg::OnInitDialog() {
    // The list is filled before the base call. Adding the first entry to an empty QComboBox makes
    // it current, which would replace a scale text that was already in place.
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

// Leaves just the field of the current mode editable, then refreshes the other one. A mode other
// than 0 or 1 disables both fields, and Synchronise then disables OK as well.
void CSetRatioDlg::EnableByMode() {
    EnableDlgItem(kIdFactor, m_nMode == 0);
    EnableDlgItem(kIdDenominator, m_nMode == 1);
    Synchronise();
}

// Recomputes the passive field from the active one. In mode 1 a denominator of "200" gives a =
// 0.005, the factor text "0.005000" and an enabled OK. In mode 0 a factor of 0 gives the
// denominator "0" and a disabled OK.
void CSetRatioDlg::Synchronise() {
    if (syncing_)
        return;
    // SetDlgItemText below can raise an edit notification that leads back here; the flag ends that
    // nested call at once.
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
    // Tests the computed numbers and not the rounded text. A negative entry gets a negative
    // reciprocal and is refused here.
    EnableDlgItem(platform::kIdOk, (m_nMode == 0 || m_nMode == 1) && a > 0.0 && d > 0.0);
    syncing_ = false;
}

// ---- the cross section's scales

CSetRatioDlg2::CSetRatioDlg2(QWidget* parent) : Dialog(kIdd, parent) {
    for (int id : {kIdFactorH, kIdFactorV})
        OnNotify(id, platform::notify::kEditChange, [this] {
            if (m_nMode == 0)
                Synchronise();
        });
    for (int id : {kIdDenominatorH, kIdDenominatorV}) {
        OnNotify(id, platform::notify::kEditChange, [this] {
            if (m_nMode == 1)
                Synchronise();
        });
        OnNotify(id, platform::notify::kSelChange, [this, id] {
            // Checked before the text is copied, not just inside Synchronise, so that filling the
            // lists leaves the edit text alone.
            if (syncing_)
                return;
            if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id)))
                combo->setEditText(combo->currentText());
            if (m_nMode == 1)
                Synchronise();
        });
    }
    for (int id : {kIdModeFactor, kIdModeDenominator})
        OnClicked(id, [this] {
            m_nMode = IsDlgButtonChecked(kIdModeFactor) ? 0 : 1;
            EnableByMode();
        });
    // Switching on copies both horizontal texts to the vertical fields at once. Switching off
    // keeps the vertical texts as they are and makes the field of the current mode editable, so
    // the user goes on from the common scale.
    OnClicked(kIdEqualize, [this] {
        m_bEqualize = IsDlgButtonChecked(kIdEqualize) ? 1 : 0;
        if (m_bEqualize) {
            // Holds back the notifications of the two copies; EnableByMode then does one refresh
            // with all four texts in place.
            syncing_ = true;
            SetDlgItemText(kIdFactorV, GetDlgItemText(kIdFactorH));
            SetDlgItemText(kIdDenominatorV, GetDlgItemText(kIdDenominatorH));
            syncing_ = false;
        }
        EnableByMode();
    });
}

// Stores texts, not numbers: h = 0.01 becomes "0.010000" with the denominator "100.000000".
// GetValues parses the magnification texts again, so results carry six decimals.
void CSetRatioDlg2::SetValues(double h, double v, int equalize) {
    m_strMagnificationH = FormatLf(h);
    m_strMagnificationV = FormatLf(v);
    m_strDenominatorH = FormatLf(h > 0.0 ? 1.0 / h : 0.0);
    m_strDenominatorV = FormatLf(v > 0.0 ? 1.0 / v : 0.0);
    m_bEqualize = equalize;
}

void CSetRatioDlg2::GetValues(double& h, double& v, int& equalize) const {
    h = ParseNumber(m_strMagnificationH);
    v = ParseNumber(m_strMagnificationV);
    equalize = m_bEqualize;
}

bool CSetRatioDlg2::OnInitDialog() {
    // Filling the lists must not start the synchronisation before the texts are in.
    syncing_ = true;
    for (int id : {kIdDenominatorH, kIdDenominatorV})
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
            combo->clear();
            for (const char* d : kDenominators)
                combo->addItem(d);
        }
    Dialog::OnInitDialog();
    // Released only after the base call, so the first refresh, made by EnableByMode below, sees
    // the complete set of texts.
    syncing_ = false;
    TranslateDialogTexts(this);
    EnableByMode();
    return true;
}

void CSetRatioDlg2::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdModeFactor, m_nMode);
    DDX_Text(dx, kIdFactorH, m_strMagnificationH);
    DDV_MaxChars(dx, m_strMagnificationH, kMaxText);
    DDX_Text(dx, kIdFactorV, m_strMagnificationV);
    DDV_MaxChars(dx, m_strMagnificationV, kMaxText);
    DDX_CBString(dx, kIdDenominatorH, m_strDenominatorH);
    DDV_MaxChars(dx, m_strDenominatorH, kMaxText);
    DDX_CBString(dx, kIdDenominatorV, m_strDenominatorV);
    DDV_MaxChars(dx, m_strDenominatorV, kMaxText);
    DDX_Check(dx, kIdEqualize, m_bEqualize);
}

// While the axes are equalized the vertical fields stay disabled in both modes, because
// Synchronise overwrites them from the horizontal ones.
void CSetRatioDlg2::EnableByMode() {
    const bool vertical = m_bEqualize == 0;
    EnableDlgItem(kIdFactorH, m_nMode == 0);
    EnableDlgItem(kIdDenominatorH, m_nMode == 1);
    EnableDlgItem(kIdFactorV, vertical && m_nMode == 0);
    EnableDlgItem(kIdDenominatorV, vertical && m_nMode == 1);
    Synchronise();
}

// Works in two steps: the horizontal reciprocal first, then the vertical pair, which is copied
// from the finished horizontal texts or computed from its own active field. In mode 1 with
// equalized axes, "500" gives the horizontal factor "0.002000", and both texts are then copied to
// the vertical fields.
void CSetRatioDlg2::Synchronise() {
    if (syncing_)
        return;
    syncing_ = true;
    if (m_nMode == 0) {
        SetDlgItemText(kIdDenominatorH, ReciprocalText(GetDlgItemText(kIdFactorH)));
        if (m_bEqualize) {
            SetDlgItemText(kIdFactorV, GetDlgItemText(kIdFactorH));
            SetDlgItemText(kIdDenominatorV, GetDlgItemText(kIdDenominatorH));
        } else {
            SetDlgItemText(kIdDenominatorV, ReciprocalText(GetDlgItemText(kIdFactorV)));
        }
    } else if (m_nMode == 1) {
        SetDlgItemText(kIdFactorH, ReciprocalText(GetDlgItemText(kIdDenominatorH)));
        if (m_bEqualize) {
            SetDlgItemText(kIdDenominatorV, GetDlgItemText(kIdDenominatorH));
            SetDlgItemText(kIdFactorV, GetDlgItemText(kIdFactorH));
        } else {
            SetDlgItemText(kIdFactorV, ReciprocalText(GetDlgItemText(kIdDenominatorV)));
        }
    }
    // All four texts are read back, so one bad axis is enough to disable OK. As the rounded text
    // counts here, a reciprocal shown as "0.000000" disables it too.
    bool positive = m_nMode == 0 || m_nMode == 1;
    for (int id : {kIdFactorH, kIdFactorV, kIdDenominatorH, kIdDenominatorV})
        positive = positive && ParseNumber(GetDlgItemText(id)) > 0.0;
    EnableDlgItem(platform::kIdOk, positive);
    syncing_ = false;
}

// ---- elevation view

CSetVPlaneDlg::CSetVPlaneDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnNotify(kIdLeft, platform::notify::kSelChange, [this] { OnSelectionChanged(); });
    OnNotify(kIdRight, platform::notify::kSelChange, [this] { OnSelectionChanged(); });
}

// The left and right indices count positions in this filtered list, so it has to be set before
// SelectPoints is called. The indices themselves are not reset here.
void CSetVPlaneDlg::SetPoints(const std::vector<CXYZ>& points) {
    m_arPoints.clear();
    for (const CXYZ& p : points)
        if (!p.name.empty())
            m_arPoints.push_back(p);
}

// Name and layer must both match, so equal names on different layers stay distinct. A point that
// is not found leaves its index as it was, which is -1 in a new dialog.
void CSetVPlaneDlg::SelectPoints(const CXYZ& left, const CXYZ& right) {
    for (size_t i = 0; i < m_arPoints.size(); ++i) {
        const CXYZ& p = m_arPoints[i];
        if (p.name == left.name && p.layer == left.layer)
            m_nLeft = int(i);
        if (p.name == right.name && p.layer == right.layer)
            m_nRight = int(i);
    }
}

// An index without a valid entry leaves the caller's point untouched, so the arguments can be
// preset with a fallback.
void CSetVPlaneDlg::GetPoints(CXYZ& left, CXYZ& right) const {
    if (m_nLeft >= 0 && size_t(m_nLeft) < m_arPoints.size())
        left = m_arPoints[size_t(m_nLeft)];
    if (m_nRight >= 0 && size_t(m_nRight) < m_arPoints.size())
        right = m_arPoints[size_t(m_nRight)];
}

// Left (0, 0) and right (10, 10) lie at 45 degrees, so kappa is -pi/4 and the text "-45.000". On
// failure the previous angle and text stay unchanged.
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
    // Both lists get the points in the order of m_arPoints, unsorted, so a combo position is
    // directly an index into that vector. The layer in the entry tells points of equal name apart.
    for (int id : {kIdLeft, kIdRight})
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
            combo->clear();
            for (const CXYZ& p : m_arPoints)
                combo->addItem(QString::fromStdString(p.name + " ( " + p.layer + " )"));
        }
    filling_ = false;
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // The result may be ignored: without a valid pair the earlier text is shown, "0" in a new
    // dialog.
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
    // Fetches both positions from the lists first, since ComputeKappa works on the members alone.
    UpdateData(true);
    if (ComputeKappa())
        SetDlgItemText(kIdKappa, m_strKappa);
}

void CSetVPlaneDlg::OnOK() {
    if (!UpdateData(true))
        return;
    const int n = int(m_arPoints.size());
    // Tested before the comparison below. Otherwise two empty selections, both -1, would be
    // reported as the same point and not as a missing name.
    if (m_nLeft < 0 || m_nLeft >= n || m_nRight < 0 || m_nRight >= n) {
        platform::ShowMessage(platform::LoadString(kIdsNoPointName, kViewSetupTexts));
        return;
    }
    // Compares list positions, not coordinates.
    if (m_nLeft == m_nRight) {
        platform::ShowMessage(platform::LoadString(kIdsSamePoint, kViewSetupTexts));
        return;
    }
    // Cannot fail after the checks above. It makes the angle match the accepted pair even if no
    // selection change came before OK.
    ComputeKappa();
    Dialog::OnOK();
}

// ---- rotation step

bool CSetRotKeyDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetRotKeyDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdStep, m_dStep);
    // Both ends are accepted, so 0 and a full turn are valid steps.
    DDV_MinMaxDouble(dx, m_dStep, 0.0, 360.0);
}
