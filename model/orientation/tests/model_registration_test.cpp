// Registration of other models without windows: the list against the stations, the
// backsight azimuths, the tie-point run recovering a known transformation, the report file
// against one written out here, the names merged items take, the removal that gives the
// model back its arrays, and a source that cannot be read leaving the model as it was.
#include "model/orientation/model_registration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "exchange/station/station.h"
#include "image/raster/dib.h"
#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"

namespace {

constexpr double kRegTestPi = 3.141592653589793;

// Sets the name, layer and coordinates. Station, mark and the like keep what the CXYZ constructor
// gives them.
CXYZ RegPoint(const std::string& name, const std::string& layer, double x, double y, double z) {
    CXYZ p(x, y, z);
    p.name = name;
    p.layer = layer;
    return p;
}

// Pads the fixed-width columns of the expected report. n must not be negative: the cast would turn
// it into a huge length and the string constructor would throw.
std::string Spaces(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

// A model on disk in folder/title/: a camera Cam, images with coordinate and orientation
// files and thumbnails, pairs, points, lengths and a cloud with its side files.
struct SourceOnDisk {
    // The folder ends with a slash, so file names are appended to it directly.
    std::string folder, path;
};

// The title serves as folder name and as base name of the list files, so title ST gives ST/ST.swm,
// ST/ST.imagelist and so on. A length P1-P2 of 2.0 and a cloud SCAN01 are written even when images
// and points are empty, and tests with an empty source still get them.
SourceOnDisk WriteSource(const std::string& root, const std::string& title,
                         const std::vector<std::string>& images, const std::vector<CXYZ>& points) {
    SourceOnDisk s;
    s.folder = root + "/" + title + "/";
    std::filesystem::create_directories(s.folder);
    s.path = s.folder + title + ".swm";
    // The registration tests succeed with this one word as content, so what they merge comes from
    // the list files beside it.
    testsupport::WriteFileBytes(s.path, "model");
    CCamera camera;
    camera.name = "Cam";
    std::vector<CCamera> cameras{camera};
    EXPECT_TRUE(WriteCameraList(s.folder + title + ".cameralist", cameras));
    std::vector<std::string> cameraNames, imageNames;
    CDibList thumbnails;
    for (const std::string& image : images) {
        CDib dib;
        EXPECT_TRUE(dib.CreateImage(8, 6, 8, 0, true, 0));
        EXPECT_TRUE(dib.WriteBmp(s.folder + image + ".bmp"));
        CImage record;
        record.fileName = image + ".bmp";
        record.width = 8;
        record.height = 6;
        EXPECT_TRUE(record.WritePointFile(s.folder + image + ".swc"));
        record.center.Set(1.0, 2.0, 3.0);
        EXPECT_TRUE(record.WriteExtFile(s.folder + image + ".ext"));
        cameraNames.push_back("cam");  // another case: still the camera Cam
        // Runs parallel to cameraNames: entry i of one list belongs to entry i of the other, so
        // both must grow together.
        imageNames.push_back(image + ".bmp");
        thumbnails.AddTile(dib, image + ".bmp");
    }
    EXPECT_TRUE(WriteImageList(s.folder + title + ".imagelist", cameraNames, imageNames));
    EXPECT_TRUE(thumbnails.SaveToFile(s.folder + title + ".thumbnail"));
    // A pair needs two images. Without this check a source with fewer images would read past the
    // end of the vector.
    if (images.size() >= 2) {
        EXPECT_TRUE(WriteStereoPairList(s.folder + title + ".pairlist", {images[0]}, {images[1]}));
    }
    EXPECT_TRUE(WriteCsvPointList(s.folder + title + ".point", points));
    EXPECT_TRUE(WriteLengthList(s.folder + title + ".length", {CLength{"P1", "P2", 2.0, 0.01}}));
    // The content names its source, for example ST.cl3, so it can be told from the target's own
    // cloud of the same name.
    for (const char* ext : {".cl3", ".ix", ".ij", ".alg"})
        testsupport::WriteFileBytes(s.folder + "SCAN01" + ext, title + ext);
    // The cloud lies on layer 0 of the source, which is why it turns up on ST_0 after a merge
    // under station ST.
    EXPECT_TRUE(WritePtCldList(s.folder + title + ".cloudlist", {"SCAN01.cl3"}, {"0"}, {1}, {0}));
    return s;
}

// The target model is stocked to collide with the sources: layer 0, cameras Cam and Cam.1, and an
// image IMG01. Members are destroyed in reverse order, so the temporary folder outlives the model
// and the prompts.
class RegistrationTest : public ::testing::Test {
protected:
    RegistrationTest() {
        model.m_modelFolder = dir.path() + "/Target/";
        model.m_modelName = "Target";
        std::filesystem::create_directories(model.m_modelFolder);
        model.EnsureLayer("0");
        model.m_points.push_back(RegPoint("K1", "0", 1, 2, 3));
        CCamera cam;
        cam.name = "Cam";
        CCamera cam1;
        cam1.name = "Cam.1";
        model.m_cameras = {cam, cam1};
        CDib dib;
        dib.CreateImage(4, 4, 8, 0, true, 0);
        // The camera refers to its image by title without extension, while the image list holds
        // the file name. No IMG01.bmp is written to the target folder, so a clash over this name
        // comes from the list, not from the disk.
        model.m_cameras[0].strings.push_back("IMG01");
        model.m_imageList.AddTile(dib, "IMG01.bmp");
    }

    testsupport::TempDir dir;
    CModelData model;
    platform::RecordingPrompts prompts;
};

TEST(RegistrationAzimuth, BacksightAnglesOfTheFourQuartersAndTheRulesThatKeepTheGivenOne) {
    const CXYZ occupied = RegPoint("O", "0", 0, 0, 0);
    struct Case {
        double x, y, angle;
    };
    // The angles run clockwise from the Y axis, from 0 up to 360: an offset of (10, 0) gives 90
    // and (-10, 10) gives 315, not -45. The given angle 7 equals none of the expected ones, so
    // returning it unchanged would be noticed.
    for (const Case c : {Case{0, 10, 0}, Case{10, 0, 90}, Case{0, -10, 180}, Case{-10, 0, 270},
                         Case{10, 10, 45}, Case{-10, 10, 315}, Case{-10, -10, 225}})
        EXPECT_NEAR(BacksightAzimuth(occupied, RegPoint("B", "0", c.x, c.y, 0), 7.0), c.angle, 1e-9)
            << c.x << ", " << c.y;
    // Too close, or a point without a name: the angle read from the source stays.
    EXPECT_EQ(BacksightAzimuth(occupied, RegPoint("B", "0", 5e-5, 0, 0), 7.0), 7.0);
    // The name is required at both ends: here the backsight point lacks it, in the next line the
    // occupied point, although the two are 10 apart in both cases.
    EXPECT_EQ(BacksightAzimuth(occupied, RegPoint("", "0", 10, 0, 0), 7.0), 7.0);
    EXPECT_EQ(BacksightAzimuth(RegPoint("", "0", 0, 0, 0), RegPoint("B", "0", 0, 10, 0), 7.0), 7.0);
}

TEST_F(RegistrationTest, TheListAgainstTheStationsComparesPathsIgnoringCase) {
    CStation a;
    a.name = "A";
    a.modelPath = "sub/A.swm";  // relative to the model folder
    ASSERT_TRUE(model.m_stations.Add(a, -1));
    CStation b;
    b.name = "B";
    b.modelPath = "/elsewhere/B.swm";
    ASSERT_TRUE(model.m_stations.Add(b, -1));
    std::vector<std::string> add, remove;
    // The stored sub/A.swm is joined to the model folder before it is compared, so it equals the
    // full path SUB/a.swm. C has no station and must be added. B has a station but is not in the
    // list and must be removed.
    CompareRegisteredModels(model, {model.m_modelFolder + "SUB/a.swm", "/new/C.swm"}, add, remove);
    EXPECT_EQ(add, std::vector<std::string>{"/new/C.swm"});
    EXPECT_EQ(remove, std::vector<std::string>{"/elsewhere/B.swm"});
    // An unchanged list: nothing either way.
    CompareRegisteredModels(model, RegisteredModelPaths(model), add, remove);
    // Both vectors still held an entry from the first comparison, so this also shows that the call
    // empties its outputs.
    EXPECT_TRUE(add.empty());
    EXPECT_TRUE(remove.empty());
    // Station names of the same title count up.
    EXPECT_EQ(UniqueStationName(model.m_stations, "A"), "A_1");
    CStation a1;
    a1.name = "A_1";
    ASSERT_TRUE(model.m_stations.Add(a1, -1));
    // With A and A_1 taken the count goes on to 2. In the next line D is free and is returned
    // without a suffix.
    EXPECT_EQ(UniqueStationName(model.m_stations, "A"), "A_2");
    EXPECT_EQ(UniqueStationName(model.m_stations, "D"), "D");
}

TEST(RegistrationNames, CamerasImagesAndCloudsTakeTheFirstFreeName) {
    std::vector<CCamera> cameras(2);
    cameras[0].name = "Cam";
    cameras[1].name = "Cam.1";
    // The suffix counts from 1 up to the first free name: Cam and Cam.1 exist, so Cam.2 is the
    // result.
    EXPECT_EQ(MergedCameraName(cameras, "Cam"), "Cam.2");
    EXPECT_EQ(MergedCameraName(cameras, "Other"), "Other");
    CDibList images;
    CDib dib;
    dib.CreateImage(2, 2, 8, 0, true, 0);
    images.AddTile(dib, "sub/img01.jpg");
    // The stored entry is sub/img01.jpg, so folder, extension and case are left out of the
    // comparison. Copies share one folder, where the title has to be free.
    EXPECT_EQ(MergedImageTitle(images, "IMG01"), "IMG01.1");
    EXPECT_EQ(MergedImageTitle(images, "IMG02"), "IMG02");
    // The number at the end of the title is counted up and keeps its two digits, instead of
    // getting a suffix as cameras and images do.
    EXPECT_EQ(MergedCloudTitle({"SCAN01"}, "SCAN01"), "SCAN02");
    EXPECT_EQ(MergedCloudTitle({"SCAN01", "SCAN02"}, "SCAN01"), "SCAN03");
    // Cloud titles are compared with their case, unlike image titles: scan01 does not block
    // SCAN01.
    EXPECT_EQ(MergedCloudTitle({"scan01"}, "SCAN01"), "SCAN01");
    // A scanner's date-and-time title has too many digits to count up: it must still
    // come out free, never as the taken title that the copy would overwrite.
    EXPECT_EQ(MergedCloudTitle({"20261216223045"}, "20261216223045"), "20261216223045_1");
    // With the title and its _1 both taken, the suffix itself counts up to _2.
    EXPECT_EQ(MergedCloudTitle({"20261216223045", "20261216223045_1"}, "20261216223045"),
              "20261216223045_2");
}

TEST(RegistrationPoints, CollectingATieLayerFindsItsNamedPointsAndReportsADuplicate) {
    platform::RecordingPrompts prompts;
    const std::vector<CXYZ> points = {
        RegPoint("T1", "TiePoint", 0, 0, 0), RegPoint("", "TiePoint", 1, 1, 1),
        RegPoint("T2", "tiepoint", 2, 2, 2), RegPoint("T3", "TiePoint", 3, 3, 3)};
    std::vector<CXYZ> out;
    EXPECT_EQ(CollectLayerPoints(points, "TiePoint", out), 1);
    // T1 and T3 remain. The unnamed point is skipped, and T2 lies on tiepoint, which differs from
    // TiePoint in case and so counts as another layer.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].name, "T3");
    std::vector<CXYZ> twice = points;
    twice.push_back(RegPoint("T1", "TiePoint", 9, 9, 9));
    // Emptied by hand, so that the count checked below comes from the second call alone.
    out.clear();
    EXPECT_EQ(CollectLayerPoints(twice, "TiePoint", out), 0);
    // The duplicate is reported by the result 0, yet the list is filled with T1, T3 and the second
    // T1. A caller has to look at the result before using the points.
    EXPECT_EQ(out.size(), 3u);
    // One message in total: the first call, without a duplicate, showed none.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Point 'T1' already exists in layer 'TiePoint'. Please change layer or point name.");
}

// Source models made from the target's tie points by known rotations and shifts: the run
// finds each model's transformation again.
TEST(RegistrationTiePoints, TheRunRecoversTheTransformationOfEachSourceModel) {
    // A rigid transformation has six unknowns. Five points give 15 equations, and they are well
    // spread and not in one plane, so the solution is overdetermined and stable.
    const std::vector<CXYZ> target = {RegPoint("T1", "TiePoint", 1000.0, 2000.0, 50.0),
                                      RegPoint("T2", "TiePoint", 1040.0, 2003.0, 52.0),
                                      RegPoint("T3", "TiePoint", 1038.0, 2041.0, 49.0),
                                      RegPoint("T4", "TiePoint", 1002.0, 2037.0, 55.0),
                                      RegPoint("T5", "TiePoint", 1020.0, 2020.0, 61.0)};
    // The angles are in radians. The second model's third angle of -2.1 is about -120 degrees, so
    // the run has to cope with a large turn and not just with small corrections.
    struct Known {
        CWPK angles;
        CXYZ shift;
    };
    const std::vector<Known> known = {{CWPK(0.02, -0.03, 0.7), CXYZ(-1010.0, -2025.0, -40.0)},
                                      {CWPK(-0.01, 0.015, -2.1), CXYZ(-990.0, -1990.0, -55.0)}};
    std::vector<std::vector<CXYZ>> sources;
    for (const Known& k : known) {
        CRot r;
        r.FromAngles(kRotXYZ, k.angles);
        std::vector<CXYZ> pts;
        // For T1 and the first shift, the point before rotation is (1000 - 1010, 2000 - 2025, 50 -
        // 40) = (-10, -25, 10). The source coordinates are therefore small while those of the
        // target are large.
        for (const CXYZ& p : target) {
            // source = R (target + shift): the run must find target = R' source - shift.
            const CXYZ q = r.MultiplyPoint(CXYZ(p.x + k.shift.x, p.y + k.shift.y, p.z + k.shift.z));
            // The name is kept because tie points are matched between models by name. The
            // coordinates alone have nothing in common.
            pts.push_back(RegPoint(p.name, "TiePoint", q.x, q.y, q.z));
        }
        sources.push_back(pts);
    }
    CModelChain chain;
    BuildTiePointChain(target, {"/m/A.swm", "/n/B.swm"}, sources, chain);
    // ASSERT, since the loops below read the solution and would compare meaningless values after a
    // failed run.
    ASSERT_TRUE(SolveTiePointChain(chain));
    double worst = 0.0;
    for (size_t k = 0; k < sources.size(); ++k) {
        const CMdlSpace& m = chain.models[k];
        EXPECT_GT(m.oriented, 0);
        // The records are of the rigid kind, which does not solve for a scale, so it must stay at
        // 1 nearly to the last digit.
        EXPECT_NEAR(m.scale, 1.0, 1e-12);
        for (size_t i = 0; i < target.size(); ++i) {
            // A copy, because TransformByRecord overwrites the point it is given. The chain works
            // with coordinates reduced by its offset, so the offset has to be passed along to get
            // back to the target's own.
            CXYZ p = sources[k][i];
            ASSERT_TRUE(TransformByRecord(m, chain.offset, p));
            worst = std::max({worst, std::fabs(p.x - target[i].x), std::fabs(p.y - target[i].y),
                              std::fabs(p.z - target[i].z)});
        }
    }
    // The source points were computed without noise, so what is left is rounding and the end of
    // the iteration. The one figure covers both models, five points and three axes.
    EXPECT_LT(worst, 1e-6);
    std::cout << "largest coordinate error after the tie-point run: " << worst << std::endl;
    EXPECT_EQ(chain.models[0].constraint, kRegistrationTiePoints);
    EXPECT_EQ(chain.models[0].kind, CMdlSpace::kRigid);
}

// A chain set by hand, and the report of it written out here line by line.
TEST(RegistrationReport, TheReportFileEqualsTheOneWrittenByHand) {
    testsupport::TempDir dir;
    CModelChain chain;
    const CXYZ w(1.0, 1.0, 1.0);
    chain.SetControlPoints(
        {RegPoint("C1", "TiePoint", 10, 20, 5), RegPoint("C2", "TiePoint", 14, 20, 5)}, {w, w});
    CMdlSpace a;
    a.name = "A";
    a.constraint = kRegistrationTiePoints;
    a.kind = CMdlSpace::kRigid;
    // With an identity transformation the errors can be read off the coordinates: C1 is 0.002 off
    // in X and C2 is 0.004 off in Y. X9 is not a control point and can give tie residuals only.
    a.SetPoints({RegPoint("C1", "", 0.002, 0, 0), RegPoint("C2", "", 4, 0.004, 0),
                 RegPoint("X9", "", 7, 7, 7)},
                {w, w, w});
    // B takes over constraint and kind from A and then gets its own points. Its X9 lies 0.006
    // higher than A's, which gives the Z residuals.
    CMdlSpace b = a;
    b.name = "B";
    b.SetPoints({RegPoint("C1", "", 0, 0, 0), RegPoint("X9", "", 7, 7, 7.006)}, {w, w});
    // Has no points, and both constraint and kind are 0, which the report prints as Default.
    CMdlSpace c;
    c.name = "C";
    c.constraint = 0;
    c.kind = 0;
    chain.AddModel(a);
    chain.AddModel(b);
    chain.AddModel(c);
    chain.Prepare();  // reduces the control to C1: offset (10, 20, 5)
    // The flags are set by hand instead of running the solver, so the transformations stay at
    // identity and the residuals can be worked out on paper. C is left unsolved on purpose.
    chain.models[0].oriented = 1;
    chain.models[1].oriented = 1;
    // Supplies the means that tie residuals are measured against. C1 lies at X 0.002 in A and 0 in
    // B, so the residuals are 0.001 and -0.001. C2 is in A alone, has no partner, and leaves its
    // tie cells blank.
    chain.ComputeCommonPoints();
    const std::string path = dir.File("RegistrationResult.txt");
    ASSERT_TRUE(WriteRegistrationResult(chain, "Target", "m", path));

    // Coordinate columns are 15 characters wide and weight columns 10. The titles are padded to
    // the same widths, for example X[m] with 11 spaces.
    const std::string header = "\tPointName \tX[m]" + Spaces(11) + "\tY[m]" + Spaces(11) +
                               "\tZ[m]" + Spaces(11) + "\tWX" + Spaces(8) + "\tWY" + Spaces(8) +
                               "\tWZ" + Spaces(8) + "\n";
    const std::string weights = "\t    1.0000\t    1.0000\t    1.0000\n";
    // Three blank cells of the residual width, used where a point has no tie partner or is no
    // control point. A blank is not the same as a residual of 0.0000.
    const std::string empty = "\t" + Spaces(10) + "\t" + Spaces(10) + "\t" + Spaces(10);
    const std::string residualHeader =
        "\tPointName \tTIE DX[m] \tTIE DY[m] \tTIE DZ[m] \tGCP DX[m] \tGCP DY[m] \tGCP DZ[m] \n";
    // The error lines follow from the residuals. A's Z residuals 0 and -0.003 give sqrt(0.000009 /
    // 2) = 0.0021, and its control residuals 0.002 and 0 in X give 0.0014. The maximum is chosen
    // by size but keeps its sign, hence -0.0030. The positions at the end are the zero
    // translations plus the offset, (10, 20, 5), and the unsolved C gets its name alone.
    std::string expected =
        "////////////////////////////////////////////////////////\n"
        "//             Registration Result                    //\n"
        "////////////////////////////////////////////////////////\n"
        "\n"
        "Project Name\tTarget\n"
        "\n\n"
        "[ Control Points ]\n"
        "\n"
        "\tControl Points and Weights\n" +
        header + "\tC1        \t" + Spaces(8) + "10.0000\t" + Spaces(8) + "20.0000\t" + Spaces(9) +
        "5.0000" + weights + "\tC2        \t" + Spaces(8) + "14.0000\t" + Spaces(8) + "20.0000\t" +
        Spaces(9) + "5.0000" + weights +
        "\tNumber of Control Points\t2\n"
        "\n\n"
        "[ Model Parameters ]\n"
        "Model 1\n"
        "\tModel Name\tA\n"
        "\tConstraint Method\tTie Points\n"
        "\tTransformation Method\tWPKXYZ (3 angles and 3 translations)\n"
        "\n"
        "\tTie Points and Weights\n" +
        header + "\tC1        \t" + Spaces(9) + "0.0020\t" + Spaces(9) + "0.0000\t" + Spaces(9) +
        "0.0000" + weights + "\tC2        \t" + Spaces(9) + "4.0000\t" + Spaces(9) + "0.0040\t" +
        Spaces(9) + "0.0000" + weights + "\tX9        \t" + Spaces(9) + "7.0000\t" + Spaces(9) +
        "7.0000\t" + Spaces(9) + "7.0000" + weights +
        "Model 2\n"
        "\tModel Name\tB\n"
        "\tConstraint Method\tTie Points\n"
        "\tTransformation Method\tWPKXYZ (3 angles and 3 translations)\n"
        "\n"
        "\tTie Points and Weights\n" +
        header + "\tC1        \t" + Spaces(9) + "0.0000\t" + Spaces(9) + "0.0000\t" + Spaces(9) +
        "0.0000" + weights + "\tX9        \t" + Spaces(9) + "7.0000\t" + Spaces(9) + "7.0000\t" +
        Spaces(9) + "7.0060" + weights +
        "Model 3\n"
        "\tModel Name\tC\n"
        "\tConstraint Method\tDefault\n"
        "\tTransformation Method\tDefault\n"
        "\n"
        "\n"
        "[ Tie Point Residuals ]\n"
        // A: C1 and X9 lie in both models (means (0.001, 0, 0) and (7, 7, 7.003)); C1 and C2
        // are control points.
        "Model 1\n"
        "\tModel Name\tA\n"
        "\n"
        "\tTie Point Residuals\n" +
        residualHeader +
        "\tC1        \t    0.0010\t    0.0000\t    0.0000\t    0.0020\t    0.0000\t    0.0000\n" +
        "\tC2        " + empty + "\t    0.0000\t    0.0040\t    0.0000\n" +
        "\tX9        \t    0.0000\t    0.0000\t   -0.0030" + empty + "\n" +
        "\tRMS ERR[pixel]\t\t    0.0007\t    0.0000\t    0.0021\t    0.0014\t    0.0028\t    "
        "0.0000\n" +
        "\tMAX ERR[pixel]\t\t    0.0010\t    0.0000\t   -0.0030\t    0.0020\t    0.0040\t    "
        "0.0000\n" +
        "\tToal Tie Points\t3\n"
        "\tValid Tie Points\t2\n"
        "\tValid Ctrl Points\t2\n"
        "\n"
        "Model 2\n"
        "\tModel Name\tB\n"
        "\n"
        "\tTie Point Residuals\n" +
        residualHeader +
        "\tC1        \t   -0.0010\t    0.0000\t    0.0000\t    0.0000\t    0.0000\t    0.0000\n" +
        "\tX9        \t    0.0000\t    0.0000\t    0.0030" + empty + "\n" +
        "\tRMS ERR[pixel]\t\t    0.0007\t    0.0000\t    0.0021\t    0.0000\t    0.0000\t    "
        "0.0000\n" +
        "\tMAX ERR[pixel]\t\t   -0.0010\t    0.0000\t    0.0030\t    0.0000\t    0.0000\t    "
        "0.0000\n" +
        "\tToal Tie Points\t2\n"
        "\tValid Tie Points\t2\n"
        "\tValid Ctrl Points\t1\n"
        "\n"
        // C is not solved: no residuals, the three counts 0.
        "Model 3\n"
        "\tModel Name\tC\n"
        "\n"
        "\tToal Tie Points\t0\n"
        "\tValid Tie Points\t0\n"
        "\tValid Ctrl Points\t0\n"
        "\n"
        "\n"
        "[ Transformation Parameters ]\n"
        "\n"
        "\tModelName \tScale     \tOmega[deg]\tPhi[deg]  \tKappa[deg]\tXo[m]" +
        Spaces(10) + "\tYo[m]" + Spaces(10) + "\tZo[m]" + Spaces(10) + "\n" +
        "\tA         \t    1.0000\t     0.000\t     0.000\t     0.000\t" + Spaces(8) + "10.0000\t" +
        Spaces(8) + "20.0000\t" + Spaces(9) + "5.0000\n" +
        "\tB         \t    1.0000\t     0.000\t     0.000\t     0.000\t" + Spaces(8) + "10.0000\t" +
        Spaces(8) + "20.0000\t" + Spaces(9) + "5.0000\n" + "\tC         \n";
    // The report on disk ends its lines with carriage return and line feed and is compared byte by
    // byte, so the expected text is converted before the comparison.
    std::string crlf;
    for (char ch : expected) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), crlf);
    // No model, no file.
    CModelChain none;
    // Without a model the function must fail before it creates the file, so that no empty report
    // is left behind.
    EXPECT_FALSE(WriteRegistrationResult(none, "Target", "m", dir.File("none.txt")));
    EXPECT_FALSE(platform::PathExists(dir.File("none.txt")));
}

