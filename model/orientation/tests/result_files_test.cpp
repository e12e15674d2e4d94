// The result files against files written by hand: a small orientation whose residuals are
// exact binary fractions, so the grades at exactly 1.00 and 2.00 pixels are tested as such.
#include <gtest/gtest.h>

#include <string>

#include "image/raster/dib.h"
#include "model/data/model_data.h"
#include "model/orientation/model_orientation.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

// Camera: f 50 mm, principal point (12.5, 6.25) mm, pixels of 0.125 mm, 200 x 100 pixels.
// Both images look straight down from 10 m above the first control point, so a point at
// the origin projects to photo (0, 0) and the tie point 1 m east of it to (5, 0).
struct Fixture {
    // The reports are expected in m_modelFolder, here the temporary folder. The second tile is
    // titled IMGB.jpg while the orientations call the image imgB, so the grade checks also show
    // that titles match regardless of case. The 4 x 4 tiles do not affect the reports, which print
    // the 200 x 100 of each CImage.
    explicit Fixture(int unit = 0) : model(Settings(unit)) {
        model.m_modelFolder = dir.path() + "/";
        model.m_modelName = "Hand";
        model.m_controlPointLayer = "GCP";
        CDib tile;
        tile.CreateImage(4, 4, 24, 0, false, 0);
        model.m_imageList.AddTile(tile, "imgA.jpg");
        model.m_imageList.AddTile(tile, "IMGB.jpg");
    }
    // Static because the constructor's initialiser list calls it before model exists. Unit 0 goes
    // with [m] headings in the bundle file, unit 2 with [ft].
    static CModelSettings Settings(int unit) {
        CModelSettings s;
        s.unit = unit;
        return s;
    }

    static CImage Image(const std::string& title, const CXYZ& pixel) {
        CImage image;
        image.name = title;
        image.fileName = title + ".jpg";
        image.width = 200;
        image.height = 100;
        image.imagePoints.push_back(pixel);
        return image;
    }

    // Orients both images, gives the object points their coordinates (thousandths,
    // reduced) and sizes the DLT records.
    void Orient(COrientation& o) {
        // Centres are in reduced thousandths with the first control point as origin: 10000 is 10 m
        // above C1, which the bundle report prints as (1, 2, 10) because C1 lies at (1, 2, 0).
        // BuildAllDlt comes after the loop so that it sees the oriented images.
        for (CImage& image : o.images) {
            image.oriented = 1;
            image.center.Set(0, 0, 10000);
        }
        o.BuildAllDlt();
    }

    testsupport::TempDir dir;
    CModelData model;
};

// Pixel (100, 50) is the principal point: 100 * 0.125 = 12.5 and 50 * 0.125 = 6.25. One pixel to
// the right of it is 0.125 mm in the photo. These values are exact in binary, so the residuals
// come out without rounding; a resolution such as 0.1 would lose that.
CCamera HandCamera() {
    CCamera camera;
    camera.name = "CamA";
    camera.focalLength = 50.0;
    camera.principalPoint.Set(12.5, 6.25, 0);
    camera.resolution.Set(0.125, 0.125, 0);
    return camera;
}

CXYZ Named(const std::string& name, double x, double y, double z) {
    CXYZ p(x, y, z);
    p.name = name;
    return p;
}

// The camera and image sections both files write for HandCamera and the images imgA and
// imgB of 200 x 100 pixels.
const std::string kCameraAndImageSections =
    "[ Camera Parameters ]\r\n"
    "\r\n"
    "Number of Cameras\t1\r\n"
    "\r\n"
    "Camera 1\r\n"
    "\tCamera Name              \tCamA\r\n"
    "\tCameraType               \tDigital Camera      \r\n"
    "\tFocal Length [mm]        \t50.000000\r\n"
    "\tx of Principal Point [mm]\t12.500000\r\n"
    "\ty of Principal Point [mm]\t6.250000\r\n"
    "\r\n"
    "\r\n"
    "[ Image Parameters ]\r\n"
    "\r\n"
    "Number of Images\t2\r\n"
    "\r\n"
    "Image 1\r\n"
    "\tImage Name          \timgA\r\n"
    "\tWidth [pixels]      \t200\r\n"
    "\tHeight [pixels]     \t100\r\n"
    "\tx Resolution [mm]   \t0.125000\r\n"
    "\ty Resolution [mm]   \t0.125000\r\n"
    "\tCamera Name         \tCamA\r\n"
    "\r\n"
    "Image 2\r\n"
    "\tImage Name          \timgB\r\n"
    "\tWidth [pixels]      \t200\r\n"
    "\tHeight [pixels]     \t100\r\n"
    "\tx Resolution [mm]   \t0.125000\r\n"
    "\ty Resolution [mm]   \t0.125000\r\n"
    "\tCamera Name         \tCamA\r\n"
    "\r\n"
    "\r\n";

