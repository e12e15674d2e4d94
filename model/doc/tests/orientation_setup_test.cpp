// The orientation set-up commands of the model document with their real dialogs, answered
// by the responder: Add Images (free titles in the model folder, the "UNKNOWN" camera,
// titles that differ only in case), Matching Setup, Stereo Image Setup and the station
// list switched by clicks into its list.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "dialogs/orientation_camera_dlgs.h"
#include "dialogs/orientation_setup_dlgs.h"
#include "dialogs/registration_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs/station_list_dlg.h"
#include "exchange/station/station.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::PromptAnswer;
using namespace platform::testing;

// The Images pane's selected camera item.
struct TreeHost : CModelHost {
    int selected = -1;
    int GetSelectedTreeCamera() const override { return selected; }
};

class OrientationSetupTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        SetModelHost(&host_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        doc_->m_modelFolder = temp_dir() + "model/";
        std::filesystem::create_directories(doc_->m_modelFolder);
    }
    void TearDown() override {
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& p : const_cast<OrientationSetupTest*>(this)->responder().prompts())
            out.push_back(p.text);
        return out;
    }
    void Run(unsigned id) { ASSERT_TRUE(doc_->OnCmdMsg(id, nullptr)); }

    // Answers the camera sheet: the name typed on the first page, the focal length when
    // given, then OK.
    void AnswerCameraSheet(const std::string& name, const char* focal = nullptr,
                           std::string* shownName = nullptr) {
        responder().AnswerModal([=](QDialog& d) -> int {
            auto* sheet = dynamic_cast<CSetCameraParaSheet*>(&d);
            EXPECT_NE(sheet, nullptr);
            if (!sheet)
                return QDialog::Rejected;
            if (shownName)
                *shownName = ControlText(sheet->m_page1, CSetCameraParaPage1::kIdName);
            TypeText(sheet->m_page1, CSetCameraParaPage1::kIdName, name);
            if (focal)
                TypeText(sheet->m_page1, CSetCameraParaPage1::kIdFocal, focal);
            sheet->ok_button()->click();
            return d.result();
        });
    }
    void AddCamera(const std::string& name, const std::vector<std::string>& images = {}) {
        CCamera c;
        c.name = name;
        c.focalLength = 35.0;
        c.strings = images;
        doc_->m_cameras.push_back(c);
    }

    TreeHost host_;
    std::unique_ptr<CMensuraDoc> doc_;
};

// A small 24-bit photograph of one grey.
void WriteBmp(const std::string& path, int grey) {
    CDib dib;
    ASSERT_TRUE(dib.CreateImage(12, 8, 24, 0, false, grey));
    ASSERT_TRUE(dib.WriteBmp(path));
}

