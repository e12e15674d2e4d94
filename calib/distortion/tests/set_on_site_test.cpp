// The zoom-lens dialog on a temporary project folder: adding, copying, overwriting and
// deleting camera files, the fit at fo and its camera file, the graphs, and each refusal.
#include "calib/distortion/set_on_site.h"

#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <filesystem>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/distortion/tests/expected_image.h"
#include "calib/distortion/tests/zoom_cameras.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace lensfit {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;
using namespace zoom_test;
using platform::PromptAnswer;

// Count compares these for exact equality, so a pixel blended at the edge of a line or square is
// not counted. That is why the pixel checks below are lower bounds or zero, not exact totals.
const QRgb kCurveBlue = qRgb(0, 0, 255);
const QRgb kPlotRed = qRgb(255, 0, 0);
const QRgb kMarkerCyan = qRgb(0, 255, 255);

// Each test queues its answers with responder(), opens a CSetOnSite through Run, and drives it
// from inside the modal loop. The camera list app_->m_zoomCameraFiles is the state that the
// helpers, the dialog and the checks share, so a test fills it before Run and reads it again
// afterwards.
class SetOnSiteTest : public LensfitTest {
protected:
    // Both folder names end in a slash because file names are appended to them directly. The
    // dialog_images folder is relative to the working directory and is made first, as QImage::save
    // does not create folders.
    void SetUp() override {
        LensfitTest::SetUp();
        QDir().mkpath("dialog_images");
        Start();
        folder_ = temp_dir() + "Zoom/";
        outside_ = temp_dir() + "Calibrations/";
        fs::create_directories(folder_);
        fs::create_directories(outside_);
        app_->m_currentProjectFolder = folder_;
        app_->m_zoomCameraFiles.clear();
    }
    // The folder must end in a slash. The count only changes the number written on the file's
    // parameter-count line; the four coefficients are written whatever it is.
    std::string WriteCamera(const std::string& folder, const std::string& name,
                            const DistortionCamera& c, int count = 4) {
        testsupport::WriteFileBytes(folder + name, CameraFileText(c, count));
        return folder + name;
    }
    // The four zoom positions, calibrated in a folder of their own.
    std::vector<std::string> OutsideCameras() {
        // The paths come in ascending focal length: f10, f18, f32, f50. The first test depends on
        // this order when it expects 50, the last file read, to be on display.
        std::vector<std::string> paths;
        for (double f : kFocalLengths)
            paths.push_back(WriteCamera(outside_, FormatText("f%02d.cmr", int(f)), CameraAt(f)));
        return paths;
    }
    // The four already listed in the project folder.
    void ListCameras(const std::vector<DistortionCamera>& cameras) {
        // This appends and never clears. Names restart at z1 on each call, so a second call
        // rewrites the same files and would list them twice; a caller that runs again must clear
        // the list first.
        for (size_t i = 0; i < cameras.size(); ++i)
            app_->m_zoomCameraFiles.push_back(
                WriteCamera(folder_, FormatText("z%zu.cmr", i + 1), cameras[i]));
    }
    std::vector<DistortionCamera> Truth() {
        std::vector<DistortionCamera> out;
        for (double f : kFocalLengths)
            out.push_back(CameraAt(f));
        return out;
    }
    // The action has to be queued before DoModal, which returns only when the dialog is done. The
    // cast needs a CSetOnSite to be the next modal dialog opened. Lambdas may capture a test's
    // locals by reference, since the action has finished by the time Run returns.
    int Run(CSetOnSite& dlg, std::function<void(CSetOnSite&)> act) {
        responder().AnswerModal([act](QDialog& d) {
            act(static_cast<CSetOnSite&>(d));
            return d.result() != 0 ? d.result() : int(QDialog::Rejected);
        });
        return dlg.DoModal();
    }
    // The responder's log grows over the whole test. A test that opens several dialogs notes the
    // size beforehand and passes it as `from` to see only the later messages.
    std::vector<std::string> Prompts(size_t from = 0) {
        std::vector<std::string> texts;
        for (size_t i = from; i < responder().prompts().size(); ++i)
            texts.push_back(responder().prompts()[i].text);
        return texts;
    }
    static QTreeWidget& Tree(CSetOnSite& d) {
        return *static_cast<QTreeWidget*>(FindControl(d, CSetOnSite::kIdCameraTree));
    }
    // The titles come in the order of the tree, which need not be the order of m_zoomCameraFiles:
    // a file "cam" added last is still shown before "z1". With no root item the result is empty.
    static std::vector<std::string> TreeTitles(CSetOnSite& d) {
        std::vector<std::string> titles;
        QTreeWidgetItem* root = Tree(d).topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            titles.push_back(root->child(i)->text(0).toStdString());
        return titles;
    }
    // A click with the mouse on the camera item titled `title` (the root for "").
    static void ClickItem(CSetOnSite& d, const std::string& title) {
        QTreeWidget& tree = Tree(d);
        QTreeWidgetItem* item = tree.topLevelItem(0);
        // A match replaces `item` by the child, so the loop condition then asks that child for its
        // own children; a camera item without any ends the loop. An empty title skips the loop and
        // leaves the root.
        for (int i = 0; !title.empty() && i < item->childCount(); ++i)
            if (item->child(i)->text(0).toStdString() == title)
                item = item->child(i);
        ASSERT_TRUE(item);
        // visualItemRect is in viewport coordinates, so the item must be scrolled into view first
        // or the click could land outside the visible part. The viewport, not the tree itself, is
        // the widget that receives mouse events.
        tree.scrollToItem(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }
    // std::stod reads the leading number and throws when there is none, so this is only for
    // controls that hold a number.
    static double Number(CSetOnSite& d, int id) { return std::stod(ControlText(d, id)); }
    // The dialog as shown, and a logical point of its MM_LOMETRIC drawing in its pixels.
    static QPoint Device(int x, int y) {
        // In MM_LOMETRIC a unit is 0.1 mm and y grows upwards, so places further down the dialog
        // have more negative y, such as the plot's -1300. Going through a DC gives pixel positions
        // for the mapping in use instead of fixed numbers.
        platform::DC dc;
        dc.SetMapMode(platform::MM_LOMETRIC);
        const platform::Point p = dc.LPtoDP(platform::Point{x, y});
        return QPoint(p.x, p.y);
    }
    static int Count(const QImage& image, QRect area, QRgb colour) {
        int n = 0;
        // Clipping keeps pixel() inside the image. If the area lies wholly outside, the
        // intersection is empty, its bottom is above its top, and the loops add nothing.
        area &= image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    // The pixels round a logical point, `half` on each side.
    static QRect Around(int x, int y, int half) {
        // `half` is in pixels, while x and y are logical units. A half of 2 gives a 5 by 5 square
        // of 25 pixels, and 3 gives 7 by 7, or 49.
        const QPoint c = Device(x, y);
        return QRect(c.x() - half, c.y() - half, 2 * half + 1, 2 * half + 1);
    }
    static QRect PlotArea() {
        // The corner with the larger logical y comes first because it is the upper one on screen.
        // The 605 and the 5 put a margin of 5 units round the 600-unit plot, so its frame is
        // inside the area.
        return QRect(Device(CSetOnSite::kPlotX0 - 5, CSetOnSite::kPlotY0 + 605),
                     Device(CSetOnSite::kPlotX0 + 605, CSetOnSite::kPlotY0 - 5));
    }
    std::string folder_, outside_;
};

TEST_F(SetOnSiteTest, AddsFourCamerasFitsThemAtFoAndSavesTheCamera) {
    const std::vector<std::string> chosen = OutsideCameras();
    CSetOnSite dlg;
    dlg.m_dFo = 0.0;
    std::string saved;
    const int code = Run(dlg, [&](CSetOnSite& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Zoom Lens Calibration");
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdDegree), "3");
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdGraphTitle), "");
        // All four at once: each copied into the project folder under its own title.
        responder().AnswerFileDialogMany(chosen);
        // The answer is queued before the click, because the click opens the file dialog and uses
        // the answer before it returns.
        Click(d, CSetOnSite::kIdAddCameraFile);
        EXPECT_EQ(TreeTitles(d), (std::vector<std::string>{"f10", "f18", "f32", "f50"}));
        EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeCameraFile);
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFocalLength), "50");  // the last one read
        const QImage one = Render(d);
        one.save("dialog_images/zoom_lens_217_camera.png");
        EXPECT_GT(Count(one, PlotArea(), kPlotRed), 1000);
        EXPECT_GT(Number(d, CSetOnSite::kIdMaxMicrometres), 0.0);

        // A click on a camera shows it; keys moving through the tree show nothing more.
        ClickItem(d, "f18");
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFocalLength), "18");
        QTest::keyClick(&Tree(d), Qt::Key_Down);
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFocalLength), "18");
        ClickItem(d, "");
        EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeNone);
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFocalLength), "0");

        // "Max Degree" and fo = 24: the cubics at 24 mm.
        Choose(d, CSetOnSite::kIdDegree, 8);
        // Entry 8 is the ninth in the list. With four cameras it means degree 3, the highest that
        // four points determine, so the fit can give back the true cubics.
        EXPECT_EQ(d.m_strDegree, "Max Degree");
        TypeText(d, CSetOnSite::kIdFo, "24");
        Click(d, CSetOnSite::kIdZoomLensCalibration);
        EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeZoomResult);
        EXPECT_EQ(d.m_camera.focalLength, 24.0);
        // The tolerance is relative because the parameters differ by orders of magnitude. For K1
        // at 24 mm, t is 2.4 and the cubic gives 0.002 - 0.00144 + 0.0004608 - 0.000041472 =
        // 0.000979328, so about 1e-12 is allowed; Xp is near 3.
        for (int p = 0; p < kZoomParameters; ++p)
            EXPECT_NEAR(ZoomParameterOf(d.m_camera, ZoomParameter(p)), kTruth[p](24.0),
                        1e-9 * std::fabs(kTruth[p](24.0)))
                << p;
        EXPECT_NEAR(Number(d, CSetOnSite::kIdPixelSizeX), 3.45, 1e-12);
        const QImage result = Render(d);
        result.save("dialog_images/zoom_lens_217_result.png");
        // Inside the marker, off the middle grid lines that cross it.
        EXPECT_EQ(result.pixel(Device(CSetOnSite::kPlotX0 + d.m_plotSize.w / 2 - 5,
                                      CSetOnSite::kPlotY0 + d.m_plotSize.h / 2 - 6)),
                  kMarkerCyan);
        EXPECT_GT(Number(d, CSetOnSite::kIdMaxPercent), 0.0);

        // Saved as proposed: OutPut.cmr in the project folder.
        saved = folder_ + "OutPut.cmr";
        responder().AnswerFileDialog(saved);
        Click(d, CSetOnSite::kIdSaveCameraFile);
        // One OK is enough here, because the calibration has already taken fo = 24. A typed fo
        // that has not been applied uses up the first OK.
        PressOk(d);
    });
    EXPECT_EQ(code, platform::kIdOk);
    // The streamed part is evaluated only when the check fails, and then there is at least one
    // prompt, so front() is never called on an empty vector.
    EXPECT_TRUE(Prompts().empty()) << Prompts().front();
    // Copied, not moved; listed by their project-folder paths.
    for (const std::string& p : chosen)
        EXPECT_TRUE(fs::exists(p));
    EXPECT_EQ(app_->m_zoomCameraFiles,
              (std::vector<std::string>{folder_ + "f10.cmr", folder_ + "f18.cmr",
                                        folder_ + "f32.cmr", folder_ + "f50.cmr"}));
    ASSERT_EQ(responder().file_dialogs().size(), 2u);
    const auto& open = responder().file_dialogs()[0];
    EXPECT_EQ(open.filter, "CMR files(*.cmr)|*.cmr|All files(*.*)|*.*||");
    EXPECT_TRUE(open.allow_multiple);
    const auto& save = responder().file_dialogs()[1];
    EXPECT_FALSE(save.open);
    EXPECT_EQ(save.default_ext, "cmr");
    EXPECT_EQ(save.file_name, folder_ + "OutPut.cmr");
    EXPECT_EQ(save.filter, "ｶﾒﾗﾌｧｲﾙ(*.cmr)|*.cmr|All files(*.*)|*.*||");
    // The saved camera reads back as the cubics at fo, to the digits the file keeps.
    DistortionCamera back;
    ASSERT_EQ(ReadDistortionCamera(saved, back), CameraFileStatus::Ok);
    EXPECT_NEAR(back.focalLength, 24.0, 1e-9);
    for (int p = 0; p < kZoomParameters; ++p)
        EXPECT_NEAR(ZoomParameterOf(back, ZoomParameter(p)), kTruth[p](24.0),
                    1e-6 * std::fabs(kTruth[p](24.0)))
            << p;
    EXPECT_NEAR(back.pixelSizeY, 3.45, 1e-9);
    EXPECT_EQ(dlg.m_dFo, 24.0);
    EXPECT_EQ(dlg.m_strDegree, "Max Degree");
}

