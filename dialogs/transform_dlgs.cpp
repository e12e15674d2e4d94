/*
 * Collects the numbers for whole-model transformations; nothing here touches the model itself. The
 * scale and axis dialogs check one small input each. The matrix dialog keeps its state in
 * m_matrix, with the edit fields as the visible copy: a button reads the fields, passes the matrix
 * through a CTransformationMatrix, stores the result and shows it again. Reading first matters,
 * since typed changes are otherwise lost when the result is shown.
 */
#include "dialogs/transform_dlgs.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "app/translate.h"
#include "dialogs/snap_dlgs.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "pointcloud/transformation_matrix.h"
#include "workspace/paths.h"

namespace {

constexpr unsigned kIdsAllFiles = 17359;

constexpr platform::StringEntry kTexts[] = {
    {CChangeAxisDlg::kIdsAxisUsedTwice, "An original axis is used for two or more new axes."},
    {kIdsAllFiles, "All Files(*.*)|*.*|"},
};

}  // namespace

bool CChangeDataScaleDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CChangeDataScaleDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdScale, m_dScale);
    // The lower limit also refuses negative factors, so this dialog cannot mirror the model.
    DDV_MinMaxDouble(dx, m_dScale, kMinScale, kMaxScale);
}

bool CChangeAxisDlg::OnInitDialog() {
    // The choices go in before the base call, so that they are there when the exchange selects the
    // entries of m_strAxis.
    for (int id : {kIdNewX, kIdNewY, kIdNewZ}) {
        platform::ComboBox combo(GetDlgItem(id));
        combo.ResetContent();
        for (const char* axis : kAxes)
            combo.AddString(axis);
    }
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CChangeAxisDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_CBString(dx, kIdNewX, m_strAxis[0]);
    DDX_CBString(dx, kIdNewY, m_strAxis[1]);
    DDX_CBString(dx, kIdNewZ, m_strAxis[2]);
}

void CChangeAxisDlg::OnOK() {
    if (!UpdateData(true))
        return;
    // Only the last letter counts, so "X" and "-X" are the same old axis: "Y", "-X", "Z" passes,
    // "X", "-X", "Z" does not. The empty test is needed because back() on an empty string is
    // undefined.
    const auto last = [this](int i) { return m_strAxis[i].empty() ? '\0' : m_strAxis[i].back(); };
    if (last(0) == last(1) || last(0) == last(2) || last(1) == last(2)) {
        platform::ShowMessage(platform::LoadString(kIdsAxisUsedTwice, kTexts));
        return;
    }
    EndDialog(platform::kIdOk);
}

CTransformationDlg::CTransformationDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdScale, [this] { OnScale(); });
    OnClicked(kIdShift, [this] { OnShift(); });
    OnClicked(kIdXRotation, [this] { OnXRotation(); });
    OnClicked(kIdYRotation, [this] { OnYRotation(); });
    OnClicked(kIdZRotation, [this] { OnZRotation(); });
    OnClicked(kIdFromFile, [this] { OnFromFile(); });
    OnClicked(kIdReset, [this] { ResetMatrix(); });
}

bool CTransformationDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Discards whatever the caller put into m_matrix, so a starting matrix cannot be passed in
    // that way.
    ResetMatrix();
    return true;
}

void CTransformationDlg::DoDataExchange(platform::DataExchange& dx) {
    for (int i = 0; i < 16; ++i) {
        // The control ids must be consecutive: row 1, column 3 is element 7, control 2107.
        DDX_Text(dx, kIdFirstElement + i, m_matrix[i]);
        DDV_MinMaxDouble(dx, m_matrix[i], -kMaxElement, kMaxElement);
    }
}

// Whatever is typed in the fields is overwritten without being read, so this works even when a
// field holds no valid number.
void CTransformationDlg::ResetMatrix() {
    CTransformationMatrix matrix;
    matrix.Reset();
    std::copy(std::begin(matrix.m), std::end(matrix.m), m_matrix);
    ShowMatrix();
}