TEST_F(OrientationSetupTest, AddImagesCopiesUnderFreeTitlesAndRefusesATitleInOtherCase) {
    const std::string model = doc_->m_modelFolder;
    const std::string photos = temp_dir() + "photos/";
    std::filesystem::create_directories(photos);
    // The model folder already holds A and A-1.
    std::ofstream(model + "A.bmp") << "old";
    std::ofstream(model + "A-1.bmp") << "old";
    WriteBmp(photos + "A.bmp", 200);
    WriteBmp(photos + "ABC.bmp", 120);
    WriteBmp(photos + "abc.bmp", 60);
    std::ofstream(photos + "A.ext") << "orientation";

    // "..." over a camera file the folder lacks: its name, but no camera to read.
    responder().AnswerFileDialog(photos + "Cam.cmr");
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CDirImgListDlg*>(&d);
        if (!dlg)
            return QDialog::Rejected;
        Click(d, CDirImgListDlg::kIdBrowse);
        EXPECT_EQ(dlg->m_list.GetItemCount(), 3);  // A, ABC, abc
        dlg->m_list.SetSelected(0, true);
        dlg->m_list.SetSelected(1, true);
        dlg->m_list.SetSelected(2, true);
        PressOk(d);
        return d.result();
    });
    responder().AnswerPrompt(PromptAnswer::Yes);  // camera 'Cam' will be registered
    responder().AnswerPrompt(PromptAnswer::Yes);  // copy into the model folder
    Run(CMensuraDoc::kIdAddImages);
    EXPECT_TRUE(responder().AllAnswersUsed());

    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Camera 'Cam' will be registered.",
                              "Do you wish to copy image files into model folder?",
                              "Image 'abc' already exists.",
                          }));
    ASSERT_EQ(doc_->m_cameras.size(), 1u);
    EXPECT_EQ(doc_->m_cameras[0].name, "UNKNOWN");
    EXPECT_TRUE(platform::IsFile(model + "UNKNOWN.cmr"));
    EXPECT_EQ(doc_->m_cameras[0].strings, (std::vector<std::string>{"A-2", "ABC"}));
    ASSERT_EQ(doc_->m_imageList.GetCount(), 2);
    EXPECT_EQ(doc_->m_imageList.GetLabel(0), "A-2.bmp");
    EXPECT_EQ(doc_->m_imageList.GetLabel(1), "ABC.bmp");
    EXPECT_TRUE(platform::IsFile(model + "A-2.bmp"));
    EXPECT_TRUE(platform::IsFile(model + "A-2.ext"));
    EXPECT_TRUE(platform::IsFile(model + "A-2.swc"));
    // The refused image was copied before its title was checked, and stays.
    EXPECT_TRUE(platform::IsFile(model + "abc.bmp"));
    // The thumbnail is the photograph resampled.
    std::uint8_t grey = 0;
    ASSERT_TRUE(doc_->m_imageList.GetTile(0)->GetPixel(&grey, 3, 3, 0));
    EXPECT_EQ(grey, 200);
    EXPECT_EQ(host_.GetRegistrationCamera(), "Cam");
    EXPECT_TRUE(doc_->IsModified());
}

TEST_F(OrientationSetupTest, AddImagesFromTheModelFolderNamesTilesByFileName) {
    const std::string model = doc_->m_modelFolder;
    WriteBmp(model + "IMG01.bmp", 90);
    CCamera cam;
    cam.focalLength = 28.0;
    ASSERT_TRUE(cam.Write(model + "Cam28.cmr"));
    host_.SetRegistrationCamera("Cam28");
    responder().AnswerFileDialog(model + "Cam28.cmr");
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CDirImgListDlg*>(&d);
        if (!dlg)
            return QDialog::Rejected;
        EXPECT_EQ(ControlText(d, CDirImgListDlg::kIdCamera), "Cam28");
        Click(d, CDirImgListDlg::kIdBrowse);
        Click(d, CDirImgListDlg::kIdSelectAll);
        PressOk(d);
        return d.result();
    });
    responder().AnswerPrompt(PromptAnswer::Yes);  // camera 'Cam28' will be registered
    Run(CMensuraDoc::kIdAddImages);
    // No copy question: the images are in the model folder already.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Camera 'Cam28' will be registered."}));
    ASSERT_EQ(doc_->m_cameras.size(), 1u);
    EXPECT_EQ(doc_->m_cameras[0].name, "Cam28");
    EXPECT_DOUBLE_EQ(doc_->m_cameras[0].focalLength, 28.0);
    ASSERT_EQ(doc_->m_imageList.GetCount(), 1);
    EXPECT_EQ(doc_->m_imageList.GetLabel(0), "IMG01.bmp");

    // Cancelled: nothing changes.
    responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
    Run(CMensuraDoc::kIdAddImageFiles);
    EXPECT_EQ(doc_->m_imageList.GetCount(), 1);
}

