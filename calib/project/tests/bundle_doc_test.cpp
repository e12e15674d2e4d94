// Lensfit's project document: new projects and their rules, photograph registration, moved
// projects and image entries outside the folder.
#include "calib/project/bundle_doc.h"

#include <QDialog>

#include <array>
#include <cstring>
#include <filesystem>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/core/image_record.h"
#include "calib/image/dib.h"
#include "calib/project/project_files.h"
#include "calib/project/setup_dlgs.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

namespace fs = std::filesystem;
using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::TypeText;

// A small colour JPEG; with a focal length above 0 it carries an EXIF block recording it
// (little-endian, IFD0 with the EXIF pointer, the EXIF directory with FocalLength).
void WriteJpeg(const std::string& path, double focal, int width = 40, int height = 30) {
    // Three bytes per pixel with no padding between rows, which is why the stride passed below is
    // width * 3.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    // The product is cut to its low 8 bits, so the values run through a repeating pattern instead
    // of one flat colour.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7);
    CDib writer;
    ASSERT_TRUE(writer.WriteJpeg(path, rgb.data(), width, height, width * 3, true, 90));
    if (focal <= 0)
        return;
    // The explicit length keeps the zero byte, at which a plain C string would end. "II" declares
    // little-endian data, and the lambdas below append the host's own byte order, so the host must
    // be little-endian too.
    std::string tiff = std::string("II*\0", 4);
    auto u16 = [&](uint16_t v) { tiff.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&](uint32_t v) { tiff.append(reinterpret_cast<const char*>(&v), 4); };
    // IFD0 starts at offset 8, directly after the four signature bytes and this four-byte offset.
    u32(8);
    // A directory with one entry takes 2 + 12 + 4 = 18 bytes, so the next one starts at 8 + 18 =
    // 26 and the rational at 26 + 18 = 44. A further entry would shift both offsets by 12.
    u16(1);  // IFD0: the EXIF pointer to offset 26
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    u16(1);  // EXIF IFD: FocalLength, a rational at offset 44
    u16(0x920A), u16(5), u32(1), u32(44);
    u32(0);
    // Stored as a fraction over 100, with 0.5 added to round: 7.4 becomes 740 / 100.
    u32(uint32_t(focal * 100 + 0.5)), u32(100);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker. Here it is 6 + 52 + 2 = 60,
    // written high byte first as JPEG requires, whatever byte order the TIFF part uses.
    const size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    std::string bytes = testsupport::ReadFileBytes(path);
    // Offset 2 lies right behind the two-byte start-of-image marker, so the EXIF segment comes
    // before the other segments.
    bytes.insert(2, segment);
    testsupport::WriteFileBytes(path, bytes);
}