// A click on the known camera file draws the lens-distortion dialog's plot at this dialog's
// own place and size (600 units at 1850, -1300), against the picture that was looked at,
// with the maxima the dialog finds by hand.
TEST_F(SetOnSiteTest, AClickedCameraFileIsTheExpectedPlot) {
    fs::copy_file(expected::KnownCameraFile(), folder_ + "known.cmr");
    // One listed file is enough to show a camera's own plot; the minimum of four applies to the
    // fit.
    app_->m_zoomCameraFiles = {folder_ + "known.cmr"};
    CSetOnSite dlg;
    Run(dlg, [&](CSetOnSite& d) {
        ClickItem(d, "known");
        EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeCameraFile);
        EXPECT_EQ(d.m_plotSize, (PlotSize{600, 450}));
        EXPECT_NEAR(Number(d, CSetOnSite::kIdMaxMicrometres), 64.652672, 1e-6);
        EXPECT_NEAR(Number(d, CSetOnSite::kIdMaxPixels), 15.238781, 1e-6);
        EXPECT_NEAR(Number(d, CSetOnSite::kIdMaxPercent), 1.616317, 1e-6);
        const QImage image = Render(d);
        image.save("dialog_images/zoom_lens_217_known_camera.png");
        expected::ExpectPicture(image, "zoom_lens_plot.png", PlotArea());
        PressCancel(d);
    });
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(SetOnSiteTest, GraphsShowTheCurvesTheCamerasAndTheCameraAtFo) {
    ListCameras(Truth());
    CSetOnSite dlg;
    // 40 mm lies between the cameras at 32 and 50, so the red square stands clear of the blue
    // ones: x is 2300, against 2180 and 2450.
    dlg.m_dFo = 40.0;
    Run(dlg, [&](CSetOnSite& d) {
        Click(d, CSetOnSite::kIdDistortionCurve);
        EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeDistortionCurves);
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdGraphTitle),
                  "Variation of Camera Parameters with changing Focal Length");
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFocalRangeText),
                  "Range of Focal Length:    Min 10.000mm - Max 50.000mm");
        // Only the fixed start of each label is compared: 20 characters reach to the end of "Max"
        // and 8 cover the bracketed name. The figures that follow are left out.
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdGraphMemo1).substr(0, 20), "[ K1-f ]Graph    Max");
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdGraphMemo4).substr(0, 8), "[ P2-f ]");
        EXPECT_EQ(Number(d, CSetOnSite::kIdMaxMicrometres), 0.0);
        QImage image = Render(d);
        image.save("dialog_images/zoom_lens_217_distortion_curves.png");
        // Each camera's blue square sits on its graph (degree 3 passes through all four);
        // the red square of fo = 40 on each of the four.
        const ZoomSeries& s = d.m_series;
        for (int g = 0; g < 4; ++g) {
            const ZoomParameter p = ZoomParameter(g);
            // Each graph is 160 units high and scaled to its own range: the minimum lies on its
            // bottom line and the maximum 160 above it. The width of 600 units stands for 10 to 50
            // mm, so 18 mm is at 1850 + 8 * 600 / 40 = 1970. Adding 0.5 before the cast rounds to
            // the nearest unit.
            const double dv = s.maximum[size_t(g)] - s.minimum[size_t(g)];
            for (double f : kFocalLengths) {
                const int x = 1850 + int((f - 10.0) * 600 / 40.0 + 0.5);
                const int y = CSetOnSite::kGraphBottoms[g] +
                              int((kTruth[g](f) - s.minimum[size_t(g)]) * 160 / dv + 0.5);
                // 16 of the 25 pixels are enough, which leaves room for the square to fall a pixel
                // off after rounding to the device.
                EXPECT_GE(Count(image, Around(x, y, 2), kCurveBlue), 16) << g << " " << f;
            }
            const int x = 1850 + int(30.0 * 600 / 40.0 + 0.5);
            // The height comes from the fitted series, not from kTruth, because no camera was made
            // at 40 mm and the square marks the fit's value there.
            const int y = CSetOnSite::kGraphBottoms[g] +
                          int((s.Value(p, 40.0) - s.minimum[size_t(g)]) * 160 / dv + 0.5);
            EXPECT_GE(Count(image, Around(x, y, 3), kPlotRed), 30) << g;
        }
        // Principal point: two graphs, the other two labels empty.
        Click(d, CSetOnSite::kIdPrincipalPointCurve);
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdGraphMemo1),
                  FormatText("[ Xp-f ]Graph    Max %5.3lf - Min %5.3lf", s.maximum[kZoomXp],
                             s.minimum[kZoomXp]));
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdGraphMemo3), "");
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdGraphMemo4), "");
        image = Render(d);
        image.save("dialog_images/zoom_lens_217_principal_point_curves.png");
        // The area is 600 by 160 units, the size of one graph. The view before had four curves, so
        // no blue here shows that the third is gone and not just left without a label.
        const QRect third(Device(1850, -1040), Device(2450, -1200));
        EXPECT_EQ(Count(image, third, kCurveBlue), 0);
        // fo = 0 is accepted here and draws no red square; the curves stay.
        TypeText(d, CSetOnSite::kIdFo, "0");
        Click(d, CSetOnSite::kIdDistortionCurve);
        image = Render(d);
        // The area reaches 20 units beyond the graphs on both sides, so a red square drawn at
        // either end of the focal range would be counted too.
        const QRect graphs(Device(1830, -620), Device(2470, -1420));
        EXPECT_EQ(Count(image, graphs, kPlotRed), 0);
        EXPECT_GT(Count(image, graphs, kCurveBlue), 4 * 200);  // four curves across 600 units
        PressCancel(d);
    });
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(SetOnSiteTest, EachRefusalOfTheCalculationIsReported) {
    // The cameras are made by a function so that each set is built only when its case runs. The
    // two fo cases mark different bounds: the calibration refuses 0, while the curves accept 0, as
    // the graph test shows, and refuse a negative value.
    struct Case {
        const char* name;
        std::function<std::vector<DistortionCamera>()> cameras;
        const char* degree;
        int command;
        const char* fo;
        std::vector<std::string> messages;
    } cases[] = {
        {"three files",
         [&] {
             auto c = Truth();
             // Degree 3 would also be too high for the three files left. Only the message about
             // the number of files is expected, so the count has to be checked before the degree.
             c.pop_back();
             return c;
         },
         "3",
         CSetOnSite::kIdZoomLensCalibration,
         "20",
         {"Please register 4 or more camera files."}},
        {"degree 4 of four",
         [&] { return Truth(); },
         "4",
         CSetOnSite::kIdDistortionCurve,
         "20",
         {"Too high degrees of function for the number of cameras.\nPlease decrease degrees of "
          "function."}},
        {"pixel size in the last digit",
         [&] {
             auto c = Truth();
             // Written in millimetres with 15 decimals this is 0.003450000000001, one unit in the
             // last place the file keeps. The sizes must therefore be compared without a
             // tolerance.
             c[3].pixelSizeX = 3.450000000001;
             return c;
         },
         "3",
         CSetOnSite::kIdZoomLensCalibration,
         "20",
         {"Pixel sizes of camera files are different."}},
        {"one focal length",
         [&] {
             // Four equal cameras have no range in any parameter either, so the expected message
             // also fixes the order: the focal lengths are checked before the parameters.
             std::vector<DistortionCamera> c(4, CameraAt(20.0));
             return c;
         },
         "3",
         CSetOnSite::kIdPrincipalPointCurve,
         "20",
         {"Maximum or minimum values of focal length are incorrect."}},
        {"flat P2",
         [&] {
             // With p2 at 0 in each file its maximum equals its minimum, and a graph scale of 160
             // / dv would divide by zero.
             auto c = Truth();
             for (auto& k : c)
                 k.p2 = 0.0;
             return c;
         },
         "3",
         CSetOnSite::kIdZoomLensCalibration,
         "20",
         {"Maximum or minimum values of camera parameters are incorrect."}},
        {"fo 0 at the calibration",
         [&] { return Truth(); },
         "3",
         CSetOnSite::kIdZoomLensCalibration,
         "0",
         {"Focal length is incorrect. Please set a value."}},
        {"fo negative at the curves",
         [&] { return Truth(); },
         "3",
         CSetOnSite::kIdDistortionCurve,
         "-5",
         {"Focal length is incorrect. Please set a value."}},
    };
    for (const Case& k : cases) {
        // ListCameras appends, so without this the second case would run with 3 + 4 = 7 files and
        // meet a different check.
        app_->m_zoomCameraFiles.clear();
        ListCameras(k.cameras());
        const size_t before = responder().prompts().size();
        CSetOnSite dlg;
        dlg.m_strDegree = k.degree;
        Run(dlg, [&](CSetOnSite& d) {
            TypeText(d, CSetOnSite::kIdFo, k.fo);
            Click(d, k.command);
            // A refused command must leave nothing on display: no mode set and no red pixel in the
            // plot.
            EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeNone) << k.name;
            EXPECT_EQ(Count(Render(d), PlotArea(), kPlotRed), 0) << k.name;
            PressCancel(d);
        });
        EXPECT_EQ(Prompts(before), k.messages) << k.name;
    }
    // Saving before anything is shown.
    CSetOnSite dlg;
    // The four good cameras of the last case are still listed, so the refusal below comes from
    // nothing having been calculated or shown, not from an empty list.
    const size_t before = responder().prompts().size();
    Run(dlg, [&](CSetOnSite& d) {
        Click(d, CSetOnSite::kIdSaveCameraFile);
        PressCancel(d);
    });
    EXPECT_EQ(Prompts(before), (std::vector<std::string>{"Camera parameters are not calculated."}));
}

