/*
 * Turns the result of a relative orientation into the texts and list rows of the report window.
 * SetRelOriResult unpacks the result and passes it to SetResultValues, which formats the values
 * into string members, judges the residuals against the mean pixel size and then moves everything
 * to the controls through the bindings in DoDataExchange. The members are filled even when the
 * window has not been created, but the list and the controls are touched only once it has. Lengths
 * arrive in mm and angles in radians; the window shows micrometres, pixels and degrees.
 */
#include "calib/project/rel_ori_report_dlg.h"

#include <cmath>

#include "calib/app/bundle_app.h"
#include "calib/core/text_io.h"
#include "platform/base/strings.h"

namespace lensfit {

namespace {

// 180 divided by pi: an angle of 0.1 rad is shown as "5.730".
constexpr double kRadToDegree = 57.29577951308232;

}  // namespace

// Returns false when the window cannot be created. Otherwise it is hidden at once, so that no
// empty report appears.
bool CRelOriReportDlg::CreateModeless() {
    if (!Create(nullptr))
        return false;
    ShowWindow(false);
    return true;
}

// Ties each control to its member. A value set in SetResultValues reaches the window only if it is
// bound here.
void CRelOriReportDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdPassList, m_listPassPoints);
    platform::DDX_Text(dx, kIdPassCount, m_nPassPoints);
    platform::DDX_Text(dx, kIdRmsMicron, m_strRmsMicron);
    platform::DDX_Text(dx, kIdRmsPixel, m_strRmsPixel);
    platform::DDX_Text(dx, kIdJudge, m_strJudge);
    platform::DDX_Text(dx, kIdLeftFile, m_strLeftFile);
    platform::DDX_Text(dx, kIdRightFile, m_strRightFile);
    platform::DDX_Text(dx, kIdLeftPhi, m_strLeftPhi);
    platform::DDX_Text(dx, kIdRightPhi, m_strRightPhi);
    platform::DDX_Text(dx, kIdLeftKappa, m_strLeftKappa);
    platform::DDX_Text(dx, kIdRightKappa, m_strRightKappa);
    platform::DDX_Text(dx, kIdLeftOmega, m_strLeftOmega);
    platform::DDX_Text(dx, kIdRightOmega, m_strRightOmega);
    platform::DDX_Text(dx, kIdFocal, m_strFocal);
    platform::DDX_Text(dx, kIdXp, m_strXp);
    platform::DDX_Text(dx, kIdYp, m_strYp);
    platform::DDX_Text(dx, kIdK1, m_strK1);
    platform::DDX_Text(dx, kIdK2, m_strK2);
    platform::DDX_Text(dx, kIdP1, m_strP1);
    platform::DDX_Text(dx, kIdP2, m_strP2);
    platform::DDX_Text(dx, kIdPixelX, m_strPixelX);
    platform::DDX_Text(dx, kIdPixelY, m_strPixelY);
}

bool CRelOriReportDlg::OnInitDialog() {
    // The base class goes first, as the lines below already work with m_listPassPoints, which
    // DoDataExchange ties to its control.
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_listPassPoints.SetExtendedStyle(m_listPassPoints.GetExtendedStyle() |
                                      platform::LVS_EX_FULLROWSELECT);
    // The order here fixes the column numbers 0 to 3 that SetResultValues writes to, so both must
    // change together.
    const struct {
        unsigned title;
        int margin;
    } columns[] = {
        {kIdsPointName, 23}, {kIdsJudge, 17}, {kIdsYParallaxPixel, 13}, {kIdsYParallaxMicron, 13}};
    int col = 0;
    for (const auto& c : columns) {
        const std::string title = platform::LoadTranslatedString(c.title);
        // The width is measured from the translated title plus a margin, so a longer translation
        // gets a wider column.
        m_listPassPoints.InsertColumn(col, title, platform::LVCFMT_LEFT,
                                      m_listPassPoints.GetStringWidth(title) + c.margin);
        ++col;
    }
    return true;
}

