// The application's routines for the measurement documents of project images and the
// batch runs over all images, on the real program with its document kinds.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cmath>
#include <filesystem>

#include "calib/app/progress_dlg.h"
#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/project_calculation.h"
#include "calib/calc/result_files.h"
#include "calib/core/image_record.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/measure/calibrated_image.h"
#include "calib/measure/tests/sheet_photo.h"
#include "calib/views/calib_image_doc.h"
#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "res/resources.h"

namespace lensfit {
namespace {

namespace fs = std::filesystem;

// Valid points of a usable photograph of the A1 sheet: 3/4 of its 145 marks and targets.
constexpr int kUsablePoints = 109;

// The static local is built on the first call and handed out by const reference afterwards, so the
// tests of one process share a single photograph and none of them can alter it.
const testing::SheetPhoto& Photo() {
    static const testing::SheetPhoto photo = testing::MakeSheetPhoto(testing::SheetPhotoSpec{});
    return photo;
}

// A failed ASSERT leaves this helper but not the test that called it: the test is marked as failed
// and still runs on, without the file it expected. The macro also needs the helper to return void.
void WriteBmp(const std::string& path, const CDibEx& image) {
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::open_flags::kWrite | platform::open_flags::kCreate));
    ASSERT_TRUE(image.Write(file));
}

// The default size suits tests that need just a readable file. The tests that run recognition ask
// for 700 by 500 instead.
CDibEx Blank(int width = 64, int height = 48) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, true, 200);
    return image;
}

// A grey photograph with a smooth pattern, so that any correction shows in it.
CDibEx Pattern(int width = 64, int height = 48) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, true, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The product of sine and cosine lies between -1 and 1, so the grey value stays
            // between 28 and 228 and the cast to eight bits cannot wrap. The different periods in
            // x and y make a shift in either direction change pixels.
            const uint8_t v = uint8_t(128 + 100 * std::sin(x / 3.0) * std::cos(y / 4.0));
            image.SetPixel(&v, x, y, kModeGrey);
        }
    return image;
}

// The number of pixels in which two grey images of one size differ; -1 for other sizes.
long DifferentPixels(const CDib& a, const CDib& b) {
    const DibPoint size = a.GetDimensions();
    // With -1 for unequal sizes, both the checks for 0 and the checks for more than some number of
    // differences fail, so a wrong size cannot pass as a match.
    if (!(size == b.GetDimensions()))
        return -1;
    long n = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            uint8_t u = 0, v = 0;
            a.GetPixel(&u, x, y, kModeGrey);
            b.GetPixel(&v, x, y, kModeGrey);
            n += u != v;
        }
    return n;
}

// Gives each test a started application in project mode and an empty project called Sheet, which
// the fixture owns and passes to the application by raw pointer. AddImage registers photographs
// and StorePoints puts measurements on disk, so a test can set up any mix of measured and
// unmeasured images before it starts a run.
class ImageDocumentsTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        // Start() has to come first, as the following lines write into app_. The folder keeps its
        // closing slash because file names are appended to it directly throughout the tests.
        Start();
        folder_ = temp_dir() + "Sheet/";
        fs::create_directories(folder_);
        app_->m_currentProjectFolder = folder_;
        app_->m_nAppMode = app_mode::kProject;
        project_ = std::make_unique<CCalcBundleDoc>();
        project_->m_strProjectFolder = folder_;
        project_->m_strProjectName = "Sheet";
        for (const CPoint3D& p : testing::A1ControlPoints())
            project_->m_aControlPoints.push_back(std::make_unique<CPoint3D>(p));
    }
    void TearDown() override {
        if (app_) {
            // Closing an image while the counter is set opens the next one, so the counter is
            // cleared before the documents are closed. The documents point to the project, which
            // is why it is released after them and before the base class tears down the rest. The
            // test for app_ covers a setup that failed before the application existed.
            app_->m_nContinuousMeasure = 0;
            app_->CloseAllImageDocuments(true);
        }
        project_.reset();
        LensfitTest::TearDown();
    }
    // Adds a photograph of the project, written as BMP into its folder.
    std::string AddImage(const std::string& name, const CDibEx& image) {
        const std::string path = folder_ + name + ".bmp";
        WriteBmp(path, image);
        // The name and the thumbnail are registered under the same path, after the file exists, so
        // that the project's image list and its tiles stay in step.
        project_->AddImageName(path);
        project_->m_thumbnails.AddTile(Blank(8, 6), path);
        return path;
    }
    // Stores `valid` points with flag 0 and `flagged` with flag 2 as the image's
    // measurement, closing its document.
    void StorePoints(const std::string& path, int valid, int flagged) {
        // Opening creates the measurement file if the image has none. The points are then
        // replaced, so a second call for the same image would not add to the first call's points.
        CAuto2DDoc* doc = app_->OpenImageDocument(path, project_.get());
        ASSERT_NE(doc, nullptr);
        doc->DeleteAllPoints();
        // Numbers run on from 101 through both groups. With 5 valid and 4 flagged points, 101 to
        // 105 get kFlagValid and 106 to 109 get kFlagWeakMatch.
        for (int i = 0; i < valid + flagged; ++i)
            doc->AddPoint(101 + i, 10 + i, 10 + i, i < valid ? kFlagValid : kFlagWeakMatch, 0);
        // Saving before closing is what makes the points count: the runs under test open the image
        // again and see just what the files hold.
        ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName()));
        doc->SetModifiedFlag(false);
        ASSERT_TRUE(app_->CloseImageDocument(path, true));
    }
    std::vector<std::string> PromptTexts() const {
        std::vector<std::string> out;
        // The cast lets this reader be const although responder() is not. The texts are copied
        // out, so a vector kept by a test does not grow with later prompts.
        for (const auto& p : const_cast<ImageDocumentsTest*>(this)->responder().prompts())
            out.push_back(p.text);
        return out;
    }
    int OpenImageDocuments() const {
        return static_cast<int>(app_->m_pAuto2DTemplate->GetDocuments().size());
    }

    std::string folder_;
    std::unique_ptr<CCalcBundleDoc> project_;
};

