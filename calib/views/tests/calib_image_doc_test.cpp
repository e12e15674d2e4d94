// Image calibration mode's list document: its camera-file reader, the messages of Read
// Camera File, the image list's refusals, and Image Calibration opening the selected
// photographs' distortion-free copies in measurement windows, and a right click removing
// the photograph of its tile.
#include "calib/views/calib_image_doc.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>

#include <filesystem>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/distortion/disp_distortion.h"
#include "calib/measure/auto2d_doc.h"
#include "platform/base/file.h"
#include "platform/ui/file_choice.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

namespace fs = std::filesystem;

// The twelve lines of a camera file as the calibration writes it.
std::vector<std::string> CameraLines() {
    // Position decides what a line means, so the tests change lines by index: 4 holds the
    // parameter count, 5 to 8 hold k1, k2, p1 and p2, and 9 and 10 the resolutions. Inserting a
    // line here would shift the replacements made further down.
    return {"16.000000 // Focal Length",
            "7.250000 // Xp",
            "4.760000 // Yp",
            "2 // Distortion Model",
            "4 // Number of Distortion Parameters",
            "1.000000e-04 // k1",
            "-3.000000e-07 // k2",
            "1.500000e-05 // p1",
            "-1.000000e-05 // p2",
            "0.006000 // X Resolution",
            "0.006000 // Y Resolution",
            "0 // Number of Fiducial Marks"};
}