TEST_F(OrientationSetupTest, MatchingSetupTakesTheMethodDefaultsWithoutModifyingTheModel) {
    struct Case {
        int method;
        int templateSize;
    };
    for (const Case c :
         {Case{CSetMatchDlg::kIdCorrelation, 9}, Case{CSetMatchDlg::kIdLeastSquares, 15}}) {
        doc_->SetModifiedFlag(false);
        doc_->m_templateSizeX = doc_->m_templateSizeY = 31;
        doc_->m_searchSizeX = doc_->m_searchSizeY = 40;
        responder().AnswerModal([&](QDialog& d) -> int {
            EXPECT_EQ(ControlText(d, CSetMatchDlg::kIdTemplateSize), "31");
            TypeText(d, CSetMatchDlg::kIdTemplateSize, "41");
            Click(d, c.method);
            PressOk(d);
            return d.result();
        });
        Run(CMensuraDoc::kIdMatchingSetup);
        EXPECT_EQ(doc_->m_matchingMethod, c.method == CSetMatchDlg::kIdCorrelation ? 0 : 1);
        EXPECT_EQ(doc_->m_templateSizeX, c.templateSize);
        EXPECT_EQ(doc_->m_templateSizeY, c.templateSize);
        EXPECT_EQ(doc_->m_searchSizeX, 101);
        EXPECT_EQ(doc_->m_searchSizeY, 101);
        EXPECT_DOUBLE_EQ(doc_->m_varianceThreshold, 1.0);
        EXPECT_FALSE(doc_->IsModified());
    }
}