TEST_F(RegistrationTest, MergingRenamesCamerasImagesPairsAndCloudsAndRemovalGivesTheModelBack) {
    // IMG01 clashes with the target's image and IMG02 does not, so both ways of naming are
    // covered. The second point has no name and lies on a layer of its own.
    const SourceOnDisk a =
        WriteSource(dir.path(), "ST", {"IMG01", "IMG02"},
                    {RegPoint("P1", "0", 1, 1, 1), RegPoint("", "walls", 2, 2, 2)});
    // The model already has a cloud SCAN01 of its own.
    testsupport::WriteFileBytes(model.m_modelFolder + "SCAN01.cl3", "own");
    // Taken before the merge, as the state the removal has to return to.
    const std::vector<CXYZ> pointsBefore = model.m_points;
    const size_t layersBefore = model.m_layers.size();

    std::vector<CRegistrationSource::Cloud> clouds;
    CRegistrationCounts counts;
    ASSERT_TRUE(RegisterModelsWithoutTransformation(model, {a.path}, counts, &clouds));
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.removed, 0);
    EXPECT_EQ(RegistrationCompletionText(counts),
              "1 models have been registered.\n0 models have been removed.");
    // Stations are numbered from 1, and the same number tags the merged points and images. A
    // number without a station gives a null pointer.
    const CStation* station = model.m_stations.GetStation(1);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->name, "ST");
    EXPECT_EQ(station->modelPath, a.path);  // outside the model folder: kept whole
    // Camera Cam into Cam and Cam.1; IMG01 beside IMG01 becomes IMG01.1 with its files and
    // its pair.
    ASSERT_EQ(model.m_cameras.size(), 3u);
    EXPECT_EQ(model.m_cameras[2].name, "Cam.2");
    // The list holds the new titles, so the camera still finds its renamed image. The source's
    // image list says cam, and its images reach camera Cam all the same.
    EXPECT_EQ(model.m_cameras[2].strings, (std::vector<std::string>{"IMG01.1", "IMG02"}));
    for (const char* f : {"IMG01.1.bmp", "IMG01.1.swc", "IMG01.1.ext", "IMG02.bmp"})
        EXPECT_TRUE(platform::IsFile(model.m_modelFolder + f)) << f;
    ASSERT_EQ(model.m_imageList.GetCount(), 3);
    // Index 1 is the first merged image, after the target's own at 0. Its mark is the number of
    // the station it came with, which the removal needs to tell it from the model's own images.
    EXPECT_EQ(model.m_imageList.GetMark(1), 1);
    // Pairs refer to images by title, so the renaming of IMG01 has to be carried into them.
    // Otherwise the pair would point at the target's own IMG01.
    EXPECT_EQ(model.m_pairLeftNames, std::vector<std::string>{"IMG01.1"});
    EXPECT_EQ(model.m_pairRightNames, std::vector<std::string>{"IMG02"});
    // Points on prefixed layers, tagged; lengths unscaled without a transformation.
    ASSERT_EQ(model.m_points.size(), 3u);
    // Index 0 is the target's own K1. The prefix is the station's name and an underscore, which
    // keeps the source's layer 0 apart from the target's.
    EXPECT_EQ(model.m_points[1].layer, "ST_0");
    EXPECT_EQ(model.m_points[2].layer, "ST_walls");
    EXPECT_EQ(model.m_points[2].station, 1);
    EXPECT_NE(model.FindLayer("ST_walls"), nullptr);
    ASSERT_EQ(model.m_knownLengths.size(), 1u);
    EXPECT_EQ(model.m_knownLengths[0].distance, 2.0);
    // SCAN01 beside the model's own SCAN01 comes in as SCAN02 with its side files; the
    // model's file is untouched.
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_EQ(clouds[0].file, model.m_modelFolder + "SCAN02.cl3");
    // The cloud list given to the call receives the new file and the prefixed layer of each merged
    // cloud.
    EXPECT_EQ(clouds[0].layer, "ST_0");
    for (const char* f : {"SCAN02.ix", "SCAN02.ij", "SCAN02.alg"})
        EXPECT_TRUE(platform::IsFile(model.m_modelFolder + f)) << f;
    EXPECT_EQ(testsupport::ReadFileBytes(model.m_modelFolder + "SCAN01.cl3"), "own");

    // Taking it off the list: the arrays as they were, the files stay.
    std::vector<std::string> add, remove;
    // The comparison changes nothing in the model. The list passed in is the complete wanted set,
    // so an empty one means that each registered model has to go.
    CompareRegisteredModels(model, {}, add, remove);
    ASSERT_EQ(remove.size(), 1u);
    ASSERT_TRUE(RegisterModelsWithoutTransformation(model, {}, counts, &clouds));
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(counts.removed, 1);
    // The fixture's single point is left, since the two merged ones carried the station's number.
    EXPECT_EQ(model.m_points.size(), pointsBefore.size());
    EXPECT_EQ(model.m_cameras.size(), 2u);
    EXPECT_EQ(model.m_imageList.GetCount(), 1);
    EXPECT_TRUE(model.m_pairLeftNames.empty());
    // ST_0 and ST_walls are gone again, leaving the number of layers counted before the merge.
    EXPECT_EQ(model.m_layers.size(), layersBefore);
    EXPECT_EQ(model.m_stations.GetStation(1), nullptr);
    EXPECT_TRUE(platform::IsFile(model.m_modelFolder + "IMG01.1.bmp"));
    // An unchanged list: 0 and 0.
    ASSERT_TRUE(RegisterModelsWithoutTransformation(model, {}, counts, &clouds));
    // The counts object still held one removal, so the zeros also show that each run starts
    // counting afresh.
    EXPECT_EQ(RegistrationCompletionText(counts),
              "0 models have been registered.\n0 models have been removed.");
}

