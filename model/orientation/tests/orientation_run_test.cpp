// The orientation calculation on a generated model: known ground points photographed by
// known cameras into .swc files, control points on a layer. The runs must recover the
// projection centres; the set-up loops and messages are driven through a scripted host and
// a recording message sink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "model/data/model_data.h"
#include "model/orientation/model_orientation.h"
#include "model/orientation/orientation_report.h"
#include "orientation/rot/projection.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scene.h"
#include "tests/support/temp_dir.h"

namespace {

// The frame follows from these: 3600 x 0.01 = 36 mm wide and 2400 x 0.01 = 24 mm high. The
// principal point (18, 12) in GeneratedModel is half of that, so a change here has to be carried
// over there.
constexpr double kPixel = 0.01;  // mm
constexpr int kWidth = 3600, kHeight = 2400;

// The windows of the runs, scripted: the settings sheet runs a step the test gives.
struct ScriptedHost : COrientationHost {
    // The page is recorded before the step runs, so a step can read pages.size() to learn which
    // visit it is in: 1 on the first call, 2 on the second.
    void OpenOrientationSettings(int page) override {
        pages.push_back(page);
        // A test that sets no step gets a visit that is recorded but changes nothing in the model.
        if (onSettings)
            onSettings(page);
    }
    // The choice is handed back even when the answer is false, so a test sets checkAnswer to true
    // for the choice to count as confirmed.
    bool AskControlPointCheck(const std::string& text, int& choice) override {
        checks.push_back(text);
        choice = checkChoice;
        return checkAnswer;
    }
    // Hands out the scripted folders front to back, one for each call. An empty list plays a
    // cancelled chooser: false is returned and the caller's folder stays as it was, but the start
    // folder and title are still recorded.
    bool ChooseFolder(const std::string& start, const std::string& fileName,
                      const std::string& /*filter*/, const std::string& title,
                      std::string& folder) override {
        chooserStarts.push_back(start);
        // Title and file name are joined with a bar, so a test checks both with a single string
        // comparison.
        chooserTitles.push_back(title + "|" + fileName);
        if (folders.empty())
            return false;
        folder = folders.front();
        folders.erase(folders.begin());
        return true;
    }
    bool HasReportSheet() const override { return true; }
    // The kind alone is kept. An empty reports list therefore proves that no sheet was opened, and
    // its length tells how often one was.
    void ShowReportSheet(int kind, const COrientation&, const std::string&, bool) override {
        reports.push_back(kind);
    }

    // Called with the page number on each visit. It often captures the model and the host by
    // reference, so these must outlive the run.
    std::function<void(int)> onSettings;
    std::vector<int> pages;
    std::vector<std::string> checks;
    int checkChoice = 0;
    // False by default: a test that forgets to script the check dialog gets a refusal, not a
    // silent consent.
    bool checkAnswer = false;
    std::vector<std::string> folders;
    std::vector<std::string> chooserStarts, chooserTitles;
    std::vector<int> reports;
};

// A model of four convergent photographs of 40 points in a 10 m x 10 m x 3 m box; every
// third point is a control point on the layer "GCP".
struct GeneratedModel {
    // Builds in a fixed order: the scene is photographed first, because the .swc files are written
    // from its photo coordinates and the control points are copied from its ground points.
    GeneratedModel() {
        scene.focalLength = 28.0;
        scene.ground = testsupport::BoxPoints(40, {-5, -5, 0}, {5, 5, 3}, 7);
        const CXYZ target(0, 0, 1.5);
        for (int i = 0; i < 4; ++i) {
            // The stations lie on an arc at 0.15, 0.85, 1.55 and 2.25 rad, 18 m from the vertical
            // axis and 9 to 12 m high. Steps of 0.7 rad give neighbouring images a wide base and a
            // common view of the box.
            const double a = (0.3 + 1.4 * i) * 0.5;
            const CXYZ centre(18 * std::cos(a), 18 * std::sin(a), 9 + i);
            scene.AddImage("img_" + std::to_string(i + 1), centre,
                           testsupport::LookAtAngles(centre, target, 0.02 * i));
        }
        scene.Photograph();

        // The folder carries its trailing slash, while dir.path() has none. Tests that compare a
        // message with a full path add the slash themselves.
        model.m_modelFolder = dir.path() + "/";
        model.m_modelName = "Generated";
        model.m_controlPointLayer = "GCP";
        // Accuracies are in model units (m). The orientation works in thousandths, so 0.005
        // arrives there as 5.0.
        model.m_controlSX = 0.005;
        model.m_controlSY = 0.005;
        model.m_controlSZ = 0.01;
        CCamera camera;
        camera.name = "Cam28";
        camera.focalLength = 28.0;
        camera.principalPoint.Set(18.0, 12.0, 0);
        camera.resolution.Set(kPixel, kPixel, 0);
        CDib tile;
        // A 4 x 4 tile serves every entry of the image list; the real frame size is written to the
        // record below instead.
        tile.CreateImage(4, 4, 24, 0, false, 0);
        for (const testsupport::SceneImage& image : scene.images) {
            CImage record;
            record.name = image.name;
            record.fileName = image.name + ".jpg";
            record.width = kWidth;
            record.height = kHeight;
            for (const CXYZ& photo : image.photo) {
                CXYZ pixel =
                    testsupport::PhotoToPixel(photo, camera.principalPoint, kPixel, kPixel);
                // The name links a measurement to its ground point and to the same point in the
                // other images, so it has to be carried over to the converted coordinates.
                pixel.name = photo.name;
                record.imagePoints.push_back(pixel);
            }
            // An EXPECT and not an ASSERT, because a fatal assertion contains a return statement
            // that a constructor does not allow.
            EXPECT_TRUE(record.WritePointFile(dir.File(image.name + ".swc")));
            // The camera lists its images by title, without ".jpg". The same title with ".swc"
            // added names the coordinate file, as the test of the missing file shows.
            camera.strings.push_back(image.name);
            model.m_imageList.AddTile(tile, image.name + ".jpg");
        }
        // Added after the loop, since push_back stores a copy: a camera added earlier would lack
        // the image titles collected in the loop.
        model.m_cameras.push_back(camera);
        // Indices 0, 3, ... 39 of the 40 ground points give 14 control points.
        for (size_t i = 0; i < scene.ground.size(); i += 3) {
            // A copy is put on the layer, so the scene keeps its true points unchanged for later
            // comparison.
            CXYZ p = scene.ground[i];
            p.layer = "GCP";
            model.m_points.push_back(p);
        }
        // The pairs are img_1 - img_2 and img_2 - img_3. Leaving img_4 out is deliberate: the
        // report test expects it as a row of its own after the pairs.
        model.m_pairLeftNames = {"img_1", "img_2"};
        model.m_pairRightNames = {"img_2", "img_3"};
    }

