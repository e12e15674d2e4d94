// Rectification of a generated oblique photograph of a textured plane: the rectified image,
// mapped onto the plane through a plane projective DLT, shows the plane's own texture within
// a pixel; the turn, the refusals, the cancel and the info file.
#include "orientation/elements/image_rectifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/geometry/angles.h"
#include "image/raster/dib.h"
#include "orientation/elements/dlt.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scene.h"

namespace {

// The plane Z = 0 carries a smooth grey texture (periods of metres).
double Texture(double x, double y) {
    // The amplitudes 60 and 40 around 128 keep the value between 28 and 228. It therefore fits a
    // byte without clipping and is never black, which leaves 0 free to mark pixels that saw no
    // ground.
    return 128.0 + 60.0 * std::sin(kTwoPi * x / 7.0) * std::cos(kTwoPi * y / 5.0) +
           40.0 * std::sin(kTwoPi * (x + 0.5 * y) / 9.0);
}

// An oblique camera over the plane: 600 x 400 pixels of 0.01 mm, c = 10 mm, with barrel
// distortion of several pixels in the corners.
struct ObliquePhoto {
    // The record holds camera, pose and file name just as the rectifier receives them. Tests copy
    // it and change single fields to provoke a refusal.
    CImage record;
    std::string path;

    // Renders the photograph and writes it to the folder, whose path must end with a separator
    // because the file name is simply appended. The folder has to outlive the rectification, since
    // the file is read during Rectify.
    explicit ObliquePhoto(const std::string& folder, int bitCount = 8) {
        record.name = "oblique";
        path = folder + "oblique.bmp";
        record.fileName = path;
        record.width = 600;
        record.height = 400;
        record.pixelSize = CXYZ(0.01, 0.01, 0.0);
        record.camera.focalLength = 10.0;
        // The middle of the 6 x 4 mm picture is (3.00, 2.00), so the principal point is off by
        // 0.05 mm or 5 pixels in each direction. Code that used the picture centre instead would
        // miss the one pixel limit.
        record.camera.principalPoint = CXYZ(3.05, 1.95, 0.0);
        record.camera.distortion.SetType(1);
        record.camera.distortion.coef[0] = -1.5e-3;
        record.center = CXYZ(-6.0, -22.0, 14.0);
        record.angles = testsupport::LookAtAngles(record.center, CXYZ(1, 2, 0), 0.25);
        record.rotation = testsupport::RotationOf(record.angles);
        record.oriented = 1;

        CDib dib;
        // EXPECT is used throughout because the ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(dib.CreateImage(record.width, record.height, bitCount, bitCount == 8 ? 256 : 0,
                                    bitCount == 8, 0));
        const int bpp = dib.GetBytesPerPixel();
        for (int row = 0; row < record.height; ++row) {
            // Rows are stored from the bottom up: picture row 0, the top, is stored row 399.
            uint8_t* line = dib.GetStoredRow(record.height - 1 - row);
            for (int col = 0; col < record.width; ++col) {
                CXYZ photo;
                // ToGround expects an ideal photo point, so the lens distortion has to be removed
                // here. The written picture then contains the distortion that the rectifier must
                // take out.
                EXPECT_TRUE(record.PixelToPhoto(CXYZ(col, row, 0), photo, true));
                CXYZ ground;
                const double v = ToGround(photo, ground) ? Texture(ground.x, ground.y) : 0.0;
                // Adding 0.5 before the cast rounds to the nearest grey value; 0.0 for a ray
                // without ground still becomes 0.
                const uint8_t byte = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
                // In a colour image the channels differ by 7 each, so exchanged channels would
                // show. The largest value is about 228 + 14 = 242, which still fits a byte.
                for (int c = 0; c < bpp; ++c)
                    line[col * bpp + c] = static_cast<uint8_t>(byte + 7 * c);
            }
        }
        EXPECT_TRUE(dib.WriteBmp(path));
    }

    // Where the ray of an ideal photo point meets the plane; false when it does not.
    bool ToGround(const CXYZ& photo, CXYZ& ground) const {
        // The rotation leads from ground to photo, so its transpose turns the ray (x, y, -c) back
        // into ground directions.
        CRot back = record.rotation;
        back.Transpose();
        double dx, dy, dz;
        back.Transform(photo.x, photo.y, -record.camera.focalLength, dx, dy, dz);
        // The camera stands above the plane, so a ray that is level or rises never meets it. This
        // also keeps the division below away from 0.
        if (dz >= 0.0)
            return false;
        // Solves center.z + t * dz = 0 for the plane Z = 0. At the camera height 14, a ray with dz
        // = -7 arrives at t = 2.
        const double t = -record.center.z / dz;
        ground = CXYZ(record.center.x + t * dx, record.center.y + t * dy, 0.0);
        return true;
    }
};