// Drives the project document through its dialogs without a user. The Answer methods queue one
// reply for each dialog showing, and the replies are used in the order queued, so a test must
// queue them before it starts the action. Message boxes collect in the responder and are compared
// through PromptTexts.
class BundleDocTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        // Kept apart from the project folders, so that a test can tell a copied photograph from
        // the one chosen.
        photos_ = temp_dir() + "photos/";
        fs::create_directories(photos_);
    }
    void TearDown() override {
        // The chooser is set on the class, not on a document, and would otherwise carry over into
        // the next test.
        CBundleDoc::SetImageChooser({});
        LensfitTest::TearDown();
    }
    // Numbers the files from 1 and returns their full paths. A second call with the same prefix
    // writes over the earlier files, so tests use different prefixes for images that must have
    // different titles.
    std::vector<std::string> Photos(int n, double focal, const std::string& prefix = "IMG") {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) {
            out.push_back(photos_ + prefix + std::to_string(i) + ".jpg");
            WriteJpeg(out.back(), focal);
        }
        return out;
    }
    // Replaces the image dialog until the next call. No value stands for a cancelled dialog, while
    // a list stands for the files chosen; it is captured by value, so a temporary may be passed.
    void ChooseImages(std::optional<std::vector<std::string>> paths) {
        CBundleDoc::SetImageChooser(
            [paths](const platform::FileDialogRequest&, std::vector<std::string>& out) {
                if (!paths)
                    return false;
                out = *paths;
                return true;
            });
    }
    // Answers the New Project dialog with a name and directory (empty: as proposed).
    void AnswerNewProject(const std::string& name, const std::string& directory,
                          std::string* proposed = nullptr, bool ok = true) {
        // The captures are copies, because this method has returned by the time the dialog opens.
        // The string behind the proposed pointer must still exist then.
        responder().AnswerModal([=](QDialog& d) {
            if (proposed)
                *proposed = ControlText(d, CSetBundleName::kIdName);
            if (!name.empty())
                TypeText(d, CSetBundleName::kIdName, name);
            if (!directory.empty())
                TypeText(d, CSetBundleName::kIdDirectory, directory);
            if (!ok)
                return int(QDialog::Rejected);
            // Pressing the real button runs the dialog's own OK handling, including the data
            // exchange. The cancelled branch above returns without it, so typed text does not
            // reach the members.
            Click(d, platform::kIdOk);
            return d.result();
        });
    }
    void AnswerSheet(const std::string& text = {}, bool ok = true) {
        // An empty text leaves the sheet that the dialog itself proposes.
        responder().AnswerModal([=](QDialog& d) {
            if (!text.empty())
                TypeText(d, CSetSeatSizeDlg::kIdSheet, text);
            if (!ok)
                return int(QDialog::Rejected);
            Click(d, platform::kIdOk);
            return d.result();
        });
    }
    void AnswerFocal(std::string* shown = nullptr, const std::string& typed = {}) {
        // Serves both the set-up and the confirmation dialog, since CConfirmFocalLength inherits
        // the control number. The shown text is read before anything is typed over it.
        responder().AnswerModal([=](QDialog& d) {
            if (shown)
                *shown = ControlText(d, CInputFocalLength::kIdFocalLength);
            if (!typed.empty())
                TypeText(d, CInputFocalLength::kIdFocalLength, typed);
            Click(d, platform::kIdOk);
            return d.result();
        });
    }
    // The texts of the message boxes shown since the last Forget.
    std::vector<std::string> PromptTexts() {
        // Starts at the mark set by Forget and does not move it, so repeated calls return the same
        // texts and a test must call Forget between its steps.
        std::vector<std::string> out;
        const auto& shown = responder().prompts();
        for (size_t i = seen_; i < shown.size(); ++i)
            out.push_back(shown[i].text);
        return out;
    }
    void Forget() { seen_ = responder().prompts().size(); }
    CBundleDoc* NewProject() {
        // The empty path asks for a new document. A cancelled creation gives null, which
        // dynamic_cast passes on for the test to check.
        return dynamic_cast<CBundleDoc*>(
            app_->OpenDocumentFromTemplate(app_->m_pBundleTemplate, {}, true, false));
    }
    std::string projects() const { return temp_dir() + "Documents/LensfitSuite Projects/"; }

    std::string photos_;
    size_t seen_ = 0;
};

// Goes through the whole creation once without any message box, checks the document, the
// application state and the files on disk, and then reopens the saved project to compare.
TEST_F(BundleDocTest, NewProjectCopiesPhotosInAndSavesTheProject) {
    Start();
    // With these two names taken, the dialog is expected to propose Project3.
    fs::create_directories(projects() + "Project1");
    fs::create_directories(projects() + "Project2");
    const std::vector<std::string> chosen = Photos(5, 7.4);
    ChooseImages(chosen);
    std::string proposed, focalShown;
    AnswerNewProject({}, {}, &proposed);
    AnswerSheet("A3 (297 X 420mm)  For Wide");
    AnswerFocal(&focalShown);  // the confirmation, with the focal length read
    CBundleDoc* doc = NewProject();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(proposed, "Project3");
    EXPECT_EQ(focalShown, "7.4");
    EXPECT_EQ(responder().modal_titles(),
              (std::vector<std::string>{"New Project", "Select Sheet Size",
                                        "Confirmation of Initial Focal Length"}));
    EXPECT_TRUE(PromptTexts().empty());
    const std::string folder = projects() + "Project3/";
    EXPECT_EQ(doc->m_strProjectFolder, folder);
    EXPECT_EQ(doc->m_strProjectName, "Project3");
    EXPECT_EQ(doc->GetPathName(), folder + "Project3.prj");
    EXPECT_EQ(app_->m_currentProjectFolder, folder);
    EXPECT_EQ(app_->m_sheetSizeName, "A3");
    EXPECT_EQ(doc->m_aControlPoints.size(), 165u);
    // The accuracy of 4 mm shrinks with the sheet: 0.004 x 0.4994 gives about 0.002 m for A3.
    EXPECT_DOUBLE_EQ(doc->m_dCtrlAccuracy[0], 0.004 * 0.4994054696789536);
    EXPECT_EQ(doc->m_dInitFocal, 7.4);
    // The size of the pictures that WriteJpeg makes by default, so it must have been read from the
    // files.
    EXPECT_EQ(app_->m_nImageWidth, 40);
    EXPECT_EQ(app_->m_nImageHeight, 30);
    ASSERT_EQ(doc->m_nImageCount, 5);
    EXPECT_EQ(doc->m_thumbnails.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "IMG" + std::to_string(i + 1);
        // The list must name the copies in the project folder, not the files that were chosen.
        EXPECT_EQ(doc->GetImageName(i), folder + name + ".jpg");
        EXPECT_EQ(doc->m_aSwcPaths[i], folder + name + ".swc");
        EXPECT_TRUE(fs::exists(folder + name + ".jpg"));
    }
    EXPECT_TRUE(fs::exists(folder + "Project3.prj"));
    // The list file holds the image count on its first line, then one full path per line.
    std::string list = "5\n";
    for (int i = 1; i <= 5; ++i)
        list += folder + "IMG" + std::to_string(i) + ".jpg\n";
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "ImageList.dat"), list);
    EXPECT_TRUE(doc->IsModified());
    // The remembered directory is the one above the project folder, ready for the next project.
    EXPECT_EQ(app_->GetProfileString("System", "ProjectDirectory", ""), projects());

    // Closed and opened again, the project is what was saved.
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
    EXPECT_EQ(app_->m_nAppMode, app_mode::kNone);
    // A different sheet is set on purpose: finding A3 after the reopening proves that it came from
    // the project file.
    app_->m_sheetSizeName = "A1";
    auto* again = dynamic_cast<CBundleDoc*>(app_->OpenDocumentFromTemplate(
        app_->m_pBundleTemplate, folder + "Project3.prj", true, false));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(app_->m_sheetSizeName, "A3");
    EXPECT_EQ(again->m_nImageCount, 5);
    EXPECT_EQ(again->m_thumbnails.GetCount(), 5);
    EXPECT_EQ(again->m_dInitFocal, 7.4);
    EXPECT_EQ(again->m_aControlPoints.size(), 165u);
    EXPECT_EQ(app_->m_nAppMode, app_mode::kProject);
    EXPECT_TRUE(PromptTexts().empty());
}

