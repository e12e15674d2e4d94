// The legacy model files, made by hand from their layouts: .qx4 (versions 3 and 4), .qx3,
// .rtv and the two-image workspace .qxw.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "image/raster/image_stream.h"
#include "model/data/tests/model_test_support.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"

namespace {

using model_test::Bytes;

// One legacy camera record: name, resolution, fiducial flag, image files, interior
// parameters (focal length, principal point, two more, model, coefficients), marks.
std::string CameraRecord(const std::string& name, const std::vector<std::string>& images) {
    Bytes b;
    // The number of images is a 16-bit count and stands before their names. The order of these
    // calls is the layout itself: leaving one out shifts every value after it.
    b.Str(name).Double(0.0035).Double(0.0036).Int(0).Count(static_cast<uint16_t>(images.size()));
    for (const std::string& image : images)
        b.Str(image);
    b.Double(8.5)
        .Double(0.01)
        .Double(-0.02)
        .Double(0)
        .Double(0)
        .Int(1)
        .Count(2)
        .Double(-2e-3)
        .Double(4e-5);
    // A count of zero ends the record: this camera has no marks.
    b.Count(0);
    return b.str();
}

std::string BmpBytes(int width, int height, int bits) {
    CDib image;
    // Up to 8 bits the palette gets one entry for each possible value, 16 for 4 bits; at 24 bits
    // there is none. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(image.CreateImage(width, height, bits, bits <= 8 ? (1 << bits) : 0, bits == 8, 90));
    MemoryImageStream stream;
    EXPECT_TRUE(image.Write(stream));
    return std::string(stream.data().begin(), stream.data().end());
}

// Items 7 to 10: one camera with two images, one pair, one image tile (selected).
std::string LegacyTail(bool withImages = true) {
    Bytes b;
    // The camera and image names carry their extensions here, while ExpectTail wants them without,
    // so loading has to strip them. The pair names on the next line are stored bare already.
    b.Count(1).Append(CameraRecord("camA.cmr", {"left.swc", "right.swc"}));
    b.Count(1).Str("left").Count(1).Str("right");
    if (withImages) {
        // Positions, selection flags and labels are three separate lists, each with its own count.
        // They describe the same tile by index, so their counts must agree with the tiles that
        // follow.
        b.Count(1).Int(30).Int(40);  // positions
        b.Count(1).Int(1);           // selection flags
        b.Count(1).Str("left.jpg");  // labels
        b.Int(1).Append(BmpBytes(6, 4, 24));
    }
    return b.str();
}

// Shared by the formats whose files end in LegacyTail, so their tests differ just in the header. A
// failed ASSERT ends this helper but not the test that called it.
void ExpectTail(const CModelData& m) {
    ASSERT_EQ(m.m_cameras.size(), 1u);
    EXPECT_EQ(m.m_cameras[0].name, "camA");
    EXPECT_EQ(m.m_cameras[0].strings, (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(m.m_cameras[0].focalLength, 8.5);
    EXPECT_EQ(m.m_pairLeftNames, std::vector<std::string>{"left"});
    EXPECT_EQ(m.m_pairRightNames, std::vector<std::string>{"right"});
    ASSERT_EQ(m.m_imageList.GetCount(), 1);
    EXPECT_EQ(m.m_imageList.GetLabel(0), "left.jpg");
    EXPECT_EQ(m.m_imageList.GetTilePos(0).x, 30);
    // The file stores a flag for each tile, the model a list of selected indexes: flag 1 on tile 0
    // becomes the list holding 0.
    EXPECT_EQ(m.m_imageList.GetSelectionOrder(), std::vector<int>{0});
    // The stored tile keeps its own width of 6, unlike the workspace images below, whose tiles are
    // made at loading.
    EXPECT_EQ(m.m_imageList.GetTile(0)->Width(), 6);
}

TEST(LegacyModelFiles, Qx4OfBothVersionsOpens) {
    testsupport::TempDir dir;
    Bytes v4, v3;
    // After the version come unit 2, method 1 and image range 0, then the layer name and three
    // numbers. Version 3 on the next line has one integer fewer, so reading it by the version 4
    // layout would put every later value out of place.
    v4.Int(4).Int(2).Int(1).Int(0).Str("GCP").Double(1).Double(2).Double(3).Append(LegacyTail());
    v3.Int(3).Int(3).Int(0).Str("CTRL").Double(4).Double(5).Double(6).Append(LegacyTail());
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("m4.qx4"), v4.str()));
    // The extension is in capitals here, so choosing the format must not depend on case.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("m3.QX4"), v3.str()));

    CModelData four(model_test::Settings(dir));
    ASSERT_TRUE(model_test::LoadFile(four, dir.File("m4.qx4")));
    EXPECT_EQ(four.m_unit, 2);
    EXPECT_EQ(four.m_orientationMethod, 1);
    // The 0 must come from the file, since a version 3 file, which lacks the value, ends up with
    // 1.
    EXPECT_EQ(four.m_stereoImageRange, 0);
    EXPECT_EQ(four.m_controlPointLayer, "GCP");
    EXPECT_EQ(four.m_controlSZ, 3.0);
    ExpectTail(four);

    CModelData three(model_test::Settings(dir));
    ASSERT_TRUE(model_test::LoadFile(three, dir.File("m3.QX4")));
    EXPECT_EQ(three.m_unit, 3);
    EXPECT_EQ(three.m_orientationMethod, 0);
    EXPECT_EQ(three.m_stereoImageRange, 1);  // version 3 has none
    EXPECT_EQ(three.m_controlPointLayer, "CTRL");
    ExpectTail(three);
}

TEST(LegacyModelFiles, Qx4OfAnotherVersionIsShownAndReadsNothing) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("m.qx4"), Bytes().Int(5).Int(2).str()));
    platform::RecordingPrompts prompts;
    CModelData model(model_test::Settings(dir));
    // Loading reports success even though the version is unknown. The message and the untouched
    // unit, 0 and not the 2 that follows in the file, are the signs that reading stopped at the
    // version.
    ASSERT_TRUE(model_test::LoadFile(model, dir.File("m.qx4")));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Unknown File Version.");
    EXPECT_EQ(model.m_unit, 0);
}