TEST(ImageRectifierTest, RectifiedPlaneMatchesItsTextureWithinAPixel) {
    platform::ScopedTempFolder folder("rect");
    ObliquePhoto photo(folder.path());
    CImageRectifier rectifier;
    ASSERT_TRUE(rectifier.SetImage(photo.record, 0.01, 0.01));
    const std::string out = folder / "rectified.bmp";
    platform::RecordingProgress progress;
    ASSERT_TRUE(rectifier.Rectify(out, folder / "cache.tmp", false, &progress));
    ASSERT_EQ(progress.statuses.size(), 1u);
    EXPECT_EQ(progress.statuses[0], "Image:oblique (" + std::to_string(rectifier.width) + " x " +
                                        std::to_string(rectifier.height) + ")  Transforming...");
    // The progress range equals the height of the result, one step for each output row.
    EXPECT_EQ(progress.upper(), rectifier.height);

    CDib rectified;
    ASSERT_TRUE(rectified.Load(out, {}));
    ASSERT_EQ(rectified.Width(), rectifier.width);
    ASSERT_EQ(rectified.Height(), rectifier.height);
    EXPECT_TRUE(rectified.IsGray256());

    // The plane projective DLT of control points on the plane maps it onto the distortion-free
    // photo plane, which is what the rectified image shows.
    testsupport::Scene scene;
    scene.focalLength = 10.0;
    scene.ground = testsupport::GridPoints(6, 6, -6, 8, -4, 10, 0.0);
    scene.AddImage("oblique", photo.record.center, photo.record.angles);
    // The control points only have to define the projection, so none may be dropped for lying
    // outside a format. The limit must be set before Photograph is called.
    scene.halfWidth = scene.halfHeight = 1e9;
    scene.Photograph();
    CDlt dlt;
    ASSERT_TRUE(dlt.SetPoints(scene.ground, scene.images[0].photo, 10.0));
    ASSERT_TRUE(dlt.Solve2D());

    int compared = 0;
    // The step 0.25 is exact in binary, so both loops reach their end values and visit 57 x 57 =
    // 3249 positions.
    for (double gx = -6; gx <= 8; gx += 0.25) {
        for (double gy = -4; gy <= 10; gy += 0.25) {
            CXYZ p;
            ASSERT_TRUE(dlt.GroundToImage(CXYZ(gx, gy, 0), p, false, 1e-9));
            // The origin holds the photo coordinates of the top left pixel. Photo y points up
            // while rows count down, hence the reversed difference in the next line.
            const double col = (p.x - rectifier.origin.x) / rectifier.pixelSize.x;
            const double row = (rectifier.origin.y - p.y) / rectifier.pixelSize.y;
            // Only where the source photograph saw the plane with room for interpolation.
            CXYZ source;
            if (!photo.record.PhotoToPixel(p, source, true, 1e-6) || source.x < 3 || source.y < 3 ||
                source.x > photo.record.width - 4 || source.y > photo.record.height - 4)
                continue;
            unsigned char value;
            // A ground point that the source saw with room to spare must also lie inside the
            // rectified image, so a result cropped too tightly fails here.
            ASSERT_TRUE(GetPixelBilinear(rectified, col, row, &value)) << gx << " " << gy;
            // The texture over the ground under one rectified pixel around the position.
            double lo = 1e9, hi = -1e9;
            // k runs over a 3 x 3 neighbourhood: k % 3 - 1 and k / 3 - 1 give the offsets -1, 0
            // and 1. The grey range found there allows a position error of about one pixel however
            // steep the texture is.
            for (int k = 0; k < 9; ++k) {
                const CXYZ q(p.x + (k % 3 - 1) * rectifier.pixelSize.x,
                             p.y + (k / 3 - 1) * rectifier.pixelSize.y, 0);
                CXYZ g;
                ASSERT_TRUE(photo.ToGround(q, g));
                lo = std::min(lo, Texture(g.x, g.y));
                hi = std::max(hi, Texture(g.x, g.y));
            }
            // The 2 grey levels take up the rounding to bytes and the smoothing by interpolation,
            // which come on top of the position error.
            EXPECT_GE(value, lo - 2.0) << gx << " " << gy;
            EXPECT_LE(value, hi + 2.0) << gx << " " << gy;
            ++compared;
        }
    }
    // Positions outside the source are skipped above, so without this count the test could pass
    // having compared nothing.
    EXPECT_GT(compared, 500);
}