    // Largest distance (m) of a recovered projection centre from the true one.
    double CentreError(CModelOrientation& run) {
        double worst = 0.0;
        for (const testsupport::SceneImage& image : scene.images) {
            CImage record;
            EXPECT_EQ(run.GetImageRecord(image.name, record), 1);
            EXPECT_GE(record.oriented, 1) << image.name;
            worst = std::max(worst, record.center.Distance(image.centre));
        }
        return worst;
    }

    // Declared first so that it is destroyed last: the folder object outlives the scene and the
    // model that refers to its path.
    testsupport::TempDir dir;
    testsupport::Scene scene;
    CModelData model;
};

TEST(OrientationRun, BundleRunRecoversTheProjectionCentresAndWritesItsFile) {
    GeneratedModel g;
    // The recorder is not passed to the run; it works by existing, so it must be constructed
    // before the first call that may show a message.
    platform::RecordingPrompts prompts;
    ScriptedHost host;
    CModelOrientation run(g.model, &host);
    g.model.m_orientationMethod = kMethodBundle;
    // A first argument of 0 runs without the dialogs, so any recorded prompt would be an error.
    EXPECT_EQ(run.OnCalculateOrientation(0, 1, 0), 1);
    // The streamed text is evaluated when the check fails, and then the list is not empty, so
    // front() is not called on an empty list.
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown().front().text;
    // One millimetre at a distance of about 20 m. Such a tight limit is possible because the image
    // coordinates are computed, not measured.
    EXPECT_LT(g.CentreError(run), 0.001);
    EXPECT_EQ(host.reports, std::vector<int>{kReportBundle});
    const std::string text = testsupport::ReadFileBytes(g.dir.File("BundleResult.txt"));
    EXPECT_NE(text.find("[ Camera Locations ]"), std::string::npos);
    EXPECT_NE(text.find("[ Stereo Image Conditions ]"), std::string::npos);
    for (int i = 0; i < g.model.m_imageList.GetCount(); ++i)
        EXPECT_EQ(g.model.m_imageList.GetTileFlag(i), 1) << i;  // noise-free: good
    // Two pairs of oriented images give an expected stereo precision.
    EXPECT_GT(run.m_stereoPrecision.z, 0.0);
    // Depth is the weaker direction of a stereo pair when the base is shorter than the distance.
    // Here img_1 and img_2 are about 12 m apart and about 20 m from the target.
    EXPECT_GT(run.m_stereoPrecision.z, run.m_stereoPrecision.x);

    // Saving writes the .ext files; reloading reads them back as oriented.
    ASSERT_TRUE(run.SaveOrientationFiles(g.model.m_modelFolder));
    // An .ext file belongs to one image, a .rel file to one pair, named left-right.
    EXPECT_TRUE(platform::PathExists(g.dir.File("img_1.ext")));
    EXPECT_TRUE(platform::PathExists(g.dir.File("img_1-img_2.rel")));
    // Empties the orientation in memory, so that the four oriented images counted below can come
    // from nowhere but the files just saved.
    g.model.m_orientation.Reset();
    run.RefreshOrientation(g.model.m_modelFolder);
    EXPECT_EQ(run.CountOrientedImages(), 4);
    EXPECT_LT(g.CentreError(run), 0.001);
}

// The report pages over a real bundle run show what the run recovered: the true
// projection centres, the ground points seen in two or more images with the control
// residuals, the image residuals largest first, and an "OK" judge for both pairs.
TEST(OrientationRun, ReportRowsOfABundleRunAgreeWithTheScene) {
    namespace rep = orientation_report;
    GeneratedModel g;
    platform::RecordingPrompts prompts;
    ScriptedHost host;
    CModelOrientation run(g.model, &host);
    g.model.m_orientationMethod = kMethodBundle;
    // An ASSERT, because all the report rows below are built from the result of this run.
    ASSERT_EQ(run.OnCalculateOrientation(0, 1, 0), 1);
    const COrientation& o = g.model.m_orientation;

    std::vector<CXYZ> cameras;
    // Fills the vector in step with the rows: cameras[i] is the station shown in row i, which the
    // loop below relies on.
    const std::vector<rep::Row> camRows = rep::CameraLocationRows(o, cameras);
    ASSERT_EQ(camRows.size(), g.scene.images.size());
    for (size_t i = 0; i < cameras.size(); ++i) {
        const testsupport::SceneImage* truth = g.scene.FindImage(cameras[i].name);
        // Stops the test here, as the next line would otherwise read through a null pointer.
        ASSERT_NE(truth, nullptr) << cameras[i].name;
        EXPECT_LT(cameras[i].Distance(truth->centre), 0.001) << cameras[i].name;
        EXPECT_EQ(cameras[i].layer, "CameraPosition");
        EXPECT_EQ(cameras[i].off, 1);
        EXPECT_GE(cameras[i].mark, 1);
        EXPECT_NE(camRows[i][1], "");
    }

    std::vector<CXYZ> points;
    const std::vector<rep::Row> pointRows = rep::CalculatedCoordinateRows(o, points);
    int seenTwice = 0;
    for (const CXYZ& p : g.scene.ground)
        if (g.scene.SeenCount(p.name) > 1)
            ++seenTwice;
    // A point seen in one image gives a single ray and no position, so the page has to list
    // exactly the points with two or more.
    EXPECT_EQ(static_cast<int>(points.size()), seenTwice);
    int controlRows = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        const CXYZ* truth = g.scene.FindGround(points[k].name);
        ASSERT_NE(truth, nullptr);
        EXPECT_LT(points[k].Distance(*truth), 0.001) << points[k].name;
        // The fifth cell is filled for control points and empty for the others. Counting the
        // filled cells gives an independent figure to hold against the statistics.
        if (!pointRows[k][4].empty())
            ++controlRows;
    }
    const rep::ControlStatistics stats = rep::CalculatedCoordinateStatistics(o);
    EXPECT_EQ(stats.count, controlRows);
    EXPECT_GT(stats.count, 0);
    // The statistic is text with four decimals, so this accepts any value that rounds to zero, not
    // just an exact zero.
    EXPECT_EQ(stats.sx, "0.0000");