void CRelOriReportDlg::SetRelOriResult(const CRelOri& r, double pixelX, double pixelY,
                                       const std::string& leftFile, const std::string& rightFile,
                                       double focal, double xp, double yp, double k1, double k2,
                                       double p1, double p2) {
    // The angles go in the order omega, phi, kappa, left camera first. All are plain doubles, so
    // the compiler would not notice a swap.
    SetResultValues(r.leftPoints, r.leftAngles.omega, r.leftAngles.phi, r.leftAngles.kappa,
                    r.rightAngles.omega, r.rightAngles.phi, r.rightAngles.kappa, r.yParallaxes,
                    r.yParallaxSd, pixelX, pixelY, leftFile, rightFile, focal, xp, yp, k1, k2, p1,
                    p2);
}

void CRelOriReportDlg::SetResultValues(const std::vector<CXYZ>& passPoints, double leftOmega,
                                       double leftPhi, double leftKappa, double rightOmega,
                                       double rightPhi, double rightKappa,
                                       const std::vector<double>& yParallaxes, double sd,
                                       double pixelX, double pixelY, const std::string& leftFile,
                                       const std::string& rightFile, double focal, double xp,
                                       double yp, double k1, double k2, double p1, double p2) {
    m_strLeftFile = leftFile;
    m_strRightFile = rightFile;
    // Old rows are removed first; otherwise a second result would be mixed with the rows of the
    // one before.
    if (IsCreated())
        m_listPassPoints.DeleteAllItems();

    m_strFocal = FormatText("%.3lf", focal);
    m_strXp = FormatText("%.3lf", xp);
    m_strYp = FormatText("%.3lf", yp);
    m_strK1 = FormatText("%.6le", k1);
    m_strK2 = FormatText("%.6le", k2);
    m_strP1 = FormatText("%.6le", p1);
    m_strP2 = FormatText("%.6le", p2);
    // Sizes are in mm and shown in micrometres: 0.005 becomes "5.000".
    m_strPixelX = FormatText("%.3lf", pixelX * 1000.0);
    m_strPixelY = FormatText("%.3lf", pixelY * 1000.0);

    m_strLeftOmega = FormatText("%.3lf", leftOmega * kRadToDegree);
    m_strLeftPhi = FormatText("%.3lf", leftPhi * kRadToDegree);
    m_strLeftKappa = FormatText("%.3lf", leftKappa * kRadToDegree);
    m_strRightOmega = FormatText("%.3lf", rightOmega * kRadToDegree);
    m_strRightPhi = FormatText("%.3lf", rightPhi * kRadToDegree);
    m_strRightKappa = FormatText("%.3lf", rightKappa * kRadToDegree);

    m_strRmsMicron = FormatText("%.3lf", sd * 1000.0);
    // Judged in pixels of the mean size; without a pixel size nothing can pass.
    const double mean = (pixelX + pixelY) * 0.5;
    // With pixels of 0.005 mm a deviation of 0.004 mm gives 0.8 and "OK", while 0.006 mm gives 1.2
    // and "NG". Exactly 1.0 still passes. A mean of 0 is kept out of the division and shows 0.000
    // with "NG".
    const double rms = mean != 0.0 ? sd / mean : 0.0;
    m_strRmsPixel = FormatText("%.3lf", rms);
    m_strJudge = mean != 0.0 && std::fabs(rms) <= 1.0 ? "OK" : "NG";

    m_nPassPoints = static_cast<int>(passPoints.size());
    if (IsCreated()) {
        for (size_t i = 0; i < passPoints.size(); ++i) {
            // A result whose model points were not computed has no y-parallaxes to show.
            const double parallax = i < yParallaxes.size() ? yParallaxes[i] : 0.0;
            // The sign is kept for display and dropped only for judging: -0.006 mm at a mean of
            // 0.005 mm shows -1.20 pixels and -6.0 micrometres, and is "NG".
            const double inPixels = mean != 0.0 ? parallax / mean : 0.0;
            // The other cells are written to the row number that InsertItem returns, so they stay
            // with their point's name.
            const int row = m_listPassPoints.InsertItem(
                static_cast<int>(i), FormatText("%5s", passPoints[i].name.c_str()));
            m_listPassPoints.SetItemText(row, 1,
                                         mean != 0.0 && std::fabs(inPixels) <= 1.0 ? "OK" : "NG");
            m_listPassPoints.SetItemText(row, 2, FormatText("%10.2lf", inPixels));
            m_listPassPoints.SetItemText(row, 3, FormatText("%10.1lf", parallax * 1000.0));
        }
        // Called once after the rows are in, to bring the strings and the point count set above to
        // their controls.
        UpdateData(false);
    }
}

}  // namespace lensfit