TEST_F(ImageDocumentsTest, AnImageWithoutMeasurementFileGetsADocumentAndBothFilesAtOnce) {
    const std::string path = AddImage("IMG_1", Blank());
    ASSERT_FALSE(fs::exists(folder_ + "IMG_1.aut"));

    CAuto2DDoc* doc = app_->OpenImageDocument(path, project_.get());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(PromptTexts().empty());
    EXPECT_TRUE(doc->HasImage());
    EXPECT_EQ(doc->GetProjectDocument(), project_.get());
    EXPECT_EQ(doc->GetPathName(), folder_ + "IMG_1.aut");
    // Opening alone writes the measurement file, the coordinate file and the project file, with no
    // save by the caller. The next test depends on this to make an open fail.
    EXPECT_TRUE(fs::exists(folder_ + "IMG_1.aut"));
    EXPECT_TRUE(fs::exists(folder_ + "IMG_1.swc"));
    EXPECT_TRUE(fs::exists(folder_ + "Sheet.prj"));
    EXPECT_EQ(app_->FindCurrentImageDocument(), doc);

    // Closing it, then closing again with nothing open, is silent; an empty name is not.
    EXPECT_TRUE(app_->CloseImageDocument(path, false));
    EXPECT_EQ(OpenImageDocuments(), 0);
    EXPECT_EQ(app_->FindCurrentImageDocument(), nullptr);
    EXPECT_TRUE(app_->CloseImageDocument(path, false));
    EXPECT_TRUE(PromptTexts().empty());
    // A missing document counts as already closed and gives true, whereas an empty name is an
    // error of the caller and gives false with a prompt.
    EXPECT_FALSE(app_->CloseImageDocument("", false));
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Invalid image file name."});

    // The second time the measurement file is opened.
    doc = app_->OpenImageDocument(path, project_.get());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->HasImage());
    EXPECT_EQ(OpenImageDocuments(), 1);
}

TEST_F(ImageDocumentsTest, AFailedSaveNamesTheFileAndLeavesTheDocumentOpen) {
    const std::string path = AddImage("S1", Blank());
    // A directory under the project file's name makes the write fail whatever rights the test runs
    // with.
    fs::create_directories(folder_ + "Sheet.prj");  // the project file cannot be written
    EXPECT_EQ(app_->OpenImageDocument(path, project_.get()), nullptr);
    // After the framework's own report of the failed write.
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[1].text, "[" + folder_ + "Sheet.prj] Failed to save file.");
    EXPECT_EQ(responder().prompts()[1].icon, platform::PromptIcon::Error);
    // The null result does not mean that nothing was opened: the document is still registered and
    // can be found by its image path. The measurement file is missing because the failed project
    // file ended the saving.
    EXPECT_NE(app_->FindImageDocument(path), nullptr);
    EXPECT_FALSE(fs::exists(folder_ + "S1.aut"));
}

TEST_F(ImageDocumentsTest, ImagesOfOneTitleInTwoFoldersShareOneMeasurementFile) {
    const std::string here = AddImage("IMG_2", Blank());
    fs::create_directories(temp_dir() + "other/");
    const std::string there = temp_dir() + "other/IMG_2.jpg";
    // The path is built from the current project folder and the image's title; the image's own
    // folder and extension drop out. The .jpg in the other folder is never created, as the name is
    // enough for the lookup.
    EXPECT_EQ(app_->ImageDocumentPath(here), folder_ + "IMG_2.aut");
    EXPECT_EQ(app_->ImageDocumentPath(there), folder_ + "IMG_2.aut");
    ASSERT_NE(app_->OpenImageDocument(here, project_.get()), nullptr);
    // The measurement file decides, whatever the image's folder or letter case.
    EXPECT_NE(app_->FindImageDocument(there), nullptr);
    // Cuts the six characters of "Sheet/" and puts "SHEET/" in their place. No such folder is
    // created, so the match has to come from comparing the path texts without regard to case. The
    // real folder is restored before the document is closed.
    app_->m_currentProjectFolder = folder_.substr(0, folder_.size() - 6) + "SHEET/";
    EXPECT_NE(app_->FindImageDocument(there), nullptr);
    app_->m_currentProjectFolder = folder_;
    EXPECT_TRUE(app_->CloseImageDocument(there, false));
    EXPECT_EQ(OpenImageDocuments(), 0);
}