    const std::vector<rep::Row> imageRows = rep::ImageCoordinateRows(o);
    ASSERT_FALSE(imageRows.empty());
    // Starts at 1 to compare each row with the one before it; equal residuals are allowed. A cell
    // without a number would make stod throw and fail the test.
    for (size_t k = 1; k < imageRows.size(); ++k)
        EXPECT_GE(std::stod(imageRows[k - 1][2]), std::stod(imageRows[k][2]));
    // The first row holds the largest residual, so this is the hardest of all the rows to pass.
    EXPECT_EQ(imageRows.front()[3], "OK");

    const std::vector<rep::Row> result = rep::ResultListRows(o, kReportBundle, false);
    ASSERT_EQ(result.size(), 3u);  // two pairs, then img_4 of no pair
    EXPECT_EQ(result[0][0], "img_1 - img_2");
    EXPECT_EQ(result[0][1], "OK");
    EXPECT_EQ(result[2][0], "img_4");
    EXPECT_EQ(result[2][1], "OK");
    const std::vector<rep::Row> ground = rep::GroundResolutionRows(o);
    // One row for each pair; img_4, which has no partner, gets none.
    ASSERT_EQ(ground.size(), 2u);
    EXPECT_NE(ground[0][3], "");
}

TEST(OrientationRun, DltRunRecoversTheProjectionCentresAndWritesItsFile) {
    GeneratedModel g;
    platform::RecordingPrompts prompts;
    // No host is given here: a run whose data are complete has to succeed without any windows.
    CModelOrientation run(g.model);
    g.model.m_orientationMethod = kMethodDlt;
    EXPECT_EQ(run.OnCalculateOrientation(1, 0, 0), 1);
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown().front().text;
    // The limit is 1 cm, ten times that of the bundle run.
    EXPECT_LT(g.CentreError(run), 0.01);
    EXPECT_TRUE(platform::PathExists(g.dir.File("DltResult.txt")));
    // The method decides which result file is written, so the one of the other method must be
    // absent.
    EXPECT_FALSE(platform::PathExists(g.dir.File("BundleResult.txt")));
    // A DLT model keeps no orientation files.
    EXPECT_FALSE(run.SaveOrientationFiles(g.model.m_modelFolder));
}

