/*
 * Shows a camera's lens distortion as a plot beside its parameters and lets the user vary the
 * scale, the parameters and the grids shown. The members are the shared state: a camera file or
 * UpdateData(true) fills them, Replot computes the maxima from them, refreshes the controls and
 * asks for a repaint, and OnPaint draws from them. m_nError gates this path, as nothing is sampled
 * or drawn while it is not 0. OnInitDialog must fix the plot's place before the first file is
 * loaded, since Replot derives the plot's size from m_nSide.
 */
#include "calib/distortion/disp_distortion.h"

#include "platform/base/text.h"

#include <algorithm>
#include <vector>

#include "calib/app/bundle_app.h"
#include "platform/base/prompt.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"

namespace lensfit {

namespace {

constexpr const char* kScales[] = {"0.01", "0.1", "0.2",  "0.3",  "0.5",  "1.0",  "1.5",
                                   "2.0",  "2.5", "3.0",  "4.0",  "5.0",  "6.0",  "7.0",
                                   "8.0",  "9.0", "10.0", "12.0", "15.0", "18.0", "20.0"};

void ShowDistortionMessage(unsigned id, platform::PromptIcon icon = platform::PromptIcon::None) {
    platform::ShowMessage(DistortionText(id), {}, platform::PromptButtons::Ok, icon);
}

void ShowDistortionMessage(unsigned id, const std::string& path) {
    platform::ShowMessage(platform::FillMessage(DistortionText(id), path), {},
                          platform::PromptButtons::Ok, platform::PromptIcon::Error);
}

// The control's window rectangle in the logical units of `dc`.
platform::Rect LogicalRect(const platform::DC& dc, QWidget* w) {
    if (!w)
        return {};
    const QRect g = w->geometry();
    const platform::Point tl = dc.DPtoLP(platform::Point{g.left(), g.top()});
    // Uses left + width, not QRect::right(), which Qt defines as one pixel less.
    const platform::Point br =
        dc.DPtoLP(platform::Point{g.left() + g.width(), g.top() + g.height()});
    return {tl.x, tl.y, br.x, br.y};
}

}  // namespace

CDispDistortion::CDispDistortion(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdCurrentCameraFile, [this] { OnCurrentCameraFile(); });
    OnClicked(kIdOtherCameraFile, [this] { OnOtherCameraFile(); });
    OnClicked(kIdPrint, [this] { OnPrint(); });
    OnNotify(kIdDisplayScale, platform::notify::kSelChange, [this] { OnSelchangeDisplayScale(); });
    OnClicked(kIdIdealValue, [this] { OnIdealValue(); });
    OnClicked(kIdBeforeCorrection, [this] { OnBeforeCorrection(); });
}

// Built anew from the members for each use, so parameters edited in the dialog take effect as soon
// as UpdateData(true) has read them.
DistortionCamera CDispDistortion::Camera() const {
    DistortionCamera c;
    c.focalLength = m_dFocalLength;
    c.principalX = m_dPrincipalX;
    c.principalY = m_dPrincipalY;
    c.pixelSizeX = m_dPixelSizeX;
    c.pixelSizeY = m_dPixelSizeY;
    c.k1 = m_dK1;
    c.k2 = m_dK2;
    c.p1 = m_dP1;
    c.p2 = m_dP2;
    return c;
}

// Copies the members, not the controls: text typed since the last UpdateData(true) is not in the
// page.
LensDistortionPage CDispDistortion::PageValues() const {
    LensDistortionPage page;
    page.model = 1;
    page.cameraFile = m_strCameraFileName;
    page.camera = Camera();
    page.displayScale = m_dDisplayScale;
    page.maxima = {m_dMaxDistortion, m_dMaxDistortionPixel, m_dMaxDistortionPercent};
    page.showIdealGrid = m_nIdealValue;
    page.showDistortedGrid = m_nBeforeCorrection;
    page.pixelDiagonal = m_dPixelDiagonal;
    return page;
}