TEST_F(ImageDocumentsTest, AnImageNeedsSixValidPoints) {
    // The middle case holds nine points but five valid ones, so it fails only if flagged points
    // are left out of the count. Having no points at all gets a message of its own, and six is the
    // lowest number that passes.
    const struct {
        int valid, flagged;
        const char* message;  // null: passes
    } cases[] = {
        {0, 0, "There is no measured point."},
        {5, 4, "Measured points are insufficient.\n6 or more points are necessary for each image."},
        {6, 0, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valid);
        // A new name for each case, P1 to P3, keeps the files and the still open documents of
        // earlier cases out of the next one.
        const std::string path = AddImage("P" + std::to_string(++n), Blank());
        StorePoints(path, c.valid, c.flagged);
        // The responder keeps the prompts of the whole test, so each case compares against the
        // number shown before its own check.
        const size_t before = PromptTexts().size();
        EXPECT_EQ(app_->CheckImageMeasurement(path, project_.get()), c.message == nullptr);
        const std::vector<std::string> shown = PromptTexts();
        ASSERT_EQ(shown.size() - before, c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(shown.back(), c.message);
        }
        // The document stays open for the caller to close.
        EXPECT_NE(app_->FindImageDocument(path), nullptr);
    }
    // An image never measured has no measurement file: a new, empty document.
    const std::string fresh = AddImage("P9", Blank());
    // The check opens the document itself, so an image without files goes down the same path as
    // one with an emptied point list and gets the same message.
    EXPECT_FALSE(app_->CheckImageMeasurement(fresh, project_.get()));
    EXPECT_EQ(PromptTexts().back(), "There is no measured point.");
}

TEST_F(ImageDocumentsTest, ImageCalibrationOpensANewDocumentForViewingOnly) {
    app_->m_nAppMode = app_mode::kImageCalibration;
    const std::string path = temp_dir() + "P0012.bmp";
    WriteBmp(path, Blank());
    CCalibImageDoc list;
    ASSERT_TRUE(app_->OpenImageForCalibration(path, &list));
    ASSERT_EQ(OpenImageDocuments(), 1);
    // The template hands out base class pointers. The cast both reaches the members of CAuto2DDoc
    // and proves that the right kind of document was created.
    auto* doc = dynamic_cast<CAuto2DDoc*>(app_->m_pAuto2DTemplate->GetDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetCalibImageDocument(), &list);
    EXPECT_EQ(doc->GetProjectDocument(), nullptr);
    EXPECT_TRUE(doc->imageCalibrationMode);
    EXPECT_TRUE(doc->HasImage());
    EXPECT_TRUE(PromptTexts().empty());
    // Nothing is written for an image of image calibration.
    EXPECT_TRUE(doc->OnSaveDocument(doc->GetPathName()));
    EXPECT_FALSE(fs::exists(doc->GetPathName()));
    doc->OnCloseDocument();

    // A photograph that cannot be read leaves an empty document and says so.
    EXPECT_FALSE(app_->OpenImageForCalibration(temp_dir() + "gone.bmp", &list));
    EXPECT_EQ(PromptTexts().back(), "There is no image data.");
}

// Image calibration's corrected copy: the photograph in a new document, replaced by its
// distortion-free copy, made with every camera value in its place (the same image as the
// correction itself makes with them); a model the correction does not know is refused
// with 2096.
TEST_F(ImageDocumentsTest, ImageCalibrationMakesTheCorrectedCopyInANewDocument) {
    app_->m_nAppMode = app_mode::kImageCalibration;
    const std::string path = temp_dir() + "P0013.bmp";
    const CDibEx photo = Pattern();
    WriteBmp(path, photo);
    CCalibImageDoc list;
    // The numbers within a row all differ, so two exchanged arguments would show up as different
    // pixels. The rows use models 2 and 1, and both have to pass through the same call.
    const CalibrationCamera cameras[] = {
        {2.1, 0.0625, 1.4, 0.06, {1e-2, -2e-4, 4e-3, -3e-3}, 2},
        {1.9, 0.06, 1.6, 0.0625, {-2e-2, 3e-4, -1e-6, 2e-8}, 1},
    };
    for (const CalibrationCamera& c : cameras) {
        SCOPED_TRACE(c.model);
        // Each pass needs a clean start: the document of the previous camera would otherwise still
        // be first in the template's list, and the count of one would fail.
        app_->CloseAllImageDocuments(true);
        EXPECT_TRUE(app_->CreateCalibratedImage(path, &list, "Sheet.cmr", c.x0, c.px, c.y0, c.py,
                                                c.c[0], c.c[1], c.c[2], c.c[3], c.model));
        ASSERT_EQ(OpenImageDocuments(), 1);
        auto* made = dynamic_cast<CAuto2DDoc*>(app_->m_pAuto2DTemplate->GetDocuments()[0]);
        ASSERT_NE(made, nullptr);
        CDib expected;
        // The expected image comes from calling the correction directly on the photograph in
        // memory. The document got its copy by way of the BMP file, so equal pixels also show that
        // writing and reading lost nothing.
        ASSERT_EQ(MakeCalibratedImage(photo, c, expected), CalibratedImageStatus::Ok);
        EXPECT_EQ(DifferentPixels(made->image_, expected), 0);
        // Guards against a correction that does nothing, which would satisfy the comparison above
        // as well. More than 768 of the 3072 pixels have to change.
        EXPECT_GT(DifferentPixels(made->image_, photo), 64 * 48 / 4);
    }
    EXPECT_TRUE(PromptTexts().empty());
    app_->CloseAllImageDocuments(true);
    EXPECT_TRUE(app_->CreateCalibratedImage(path, &list, "Sheet.cmr", 2.0, 0.0625, 1.5, 0.0625,
                                            1e-3, 0.0, 0.0, 0.0, 2));
    EXPECT_TRUE(PromptTexts().empty());
    ASSERT_EQ(OpenImageDocuments(), 1);
    auto* doc = dynamic_cast<CAuto2DDoc*>(app_->m_pAuto2DTemplate->GetDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->HasImage());
    // Called on the open document itself, with model 3. The refusal must come before the image is
    // touched, as the document still has to hold one afterwards.
    EXPECT_FALSE(doc->CreateCalibratedImage("Sheet.cmr", 2.0, 0.0625, 1.5, 0.0625, 0, 0, 0, 0, 3));
    EXPECT_EQ(PromptTexts().back(),
              "[Sheet.cmr] Failed to read file.\nInformation of camera file is incorrect.");
    EXPECT_TRUE(doc->HasImage());
    doc->OnCloseDocument();
}