TEST_F(SetOnSiteTest, CopyOverwriteAndDeleteFlowsKeepTheListAndTheFolderInStep) {
    // Two listed already; from elsewhere come a file of a listed title, a new one with
    // another extension, and a listed path.
    ListCameras({CameraAt(10.0), CameraAt(18.0)});
    // The focal length is 12 where the listed z1 has 10, so reading the project's z1.cmr tells
    // whether it was overwritten.
    const std::string sameTitle = WriteCamera(outside_, "z1.cmr", CameraAt(12.0));
    // The copy keeps the title but takes the .cmr extension: cam.txt becomes cam.cmr in the
    // project folder.
    const std::string text = WriteCamera(outside_, "cam.txt", CameraAt(32.0));
    const std::string listed = folder_ + "z2.cmr";
    CSetOnSite dlg;
    Run(dlg, [&](CSetOnSite& d) {
        // Cancel to the overwrite question skips that file only.
        responder().AnswerFileDialogMany({sameTitle, text, listed});
        // Of the three files only z1 asks a question, so one answer is queued. z2 is already
        // listed and brings just a notice, and cam brings nothing.
        responder().AnswerPrompt(PromptAnswer::Cancel);
        Click(d, CSetOnSite::kIdAddCameraFile);
        EXPECT_EQ(TreeTitles(d), (std::vector<std::string>{"cam", "z1", "z2"}));
        DistortionCamera z1;
        ASSERT_EQ(ReadDistortionCamera(folder_ + "z1.cmr", z1), CameraFileStatus::Ok);
        EXPECT_EQ(z1.focalLength, 10.0);
        // OK replaces the listed file's contents and adds no second entry.
        responder().AnswerFileDialogMany({sameTitle});
        responder().AnswerPrompt(PromptAnswer::Ok);
        Click(d, CSetOnSite::kIdAddCameraFile);
        ASSERT_EQ(ReadDistortionCamera(folder_ + "z1.cmr", z1), CameraFileStatus::Ok);
        EXPECT_EQ(z1.focalLength, 12.0);
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFocalLength), "12");

        // Delete needs a camera item; the root is selected after every fill.
        Click(d, CSetOnSite::kIdDeleteCameraFile);
        ClickItem(d, "cam");
        responder().AnswerPrompt(PromptAnswer::Cancel);
        Click(d, CSetOnSite::kIdDeleteCameraFile);
        EXPECT_EQ(TreeTitles(d).size(), 3u);
        ClickItem(d, "cam");
        responder().AnswerPrompt(PromptAnswer::Ok);
        Click(d, CSetOnSite::kIdDeleteCameraFile);
        EXPECT_EQ(TreeTitles(d), (std::vector<std::string>{"z1", "z2"}));
        EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeNone);
        // It stays on disk, and comes back from the project folder as it is.
        EXPECT_TRUE(fs::exists(folder_ + "cam.cmr"));
        // The file already lies in the project folder and its title is no longer listed, so it is
        // listed again without an overwrite question; the prompts below hold none for it.
        responder().AnswerFileDialogMany({folder_ + "cam.cmr"});
        Click(d, CSetOnSite::kIdAddCameraFile);
        EXPECT_EQ(TreeTitles(d), (std::vector<std::string>{"cam", "z1", "z2"}));
        PressCancel(d);
    });
    // The first two prompts belong to the three-file add, the third to the add answered with OK,
    // the fourth to Delete with the root selected, and the last two to Delete on cam, first
    // cancelled and then confirmed.
    EXPECT_EQ(Prompts(), (std::vector<std::string>{
                             "Do you wish to overwrite the file? [" + folder_ + "z1.cmr]",
                             "Specified camera file already exists. [z2]",
                             "Do you wish to overwrite the file? [" + folder_ + "z1.cmr]",
                             "Please select camera file(.cmr).",
                             "Do you wish to delete the camera file? [ cam ]",
                             "Do you wish to delete the camera file? [ cam ]",
                         }));
    // The list keeps the order of adding, so cam is last here although the tree shows it first.
    EXPECT_EQ(
        app_->m_zoomCameraFiles,
        (std::vector<std::string>{folder_ + "z1.cmr", folder_ + "z2.cmr", folder_ + "cam.cmr"}));
}