// The test calls no adjustment: orientation, object points and marks are set by hand, so the
// report can be checked on paper. UpdateAll has to come first, because the coordinates below go
// into the point list it leaves behind.
TEST(ResultFiles, BundleFileMatchesTheHandWrittenFileAndGradesAtOneAndTwoPixels) {
    Fixture f;
    COrientation o;
    o.name = "Hand";
    o.AddCamera(HandCamera());
    // Photo (0.125, 0): 1 pixel right of C1's projection; photo (5.25, 0): 2 pixels right
    // of T1's.
    o.AddImage(0, Fixture::Image("imgA", Named("C1", 101, 50, 0)));
    // 142 * 0.125 - 12.5 = 5.25 mm, while T1, 1 m east, projects to 50 * 1000 / 10000 = 5 mm. The
    // 0.25 mm between them is 2 pixels of 0.125 mm.
    o.AddImage(0, Fixture::Image("imgB", Named("T1", 142, 50, 0)));
    // Control points are given in metres, and 1000 takes them to the thousandths used by the
    // object points. C2 appears in no image, so it can enter the point list from here only.
    o.SetControlPoints({Named("C1", 1, 2, 0), Named("C2", 1, 3, 0)}, CXYZ(0.005, 0.005, 0.01),
                       1000);
    o.AddLength(CLength{"C1", "T1", 1.0, 0.002}, 1000);
    ASSERT_TRUE(o.UpdateAll());
    f.Orient(o);
    ASSERT_EQ(o.points.size(), 3u);  // C1, T1 from the images, then C2
    o.points[0].Set(0, 0, 0);
    o.points[1].Set(1000, 0, 0);
    // Reduced by C1, C2's target is (0, 1000, 0), so these values print as 3.0020 and -0.0010 with
    // residuals 0.0020 and -0.0010. Over the two control points the deviation is sqrt(0.002^2 / 2)
    // = 0.0014 in Y and 0.0007 in Z: the sum is divided by the count, not by the count less one.
    o.points[2].Set(0, 1002, -1);  // C2 misses its control point by (0, 2, -1) mm
    for (CXYZ& p : o.points)
        p.mark = 2;

    CModelOrientation run(f.model);
    run.WriteBundleResultFile(o);

    // RMS is taken per point, not per coordinate: imgA's single residual (1, 0) gives sqrt(1 + 0)
    // = 1.00, where a mean over x and y would give 0.71. T1 has no control point, so its
    // calculated row ends after Z and it stays out of the deviation. The maximum residual keeps
    // its sign, as -0.0010 in Z shows. Columns are padded to fixed widths, so the blanks count in
    // the comparison.
    const std::string expected =
        "////////////////////////////////////////////////////////\r\n"
        "//             Bundle Adjustment Results              //\r\n"
        "////////////////////////////////////////////////////////\r\n"
        "\r\n"
        "Project Name\tHand\r\n"
        "\r\n\r\n"
        "[ Control Points ]\r\n"
        "\r\n"
        "\tLayer Name     \tGCP\r\n"
        "\tAccuracy [m]   \t0.0050\t0.0050\t0.0100\r\n"
        "\r\n"
        "\tControl Point Coordinates\r\n"
        "\tPointName \tX[m]           \tY[m]           \tZ[m]           \r\n"
        "\tC1        \t         1.0000\t         2.0000\t         0.0000\r\n"
        "\tC2        \t         1.0000\t         3.0000\t         0.0000\r\n"
        "\tNumber of Control Points\t2\r\n"
        "\r\n\r\n"
        "[ Known Length ]\r\n"
        "\r\n"
        "\tPt.Name1  \tPt.Name2  \tL[m]           \tAccuracy[m]    \r\n"
        "\tC1        \tT1        \t         1.0000\t         0.0020\r\n"
        "\tNumber of Known Length\t1\r\n"
        "\r\n\r\n" +
        kCameraAndImageSections +
        "[ Image Coordinates ]\r\n"
        "Image 1\r\n"
        "\tImage Name\timgA\r\n"
        "\r\n"
        "\tImage Coordinates and Residuals [pixel]\r\n"
        "\tPointName \tx[pixel]  \ty[pixel]  \tdx[pixel] \tdy[pixel] \r\n"
        "\tC1        \t    101.00\t     50.00\t      1.00\t      0.00\r\n"
        "\tRMS [pixel]\t      1.00\r\n"
        "\tNumber of Image Coordinates\t1\r\n"
        "\r\n"
        "\tPhoto Coordinates and Residuals [mm]\r\n"
        "\tPointName \tx[mm]     \ty[mm]     \tdx[mm]    \tdy[mm]    \r\n"
        "\tC1        \t  0.125000\t  0.000000\t  0.125000\t  0.000000\r\n"
        "\tRMS [mm]\t  0.125000\r\n"
        "\tNumber of Photo Coordinates\t1\r\n"
        "\r\n"
        "Image 2\r\n"
        "\tImage Name\timgB\r\n"
        "\r\n"
        "\tImage Coordinates and Residuals [pixel]\r\n"
        "\tPointName \tx[pixel]  \ty[pixel]  \tdx[pixel] \tdy[pixel] \r\n"
        "\tT1        \t    142.00\t     50.00\t      2.00\t      0.00\r\n"
        "\tRMS [pixel]\t      2.00\r\n"
        "\tNumber of Image Coordinates\t1\r\n"
        "\r\n"
        "\tPhoto Coordinates and Residuals [mm]\r\n"
        "\tPointName \tx[mm]     \ty[mm]     \tdx[mm]    \tdy[mm]    \r\n"
        "\tT1        \t  5.250000\t  0.000000\t  0.250000\t  0.000000\r\n"
        "\tRMS [mm]\t  0.250000\r\n"
        "\tNumber of Photo Coordinates\t1\r\n"
        "\r\n"
        "\r\n"
        "[ Calculated Coordinates ]\r\n"
        "\r\n"
        "\tCalculated Coordinates and Residuals\r\n"
        "\tPointName \tX[m]           \tY[m]           \tZ[m]           \tDX[m]     \tDY[m]     "
        "\tDZ[m]     \r\n"
        "\tC1        \t         1.0000\t         2.0000\t         0.0000\t    0.0000\t    0.0000"
        "\t    0.0000\r\n"
        "\tT1        \t         2.0000\t         2.0000\t         0.0000\r\n"
        "\tC2        \t         1.0000\t         3.0020\t        -0.0010\t    0.0000\t    0.0020"
        "\t   -0.0010\r\n"
        "\tStandard Deviation [m]\t    0.0000\t    0.0014\t    0.0007\r\n"
        "\tMaximum Residuals [m]\t    0.0000\t    0.0020\t   -0.0010\r\n"
        "\tNumber of Calculated Coordinates\t3\r\n"
        "\tNumber of Control Points\t2\r\n"
        "\r\n\r\n"
        "[ Residuals of Length ]\r\n"
        "\r\n"
        "\tPt.Name1  \tPt.Name2  \tL0[m]          \tL1[m]          \tDL[m]          \r\n"
        "\tC1        \tT1        \t         1.0000\t         1.0000\t         0.0000\r\n"
        "\tNumber of Calculated Length\t1\r\n"
        "\tNumber of Known Length\t1\r\n"
        "\r\n\r\n"
        "[ Camera Locations ]\r\n"
        "\r\n"
        "\tCamera Positions and Angles\r\n"
        "\tImageName \tXo[m]          \tYo[m]          \tZo[m]          \tOmega[deg]\tPhi[deg]  "
        "\tKappa[deg]\r\n"
        "\timgA      \t         1.0000\t         2.0000\t        10.0000\t     0.000\t     0.000"
        "\t     0.000\r\n"
        "\timgB      \t         1.0000\t         2.0000\t        10.0000\t     0.000\t     0.000"
        "\t     0.000\r\n"
        "\r\n\r\n";
    EXPECT_EQ(testsupport::ReadFileBytes(f.dir.File("BundleResult.txt")), expected);
    // Index 0 is imgA and index 1 imgB, in the order the fixture added them. With one point an
    // image, RMS and largest residual are equal, so these checks do not tell which of the two sets
    // the grade.
    EXPECT_EQ(f.model.m_imageList.GetTileFlag(0), 1);  // exactly 1.00 pixel
    EXPECT_EQ(f.model.m_imageList.GetTileFlag(1), 2);  // exactly 2.00 pixels, label in capitals
}