TEST(ImageCounterTexts, CountAndTotalOfTheProgressLines) {
    // The two functions part at 0: the count is empty there, for a progress line before the first
    // image is done, while a total of 0 is an error. The limit lies between 50, the last number
    // accepted, and 51.
    const struct {
        int n;
        const char* count;
        const char* total;
    } cases[] = {
        {0, "", "Number of images is incorrect."},
        {1, "1", "/ 1"},
        {12, "12", "/ 12"},
        {50, "50", "/ 50"},
        {51, "Too many images. (Over 50 Images)", "Too many images. (Over 50 Images)"},
        {-1, "Number of images is incorrect.", "Number of images is incorrect."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBundleApp::FormatImageCount(c.n), c.count) << c.n;
        EXPECT_EQ(CBundleApp::FormatImageTotal(c.n), c.total) << c.n;
    }
}

// Watches the progress window while a run pumps messages: records each new message line
// and presses Cancel when a line ends with `cancelAt`.
class ProgressWatch {
public:
    // A timer of interval 0 fires whenever the event loop has handled its pending events, so
    // Look() runs inside a blocking run each time that run pumps messages. The watch therefore has
    // to be created before the run starts. The timer is a member, so the calls end with the object
    // the lambda points to.
    explicit ProgressWatch(std::string cancelAt = {}) : cancelAt_(std::move(cancelAt)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(0);
    }
    std::vector<std::string> lines;

private:
    void Look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The scan covers every top-level window of the program, so other windows and progress
            // dialogs that are not on screen are skipped.
            auto* dlg = dynamic_cast<CProgressDlg*>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            const std::string line = platform::testing::ControlText(*dlg, CProgressDlg::kIdMessage);
            // The timer fires many times while one message stands, hence a line is recorded only
            // when it differs from the last one. A message replaced before the next pumping of
            // events is never seen.
            if (lines.empty() || lines.back() != line)
                lines.push_back(line);
            // The length is compared first because the subtraction would wrap for a line shorter
            // than the ending. For "2/ 5", the 20 characters of "Checking data   2/ 5" are
            // compared from position 16.
            if (!cancelAt_.empty() && line.size() >= cancelAt_.size() &&
                line.compare(line.size() - cancelAt_.size(), cancelAt_.size(), cancelAt_) == 0) {
                platform::testing::Click(*dlg, CProgressDlg::kIdCancel);
                // Clearing the ending limits the watch to one press of Cancel. Recording goes on,
                // so a test can see whether further lines followed.
                cancelAt_.clear();
            }
        }
    }
    std::string cancelAt_;
    QTimer timer_;
};