void CDispDistortion::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Text(dx, kIdCameraFileName, m_strCameraFileName);
    platform::DDX_Text(dx, kIdFocalLength, m_dFocalLength);
    platform::DDX_Text(dx, kIdPrincipalX, m_dPrincipalX);
    platform::DDX_Text(dx, kIdPixelSizeX, m_dPixelSizeX);
    platform::DDX_Text(dx, kIdPrincipalY, m_dPrincipalY);
    platform::DDX_Text(dx, kIdPixelSizeY, m_dPixelSizeY);
    platform::DDX_Text(dx, kIdK1, m_dK1);
    platform::DDX_Text(dx, kIdK2, m_dK2);
    platform::DDX_Text(dx, kIdP1, m_dP1);
    platform::DDX_Text(dx, kIdP2, m_dP2);
    platform::DDX_Text(dx, kIdDisplayScale, m_dDisplayScale);
    platform::DDX_Check(dx, kIdIdealValue, m_nIdealValue);
    platform::DDX_Check(dx, kIdBeforeCorrection, m_nBeforeCorrection);
    // The maxima are results, shown with the printed page's three decimals (not fifteen
    // digits) and never read back, so that their shown digits do not round them.
    if (!dx.save()) {
        SetDlgItemText(kIdMaxMicrometres, platform::Format("%.3f", m_dMaxDistortion));
        SetDlgItemText(kIdMaxPixels, platform::Format("%.3f", m_dMaxDistortionPixel));
        SetDlgItemText(kIdMaxPercent, platform::Format("%.3f", m_dMaxDistortionPercent));
    }
}

bool CDispDistortion::OnInitDialog() {
    platform::ComboBox scales(GetDlgItem(kIdDisplayScale));
    for (const char* s : kScales)
        scales.AddString(s);
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);

    // The plot's lower-left corner sits below the scale label, level with the bottom of
    // the parameter group; it takes nine tenths of the free square between them.
    platform::DC dc;
    dc.SetMapMode(platform::MM_LOMETRIC);
    const platform::Rect group = LogicalRect(dc, GetDlgItem(kIdParameterGroup));
    const platform::Rect label = LogicalRect(dc, GetDlgItem(kIdScaleLabel));
    m_nX0 = label.left;
    m_nY0 = group.bottom;
    // MM_LOMETRIC counts tenths of a millimetre with y growing upwards, so label.top -
    // group.bottom is positive for a label above the group's bottom. With 900 units free across
    // and 800 in height the side is int(0.9 * 800) = 720.
    m_nSide = int(0.9 * std::min(group.left - label.left, label.top - group.bottom));

    OnCurrentCameraFile();
    return true;
}

// Changes only the members; the controls follow at the next UpdateData(false). The file name and
// m_nError are left to the caller.
void CDispDistortion::ResetValues() {
    m_dFocalLength = m_dPrincipalX = m_dPixelSizeX = m_dPrincipalY = m_dPixelSizeY = 0.0;
    m_dPixelDiagonal = 0.0;
    m_dK1 = m_dK2 = m_dP1 = m_dP2 = 0.0;
    m_dDisplayScale = 4.0;
    m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
    m_nIdealValue = 1;
    m_nBeforeCorrection = 1;
}