TEST(LegacyModelFiles, Qx3AndRtvOpen) {
    testsupport::TempDir dir;
    Bytes qx3, rtv;
    // Neither of these formats has a version number. A .qx3 starts with the layer name and method,
    // whereas a .rtv has a string that is read past and no method.
    qx3.Str("CTRL").Int(1).Double(4).Double(5).Double(6).Append(LegacyTail());
    rtv.Str("ignored").Double(7).Double(8).Double(9).Append(LegacyTail());
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("m.qx3"), qx3.str()));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("m.rtv"), rtv.str()));

    CModelData fromQx3(model_test::Settings(dir));
    ASSERT_TRUE(model_test::LoadFile(fromQx3, dir.File("m.qx3")));
    EXPECT_EQ(fromQx3.m_controlPointLayer, "CTRL");
    EXPECT_EQ(fromQx3.m_orientationMethod, 1);
    EXPECT_EQ(fromQx3.m_controlSY, 5.0);
    ExpectTail(fromQx3);

    CModelData fromRtv(model_test::Settings(dir));
    // Set to something other than 0 first, so the check below proves that loading resets the
    // method and does not just leave it alone.
    fromRtv.m_orientationMethod = 2;
    ASSERT_TRUE(model_test::LoadFile(fromRtv, dir.File("m.rtv")));
    EXPECT_EQ(fromRtv.m_orientationMethod, 0);  // whatever the file holds
    EXPECT_EQ(fromRtv.m_controlSX, 7.0);
    EXPECT_EQ(fromRtv.m_controlPointLayer, "");
    ExpectTail(fromRtv);
}

