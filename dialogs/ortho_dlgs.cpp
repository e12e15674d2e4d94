/*
 * Runs two dialogs that turn a ground extent and a resolution in units per pixel into an image
 * size in pixels. Both recompute the displayed size from the raw text of the edits as the user
 * types, through the same two helpers. The first also keeps the size in its members and
 * recalculates it in the data exchange, while the second only displays it. The caller fills the
 * extents and the unit string before opening either dialog, because the initialisation writes them
 * into the controls.
 */
#include "dialogs/ortho_dlgs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "app/translate.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"

namespace {

// Pads to at least ten characters with six decimals, so 1.5 gets two leading spaces.
std::string FormatRange(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%10.6lf", value);
    return text;
}

// The number an edit holds, 0 when it holds none.
double EditValue(const platform::Dialog& dlg, int id) {
    // Reads the text directly, so a half-typed number does not go through the range checks of
    // DoDataExchange. Leading digits are enough: "12a" gives 12, while "-" or "inf" gives 0.
    const std::string text = dlg.GetDlgItemText(id);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value) ? value : 0.0;
}

int PixelCount(double extent, double resolution) {
    // The negated test also catches a NaN resolution.
    if (!(resolution > 0))
        return 0;
    // A partial pixel at the end is dropped: 10.9 / 0.5 = 21.8 gives 21. An upper limit below the
    // lower one gives a negative count.
    const double n = std::trunc(extent / resolution);
    // Converting a double outside the int range is undefined behaviour, so such a quotient, or
    // NaN, becomes 0 first.
    if (!(n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(n);
}

}  // namespace

// ---------------------------------------------------------------- CSetOrthoDlg

CSetOrthoDlg::CSetOrthoDlg(QWidget* parent) : Dialog(kIdd, parent) {
    // Relies on the range and resolution edits having ids between these two.
    for (int id = kIdXmin; id <= kIdResolution; ++id)
        OnNotify(id, platform::notify::kEditChange, [this] { UpdateImageSize(); });
}

int CSetOrthoDlg::SizeOf(double lower, double upper, double resolution) {
    return PixelCount(upper - lower, resolution);
}

void CSetOrthoDlg::ExchangeXY() {
    // Swaps the TIN limits along with the chosen range so both stay in the same axis order; a
    // second call restores them. The pixel sizes are not recalculated here.
    std::swap(m_tinXmin, m_tinYmin);
    std::swap(m_tinXmax, m_tinYmax);
    std::swap(m_dXmin, m_dYmin);
    std::swap(m_dXmax, m_dYmax);
}

void CSetOrthoDlg::SetSizes(int alongX, int alongY) {
    // With a nonzero coordinate system X runs along the image height: 200 pixels along X and 100
    // along Y give width 100 and height 200.
    const bool surveying = m_nCoordinateSystem != 0;
    m_nWidth = surveying ? alongY : alongX;
    m_nHeight = surveying ? alongX : alongY;
}

void CSetOrthoDlg::UpdateImageSize() {
    const double resolution = EditValue(*this, kIdResolution);
    SetSizes(SizeOf(EditValue(*this, kIdXmin), EditValue(*this, kIdXmax), resolution),
             SizeOf(EditValue(*this, kIdYmin), EditValue(*this, kIdYmax), resolution));
    SetDlgItemText(kIdWidth, std::to_string(m_nWidth));
    SetDlgItemText(kIdHeight, std::to_string(m_nHeight));
}

bool CSetOrthoDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdTinXmin, FormatRange(m_tinXmin));
    SetDlgItemText(kIdTinXmax, FormatRange(m_tinXmax));
    SetDlgItemText(kIdTinYmin, FormatRange(m_tinYmin));
    SetDlgItemText(kIdTinYmax, FormatRange(m_tinYmax));
    for (int id = kIdUnitFirst; id <= kIdUnitLast; ++id)
        SetDlgItemText(id, "[" + m_strUnit + "]");
    SetDlgItemText(kIdUnitPerPixel, "[" + m_strUnit + "/pixel]");
    UpdateData(false);
    // The two check boxes are not locked here.
    if (m_bReadOnly) {
        for (int id : {kIdName, kIdXmin, kIdXmax, kIdYmin, kIdYmax, kIdResolution})
            platform::Edit(GetDlgItem(id)).SetReadOnly(true);
        EnableDlgItem(kIdFullColour, false);
        EnableDlgItem(kIdGrey, false);
    }
    // Must follow UpdateData(false), since it reads the edits that call fills.
    UpdateImageSize();
    return true;
}

void CSetOrthoDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdName, m_strImageName);
    DDX_Text(dx, kIdXmin, m_dXmin);
    DDV_MinMaxDouble(dx, m_dXmin, -kRangeLimit, kRangeLimit);
    DDX_Text(dx, kIdXmax, m_dXmax);
    DDV_MinMaxDouble(dx, m_dXmax, -kRangeLimit, kRangeLimit);
    DDX_Text(dx, kIdYmin, m_dYmin);
    DDV_MinMaxDouble(dx, m_dYmin, -kRangeLimit, kRangeLimit);
    DDX_Text(dx, kIdYmax, m_dYmax);
    DDV_MinMaxDouble(dx, m_dYmax, -kRangeLimit, kRangeLimit);
    DDX_Text(dx, kIdResolution, m_dResolution);
    DDV_MinMaxDouble(dx, m_dResolution, 0.0, kRangeLimit);
    DDX_Radio(dx, kIdFullColour, m_nColorMode);
    DDX_Check(dx, kIdColourAdjust, m_bColorAdjust);
    DDX_Check(dx, kIdOutside, m_bOutsideTin);
    // Derives the size from the exchanged members, replacing whatever the last keystroke left.
    SetSizes(SizeOf(m_dXmin, m_dXmax, m_dResolution), SizeOf(m_dYmin, m_dYmax, m_dResolution));
}

// ---------------------------------------------------------------- CSetTextureDlg

CSetTextureDlg::CSetTextureDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnNotify(kIdResolution, platform::notify::kEditChange, [this] { UpdateImageSize(); });
}

void CSetTextureDlg::UpdateImageSize() {
    const double resolution = EditValue(*this, kIdResolution);
    // The extents are fixed by the caller, so only the resolution changes the result.
    SetDlgItemText(kIdWidth, std::to_string(PixelCount(m_dTinWidth, resolution)));
    SetDlgItemText(kIdHeight, std::to_string(PixelCount(m_dTinHeight, resolution)));
}

bool CSetTextureDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdUnitWidth, "[" + m_strUnit + "]");
    SetDlgItemText(kIdUnitHeight, "[" + m_strUnit + "]");
    SetDlgItemText(kIdUnitPerPixel, "[" + m_strUnit + "/pixel]");
    SetDlgItemText(kIdWidthRange, platform::Format("%lf", m_dTinWidth));
    SetDlgItemText(kIdHeightRange, platform::Format("%lf", m_dTinHeight));
    SetDlgItemText(kIdWidth, "0");
    SetDlgItemText(kIdHeight, "0");
    UpdateData(false);
    UpdateImageSize();
    return true;
}

void CSetTextureDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdResolution, m_dResolution);
    DDV_MinMaxDouble(dx, m_dResolution, 0.0, 1000000.0);
    DDX_Check(dx, kIdColourAdjust, m_bColorAdjust);
}
