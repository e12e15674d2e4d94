// The thumbnail strip of the image registration and the image and stereo-pair selection
// dialogs: a folder of generated images of every kind the photographs come in, the files
// refused, a cancelled loading, and clicks on the thumbnails.
#include "dialogs/image_selection_dlgs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <cstdint>
#include <filesystem>

#include "dialogs/orientation_setup_dlgs.h"
#include "dialogs_fixture.h"
#include "image/raster/dib.h"
#include "platform/base/progress.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::TypeText;

// Opens the thumbnail dialogs and operates them as a user would. Answers are queued with the
// responder before the box they belong to appears; a modal answer is a lambda that runs while its
// dialog is open, clicks tiles at the centres the tile list reports, and closes the dialog. After
// DoModal returns, the tests read the outcome from the members of the dialog object.
// AllAnswersUsed then shows that the expected boxes really came up. The registration tests share
// one generated folder layout, while the selection tests fill the strip directly.
class ImageSelectionTest : public DialogsTest {};

// BMP fields are little-endian, so the low byte goes first whatever the byte order of the machine.
void Put16(std::string& f, unsigned v) {
    f += static_cast<char>(v & 0xff);
    f += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& f, unsigned v) {
    Put16(f, v & 0xffff);
    Put16(f, v >> 16);
}

// A BMP written byte by byte: 16 bits a pixel, or 8 bits with a colour palette, forms the
// registration does not show.
void WriteRawBmp(const std::string& path, int bits) {
    const int w = 8, h = 4;
    // BMP rows are padded up to a multiple of four bytes: 8 pixels take 8 bytes at 8 bits and 16
    // bytes at 16 bits, both already aligned.
    const int row = (w * bits / 8 + 3) / 4 * 4;
    const int colours = bits == 8 ? 256 : 0;
    // The pixels start after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: 1078 with the palette, 54 without.
    const unsigned offset = 14 + 40 + 4 * colours;
    std::string f = "BM";
    Put32(f, offset + row * h);
    Put32(f, 0);
    Put32(f, offset);
    Put32(f, 40);
    Put32(f, w);
    Put32(f, h);
    Put16(f, 1);
    Put16(f, static_cast<unsigned>(bits));
    // Compression zero means plain uncompressed rows, which is what the loop at the end writes.
    Put32(f, 0);
    Put32(f, row * h);
    Put32(f, 2835);
    Put32(f, 2835);
    Put32(f, colours);
    Put32(f, 0);
    for (int i = 0; i < colours; ++i) {  // blue to red, not grey
        // Palette entries are stored as blue, green, red and a reserved byte, so entry 0 is pure
        // blue and entry 255 pure red.
        f += {static_cast<char>(255 - i), 0, static_cast<char>(i), 0};
    }
    for (int i = 0; i < row * h; ++i)
        f += static_cast<char>(i * 7);
    testsupport::WriteFileBytes(path, f);
}

// The folder of the registration: a grey TIFF, an 8-bit grey and a 24-bit BMP, a 24-bit
// JPEG, upper-case extensions among them, a 16-bit BMP, a palette BMP and a text file.
std::string MakeImageFolder(const std::string& root) {
    // Normalising removes a doubled slash but keeps the trailing one, so file names can be
    // appended directly and the text compares equal to the folder shown by the dialog.
    const std::string folder = std::filesystem::path(root + "/photos/").lexically_normal().string();
    std::filesystem::create_directories(folder);
    CDib grey;
    // EXPECT is used here because a fatal ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(grey.CreateImage(120, 80, 8, 256, true, 90));
    EXPECT_TRUE(grey.WriteTiff(folder + "grey.TIF"));
    // The prefixes a_ to d_ fix the order of the BMPs by name and put the two refused ones between
    // two accepted ones.
    EXPECT_TRUE(grey.WriteBmp(folder + "a_grey.bmp"));
    CDib colour;
    EXPECT_TRUE(colour.CreateImage(120, 80, 24, 0, false, 200));
    EXPECT_TRUE(colour.WriteBmp(folder + "d_colour.BMP"));
    EXPECT_TRUE(colour.SaveJpeg(folder + "photo.JPG", 90));
    WriteRawBmp(folder + "b_palette.BMP", 8);
    WriteRawBmp(folder + "c_high_colour.bmp", 16);
    testsupport::WriteFileBytes(folder + "notes.txt", "not an image");
    return folder;
}

// Reduces the labels to bare file names, so the expected lists do not depend on the temporary
// folder.
std::vector<std::string> Labels(const CDibList& tiles) {
    std::vector<std::string> out;
    for (int i = 0; i < tiles.GetCount(); ++i)
        out.push_back(TileFileName(tiles.GetLabel(i)));
    return out;
}