bool CTransformationDlg::ReadFields() {
    return UpdateData(true);
}

void CTransformationDlg::ShowMatrix() {
    UpdateData(false);
}

namespace {

// The dialog's matrix through one of the composing steps and back.
template <typename Step>
void ChangeMatrix(double (&m)[16], Step step) {
    // The step works on a copy, so the last line is what makes its result count.
    CTransformationMatrix matrix;
    std::copy(std::begin(m), std::end(m), matrix.m);
    step(matrix);
    std::copy(std::begin(matrix.m), std::end(matrix.m), m);
}

}  // namespace

void CTransformationDlg::OnScale() {
    // A field that cannot be read stops the step before the factor is asked for; otherwise the
    // scaling would start from an outdated matrix.
    if (!ReadFields())
        return;
    CChangeDataScaleDlg dialog(this);
    dialog.m_dScale = 1.0;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    ChangeMatrix(m_matrix, [&](CTransformationMatrix& m) { m.Scale(dialog.m_dScale); });
    ShowMatrix();
}

void CTransformationDlg::OnShift() {
    if (!ReadFields())
        return;
    CSetOffsetDlg dialog(this);
    // Cancel leaves the fields as typed; m_matrix already holds their values from the read above.
    if (dialog.DoModal() != platform::kIdOk)
        return;
    ChangeMatrix(m_matrix, [&](CTransformationMatrix& m) {
        m.Shift(dialog.m_dShiftX, dialog.m_dShiftY, dialog.m_dShiftZ);
    });
    ShowMatrix();
}

void CTransformationDlg::OnXRotation() {
    RotateAbout(0);
}

void CTransformationDlg::OnYRotation() {
    RotateAbout(1);
}

void CTransformationDlg::OnZRotation() {
    RotateAbout(2);
}

void CTransformationDlg::RotateAbout(int axis) {
    CRotAngleDlg dialog(this);
    // Cancel leaves the angle at 0, which changes nothing.
    const double angle = dialog.DoModal() == platform::kIdOk ? dialog.m_dAngle : 0.0;
    // Read after the angle dialog, unlike in OnScale and OnShift, so a bad field stops the
    // rotation only once the angle has been given. After a Cancel the fields are still read and
    // shown again.
    if (!ReadFields())
        return;
    ChangeMatrix(m_matrix, [&](CTransformationMatrix& m) {
        if (axis == 0)
            m.RotateX(angle);
        else if (axis == 1)
            m.RotateY(angle);
        else
            m.RotateZ(angle);
    });
    ShowMatrix();
}

void CTransformationDlg::OnFromFile() {
    platform::FileDialog dialog(true, "alg");
    std::string filter = "Align Files(*.alg)|*.alg|";
    filter += "PolyWorks Matrix Files(*.txt)|*.txt|";
    filter += platform::LoadString(kIdsAllFiles, kTexts);
    // The last entry's text ends in one bar; this adds the second, which closes the filter list.
    filter += "|";
    dialog.request().filter = filter;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    const std::string path = dialog.GetPathName();
    std::string extension = SplitPath(path, 2);
    // Lower case lets "ALG" match below. The unsigned char parameter matters because tolower is
    // undefined for negative values, which a plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The .alg matrix replaces what the fields hold; the text matrix starts from the
    // matrix last read or shown, so that an element it cannot read keeps that value.
    if (extension == "alg" && !ReadFields())
        return;
    CTransformationMatrix matrix;
    std::copy(std::begin(m_matrix), std::end(m_matrix), matrix.m);
    // The file is read into the local matrix, so a failed read leaves m_matrix and the fields
    // unchanged.
    if (!matrix.ReadFile(path))
        return;
    std::copy(std::begin(matrix.m), std::end(matrix.m), m_matrix);
    ShowMatrix();
}

void CRotAngleDlg::DoDataExchange(platform::DataExchange& dx) {
    // No range is set: negative angles and those above 360 are accepted.
    DDX_Text(dx, kIdAngle, m_dAngle);
}
