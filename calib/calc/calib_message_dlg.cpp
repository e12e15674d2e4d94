/*
 * Puts the judgement, state message and accuracy figures of a result into the dialog's strings,
 * and exchanges those strings with its fields by control id.
 */
#include "calib/calc/calib_message_dlg.h"

#include "calib/app/bundle_app.h"

namespace lensfit {

// The order of t.values is fixed here: 0 to 3 are internal X, Y, Z and XYZ, 4 to 7 the residuals
// in the same order, 8 the image residual. A result filled in another order would show figures in
// the wrong fields.
void CCalibMessageDlg::SetTexts(const CResultTexts& t) {
    m_strMessage = t.message;
    m_strTotalJudge = t.judge;
    m_strInternalX = t.values[0];
    m_strInternalY = t.values[1];
    m_strInternalZ = t.values[2];
    m_strInternalXyz = t.values[3];
    m_strResidualX = t.values[4];
    m_strResidualY = t.values[5];
    m_strResidualZ = t.values[6];
    m_strResidualXyz = t.values[7];
    m_strImageResidual = t.values[8];
}

void CCalibMessageDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Text(dx, kIdMessage, m_strMessage);
    platform::DDX_Text(dx, kIdTotalJudge, m_strTotalJudge);
    platform::DDX_Text(dx, kIdImageResidual, m_strImageResidual);
    platform::DDX_Text(dx, kIdInternalX, m_strInternalX);
    platform::DDX_Text(dx, kIdInternalXyz, m_strInternalXyz);
    platform::DDX_Text(dx, kIdInternalY, m_strInternalY);
    platform::DDX_Text(dx, kIdInternalZ, m_strInternalZ);
    platform::DDX_Text(dx, kIdResidualX, m_strResidualX);
    platform::DDX_Text(dx, kIdResidualXyz, m_strResidualXyz);
    platform::DDX_Text(dx, kIdResidualY, m_strResidualY);
    platform::DDX_Text(dx, kIdResidualZ, m_strResidualZ);
}

bool CCalibMessageDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

}  // namespace lensfit