// The camera file states 28.6 mm for a lens of 28 mm. The normal bundle keeps the stated
// focal length and misplaces the cameras; self-calibration recovers the focal length, and
// the result file reports the calibrated camera with the coefficients of its model.
TEST(OrientationRun, SelfCalibratingBundleRecoversAnUnknownFocalLength) {
    const struct {
        int bundleType;
        double focalError;  // largest |recovered - true| focal length, mm
        const char* distortionLine;
    } cases[] = {
        {0, -1.0, nullptr},
        {1, 0.002, "\tK4\t"},
        {2, 0.002, "\tP2\t"},
        {3, 0.002, "\tK3\t"},
    };
    for (const auto& c : cases) {
        // Adds the bundle type to every failure message inside the loop, which would otherwise not
        // tell which case failed.
        SCOPED_TRACE(c.bundleType);
        GeneratedModel g;
        // Changed after the .swc files were written, so the image coordinates still fit a lens of
        // 28 mm and contradict the camera list by 0.6 mm.
        g.model.m_cameras[0].focalLength = 28.6;
        platform::RecordingPrompts prompts;
        ScriptedHost host;
        CModelOrientation run(g.model, &host);
        // The type has to be set before the run, which reads it to choose what is adjusted.
        run.m_bundleType = c.bundleType;
        g.model.m_orientationMethod = kMethodBundle;
        run.OnCalculateOrientation(0, 0, 0);
        const std::string text = testsupport::ReadFileBytes(g.dir.File("BundleResult.txt"));
        ASSERT_EQ(g.model.m_orientation.cameras.size(), 1u);
        const double focal = g.model.m_orientation.cameras[0].focalLength;
        // Type 0 must leave through the continue below: its table row holds -1.0 and a null
        // pointer, and searching the text for a null pointer is undefined.
        if (c.bundleType == 0) {
            // Nothing adjusts the camera: the stated focal length stays in the file.
            EXPECT_DOUBLE_EQ(focal, 28.6);
            EXPECT_NE(text.find("28.600000"), std::string::npos);
            EXPECT_EQ(text.find("Distortion Parameters"), std::string::npos);
            continue;
        }
        EXPECT_NEAR(focal, 28.0, c.focalError);
        EXPECT_LT(g.CentreError(run), 0.01);
        // The expected line is built from the recovered value, not from 28.0, so it proves that
        // the file and the orientation state the same focal length to six decimals.
        EXPECT_NE(text.find(platform::Format("Focal Length [mm]        \t%lf", focal)),
                  std::string::npos)
            << text.substr(0, 1500);
        EXPECT_NE(text.find(c.distortionLine), std::string::npos);
        // The camera list of the model keeps what the user stated.
        EXPECT_DOUBLE_EQ(g.model.m_cameras[0].focalLength, 28.6);
        // Checks nothing; it puts the error actually reached into the test log, next to the limit
        // of 0.002 mm.
        std::printf("bundle type %d: focal %.6f mm, error %.2e mm\n", c.bundleType, focal,
                    std::fabs(focal - 28.0));
    }
}

// The DLT type of the settings is the distortion model the DLT of every image solves with.
TEST(OrientationRun, DltRunSolvesWithTheDistortionModelOfTheDltType) {
    // Each type gets a fresh model, so that no orientation left by the type before can satisfy the
    // checks.
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        GeneratedModel g;
        platform::RecordingPrompts prompts;
        CModelOrientation run(g.model);
        run.m_dltType = type;
        g.model.m_orientationMethod = kMethodDlt;
        EXPECT_EQ(run.OnCalculateOrientation(0, 0, 0), 1);
        const COrientation& o = g.model.m_orientation;
        // One DLT for each of the four images. Without this check an empty list would pass the
        // loop below unnoticed.
        ASSERT_EQ(o.dlts.size(), 4u);
        for (const CDlt& dlt : o.dlts)
            EXPECT_EQ(dlt.distortion.GetType(), type);
        // The same limit holds for every type: the additional distortion terms must not cost
        // accuracy in the centres.
        EXPECT_LT(g.CentreError(run), 0.01);
    }
}

TEST(OrientationRun, AprioriAccuraciesAndLengthsReachTheOrientationInThousandths) {
    GeneratedModel g;
    // Both values are in metres: the length 2.5 becomes 2500 and its accuracy 0.002 becomes 2.0.
    g.model.m_knownLengths.push_back(CLength{"P1", "P4", 2.5, 0.002});
    CModelOrientation run(g.model);
    std::vector<CXYZ> control;
    // The control points are collected first, because LoadOrientationData takes them as input.
    // They stay in metres in this vector, which the last check uses.
    ASSERT_TRUE(run.CollectControlPoints(control));
    COrientation o;
    ASSERT_TRUE(run.LoadOrientationData(control, o));
    EXPECT_DOUBLE_EQ(o.controlPrecision.x, 5.0);
    EXPECT_DOUBLE_EQ(o.controlPrecision.y, 5.0);
    EXPECT_DOUBLE_EQ(o.controlPrecision.z, 10.0);
    ASSERT_EQ(o.lengths.size(), 1u);
    EXPECT_DOUBLE_EQ(o.lengths[0].distance, 2500.0);
    EXPECT_DOUBLE_EQ(o.lengths[0].accuracy, 2.0);
    EXPECT_EQ(o.name, "Generated");
    EXPECT_EQ(o.images.size(), 4u);
    ASSERT_EQ(o.pairs.size(), 2u);
    // Pair and image names both appear as titles without an extension. They must have the same
    // form, or a pair could not be matched to its images.
    EXPECT_EQ(o.pairs[0].imageName0, "img_1");
    EXPECT_EQ(o.images[0].fileName, "img_1");
    // Runs parallel to the pairs: entry i belongs to pair i, even before anything is computed.
    EXPECT_EQ(o.relOris.size(), 2u);
    // The origin is the first control point; model coordinates come back through it.
    EXPECT_NEAR((o.controlPoints[1].x + o.origin.x) / 1000, control[1].x, 1e-9);
}