TEST_F(ImageSelectionTest, AFolderOfGeneratedImagesGivesTilesAndWarnsOfTheTwoRefusedBmps) {
    const std::string folder = MakeImageFolder(temp_dir());
    // TIFF first, then BMP, then JPEG, each by name; the text file is no image.
    std::vector<std::string> names;
    for (const std::string& p : FolderImageFiles(folder))
        names.push_back(TileFileName(p));
    EXPECT_EQ(names, (std::vector<std::string>{"grey.TIF", "a_grey.bmp", "b_palette.BMP",
                                               "c_high_colour.bmp", "d_colour.BMP", "photo.JPG"}));

    CDirImgListDlg dlg;
    dlg.m_cameraNames = {"Cam28"};
    platform::RecordingProgress progress;
    dlg.m_pProgress = &progress;
    std::vector<std::string> warned;
    // The folder picker comes up first; of the two modal answers below, the first serves the
    // registration dialog and the second the warning.
    responder().AnswerFolderDialog(folder);
    responder().AnswerModal([&](QDialog& d) -> int {
        // The loading waits for the dialog's event loop.
        for (int i = 0; i < 5 && dlg.m_strip.m_tiles.GetCount() == 0; ++i)
            QApplication::processEvents();
        EXPECT_EQ(ControlText(d, CDirImgListDlg::kIdFolder), folder);
        platform::testing::PressCancel(d);
        return d.result();
    });
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "Warning");
        auto* list = qobject_cast<QListWidget*>(FindControl(d, CImgListReportDlg::kIdList));
        // If the list control is not found, the loop is skipped and the comparison of the warned
        // names fails instead of the test crashing.
        for (int i = 0; list && i < list->count(); ++i)
            warned.push_back(list->item(i)->text().toStdString());
        platform::testing::PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_EQ(warned, (std::vector<std::string>{"b_palette.BMP", "c_high_colour.bmp"}));
    // The tiles stay readable after the dialog was cancelled, and the refused files leave no gap
    // among them.
    EXPECT_EQ(Labels(dlg.m_strip.m_tiles),
              (std::vector<std::string>{"grey.TIF", "a_grey.bmp", "d_colour.BMP", "photo.JPG"}));
    EXPECT_EQ(dlg.m_images.front(), folder + "grey.TIF");
    for (int i = 0; i < dlg.m_strip.m_tiles.GetCount(); ++i) {
        // The 120 x 80 images are scaled by 0.8 to 96 x 64, which keeps their proportions.
        EXPECT_EQ(dlg.m_strip.m_tiles.GetTile(i)->Width(), 96);
        EXPECT_EQ(dlg.m_strip.m_tiles.GetTile(i)->Height(), 64);
    }
    // The range counts the image files found, the two refused BMPs included, but not the text
    // file.
    EXPECT_EQ(progress.upper(), 6);
    ASSERT_FALSE(progress.statuses.empty());
    EXPECT_EQ(progress.statuses.front(), "Loading image... 1 / 6    grey.TIF");
}

TEST_F(ImageSelectionTest, CancellingTheProgressKeepsTheTilesLoadedAndWarnsOfNothing) {
    const std::string folder = MakeImageFolder(temp_dir());
    platform::RecordingProgress progress;
    progress.CancelAtCheck(3);  // before the third file, the palette BMP
    CDirImgListDlg dlg;
    // The folder is given beforehand, so no folder picker appears and no answer is queued for one.
    dlg.m_bAskFolder = false;
    dlg.m_strFolder = folder;
    dlg.m_pProgress = &progress;
    responder().AnswerModal([&](QDialog& d) -> int {
        // A direct call, so the loading has ended before Cancel is pressed and the event loop need
        // not be pumped.
        dlg.LoadImages(folder);
        platform::testing::PressCancel(d);
        return d.result();
    });
    dlg.DoModal();
    // No warning was shown: the one modal answer was the dialog's own.
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_TRUE(dlg.m_lastLoad.cancelled);
    EXPECT_EQ(Labels(dlg.m_strip.m_tiles), (std::vector<std::string>{"grey.TIF", "a_grey.bmp"}));
    // m_images keeps step with the tiles: two files loaded, two paths.
    EXPECT_EQ(dlg.m_images.size(), 2u);
}