TEST_F(RegistrationTest, TinsComeInOnTheStationsLayerWithTheirTexturesRenamed) {
    // No images and no points, so the merged layer ST_0 is tested with the TINs in mind.
    const SourceOnDisk a = WriteSource(dir.path(), "ST", {}, {});
    {
        CModelData source;
        source.m_modelFolder = a.folder;
        source.m_modelName = "ST";
        // Two equal triangles at heights 0 and 1, both on layer 0, so that they need different
        // names.
        for (int k = 0; k < 2; ++k) {
            auto tin = std::make_unique<CTin>();
            tin->AddPoint(0, 0, k);
            tin->AddPoint(1, 0, k);
            tin->AddPoint(0, 1, k);
            tin->AddTriangle(0, 1, 2);
            tin->layer = "0";
            // The free name depends on the TINs already in the model, so each one has to be pushed
            // before the next name is asked for. This gives 0.0001 and 0.0002.
            tin->name = source.MakeUniqueTinName("0");
            source.m_tins.push_back(std::move(tin));
        }
        ASSERT_TRUE(source.SaveTins(source.ModelFilePath(".tinlist")));
        std::filesystem::create_directories(a.folder + "texture");
        // A texture belongs to its TIN by file name alone. The two contents differ, so exchanged
        // textures would be noticed.
        testsupport::WriteFileBytes(a.folder + "texture/0.0001.jpg", "first");
        testsupport::WriteFileBytes(a.folder + "texture/0.0002.jpg", "second");
    }
    CRegistrationCounts counts;
    // The cloud list may be null, even though this source does contain a cloud.
    ASSERT_TRUE(RegisterModelsWithoutTransformation(model, {a.path}, counts, nullptr));
    ASSERT_EQ(model.m_tins.size(), 2u);
    EXPECT_EQ(model.m_tins[0]->layer, "ST_0");
    // The TIN's name gets the same prefix as its layer, and the texture file has to follow:
    // 0.0001.jpg becomes ST_0.0001.jpg. If one were renamed without the other, the TIN would lose
    // its texture.
    EXPECT_EQ(model.m_tins[0]->name, "ST_0.0001");
    EXPECT_EQ(model.m_tins[1]->name, "ST_0.0002");
    EXPECT_EQ(testsupport::ReadFileBytes(model.m_modelFolder + "texture/ST_0.0001.jpg"), "first");
    EXPECT_EQ(testsupport::ReadFileBytes(model.m_modelFolder + "texture/ST_0.0002.jpg"), "second");
    // Taken off the list, the TINs go with their layer; the texture files stay.
    ASSERT_TRUE(RegisterModelsWithoutTransformation(model, {}, counts, nullptr));
    EXPECT_TRUE(model.m_tins.empty());
    EXPECT_EQ(model.FindLayer("ST_0"), nullptr);
    EXPECT_TRUE(platform::IsFile(model.m_modelFolder + "texture/ST_0.0001.jpg"));
}