TEST(OrientationRun, DuplicateControlPointStopsTheRunWithTheFirstPointsNameAndLayer) {
    GeneratedModel g;
    CXYZ extra = g.model.m_points[2];
    // Moved by a metre to show that the position does not matter: the same name in the same layer
    // is enough for a duplicate.
    extra.x += 1;
    g.model.m_points.push_back(extra);
    CXYZ unnamed = extra;
    unnamed.name.clear();  // no control point: not compared
    // Added twice, because two unnamed points in one layer would themselves be a duplicate if
    // empty names were compared.
    g.model.m_points.push_back(unnamed);
    g.model.m_points.push_back(unnamed);
    platform::RecordingPrompts prompts;
    CModelOrientation run(g.model);
    EXPECT_EQ(run.OnCalculateOrientation(1, 1, 0), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Point '" + extra.name +
                                           "' already exists in layer 'GCP'. Please change "
                                           "layer or point name.");
    // The run stops before the calculation, so no result file may appear.
    EXPECT_FALSE(platform::PathExists(g.dir.File("BundleResult.txt")));
}

TEST(OrientationRun, MissingSwcIsNamedWithItsFullPathAndTheRunGoesOn) {
    GeneratedModel g;
    ASSERT_TRUE(std::filesystem::remove(g.dir.File("img_4.swc")));
    platform::RecordingPrompts prompts;
    CModelOrientation run(g.model);
    EXPECT_EQ(run.OnCalculateOrientation(1, 0, 0), 1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + g.dir.path() + "/img_4.swc'\nFailed to read file.");
    // The image without a file is left out and the other three are used; the message alone is no
    // reason to stop.
    EXPECT_EQ(g.model.m_orientation.images.size(), 3u);

    // A title is a plain file name: one with a folder part reads nothing, even where a
    // file of that name exists.
    ASSERT_TRUE(platform::CreateDirectory(g.dir.File("sub")));
    ASSERT_TRUE(platform::CopyFile(g.dir.File("img_1.swc"), g.dir.File("sub/img_1.swc"), false));
    g.model.m_cameras[0].strings = {"sub/img_1", "../img_1"};
    // Drops the message about img_4, so that the counts and indices below start at zero again.
    prompts.Clear();
    std::vector<CXYZ> control;
    ASSERT_TRUE(run.CollectControlPoints(control));
    run.LoadOrientationData(control, g.model.m_orientation);
    // Three images were loaded by the run above, so an empty list also shows that loading replaces
    // the old contents rather than adding to them.
    EXPECT_TRUE(g.model.m_orientation.images.empty());
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text,
              "'" + g.dir.path() + "/sub/img_1.swc'\nFailed to read file.");
}

TEST(OrientationRun, DltSettingsLoopAsksForTheLayerAndStopsWhenTheMethodChanges) {
    GeneratedModel g;
    g.model.m_orientationMethod = kMethodDlt;
    g.model.m_controlPointLayer.clear();
    platform::RecordingPrompts prompts;
    ScriptedHost host;
    // First visit: a layer without control points; second: the method changed.
    host.onSettings = [&](int) {
        // The host has already recorded the visit at this point, so a size of 1 means the first
        // one.
        if (host.pages.size() == 1)
            g.model.m_controlPointLayer = "Empty";
        else
            g.model.m_orientationMethod = kMethodBundle;
    };
    CModelOrientation run(g.model, &host);
    // The run returns 0 although the new method could be calculated with: after a change of method
    // the user has to start again.
    EXPECT_EQ(run.OnCalculateOrientation(1, 1, 0), 0);
    EXPECT_EQ(host.pages, (std::vector<int>{1, 1}));
    // One message for the missing layer, one for the empty layer and one for the changed method.
    ASSERT_EQ(prompts.shown().size(), 3u);
    EXPECT_EQ(prompts.shown()[0].text,
              "The layer of control points has not been set.\nPlease set up the layer of "
              "control points.");
    EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::OkCancel);
    EXPECT_EQ(prompts.shown()[1].text,
              "There is no control point in layer 'Empty'.\nPlease set up the layer of control "
              "points.");
    EXPECT_EQ(prompts.shown()[2].text,
              "Orientation method has been changed. \nPlease retry [Calculate Orientation] "
              "function.");
    EXPECT_TRUE(g.model.m_changedSinceBackup);  // a run marks the model modified

    // Cancel ends the loop at once.
    prompts.Clear();
    host.pages.clear();
    // The step above changed both the method and the layer, so both must be set back for the loop
    // to start again.
    g.model.m_orientationMethod = kMethodDlt;
    g.model.m_controlPointLayer.clear();
    prompts.Answer(platform::PromptAnswer::Cancel);
    EXPECT_EQ(run.OnCalculateOrientation(1, 1, 0), 0);
    EXPECT_EQ(prompts.shown().size(), 1u);
    // The message comes before the settings sheet, so Cancel leaves the sheet unopened.
    EXPECT_TRUE(host.pages.empty());
}