// Returns 1 on success, or 0 after showing a message. The file is read into a local camera and the
// members are set only on Ok, so a failed read leaves the previous parameters whole. Success also
// clears m_nError, without which Replot would skip the computation.
int CDispDistortion::ReadCameraFile(const std::string& path) {
    DistortionCamera c;
    switch (ReadDistortionCamera(path, c)) {
        case CameraFileStatus::CannotOpen:
            ShowDistortionMessage(kMsgDistCannotOpen, path);
            return 0;
        case CameraFileStatus::ReadFailed:
            ShowDistortionMessage(kMsgCameraFileReadFailed, path);
            return 0;
        case CameraFileStatus::WrongCount:
            ShowDistortionMessage(kMsgCameraFileIncorrect, path);
            return 0;
        case CameraFileStatus::Ok:
            break;
    }
    m_dFocalLength = c.focalLength;
    m_dPrincipalX = c.principalX;
    m_dPrincipalY = c.principalY;
    m_dK1 = c.k1;
    m_dK2 = c.k2;
    m_dP1 = c.p1;
    m_dP2 = c.p2;
    m_dPixelSizeX = c.pixelSizeX;
    m_dPixelSizeY = c.pixelSizeY;
    m_dPixelDiagonal = c.PixelDiagonal();
    UpdateData(false);
    m_nError = 0;
    return 1;
}

void CDispDistortion::ComputeDistortion(double x, double y, PlotPoint& corrected,
                                        PlotPoint& displayed) {
    DistortionMaxima maxima{m_dMaxDistortion, m_dMaxDistortionPixel, m_dMaxDistortionPercent};
    lensfit::DistortPoint(Camera(), m_dDisplayScale, x, y, corrected, displayed, maxima);
    m_dMaxDistortion = maxima.micrometres;
    m_dMaxDistortionPixel = maxima.pixels;
}

// Replot runs at each change of scale or check box, so a standing fault would otherwise be
// reported at every click. The last message is remembered, and the same one is shown again only
// after a successful sampling, a new file or a different message.
void CDispDistortion::ShowPlotMessage(unsigned message) {
    if (m_nShownPlotMessage == message)
        return;
    m_nShownPlotMessage = message;
    ShowDistortionMessage(message);
}

// Callers must run UpdateData(true) first if the controls may hold newer values, because the
// UpdateData(false) at the end overwrites them with the members. With m_nError set, only that
// refresh and the repaint request are done.
void CDispDistortion::Replot() {
    if (m_nError == 0) {
        const DistortionCamera c = Camera();
        PlotSize size;
        PlotSizeOf(c, m_nSide, size);
        m_nWidth = size.w;
        m_nHeight = size.h;
        DistortionMaxima maxima{m_dMaxDistortion, m_dMaxDistortionPixel, m_dMaxDistortionPercent};
        // The results stay in a local copy until the status is Ok, so on a fault the members keep
        // their earlier maxima.
        switch (SampleDistortedGrid(c, m_dDisplayScale, size, maxima)) {
            case SampleStatus::BadPrincipalPoint:
                ShowPlotMessage(kMsgBadPrincipalPoint);
                break;
            case SampleStatus::BadPixelSize:
                ShowPlotMessage(kMsgBadPixelSize);
                break;
            case SampleStatus::Ok:
                m_nShownPlotMessage = 0;
                m_dMaxDistortion = maxima.micrometres;
                m_dMaxDistortionPixel = maxima.pixels;
                m_dMaxDistortionPercent = maxima.percent;
                break;
        }
    }
    UpdateData(false);
    update();
}

void CDispDistortion::Refuse(unsigned message) {
    ShowDistortionMessage(message);
    // Set before Replot, so that the zeros from ResetValues are shown in the controls but not
    // sampled as a camera.
    m_nError = 1;
    ResetValues();
    Replot();
}

void CDispDistortion::LoadCameraFile() {
    // A new file is a new state: its faults are reported afresh.
    m_nShownPlotMessage = 0;
    if (!ReadCameraFile(m_strCameraFileName)) {
        m_nError = 1;
        return;
    }
    // Replot hands the members' maxima to the sampling as starting values, so those of the
    // previous file are cleared first.
    m_dMaxDistortion = m_dMaxDistortionPixel = m_dMaxDistortionPercent = 0.0;
    Replot();
}

void CDispDistortion::OnCurrentCameraFile() {
    m_strCameraFileName = m_strCurrentCameraFile;
    if (!CameraFileReadable(m_strCameraFileName)) {
        Refuse(kMsgNoCameraFile);
        return;
    }
    LoadCameraFile();
}