// Cancel before the first row of the correction: false, no message, and the window keeps
// the photograph as it was read.
TEST_F(ImageDocumentsTest, CancellingTheCorrectionKeepsThePhotograph) {
    app_->m_nAppMode = app_mode::kImageCalibration;
    const std::string path = temp_dir() + "P0014.bmp";
    const CDibEx photo = Pattern();
    WriteBmp(path, photo);
    CCalibImageDoc list;
    ProgressWatch watch("Creating calibrated image data");
    EXPECT_FALSE(app_->CreateCalibratedImage(path, &list, "Sheet.cmr", 2.0, 0.0625, 1.5, 0.0625,
                                             1e-3, 0.0, 0.0, 0.0, 2));
    // A single recorded line shows that the run stopped at the message where Cancel was pressed.
    EXPECT_EQ(watch.lines, std::vector<std::string>{"Creating calibrated image data"});
    EXPECT_TRUE(PromptTexts().empty());
    ASSERT_EQ(OpenImageDocuments(), 1);
    auto* doc = dynamic_cast<CAuto2DDoc*>(app_->m_pAuto2DTemplate->GetDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(DifferentPixels(doc->image_, photo), 0);
}

TEST_F(ImageDocumentsTest, CancelInTheCheckPassKeepsTheResultAndSaysSoOnce) {
    // Five images with eight valid points each meet both limits, five images and six points, so
    // Cancel is the one thing that can end this run.
    for (int i = 1; i <= 5; ++i)
        StorePoints(AddImage("C" + std::to_string(i), Blank()), 8, 0);
    // Sets a result from an earlier calculation, so that the test can tell a state left alone from
    // one that was reset.
    project_->m_nResultState = kStateOk;
    ProgressWatch watch("2/ 5");
    EXPECT_FALSE(app_->MeasureAllImages(project_.get()));
    EXPECT_EQ(PromptTexts(),
              std::vector<std::string>{"Calculation of camera parameters is canceled."});
    EXPECT_EQ(project_->m_nResultState, kStateOk);
    EXPECT_EQ(app_->m_nFullAuto, 0);
    EXPECT_TRUE(responder().modal_titles().empty());  // no result dialog
    EXPECT_EQ(OpenImageDocuments(), 0);               // the coordinate-file check closed them
    ASSERT_GE(watch.lines.size(), 3u);
    EXPECT_EQ(watch.lines[0], "Checking data   / 5");  // no count for the first image
    EXPECT_EQ(watch.lines[1], "Checking data   1/ 5");
    EXPECT_EQ(watch.lines[2], "Checking data   2/ 5");
    EXPECT_EQ(watch.lines.size(), 3u);
}

TEST_F(ImageDocumentsTest, AFinishedCheckGoesOnToMeasureAndAFailureEndsNg) {
    for (int i = 1; i <= 5; ++i)
        StorePoints(AddImage("M" + std::to_string(i), Blank()), 8, 0);
    ProgressWatch watch;
    // The run blocks in the result dialog it shows at the end, so the answer has to be given
    // before the run starts.
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_FALSE(app_->MeasureAllImages(project_.get()));
    // The check's last line, then the first image's measurement with its image counter.
    ASSERT_GE(watch.lines.size(), 2u);
    // The lines are read from the end, because how many of the earlier ones were caught depends on
    // when the run pumped messages. The count is empty here, so the total follows the text
    // directly.
    EXPECT_EQ(watch.lines[watch.lines.size() - 2], "Finished data check/ 5");
    EXPECT_EQ(watch.lines.back(), "Detecting targets1/ 5");
    // Eight points of 145 targets fall short in the first image's measurement.
    EXPECT_EQ(project_->m_nResultState, kStateNg);
    EXPECT_EQ(responder().modal_titles(), std::vector<std::string>{"Result of Camera Calibration"});
    EXPECT_EQ(app_->m_nFullAuto, 0);
}

TEST_F(ImageDocumentsTest, AnImageFailingTheCheckEndsNgWithTheResult) {
    // The fourth image gets five valid points, one short of the limit, and the others eight. That
    // accounts for the single message expected.
    for (int i = 1; i <= 5; ++i)
        StorePoints(AddImage("F" + std::to_string(i), Blank()), i == 4 ? 5 : 8, 0);
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_FALSE(app_->MeasureAllImages(project_.get()));
    EXPECT_EQ(PromptTexts(),
              std::vector<std::string>{
                  "Measured points are insufficient.\n6 or more points are necessary for "
                  "each image."});
    // A failed check overwrites the result state and shows the dialog, unlike a cancelled check,
    // which leaves the state alone and shows none.
    EXPECT_EQ(project_->m_nResultState, kStateNg);
    EXPECT_EQ(responder().modal_titles(), std::vector<std::string>{"Result of Camera Calibration"});
}

TEST_F(ImageDocumentsTest, CancelDuringRecognitionEmptiesEveryPointList) {
    // Every image starts with eight stored points, so an empty list at the end can only come from
    // the cancelled run.
    for (int i = 1; i <= 5; ++i)
        StorePoints(AddImage("X" + std::to_string(i), Blank(700, 500)), 8, 0);
    ProgressWatch watch("Recognizing points");
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_FALSE(app_->FullAutoCalibration(project_.get()));
    // Cancelling at this stage sets a state of its own and shows the result without a prompt. In
    // the check pass, Cancel keeps the earlier state and prompts instead.
    EXPECT_EQ(project_->m_nResultState, kStateCancelled);
    EXPECT_TRUE(PromptTexts().empty());
    EXPECT_EQ(responder().modal_titles(), std::vector<std::string>{"Result of Camera Calibration"});
    EXPECT_EQ(OpenImageDocuments(), 0);  // the cancelled image was stored and closed
    for (int i = 1; i <= 5; ++i) {
        CAuto2DData stored;
        // The lists are read from the coordinate files, as no document is open any more. The
        // images the run had not yet reached must be empty too.
        ASSERT_TRUE(stored.ReadImageCoordinates(folder_ + "X" + std::to_string(i) + ".swc", false));
        EXPECT_EQ(stored.GetPointCount(), 0) << i;
    }
    EXPECT_EQ(app_->m_nFullAuto, 0);
}

TEST_F(ImageDocumentsTest, RecognitionFailingOnTheThirdOfEightImagesStopsThere) {
    std::vector<std::string> paths;
    // Two real photographs come first and blank images follow, so recognition succeeds twice and
    // fails at image 3 with five images still to go.
    for (int i = 1; i <= 8; ++i)
        paths.push_back(
            AddImage("R" + std::to_string(i), i <= 2 ? Photo().image : Blank(700, 500)));
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_FALSE(app_->FullAutoCalibration(project_.get()));

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fs::exists(folder_ + "R" + std::to_string(i + 1) + ".aut"));
        CAuto2DData stored;
        ASSERT_TRUE(
            stored.ReadImageCoordinates(folder_ + "R" + std::to_string(i + 1) + ".swc", false));
        // Three quarters of 145 is 108.75, hence at least 109 valid points. Finished images are
        // stored and closed one by one, so their results outlast the failure that follows.
        EXPECT_GE(stored.CountValidPoints(), kUsablePoints);
        EXPECT_EQ(app_->FindImageDocument(paths[i]), nullptr);
    }
    EXPECT_NE(app_->FindImageDocument(paths[2]), nullptr);  // left open for the marks by hand
    EXPECT_EQ(OpenImageDocuments(), 1);
    // The fourth image was never opened, as opening it would have created this file.
    EXPECT_FALSE(fs::exists(folder_ + "R4.aut"));
    // The step's own message: no sheet was found, the marks are for the user to measure.
    EXPECT_EQ(PromptTexts(),
              std::vector<std::string>{
                  "Cannot recognize points.\nPlease measure standard marks manually."});
    EXPECT_EQ(project_->m_nResultState, kStateNg);
    EXPECT_EQ(responder().modal_titles(), std::vector<std::string>{"Result of Camera Calibration"});
    EXPECT_EQ(app_->m_nFullAuto, 0);
    // The current image counts from 1 and stays at the image that failed, paths[2].
    EXPECT_EQ(app_->m_nCurrentImage, 3);
}