TEST_F(SetOnSiteTest, EnterAppliesATypedFoAndASecondEnterCloses) {
    ListCameras(Truth());
    CSetOnSite dlg;
    Run(dlg, [&](CSetOnSite& d) {
        Click(d, CSetOnSite::kIdDistortionCurve);
        TypeText(d, CSetOnSite::kIdFo, "30");
        PressOk(d);
        // A result of 0 means that the dialog is still open: the first OK only applied the new fo.
        // At 30 mm, t is 3 and K1 becomes 0.002 - 0.0018 + 0.00072 - 0.000081 = 0.000839. With
        // nothing left to apply, the second OK closes.
        EXPECT_EQ(d.result(), 0);
        EXPECT_NEAR(d.m_camera.k1, kTruth[kZoomK1](30.0), 1e-12);
        PressOk(d);
        EXPECT_EQ(d.result(), platform::kIdOk);
    });
    EXPECT_EQ(dlg.m_dFo, 30.0);
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(SetOnSiteTest, AListedFileThatNoLongerReadsIsReportedOnOpening) {
    ListCameras(Truth());
    // Index 2 is z3.cmr, the 32 mm camera. Only the file goes; its entry stays in the list, so the
    // tree still has four items and the message can name the path.
    fs::remove(app_->m_zoomCameraFiles[2]);
    CSetOnSite dlg;
    Run(dlg, [&](CSetOnSite& d) {
        EXPECT_EQ(d.m_nDisplayMode, CSetOnSite::ModeNone);
        EXPECT_EQ(TreeTitles(d).size(), 4u);
        PressCancel(d);
    });
    EXPECT_EQ(Prompts(),
              (std::vector<std::string>{"[" + app_->m_zoomCameraFiles[2] + "] Cannot open file."}));
}

// The project's command 726: the dialog over the project's zoom settings, kept on OK.
TEST_F(SetOnSiteTest, TheProjectCommandHandsTheSettingsOverAndBack) {
    ListCameras(Truth());
    CCalcBundleDoc doc;
    doc.m_dZoomFo = 20.0;
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFo), "20");
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdDegree), "3");
        // Entry 1 is the text "2", which the document must hold afterwards. The text is stored,
        // not the index.
        Choose(d, CSetOnSite::kIdDegree, 1);
        TypeText(d, CSetOnSite::kIdFo, "25");
        // The first OK applies the typed 25 and the second closes the dialog. With one alone the
        // result would still be 0 and not an OK.
        PressOk(d);
        PressOk(d);
        return d.result();
    });
    // Without a CmdUI the call carries out the command; with one, as in the loop below, it only
    // asks whether the command is enabled.
    ASSERT_TRUE(doc.OnCmdMsg(kIdZoomLensCalibrationButton, nullptr));
    EXPECT_EQ(doc.m_dZoomFo, 25.0);
    EXPECT_EQ(doc.m_strZoomDegree, "2");
    EXPECT_TRUE(doc.IsModified());
    for (int continuous : {0, 2}) {
        app_->m_nContinuousMeasure = continuous;
        platform::CmdUI ui(kIdZoomLensCalibration);
        ASSERT_TRUE(doc.OnCmdMsg(kIdZoomLensCalibration, &ui));
        EXPECT_EQ(ui.enabled(), continuous == 0);
    }
    app_->m_nContinuousMeasure = 0;
}