TEST(LegacyModelFiles, DamagedLegacyArchivesAreRefusedAndChangeNothing) {
    testsupport::TempDir dir;
    Bytes v4;
    v4.Int(4).Int(2).Int(1).Int(0).Str("GCP").Double(1).Double(2).Double(3).Append(LegacyTail());
    const std::string full = v4.str();
    // Cut inside the camera record, inside the pair names and inside the tile.
    for (size_t cut : {size_t{50}, size_t{160}, full.size() - 10}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("bad.qx4"), full.substr(0, cut)));
        CModelData model(model_test::Settings(dir));
        EXPECT_FALSE(model_test::LoadFile(model, dir.File("bad.qx4"))) << cut;
        // The header holding unit 2 is whole in these cut files, yet the unit stays 0: nothing may
        // reach the model until the entire archive has been read.
        EXPECT_EQ(model.m_unit, 0);
        EXPECT_TRUE(model.m_cameras.empty());
        EXPECT_EQ(model.m_imageList.GetCount(), 0);
    }
}

// A two-image workspace in its folder: points, system file, camera files and images.
class QxwWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash lets the tests append bare file names.
        folder = dir.path() + "/";
        // One real camera file is stored as camL.cmr. No camR.cmr is made, and the missing-camera
        // test depends on that.
        const std::string camera = testsupport::ReadFileBytes(
            testsupport::FixturePath("cmr/calibration_result_model1.cmr"));
        ASSERT_FALSE(camera.empty());
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + "camL.cmr", camera));
        // The first line gives the number of points. The file bears the left image's name, because
        // that is how loading finds it.
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + "left.gcp",
                                                "2\nP1 1.0 2.0 3.0 0 0\nP2 4.0 5.0 6.0 0 0\n"));
    }
    // The two camera file names stand on the eighth line; the seven before it are filler that
    // keeps it in place.
    void WriteSys(const std::string& eighthLine) {
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + "left.sys",
                                                "1\n2\n3\n4\n5\n6\n7\n" + eighthLine + "\n"));
    }
    void WriteQxw(const std::string& left, const std::string& right) {
        ASSERT_TRUE(
            testsupport::WriteFileBytes(folder + "pair.qxw", Bytes().Str(left).Str(right).str()));
    }
    testsupport::TempDir dir;
    std::string folder;
};

TEST_F(QxwWorkspace, MissingSecondCameraKeepsTheLeftCameraAndImageAndAddsNoPair) {
    WriteSys("camL.cmr camR.cmr");
    // The right image is not created either, but the single message expected below concerns the
    // camera, so the missing image draws none of its own.
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "left.bmp", BmpBytes(40, 30, 24)));
    WriteQxw(folder + "left.bmp", folder + "right.bmp");
    platform::RecordingPrompts prompts;
    CModelData model(model_test::Settings(dir));
    // A missing right camera does not make loading fail: the points, left camera and left image
    // stay, and just the pair is left out.
    ASSERT_TRUE(model_test::LoadFile(model, folder + "pair.qxw"));

    ASSERT_EQ(model.m_points.size(), 2u);
    EXPECT_EQ(model.m_points[1].name, "P2");
    ASSERT_EQ(model.m_cameras.size(), 1u);
    EXPECT_EQ(model.m_cameras[0].name, "camL");
    EXPECT_EQ(model.m_cameras[0].strings, std::vector<std::string>{"left"});
    ASSERT_EQ(model.m_imageList.GetCount(), 1);
    EXPECT_EQ(model.m_imageList.GetLabel(0), "left.bmp");  // in the workspace's folder
    // The image is 40 by 30 while its tile is 96 by 64, so the tile has a size of its own.
    EXPECT_EQ(model.m_imageList.GetTile(0)->Width(), 96);
    EXPECT_EQ(model.m_imageList.GetTile(0)->Height(), 64);
    EXPECT_TRUE(model.m_pairLeftNames.empty());
    EXPECT_TRUE(platform::PathExists(folder + "left.swc"));  // the image record, written back
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + folder + "camR.cmr'\nFailed to read file.");
}