// The points the calculation takes from an image's coordinate file.
int CalculationPoints(const std::string& swc) {
    CImage image;
    // Starts at -1, so a read that fails without setting the number cannot pass for the 0 points
    // that the test below expects.
    int kept = -1;
    EXPECT_TRUE(image.ReadPointFile(swc, kept)) << swc;
    return kept;
}

// A refusal stops Full Auto before its measurement pass: the photographs recognised before
// it hold targets where the projection put them, which the calculation must not take as
// measured. Calculate measures them first, then checks every image.
TEST_F(ImageDocumentsTest, CalculateMeasuresWhatARefusedFullAutoLeftProjected) {
    for (int i = 1; i <= 5; ++i)
        AddImage("R" + std::to_string(i), i <= 2 ? Photo().image : Blank(700, 500));
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_FALSE(app_->FullAutoCalibration(project_.get()));
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(CalculationPoints(folder_ + "R" + std::to_string(i) + ".swc"), 0) << i;
    // The refused run left the third image open. Closing everything makes the command start from
    // the files alone and lets the check for no open documents speak for the command.
    app_->CloseAllImageDocuments(true);
    const size_t before = PromptTexts().size();

    project_->OnCmdMsg(kIdCalculateCameraParameters, nullptr);
    for (int i = 1; i <= 2; ++i)
        EXPECT_GE(CalculationPoints(folder_ + "R" + std::to_string(i) + ".swc"), kUsablePoints)
            << i;
    EXPECT_EQ(OpenImageDocuments(), 0);
    EXPECT_EQ(app_->m_nFullAuto, 0);
    // The third image was never measured: the check names it and nothing is calculated.
    const std::vector<std::string> prompts = PromptTexts();
    // Exactly one prompt is added: the check reports the first image without usable points and
    // ends there, although images 4 and 5 were not measured either.
    ASSERT_EQ(prompts.size(), before + 1);
    EXPECT_NE(prompts.back().find(folder_ + "R3.swc"), std::string::npos) << prompts.back();
    EXPECT_FALSE(fs::exists(folder_ + "BundleResult.txt"));
}

TEST_F(ImageDocumentsTest, FullAutoCalibrationRecognisesMeasuresAndCalculates) {
    // Five views of the sheet from different sides.
    const double tilts[5][3] = {{0.02, 0.06, -0.05},
                                {-0.03, -0.07, 0.04},
                                {0.01, 0.08, 0.06},
                                {-0.02, -0.05, -0.07},
                                {0.0, 0.0, 0.08}};
    // Five is the smallest number of images the batch accepts. Each view gets its own tilt and its
    // own seed, 100 to 104, so no two photographs are alike.
    for (int i = 0; i < 5; ++i) {
        testing::SheetPhotoSpec spec;
        spec.rotation = tilts[i][0];
        spec.perspectiveX = tilts[i][1];
        spec.perspectiveY = tilts[i][2];
        spec.seed = 100 + i;
        AddImage("V" + std::to_string(i + 1), testing::MakeSheetPhoto(spec).image);
    }
    // Full Auto runs through to the calculation without a further stop for input, so the starting
    // values for the camera and the accuracy of the control points are set before the command is
    // sent.
    project_->m_nPixelSizeMode = 0;
    project_->m_dInitFocal = 20.0;
    project_->m_dPixelSizeX = project_->m_dPixelSizeY = 0.01;
    project_->m_dCtrlAccuracy = {0.0005, 0.0005, 0.0005};
    app_->m_nImageWidth = 1400;
    app_->m_nImageHeight = 1000;
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    // With a CmdUI the call asks whether the command is enabled; with a null pointer, as below, it
    // carries the command out.
    platform::CmdUI ui(CBundleDoc::kIdFullAutoButton);
    ASSERT_TRUE(project_->OnCmdMsg(CBundleDoc::kIdFullAutoButton, &ui));
    EXPECT_TRUE(ui.enabled());
    project_->OnCmdMsg(CBundleDoc::kIdFullAutoButton, nullptr);

    // Every image measured; whether the adjustment of these views converges is the
    // calculation's own affair (its message, if any, comes last).
    for (int i = 1; i <= 5; ++i) {
        CAuto2DData stored;
        ASSERT_TRUE(stored.ReadImageCoordinates(folder_ + "V" + std::to_string(i) + ".swc", false));
        EXPECT_GE(stored.CountValidPoints(), kUsablePoints) << i;
    }
    EXPECT_EQ(OpenImageDocuments(), 0);
    EXPECT_EQ(app_->m_nFullAuto, 0);
    EXPECT_EQ(app_->m_nCurrentImage, 5);
    ASSERT_FALSE(responder().modal_titles().empty());
    EXPECT_EQ(responder().modal_titles().back(), "Result of Camera Calibration");
    // Either outcome of the adjustment is accepted, but not a cancelled run. The result file must
    // exist in both cases.
    EXPECT_TRUE(project_->m_nResultState == kStateOk || project_->m_nResultState == kStateNg)
        << project_->m_nResultState;
    EXPECT_TRUE(fs::exists(folder_ + "BundleResult.txt"));
}

