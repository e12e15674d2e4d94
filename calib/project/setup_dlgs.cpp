/*
 * Runs the modal dialogs that collect a project's set-up values and leaves the results in public
 * members for the code that opened them. OnInitDialog fills the combo boxes, initialises the base
 * dialog and translates the texts; DoDataExchange then carries values between controls and members
 * in the direction UpdateData asks for. The pixel size dialog adds validation: its OnOK reads the
 * fields, checks the chosen mode, calculates through sheet_setup and closes once a press finds
 * nothing changed.
 */
#include "calib/project/setup_dlgs.h"

#include "calib/app/bundle_app.h"
#include "calib/app/dir_dlg.h"
#include "calib/project/project_texts.h"
#include "calib/project/sheet_setup.h"
#include "platform/ui/controls.h"

namespace lensfit {

bool CSetSeatSizeDlg::OnInitDialog() {
    platform::ComboBox sheets(GetDlgItem(kIdSheet));
    for (const SheetSize& s : SheetSizes())
        sheets.AddString(project_text::Text(s.textId));
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetSeatSizeDlg::DoDataExchange(platform::DataExchange& dx) {
    // The text is exchanged, not a list index, because the drop-down is editable; matching it to a
    // sheet is left to the caller.
    DDX_Text(dx, kIdSheet, m_strSheetText);
}

bool CInputFocalLength::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CInputFocalLength::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdFocalLength, m_dFocalLength);
}

bool CInputResolutionDlg::OnInitDialog() {
    platform::ComboBox b(GetDlgItem(kIdInchB));
    for (const char* t : {"1.0", "1.7", "1.76", "1.8", "2.0", "2.7", "3.0", "4.0 ", "5.0", "6.0"})
        b.AddString(t);
    platform::ComboBox a(GetDlgItem(kIdInchA));
    for (const char* t : {"1.0", "2.0", "3.0"})
        a.AddString(t);
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CInputResolutionDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdXr, m_dXr);
    DDX_Text(dx, kIdYr, m_dYr);
    DDX_Text(dx, kIdInputYr, m_dInputYr);
    DDX_Text(dx, kIdInputXr, m_dInputXr);
    DDX_Text(dx, kIdSensorYmm, m_dSensorYmm);
    DDX_Text(dx, kIdSensorXmm, m_dSensorXmm);
    // Stores the index within the button group, so the four buttons must keep the order of the
    // pixel_mode constants 0 to 3.
    DDX_Radio(dx, kIdModeEntered, m_nMode);
    DDX_Text(dx, kIdInchB, m_dInchB);
    DDX_Text(dx, kIdInchA, m_dInchA);
}

bool CInputResolutionDlg::CalculatePixelSize() {
    PixelSizeInput in;
    in.mode = m_nMode;
    in.inputXr = m_dInputXr;
    in.inputYr = m_dInputYr;
    in.sensorX = m_dSensorXmm;
    in.sensorY = m_dSensorYmm;
    in.inchA = m_dInchA;
    in.inchB = m_dInchB;
    in.width = m_nImageWidth;
    in.height = m_nImageHeight;
    // Needs the lensfit:: prefix, since the bare name would find this member function; 0 means
    // success, so any message number takes the branch.
    if (unsigned message = lensfit::CalculatePixelSize(in, m_dXr, m_dYr)) {
        project_text::Show(message);
        return false;
    }
    return true;
}

void CInputResolutionDlg::OnOK() {
    // Copies must be taken before UpdateData(true) overwrites the members, or no change could be
    // detected below.
    const int shownMode = m_nMode;
    const double shown[6] = {m_dInputXr,   m_dInputYr, m_dSensorXmm,
                             m_dSensorYmm, m_dInchA,   m_dInchB};
    if (!UpdateData(true))
        return;
    using namespace pixel_mode;
    switch (m_nMode) {
        case kEntered:
            if (m_dInputXr <= 0 || m_dInputYr <= 0) {
                project_text::Show(project_text::kPixelSizeIncorrect);
                return;
            }
            break;
        case kSensorMm:
            if (m_dSensorXmm <= 0 || m_dSensorYmm <= 0) {
                project_text::Show(project_text::kCheckSensorSize);
                return;
            }
            break;
        case kSensorInch: {
            // Each value is checked by itself, so the message comes twice when both are bad. B
            // must be above 0 before the division below.
            const bool bad = m_dInchB <= 0 || m_dInchA <= 0;
            if (m_dInchB <= 0)
                project_text::Show(project_text::kCheckSensorSize);
            if (m_dInchA <= 0)
                project_text::Show(project_text::kCheckSensorSize);
            if (bad)
                return;
            // For example 3.0 / 1.7 is about 1.76 and is refused, while 1.0 / 1.0 passes.
            if (m_dInchA / m_dInchB > 1) {
                project_text::Show(project_text::kCheckSensorSize);
                return;
            }
            break;
        }
        default:
            break;
    }
    // Closes before the calculation, which has no result for this mode and would report a message.
    if (m_nMode == kAutomatic) {
        EndDialog(platform::kIdOk);
        return;
    }
    // Only the chosen mode's values count; an edit to another mode's fields is stored but does not
    // hold the dialog open.
    bool changed = m_nMode != shownMode;
    if (m_nMode == kEntered)
        changed = changed || m_dInputXr != shown[0] || m_dInputYr != shown[1];
    else if (m_nMode == kSensorMm)
        changed = changed || m_dSensorXmm != shown[2] || m_dSensorYmm != shown[3];
    else if (m_nMode == kSensorInch)
        changed = changed || m_dInchA != shown[4] || m_dInchB != shown[5];
    if (!CalculatePixelSize())
        return;  // no mode chosen, or no image size for a sensor mode
    if (changed) {
        UpdateData(false);
        return;
    }
    EndDialog(platform::kIdOk);
}

CSetBundleName::CSetBundleName(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdReference, [this] { OnReference(); });
}

bool CSetBundleName::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetBundleName::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdName, m_strName);
    DDX_Text(dx, kIdDirectory, m_strDirectory);
}

void CSetBundleName::OnReference() {
    // Reads the typed name first; otherwise UpdateData(false) below would overwrite it with the
    // old member value.
    if (!UpdateData(true))
        return;
    CDirDlg picker(true, {}, {}, 0, {}, this);
    picker.request().title = "Select Directory";
    picker.request().initial_folder = m_strDirectory;
    if (picker.DoModal() != platform::kIdOk)
        return;
    m_strDirectory = picker.GetFolderPath();
    UpdateData(false);
}

}  // namespace lensfit
