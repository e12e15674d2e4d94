// The measurement document on the framework: opening an .aut reads the archive, moves
// its paths into the folder the project now lives in, loads the image and the .swc and
// rewrites the .swc sorted; saving writes both files.
#include "calib/measure/auto2d_doc.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "calib/app/bundle_app.h"
#include "calib/measure/tests/sheet_photo.h"
#include "calib/project/bundle_doc.h"
#include "platform/base/file.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

TEST(Auto2DDoc, OpensAMovedProjectAndRewritesItsSwc) {
    // The document belongs to the Qt-based framework, so the application object has to exist
    // before the first document does.
    platform::testing::EnsureQtApplication();
    platform::RecordingPrompts prompts;
    testsupport::TempDir dir;
    // The trailing slash lets file names be appended directly, and the expected paths below are
    // built the same way.
    const std::string folder = dir.path() + "/";

    // The image and the files as a project in another place wrote them.
    {
        // The block ends the file object's life before the document opens the image.
        CDibEx image;
        image.CreateImage(40, 30, 8, 256, true, 77);
        platform::File file;
        ASSERT_TRUE(file.Open(folder + "IMG_7.bmp",
                              platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
    }
    {
        CAuto2DDoc old;
        // Both paths name a folder the test does not use, so the image and points can be found
        // only if opening moves the paths first.
        old.imagePath_ = "/elsewhere/IMG_7.bmp";
        old.coordinatePath_ = "/elsewhere/IMG_7.swc";
        old.markTemplateSize_ = {0, 13, 13, 0, 0};
        // The qualified call bypasses the document's own save, which would also write the .swc;
        // this document has no image, and its coordinate path points elsewhere. Just the archive
        // is wanted here.
        ASSERT_TRUE(old.platform::Document::OnSaveDocument(folder + "IMG_7.aut"));
    }
    // Deliberately unlike what the document writes: a different image name, plain line feeds,
    // single blanks and the order 102, 1, 101. Each difference must be gone after opening.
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
    // The header now carries the moved image path instead of x, and the points are sorted, with
    // tabs, six decimals and CR LF line ends. Opening alone did this; nothing has been saved yet.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "IMG_7.swc"),
              folder +
                  "IMG_7.bmp\r\n40\t30\r\n3\r\n1\t\t1.000000\t2.000000\t0\r\n"
                  "101\t\t3.000000\t4.000000\t2\r\n102\t\t5.000000\t6.000000\t0\r\n");
    EXPECT_TRUE(prompts.shown().empty());

    // Saving writes the .swc first, then the archive.
    doc.AddPoint(5, 9, 9, 0, 0);
    ASSERT_TRUE(doc.OnSaveDocument(folder + "IMG_7.aut"));
    // A separate object reads the file, so the count of 4, three points plus the new one, comes
    // from disk and not from the document's memory.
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
    // The dialog shown during measuring is built from a registered template, so the templates have
    // to be in place before the test body runs.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::Lensfit(), "lensfit", set);
        platform::RegisterDialogTemplates(set);
    }
};

