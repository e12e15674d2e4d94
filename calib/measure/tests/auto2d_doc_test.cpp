// The measurement document on the framework: opening an .aut reads the archive, moves
// its paths into the folder the project now lives in, loads the image and the .swc and
// rewrites the .swc sorted; saving writes both files.
#include "calib/measure/auto2d_doc.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "calib/measure/tests/sheet_photo.h"
#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

TEST(Auto2DDoc, OpensAMovedProjectAndRewritesItsSwc) {
    platform::testing::EnsureQtApplication();
    platform::RecordingPrompts prompts;
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";

    // The image and the files as a project in another place wrote them.
    {
        CDibEx image;
        image.CreateImage(40, 30, 8, 256, true, 77);
        platform::File file;
        ASSERT_TRUE(file.Open(folder + "IMG_7.bmp",
                              platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
    }
    {
        CAuto2DDoc old;
        old.imagePath_ = "/elsewhere/IMG_7.bmp";
        old.coordinatePath_ = "/elsewhere/IMG_7.swc";
        old.markTemplateSize_ = {0, 13, 13, 0, 0};
        ASSERT_TRUE(old.platform::Document::OnSaveDocument(folder + "IMG_7.aut"));
    }
    platform::ReplaceFileContents(folder + "IMG_7.swc",
                                  "x\n40 30\n3\n102 5 6 0\n1 1 2 0\n101 3 4 2\n", true);

    CAuto2DDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(folder + "IMG_7.aut"));
    EXPECT_EQ(doc.imagePath_, folder + "IMG_7.bmp");
    EXPECT_EQ(doc.coordinatePath_, folder + "IMG_7.swc");
    EXPECT_EQ(doc.GetPathName(), folder + "IMG_7.aut");
    EXPECT_TRUE(doc.HasImage());
    EXPECT_EQ(doc.markTemplateSize_[2], 13);
    ASSERT_EQ(doc.GetPointCount(), 3);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "IMG_7.swc"),
              folder +
                  "IMG_7.bmp\r\n40\t30\r\n3\r\n1\t\t1.000000\t2.000000\t0\r\n"
                  "101\t\t3.000000\t4.000000\t2\r\n102\t\t5.000000\t6.000000\t0\r\n");
    EXPECT_TRUE(prompts.shown().empty());

    // Saving writes the .swc first, then the archive.
    doc.AddPoint(5, 9, 9, 0, 0);
    ASSERT_TRUE(doc.OnSaveDocument(folder + "IMG_7.aut"));
    CAuto2DData back;
    ASSERT_TRUE(back.ReadImageCoordinates(folder + "IMG_7.swc", false));
    EXPECT_EQ(back.GetPointCount(), 4);
}

}  // namespace
}  // namespace lensfit

namespace lensfit {
namespace {

class Auto2DDocMarks : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::Lensfit(), "lensfit", set);
        platform::RegisterDialogTemplates(set);
    }
};

TEST_F(Auto2DDocMarks, ConfirmsTheProjectedTargetsThenMeasuresOrStartsAgain) {
    static const testing::SheetPhoto photo = testing::MakeSheetPhoto(testing::SheetPhotoSpec{});
    testing::SheetProject project;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Retry");
        CAuto2DDoc doc;
        doc.SetProject(&project);
        doc.image_ = photo.image;
        for (int k = 1; k <= 4; ++k) {
            const auto [x, y] = photo.truth.at(k);
            double cx = 0, cy = 0;
            ASSERT_TRUE(doc.FindTargetCentre(x, y, cx, cy));
            doc.AddPoint(k, cx, cy, kFlagValid, 0);
            doc.SetMarkTemplateSize(k);
        }
        int shown = 0;
        responder().AnswerModal([&](QDialog&) {
            shown = doc.GetPointCount();
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
        doc.MeasureFromStandardMarks();
        EXPECT_EQ(shown, 145);  // the projected marks and targets were on view
        EXPECT_EQ(responder().modal_titles().back(), "Confirm Rough Location of Target Mark");
        if (ok) {
            EXPECT_EQ(doc.CountValidPoints(), 145);
            EXPECT_EQ(doc.searchFrame_, 0);
            EXPECT_TRUE(doc.IsModified());
        } else {
            EXPECT_EQ(doc.GetPointCount(), 0);
            EXPECT_EQ(doc.searchFrame_, 0);
        }
    }
}

}  // namespace
}  // namespace lensfit