void CDispDistortion::OnOtherCameraFile() {
    platform::FileDialog dlg(true, "cmr", {}, "Camera File(*.cmr)|*.cmr|All files(*.*)|*.*||");
    dlg.request().must_exist = true;
    // A cancelled choice returns before the name is touched, so the current camera and plot stay.
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_strCameraFileName = dlg.GetPathName();
    LoadCameraFile();
}

// Prints nothing itself: it sets a flag in the application and closes with OK. Without an
// application object the dialog still closes, but no flag is set. After a failed load, or with no
// file name, the request is refused and the values are reset.
void CDispDistortion::OnPrint() {
    if (m_nError != 1 && !m_strCameraFileName.empty()) {
        if (CBundleApp* app = GetBundleApp())
            app->m_nDistortionPrint = 1;
        EndDialog(platform::kIdOk);
        return;
    }
    Refuse(kMsgCannotDrawDistortion);
}

void CDispDistortion::OnSelchangeDisplayScale() {
    // The selection's text, so that the exchange below reads the scale just chosen.
    platform::ComboBox scales(GetDlgItem(kIdDisplayScale));
    if (const int i = scales.GetCurSel(); i >= 0)
        SetDlgItemText(kIdDisplayScale, scales.GetLBText(i));
    if (UpdateData(true))
        Replot();
}

void CDispDistortion::OnIdealValue() {
    if (UpdateData(true))
        Replot();
}

void CDispDistortion::OnBeforeCorrection() {
    if (UpdateData(true))
        Replot();
}

// A changed scale keeps the dialog open: with 4 in use, typing 6 and pressing OK redraws the plot,
// and a second OK finds 6 unchanged and closes. Other edited parameters are taken over too but do
// not hold the dialog open.
void CDispDistortion::OnOK() {
    const double before = m_dDisplayScale;
    if (!UpdateData(true))
        return;
    Replot();
    if (m_dDisplayScale == before)
        EndDialog(platform::kIdOk);
}

void CDispDistortion::OnPaint(platform::DC& dc) {
    if (m_nError != 0)
        return;
    dc.SetMapMode(platform::MM_LOMETRIC);
    // The frame comes first because it sets m_nWidth and m_nHeight, which both grids are drawn
    // with; if it reports failure, the grids are skipped.
    if (!DrawPlotFrame(dc))
        return;
    if (m_nIdealValue)
        DrawIdealGrid(dc);
    DrawDistortedGrid(dc);
}

PlotPlace CDispDistortion::Place() const {
    return PlotPlace{m_nX0, m_nY0, m_nSide};
}

bool CDispDistortion::DrawPlotFrame(platform::DC& dc) {
    PlotLook look = DialogPlotLook();
    look.marker = m_crMarker;
    PlotSize size;
    // The lensfit:: prefix is needed here and in the two grid methods, since the bare name would
    // find the member function instead.
    if (!lensfit::DrawPlotFrame(dc, Camera(), Place(), look, size))
        return false;
    m_nWidth = size.w;
    m_nHeight = size.h;
    return true;
}

void CDispDistortion::DrawIdealGrid(platform::DC& dc) {
    lensfit::DrawIdealGrid(dc, Place(), PlotSize{m_nWidth, m_nHeight}, DialogPlotLook());
}

void CDispDistortion::DrawDistortedGrid(platform::DC& dc) {
    if (!m_nBeforeCorrection)
        return;
    // The maxima were found when the values last changed; the same samples find them again.
    DistortionMaxima maxima{m_dMaxDistortion, m_dMaxDistortionPixel, m_dMaxDistortionPercent};
    // The maxima go in as a local copy, so painting does not alter the members or the figures
    // shown.
    lensfit::DrawDistortedGrid(dc, Camera(), m_dDisplayScale, Place(),
                               PlotSize{m_nWidth, m_nHeight}, DialogPlotLook(), maxima, true);
}

}  // namespace lensfit