TEST_F(QxwWorkspace, PaletteImagesAddThePairButNoTiles) {
    // The names are parted by a tab here and by a blank in the other tests; both must work. Naming
    // one camera twice must not add it twice.
    WriteSys("camL.cmr\tcamL.cmr");
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "a.bmp", BmpBytes(8, 8, 4)));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "b.bmp", BmpBytes(8, 8, 4)));
    // The points and system file are named after the left image.
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "a.gcp", "1\nP1 1 2 3 0 0\n"));
    // Copied from left.sys, so WriteSys has to run first.
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "a.sys",
                                            testsupport::ReadFileBytes(folder + "left.sys")));
    WriteQxw(folder + "a.bmp", folder + "b.bmp");
    platform::RecordingPrompts prompts;
    CModelData model(model_test::Settings(dir));
    ASSERT_TRUE(model_test::LoadFile(model, folder + "pair.qxw"));
    EXPECT_EQ(model.m_cameras.size(), 1u);  // found again by name for the right image
    EXPECT_EQ(model.m_imageList.GetCount(), 0);
    EXPECT_EQ(model.m_pairLeftNames, std::vector<std::string>{"a"});
    EXPECT_EQ(model.m_pairRightNames, std::vector<std::string>{"b"});
    // Palette images are passed over silently: no tile and no message, but the pair is still
    // added.
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(QxwWorkspace, ImagePathsNamingPipesOrDevicesAreNotRead) {
    WriteSys("camL.cmr camL.cmr");
    // Opening a pipe for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo((folder + "right.bmp").c_str(), 0600), 0);
    // This link leads to a device whose data never end, so reading it as a file would not finish.
    ASSERT_EQ(::symlink("/dev/zero", (folder + "zero.jpg").c_str()), 0);
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "left.bmp", BmpBytes(40, 30, 24)));
    for (const char* right : {"right.bmp", "zero.jpg"}) {
        WriteQxw(folder + "left.bmp", folder + right);
        // Made anew for each path, so the count of one message applies to that path alone.
        platform::RecordingPrompts prompts;
        CModelData model(model_test::Settings(dir));
        ASSERT_TRUE(model_test::LoadFile(model, folder + "pair.qxw"));
        EXPECT_EQ(model.m_imageList.GetCount(), 1);
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0].text, "'" + folder + right + "'\nCannot open file.");
        // The pair is kept although the right image cannot be opened, in contrast to a missing
        // right camera, which prevents it.
        EXPECT_EQ(model.m_pairRightNames.size(), 1u);
    }
}

TEST_F(QxwWorkspace, CameraNamesThatLeaveTheFolderAreRefused) {
    // The cases are a path that climbs out of the folder, an absolute path in second place, one
    // name where two are needed, and an empty line.
    for (const char* line : {"../camL.cmr camL.cmr", "camL.cmr /etc/passwd", "camL.cmr", ""}) {
        WriteSys(line);
        WriteQxw(folder + "left.bmp", folder + "right.bmp");
        platform::RecordingPrompts prompts;
        CModelData model(model_test::Settings(dir));
        ASSERT_TRUE(model_test::LoadFile(model, folder + "pair.qxw"));
        // In the second case the first name is valid and its file exists, yet no camera is added:
        // both names are checked before either is loaded.
        EXPECT_TRUE(model.m_cameras.empty()) << line;
        EXPECT_TRUE(model.m_pairLeftNames.empty());
        ASSERT_EQ(prompts.shown().size(), 1u) << line;
        EXPECT_EQ(prompts.shown()[0].text, "Invalid camera file name.");
    }
}

}  // namespace
