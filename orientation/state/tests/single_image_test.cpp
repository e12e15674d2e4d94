// The single-image record: its cache files are built once, reused while they are not older
// than the source, rebuilt when they are or when one is missing, and every failure is shown
// once with the record left empty.
#include "orientation/state/single_image.h"

#include <gtest/gtest.h>

#include "orientation/elements/image_rectifier.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "platform/base/time_stamp.h"
#include "tests/support/file_bytes.h"

namespace {

// A model document of one grey image of 80 x 60 pixels taken straight down.
class FakeDocument : public CSingleImageDocument {
public:
    // The record and the bitmap on disk have to agree. 80 x 60 pixels of 0.01 mm make a format of
    // 0.8 x 0.6 mm, whose middle is the principal point (0.4, 0.3). The folder is put before file
    // names as it stands, so it has to end with a separator.
    explicit FakeDocument(const std::string& folder) : folder_(folder) {
        record.name = "photo";
        record.fileName = "photo.bmp";
        record.width = 80;
        record.height = 60;
        record.pixelSize.Set(0.01, 0.01, 0.0);
        record.camera.focalLength = 20.0;
        record.camera.principalPoint.Set(0.4, 0.3, 0.0);
        record.center.Set(0, 0, 10);
        record.oriented = 1;
        CDib dib;
        EXPECT_TRUE(dib.CreateImage(80, 60, 8, 256, true, 0));
        // The grey value reaches 3 * 79 + 59 = 296, which the cast to eight bits wraps to 40.
        for (int row = 0; row < 60; ++row) {
            uint8_t* line = dib.GetStoredRow(row);
            for (int col = 0; col < 80; ++col)
                line[col] = static_cast<uint8_t>(3 * col + row);
        }
        EXPECT_TRUE(dib.WriteBmp(folder_ + "photo.bmp"));
    }

    std::string GetModelFolder() const override { return folder_; }
    int GetImageCount() const override { return 1; }
    std::string GetImageListName(int) const override { return "photo.bmp"; }
    // A name that already holds a slash passes through unchanged, so only bare file names get the
    // folder in front.
    std::string ResolveModelPath(const std::string& name) const override {
        return name.find('/') == std::string::npos ? folder_ + name : name;
    }
    bool GetImageRecord(int index, CImage& out) override {
        if (index != 0)
            return false;
        out = record;
        return true;
    }
    // The count goes up before anything can fail, so it holds the attempts, not the successes.
    bool BuildSingleImage(const CImage& image, const std::string& bmp,
                          const std::string& info) override {
        ++builds;
        // A failing build leaves a stub bitmap behind, which lets the tests see whether the caller
        // clears it away.
        if (failBuild) {
            testsupport::WriteFileBytes(bmp, "partial");
            return false;
        }
        // The rectifier loads the record's file, so the document hands it the full path.
        CImage source = image;
        source.fileName = ResolveModelPath(image.fileName);
        CImageRectifier rectifier;
        // The chain stops at the first failure: the info file is written only once the bitmap has
        // been rectified.
        return rectifier.SetImage(source, source.pixelSize.x, source.pixelSize.y) &&
               rectifier.Rectify(bmp, folder_ + "pyramid.tmp", false) && rectifier.WriteInfo(info);
    }

    CImage record;
    int builds = 0;
    bool failBuild = false;

private:
    std::string folder_;
};

class SingleImageTest : public ::testing::Test {
protected:
    SingleImageTest() : document_(folder_.path()) { single_.document = &document_; }

    // The expected cache paths are spelled out here, so a change in how the class names its cache
    // files fails these tests.
    std::string Bmp() const { return folder_ / "SingleImg/~photo.0.tmp"; }
    std::string Info() const { return folder_ / "SingleImg/~photo.0.inf"; }