// The camera file at fo onto a full disk or a failing device: the old file stays, the
// message names the file and the cause, and the dialog carries on (nothing escapes it).
TEST_F(SetOnSiteTest, AFailingCameraFileKeepsTheOldOneAndSaysWhy) {
    ListCameras(Truth());
    CSetOnSite dlg;
    dlg.m_dFo = 24.0;
    const std::string saved = folder_ + "OutPut.cmr";
    // Writing, flushing, closing and renaming can each fail when a save goes to a new file that
    // then replaces the old one. The error code decides the cause in the message: ENOSPC gives
    // "Disk full" and EIO gives "I/O error".
    const struct {
        platform::file_faults::Op op;
        int err;
        const char* cause;
    } faults[] = {
        {platform::file_faults::Op::Write, ENOSPC, "Disk full"},
        {platform::file_faults::Op::Write, EIO, "I/O error"},
        {platform::file_faults::Op::Flush, EIO, "I/O error"},
        {platform::file_faults::Op::Close, ENOSPC, "Disk full"},
        {platform::file_faults::Op::Rename, EIO, "I/O error"},
    };
    const int code = Run(dlg, [&](CSetOnSite& d) {
        Click(d, CSetOnSite::kIdZoomLensCalibration);
        ASSERT_EQ(d.m_nDisplayMode, CSetOnSite::ModeZoomResult);
        for (const auto& f : faults) {
            const std::string what = platform::file_faults::Describe(f.op, 1, f.err);
            // The old contents are written afresh in each round, so no fault is judged by what an
            // earlier one left behind.
            testsupport::WriteFileBytes(saved, "the earlier camera\r\n");
            const size_t before = responder().prompts().size();
            responder().AnswerFileDialog(saved);
            {
                // The inner block limits the fault to this one save. It has to end before the file
                // is read back and before the next round writes it again.
                testsupport::FileFaults injected;
                injected.FailNth(f.op, 1, f.err, folder_);
                Click(d, CSetOnSite::kIdSaveCameraFile);
            }
            EXPECT_EQ(testsupport::ReadFileBytes(saved), "the earlier camera\r\n") << what;
            // Exactly one message is wanted for each failure. The assertion also guards back()
            // below, which would otherwise read an earlier prompt or an empty log.
            ASSERT_EQ(responder().prompts().size(), before + 1) << what;
            const std::string& text = responder().prompts().back().text;
            EXPECT_NE(text.find(saved), std::string::npos) << what << ": " << text;
            EXPECT_NE(text.find(f.cause), std::string::npos) << what << ": " << text;
        }
        // Once the disk has room again the same command writes the camera.
        responder().AnswerFileDialog(saved);
        Click(d, CSetOnSite::kIdSaveCameraFile);
        PressOk(d);
    });
    EXPECT_EQ(code, platform::kIdOk);
    EXPECT_NE(testsupport::ReadFileBytes(saved).find("24"), std::string::npos);
    std::vector<std::string> left;
    // Names with ".~" are looked for after five failed saves and one good one, so a partial file
    // left by any of them would show up here.
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().filename().string().find(".~") != std::string::npos)
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty());
}

}  // namespace
}  // namespace lensfit
