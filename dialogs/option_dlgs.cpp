/*
 * Option windows that move their members to and from controls through DoDataExchange and translate
 * their texts on opening. The simpler ones hand back a number, a title or a set of check marks.
 * The TIN pair window turns names into list positions and back, and the point list window keeps a
 * mark in each point in step with the list lines. Callers set the members before the window opens
 * and read them after it closes.
 */
#include "dialogs/option_dlgs.h"

#include <QFontDatabase>
#include <QListWidget>

#include <cstdio>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

CSelectDelLayerDlg::CSelectDelLayerDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdDeleteAll, [this] { Answer(kDeleteAll); });
    OnClicked(kIdNo, [this] { Answer(kNo); });
}

bool CSelectDelLayerDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSelectDelLayerDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdMessage, m_strMessage);
}

void CSelectDelLayerDlg::OnOK() {
    Answer(kYes);
}

// Yes, No and Delete All end alike through OnOK, so the caller learns the answer from m_nAnswer
// and not from how the window closed.
void CSelectDelLayerDlg::Answer(int answer) {
    m_nAnswer = answer;
    Dialog::OnOK();
}

CRadioChoiceDlg::CRadioChoiceDlg(unsigned idd, int firstRadio, int initial, QWidget* parent)
    : Dialog(idd, parent), m_nChoice(initial), firstRadio_(firstRadio) {}

bool CRadioChoiceDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CRadioChoiceDlg::DoDataExchange(platform::DataExchange& dx) {
    // The choice is an offset from the first button of the group: CMoveVertexSetDlg passes
    // kIdFixDepth and 0, so that button starts marked.
    DDX_Radio(dx, firstRadio_, m_nChoice);
}

bool CDispScaleDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CDispScaleDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdScale, m_dScale);
    // Tests the value just transferred, so it has to stay after the DDX_Text of the same control.
    DDV_MinMaxDouble(dx, m_dScale, kMinScale, kMaxScale);
}

bool CPrintTypeDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CPrintTypeDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdScreen, m_nTarget);
    DDX_Text(dx, kIdTitle, m_strTitle);
}

CSelectSaveDxfDlg::CSelectSaveDxfDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdPolyline, [this] { UpdateControls(); });
    OnClicked(kIdTin, [this] { UpdateControls(); });
}

bool CSelectSaveDxfDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    UpdateControls();
    return true;
}

void CSelectSaveDxfDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdPoint, m_bPoint);
    DDX_Check(dx, kIdPolyline, m_bPolyline);
    DDX_Radio(dx, kIdAllDrawings, m_nDisplayScope);
    DDX_Radio(dx, kIdPlainPolyline, m_nSplineFormat);
    DDX_Check(dx, kIdTin, m_bTin);
    DDX_Check(dx, kIdTexture, m_bTexture);
}

void CSelectSaveDxfDlg::UpdateControls() {
    // Reads the clicks into the members first, since the conditions below use the present marks.
    // On opening, the controls must therefore be filled before this runs.
    UpdateData(true);
    EnableDlgItem(kIdPoint, m_bPointOffered != 0);
    EnableDlgItem(kIdPolyline, m_bPolylineOffered != 0);
    EnableDlgItem(kIdTin, m_bTinOffered != 0);
    // Texture needs three things at once: with a TIN offered and a texture available but m_bTin 0,
    // the box is disabled.
    EnableDlgItem(kIdTexture, m_bTinOffered && m_bTextureAvailable && m_bTin);
    const bool splines = m_bPolylineOffered && m_bSplineOffered && m_bPolyline;
    EnableDlgItem(kIdPlainPolyline, splines);
    EnableDlgItem(kIdSplinePolyline, splines);
}

void CSelect2TinDlg::SetSelection(const std::string& reference, const std::string& object,
                                  const std::string& interval) {
    m_strReference = reference;
    m_strObject = object;
    m_strInterval = interval;
}

void CSelect2TinDlg::GetSelection(std::string& reference, std::string& object,
                                  std::string& interval) const {
    // Emptied first, so an invalid choice gives three empty strings and not a half-filled set.
    reference.clear();
    object.clear();
    interval.clear();
    if (!m_pTinNames || m_nReference < 0 || m_nObject < 0)
        return;
    const int count = static_cast<int>(m_pTinNames->size());
    if (m_nReference >= count || m_nObject >= count)
        return;
    reference = (*m_pTinNames)[m_nReference];
    object = (*m_pTinNames)[m_nObject];
    interval = m_strInterval;
}

bool CSelect2TinDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    if (m_pTinNames) {
        platform::ComboBox reference(GetDlgItem(kIdReference)), object(GetDlgItem(kIdObject));
        reference.ResetContent();
        object.ResetContent();
        for (size_t i = 0; i < m_pTinNames->size(); ++i) {
            const std::string& name = (*m_pTinNames)[i];
            reference.AddString(name);
            object.AddString(name);
            // The last TIN of the name wins, as names need not be unique.
            if (name == m_strReference)
                m_nReference = static_cast<int>(i);
            if (name == m_strObject)
                m_nObject = static_cast<int>(i);
        }
    }
    // The indices can be shown only now that both lists have their lines. A name not found leaves
    // its index as it was.
    UpdateData(false);
    return true;
}