TEST_F(ImageDocumentsTest, ProjectCommandsFollowTheCounterAndTheImageCount) {
    // Two images are the fewest with which the measuring commands are enabled, as the end of the
    // test shows by going down to one.
    AddImage("E1", Blank());
    AddImage("E2", Blank());
    // The commands fall into three groups: those that change the image set or start a run are off
    // while the counter runs, cancelling is on only then, and the settings do not depend on it.
    const struct {
        unsigned id;
        bool off, running;  // enabled with the counter 0, and 1
    } cases[] = {
        {CBundleDoc::kIdAddImages, true, false},
        {CBundleDoc::kIdMeasureAllStandardMarks, true, false},
        {CBundleDoc::kIdMeasureAllStandardMarksButton, true, false},
        {CBundleDoc::kIdCancelContinuousMode, false, true},
        {CBundleDoc::kIdFullAutoCalibration, true, false},
        {CBundleDoc::kIdFullAutoButton, true, false},
        {CBundleDoc::kIdSelectSheetSize, true, true},
        {CBundleDoc::kIdFocalLengthSetup, true, true},
        {CBundleDoc::kIdPixelSizeSetup, true, true},
    };
    for (const auto& c : cases) {
        for (const int counter : {0, 1}) {
            app_->m_nContinuousMeasure = counter;
            platform::CmdUI ui(c.id);
            // The call returns true for a disabled command as well: the return value says that the
            // document knows the id, and the CmdUI says whether it may be used.
            ASSERT_TRUE(project_->OnCmdMsg(c.id, &ui)) << c.id;
            EXPECT_EQ(ui.enabled(), counter ? c.running : c.off) << c.id << " " << counter;
        }
    }
    // One image is too few to measure or calibrate.
    app_->m_nContinuousMeasure = 0;
    // Changes the count alone and leaves both names registered, so the enabling has to follow
    // m_nImageCount.
    project_->m_nImageCount = 1;
    for (const unsigned id :
         {CBundleDoc::kIdMeasureAllStandardMarks, CBundleDoc::kIdFullAutoButton}) {
        platform::CmdUI ui(id);
        project_->OnCmdMsg(id, &ui);
        EXPECT_FALSE(ui.enabled()) << id;
    }
}

