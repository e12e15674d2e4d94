// The relative-orientation report window: the judgement of the y-parallaxes against the mean
// pixel size, the fields it fills and the hidden window the project document keeps.
#include "calib/project/rel_ori_report_dlg.h"

#include <string>
#include <vector>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/project/bundle_doc.h"
#include "platform/ui/testing/dialog_driver.h"

namespace lensfit {
namespace {

using platform::testing::ControlText;
using RelOriReportDlgTest = LensfitTest;

// One line of the pass-point list as displayed text, padding included, so the comparisons also
// cover column width and rounding.
struct Row {
    std::string name, judge, pixels, microns;
};

std::vector<Row> Rows(CRelOriReportDlg& dlg) {
    std::vector<Row> rows;
    for (int i = 0; i < dlg.m_listPassPoints.GetItemCount(); ++i)
        rows.push_back(
            {dlg.m_listPassPoints.GetItemText(i, 0), dlg.m_listPassPoints.GetItemText(i, 1),
             dlg.m_listPassPoints.GetItemText(i, 2), dlg.m_listPassPoints.GetItemText(i, 3)});
    return rows;
}

// The size check uses ASSERT so that the loop cannot index past the shorter list. It ends only
// this helper; the calling test goes on to its next case.
void ExpectRows(CRelOriReportDlg& dlg, const std::vector<Row>& expected, const char* what) {
    const std::vector<Row> rows = Rows(dlg);
    ASSERT_EQ(rows.size(), expected.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name) << what << " row " << i;
        EXPECT_EQ(rows[i].judge, expected[i].judge) << what << " row " << i;
        EXPECT_EQ(rows[i].pixels, expected[i].pixels) << what << " row " << i;
        EXPECT_EQ(rows[i].microns, expected[i].microns) << what << " row " << i;
    }
}

// A point is OK when its y-parallax, without its sign, is at most one mean pixel, and the overall
// judgement applies the same limit to the standard deviation.
TEST_F(RelOriReportDlgTest, JudgesTheYParallaxInMeanPixels) {
    Start();
    CRelOriReportDlg dlg;
    // The window is created before any values are set, since the checks read them back from its
    // controls. Creating it must not show it.
    ASSERT_TRUE(dlg.CreateModeless());
    EXPECT_FALSE(dlg.IsWindowVisible());
    // The list pads names on the left to five characters, so "P1" gains three spaces, while the
    // six characters of "PT0002" stay whole.
    const std::vector<CXYZ> points = {CXYZ("P1", 0, 0, 0), CXYZ("PT0002", 0, 0, 0),
                                      CXYZ("P3", 0, 0, 0)};
    // y-parallaxes in mm: one pixel of 5 um exactly, just over a pixel negative, a small one
    const std::vector<double> parallaxes = {0.005, -0.00501, 0.001};
    struct Case {
        const char* what;
        double pixelX, pixelY, sd;
        std::string rmsPixel, judge;
        std::vector<Row> rows;
    };
    // The limit is tested on the unrounded value: -0.00501 / 0.005 is -1.002, which displays as
    // -1.00 and is still NG. With sizes 0.004 and 0.008 the mean is 0.006, so 0.005 gives 0.83
    // pixel and passes. With no pixel size the pixel column shows zero, but the micrometre column
    // is still filled.
    const Case cases[] = {
        {"no pixel size judges nothing OK",
         0.0,
         0.0,
         0.002,
         "0.000",
         "NG",
         {{"   P1", "NG", "      0.00", "       5.0"},
          {"PT0002", "NG", "      0.00", "      -5.0"},
          {"   P3", "NG", "      0.00", "       1.0"}}},
        {"a standard deviation of one pixel passes",
         0.005,
         0.005,
         0.005,
         "1.000",
         "OK",
         {{"   P1", "OK", "      1.00", "       5.0"},
          {"PT0002", "NG", "     -1.00", "      -5.0"},
          {"   P3", "OK", "      0.20", "       1.0"}}},
        {"a little more fails",
         0.005,
         0.005,
         0.00501,
         "1.002",
         "NG",
         {{"   P1", "OK", "      1.00", "       5.0"},
          {"PT0002", "NG", "     -1.00", "      -5.0"},
          {"   P3", "OK", "      0.20", "       1.0"}}},
        {"the mean of both sizes counts",
         0.004,
         0.008,
         0.006,
         "1.000",
         "OK",
         {{"   P1", "OK", "      0.83", "       5.0"},
          {"PT0002", "OK", "     -0.83", "      -5.0"},
          {"   P3", "OK", "      0.17", "       1.0"}}},
    };
    for (const Case& c : cases) {
        // All cases fill the same window, so rows left over from the case before would show up in
        // the row count. The zeros are orientation and interior values, which this test does not
        // look at.
        dlg.SetResultValues(points, 0, 0, 0, 0, 0, 0, parallaxes, c.sd, c.pixelX, c.pixelY, "l",
                            "r", 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(ControlText(dlg, CRelOriReportDlg::kIdJudge), c.judge) << c.what;
        EXPECT_EQ(ControlText(dlg, CRelOriReportDlg::kIdRmsPixel), c.rmsPixel) << c.what;
        EXPECT_EQ(ControlText(dlg, CRelOriReportDlg::kIdPassCount), "3") << c.what;
        ExpectRows(dlg, c.rows, c.what);
    }
    EXPECT_FALSE(dlg.IsWindowVisible()) << "filling the window does not show it";

    // Each result replaces the last: an empty pass-point list leaves nothing behind.
    dlg.SetResultValues({}, 0, 0, 0, 0, 0, 0, {}, 0.001, 0.005, 0.005, "l", "r", 0, 0, 0, 0, 0, 0,
                        0);
    EXPECT_EQ(dlg.m_listPassPoints.GetItemCount(), 0);
    EXPECT_EQ(ControlText(dlg, CRelOriReportDlg::kIdPassCount), "0");
    // The overall judgement comes from the standard deviation and not from the rows: 0.001 / 0.005
    // is 0.2 pixel, so it is OK even with no points.
    EXPECT_EQ(ControlText(dlg, CRelOriReportDlg::kIdJudge), "OK");
    dlg.DestroyWindow();
}

TEST_F(RelOriReportDlgTest, ShowsTheOrientationAndTheInteriorValuesUnderTest) {
    Start();
    CRelOriReportDlg dlg;
    ASSERT_TRUE(dlg.CreateModeless());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "The Result of Relative Orientation");
    const std::vector<std::string> titles = {"Point Name", "Judge", "y-prx[pixel]", "   y-prx[um]"};
    // Stops the test if the column count is wrong, so that the loop does not ask for a column that
    // is not there. The leading spaces in the last title are part of the expected text.
    ASSERT_EQ(dlg.m_listPassPoints.GetColumnCount(), 4);
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(dlg.m_listPassPoints.GetColumnText(col), titles[size_t(col)]);

    CRelOri r;
    r.leftPoints = {CXYZ("A", 0, 0, 0), CXYZ("B", 0, 0, 0)};
    r.yParallaxes = {0.0021, -0.0005};
    r.yParallaxSd = 0.0031;
    // Angles go in as radians and are shown in degrees: -0.5 becomes -28.648 and half of pi
    // becomes 90.000.
    r.leftAngles = CWPK(0.0, -0.5, 1.5707963267948966);
    r.rightAngles = CWPK(0.01, 0.02, -3.0);
    // Lengths are in millimetres. The mean pixel is (0.0031 + 0.0033) / 2 = 0.0032, so the
    // standard deviation of 0.0031 shows as 0.969 pixel and 3.100 micrometres. The same mean turns
    // the parallax 0.0021 into 0.66 pixel.
    dlg.SetRelOriResult(r, 0.0031, 0.0033, "/calib/p/IMG_1.swc", "/calib/p/IMG_2.swc", 7.4, 2.85,
                        -1.9, -2.5e-3, 1.25e-5, 0.0, -3.0e-6);
    using D = CRelOriReportDlg;
    // The values passed in differ from one another, so two swapped arguments would show in the
    // wrong controls. The focal length and the principal point have three decimals; the K and P
    // coefficients use exponent form, because three decimals would show most of them as zero.
    const struct {
        int id;
        std::string text;
    } fields[] = {
        {D::kIdLeftFile, "/calib/p/IMG_1.swc"},
        {D::kIdRightFile, "/calib/p/IMG_2.swc"},
        {D::kIdPassCount, "2"},
        {D::kIdJudge, "OK"},
        {D::kIdRmsPixel, "0.969"},
        {D::kIdRmsMicron, "3.100"},
        {D::kIdLeftOmega, "0.000"},
        {D::kIdLeftPhi, "-28.648"},
        {D::kIdLeftKappa, "90.000"},
        {D::kIdRightOmega, "0.573"},
        {D::kIdRightPhi, "1.146"},
        {D::kIdRightKappa, "-171.887"},
        {D::kIdFocal, "7.400"},
        {D::kIdXp, "2.850"},
        {D::kIdYp, "-1.900"},
        {D::kIdK1, "-2.500000e-03"},
        {D::kIdK2, "1.250000e-05"},
        {D::kIdP1, "0.000000e+00"},
        {D::kIdP2, "-3.000000e-06"},
        {D::kIdPixelX, "3.100"},
        {D::kIdPixelY, "3.300"},
    };
    for (const auto& f : fields)
        EXPECT_EQ(ControlText(dlg, f.id), f.text) << f.id;
    ExpectRows(
        dlg,
        {{"    A", "OK", "      0.66", "       2.1"}, {"    B", "OK", "     -0.16", "      -0.5"}},
        "from the orientation");
    dlg.DestroyWindow();
}

TEST_F(RelOriReportDlgTest, TheProjectKeepsOneHiddenWindowThatOkHidesAgain) {
    Start();
    CBundleDoc doc;
    // Must hold before the next line dereferences the pointer. The window belongs to the document,
    // so this test does not destroy it as the others destroy theirs.
    ASSERT_NE(doc.m_pRelOriReport, nullptr);
    CRelOriReportDlg& dlg = *doc.m_pRelOriReport;
    EXPECT_TRUE(dlg.IsCreated());
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.ShowWindow(true);
    // The window has to be visible before OK is pressed, or finding it hidden afterwards would
    // prove nothing.
    ASSERT_TRUE(dlg.IsWindowVisible());
    platform::testing::PressOk(dlg);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.IsCreated()) << "OK hides the window; the project keeps it";
}

}  // namespace
}  // namespace lensfit