TEST_F(ImageSelectionTest, ClickedTilesAreRegisteredInTheOrderTheyWereChosen) {
    const std::string folder = MakeImageFolder(temp_dir());
    testsupport::WriteFileBytes(folder + "Cam.cmr", "x");
    platform::RecordingProgress progress;
    CDirImgListDlg dlg;
    dlg.m_bAskFolder = false;
    dlg.m_pProgress = &progress;
    // The model knows Cam28 alone, so choosing "Cam" later leads to the question about registering
    // a new camera.
    dlg.m_cameraNames = {"Cam28"};
    responder().AnswerModal([&](QDialog& d) -> int {
        // Queued before LoadImages, because the warning opens inside that call and needs its
        // answer ready.
        responder().AnswerModal([](QDialog& warning) -> int {  // the two refused BMPs
            platform::testing::PressOk(warning);
            return warning.result();
        });
        dlg.LoadImages(folder);
        CDibList& tiles = dlg.m_strip.m_tiles;
        // Without a scroll bar the tiles lie in view, so a click at a tile centre reaches that
        // tile.
        EXPECT_FALSE(dlg.m_strip.IsScrollBarVisible());
        // OK with nothing chosen only brings the message; the dialog stays open for the steps that
        // follow.
        platform::testing::PressOk(d);
        EXPECT_EQ(Messages().back(), "No image is selected.");
        // The JPEG, then the grey TIFF; a click between the tiles chooses nothing.
        const CDibList::TilePos jpeg = tiles.GetTileCenter(3), tiff = tiles.GetTileCenter(0);
        // Index 3 is the JPEG because the refused BMPs take no tile: 0 is grey.TIF, 1 a_grey.bmp,
        // 2 d_colour.BMP.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(jpeg.x, jpeg.y));
        EXPECT_EQ(ControlText(d, CDirImgListDlg::kIdFileName), "photo.JPG");
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(tiff.x, tiff.y));
        // The miss blanks the file name but keeps both tiles chosen, as the selection order after
        // the close shows.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(tiff.x, 5));
        EXPECT_EQ(ControlText(d, CDirImgListDlg::kIdFileName), "");
        // A camera file of the folder beside the model's camera, chosen by "...".
        responder().AnswerFileDialog(folder + "Cam.cmr");
        // The chosen path is split: the name without its extension goes to the camera field, the
        // folder to m_strCameraFolder.
        Click(d, CDirImgListDlg::kIdBrowse);
        EXPECT_EQ(ControlText(d, CDirImgListDlg::kIdCamera), "Cam");
        // A name of one blank counts as no camera.
        TypeText(d, CDirImgListDlg::kIdCamera, " ");
        platform::testing::PressOk(d);
        EXPECT_EQ(Messages().back(), "Camera has not been set up.");
        TypeText(d, CDirImgListDlg::kIdCamera, "Cam");
        // A camera that the model lacks is asked for: No stays, Yes registers.
        platform::testing::PressOk(d);
        EXPECT_TRUE(d.isVisible());
        // The same question comes again; this time it is answered Yes and the dialog closes with
        // OK.
        platform::testing::PressOk(d);
        return d.result();
    });
    // In the order the messages appear: no image selected, no camera set, then No and Yes to the
    // registration question.
    for (platform::PromptAnswer a : {platform::PromptAnswer::Ok, platform::PromptAnswer::Ok,
                                     platform::PromptAnswer::No, platform::PromptAnswer::Yes})
        responder().AnswerPrompt(a);
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    // The order follows the clicks, not the tile positions: the JPEG at 3 was clicked before the
    // TIFF at 0.
    EXPECT_EQ(dlg.m_selectionOrder, (std::vector<int>{3, 0}));
    EXPECT_EQ(dlg.m_strCameraName, "Cam");
    EXPECT_EQ(dlg.m_strCameraFolder, folder);
    EXPECT_EQ(responder().prompts().back().text, "Camera 'Cam' will be registered.");
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ImageSelectionTest, CancellingTheFolderPickerCancelsTheRegistration) {
    CDirImgListDlg dlg;
    // An empty optional stands for a cancelled picker. No modal answer is queued, since DoModal
    // has to end without opening the registration dialog.
    responder().AnswerFolderDialog(std::nullopt);
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

// Three pair thumbnails of 194 x 64 as the stereo commands make them.
void FillPairs(CDibList& tiles) {
    for (const char* label : {"img_1-img_2", "img_2-img_3", "img_3-img_4"}) {
        CDib tile;
        // ASSERT leaves only this helper, not the calling test, and it requires the helper to
        // return void.
        ASSERT_TRUE(tile.CreateImage(194, 64, 24, 0, false, 120));
        tiles.AddTile(tile, label);
    }
}

// Asks the tile list for the position at the moment of the click, so the tests name tiles by index
// rather than by pixel.
void ClickTile(QDialog& d, CDibList& tiles, int i) {
    const CDibList::TilePos c = tiles.GetTileCenter(i);
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(c.x, c.y));
}