TEST_F(RegistrationTest, ASourceThatCannotBeReadLeavesTheModelAsItWas) {
    // The damaged source is placed between two readable ones. A comes before it, so anything of A
    // left in the model would show a merge that was started too early.
    const SourceOnDisk a = WriteSource(dir.path(), "A", {"IMG05"}, {RegPoint("P1", "0", 1, 1, 1)});
    const SourceOnDisk b = WriteSource(dir.path(), "B", {"IMG06"}, {RegPoint("P2", "0", 1, 1, 1)});
    const SourceOnDisk c = WriteSource(dir.path(), "C", {"IMG07"}, {RegPoint("P3", "0", 1, 1, 1)});
    // The second source's image list is damaged.
    testsupport::WriteFileBytes(b.folder + "B.imagelist", "NOT A LIST\r\n");
    CRegistrationCounts counts;
    EXPECT_FALSE(
        RegisterModelsWithoutTransformation(model, {a.path, b.path, c.path}, counts, nullptr));
    // One message for the whole run, naming the damaged file with its full path.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + b.folder + "B.imagelist'\nFailed to read file.");
    // These are the fixture's own counts: one point, two cameras and one image.
    EXPECT_EQ(model.m_points.size(), 1u);
    EXPECT_EQ(model.m_cameras.size(), 2u);
    EXPECT_EQ(model.m_imageList.GetCount(), 1);
    EXPECT_EQ(model.m_stations.GetStation(1), nullptr);
    // Not even a file of the readable source A has been copied, so a failure leaves nothing to
    // clean up in the model folder.
    EXPECT_FALSE(platform::IsFile(model.m_modelFolder + "IMG05.bmp"));
}