// Each refused entry brings the New Project dialog up again, so one call uses up seven answers:
// six refused and a last one that cancels.
TEST_F(BundleDocTest, NameAndFolderRulesKeepTheDialogOpen) {
    Start();
    fs::create_directories(projects() + "Taken");
    ChooseImages(std::nullopt);  // the image dialog is cancelled
    AnswerNewProject("bad:name", {});
    // One character above the limit of 100.
    AnswerNewProject(std::string(101, 'n'), {});
    AnswerNewProject("..", {});
    // The doubled slash leaves an empty folder name inside the path.
    AnswerNewProject("Ok", projects() + "a//b");
    AnswerNewProject("Ok", projects() + " x");
    AnswerNewProject("Taken", projects());
    AnswerNewProject("Ok", {}, nullptr, false);
    EXPECT_EQ(NewProject(), nullptr);
    const std::vector<std::string> texts = PromptTexts();
    ASSERT_EQ(texts.size(), 6u);
    // Only the first 29 characters are compared, enough to tell the project name message from the
    // directory one below, which needs 31.
    EXPECT_EQ(texts[0].substr(0, 29), "Invalid project name. The fol");
    EXPECT_EQ(texts[1], "Error: Project name is too long. [Within 100 characters] \n [" +
                            std::string(101, 'n') + "]");
    EXPECT_EQ(texts[2].substr(0, 29), "Invalid project name. The fol");
    EXPECT_EQ(texts[3].substr(0, 31), "Invalid directory name. The fol");
    EXPECT_EQ(texts[4], "'Space' can not be used at beginning of directory name.");
    EXPECT_EQ(texts[5], "This directory already exists. [Taken]");
    // A cancelled dialog must leave no folder behind, even though a valid name had been typed.
    EXPECT_FALSE(fs::exists(projects() + "Ok"));
}

// Covers the way through creation in which the user declines almost everything: the project must
// still be made and saved, with a message for each thing that is lacking.
TEST_F(BundleDocTest, MissingDirectoryIsMadeOnRequestAndAProjectWithoutImagesIsSaved) {
    Start();
    ChooseImages(std::nullopt);
    // The parent is missing too, as the documents folder may be on a fresh account.
    const std::string dir = temp_dir() + "docs/fresh";
    // Neither docs nor docs/fresh exists, so two levels have to be created after the single
    // question.
    AnswerNewProject("P", dir + "/");
    responder().AnswerPrompt(platform::PromptAnswer::Ok);  // create the directory
    AnswerSheet({}, false);                                // cancelled: A1 stays
    CBundleDoc* doc = NewProject();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_strProjectFolder, dir + "/P/");
    // The order of the messages follows the steps of the creation: directory, sheet, then images.
    EXPECT_EQ(PromptTexts(),
              (std::vector<std::string>{
                  "Directory not exists. [" + dir + "/]\nDo you wish to create?",
                  "Unknown sheet size.\nA1 Size is set to sheet size.",
                  "Number of images is insufficient.\nPlease register 5 or more images."}));
    EXPECT_EQ(responder().prompts()[1].icon, platform::PromptIcon::Error);
    EXPECT_EQ(doc->m_aControlPoints.size(), 165u);
    EXPECT_TRUE(fs::exists(dir + "/P/P.prj"));
    // An empty project still writes its list file, with a count of 0 and no paths.
    EXPECT_EQ(testsupport::ReadFileBytes(dir + "/P/ImageList.dat"), "0\n");
}

