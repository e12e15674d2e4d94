/*
 * Holds one point in two forms: m_point, which GetPoint hands out, and the name and coordinate
 * fields tied to the edit controls. SetPoint, SetName and Clear change both and push the fields to
 * the controls once the window exists. OnMeasure goes the other way: it reads the controls, copies
 * them to m_point and then posts to the view, so the view finds the new values there.
 */
#include "model/doc/plot_gcp_dlg.h"

#include <QLineEdit>

#include "app/translate.h"
#include "core/geometry/tolerance.h"
#include "dialogs/app_link.h"

CPlotGcpDlg::CPlotGcpDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdMeasure, [this] { OnMeasure(); });
    OnClicked(kIdSnap, [this] {
        if (m_pView)
            m_pView->SendMessage(kMsgSnap);
    });
}

bool CPlotGcpDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    RefreshUnitLabels();
    return true;
}

void CPlotGcpDlg::RefreshUnitLabels() {
    const std::string label = "[" + CurrentUnitName() + "]";
    for (int id : {kIdUnitX, kIdUnitY, kIdUnitZ})
        SetDlgItemText(id, label);
}

void CPlotGcpDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdName, m_strName);
    DDV_MaxChars(dx, m_strName, kMaxName);
    DDX_Text(dx, kIdX, m_dX);
    DDX_Text(dx, kIdY, m_dY);
    DDX_Text(dx, kIdZ, m_dZ);
}

void CPlotGcpDlg::Refresh() {
    if (IsCreated())
        UpdateData(false);
}

void CPlotGcpDlg::SetPoint(const CXYZ& point) {
    m_point = point;
    m_strName = point.name;
    // The rounding touches the shown fields alone: x = 1.23456 shows as 1.2346 while m_point keeps
    // 1.23456, until OnMeasure copies the fields back.
    m_dX = RoundTo(point.x, 4);
    m_dY = RoundTo(point.y, 4);
    m_dZ = RoundTo(point.z, 4);
    Refresh();
}

void CPlotGcpDlg::SetName(const std::string& name) {
    m_point.name = name;
    m_strName = name;
    Refresh();
}

void CPlotGcpDlg::Clear() {
    m_point.name.clear();
    m_strName.clear();
    m_point.Set(0.0, 0.0, 0.0);
    m_dX = m_dY = m_dZ = 0.0;
    Refresh();
}

std::string CPlotGcpDlg::GetNameText() {
    return IsCreated() ? GetDlgItemText(kIdName) : m_strName;
}

void CPlotGcpDlg::SelectNameText() {
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdName))) {
        edit->selectAll();
        edit->setFocus();
    }
}

void CPlotGcpDlg::OnMeasure() {
    if (!UpdateData(true))
        return;
    m_point.name = m_strName;
    m_point.Set(m_dX, m_dY, m_dZ);
    if (m_pView) {
        m_pView->PostMessage(kMsgMeasure);
        if (auto* w = dynamic_cast<QWidget*>(m_pView))
            w->setFocus();
    }
}

void CPlotGcpDlg::OnOK() {
    // Measures and leaves the window open, since the base OnOK is not called.
    OnMeasure();
}

void CPlotGcpDlg::OnCancel() {
    ShowWindow(false);
    if (m_pView)
        m_pView->SendMessage(kMsgClosed);
    Dialog::OnCancel();
}