TEST_F(RegistrationTest, ATransformationMovesAllButTheInstrumentsPointsAndScalesLengths) {
    const SourceOnDisk a = WriteSource(
        dir.path(), "S", {},
        {RegPoint("OCC", "0", 5, 5, 0), RegPoint("P1", "0", 1, 0, 0), RegPoint("", "0", 0, 1, 0)});
    CRegistrationSource source;
    std::string failed;
    // Reading is a step of its own and leaves the target alone. On failure the third argument is
    // shown with the assertion.
    ASSERT_TRUE(ReadRegistrationSource(a.path, source, failed)) << failed;
    CMdlSpace record;
    record.name = "S";
    record.path = a.path;
    record.scale = 2.0;
    record.rotation.FromAngles(kRotXYZ, CWPK(0, 0, kRegTestPi / 2));
    // The record is filled by hand here, so its inverse has to be kept in step with the rotation.
    // For a rotation matrix the transpose is the inverse.
    record.inverseRotation = record.rotation;
    record.inverseRotation.Transpose();
    record.translation.Set(10, 0, 0);
    record.oriented = 1;
    // Carries the name of the source's OCC but other coordinates, (0, 0, 0) instead of (5, 5, 0).
    // The point is thus recognised as the instrument's by its name, not by its position.
    record.stationPoint = RegPoint("OCC", "0", 0, 0, 0);
    CStation station;
    station.name = "S";
    ASSERT_TRUE(model.m_stations.Add(station, -1));
    // A copy that differs from the good record in the solved flag alone, so the refusal below can
    // have no other cause.
    CMdlSpace unsolved = record;
    unsolved.oriented = 0;
    EXPECT_FALSE(MergeRegistrationSource(model, source, 1, true, unsolved, unsolved,
                                         CXYZ(100, 0, 0), nullptr));
    ASSERT_TRUE(
        MergeRegistrationSource(model, source, 1, true, record, record, CXYZ(100, 0, 0), nullptr));
    // The target's K1 and the three source points. The count also proves that the refused call
    // before had added nothing.
    ASSERT_EQ(model.m_points.size(), 4u);
    EXPECT_EQ(model.m_points[1].x, 5.0);  // the occupied point stays
    CXYZ expected(1, 0, 0);
    ASSERT_TRUE(TransformByRecord(record, CXYZ(100, 0, 0), expected));
    EXPECT_NEAR(model.m_points[2].x, expected.x, 1e-9);
    EXPECT_NEAR(model.m_points[2].y, expected.y, 1e-9);
    // P1 (1, 0, 0) is scaled by 2 and turned a quarter, which puts it at X 0 and Y 2 or -2.
    // Translation 10 and offset 100 then give X 110. The sign of Y depends on the sense of
    // rotation, so its size is compared.
    EXPECT_NEAR(expected.x, 110.0, 1e-9);
    EXPECT_NEAR(std::fabs(expected.y), 2.0, 1e-9);
    // The unnamed point started at X 0, so any other value shows that it was moved. Without a name
    // it cannot be taken for the instrument's point.
    EXPECT_NE(model.m_points[3].x, 0.0);  // an unnamed point always moves
    ASSERT_EQ(model.m_knownLengths.size(), 1u);
    // The source's length of 2.0 times the scale 2. Rotation and shift leave a length unchanged.
    EXPECT_EQ(model.m_knownLengths[0].distance, 4.0);
}

}  // namespace