// Works on one document through a series of registrations, so each part depends on the image list
// and the application mode that the part before it left.
TEST_F(BundleDocTest, PhotographRegistrationRules) {
    Start();
    // The extension must be wholly upper or wholly lower case; the mixed "Jpg" in the next list is
    // refused.
    for (const char* name : {"a.JPG", "a.jpg", "a.TIF", "a.tif", "a.BMP", "a.bmp"})
        EXPECT_TRUE(CBundleDoc::IsSupportedImageFile(name)) << name;
    for (const char* name : {"IMG1.Jpg", "IMG1.jpeg", "a.png", "jp"})
        EXPECT_FALSE(CBundleDoc::IsSupportedImageFile(name)) << name;
    // One message for each of the four refused names, including "jp", which is too short to have
    // an extension.
    ASSERT_EQ(responder().prompts().size(), 4u);
    EXPECT_EQ(responder().prompts()[0].text, "This file format is not supported. [IMG1.Jpg]");
    EXPECT_EQ(responder().prompts()[0].icon, platform::PromptIcon::Warning);
    Forget();

    CBundleDoc doc;
    // This document is made without the application's template, so the test itself sets the folder
    // in both places and the mode.
    doc.m_strProjectFolder = temp_dir() + "proj/";
    fs::create_directories(doc.m_strProjectFolder);
    app_->m_currentProjectFolder = doc.m_strProjectFolder;
    app_->m_nAppMode = app_mode::kProject;
    // A new project: 7.4 then 7.5 stops at the second image with an empty list.
    std::vector<std::string> mixed = Photos(1, 7.4, "f74_");
    mixed.push_back(Photos(1, 7.5, "f75_")[0]);
    ChooseImages(mixed);
    EXPECT_FALSE(doc.SelectProjectImages());
    EXPECT_EQ(doc.m_nImageCount, 0);
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{
                                 "Focal length is not same for all images.\nThis image cannot "
                                 "be registered.\nPlease register other images, or take "
                                 "pictures again."}));
    Forget();
    // 51 files are refused before anything is read.
    std::vector<std::string> many(51, photos_ + "x.jpg");
    ChooseImages(many);
    EXPECT_FALSE(doc.SelectProjectImages());
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{"Too many image data. (Over 50 "
                                                       "Images.)\nCannot perform analysis."}));
    Forget();

    // Adding: an image without focal length is accepted, another focal length is not.
    doc.m_dInitFocal = 0;
    ChooseImages(Photos(2, 7.4, "base"));
    ASSERT_TRUE(doc.SelectProjectImages());
    // From here on images are added to an existing list, where a refusal must keep the images
    // already registered.
    app_->m_nAppMode = app_mode::kAddingImages;
    ChooseImages(Photos(1, 0, "nofocal"));
    EXPECT_TRUE(doc.AddImages());
    EXPECT_EQ(doc.m_nImageCount, 3);
    ChooseImages(Photos(1, 8.0, "other"));
    EXPECT_FALSE(doc.AddImages());
    EXPECT_EQ(doc.m_nImageCount, 3);  // restored from ImageList.dat
    EXPECT_EQ(doc.m_thumbnails.GetCount(), 3);
    Forget();
    // The same file title again, from another folder or with another extension.
    fs::create_directories(photos_ + "elsewhere");
    WriteJpeg(photos_ + "elsewhere/base1.jpg", 7.4);
    ChooseImages(std::vector<std::string>{photos_ + "elsewhere/base1.jpg"});
    EXPECT_FALSE(doc.AddImages());
    // This file is never written either; its title alone, equal to that of base1.jpg, is enough
    // for the refusal.
    ChooseImages(std::vector<std::string>{photos_ + "base1.tif"});
    EXPECT_FALSE(doc.AddImages());
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{"Same image already exists.",
                                                       "Same image already exists."}));
    Forget();
    // 48 images take 2 more and refuse 3 (counted before any file is read).
    doc.ClearImageList();
    // Only names are entered, without files, because the check at stake looks at the count: 48 + 3
    // = 51 is refused and 48 + 2 = 50 is accepted.
    for (int i = 0; i < 48; ++i)
        doc.AddImageName(doc.m_strProjectFolder + "p" + std::to_string(i) + ".jpg");
    ChooseImages(Photos(3, 0, "more"));
    EXPECT_FALSE(doc.AddImages());
    EXPECT_EQ(PromptTexts(), (std::vector<std::string>{"Too many image data. (Over 50 "
                                                       "Images.)\nCannot perform analysis."}));
    ChooseImages(Photos(2, 0, "more"));
    EXPECT_TRUE(doc.AddImages());
    EXPECT_EQ(doc.m_nImageCount, 50);
}