TEST_F(OrientationSetupTest, StereoImageSetupStoresTheRangeOnOkOnly) {
    doc_->SetModifiedFlag(false);
    responder().AnswerModal([](QDialog& d) -> int {
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(doc_->OnStereoImageSetup(), 0);
    EXPECT_EQ(doc_->m_stereoImageRange, 1);
    EXPECT_FALSE(doc_->IsModified());
    responder().AnswerModal([](QDialog& d) -> int {
        Click(d, CSetStereoDlg::kIdFullRange);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(doc_->OnStereoImageSetup(), 1);
    EXPECT_EQ(doc_->m_stereoImageRange, 0);
    EXPECT_TRUE(doc_->IsModified());
}

// Clicks into the list as the mouse gives them: the list sends its click message, and
// the " Display  " cell of a selected row switches the selected stations.
TEST_F(OrientationSetupTest, StationListSwitchesStationsByClicksIntoTheDisplayColumn) {
    for (int id = 1; id <= 4; ++id) {
        CStation s;
        s.name = "ST" + std::to_string(id);
        ASSERT_TRUE(doc_->m_stations.Add(s, id));
    }
    ASSERT_TRUE(doc_->m_stations.Delete(2));
    doc_->SetModifiedFlag(false);
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CStationListDlg*>(&d);
        if (!dlg)
            return QDialog::Rejected;
        QTableWidget* t = dlg->m_list.table();
        auto click = [t](int row, int col) {
            const QPoint at = t->visualRect(t->model()->index(row, col)).center();
            QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        };
        EXPECT_EQ(dlg->m_list.GetItemData(1), 2);
        // The first click on the row of id 3 selects it, the second switches it.
        click(1, 1);
        EXPECT_EQ(doc_->m_stations.GetStation(3)->visible, 1);
        EXPECT_TRUE(dlg->m_list.IsSelected(1));
        click(1, 1);
        EXPECT_EQ(doc_->m_stations.GetStation(3)->visible, 0);
        EXPECT_EQ(dlg->m_list.GetItemText(1, 1), "OFF");
        // A click in the name column only selects.
        click(2, 0);
        EXPECT_EQ(doc_->m_stations.GetStation(4)->visible, 1);
        EXPECT_TRUE(dlg->m_list.IsSelected(2));
        // Rows 0 and 2 selected together: a click on a selected row's cell switches both.
        dlg->m_list.SetSelected(0, true);
        click(0, 1);
        EXPECT_EQ(doc_->m_stations.GetStation(1)->visible, 0);
        EXPECT_EQ(doc_->m_stations.GetStation(4)->visible, 0);
        EXPECT_EQ(doc_->m_stations.GetStation(3)->visible, 0);
        EXPECT_TRUE(dlg->m_list.IsSelected(0));
        EXPECT_TRUE(dlg->m_list.IsSelected(2));
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdStationList);
    EXPECT_TRUE(responder().AllAnswersUsed());
    // Not an undo step and not a modification.
    EXPECT_FALSE(doc_->IsModified());
}

}  // namespace

namespace {

class RegistrationCommandTest : public OrientationSetupTest {};

// Registration with an unchanged (empty) list: nothing added or removed, the completion
// message with its two counts, the model saved; then a model taken in from beside it.
TEST_F(RegistrationCommandTest, AnUnchangedListReportsNoneAndSavesThenAModelIsRegistered) {
    const std::string site = temp_dir() + "site/";
    std::filesystem::create_directories(site);
    std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", site + "Monument",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", site + "Other",
                          std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::directory_iterator(site + "Other")) {
        const std::filesystem::path p = entry.path();
        if (p.stem() == "Monument")
            std::filesystem::rename(p, p.parent_path() / ("Other" + p.extension().string()));
    }
    doc_.reset();
    CModelSettings settings;
    settings.tempFolder = temp_dir() + "tmp2";
    doc_ = std::make_unique<CMensuraDoc>(settings);
    ASSERT_TRUE(doc_->OnOpenDocument(site + "Monument/Monument.swm"));
    const auto saved = std::filesystem::last_write_time(site + "Monument/Monument.point");
    responder().AnswerModal([&](QDialog& d) -> int {
        if (!dynamic_cast<CSetRegistDlg*>(&d))
            return QDialog::Rejected;
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdRegisterModelsPlain);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "0 models have been registered.\n0 models have been removed.");
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_GE(std::filesystem::last_write_time(site + "Monument/Monument.point"), saved);

    // The models beside this one are offered; Other is moved over and registered.
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CSetRegistDlg*>(&d);
        if (!dlg)
            return QDialog::Rejected;
        EXPECT_EQ(dlg->m_sources, std::vector<std::string>{site + "Other/Other.swm"});
        auto* list = qobject_cast<QListWidget*>(FindControl(d, CSetRegistDlg::kIdSources));
        if (list && list->count() > 0)
            list->item(0)->setSelected(true);
        Click(d, CSetRegistDlg::kIdAdd);
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdRegisterModelsPlain);
    EXPECT_EQ(Messages().back(), "1 models have been registered.\n0 models have been removed.");
    const CStation* station = doc_->m_stations.GetStation(1);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->name, "Other");
    EXPECT_TRUE(platform::IsFile(site + "Monument/img_1.1.bmp"));
    EXPECT_NE(doc_->FindLayer("Other_GCP"), nullptr);
}

TEST_F(OrientationSetupTest, AddCameraAsksAgainUntilTheNameIsFreeAndWritesItsFile) {
    AddCamera("Nikon");
    std::string caption;
    responder().AnswerModal([&](QDialog& d) -> int {
        caption = d.windowTitle().toStdString();
        d.reject();
        return d.result();
    });
    Run(CMensuraDoc::kIdAddCamera);
    EXPECT_EQ(caption, "Add Camera");
    EXPECT_EQ(doc_->m_cameras.size(), 1u);
    EXPECT_FALSE(doc_->IsModified());

    AnswerCameraSheet("   ");
    AnswerCameraSheet(" Nikon ");
    AnswerCameraSheet("a/b");
    AnswerCameraSheet(" D800 ", "24.5");
    Run(CMensuraDoc::kIdAddCamera);
    EXPECT_TRUE(responder().AllAnswersUsed());
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Please input a camera name.");
    EXPECT_EQ(messages[1], "Camera 'Nikon' already exists.\nPlease rename camera.");
    EXPECT_NE(messages[2].find("Cannot use"), std::string::npos) << messages[2];
    ASSERT_EQ(doc_->m_cameras.size(), 2u);
    EXPECT_EQ(doc_->m_cameras[1].name, "D800");
    CCamera written;
    ASSERT_TRUE(written.Read(doc_->m_modelFolder + "D800.cmr"));
    EXPECT_DOUBLE_EQ(written.focalLength, 24.5);
    EXPECT_TRUE(doc_->IsModified());
}