    // Members are built in this order: the folder has to exist before the document writes its
    // bitmap into it, and the record, destroyed first, never outlives the document it points to.
    platform::ScopedTempFolder folder_{"single"};
    platform::RecordingPrompts prompts_;
    FakeDocument document_;
    CSingleImage single_;
};

TEST_F(SingleImageTest, BuildsOnceAndReusesWhileTheCacheIsCurrent) {
    ASSERT_TRUE(single_.Open(0));
    EXPECT_EQ(single_.GetIndex(), 0);
    EXPECT_EQ(document_.builds, 1);
    EXPECT_TRUE(platform::PathExists(Bmp()));
    EXPECT_TRUE(platform::PathExists(Info()));
    EXPECT_TRUE(single_.GetImage().IsMapped());
    CImageRectifier info;
    ASSERT_TRUE(info.ReadInfo(Info()));
    // Camera values come back divided by 1000: the pixel of 0.01 becomes 0.00001 and the focal
    // length of 20 becomes 0.02, while the projection centre keeps its height of 10.
    EXPECT_DOUBLE_EQ(single_.GetOrigin().x, info.origin.x / 1000.0);
    EXPECT_DOUBLE_EQ(single_.GetOrigin().y, info.origin.y / 1000.0);
    EXPECT_DOUBLE_EQ(single_.GetPixelSize().x, 0.01 / 1000.0);
    EXPECT_DOUBLE_EQ(single_.GetPrincipalDistance(), 0.02);
    EXPECT_FALSE(single_.IsTelephoto());
    EXPECT_EQ(single_.GetName(), "photo");
    EXPECT_EQ(single_.GetProjectionCentre().z, 10.0);

    // A second Open of the same image must leave the build count at 1, which shows that the files
    // were reused.
    ASSERT_TRUE(single_.Open(0));
    EXPECT_EQ(document_.builds, 1);
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(SingleImageTest, NewerSourceOrMissingInfoRebuilds) {
    ASSERT_TRUE(single_.Open(0));
    // An hour ahead of the clock makes the source newer than the cache without waiting, however
    // coarse the file times are.
    platform::File::SetModifiedTime(folder_ / "photo.bmp", platform::Time64() + 3600);
    ASSERT_TRUE(single_.Open(0));
    EXPECT_EQ(document_.builds, 2);

    platform::File::Remove(Info());
    ASSERT_TRUE(single_.Open(0));
    EXPECT_EQ(document_.builds, 3);
    EXPECT_TRUE(platform::PathExists(Info()));
}

TEST_F(SingleImageTest, FailuresAreShownOnceAndLeaveNoPartialCache) {
    struct Case {
        const char* label;
        void (*spoil)(FakeDocument&);
    };
    const Case cases[] = {
        {"image not oriented", [](FakeDocument& d) { d.record.oriented = 0; }},
        {"build fails", [](FakeDocument& d) { d.failBuild = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own document, so one spoiled setting does not carry over into the
        // next. It lives for one turn of the loop only, and the record's pointer has to be set
        // again afterwards.
        FakeDocument document(folder_.path());
        c.spoil(document);
        single_.document = &document;
        prompts_.Clear();
        EXPECT_FALSE(single_.Open(0));
        EXPECT_EQ(single_.GetIndex(), -1);
        ASSERT_EQ(prompts_.shown().size(), 1u);
        EXPECT_EQ(prompts_.shown()[0].text, "Could not display data by viewpoint of camera.");
        // In the failing build the fake has already written a partial bitmap, so its absence here
        // means that Open removed it.
        EXPECT_FALSE(platform::PathExists(Bmp()));
        EXPECT_FALSE(platform::PathExists(Info()));
    }
    // Without a document, or with an index the document refuses, the path is empty.
    single_.document = nullptr;
    EXPECT_EQ(single_.GetImagePath(0), "");
    EXPECT_FALSE(single_.Open(0));
    single_.document = &document_;
    EXPECT_EQ(single_.GetImagePath(1), "");
    EXPECT_EQ(single_.GetImagePath(0), folder_ / "photo.bmp");

    // A cache that cannot be read after reuse stays in place.
    ASSERT_TRUE(single_.Open(0));
    // Open has left the image mapped from this file, so Reset comes before the overwrite.
    single_.Reset();
    testsupport::WriteFileBytes(Bmp(), "not a bitmap");
    // Both cache files are dated ahead of the source and so count as current: Open reads the
    // unusable bitmap instead of building a new one.
    platform::File::SetModifiedTime(Bmp(), platform::Time64() + 3600);
    platform::File::SetModifiedTime(Info(), platform::Time64() + 3600);
    EXPECT_FALSE(single_.Open(0));
    EXPECT_TRUE(platform::PathExists(Bmp()));
}

TEST_F(SingleImageTest, TwoHundredMillimetresIsTelephoto) {
    // The limit itself belongs to the telephoto side. The answer follows the record at the time of
    // the call, so no image has to be opened.
    single_.record.camera.focalLength = 200.0;
    EXPECT_TRUE(single_.IsTelephoto());
    single_.record.camera.focalLength = 199.999;
    EXPECT_FALSE(single_.IsTelephoto());
}

}  // namespace