namespace {

TEST(RegistrationPage, TransformationRowsGiveAnglesAndThePositionOfSolvedModelsOnly) {
    CModelChain chain;
    CMdlSpace a;
    a.name = "A";
    a.rotation.FromAngles(kRotXYZ, CWPK(0, 0, kRegTestPi / 2));
    a.translation.Set(1, 2, 3);
    // The position shown is offset plus translation minus centre: X is 100 + 1 - 0.5 = 100.5, Y is
    // 200 + 2 - 0 = 202 and Z is 0 + 3 - 0 = 3.
    a.centre.Set(0.5, 0, 0);
    a.oriented = 1;
    CMdlSpace b;
    b.name = "B";
    chain.AddModel(a);
    chain.AddModel(b);
    chain.offset.Set(100, 200, 0);
    using Rows = std::vector<std::vector<std::string>>;
    const Rows rows = RegistrationTransformRows(chain, false);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 7u);
    EXPECT_EQ(rows[0][0], "A");
    EXPECT_EQ(rows[0][1], "    0.0000");
    EXPECT_EQ(rows[0][2], "    0.0000");
    // The angle is shown in degrees. Its sign depends on the sense of rotation, so the size is
    // compared, and the rounding to four decimals in the text makes an exact comparison possible.
    EXPECT_EQ(std::fabs(std::stod(rows[0][3])), 90.0);
    EXPECT_EQ(rows[0][4], "  100.5000");
    EXPECT_EQ(rows[0][5], "  202.0000");
    EXPECT_EQ(rows[0][6], "    3.0000");
    // An unsolved model gives a row of one cell, not seven. Code that reads further columns has to
    // look at the row's length first.
    EXPECT_EQ(rows[1], std::vector<std::string>{"B"});
    // Surveying order: X and Y exchanged.
    const Rows surveying = RegistrationTransformRows(chain, true);
    // The swap concerns the two position columns. The chain itself is unchanged, as both calls
    // read the same one.
    EXPECT_EQ(surveying[0][4], "  202.0000");
    EXPECT_EQ(surveying[0][5], "  100.5000");
}

}  // namespace