void CSelect2TinDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_CBIndex(dx, kIdReference, m_nReference);
    DDX_CBIndex(dx, kIdObject, m_nObject);
    DDX_Text(dx, kIdInterval, m_strInterval);
}

void CSelect2TinDlg::OnOK() {
    if (!UpdateData(true))
        return;
    // Positions are compared, not names: two TINs both called A at 2 and 5 are accepted, while 2
    // and 2 is refused and the window stays open.
    if (m_nReference < 0 || m_nObject < 0 || m_nReference == m_nObject) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsIncorrect));
        return;
    }
    EndDialog(platform::kIdOk);
}

CSelectApaDlg::CSelectApaDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdSelectAll, [this] { SelectAll(true); });
    OnClicked(kIdSelectNone, [this] { SelectAll(false); });
    OnClicked(kIdMathematical, [this] { OnCoordinateSystem(); });
    OnClicked(kIdSurveying, [this] { OnCoordinateSystem(); });
}

bool CSelectApaDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    list_.Attach(GetDlgItem(kIdPoints));
    // The columns of the lines line up only in a fixed-pitch font.
    if (QWidget* w = list_.widget())
        w->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Every point starts chosen, whatever mark it came with. FillList copies the marks to the
    // lines, so this must come first.
    for (CXYZ& p : m_arPoints)
        p.selected = 1;
    FillList();
    EnableDlgItem(kIdMathematical, m_bCoordinateChoice != 0);
    EnableDlgItem(kIdSurveying, m_bCoordinateChoice != 0);
    SetDlgItemText(platform::kIdOk,
                   platform::LoadTranslatedString(m_nLoadMode ? kIdsLoad : kIdsSave));
    const std::string unit = "[" + CurrentUnitName() + "]";
    for (int id : {kIdUnitX, kIdUnitY, kIdUnitZ})
        SetDlgItemText(id, unit);
    return true;
}

void CSelectApaDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdMathematical, m_nCoordinateSystem);
    DDX_Text(dx, kIdFileName, m_strFileName);
}

void CSelectApaDlg::FillList() {
    list_.ResetContent();
    // The exchange is for display only and leaves the points alone: when saving in system 1, x 100
    // and y 200 appear as 200, then 100.
    const bool swap = m_nLoadMode == 0 && m_nCoordinateSystem == 1;
    for (const CXYZ& p : m_arPoints) {
        char line[160];
        std::snprintf(line, sizeof line, "%10s%20.6f%20.6f%20.6f", p.name.c_str(), swap ? p.y : p.x,
                      swap ? p.x : p.y, p.z);
        const int index = list_.AddString(line);
        list_.SetSel(index, p.selected != 0);
    }
}

// Copies marks between list and points by position and returns how many are chosen. The list must
// keep the order of m_arPoints; a differing count gives -1 and changes nothing.
int CSelectApaDlg::SyncSelection(bool toPoints) {
    if (list_.GetCount() != static_cast<int>(m_arPoints.size()))
        return -1;
    int chosen = 0;
    for (size_t i = 0; i < m_arPoints.size(); ++i) {
        const int line = static_cast<int>(i);
        if (toPoints)
            m_arPoints[i].selected = list_.GetSel(line) > 0 ? 1 : 0;
        else
            list_.SetSel(line, m_arPoints[i].selected != 0);
        chosen += m_arPoints[i].selected != 0;
    }
    return chosen;
}

// Changes the lines only; the points learn of it at the next SyncSelection(true).
void CSelectApaDlg::SelectAll(bool on) {
    for (int i = 0; i < list_.GetCount(); ++i)
        list_.SetSel(i, on);
}

void CSelectApaDlg::OnCoordinateSystem() {
    if (m_nLoadMode)
        return;
    // The buttons are read directly because m_nCoordinateSystem must still hold the old system for
    // the comparison below.
    const int chosen = GetCheckedRadioButton(kIdMathematical, kIdSurveying) == kIdSurveying ? 1 : 0;
    if (chosen == m_nCoordinateSystem)
        return;
    // FillList marks the new lines from the points, so the user's present choice is stored there
    // first or it would be lost.
    SyncSelection(true);
    m_nCoordinateSystem = chosen;
    FillList();
}

void CSelectApaDlg::OnOK() {
    if (!UpdateData(true))
        return;
    // Covers both 0 chosen and the -1 of a list that does not match the points.
    if (SyncSelection(true) <= 0) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsNoneSelected));
        return;
    }
    EndDialog(platform::kIdOk);
}

void CSelectApaDlg::GetSelectedPoints(std::vector<CXYZ>& out) const {
    out.clear();
    for (const CXYZ& p : m_arPoints) {
        if (!p.selected)
            continue;
        // The copy keeps x and y as stored, even when the list showed them exchanged. Its mark is
        // cleared, while m_arPoints keeps its own.
        out.push_back(p);
        out.back().selected = 0;
    }
}
