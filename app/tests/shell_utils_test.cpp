// The image panel's bitmap loaded from JPEG and Windows bitmap files that ImageMagick wrote, and
// the program's file dialog, whose typed name follows the chosen file type.
#include "app/shell/fcimg_bitmap.h"
#include "app/shell/file_dialog_ex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FCIMGBitmap, LoadsJpegAndBitmapFilesByTheirEnding) {
    SW_REQUIRE_IMAGE_TOOL("convert");
    testsupport::TempDir dir;
    std::vector<uint8_t> rgb(size_t(8) * 6 * 3, 200);
    const std::string jpeg = dir.path() + "/PHOTO.JPEG";
    const std::string bmp = dir.path() + "/plan.bmp";
    const std::string png = dir.path() + "/plan.png";
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 8, 6, 3, {}, "JPEG:" + jpeg));
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 8, 6, 3, {}, "BMP3:" + bmp));
    ASSERT_TRUE(testsupport::MagickWrite(rgb, 8, 6, 3, {}, png));

    CFCIMGBitmap bitmap;
    std::string path;
    EXPECT_FALSE(bitmap.GetPath(path));
    EXPECT_FALSE(bitmap.Reload());  // no path yet
    ASSERT_TRUE(bitmap.Load(jpeg));
    EXPECT_EQ(bitmap.m_nLoadFailed, 0);
    EXPECT_EQ(bitmap.m_nWidth, 8);
    EXPECT_EQ(bitmap.m_nHeight, 6);
    EXPECT_TRUE(bitmap.GetPath(path));
    EXPECT_EQ(path, jpeg);

    ASSERT_TRUE(bitmap.Load(bmp));
    EXPECT_EQ(bitmap.m_nWidth, 8);
    EXPECT_EQ(bitmap.m_nHeight, 6);

    // A PNG is no kind the panel reads: no bitmap, the flag set.
    EXPECT_FALSE(bitmap.Load(png));
    EXPECT_EQ(bitmap.m_nLoadFailed, 1);
    EXPECT_FALSE(bitmap.HasBitmap());
    // A file that claims to be a JPEG but is not.
    const std::string fake = dir.path() + "/fake.jpg";
    testsupport::WriteFileBytes(fake, "not a picture");
    EXPECT_FALSE(bitmap.Load(fake));
    EXPECT_EQ(bitmap.m_nLoadFailed, 1);
    EXPECT_EQ(bitmap.m_nWidth, 0);
}

}  // namespace

namespace {

constexpr const char* kShellTiffJpegFilter = "TIFF Files(*.tif)|*.tif|JPEG Files(*.jpg)|*.jpg||";

class FileDialogExTest : public platform::testing::UiTest {};

TEST_F(FileDialogExTest, ATypeChangeSwapsTheTypedExtensionAndOkKeepsTheChosenType) {
    responder().AnswerFileDialog(temp_dir() + "site1.jpg", 2);
    CFileDialogEx dlg(false, {}, "site1.tif", kShellTiffJpegFilter);
    EXPECT_EQ(dlg.GetSelectedType(), 0);
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.GetSelectedType(), 1);
    ASSERT_EQ(responder().file_dialogs().size(), 1u);
    const auto& typeChange = responder().file_dialogs()[0].on_type_change;
    ASSERT_TRUE(typeChange);

    struct Case {
        const char* typed;
        const char* type;
        const char* shown;  // nullptr: the name stays as typed
    };
    const Case cases[] = {
        {"site1.tif", "JPEG Files(*.jpg)", "site1.jpg"},
        {"/survey/site1.tif", "JPEG Files(*.jpg)", "site1.jpg"},  // the folder is dropped
        {"site1", "TIFF Files(*.tif)", "site1.tif"},
        {"", "JPEG Files(*.jpg)", nullptr},
    };
    for (const Case& c : cases) {
        std::string shown = "untouched";
        EXPECT_EQ(typeChange(c.typed, c.type, shown), c.shown != nullptr) << c.typed;
        if (c.shown) {
            EXPECT_EQ(shown, c.shown) << c.typed;
        }
    }
}

TEST_F(FileDialogExTest, CancelKeepsTheTypeLastPicked) {
    responder().AnswerFileDialog(std::nullopt);
    CFileDialogEx dlg(false, {}, "site1.tif", kShellTiffJpegFilter);
    std::string shown;
    ASSERT_TRUE(dlg.request().on_type_change("site1.tif", "JPEG Files(*.jpg)", shown));
    EXPECT_EQ(dlg.GetSelectedType(), 1);
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    EXPECT_EQ(dlg.GetSelectedType(), 1);
}

// The toolkit's own dialog: picking the JPEG type in its combo box rewrites the name field.
TEST_F(FileDialogExTest, TheToolkitDialogRewritesItsNameFieldWhenTheTypeIsPicked) {
    platform::SetDialogService(nullptr);
    std::string nameAfter;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        if (name && types) {
            name->setText("/survey/site1.tif");
            // What a pick by the user makes the combo box send.
            types->setCurrentIndex(1);
            emit types->activated(1);
            emit types->textActivated(types->itemText(1));
            nameAfter = name->text().toStdString();
        }
        dialog->reject();
    });
    CFileDialogEx dlg(false, {}, "site1.tif", kShellTiffJpegFilter);
    dlg.request().initial_folder = temp_dir();
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    platform::SetDialogService(&responder());
    EXPECT_EQ(nameAfter, "site1.jpg");
    EXPECT_EQ(dlg.GetSelectedType(), 1);
}

}  // namespace