namespace {

// A source measured from a station over S1 sighting B1 straight north (its list says 99
// degrees, which the points overrule) is set up over the model's OCC, 30 degrees further
// round, with another instrument height: the run turns and shifts it onto the model.
TEST_F(RegistrationTest, AnOccupationRunTurnsAndShiftsTheSourceOntoTheModel) {
    // From S1 to B1 the offset is (0, 10), which is azimuth 0. The point P lies (5, 5, 2) from S1.
    const CXYZ s1 = RegPoint("S1", "0", 10, 20, 5), b1 = RegPoint("B1", "0", 10, 30, 5);
    const CXYZ p = RegPoint("P", "0", 15, 25, 7);
    const SourceOnDisk a = WriteSource(dir.path(), "A", {}, {s1, b1, p});
    CStationList sourceStations;
    CStation first;
    first.name = "A";
    first.occupiedPoint = s1;
    first.backsightPoint = b1;
    first.instrumentOffsetPoint.Set(0, 0, 1.5);
    first.backsightAngle = 99.0;
    ASSERT_TRUE(sourceStations.Add(first, -1));
    // The station list is found beside the model under the model's title, like its other lists.
    ASSERT_TRUE(sourceStations.Write(a.folder + "A.stationlist"));
    // A second source without a station list keeps the defaults.
    const SourceOnDisk b = WriteSource(dir.path(), "B", {}, {RegPoint("Q", "0", 1, 1, 1)});

    // Added last on purpose, since the working records below take it with back().
    model.m_points.push_back(RegPoint("OCC", "0", 100, 200, 50));
    CModelChain chain;
    BuildOccBsChain(model.m_points, {a.path, b.path}, chain);
    ASSERT_EQ(chain.models.size(), 2u);
    EXPECT_EQ(chain.controlPoints.size(), 2u);  // every point of the model
    // The chain keeps two sets of records: sourceModels says how a source was measured, models
    // says where it is to be set up. This set must keep the values read from the source.
    const CMdlSpace& read = chain.sourceModels[0];
    EXPECT_EQ(read.constraint, kRegistrationOccBs);
    EXPECT_EQ(read.kind, CMdlSpace::kLevelRigid);
    EXPECT_EQ(read.stationPoint.name, "S1");
    // A mark of 1 says that a station point is present. The second source, without a station list,
    // has 0 here.
    EXPECT_EQ(read.stationPoint.mark, 1);
    EXPECT_EQ(read.instrumentOffset.z, 1.5);
    EXPECT_EQ(read.backsightAngle, 0.0);
    const CMdlSpace& none = chain.sourceModels[1];
    EXPECT_EQ(none.stationPoint.mark, 0);
    EXPECT_EQ(none.backsightPoint.y, 1.0);
    EXPECT_EQ(none.backsightAngle, 0.0);

    // What the OCC/BS Settings give the working records.
    for (CMdlSpace& m : chain.models) {
        m.stationPoint = model.m_points.back();
        m.stationPoint.mark = 1;
        m.instrumentOffset.Set(0, 0, 1.2);
        // The backsight point is emptied, so the new direction rests on the 30 degrees alone.
        m.backsightPoint = CXYZ();
        m.backsightAngle = 30.0;
    }
    ASSERT_TRUE(SolveOccupationBacksight(chain));
    std::vector<CMdlSpace> records, sourceRecords;
    // Gives the working and the source records in the same order, so that entry i of both belongs
    // to the same model.
    SolvedChainRecords(chain, records, sourceRecords);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[0].stationPoint.x, 100.0, 1e-12);  // back in the model's coordinates
    CRegistrationCounts counts;
    std::vector<CRegistrationSource::Cloud> clouds;
    // Both sets are needed to merge: the source record tells which point the instrument stood on,
    // the solved one how the remaining points move.
    ASSERT_TRUE(CommitRegistration(model, {}, sourceRecords, records, true, chain.offset, true,
                                   counts, &clouds));
    EXPECT_EQ(counts.added, 2);