// Builds a project file and an image list whose paths point to old places, opens the project in
// its present folder and expects the paths in the list, the document and the application to
// follow.
TEST_F(BundleDocTest, MovedProjectIsRebasedIntoItsNewFolder) {
    Start();
    // A project written elsewhere, then copied to its new folder.
    const std::string folder = temp_dir() + "moved/Calib/";
    fs::create_directories(folder);
    std::string list = "5\n";
    std::vector<std::string> oldSwc;
    for (int i = 1; i <= 5; ++i) {
        WriteJpeg(folder + "IMG" + std::to_string(i) + ".jpg", 7.4);
        // The list has backslashes and CRLF line ends while the paths below have forward slashes,
        // so the file name must be found behind either separator.
        list += "C:\\Old\\Calib\\IMG" + std::to_string(i) + ".jpg\r\n";
        oldSwc.push_back("/old/Calib/IMG" + std::to_string(i) + ".swc");
    }
    testsupport::WriteFileBytes(folder + "ImageList.dat", list);
    {
        // The writer lives in its own block, so that the file is closed before the project is
        // opened. The archive is closed explicitly while the file still exists.
        CBundleDoc writer;
        writer.m_aSwcPaths = oldSwc;
        writer.m_aSwcPaths.push_back("/old/Calib/..");  // a name that reaches outside
        writer.m_dInitFocal = 7.4;
        // The first path has to be moved to the new folder; the second already lies there and must
        // stay as it is.
        app_->m_zoomCameraFiles = {"/old/Calib/zoom.cmr", folder + "kept.cmr"};
        platform::File file;
        ASSERT_TRUE(file.Open(folder + "Calib.prj",
                              platform::open_flags::kCreate | platform::open_flags::kWrite));
        platform::Archive ar(file, platform::Archive::Mode::Store);
        writer.Serialize(ar);
        ar.Close();
    }
    // Emptied so that the paths checked at the end can only have come from the project file.
    app_->m_zoomCameraFiles.clear();
    auto* doc = dynamic_cast<CBundleDoc*>(
        app_->OpenDocumentFromTemplate(app_->m_pBundleTemplate, folder + "Calib.prj", true, false));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(PromptTexts().empty());
    EXPECT_EQ(doc->m_strProjectName, "Calib");
    ASSERT_EQ(doc->m_nImageCount, 5);
    std::string rebased = "5\n";
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(doc->GetImageName(i - 1), folder + "IMG" + std::to_string(i) + ".jpg");
        EXPECT_EQ(doc->m_aSwcPaths[i - 1], folder + "IMG" + std::to_string(i) + ".swc");
        rebased += folder + "IMG" + std::to_string(i) + ".jpg\n";
    }
    // Six paths were stored; the one ending in ".." is dropped instead of being moved.
    EXPECT_EQ(doc->m_aSwcPaths.size(), 5u);
    // The list on disk is rewritten as well, with the new paths and plain line feeds.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "ImageList.dat"), rebased);
    EXPECT_EQ(app_->m_zoomCameraFiles,
              (std::vector<std::string>{folder + "zoom.cmr", folder + "kept.cmr"}));
}