// Runs each test in image calibration mode with a started application. Camera files go to one
// fixed path under temp_dir(), and dialogs and prompts are answered through responder(), whose
// list of prompts grows for the length of a test.
class CalibImageDocTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        Start();
        app_->m_nAppMode = app_mode::kImageCalibration;
    }
    void TearDown() override {
        // TearDown runs even when SetUp has failed, hence the test of app_. Measurement windows
        // opened by a test belong to the application and outlive the test body, so they are closed
        // before the base class takes the application down.
        if (app_)
            app_->CloseAllImageDocuments(true);
        LensfitTest::TearDown();
    }
    // The name is fixed, so a second call in one test replaces the first file and returns the same
    // path; a file must be read before the next one is written. Each entry gets its own newline,
    // which keeps the file's line numbers equal to the vector's positions.
    std::string WriteCamera(const std::vector<std::string>& lines) {
        const std::string path = temp_dir() + "camera.cmr";
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    // Gives the texts in the order shown, from the start of the test. Each call builds a new
    // vector, so check that it is not empty before taking back().
    std::vector<std::string> PromptTexts() {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
};

TEST_F(CalibImageDocTest, TheCameraFileReaderTakesTheTwelveLinesOrSaysWhy) {
    struct Case {
        const char* what;
        int line;  // 1-based line to replace, 0: none; -1: cut after 10 lines
        const char* with;
        CameraReadStatus status;
    } cases[] = {
        {"as written", 0, "", CameraReadStatus::Ok},
        {"three parameters", 5, "3 // Number of Distortion Parameters",
         CameraReadStatus::WrongCount},
        {"a blank line", 7, "   ", CameraReadStatus::BlankLine},
        {"cut short", -1, "", CameraReadStatus::MissingLine},
        {"no number for k2", 7, "none // k2", CameraReadStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = CameraLines();
        if (c.line > 0)
            lines[size_t(c.line - 1)] = c.with;
        // Ten lines end the file after X Resolution, so Y Resolution and the number of fiducial
        // marks are absent.
        if (c.line < 0)
            lines.resize(10);
        CalibImageCamera camera;
        // A marker value that no line of the file holds: if it is still there after reading, the
        // reader did not write k2.
        camera.k[1] = 42.0;
        EXPECT_EQ(ReadCalibImageCamera(WriteCamera(lines), camera), c.status);
        if (c.status == CameraReadStatus::Ok) {
            EXPECT_DOUBLE_EQ(camera.focalLength, 16.0);
            EXPECT_DOUBLE_EQ(camera.principalY, 4.76);
            EXPECT_EQ(camera.model, 2);
            EXPECT_DOUBLE_EQ(camera.k[1], c.line == 7 ? 42.0 : -3e-7);
            EXPECT_DOUBLE_EQ(camera.resolutionY, 0.006);
        }
    }
    CalibImageCamera camera;
    EXPECT_EQ(ReadCalibImageCamera(temp_dir() + "none.cmr", camera), CameraReadStatus::CannotOpen);
    EXPECT_EQ(ReadCalibImageCamera("", camera), CameraReadStatus::CannotOpen);
}

TEST_F(CalibImageDocTest, ReadCameraFileShowsTheReadersMessageThenItsOwn) {
    CCalibImageDoc doc;
    std::vector<std::string> lines = CameraLines();
    lines[4] = "3 // Number of Distortion Parameters";
    const std::string wrong = WriteCamera(lines);
    responder().AnswerFileDialog(wrong);
    doc.OnReadCameraFile();
    // Comparing the whole list fixes the order, the reader's detailed message before the command's
    // general one, and shows that nothing else was prompted.
    EXPECT_EQ(PromptTexts(),
              (std::vector<std::string>{
                  "[" + wrong + "] Failed to read file.\nInformation of camera file is incorrect.",
                  "[" + wrong + "] Failed to read file."}));

    lines = CameraLines();
    lines[6] = "";
    const std::string blank = WriteCamera(lines);
    // The two prompts of the first read are still in the list, so the second read is judged by how
    // far the count grows.
    const size_t before = responder().prompts().size();
    responder().AnswerFileDialog(blank);
    doc.OnReadCameraFile();
    // The reader says nothing of a blank line; the command says the file was not read.
    ASSERT_EQ(responder().prompts().size(), before + 1);
    EXPECT_EQ(responder().prompts().back().text, "[" + blank + "] Failed to read file.");
    // The chosen path stays in the document even though reading it failed.
    EXPECT_EQ(doc.m_strCameraFile, blank);
}

// Lens Distortion of the list: the dialog on the list's camera file hands its values to the
// list's page; Print asks 2070, No leaves the print mode, Yes opens the list's print
// preview, whose closing leaves it.
TEST_F(CalibImageDocTest, LensDistortionHandsThePageToTheListAndAsksToPrint) {
    CCalibImageDoc doc;
    CCalibImageView view;
    doc.AddView(&view);
    doc.m_pView = &view;
    view.m_nCameraFileAsked = 1;
    doc.m_strCameraFile = WriteCamera(CameraLines());
    for (const platform::PromptAnswer answer :
         {platform::PromptAnswer::No, platform::PromptAnswer::Yes}) {
        const bool yes = answer == platform::PromptAnswer::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        const size_t before = responder().prompts().size();
        // Emptied in each pass, so that the values the Yes pass finds cannot be left over from the
        // No pass.
        view.m_distortionPage = {};
        // Answers are queued before the command because it blocks in its dialogs: first the
        // distortion dialog, closed through its Print button, then the question, and for Yes the
        // preview as a second modal dialog.
        responder().AnswerModal([](QDialog& d) {
            platform::testing::Click(d, CDispDistortion::kIdPrint);
            return d.result();
        });
        responder().AnswerPrompt(answer);
        std::string preview;
        // Stays -1 when no preview opens, which tells that case apart from a preview opened with
        // the print flag at 0.
        int flagInPreview = -1;
        if (yes)
            responder().AnswerModal([&](QDialog& d) {
                preview = d.metaObject()->className();
                // The flag has to be read while the preview is open; once OnLensDistortion returns
                // it is 0 again for either answer.
                flagInPreview = app_->m_nDistortionPrint;
                return int(QDialog::Rejected);
            });
        doc.OnLensDistortion();
        ASSERT_EQ(responder().prompts().size(), before + 1);
        EXPECT_EQ(responder().prompts().back().text, "Do you wish to print lens distortion?");
        // The page's model number is not the file's: the file written above has 2 on its
        // Distortion Model line.
        EXPECT_EQ(view.m_distortionPage.model, 1);
        EXPECT_EQ(view.m_distortionPage.camera.focalLength, 16.0);
        EXPECT_EQ(view.m_distortionPage.cameraFile, doc.m_strCameraFile);
        EXPECT_EQ(preview, yes ? "QPrintPreviewDialog" : "");
        EXPECT_EQ(flagInPreview, yes ? 1 : -1);
        EXPECT_EQ(app_->m_nDistortionPrint, 0);
    }
    // The view is declared after the document and so is destroyed first; both links to it are cut
    // before that.
    doc.m_pView = nullptr;
    doc.RemoveView(&view);
}

TEST_F(CalibImageDocTest, TheListRefusesOtherExtensionsAndTakesTheSameNameOnce) {
    // An extension passes in all capitals or all small letters; the mixed "Jpg" is refused, and so
    // is "jpeg".
    for (const auto& [path, ok] :
         std::vector<std::pair<std::string, bool>>{{"/a/photo.JPG", true},
                                                   {"/a/photo.jpg", true},
                                                   {"/a/photo.tif", true},
                                                   {"/a/photo.BMP", true},
                                                   {"/a/photo.Jpg", false},
                                                   {"/a/photo.jpeg", false}})
        EXPECT_EQ(CCalibImageDoc::IsSupportedImageFile(path), ok) << path;
    // One prompt for each of the two refused paths, none for the four accepted ones.
    EXPECT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts().back().text,
              "This file format is not supported. [/a/photo.jpeg]");

    CCalibImageDoc doc;
    // Different folders but the same file name: the list compares names without their folders, so
    // the second file counts as a duplicate.
    const std::string first = temp_dir() + "one/a.bmp", second = temp_dir() + "two/a.bmp";
    for (const std::string& path : {first, second}) {
        fs::create_directories(fs::path(path).parent_path());
        CDibEx image;
        image.CreateImage(32, 24, 8, 256, true, 90);
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
    }
    responder().AnswerFileDialogMany({first});
    // The result is 1 for success and 0 for refusal, not a number of images: the tests below add
    // two and three files in one call and also get 1.
    EXPECT_EQ(doc.AddImages(), 1);
    responder().AnswerFileDialogMany({second});
    EXPECT_EQ(doc.AddImages(), 0);
    EXPECT_EQ(responder().prompts().back().text, "Same image already exists.");
    EXPECT_EQ(doc.m_nImageCount, 1);
    EXPECT_EQ(doc.m_thumbnails.GetCount(), 1);
}

// Two photographs of one title, a.bmp and a.jpg: removing the tile of a.jpg removes a.jpg
// from the list, not a.bmp, the first path of that title; a.jpg can then be added again.
TEST_F(CalibImageDocTest, ARightClickRemovesThePhotographOfItsTile) {
    CCalibImageDoc doc;
    CCalibImageView view;
    doc.AddView(&view);
    doc.m_pView = &view;
    view.m_nCameraFileAsked = 1;
    CDibEx image;
    image.CreateImage(96, 64, 8, 256, true, 120);
    const std::string bmp = temp_dir() + "a.bmp", jpg = temp_dir() + "a.jpg";
    {
        platform::File file;
        ASSERT_TRUE(file.Open(bmp, platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
    }
    ASSERT_TRUE(image.SaveJpeg(jpg));
    std::vector<std::string> chosen = {bmp, jpg};
    // The lambda holds chosen by reference, so assigning to chosen later changes the answer
    // without installing a new one. It must be removed before chosen goes out of scope.
    platform::SetFileChoiceAnswer([&](const platform::FileDialogRequest&) { return chosen; });
    ASSERT_EQ(doc.AddImages(), 1);
    ASSERT_EQ(doc.m_aImagePaths, (std::vector<std::string>{bmp, jpg}));
    view.resize(400, 300);
    view.show();
    view.OnInitialUpdate();
    const DibRect tile = doc.m_thumbnails.GetTileRect(1);
    const QPoint middle((tile.left + tile.right) / 2, (tile.top + tile.bottom) / 2);
    // Makes sure the point belongs to tile 1, a.jpg, before clicking, so that a wrong removal
    // below cannot be blamed on a missed tile.
    ASSERT_EQ(doc.m_thumbnails.HitTest(middle.x(), middle.y()), 1);

    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    // Sent as they come (press, release), without QTest's memory of clicks made before.
    const QPointF at(middle), global(view.mapToGlobal(middle));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // Qt's buttons argument is the state after the event: the right button is held during the
    // press, and nothing is held at the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &release);
    ASSERT_FALSE(PromptTexts().empty());
    EXPECT_EQ(PromptTexts().back(), "Do you wish to delete this image from image list?");
    ASSERT_EQ(doc.m_thumbnails.GetCount(), 1);
    // Tiles, paths and count are kept separately and have to agree after a removal; the label is
    // the full path, which tells a.bmp from a.jpg.
    EXPECT_EQ(doc.m_thumbnails.GetLabel(0), bmp);
    EXPECT_EQ(doc.m_aImagePaths, std::vector<std::string>{bmp});
    EXPECT_EQ(doc.m_nImageCount, 1);

    chosen = {jpg};
    // Succeeds because the removal also took the path out of the list; a path left behind would
    // make this a duplicate. The photograph returns at the end.
    EXPECT_EQ(doc.AddImages(), 1);
    platform::SetFileChoiceAnswer({});
    EXPECT_EQ(doc.m_aImagePaths, (std::vector<std::string>{bmp, jpg}));
    EXPECT_EQ(doc.m_thumbnails.GetCount(), 2);
    EXPECT_TRUE(responder().AllAnswersUsed());
    doc.m_pView = nullptr;
    doc.RemoveView(&view);
}

TEST_F(CalibImageDocTest, ImageCalibrationOpensTheSelectedPhotographsCorrected) {
    CCalibImageDoc doc;
    std::vector<std::string> paths;
    for (const char* name : {"p1", "p2", "p3"}) {
        const std::string path = temp_dir() + name + ".bmp";
        CDibEx image;
        image.CreateImage(240, 160, 8, 256, true, 0);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x) {
                // Squares of 8 pixels: (0, 0) gives 0 and is dark, 30; (8, 0) gives 1 and is
                // light, 220; (8, 8) gives 2 and is dark again.
                const uint8_t v = uint8_t((x / 8 + y / 8) % 2 ? 220 : 30);
                image.SetPixel(&v, x, y, kModeGrey);
            }
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
        paths.push_back(path);
    }
    platform::SetFileChoiceAnswer([&](const platform::FileDialogRequest&) { return paths; });
    const int added = doc.AddImages();
    // Removed before the result is asserted, because a failing ASSERT leaves the test at once and
    // the lambda refers to the local paths.
    platform::SetFileChoiceAnswer({});
    ASSERT_EQ(added, 1);
    ASSERT_EQ(doc.m_thumbnails.GetCount(), 3);
    // Nothing selected, then no camera.
    doc.m_thumbnails.SelectAll(0);
    doc.OnImageCalibration();
    EXPECT_EQ(responder().prompts().back().text, "Select(Click) Image Data.");
    // The first and third are chosen with a gap between them, so opening the whole list or simply
    // the first two would not pass for opening the selection.
    doc.m_thumbnails.SetSelectFlag(0, 1);
    doc.m_thumbnails.SetSelectFlag(2, 1);
    doc.OnImageCalibration();
    // The call before this had neither selection nor camera and complained of the selection, so
    // that check comes first.
    EXPECT_EQ(responder().prompts().back().text, "Please read a camera file.");

    // A camera whose principal point is the centre of a 240 x 160 sensor of 0.06 mm.
    std::vector<std::string> lines = CameraLines();
    // Half the sensor: 240 x 0.06 / 2 = 7.2 mm across and 160 x 0.06 / 2 = 4.8 mm down, which is
    // pixel (120, 80). The k1 set below is twenty times that of CameraLines.
    lines[1] = "7.2 // Xp";
    lines[2] = "4.8 // Yp";
    lines[5] = "2.0e-3 // k1";
    lines[9] = lines[10] = "0.06 // Resolution";
    doc.m_strCameraFile = WriteCamera(lines);
    ASSERT_EQ(doc.ReadCameraFile(doc.m_strCameraFile), 1);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);  // "Create calibrated image data"
    doc.OnImageCalibration();
    EXPECT_EQ(responder().prompts().back().text, "Create calibrated image data");
    // Two windows, the first and the third photograph, each corrected: the checkerboard's
    // corner squares moved by the distortion.
    std::vector<CAuto2DDoc*> opened;
    for (platform::Document* d : app_->m_pAuto2DTemplate->GetDocuments())
        if (auto* a = dynamic_cast<CAuto2DDoc*>(d))
            opened.push_back(a);
    // On failure the prompts are printed, since a refusal by the command would show up there.
    ASSERT_EQ(opened.size(), 2u) << ::testing::PrintToString(PromptTexts());
    for (CAuto2DDoc* a : opened) {
        ASSERT_TRUE(a->HasImage());
        EXPECT_EQ(a->GetCalibImageDocument(), &doc);
        // The same size; about the principal point as it was (within the interpolation of
        // a square's edge), towards the edges moved.
        ASSERT_EQ(a->image_.GetDimensions().x, 240);
        int moved = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x) {
                uint8_t v = 0;
                ASSERT_TRUE(a->image_.GetPixel(&v, x, y, kModeGrey));
                const int was = (x / 8 + y / 8) % 2 ? 220 : 30;
                // Covers x from 113 to 127 and y from 73 to 87. Dark and light differ by 190, so a
                // pixel that landed in the wrong square would far exceed the tolerance of 30.
                if (std::abs(x - 120) < 8 && std::abs(y - 80) < 8) {
                    EXPECT_LE(std::abs(v - was), 30) << x << " " << y;
                }
                moved += std::abs(v - was) > 20;
            }
        // More than 7680 of the 38400 pixels must differ by over 20, which an uncorrected copy of
        // the photograph would not reach.
        EXPECT_GT(moved, 240 * 160 / 5);
    }
    // Opening the windows leaves the selection in the list as it was.
    EXPECT_EQ(doc.m_thumbnails.GetSelectedCount(), 2);
}

}  // namespace
}  // namespace lensfit