TEST(OrientationRun, RelativeMethodThatOrientsNoImageFailsWithoutAReport) {
    // Three control points and no pairs: neither a model, a resection nor a DLT can place
    // an image.
    GeneratedModel g;
    g.model.m_orientationMethod = kMethodRelative;
    g.model.m_pairLeftNames.clear();
    g.model.m_pairRightNames.clear();
    int kept = 0;
    // The counter advances just for points that have a layer. The first three keep "GCP" and the
    // other 11 of the 14 move to "Other".
    for (CXYZ& p : g.model.m_points)
        if (!p.layer.empty() && ++kept > 3)
            p.layer = "Other";
    platform::RecordingPrompts prompts;
    ScriptedHost host;
    CModelOrientation run(g.model, &host);
    EXPECT_EQ(run.OnCalculateOrientation(1, 1, 0), 0);
    EXPECT_EQ(run.CountOrientedImages(), 0);
    EXPECT_TRUE(host.reports.empty());
    ASSERT_EQ(prompts.shown().size(), 1u);
    // rfind with position 0 can match at the very beginning only, so this tests how the message
    // starts and leaves the rest of its text free.
    EXPECT_EQ(prompts.shown()[0].text.rfind("Cannot execute orientation calculation.", 0), 0u)
        << prompts.shown()[0].text;

    // Without the dialogs the run fails the same way, silently.
    prompts.Clear();
    // The same input with the first argument 0: the result is unchanged, but no message may be
    // shown.
    EXPECT_EQ(run.OnCalculateOrientation(0, 1, 0), 0);
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(host.reports.empty());
}

TEST(OrientationRun, RelativeMethodChecksControlUnlessLengthsAreKnown) {
    GeneratedModel g;
    g.model.m_orientationMethod = kMethodRelative;
    g.model.m_controlPointLayer.clear();
    platform::RecordingPrompts prompts;
    ScriptedHost host;
    CModelOrientation run(g.model, &host);
    // The host refuses the check dialog by default. That gives -2, which tells a refusal apart
    // from the plain 0 of a failed calculation.
    EXPECT_EQ(run.RunRelativeOrientation(g.model.m_orientation, 1, 0), -2);
    EXPECT_EQ(host.checks,
              std::vector<std::string>{"The layer of control points has not been set."});

    // Choice 1 opens the known-length page; lengths then end the check.
    host.checks.clear();
    host.checkAnswer = true;
    host.checkChoice = 1;
    // Plays the user entering a length on the page. Without it the check would still find neither
    // control points nor lengths.
    host.onSettings = [&](int) { g.model.m_knownLengths.push_back(CLength{"P1", "P4", 1, 0}); };
    run.RunRelativeOrientation(g.model.m_orientation, 1, 0);
    EXPECT_EQ(host.pages, std::vector<int>{2});
    // The choice is kept in the run object and can be read after the dialog has closed.
    EXPECT_EQ(run.m_checkChoice, 1);
}

