// The orientation set-up commands of the model document with their real dialogs, answered
// by the responder: Add Images (free titles in the model folder, the "UNKNOWN" camera,
// titles that differ only in case), Matching Setup, Stereo Image Setup and the station
// list switched by clicks into its list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>

#include "core/geometry/angles.h"
#include "dialogs/orientation_camera_dlgs.h"
#include "dialogs/orientation_setup_dlgs.h"
#include "dialogs/registration_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs/station_list_dlg.h"
#include "dialogs/tie_point_dlgs.h"
#include "exchange/station/station.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "orientation/elements/model_adjust.h"
#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"

namespace {

using platform::PromptAnswer;
using namespace platform::testing;

// The Images pane's selected camera item.
struct TreeHost : CModelHost {
    int selected = -1;
    int GetSelectedTreeCamera() const override { return selected; }
    int mode = 129;  // the screen shown
    int GetCurrentMode() const override { return mode; }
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
    testsupport::WriteFileBytes(model + "A.bmp", "old");
    testsupport::WriteFileBytes(model + "A-1.bmp", "old");
    WriteBmp(photos + "A.bmp", 200);
    WriteBmp(photos + "ABC.bmp", 120);
    WriteBmp(photos + "abc.bmp", 60);
    testsupport::WriteFileBytes(photos + "A.ext", "orientation");