// The popups of a document menu as "text: id id ..." lines ("-" a separator).
std::vector<std::string> PopupLines(unsigned menu) {
    platform::ResourceSet set;
    platform::ParseResources(res::Lensfit(), "lensfit", set);
    std::vector<std::string> lines;
    for (const platform::MenuItem& popup : set.menus.at(menu).items) {
        std::string line = popup.text + ":";
        for (const platform::MenuItem& item : popup.items)
            line +=
                item.kind == platform::MenuItem::Separator ? " -" : " " + std::to_string(item.id);
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ImageDocumentsTest, DocumentMenusListTheCommandsTheirDocumentsAnswer) {
    EXPECT_EQ(PopupLines(11), (std::vector<std::string>{
                                  "File(&F): 57665",
                                  "Process(&D): 710 721 - 713 714 - 712 - 717 718 719 - 726 727",
                                  "Result(&R): 707 709",
                                  "Help(&H): 728 - 57664",
                              }));
    // The project has to answer these ids itself. The four from 1003 on stand in no popup of menu
    // 11, so the comparison above does not cover them.
    for (const unsigned id : {710u, 721u, 713u, 714u, 712u, 717u, 718u, 719u, 707u, 726u, 727u,
                              1003u, 1004u, 1006u, 1010u})
        EXPECT_TRUE(project_->HasCommand(id)) << id;
    EXPECT_EQ(PopupLines(12), (std::vector<std::string>{
                                  "File(&F): 57603 725 - 57665",
                                  "Measurement/Edit(&M): 711 708 706 701 - 714",
                                  "View(&V): 705 704 700 - 720",
                                  "Help(&H): 728 - 57664",
                              }));
    // A bare document with neither image nor project is enough, as the set of commands does not
    // depend on either.
    CAuto2DDoc doc;
    for (const unsigned id : {57603u, 725u, 701u, 714u, 1009u})
        EXPECT_TRUE(doc.HasCommand(id)) << id;
}

TEST_F(ImageDocumentsTest, ContinuousMeasurementOpensImageAfterImageUntilCancelled) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i)
        paths.push_back(AddImage("K" + std::to_string(i), Blank()));
    // Three images are too few for either batch.
    ASSERT_TRUE(project_->OnCmdMsg(CBundleDoc::kIdMeasureAllStandardMarks, nullptr));
    ASSERT_TRUE(project_->OnCmdMsg(CBundleDoc::kIdFullAutoCalibration, nullptr));
    const std::string tooFew =
        "Number of images is insufficient.\nPlease register 5 or more images.";
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{tooFew, tooFew}));
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    for (int i = 4; i <= 5; ++i)
        paths.push_back(AddImage("K" + std::to_string(i), Blank()));

    // Cancelled at the confirmation, nothing starts.
    responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
    // The confirmation comes before any document is opened or the counter is set, so turning it
    // down leaves nothing to undo.
    project_->OnCmdMsg(CBundleDoc::kIdMeasureAllStandardMarksButton, nullptr);
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    EXPECT_EQ(OpenImageDocuments(), 0);

    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    project_->OnCmdMsg(CBundleDoc::kIdMeasureAllStandardMarksButton, nullptr);
    EXPECT_EQ(responder().modal_titles().back(), "Measure 4 Standard Marks of All Images");
    EXPECT_EQ(app_->m_nContinuousMeasure, 1);
    ASSERT_NE(app_->FindImageDocument(paths[0]), nullptr);
    EXPECT_TRUE(fs::exists(folder_ + "K1.aut"));

    // Closing the image opens the next one.
    app_->FindImageDocument(paths[0])->OnCloseDocument();
    // The counter holds the number of the open image, starting at 1. Closing K1 moves it to 2 and
    // opens K2, so there is one open image at a time.
    EXPECT_EQ(app_->m_nContinuousMeasure, 2);
    EXPECT_EQ(app_->FindImageDocument(paths[0]), nullptr);
    ASSERT_NE(app_->FindImageDocument(paths[1]), nullptr);
    EXPECT_EQ(OpenImageDocuments(), 1);

    // A second start offers to end the mode; No keeps it.
    responder().AnswerPrompt(platform::PromptAnswer::No);
    // The prompt blocks inside the command, so its answer is set beforehand. The mode, the counter
    // and the open image must come through a No unchanged.
    project_->OnCmdMsg(CBundleDoc::kIdMeasureAllStandardMarks, nullptr);
    EXPECT_EQ(PromptTexts().back(),
              "Continuous measurement mode is already set.\nDo you wish to cancel the "
              "continuous measurement mode?");
    EXPECT_EQ(app_->m_nContinuousMeasure, 2);

    // Cancelling empties every point list and closes the images without asking.
    platform::ReplaceFileContents(folder_ + "K1.swc",
                                  paths[0] + "\r\n64\t48\r\n1\r\n101\t\t3.0\t4.0\t0\r\n", true);
    // A modified document would normally ask before it closes. One answer is given for the
    // confirmation of the command, so a second question would have none.
    app_->FindImageDocument(paths[1])->SetModifiedFlag(true);
    responder().AnswerPrompt(platform::PromptAnswer::Yes);
    project_->OnCmdMsg(CBundleDoc::kIdCancelContinuousMode, nullptr);
    EXPECT_EQ(PromptTexts().back(), "Do you wish to cancel continuous measurement mode?");
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    EXPECT_EQ(OpenImageDocuments(), 0);
    CAuto2DData stored;
    // K1 was closed without points, so its file was given point 101 above. Reading 0 back shows
    // that cancelling also empties images that are no longer open.
    ASSERT_TRUE(stored.ReadImageCoordinates(folder_ + "K1.swc", false));
    EXPECT_EQ(stored.GetPointCount(), 0);
    // An answer left over would mean that an expected dialog or prompt never appeared.
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ImageDocumentsTest, PassingTheLastImageChecksAllImagesWithTheCounterOff) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i)
        paths.push_back(AddImage("L" + std::to_string(i), Blank()));
    // Four images get eight points each and the fifth stays without any, so the check that follows
    // the last image has to fail there.
    for (int i = 0; i < 4; ++i)
        StorePoints(paths[i], 8, 0);
    // Setting the counter to 5 skips the first four images. OpenNextContinuousImage opens the
    // image the counter names, here L5.
    app_->m_nContinuousMeasure = 5;
    ASSERT_TRUE(app_->OpenNextContinuousImage(project_.get()));
    CAuto2DDoc* last = app_->FindCurrentImageDocument();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetPathName(), folder_ + "L5.aut");
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    // With no sixth image to open, closing L5 ends the mode and goes straight into the check of
    // all images, within this call. The answer for the result dialog is therefore set before it.
    last->OnCloseDocument();
    // The fifth image has no points: the check ends the run NG with the result shown.
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"There is no measured point."});
    EXPECT_EQ(project_->m_nResultState, kStateNg);
    EXPECT_EQ(responder().modal_titles(), std::vector<std::string>{"Result of Camera Calibration"});
    EXPECT_EQ(app_->m_nFullAuto, 0);
}

}  // namespace
}  // namespace lensfit