TEST(ImageRectifierTest, TurnPutsTheTopLeftAtTheBottomRight) {
    platform::ScopedTempFolder folder("rect");
    ObliquePhoto photo(folder.path(), 24);
    CImageRectifier rectifier;
    ASSERT_TRUE(rectifier.SetImage(photo.record, 0.02, 0.02));
    // Both files come from the same rectifier after a single SetImage, so the first run must not
    // alter the state that the second one uses.
    ASSERT_TRUE(rectifier.Rectify(folder / "plain.bmp", {}, false));
    ASSERT_TRUE(rectifier.Rectify(folder / "turned.bmp", {}, true));
    CDib plain, turned;
    ASSERT_TRUE(plain.Load(folder / "plain.bmp", {}));
    ASSERT_TRUE(turned.Load(folder / "turned.bmp", {}));
    ASSERT_EQ(plain.GetBitCount(), 24);
    const int w = plain.Width(), h = plain.Height();
    int nonBlack = 0;
    for (int y = 0; y < h; y += 7) {
        for (int x = 0; x < w; x += 5) {
            uint8_t a[3], b[3];
            ASSERT_TRUE(plain.GetPixel(a, x, y, kChannelBgr));
            // A half turn sends pixel (x, y) to (w - 1 - x, h - 1 - y). A plain mirror would
            // reverse just one of the two and fail.
            ASSERT_TRUE(turned.GetPixel(b, w - 1 - x, h - 1 - y, kChannelBgr));
            EXPECT_EQ(a[0], b[0]);
            EXPECT_EQ(a[2], b[2]);
            nonBlack += a[0] != 0;
        }
    }
    // Two empty images would agree as well. The texture is never black, so non-zero values prove
    // that real picture content was compared.
    EXPECT_GT(nonBlack, 100);
}

TEST(ImageRectifierTest, RefusalsAndCancel) {
    platform::ScopedTempFolder folder("rect");
    ObliquePhoto photo(folder.path());
    CImageRectifier rectifier;

    // Each refused record is a copy of the good one with a single field changed, so that field
    // must be the reason for the refusal.
    CImage unoriented = photo.record;
    unoriented.oriented = 0;
    EXPECT_FALSE(rectifier.SetImage(unoriented, 0.01, 0.01));
    EXPECT_FALSE(rectifier.SetImage(photo.record, 0.0, 0.01));
    CImage empty = photo.record;
    empty.height = 0;
    EXPECT_FALSE(rectifier.SetImage(empty, 0.01, 0.01));

    // A source file of another size than the record: nothing is written.
    CImage wrongSize = photo.record;
    // SetImage accepts the record because the source is not compared with it there. Rectify finds
    // that the file is 600 and not 640 wide and has to stop before creating any output.
    wrongSize.width = 640;
    ASSERT_TRUE(rectifier.SetImage(wrongSize, 0.01, 0.01));
    EXPECT_FALSE(rectifier.Rectify(folder / "wrong.bmp", {}, false));
    EXPECT_FALSE(platform::PathExists(folder / "wrong.bmp"));
    CImage missing = photo.record;
    missing.fileName = folder / "missing.bmp";
    ASSERT_TRUE(rectifier.SetImage(missing, 0.01, 0.01));
    EXPECT_FALSE(rectifier.Rectify(folder / "missing_out.bmp", {}, false));

    // Cancelled at the third row: false, and the file it was to replace kept as it was, with
    // nothing left beside it.
    ASSERT_TRUE(rectifier.SetImage(photo.record, 0.01, 0.01));
    // An existing target makes the cancel stricter: the result may replace the old file only once
    // it is complete.
    testsupport::WriteFileBytes(folder / "cancelled.bmp", "an earlier image");
    platform::RecordingProgress progress;
    progress.CancelAtCheck(3);
    EXPECT_FALSE(rectifier.Rectify(folder / "cancelled.bmp", {}, false, &progress));
    // Positions 0 and 1 were reported before the third check stopped the run, so the check comes
    // before the position of its row.
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1}));
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "cancelled.bmp"), "an earlier image");
    // A name containing ".~" is taken as the sign of a temporary file left beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
}

