#include "calib/measure/point_dialogs.h"

#include "calib/app/bundle_app.h"

namespace lensfit {

bool CDelAllPointDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

bool CFourConfirmDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

bool CTargetConfirmDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

}  // namespace lensfit