// Entries must lie in the project folder by their resolved place, and one bad entry empties the
// list.
TEST_F(BundleDocTest, ImageListEntriesOutsideTheFolderAreRefused) {
    Start();
    const std::string folder = temp_dir() + "proj/";
    fs::create_directories(folder);
    WriteJpeg(folder + "a.jpg", 7.4);
    // A real picture, so that the refusal has to come from its place and not from a file that
    // cannot be read.
    WriteJpeg(temp_dir() + "secret.jpg", 7.4);
    CBundleDoc doc;
    doc.m_strProjectFolder = folder;
    app_->m_currentProjectFolder = folder;
    app_->m_nAppMode = app_mode::kOpening;
    // The first path begins with the project folder but climbs out through ".."; the second names
    // the outer folder directly. A plain comparison of the beginning would let the first one pass.
    for (const std::string& second : {folder + "../secret.jpg", temp_dir() + "secret.jpg"}) {
        Forget();
        testsupport::WriteFileBytes(folder + "ImageList.dat",
                                    "2\n" + folder + "a.jpg\n" + second + "\n");
        EXPECT_FALSE(doc.RebaseImageList());  // the first entry is in the folder
        EXPECT_FALSE(doc.ReadImageList(false)) << second;
        EXPECT_EQ(doc.m_nImageCount, 0);
        // Both calls together give a single message.
        EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Invalid image file name."});
    }
    // A moved list whose entry has no plain name is refused whole.
    Forget();
    // Here the first entry lies elsewhere, so the list is treated as moved. The ".." in the second
    // leaves no file name to put into the new folder, and the good first entry is not kept either.
    testsupport::WriteFileBytes(folder + "ImageList.dat", "2\n/old/a.jpg\n/old/..\n");
    EXPECT_FALSE(doc.RebaseImageList());
    EXPECT_EQ(doc.m_nImageCount, 0);
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Invalid image file name."});
    // Count 0: message 2044.
    Forget();
    testsupport::WriteFileBytes(folder + "ImageList.dat", "0\n");
    EXPECT_FALSE(doc.ReadImageList(false));
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"No image is registered.\nCannot open "
                                                      "file. [" +
                                                      folder + "ImageList.dat]"});
}

// Follows the values an orientation starts from, first with an invalid image size, then with too
// few images, and at last with a point file that does not exist.
TEST_F(BundleDocTest, StartValuesAndOrientationSetUp) {
    Start();
    CBundleDoc doc;
    doc.m_strProjectFolder = temp_dir();
    EXPECT_FALSE(doc.HasInitialValues());
    app_->m_nImageWidth = 4000;
    // A single zero dimension is enough to make the image size invalid.
    app_->m_nImageHeight = 0;
    EXPECT_FALSE(doc.BuildCoordinateFileList());
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Error: Invalid image size."});
    EXPECT_EQ(doc.m_dPixelSizeX, 0.001);  // never set: 1 µm from the first call on
    EXPECT_EQ(doc.m_dPrincipalX, 0.0);
    app_->m_nImageHeight = 3000;
    doc.m_dPixelSizeX = doc.m_dPixelSizeY = 0.0015;
    doc.m_dInitFocal = 7.4;
    EXPECT_TRUE(doc.HasInitialValues());
    // These images do not exist; building the coordinate file list needs only their names.
    for (int i = 1; i <= 4; ++i)
        doc.AddImageName("/any/where/IMG" + std::to_string(i) + ".jpg");
    EXPECT_TRUE(doc.BuildCoordinateFileList());
    // The principal point is the image centre in mm: 4000 x 0.0015 / 2 = 3.0 and 3000 x 0.0015 / 2
    // = 2.25.
    EXPECT_DOUBLE_EQ(doc.m_dPrincipalX, 3.0);
    EXPECT_DOUBLE_EQ(doc.m_dPrincipalY, 2.25);
    // The point file belongs to the project folder, though the image itself is named in another
    // one.
    EXPECT_EQ(doc.m_aSwcPaths[3], temp_dir() + "IMG4.swc");

    app_->m_sheetSizeName = "A1";
    ASSERT_TRUE(doc.BuildControlPoints());
    std::vector<CXYZ> control;
    // The orientation identifies points by text, so the numbers are converted, the negative ones
    // of the side marks included.
    for (const auto& p : doc.m_aControlPoints)
        control.emplace_back(std::to_string(p->number), p->x, p->y, p->z);
    Forget();
    COrientation ori;
    EXPECT_FALSE(doc.LoadOrientation(control, ori));
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Number of images is insufficient.\n"
                                                      "Please register 5 or more images."});
    Forget();
    doc.AddImageName("/any/where/IMG5.jpg");
    // Needed again after adding an image, so that m_aSwcPaths has the fifth entry used below.
    ASSERT_TRUE(doc.BuildCoordinateFileList());
    for (int i = 0; i < 4; ++i) {  // the fifth file is missing
        CImage image;
        image.name = "IMG" + std::to_string(i + 1);
        image.fileName = doc.GetImageName(i);
        image.width = 4000;
        image.height = 3000;
        for (int k = 0; k < 4; ++k)
            image.imagePoints.emplace_back(std::to_string(k + 1), 100.0 + k, 200.0 + k, 0.0);
        ASSERT_TRUE(image.WritePointFile(doc.m_aSwcPaths[i]));
    }
    doc.m_nDistortionModel = 1;
    // Succeeds with four files read, because the minimum of five applies to the registered images.
    // The file that cannot be opened costs a message and its image, not the whole load.
    EXPECT_TRUE(doc.LoadOrientation(control, ori));
    EXPECT_EQ(PromptTexts(),
              std::vector<std::string>{"[" + doc.m_aSwcPaths[4] + "] \nFile access error."});
    ASSERT_EQ(ori.cameras.size(), 1u);
    EXPECT_EQ(ori.cameras[0].name, "CameraInit");
    EXPECT_EQ(ori.cameras[0].focalLength, 7.4);
    EXPECT_DOUBLE_EQ(ori.cameras[0].principalPoint.x, 3.0);
    EXPECT_EQ(ori.images.size(), 4u);
    EXPECT_EQ(ori.images[0].pixelSize.x, 0.0015);
    EXPECT_EQ(ori.controlPoints.size(), 165u);
    EXPECT_NEAR(ori.controlSigma.x, 4.0, 1e-12);  // 0.004 m in mm
}