    // The photographs' folder, and a camera name no camera file has: no camera to read.
    responder().AnswerFolderDialog(photos);
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CDirImgListDlg*>(&d);
        if (!dlg)
            return QDialog::Rejected;
        dlg->LoadImages(dlg->m_strFolder);
        EXPECT_EQ(dlg->m_strip.m_tiles.GetCount(), 3);  // A, ABC, abc
        for (int i = 0; i < 3; ++i)
            dlg->m_strip.m_tiles.Select(i, 1);
        TypeText(d, CDirImgListDlg::kIdCamera, "Cam");
        PressOk(d);
        return d.result();
    });
    // The model has no camera yet, so the new one is not asked for.
    responder().AnswerPrompt(PromptAnswer::Yes);  // copy into the model folder
    Run(CMensuraDoc::kIdAddImages);
    EXPECT_TRUE(responder().AllAnswersUsed());

    EXPECT_EQ(Messages(), (std::vector<std::string>{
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
    responder().AnswerFolderDialog(model);
    responder().AnswerFileDialog(model + "Cam28.cmr");
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CDirImgListDlg*>(&d);
        if (!dlg)
            return QDialog::Rejected;
        EXPECT_EQ(ControlText(d, CDirImgListDlg::kIdCamera), "Cam28");
        dlg->LoadImages(dlg->m_strFolder);
        Click(d, CDirImgListDlg::kIdBrowse);
        EXPECT_EQ(ControlText(d, CDirImgListDlg::kIdCamera), "Cam28");
        Click(d, CDirImgListDlg::kIdSelectAll);
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdAddImages);
    // No question: the model has no camera yet, and the images are in the model folder.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(responder().AllAnswersUsed());
    ASSERT_EQ(doc_->m_cameras.size(), 1u);
    EXPECT_EQ(doc_->m_cameras[0].name, "Cam28");
    EXPECT_DOUBLE_EQ(doc_->m_cameras[0].focalLength, 28.0);
    ASSERT_EQ(doc_->m_imageList.GetCount(), 1);
    EXPECT_EQ(doc_->m_imageList.GetLabel(0), "IMG01.bmp");

    // The folder picker cancelled: nothing changes.
    responder().AnswerFolderDialog(std::nullopt);
    Run(CMensuraDoc::kIdAddImageFiles);
    EXPECT_TRUE(responder().AllAnswersUsed());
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
        EXPECT_EQ(dlg->m_arSource, std::vector<std::string>{site + "Other/Other.swm"});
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
    responder().AnswerFolderDialog(doc_->m_modelFolder);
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

namespace {

// The user's pick of an entry in the open drop-down.
void PickEntry(QWidget& d, int id, int index) {
    auto* box = qobject_cast<QComboBox*>(FindControl(d, id));
    ASSERT_NE(box, nullptr);
    ASSERT_LT(index, box->count());
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A site beside the Monument model: Other, the same survey measured in its own frame (its
// points made from Monument's by `toSource`), with a cloud of three of them and a station
// list whose first station stood over P5 sighting P7.
class RegistrationRunTest : public RegistrationCommandTest {
protected:
    void MakeSite(const std::function<CXYZ(const CXYZ&)>& toSource) {
        site_ = temp_dir() + "site/";
        std::filesystem::create_directories(site_ + "Other");
        std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", site_ + "Monument",
                              std::filesystem::copy_options::recursive);
        std::vector<CXYZ> points;
        ASSERT_TRUE(ReadCsvPointList(site_ + "Monument/Monument.point", points));
        // Tie points: the five outer control points once more on the tie-point layer.
        for (int k : {4, 5, 6, 7, 8}) {
            CXYZ t = points[static_cast<size_t>(k)];
            t.name = "T" + std::to_string(k);
            t.layer = "TiePoint";
            points.push_back(t);
        }
        ASSERT_TRUE(WriteCsvPointList(site_ + "Monument/Monument.point", points));
        target_ = points;
        std::vector<CXYZ> source;
        for (const CXYZ& p : points)
            source.push_back(toSource(p));
        const std::string other = site_ + "Other/Other";
        testsupport::WriteFileBytes(other + ".swm", "SWM");
        ASSERT_TRUE(WriteCsvPointList(other + ".point", source));
        WriteCloud(site_ + "Other/SCAN01.cl3", {source[0], source[1], source[2]});
        ASSERT_TRUE(WritePtCldList(other + ".cloudlist", {"SCAN01.cl3"}, {"Scan"}, {1}, {0}));
        CStationList stations;
        CStation first;
        first.name = "Other";
        first.occupiedPoint = source[4];
        first.backsightPoint = source[6];
        first.instrumentOffsetPoint.Set(0, 0, 1.5);
        ASSERT_TRUE(stations.Add(first, -1));
        ASSERT_TRUE(stations.Write(other + ".stationlist"));
        doc_.reset();
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp2";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(doc_->OnOpenDocument(site_ + "Monument/Monument.swm"));
        ownClouds_.clear();
        for (std::int32_t i = 0; i < doc_->m_ptCldSet.GetCloudCount(); ++i)
            ownClouds_.push_back(doc_->m_ptCldSet.GetCloud(i).GetName());
    }

    static void WriteCloud(const std::string& path, const std::vector<CXYZ>& points) {
        cloudtest::WriteOneBlockCloud(path, points);
    }

    // The registration dialog with Other moved over, then OK.
    void AnswerRegistration() {
        responder().AnswerModal([&](QDialog& d) -> int {
            if (!dynamic_cast<CSetRegistDlg*>(&d))
                return QDialog::Rejected;
            auto* list = qobject_cast<QListWidget*>(FindControl(d, CSetRegistDlg::kIdSources));
            if (list && list->count() > 0)
                list->item(0)->setSelected(true);
            Click(d, CSetRegistDlg::kIdAdd);
            PressOk(d);
            return d.result();
        });
    }

    // The largest coordinate difference of Other's merged points from Monument's, and of
    // its cloud's shown points from the points it was made of.
    void Errors(double& points, double& cloud) {
        points = cloud = -1.0;
        for (const CXYZ& p : doc_->m_points) {
            if (p.station != 1 || p.name == "P5" || p.name == "P7")
                continue;
            for (const CXYZ& t : target_)
                if (t.name == p.name)
                    points = std::max(
                        {points, std::fabs(p.x - t.x), std::fabs(p.y - t.y), std::fabs(p.z - t.z)});
        }
        for (std::int32_t i = 0; i < doc_->m_ptCldSet.GetCloudCount(); ++i) {
            CPtCldEx& c = doc_->m_ptCldSet.GetCloud(i);
            // Only the cloud merged from Other: the sample's own scan is on station 1 too.
            if (c.m_stationId != 1 || c.GetBlockCount() == 0 ||
                std::find(ownClouds_.begin(), ownClouds_.end(), c.GetName()) != ownClouds_.end())
                continue;
            for (std::uint64_t k = 0; k < 3; ++k) {
                const PTCLD_POINT* shown = c.GetTransformedPoint(0, k);
                if (!shown)
                    continue;
                const CXYZ& t = target_[static_cast<size_t>(k)];
                cloud = std::max({cloud, std::fabs(shown->x - t.x), std::fabs(shown->y - t.y),
                                  std::fabs(shown->z - t.z)});
            }
        }
    }

    std::string site_;
    std::vector<CXYZ> target_;
    std::vector<std::string> ownClouds_;  // the model's clouds before the registration
};

// Other is Monument turned in space and moved: the tie-point run, with both result pages,
// brings its points and its cloud back onto Monument and writes the report file.
TEST_F(RegistrationRunTest, TheTiePointRunOnDiskRecoversTheTransformOfTheSourceModel) {
    CRot r;
    r.FromAngles(kRotXYZ, CWPK(0.02, -0.03, 0.7));
    MakeSite([&](const CXYZ& p) {
        CXYZ q = p;
        const CXYZ m = r.MultiplyPoint(CXYZ(p.x + 250.0, p.y - 120.0, p.z + 30.0));
        q.Set(m.x, m.y, m.z);
        return q;
    });
    AnswerRegistration();
    // The model tie-point list comes first; OK goes on with the run.
    bool listed = false;
    responder().AnswerModal([&](QDialog& d) -> int {
        listed = dynamic_cast<CTiePtListDlg2*>(&d) != nullptr;
        PressOk(d);
        return d.result();
    });
    int pages = 0;
    responder().AnswerModal([&](QDialog& d) -> int {
        if (auto* sheet = dynamic_cast<platform::PropertySheet*>(&d))
            pages = sheet->GetPageCount();
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdRegisterModelsTiePoints);
    EXPECT_TRUE(listed);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(Messages().back(), "1 models have been registered.\n0 models have been removed.");
    EXPECT_TRUE(platform::IsFile(site_ + "Monument/RegistrationResult.txt"));
    const CStation* station = doc_->m_stations.GetStation(1);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->type, 2);
    double points = 0.0, cloud = 0.0;
    Errors(points, cloud);
    std::cout << "tie-point run on disk: largest point error " << points << ", cloud error "
              << cloud << std::endl;
    EXPECT_GE(points, 0.0);
    EXPECT_LT(points, 5e-6);  // the point files keep six decimals
    EXPECT_GE(cloud, 0.0);
    EXPECT_LT(cloud, 1e-3);  // the cloud file holds single-precision coordinates
    EXPECT_TRUE(platform::IsFile(site_ + "Monument/SCAN01.alg"));
}

// Other is Monument turned 30 degrees about the instrument over P5 and moved: picking P5
// and P7 in the OCC/BS Settings brings it back, its station's points on prefixed layers.
TEST_F(RegistrationRunTest, TheOccupationRunTurnsTheSourceAboutItsInstrument) {
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    // The survey turned about P5 (-5, -5, 0), counter-clockwise, and moved to (100, 50, 10).
    const CXYZ o(-5.0, -5.0, 0.0);
    MakeSite([&](const CXYZ& p) {
        CXYZ q = p;
        const double dx = p.x - o.x, dy = p.y - o.y;
        q.Set(100.0 + c * dx - s * dy, 50.0 + s * dx + c * dy, 10.0 + p.z - o.z);
        return q;
    });
    AnswerRegistration();
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* dlg = dynamic_cast<CSetOccListDlg*>(&d);
        if (!dlg)
            return QDialog::Rejected;
        CSetOccListCtrl& list = dlg->m_ctlList;
        // Read from the source's station points (kept to six decimals in its files).
        EXPECT_NEAR(std::stod(list.GetItemText(0, CSetOccListCtrl::kColAzimuth)), 60.0, 1e-3);
        EXPECT_EQ(list.GetItemText(0, CSetOccListCtrl::kColHeight), "1.5000");
        const std::vector<std::string> entries = list.PointEntries();
        auto pick = [&](int col, const std::string& entry) {
            EXPECT_TRUE(list.BeginEdit(0, col));
            const auto at = std::find(entries.begin(), entries.end(), entry);
            EXPECT_NE(at, entries.end());
            PickEntry(d, CSetOccListCtrl::kIdCombo, static_cast<int>(at - entries.begin()));
        };
        pick(CSetOccListCtrl::kColOccName, "P5 (GCP)");
        pick(CSetOccListCtrl::kColBsName, "P7 (GCP)");
        EXPECT_EQ(list.GetItemText(0, CSetOccListCtrl::kColAzimuth), "90.0000");
        PressOk(d);
        return d.result();
    });
    int pages = 0;
    responder().AnswerModal([&](QDialog& d) -> int {
        if (auto* sheet = dynamic_cast<platform::PropertySheet*>(&d))
            pages = sheet->GetPageCount();
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdRegisterModelsOccBs);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(Messages().back(), "1 models have been registered.\n0 models have been removed.");
    EXPECT_FALSE(platform::IsFile(site_ + "Monument/RegistrationResult.txt"));
    const CStation* station = doc_->m_stations.GetStation(1);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->type, 1);
    EXPECT_EQ(station->occupiedPoint.name, "P5");
    EXPECT_EQ(station->occupiedPoint.layer, "Other_GCP");
    EXPECT_NEAR(station->occupiedPoint.x, o.x, 1e-9);
    double points = 0.0, cloud = 0.0;
    Errors(points, cloud);
    std::cout << "occupation run: largest point error " << points << ", cloud error " << cloud
              << std::endl;
    // The source's backsight angle comes from its station file's points, kept to four
    // decimals: 1e-4 degrees over the survey's 15 m.
    EXPECT_GE(points, 0.0);
    EXPECT_LT(points, 1e-4);
    EXPECT_GE(cloud, 0.0);
    EXPECT_LT(cloud, 1e-3);

    // Taken off the list again: removed without the settings, the sheet or a question.
    const size_t modals = responder().modal_titles().size();
    responder().AnswerModal([&](QDialog& d) -> int {
        if (!dynamic_cast<CSetRegistDlg*>(&d))
            return QDialog::Rejected;
        auto* list = qobject_cast<QListWidget*>(FindControl(d, CSetRegistDlg::kIdRegistered));
        if (list && list->count() > 0)
            list->item(0)->setSelected(true);
        Click(d, CSetRegistDlg::kIdRemove);
        PressOk(d);
        return d.result();
    });
    Run(CMensuraDoc::kIdRegisterModelsOccBs);
    EXPECT_EQ(responder().modal_titles().size(), modals + 1);
    EXPECT_EQ(Messages().back(), "0 models have been registered.\n1 models have been removed.");
    EXPECT_EQ(doc_->m_points.size(), target_.size());
    EXPECT_EQ(doc_->m_ptCldSet.GetCloudCount(), 0);
}

// Delete All Tie Points: the points of the tie-point layer and the layer go, one undo step
// brings them back.
TEST_F(RegistrationRunTest, DeleteAllTiePointsTakesTheLayerAndUndoBringsItBack) {
    MakeSite([](const CXYZ& p) { return p; });
    doc_->EnsureLayer("TiePoint");
    const size_t before = doc_->m_points.size();
    responder().AnswerPrompt(PromptAnswer::No);
    Run(CMensuraDoc::kIdDeleteAllTiePoints);
    EXPECT_EQ(Messages().back(), "Are you sure to delete all tie points in this model?");
    EXPECT_EQ(doc_->m_points.size(), before);
    Run(CMensuraDoc::kIdDeleteAllTiePoints);
    EXPECT_EQ(doc_->m_points.size(), before - 5);
    EXPECT_EQ(doc_->FindLayer("TiePoint"), nullptr);
    EXPECT_NE(doc_->FindLayer("GCP"), nullptr);
    Run(CMensuraDoc::kIdUndo);
    EXPECT_EQ(doc_->m_points.size(), before);
}

}  // namespace

namespace {

// Add Tie Point works in the instrument view's screen only; it starts plotting points named
// from T01 on the tie-point layer, and the same command ends it.
TEST_F(RegistrationRunTest, AddTiePointPlotsInTheRegistrationScreenAndEndsAgain) {
    MakeSite([](const CXYZ& p) { return p; });
    platform::CmdUI ui(CMensuraDoc::kIdAddTiePoint);
    doc_->OnCmdMsg(CMensuraDoc::kIdAddTiePoint, &ui);
    EXPECT_FALSE(ui.enabled());
    host_.mode = 471;
    platform::CmdUI there(CMensuraDoc::kIdAddTiePoint);
    doc_->OnCmdMsg(CMensuraDoc::kIdAddTiePoint, &there);
    EXPECT_TRUE(there.enabled());
    Run(CMensuraDoc::kIdAddTiePoint);
    EXPECT_EQ(host_.GetToolMode(), CMensuraDoc::kPlotToolMode);
    platform::CmdUI checked(CMensuraDoc::kIdAddTiePoint);
    doc_->OnCmdMsg(CMensuraDoc::kIdAddTiePoint, &checked);
    EXPECT_EQ(checked.checked(), 1);
    Run(CMensuraDoc::kIdAddTiePoint);
    EXPECT_EQ(host_.GetToolMode(), 0);
}

}  // namespace