TEST(ImageRectifierTest, InfoFileRoundTrip) {
    platform::ScopedTempFolder folder("rect");
    CImageRectifier rectifier;
    rectifier.image.fileName = "DSC0001.JPG";
    rectifier.width = 1203;
    rectifier.height = 802;
    rectifier.origin = CXYZ(-12.0125, 8.5, 0);
    // The info file keeps six decimals, so 0.0200001 is written as 0.020000 and comes back as
    // 0.02. The two values differ to show that rounding.
    rectifier.pixelSize = CXYZ(0.02, 0.0200001, 0);
    const std::string path = folder / "rect.inf";
    ASSERT_TRUE(rectifier.WriteInfo(path));
    // The bytes are compared as a whole, including tabs, comments and CRLF line ends, so a change
    // of layout shows here even if ReadInfo could still read it.
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "DSC0001.JPG\t// IMAGE FILE\r\n1203\t\t// WIDTH\r\n802\t\t// HEIGHT\r\n"
              "-12.012500\t// X0\r\n8.500000\t// Y0\r\n0.020000\t// X RES\r\n"
              "0.020000\t// Y RES\r\n");

    CImageRectifier back;
    ASSERT_TRUE(back.ReadInfo(path));
    EXPECT_EQ(back.image.fileName, "DSC0001.JPG");
    EXPECT_EQ(back.width, 1203);
    EXPECT_EQ(back.height, 802);
    EXPECT_DOUBLE_EQ(back.origin.x, -12.0125);
    EXPECT_DOUBLE_EQ(back.pixelSize.y, 0.02);

    struct Case {
        const char* text;
        bool ok;
    };
    // The reader takes plain LF as well as CRLF, does without the comments and trims blanks around
    // the file name. A missing or blank line is an error, but a line without a number is not.
    const Case cases[] = {
        {"  a.bmp  \n10\n20\n1.5\n2.5\n0.1\n0.2\n", true},
        {"a.bmp \t// IMAGE FILE\r\n10\n20\n1.5\n2.5\n0.1\n0.2\n", true},
        {"a.bmp\n10\n20\n1.5\n2.5\n0.1\n", false},        // a line missing
        {"a.bmp\n10\n   \n1.5\n2.5\n0.1\n0.2\n", false},  // a blank line
        {"a.bmp\n10\nhigh\n1.5\n2.5\n0.1\n0.2\n", true},  // keeps the old height
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.text));
        CImageRectifier r;
        // A value no file contains, which reveals whether the height was read or kept: "high"
        // leaves it at 99.
        r.height = 99;
        EXPECT_EQ(r.ReadInfo(path), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r.image.fileName, "a.bmp");
            EXPECT_EQ(r.width, 10);
            // Accepts both outcomes because one loop serves all the cases: 20 where the line holds
            // a number, 99 where it does not.
            EXPECT_TRUE(r.height == 20 || r.height == 99);
            EXPECT_DOUBLE_EQ(r.pixelSize.y, 0.2);
        }
    }
    CImageRectifier none;
    EXPECT_FALSE(none.ReadInfo(folder / "none.inf"));
}

TEST(ImageRectifierTest, BilinearSampleAndItsBorder) {
    CDib dib;
    ASSERT_TRUE(dib.CreateImage(3, 2, 8, 256, true, 0));
    const uint8_t top[3] = {0, 100, 200}, bottom[3] = {50, 150, 250};
    // The stored rows run from the bottom up, so the top row of this two-row image goes to index
    // 1.
    std::copy(top, top + 3, dib.GetStoredRow(1));
    std::copy(bottom, bottom + 3, dib.GetStoredRow(0));
    unsigned char v;
    ASSERT_TRUE(GetPixelBilinear(dib, 0.5, 0.5, &v));
    // Halfway between four pixels each one weighs a quarter: (0 + 100 + 50 + 150) / 4 = 75.
    EXPECT_EQ(v, 75);
    ASSERT_TRUE(GetPixelBilinear(dib, 1.25, 0.0, &v));
    // Exactly on row 0 the lower row has no weight, which leaves 0.75 * 100 + 0.25 * 200 = 125.
    EXPECT_EQ(v, 125);
    // The neighbour to the right and the one below must exist even where their weight is 0, so the
    // last column and the last row cannot be sampled.
    EXPECT_FALSE(GetPixelBilinear(dib, 2.0, 0.0, &v));  // needs column 3
    EXPECT_FALSE(GetPixelBilinear(dib, 0.0, 1.0, &v));  // needs row 2
    EXPECT_FALSE(GetPixelBilinear(dib, -0.1, 0.0, &v));
}

}  // namespace
