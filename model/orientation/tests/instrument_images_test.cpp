// Instrument photographs stored as model images: the four files, one camera for equal
// cameras and the next name for a same-named camera with other values, the free name
// series, re-shooting in place, and the angle file read back.
#include "model/orientation/instrument_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "orientation/camera/image.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Uses EXPECT, since the ASSERT macros return nothing and do not compile in a function with a
// return value. If CreateImage fails, the failure is recorded and the bitmap is returned as it
// stands.
CDib Photo(int w, int h, int grey) {
    CDib dib;
    EXPECT_TRUE(dib.CreateImage(w, h, 24, 0, false, grey));
    return dib;
}

// Name and focal length are the values the tests vary. The resolution is the same in both
// directions and for every record, so it cannot make two cameras differ.
CImage Record(const std::string& camera, double focal) {
    CImage record;
    record.camera.name = camera;
    record.camera.focalLength = focal;
    record.camera.resolution.x = record.camera.resolution.y = 0.0118;
    return record;
}

TEST(InstrumentImages, PhotographsOfEqualCamerasShareOneModelCamera) {
    testsupport::TempDir dir;
    CModelData model;
    model.m_modelFolder = dir.path() + "/";
    platform::RecordingPrompts prompts;
    const double angles[3][2] = {{0, 0}, {12, 0}, {24, 0}};
    for (int i = 0; i < 3; ++i) {
        // Asked again in each pass, because the answer depends on the images already stored: with
        // IMAGE001 in the model the next free name is IMAGE002.
        const std::string name = NextInstrumentImageName(model);
        EXPECT_EQ(name, "IMAGE00" + std::to_string(i + 1));
        CImage record = Record("VSR2000_Low", 8.5);
        // The result is the image's number counted from 1. The grey levels 0, 40 and 80 make the
        // photographs differ while their cameras stay equal.
        EXPECT_EQ(AddInstrumentImage(model, Photo(300, 400, 40 * i), record, record.camera, name,
                                     angles[i][0], angles[i][1], 2),
                  i + 1);
        // The record went in without a size or file name, so both values were filled in by the
        // call.
        EXPECT_EQ(record.width, 300);
        EXPECT_EQ(record.fileName, name + ".jpg");
        for (const char* ext : {".jpg", ".swc", ".ext", ".hv"})
            EXPECT_TRUE(platform::PathExists(dir.File(name + ext))) << name << ext;
    }
    ASSERT_EQ(model.m_cameras.size(), 1u);
    EXPECT_EQ(model.m_cameras[0].strings,
              (std::vector<std::string>{"IMAGE001", "IMAGE002", "IMAGE003"}));
    EXPECT_EQ(model.m_imageList.GetMark(2), 2) << "tagged with the station";
    EXPECT_EQ(model.m_orientationMethod, 5);
    double h = 0, v = 0;
    // The second photograph was stored with 12 and 0, so the horizontal angle must come back
    // first.
    ASSERT_EQ(ReadImageAngleFile(dir.File("IMAGE002.hv"), h, v), 1);
    EXPECT_EQ(h, 12.0);
    EXPECT_EQ(v, 0.0);
    // The bytes fix the format: two lines with six decimals, each ended by a bare line feed.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("IMAGE003.hv")), "24.000000\n0.000000\n");

    // A same-named camera with another focal length becomes a camera of the next name.
    CImage other = Record("VSR2000_Low", 9.0);
    EXPECT_EQ(
        AddInstrumentImage(model, Photo(300, 400, 9), other, other.camera, "IMAGE004", 1, 2, 0), 4);
    ASSERT_EQ(model.m_cameras.size(), 2u);
    EXPECT_EQ(model.m_cameras[1].name, "VSR2000_Low1");
    EXPECT_EQ(model.m_cameras[1].strings, std::vector<std::string>{"IMAGE004"});
    // A name the model has stores nothing.
    EXPECT_EQ(AddInstrumentImage(model, Photo(30, 40, 9), other, other.camera, "image001", 0, 0, 0),
              0);
    // The refused image001 differs from the stored IMAGE001 in case alone. The refusal is told by
    // the returned 0, without a message.
    EXPECT_TRUE(prompts.shown().empty());
}

TEST(InstrumentImages, ANameThatIsNoPlainFileNameStoresNothing) {
    testsupport::TempDir dir;
    // The model folder lies one level below the temporary folder, so a file stored as ../IMAGE001
    // would land where the checks below look for it.
    platform::CreateDirectories(dir.File("model"));
    CModelData model;
    model.m_modelFolder = dir.File("model") + "/";
    for (const std::string name : {"../IMAGE001", "sub/IMAGE001", "", ".."}) {
        CImage record = Record("RT", 5.0);
        EXPECT_EQ(
            AddInstrumentImage(model, Photo(64, 48, 10), record, record.camera, name, 0, 0, 0), 0)
            << name;
    }
    EXPECT_FALSE(platform::PathExists(dir.File("IMAGE001.jpg")));
    EXPECT_FALSE(platform::PathExists(dir.File("IMAGE001.hv")));
    // A refusal must also leave no camera or list entry behind, not just no files.
    EXPECT_TRUE(model.m_cameras.empty());
    EXPECT_EQ(model.m_imageList.GetCount(), 0);
}

TEST(InstrumentImages, ReshootingMovesTheImageToANewCameraAndKeepsItsAngles) {
    testsupport::TempDir dir;
    CModelData model;
    model.m_modelFolder = dir.path() + "/";
    CImage record = Record("RT", 5.0);
    ASSERT_EQ(
        AddInstrumentImage(model, Photo(64, 48, 10), record, record.camera, "IMAGE001", 3, 4, 0),
        1);
    CImage again = Record("Other", 6.0);
    // The last argument is the image's index counted from 0. No angles are passed, which is why
    // the angle file must still hold the 3 and 4 given when the image was added.
    EXPECT_EQ(ReplaceInstrumentImage(model, Photo(64, 48, 200), again, again.camera, 0), 1);
    ASSERT_EQ(model.m_cameras.size(), 2u);
    // The camera that lost its image stays in the list at its index, with no image names.
    EXPECT_TRUE(model.m_cameras[0].strings.empty());
    EXPECT_EQ(model.m_cameras[1].strings, std::vector<std::string>{"IMAGE001"});
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("IMAGE001.hv")), "3.000000\n4.000000\n");
    // Index 1 is past the end of a list of one image and gives 0.
    EXPECT_EQ(ReplaceInstrumentImage(model, Photo(64, 48, 200), again, again.camera, 1), 0);
}

}  // namespace
