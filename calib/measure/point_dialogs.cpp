/*
 * Prepares the small dialogs of the image measurement and ties their controls to their members.
 * Each dialog runs the base class's initialisation and then translates its texts; the two with a
 * combo box fill its list before both steps.
 */
#include "calib/measure/point_dialogs.h"

#include "calib/app/bundle_app.h"

namespace lensfit {

template <unsigned Idd>
bool CConfirmDlg<Idd>::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

// OnInitDialog of the template is defined in this file, where other files cannot instantiate it. A
// confirmation with a new id needs a line here too, or it will not link.
template class CConfirmDlg<CDelAllPointDlg::kIdd>;
template class CConfirmDlg<CFourConfirmDlg::kIdd>;
template class CConfirmDlg<CTargetConfirmDlg::kIdd>;
template class CConfirmDlg<CMajoreFourConfirmDlg::kIdd>;

namespace {

// Fills a combo with its list items once, as the template cannot hold them.
void FillCombo(platform::Dialog& dialog, int id, std::initializer_list<const char*> items) {
    platform::ComboBox combo(dialog.GetDlgItem(id));
    // A list that already has items is left alone, so a second initialisation does not double
    // them.
    if (!combo.widget() || combo.GetCount() > 0)
        return;
    for (const char* item : items)
        combo.AddString(item);
}

}  // namespace

bool CAddMarkPointDlg::OnInitDialog() {
    FillCombo(*this, kIdMarkNumber, {"1", "2", "3", "4", "", "", "", "", ""});
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CAddMarkPointDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdMarkNumber, m_nMarkNumber);
    platform::DDX_Text(dx, kIdX, m_dX);
    platform::DDX_Text(dx, kIdY, m_dY);
    // The member starts at 1, so the box comes up ticked unless the caller changes it first.
    platform::DDX_Check(dx, kIdAutoAdjust, m_nAutoAdjust);
}

bool CReMajorePointDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CReMajorePointDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdNumber, m_nNumber);
    platform::DDX_Text(dx, kIdX, m_dX);
    platform::DDX_Text(dx, kIdY, m_dY);
    platform::DDX_Check(dx, kIdAutoAdjust, m_nAutoAdjust);
}

bool CDelPointDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

// m_points has no control and is not exchanged; it only travels with the dialog for the caller.
void CDelPointDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdNumber, m_nNumber);
    platform::DDX_Text(dx, kIdX, m_dX);
    platform::DDX_Text(dx, kIdY, m_dY);
}

bool CImageScaleDlg::OnInitDialog() {
    FillCombo(*this, kIdScale,
              {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1", "2",
               "3",   "4",   "5",   "6",   "7",   "8",   "9",   "10",  "",    "",  ""});
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CImageScaleDlg::DoDataExchange(platform::DataExchange& dx) {
    platform::DDX_Text(dx, kIdScale, m_dScale);
}

}  // namespace lensfit