TEST_F(ImageSelectionTest, OnePairModeMovesTheSelectionAndSeveralModeDropsADeselectedPair) {
    {
        CSelectPairDlg dlg;
        FillPairs(dlg.m_strip.m_tiles);
        // A pair is chosen before the dialog opens, which is why its count starts at 1.
        dlg.m_strip.m_tiles.Select(0, 1);
        responder().AnswerModal([&](QDialog& d) -> int {
            CDibList& tiles = dlg.m_strip.m_tiles;
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "1");
            // With m_bMultiple left at its default, one pair at a time can be chosen, and the
            // buttons for all and none are disabled.
            EXPECT_FALSE(ControlEnabled(d, CSelectPairDlg::kIdSelectAll));
            EXPECT_FALSE(ControlEnabled(d, CSelectPairDlg::kIdSelectNone));
            ClickTile(d, tiles, 2);  // moves the selection
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "1");
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdName), "img_3-img_4");
            ClickTile(d, tiles, 2);  // the selected pair again stays selected
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "1");
            EXPECT_EQ(tiles.IsSelected(2), 1);
            EXPECT_EQ(tiles.IsSelected(0), 0);
            const CDibList::TilePos c = tiles.GetTileCenter(0);
            QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(c.x, 4));  // above the tiles
            // A miss blanks the name only. The pair stays selected, so OK still returns one.
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdName), "");
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "1");
            platform::testing::PressOk(d);
            return d.result();
        });
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_EQ(dlg.m_strip.m_tiles.GetSelectedCount(), 1);
    }
    {
        CSelectPairDlg dlg;
        // The mode is set before DoModal, as the earlier block shows the buttons already
        // reflecting it when the dialog is up.
        dlg.m_bMultiple = true;
        FillPairs(dlg.m_strip.m_tiles);
        responder().AnswerModal([&](QDialog& d) -> int {
            CDibList& tiles = dlg.m_strip.m_tiles;
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "0");
            ClickTile(d, tiles, 0);
            ClickTile(d, tiles, 1);
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "2");
            ClickTile(d, tiles, 0);  // deselecting drops the count
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "1");
            // Selecting all works from a partial selection too: one of the three pairs was chosen
            // before the click.
            Click(d, CSelectPairDlg::kIdSelectAll);
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "3");
            Click(d, CSelectPairDlg::kIdSelectNone);
            EXPECT_EQ(ControlText(d, CSelectPairDlg::kIdCount), "0");
            // After clearing, the order starts afresh: the result holds pair 2 alone, with no
            // trace of the earlier clicks on 0 and 1.
            ClickTile(d, tiles, 2);
            platform::testing::PressOk(d);
            return d.result();
        });
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_EQ(dlg.m_strip.m_tiles.GetSelectionOrder(), std::vector<int>{2});
    }
}

TEST_F(ImageSelectionTest, TheImageSelectionKeepsOneTileAndAMissClearsIt) {
    CSelectDibDlg dlg;
    for (const char* label : {"/m/img_1.bmp", "/m/img_2.bmp"}) {
        CDib tile;
        ASSERT_TRUE(tile.CreateImage(96, 64, 8, 256, true, 100));
        dlg.m_strip.m_tiles.AddTile(tile, label);
    }
    // Here the preselection goes through m_nSelected rather than through the tile list.
    dlg.m_nSelected = 0;
    responder().AnswerModal([&](QDialog& d) -> int {
        CDibList& tiles = dlg.m_strip.m_tiles;
        // The opening text is the whole label with its folder, whereas a click later shows the
        // bare file name.
        EXPECT_EQ(ControlText(d, CSelectDibDlg::kIdName), "/m/img_1.bmp");
        ClickTile(d, tiles, 1);
        ClickTile(d, tiles, 1);  // still selected: all cleared, then it toggles on
        EXPECT_EQ(dlg.m_nSelected, 1);
        EXPECT_EQ(tiles.GetSelectedCount(), 1);
        EXPECT_EQ(ControlText(d, CSelectDibDlg::kIdName), "img_2.bmp");
        const CDibList::TilePos c = tiles.GetTileCenter(1);
        // Unlike in the pair dialog, a click above the tiles drops the selection itself, and
        // m_nSelected becomes -1.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(c.x, 3));
        EXPECT_EQ(dlg.m_nSelected, -1);
        EXPECT_EQ(tiles.GetSelectedCount(), 0);
        EXPECT_EQ(ControlText(d, CSelectDibDlg::kIdName), "");
        platform::testing::PressOk(d);
        return d.result();
    });
    // OK is accepted even with nothing selected, so a caller has to be ready for -1.
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
}

}  // namespace