TEST(ResultFiles, BundleHeadingsCarryTheProgramUnitAndNoFileWithoutImages) {
    Fixture f(2);
    COrientation o;
    o.AddCamera(HandCamera());
    o.AddImage(0, Fixture::Image("imgA", Named("C1", 101, 50, 0)));
    o.SetControlPoints({Named("C1", 1, 2, 0)}, CXYZ(0.005, 0.005, 0.01), 1000);
    ASSERT_TRUE(o.UpdateAll());
    f.Orient(o);
    o.points[0].mark = 2;
    CModelOrientation run(f.model);
    run.WriteBundleResultFile(o);
    const std::string text = testsupport::ReadFileBytes(f.dir.File("BundleResult.txt"));
    // The longer [ft] takes up one blank of the padding that follows [m], so the columns stay
    // aligned. Only headings are looked for; the numbers are left to the test above.
    for (const char* heading : {"\tAccuracy [ft]  \t", "\tX[ft]          \t",
                                "\tStandard Deviation [ft]\t", "\tXo[ft]         \t"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading;

    // No image: no file, no grade changed.
    testsupport::TempDir other;
    // A fresh folder is needed because f.dir already holds the report of the first call, which
    // would hide whether the second call wrote one.
    f.model.m_modelFolder = other.path() + "/";
    COrientation empty;
    empty.AddCamera(HandCamera());
    run.WriteBundleResultFile(empty);
    EXPECT_FALSE(platform::PathExists(other.File("BundleResult.txt")));
}

TEST(ResultFiles, DltFileMatchesTheHandWrittenFileWithMetreHeadingsInAFootModel) {
    Fixture f(2);
    COrientation o;
    o.AddCamera(HandCamera());
    CImage a = Fixture::Image("imgA", Named("C1", 101, 50, 0));
    // 102 * 0.125 - 12.5 = 0.25 mm from C2's projection at 0, which is 2 pixels.
    CImage b = Fixture::Image("imgB", Named("C2", 102, 50, 0));
    b.imagePoints.push_back(Named("T1", 142, 50, 0));  // a tie point: no DLT residual
    o.AddImage(0, a);
    o.AddImage(0, b);
    // C2 lies where C1 lies, so both project to photo (0, 0) through the images' DLTs.
    o.SetControlPoints({Named("C1", 1, 2, 0), Named("C2", 1, 2, 0)}, CXYZ(0.005, 0.005, 0.01),
                       1000);
    ASSERT_TRUE(o.UpdateAll());
    // No object point coordinates are set by hand here: the expected residuals come from the
    // control points projected through the DLTs, so T1, which has no control point, gets none.
    f.Orient(o);

    CModelOrientation run(f.model);
    run.WriteDltResultFile(o);
    // imgB's RMS is 2.00 over C2 alone; counting T1 as a zero residual would give sqrt(4 / 2) =
    // 1.41. The number of image coordinates still includes both. Unlike the bundle file, this one
    // keeps [m] with unit 2 and has no photo coordinates, calculated points, lengths or camera
    // locations.
    const std::string expected =
        "////////////////////////////////////////////////////////\r\n"
        "//         Single Orientation ( DLT ) Results         //\r\n"
        "////////////////////////////////////////////////////////\r\n"
        "\r\n"
        "Project Name\tHand\r\n"
        "\r\n\r\n"
        "[ Control Points ]\r\n"
        "\r\n"
        "\tLayer Name     \tGCP\r\n"
        "\tAccuracy [m]   \t0.0050\t0.0050\t0.0100\r\n"
        "\r\n"
        "\tControl Point Coordinates\r\n"
        "\tPointName \tX[m]           \tY[m]           \tZ[m]           \r\n"
        "\tC1        \t         1.0000\t         2.0000\t         0.0000\r\n"
        "\tC2        \t         1.0000\t         2.0000\t         0.0000\r\n"
        "\tNumber of Control Points\t2\r\n"
        "\r\n\r\n" +
        kCameraAndImageSections +
        "[ Image Coordinates ]\r\n"
        "Image 1\r\n"
        "\tImage Name\timgA\r\n"
        "\r\n"
        "\tImage Coordinates and Residuals\r\n"
        "\tPointName \tx[pixel]  \ty[pixel]  \tdx[pixel] \tdy[pixel] \r\n"
        "\tC1        \t    101.00\t     50.00\t      1.00\t      0.00\r\n"
        "\tRMS [pixel]\t      1.00\r\n"
        "\tNumber of Image Coordinates\t1\r\n"
        "\r\n"
        "Image 2\r\n"
        "\tImage Name\timgB\r\n"
        "\r\n"
        "\tImage Coordinates and Residuals\r\n"
        "\tPointName \tx[pixel]  \ty[pixel]  \tdx[pixel] \tdy[pixel] \r\n"
        "\tC2        \t    102.00\t     50.00\t      2.00\t      0.00\r\n"
        "\tT1        \t    142.00\t     50.00\r\n"
        "\tRMS [pixel]\t      2.00\r\n"
        "\tNumber of Image Coordinates\t2\r\n"
        "\r\n"
        "\r\n";
    EXPECT_EQ(testsupport::ReadFileBytes(f.dir.File("DltResult.txt")), expected);
    EXPECT_EQ(f.model.m_imageList.GetTileFlag(0), 1);
    EXPECT_EQ(f.model.m_imageList.GetTileFlag(1), 2);
}

}  // namespace

namespace {

// Both result files of the two-image hand orientation, with a pair for the bundle file.
struct ResultWriter {
    const char* file;
    bool (CModelOrientation::*write)(const COrientation&);
};

}  // namespace

TEST(ResultFiles, AFailedWriteIsToldWithThePathAndKeepsTheOldFile) {
    const ResultWriter writers[] = {{"BundleResult.txt", &CModelOrientation::WriteBundleResultFile},
                                    {"DltResult.txt", &CModelOrientation::WriteDltResultFile}};
    for (const ResultWriter& w : writers) {
        SCOPED_TRACE(w.file);
        Fixture f;
        COrientation o;
        o.AddCamera(HandCamera());
        o.AddImage(0, Fixture::Image("imgA", Named("C1", 101, 50, 0)));
        o.AddImage(0, Fixture::Image("imgB", Named("C1", 101, 50, 0)));
        o.SetControlPoints({Named("C1", 1, 2, 0)}, CXYZ(0.005, 0.005, 0.01), 1000);
        ASSERT_TRUE(o.UpdateAll());
        f.Orient(o);
        CModelOrientation run(f.model);
        const std::string path = f.dir.File(w.file);
        // Gives the failed write something to spoil: these few bytes must still be there
        // afterwards, so a writer that truncates the target before its new data is complete fails
        // the test.
        ASSERT_TRUE(testsupport::WriteFileBytes(path, "old results\r\n"));
        // The limit stands in for a full disk: each report is larger than 512 bytes.
        const auto child = testsupport::RunWithFileSizeLimit(512, [&] {
            // Recorded inside the lambda, whose outcome comes back as an exit code. Below, rfind
            // with position 0 can match just at the start, so it tests the prefix, and the size
            // check before it keeps shown()[0] off an empty list.
            platform::RecordingPrompts prompts;
            const bool written = (run.*w.write)(o);
            if (written)
                return 1;
            // The file's name first, then the cause.
            if (prompts.shown().size() != 1 ||
                prompts.shown()[0].text.rfind("'" + path + "'\nFailed to save file.\n", 0) != 0)
                return 2;
            return 0;
        });
        ASSERT_TRUE(child.ran);
        // On POSIX systems, passing the file size limit raises SIGXFSZ, which ends a process by
        // default. Signal 0 says the writer came back with an error instead.
        EXPECT_EQ(child.signal, 0);
        EXPECT_EQ(child.exit_code, 0) << "1: reported as written, 2: not told";
        EXPECT_EQ(testsupport::ReadFileBytes(path), "old results\r\n");

        // Without the limit it is written and nothing is shown.
        platform::RecordingPrompts prompts;
        EXPECT_TRUE((run.*w.write)(o));
        EXPECT_TRUE(prompts.shown().empty());
        // More than 512 bytes confirms that the report could not have fitted under the limit
        // above, and that the short old file has been replaced.
        EXPECT_GT(testsupport::ReadFileBytes(path).size(), 512u);
    }
}