TEST_F(OrientationSetupTest, ChangeCameraWorksOnTheSelectedCameraAndKeepsItsImages) {
    AddCamera("Nikon", {"N1"});
    AddCamera("Canon", {"C1", "C2"});
    // Two cameras and no camera item selected.
    Run(CMensuraDoc::kIdChangeCamera);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Please select a camera on the tree-view and retry this command.");

    host_.selected = 1;
    std::string shown;
    AnswerCameraSheet("Nikon", nullptr, &shown);  // another camera's name
    AnswerCameraSheet("Canon", "50");             // its own name is accepted at once
    Run(CMensuraDoc::kIdChangeCamera);
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_EQ(shown, "Canon");
    EXPECT_EQ(Messages().back(), "Camera 'Nikon' already exists.\nPlease rename camera.");
    EXPECT_DOUBLE_EQ(doc_->m_cameras[1].focalLength, 50.0);
    EXPECT_EQ(doc_->m_cameras[1].strings, (std::vector<std::string>{"C1", "C2"}));
    EXPECT_DOUBLE_EQ(doc_->m_cameras[0].focalLength, 35.0);
    EXPECT_TRUE(platform::IsFile(doc_->m_modelFolder + "Canon.cmr"));

    // Add Images offers the selected camera.
    std::string offered;
    responder().AnswerModal([&](QDialog& d) -> int {
        if (auto* dlg = dynamic_cast<CDirImgListDlg*>(&d))
            offered = dlg->m_strCameraName;
        d.reject();
        return d.result();
    });
    Run(CMensuraDoc::kIdAddImages);
    EXPECT_EQ(offered, "Canon");
}

TEST_F(OrientationSetupTest, DeleteCameraAsksByItsImagesAndLeavesItsFiles) {
    AddCamera("Nikon", {"N1"});
    AddCamera("Empty");
    ASSERT_TRUE(doc_->m_cameras[0].Write(doc_->m_modelFolder + "Nikon.cmr"));
    CDib thumb;
    ASSERT_TRUE(thumb.CreateImage(4, 4, 8, 256, true, 0));
    doc_->m_imageList.AddTile(thumb, "N1.bmp", 0);
    struct Case {
        int selected;
        PromptAnswer answer;
        const char* message;
        size_t camerasAfter;
    };
    const Case cases[] = {
        {0, PromptAnswer::Cancel,
         "Camera 'Nikon' and all images corresponding this camera will be deleted.", 2},
        {0, PromptAnswer::Ok,
         "Camera 'Nikon' and all images corresponding this camera will be deleted.", 1},
        {0, PromptAnswer::Ok, "Camera 'Empty' will be deleted.", 0},
    };
    for (const Case& c : cases) {
        host_.selected = c.selected;
        responder().AnswerPrompt(c.answer);
        Run(CMensuraDoc::kIdDeleteCamera);
        EXPECT_EQ(Messages().back(), c.message);
        EXPECT_EQ(doc_->m_cameras.size(), c.camerasAfter);
    }
    EXPECT_EQ(doc_->m_imageList.GetCount(), 0);
    EXPECT_TRUE(platform::IsFile(doc_->m_modelFolder + "Nikon.cmr"));
    Run(CMensuraDoc::kIdDeleteCamera);
    EXPECT_EQ(Messages().back(), "There is no camera.");
    EXPECT_TRUE(responder().AllAnswersUsed());
}

}  // namespace