TEST_F(Auto2DDocMarks, ConfirmsTheProjectedTargetsThenMeasuresOrStartsAgain) {
    // Static, so the picture is made once; both rounds copy its image and look up the true mark
    // positions in it.
    static const testing::SheetPhoto photo = testing::MakeSheetPhoto(testing::SheetPhotoSpec{});
    testing::SheetProject project;
    // Each answer gets a fresh document, because either outcome changes the point list for good.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Retry");
        CAuto2DDoc doc;
        doc.SetProject(&project);
        doc.image_ = photo.image;
        // The four standard marks are placed as a user would leave them: the true position is the
        // starting guess, and the centre found in the image is what goes into the list.
        for (int k = 1; k <= 4; ++k) {
            const auto [x, y] = photo.truth.at(k);
            double cx = 0, cy = 0;
            ASSERT_TRUE(doc.FindTargetCentre(x, y, cx, cy));
            doc.AddPoint(k, cx, cy, kFlagValid, 0);
            doc.SetMarkTemplateSize(k);
        }
        int shown = 0;
        // The answer must be set up before measuring starts, since the dialog is modal and the
        // call does not return until it closes. The callback runs while the dialog is open and so
        // sees the provisional points.
        responder().AnswerModal([&](QDialog&) {
            shown = doc.GetPointCount();
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
        doc.MeasureFromStandardMarks();
        EXPECT_EQ(shown, 145);  // the projected marks and targets were on view
        EXPECT_EQ(responder().modal_titles().back(), "Confirm Rough Location of Target Mark");
        // Accepting keeps all 145 points as valid and marks the document as changed. Rejecting
        // empties the list completely, the four starting marks included, so the user begins again
        // from nothing.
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

namespace lensfit {
namespace {

// The document's commands and the image side of continuous measurement, with the
// application object's shared values and hooks standing in for the routines above.
class Auto2DDocCommands : public platform::testing::UiTest {
protected:
    // The order is framework, then application object, then templates; TearDown undoes it from the
    // other end. The image count is a field of its own and is set by hand to match the three
    // thumbnails.
    void SetUp() override {
        UiTest::SetUp();
        app_ = std::make_unique<CBundleApp>();
        platform::ResourceSet set;
        platform::ParseResources(res::Lensfit(), "lensfit", set);
        platform::RegisterDialogTemplates(set);
        for (int i = 0; i < 3; ++i)
            project_.m_thumbnails.AddTile(SmallImage(), "/p/IMG" + std::to_string(i) + ".bmp");
        project_.m_nImageCount = 3;
    }
    // The application object goes before the base class cleans up, the reverse of SetUp.
    void TearDown() override {
        app_.reset();
        UiTest::TearDown();
    }
    static CDibEx SmallImage() {
        CDibEx image;
        image.CreateImage(40, 30, 8, 256, true, 90);
        return image;
    }
    // With a CmdUI, OnCmdMsg reports the state of a command; with null, as other tests call it, it
    // carries the command out. The expectation inside also catches an id the document does not
    // handle.
    bool Enabled(CAuto2DDoc& doc, unsigned id) {
        platform::CmdUI ui(id);
        EXPECT_TRUE(doc.OnCmdMsg(id, &ui));
        return ui.enabled();
    }

    std::unique_ptr<CBundleApp> app_;
    CBundleDoc project_;
};

TEST_F(Auto2DDocCommands, EnablingFollowsPointsImageModeAndCounter) {
    CAuto2DDoc doc;
    // Nothing is present yet: no points, no image and no continuous measurement. Saving the
    // document itself is possible even so.
    EXPECT_FALSE(Enabled(doc, CAuto2DDoc::kIdDeleteAllPoints));
    EXPECT_FALSE(Enabled(doc, CAuto2DDoc::kIdSaveImageData));
    EXPECT_FALSE(Enabled(doc, CAuto2DDoc::kIdCancelContinuousMode));
    EXPECT_TRUE(Enabled(doc, platform::cmd::kFileSave));
    doc.AddPoint(1, 5, 5, kFlagValid, 0);
    doc.image_ = SmallImage();
    // Any running counter is enough to offer cancelling; the value 2 has no further role here.
    app_->m_nContinuousMeasure = 2;
    EXPECT_TRUE(Enabled(doc, CAuto2DDoc::kIdDeleteAllPoints));
    EXPECT_TRUE(Enabled(doc, CAuto2DDoc::kIdSaveImageData));
    EXPECT_TRUE(Enabled(doc, CAuto2DDoc::kIdCancelContinuousMode));
    EXPECT_FALSE(Enabled(doc, CAuto2DDoc::kIdSaveImageDataButton));  // image calibration only

    app_->m_nAppMode = app_mode::kImageCalibration;
    // A new document made after the mode switch, with the same point and image as before and the
    // counter still at 2. The changed answers below therefore come from the mode alone.
    CAuto2DDoc calibrating;
    calibrating.AddPoint(1, 5, 5, kFlagValid, 0);
    calibrating.image_ = SmallImage();
    EXPECT_FALSE(Enabled(calibrating, CAuto2DDoc::kIdDeleteAllPoints));
    EXPECT_FALSE(Enabled(calibrating, CAuto2DDoc::kIdCancelContinuousMode));
    EXPECT_FALSE(Enabled(calibrating, platform::cmd::kFileSave));
    EXPECT_FALSE(Enabled(calibrating, platform::cmd::kFileSaveAs));
    EXPECT_TRUE(Enabled(calibrating, CAuto2DDoc::kIdSaveImageDataButton));
    EXPECT_TRUE(Enabled(calibrating, CAuto2DDoc::kIdSaveImageData));
}

TEST_F(Auto2DDocCommands, DeleteAllPointsAsksFirst) {
    CAuto2DDoc doc;
    doc.AddPoint(1, 5, 5, kFlagValid, 0);
    doc.AddPoint(2, 9, 5, kFlagValid, 0);
    // Answers are prepared before the command, because the dialog opens and closes inside the
    // call.
    responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
    ASSERT_TRUE(doc.OnCmdMsg(CAuto2DDoc::kIdDeleteAllPoints, nullptr));
    EXPECT_EQ(doc.GetPointCount(), 2);
    // Refusing must not leave the document marked as changed, or closing it would ask about saving
    // for no reason.
    EXPECT_FALSE(doc.IsModified());
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    // Calls the handler directly, while the first attempt went through the command route; both
    // show the same dialog.
    doc.OnDeleteAllPoints();
    EXPECT_EQ(doc.GetPointCount(), 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(responder().modal_titles(),
              (std::vector<std::string>{"Delete All Points", "Delete All Points"}));
    doc.OnDeleteAllPoints();  // nothing to delete: no dialog
    EXPECT_EQ(responder().modal_titles().size(), 2u);
}

TEST_F(Auto2DDocCommands, SaveImageDataRefusesTiffAndWritesJpegUnlessBmp) {
    const std::string folder = temp_dir();
    CAuto2DDoc doc;
    doc.image_ = SmallImage();
    doc.imagePath_ = folder + "P0012.jpg";
    // Two answers for one command: a.tif is refused and the file dialog comes up again, where
    // x.Bmp is accepted and written as x.jpg.
    responder().AnswerFileDialog(folder + "a.tif");
    responder().AnswerFileDialog(folder + "x.Bmp");
    ASSERT_TRUE(doc.OnCmdMsg(CAuto2DDoc::kIdSaveImageData, nullptr));
    ASSERT_EQ(responder().file_dialogs().size(), 2u);
    const platform::FileDialogRequest& asked = responder().file_dialogs()[0];
    EXPECT_FALSE(asked.open);
    // The proposal comes from the document's image path, and outside image calibration it has no
    // "-Calib" added.
    EXPECT_EQ(asked.file_name, "P0012.jpg");
    EXPECT_EQ(asked.default_ext, "jpg");
    EXPECT_EQ(asked.initial_folder, folder);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Saving TIFF file is not supported.");
    EXPECT_TRUE(platform::PathExists(folder + "x.jpg"));
    EXPECT_FALSE(platform::PathExists(folder + "x.Bmp"));

    responder().AnswerFileDialog(folder + "y.bmp");
    doc.OnSaveImageData();
    // A BMP file starts with these two letters, so this checks the contents and not just the
    // extension.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "y.bmp").substr(0, 2), "BM");
    responder().AnswerFileDialog(std::nullopt);  // cancelled: nothing written
    doc.OnSaveImageData();
    // Still the one TIFF prompt: neither the good save nor the cancelled dialog added another.
    EXPECT_EQ(responder().prompts().size(), 1u);
}

TEST_F(Auto2DDocCommands, ClosingDuringContinuousMeasurementOpensTheNextImageOrEndsTheMode) {
    // The application's routines record the counter they were reached with.
    struct RecordingDocuments : CImageDocumentHost {
        RecordingDocuments(CBundleApp& app, CBundleDoc& project) : app(app), project(project) {}
        // The counter is stored at the moment of the call, which shows whether it was changed
        // before or after the routine was reached. The result is switchable, to play an image that
        // cannot be opened.
        bool OpenNextContinuousImage(CBundleDoc& p) override {
            EXPECT_EQ(&p, &project);
            opened.push_back(app.m_nContinuousMeasure);
            return openWorks;
        }
        bool MeasureAllImages(CBundleDoc&) override {
            measured.push_back(app.m_nContinuousMeasure);
            return true;
        }
        // References, not copies: the recorded counter has to be the live one that closing a
        // document changes.
        CBundleApp& app;
        CBundleDoc& project;
        std::vector<int> opened, measured;
        bool openWorks = true;
    };
    auto made = std::make_unique<RecordingDocuments>(*app_, project_);
    // Taken before ownership moves to the application object, as the pointer is empty afterwards.
    // The reference stays good while that object keeps the host.
    RecordingDocuments& docs = *made;
    app_->SetDocumentHost(std::move(made));
    std::vector<int>& opened = docs.opened;
    std::vector<int>& measured = docs.measured;
    bool& openWorks = docs.openWorks;
    // With three images, closing at 1 advances to 2 and opens that image. Closing at 2 advances to
    // 3, still within the project, but the opening fails and the counter drops to 0. Closing at 3
    // would give 4, so the mode ends and the measurement of all images runs, seeing 0.
    const struct {
        int counter;
        bool openWorks;
        int after;
        std::vector<int> opened, measured;
    } cases[] = {
        {1, true, 2, {2}, {}},   // the next image opens
        {2, false, 0, {3}, {}},  // it cannot: the mode ends
        {3, true, 0, {}, {0}},   // past the last image: the counter is 0 before the run
        {0, true, 0, {}, {}},    // no mode: an ordinary close
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        // The host is shared by all cases, so its records are emptied each time.
        opened.clear();
        measured.clear();
        openWorks = c.openWorks;
        app_->m_nContinuousMeasure = c.counter;
        CAuto2DDoc doc;
        doc.SetProjectDocument(&project_);
        // The document is a local variable, so closing must not delete it.
        doc.OnCloseDocument();
        EXPECT_EQ(app_->m_nContinuousMeasure, c.after);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(measured, c.measured);
    }
    // Even the image that could not be opened causes no prompt from the document.
    EXPECT_TRUE(responder().prompts().empty());

    // Without its project the mode cannot go on.
    app_->m_nContinuousMeasure = 1;
    CAuto2DDoc orphan;
    // No project was set, so there is no next image to look for: the counter goes to 0 and the
    // user is told why.
    orphan.OnCloseDocument();
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Cannot get project information.");
}

TEST_F(Auto2DDocCommands, CancellingContinuousMeasurementEmptiesEveryPointList) {
    const std::string folder = temp_dir();
    // Two files, since cancelling has to reach the whole project and not just the image on view.
    project_.m_aSwcPaths = {folder + "A.swc", folder + "B.swc"};
    for (const std::string& swc : project_.m_aSwcPaths)
        platform::ReplaceFileContents(swc, "img\r\n40\t30\r\n1\r\n101\t\t3.0\t4.0\t0\r\n", true);
    app_->m_nContinuousMeasure = 2;
    CAuto2DDoc doc;
    doc.SetProjectDocument(&project_);
    // Answering No must leave the mode running with its counter untouched.
    responder().AnswerPrompt(platform::PromptAnswer::No);
    doc.OnCancelContinuousMode();
    EXPECT_EQ(app_->m_nContinuousMeasure, 2);
    responder().AnswerPrompt(platform::PromptAnswer::Yes);
    ASSERT_TRUE(doc.OnCmdMsg(CAuto2DDoc::kIdCancelContinuousMode, nullptr));
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    // One question for each attempt, the refused one and the confirmed one.
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[1].text, "Do you wish to cancel continuous measurement mode?");
    EXPECT_EQ(responder().prompts()[1].icon, platform::PromptIcon::Question);
    // The files stay in place with their image name and size; the count goes from 1 to 0 and the
    // point line disappears, which leaves a valid empty file.
    for (const std::string& swc : project_.m_aSwcPaths)
        EXPECT_EQ(testsupport::ReadFileBytes(swc), "img\r\n40\t30\r\n0\r\n");
}

}  // namespace
}  // namespace lensfit