    // P relative to the instrument (5, 5, 0.5), turned 30 degrees clockwise.
    const double c = std::cos(kRegTestPi / 6), s = std::sin(kRegTestPi / 6);
    // Height 2 above S1 less the instrument height 1.5 gives 0.5. Turned by 30 degrees, (5, 5)
    // becomes (4.330 + 2.5, -2.5 + 4.330) = (6.830, 1.830). Added to OCC and the new instrument
    // height 1.2, P comes to about (106.830, 201.830, 51.7).
    const CXYZ expected(100 + 5 * c + 5 * s, 200 - 5 * s + 5 * c, 50 + 1.2 + 0.5);
    // Starts below zero so that a missing P is noticed: worst would stay at -1 and fail the check
    // for at least 0, although it would pass the upper limit.
    double worst = -1.0;
    for (const CXYZ& q : model.m_points) {
        if (q.name == "P") {
            EXPECT_EQ(q.layer, "A_0");
            worst = std::max({std::fabs(q.x - expected.x), std::fabs(q.y - expected.y),
                              std::fabs(q.z - expected.z)});
        }
        if (q.name == "S1") {  // the instrument's own point is kept as measured
            EXPECT_EQ(q.x, 10.0);
        }
    }
    EXPECT_GE(worst, 0.0);
    EXPECT_LT(worst, 1e-9);
    const CStation* station = model.m_stations.GetStation(1);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->type, 1);
    // The station's occupied point has the position of OCC but lies on the prefixed layer,
    // although OCC itself is on layer 0.
    EXPECT_EQ(station->occupiedPoint.layer, "A_0");
    EXPECT_NEAR(station->occupiedPoint.y, 200.0, 1e-12);
    // The station's own shift: where the source's origin lies in the model.
    CXYZ origin(0, 0, 0);
    ASSERT_TRUE(TransformByRecord(records[0], chain.offset, origin));
    EXPECT_NEAR(station->translation.x, origin.x, 1e-9);
    EXPECT_NEAR(station->translation.y, origin.y, 1e-9);
    EXPECT_NEAR(station->translation.z, origin.z, 1e-9);
    // The record's translation holds for the chain's reduced coordinates, so it differs from the
    // origin's place in the model by more than a metre. Storing it in the station unchanged would
    // fail the checks above.
    EXPECT_GT(std::fabs(origin.x - records[0].translation.x), 1.0);
    // Each merged cloud knows the record that moves it.
    ASSERT_EQ(clouds.size(), 2u);
    // The index counts from 0 and follows the order of the sources, so it can be used on the
    // solved records directly.
    EXPECT_EQ(clouds[0].record, 0);
    EXPECT_EQ(clouds[1].record, 1);
}

// Two models tied by four points, one of them with a point only it holds: the page rows
// count the valid residuals, leave the control cells empty without control, and exchange
// X and Y in the surveying order.
TEST(RegistrationPage, TiePointRowsCountValidResidualsAndFollowTheSurveyingOrder) {
    const std::vector<CXYZ> a = {
        RegPoint("T1", "TiePoint", 0, 0, 0), RegPoint("T2", "TiePoint", 10, 0, 0),
        RegPoint("T3", "TiePoint", 10, 10, 1), RegPoint("T4", "TiePoint", 0, 10, 2)};
    std::vector<CXYZ> b;
    // B is A shifted by (5, -3, 1), with T3 a further 0.02 off in X. Without that error every
    // residual would vanish and the swap of X and Y could not be seen.
    for (const CXYZ& p : a)
        b.push_back(RegPoint(p.name, "TiePoint", p.x + 5.0 + (p.name == "T3" ? 0.02 : 0.0),
                             p.y - 3.0, p.z + 1.0));
    b.push_back(RegPoint("T9", "TiePoint", 50, 50, 50));
    CModelChain chain;
    // No control points are given, so the two models are tied to each other alone.
    BuildTiePointChain({}, {"/m/A.swm", "/m/B.swm"}, {a, b}, chain);
    ASSERT_TRUE(SolveTiePointChain(chain));
    const auto rows = RegistrationTieRows(chain, false);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 9u);
    EXPECT_EQ(rows[1][0], "B");
    // T1 to T4 are held by both models and count as valid. B's fifth point T9 has no partner and
    // is left out.
    EXPECT_EQ(rows[1][1], "4");
    EXPECT_EQ(rows[1][5], "0");
    // Without control the count is a 0 but the cells for the residuals are blank, so they cannot
    // be taken for a perfect fit.
    EXPECT_EQ(rows[1][6], "");
    EXPECT_NE(rows[1][2], "");
    const auto swapped = RegistrationTieRows(chain, true);
    EXPECT_EQ(swapped[1][2], rows[1][3]);
    EXPECT_EQ(swapped[1][3], rows[1][2]);

    const auto points = RegistrationTiePointRows(chain, 1, false);
    // B's points are listed in full, in their own order, so T9 has a row even though it has no
    // residuals.
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[4][0], "T9");
    EXPECT_EQ(points[4][1], "");  // only this model holds it
    EXPECT_NE(points[2][1], "");
    // The chain has two models, so index 7 is out of range and gives an empty table instead of an
    // access past the end.
    EXPECT_TRUE(RegistrationTiePointRows(chain, 7, false).empty());
}

}  // namespace