// Checks that both dialogs return after a refused entry and keep asking until they get a usable
// value or are cancelled.
TEST_F(BundleDocTest, SheetAndFocalLengthDialogs) {
    Start();
    CBundleDoc doc;
    // A name from an old project outside the table becomes A1 before the dialog opens, and
    // stays so when the dialog is cancelled.
    app_->m_sheetSizeName = "C9";
    std::string preset;
    // Capturing by reference works here because the dialog opens and closes within
    // SelectSheetSize, while preset still exists.
    responder().AnswerModal([&](QDialog& d) {
        preset = ControlText(d, CSetSeatSizeDlg::kIdSheet);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(doc.SelectSheetSize());
    EXPECT_EQ(app_->m_sheetSizeName, "A1");
    EXPECT_EQ(preset, "A1 (841 X 594mm)  For Wide");
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Unknown sheet size."});
    Forget();
    // Lower case is refused; any text that begins with a name selects it.
    AnswerSheet("a1");
    AnswerSheet("B7 whatever");
    doc.OnSelectSheetSize();
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Error: Please input sheet size."});
    EXPECT_EQ(app_->m_sheetSizeName, "B7");
    EXPECT_TRUE(doc.IsModified());
    // Selecting a sheet also renews the values derived from it: 0.004 x 0.1534 gives about 0.0006
    // m for B7.
    EXPECT_DOUBLE_EQ(doc.m_dCtrlAccuracy[2], 0.004 * 0.15338882282996433);
    // Index 4 is standard mark 5 in grid column 7, so its x is seven column spacings.
    EXPECT_NEAR(doc.m_aControlPoints[4]->x, 7 * 0.007669441141498217, 1e-15);
    Forget();

    // Focal length: 0 and negative values are refused and the dialog shows again.
    doc.m_dInitFocal = 0;
    std::string shown;
    // Three answers for three showings. The second one records the text it finds before it types,
    // which shows what the first left behind.
    AnswerFocal(nullptr, "0");
    AnswerFocal(&shown, "-2");
    AnswerFocal(nullptr, "12.5");
    doc.OnFocalLengthSetup();
    EXPECT_EQ(doc.m_dInitFocal, 12.5);
    EXPECT_EQ(shown, "0");  // the entered value comes back
    EXPECT_EQ(PromptTexts(),
              (std::vector<std::string>{"Error: Please check the initial value of focal length.",
                                        "Error: Please check the initial value of focal length."}));
    EXPECT_EQ(responder().modal_titles().back(), "Setting of Initial Focal Length");
}

// Presses OK twice in one dialog, because the first press after a change only shows the new
// result.
TEST_F(BundleDocTest, PixelSizeDialogCalculatesBeforeItCloses) {
    Start();
    CBundleDoc doc;
    app_->m_nImageWidth = 1600;
    app_->m_nImageHeight = 1200;
    // The document keeps the pixel size in mm and the dialog shows µm, hence "4.2" below.
    doc.m_dPixelSizeX = doc.m_dPixelSizeY = 0.0042;
    int okPresses = 0;
    std::string calculated;
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(ControlText(d, CInputResolutionDlg::kIdXr), "4.2");
        Click(d, CInputResolutionDlg::kIdModeMm);
        // A sensor of 6.4 x 4.8 mm has a diagonal of 8 mm, and 1600 x 1200 pixels one of 2000,
        // which gives 0.004 mm per pixel.
        TypeText(d, CInputResolutionDlg::kIdSensorXmm, "6.4");
        TypeText(d, CInputResolutionDlg::kIdSensorYmm, "4.8");
        Click(d, platform::kIdOk);  // calculates, stays open
        ++okPresses;
        EXPECT_TRUE(d.isVisible());
        calculated = ControlText(d, CInputResolutionDlg::kIdXr);
        Click(d, platform::kIdOk);  // nothing changed: closes
        ++okPresses;
        return d.result();
    });
    doc.OnPixelSizeSetup();
    // Shows that the answer ran past both presses.
    EXPECT_EQ(okPresses, 2);
    EXPECT_EQ(calculated, "4");
    EXPECT_DOUBLE_EQ(doc.m_dPixelSizeX, 0.004);
    EXPECT_DOUBLE_EQ(doc.m_dPixelSizeY, 0.004);
    EXPECT_EQ(doc.m_nPixelSizeMode, 1);
    EXPECT_EQ(doc.m_dSensorX, 6.4);
    EXPECT_TRUE(doc.IsModified());

    // A / B above 1 is refused; switching to the automatic mode closes at once and keeps
    // the pixel size.
    responder().AnswerModal([&](QDialog& d) {
        Click(d, CInputResolutionDlg::kIdModeInch);
        // The ratio is about 1.76. The refusal leaves the dialog open, so the mode can still be
        // changed in the same showing.
        TypeText(d, CInputResolutionDlg::kIdInchA, "3.0");
        TypeText(d, CInputResolutionDlg::kIdInchB, "1.7");
        Click(d, platform::kIdOk);
        EXPECT_TRUE(d.isVisible());
        Click(d, CInputResolutionDlg::kIdModeAutomatic);
        Click(d, platform::kIdOk);
        return d.result();
    });
    doc.OnPixelSizeSetup();
    EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Error: Check value of image sensor size."});
    EXPECT_EQ(doc.m_nPixelSizeMode, 3);
    EXPECT_DOUBLE_EQ(doc.m_dPixelSizeX, 0.004);
    // The refused inch values are kept all the same: OnOK reads every field before it looks at the
    // mode, and the automatic mode then closes without checking them.
    EXPECT_EQ(doc.m_dInchNumerator, 3.0);
    EXPECT_EQ(doc.m_dInchDenominator, 1.7);
}

}  // namespace
}  // namespace lensfit