TEST(OrientationRun, CameraCheckStopsAtTheFirstBadCameraInModelOrder) {
    GeneratedModel g;
    CCamera bad = g.model.m_cameras[0];
    bad.name = "Zero";
    bad.focalLength = 0.0;
    // Copied from the camera with the zero focal length, so it needs a valid one of its own;
    // otherwise the focal length would be reported before the resolution.
    CCamera flat = bad;
    flat.name = "Flat";
    flat.focalLength = 35.0;
    // One zero is enough to fail: x is valid here and y is not.
    flat.resolution.Set(0.004, 0.0, 0);
    // Both go in front of the valid camera, "Zero" first. The single message expected below shows
    // that the check does not go on to "Flat".
    g.model.m_cameras.insert(g.model.m_cameras.begin(), {bad, flat});
    platform::RecordingPrompts prompts;
    CModelOrientation run(g.model);
    EXPECT_EQ(run.CheckCameras(), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Camera 'Zero'\nFocal length is incorrect.\nfocal length = 0.000000");
    g.model.m_cameras.erase(g.model.m_cameras.begin());
    EXPECT_EQ(run.CheckCameras(), 0);
    // Index 1, because the prompts were not cleared after the first check.
    EXPECT_EQ(prompts.shown()[1].text,
              "Camera 'Flat'\nResolution is incorrect.\nx resolution = 0.004000 y resolution = "
              "0.000000");
}

TEST(OrientationRun, ImageRecordsComeFromTheOrientationInModelUnitsOrFromTheSwcFile) {
    GeneratedModel g;
    CModelOrientation run(g.model);
    CImage record;
    // Not in the orientation: the coordinate file with the camera's data.
    ASSERT_EQ(run.GetImageRecord("img_2", record), 1);
    EXPECT_EQ(record.camera.name, "Cam28");
    EXPECT_DOUBLE_EQ(record.pixelSize.x, kPixel);
    // Image coordinates alone do not orient an image, so the record says 0 until a run has placed
    // it.
    EXPECT_EQ(record.oriented, 0);
    EXPECT_EQ(run.GetImageRecord("nothing", record), 0);
    // The count itself is the first index past the end, the nearest one that has to be refused.
    EXPECT_EQ(run.GetImageRecordAt(g.model.m_imageList.GetCount(), record), 0);
    ASSERT_EQ(run.GetImageRecordAt(0, record), 1);
    EXPECT_EQ(record.name, "img_1");

    COrientation& o = g.model.m_orientation;
    o.AddCamera(g.model.m_cameras[0]);
    CImage image;
    // This name is neither in the image list nor on disk, so its record can come from nowhere but
    // the orientation.
    image.name = "img_9";
    image.fileName = "img_9.jpg";
    o.AddImage(0, image);
    // The orientation holds thousandths of the model unit: 1000, 2000 and 3000 have to come back
    // as 1, 2 and 3.
    o.images[0].center.Set(1000, 2000, 3000);
    o.images[0].oriented = 1;
    ASSERT_EQ(run.GetImageRecord("img_9", record), 1);
    EXPECT_DOUBLE_EQ(record.center.x, 1.0);
    EXPECT_DOUBLE_EQ(record.center.y, 2.0);
    EXPECT_DOUBLE_EQ(record.center.z, 3.0);
}

TEST(OrientationRun, ImageOrientationGivesTheCamerasFrustumAndPose) {
    GeneratedModel g;
    CModelOrientation run(g.model);
    COrientation& o = g.model.m_orientation;
    o.AddCamera(g.model.m_cameras[0]);
    CImage image;
    image.name = "img_9";
    image.fileName = "img_9.jpg";
    image.width = kWidth;
    image.height = kHeight;
    o.AddImage(0, image);
    // Off the middle in x (10, not 18) and in the middle in y. This makes the frustum lopsided in
    // one direction alone, so a mix-up of the axes or a sign shows.
    o.images[0].camera.principalPoint.Set(10.0, 12.0, 0);

    // Not oriented: false, the projection untouched.
    CProjection projection;
    // Moves the projection away from its initial state, so that a reset by a refused call would be
    // noticed as well.
    projection.Translate(5, 0, 0);
    double before[16], after[16];
    projection.GetModelviewMatrix(before);
    EXPECT_FALSE(run.GetImageOrientation(0, projection));
    // One image exists, so index 3 is out of range. It is refused like an image that is not
    // oriented.
    EXPECT_FALSE(run.GetImageOrientation(3, projection));
    projection.GetModelviewMatrix(after);
    EXPECT_EQ(std::vector<double>(before, before + 16), std::vector<double>(after, after + 16));

    // At the origin without rotation the combined matrix is the frustum of the photo:
    // left -10, right 26, top 12, bottom -12 (mm), near f = 28.
    o.images[0].oriented = 1;
    ASSERT_TRUE(run.GetImageOrientation(0, projection));
    double m[16];
    projection.GetCombinedMatrix(m);
    EXPECT_DOUBLE_EQ(m[0], 2 * 28.0 / 36.0);
    // (right + left) / (right - left) = (26 - 10) / 36. The same term for y is (12 - 12) / 24 = 0,
    // which m[6] checks.
    EXPECT_DOUBLE_EQ(m[2], 16.0 / 36.0);
    EXPECT_DOUBLE_EQ(m[5], 2 * 28.0 / 24.0);
    EXPECT_DOUBLE_EQ(m[6], 0.0);
    // The depth term -(far + near) / (far - near) with near 28 and far 1e6.
    EXPECT_NEAR(m[10], -(1e6 + 28) / (1e6 - 28), 1e-15);
    // The -1 stands in the bottom row at index 14, which shows that the array is filled row by
    // row; a column-wise array would have it at 11.
    EXPECT_DOUBLE_EQ(m[14], -1.0);

    // Posed: the translation comes first, so the centre maps to the camera's origin.
    o.images[0].center.Set(100, -50, 20);
    o.images[0].angles = CWPK(0.1, -0.2, 0.3);
    ASSERT_TRUE(run.GetImageOrientation(0, projection));
    projection.GetModelviewMatrix(m);
    const double x = 100, y = -50, z = 20;
    // First row of the matrix times (x, y, z, 1). The sum is zero only if the shift by 5 from
    // above is gone too, so the call has to replace the old pose and not add to it.
    EXPECT_NEAR(m[0] * x + m[1] * y + m[2] * z + m[3], 0.0, 1e-9);
    EXPECT_NEAR(m[4] * x + m[5] * y + m[6] * z + m[7], 0.0, 1e-9);
    EXPECT_NEAR(m[8] * x + m[9] * y + m[10] * z + m[11], 0.0, 1e-9);
}

TEST(OrientationRun, MissingCoordinateFileIsCopiedInFromTheFolderTheUserReaches) {
    GeneratedModel g;
    testsupport::TempDir elsewhere;
    ASSERT_TRUE(platform::CopyFile(g.dir.File("img_2.swc"), elsewhere.File("img_2.swc"), false));
    ASSERT_TRUE(platform::CopyFile(g.dir.File("img_3.swc"), elsewhere.File("img_3.swc"), false));
    ASSERT_TRUE(std::filesystem::remove(g.dir.File("img_2.swc")));
    ASSERT_TRUE(std::filesystem::remove(g.dir.File("img_3.swc")));
    ASSERT_TRUE(std::filesystem::remove(g.dir.File("img_4.swc")));
    platform::RecordingPrompts prompts;
    ScriptedHost host;
    // Two folders for three missing files: img_2 and img_3 can be fetched, and the chooser opened
    // for img_4 is cancelled because the list is empty.
    host.folders = {elsewhere.path() + "/", elsewhere.path() + "/"};
    CModelOrientation run(g.model, &host);
    prompts.Answer(platform::PromptAnswer::Ok);  // 10042 for img_2
    prompts.Answer(platform::PromptAnswer::Ok);  // 10042 for img_3, found in that folder
    prompts.Answer(platform::PromptAnswer::Ok);  // 10042 for img_4
    prompts.Answer(platform::PromptAnswer::No);  // 10075: stop
    // The answer No to the last question ends the search with 0, yet the files copied before that
    // stay in the model folder.
    EXPECT_EQ(run.LocateImageCoordinateFiles(), 0);
    EXPECT_TRUE(platform::PathExists(g.dir.File("img_2.swc")));
    EXPECT_TRUE(g.model.m_changedSinceBackup);
    ASSERT_EQ(prompts.shown().size(), 4u);
    EXPECT_EQ(
        prompts.shown()[0].text,
        "'" + g.dir.path() + "/img_2.swc'\nFile not found. Please specify place of the file.");
    // img_3 is looked for in the model folder first, then in the folder reached before.
    EXPECT_EQ(
        prompts.shown()[1].text,
        "'" + g.dir.path() + "/img_3.swc'\nFile not found. Please specify place of the file.");
    EXPECT_EQ(host.chooserStarts[0], g.dir.path() + "/");
    // The second chooser opens where the first one ended, so files kept together need no new
    // search through the folders.
    EXPECT_EQ(host.chooserStarts[1], elsewhere.path() + "/");
    EXPECT_EQ(host.chooserTitles[0], "Specify Place - [ img_2.swc ]|img_2.swc");
    EXPECT_EQ(prompts.shown()[3].text,
              "Image 'img_4' can not be used.\nDo you continue processing?");
    EXPECT_EQ(prompts.shown()[3].buttons, platform::PromptButtons::YesNo);
}

TEST(OrientationRun, UndoRefusalAndInstrumentMethodRunNothing) {
    struct RefusingModel : CModelData {
        // Plays an undo state that could not be saved and notes which kinds were asked for. The
        // start value 0 would show that the call was not made.
        bool SaveUndoState(bool, int kinds, const std::string&, int) override {
            asked = kinds;
            return false;
        }
        int asked = 0;
    } model;
    CModelOrientation run(model);
    // Set to 0 so that the two checks below can tell a refused run, which leaves the mark alone,
    // from a started one.
    model.m_changedSinceBackup = 0;
    EXPECT_EQ(run.OnCalculateOrientation(1, 1, 1), 0);
    EXPECT_EQ(model.asked, 128);
    EXPECT_EQ(model.m_changedSinceBackup, 0);
    model.m_orientationMethod = kMethodInstrument;
    EXPECT_EQ(run.OnCalculateOrientation(1, 1, 0), 0);
    // The model is marked as modified even though the instrument method calculates nothing: the
    // mark is set before the method is looked at.
    EXPECT_EQ(model.m_changedSinceBackup, 1);
}

}  // namespace