namespace lensfit {
namespace {

// The accuracy results belong to the application and outlive a closed project. Each of the three
// ways to get a project, new, reopened and stored without results, must therefore reset them.
TEST_F(BundleDocTest, NewAndOpenedProjectsShowNoResultsOfThePreviousProject) {
    Start();
    // Nine different values, so that any one left over shows up in the comparison.
    const std::array<double, 9> previous{0.11, 0.12, 0.13, 0.14, 0.21, 0.22, 0.23, 0.24, 0.31};
    std::array<double, 9> none;
    // The value -1 stands for no result.
    none.fill(-1.0);

    // A new project: no results, and none saved into its project file.
    app_->m_dAccuracy = previous;
    ChooseImages(Photos(5, 7.4));
    AnswerNewProject("Fresh", {});
    // Both dialogs are accepted as they come up, since only the results matter here.
    AnswerSheet();
    AnswerFocal();
    CBundleDoc* doc = NewProject();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(app_->m_dAccuracy, none);
    const std::string saved = doc->GetPathName();
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
    // Set again after closing; otherwise the values already reset would make the check on the
    // reopened project pass by themselves.
    app_->m_dAccuracy = previous;
    auto* again = dynamic_cast<CBundleDoc*>(
        app_->OpenDocumentFromTemplate(app_->m_pBundleTemplate, saved, true, false));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(app_->m_dAccuracy, none);
    again->SetModifiedFlag(false);
    again->OnCloseDocument();

    // A project stored before the results were kept in the file has none either.
    const std::string folder = temp_dir() + "old/Older/";
    fs::create_directories(folder);
    {
        platform::File file;
        ASSERT_TRUE(file.Open(folder + "Older.prj",
                              platform::open_flags::kCreate | platform::open_flags::kWrite));
        platform::Archive ar(file, platform::Archive::Mode::Store);
        // Written field by field, because Serialize would store the results too. Types and order
        // must match what the document reads, and the data ends after the list of strings, with no
        // results behind it.
        ar << std::string("1.100") << std::string("Older") << std::string("A1") << int32_t(2)
           << int32_t(0);
        for (double v : {7.4, 3.0, 2.25, 0.0015, 0.0016, 0.0017, 0.0018, 6.4, 4.8, 2.7, 1.0})
            ar << v;
        ar << int32_t(1) << int32_t(0) << std::vector<std::string>{};
        ar.Close();
    }
    app_->m_dAccuracy = previous;
    auto* older = dynamic_cast<CBundleDoc*>(
        app_->OpenDocumentFromTemplate(app_->m_pBundleTemplate, folder + "Older.prj", true, false));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->m_strProjectName, "Older");
    EXPECT_EQ(app_->m_dAccuracy, none);
}

}  // namespace
}  // namespace lensfit