namespace {

TEST(OrientationRun, RelativeMethodWithControlOrientsAndOpensTheRelativeReport) {
    GeneratedModel g;
    g.model.m_orientationMethod = kMethodRelative;
    platform::RecordingPrompts prompts;
    ScriptedHost host;
    CModelOrientation run(g.model, &host);
    // Started with the dialogs on, so the empty check list below means that no check was needed,
    // not that it was switched off.
    EXPECT_EQ(run.OnCalculateOrientation(1, 1, 0), 1);
    EXPECT_TRUE(host.checks.empty());  // control points found: no check dialog
    EXPECT_EQ(host.reports, std::vector<int>{kReportRelative});
    EXPECT_LT(g.CentreError(run), 0.01);
}

TEST(OrientationRun, TransformWithoutControlOffersToRegisterTheCalculatedPoints) {
    GeneratedModel g;
    platform::RecordingPrompts prompts;
    CModelOrientation run(g.model);
    // The method is left at the model's default. The run needs the control points of "GCP", so it
    // has to come before the layer is changed.
    ASSERT_EQ(run.OnCalculateOrientation(0, 0, 0), 1);
    // The points themselves are untouched; pointing the model to a layer without points has the
    // same effect as losing them.
    g.model.m_controlPointLayer = "Other";  // the transformation left no control point
    prompts.Answer(platform::PromptAnswer::No);
    run.RecheckOrientationAfterTransform(0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::YesNo);
    EXPECT_EQ(prompts.shown()[0].text.rfind("In order to continue using the orientation", 0), 0u);
    EXPECT_EQ(run.CountOrientedImages(), 4);  // No: the orientation stays as it was

    prompts.Clear();
    // The layer is still without control points, so the silence below is due to the method alone.
    g.model.m_orientationMethod = kMethodInstrument;
    run.RecheckOrientationAfterTransform(0);
    EXPECT_TRUE(prompts.shown().empty());
}

}  // namespace
