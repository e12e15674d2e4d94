// The imaging station's field data sets imported into an empty model, from data sets the
// fixture writes: cameras, images, points in the application's unit with their axes
// exchanged, pairs, TINs and stations; the failures as the message sink sees them; and
// hostile data sets that name files outside their folder or lie about their counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/model_field_import.h"
#include "model/doc/tests/field_data_set_fixture.h"
#include "model/orientation/image_commands.h"
#include "platform/base/prompt.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cloud.h"
#include "res/resources.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

namespace {

namespace fs = std::filesystem;

class FieldPlainView : public platform::View {};

class FieldHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    bool AskNewModelName(std::string& name) override {
        name = modelName;
        return true;
    }
    std::string modelName = "Model";
    CModelSettings settings;
    std::string project;
};

class FieldImportTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        data = temp_dir() + "card/set/";
        fs::create_directories(data);
        SetModelHost(&host);
    }
    void OpenModel() {
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new FieldPlainView; });
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        if (doc)
            doc->SetModifiedFlag(false);
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    std::string M() const { return doc->m_modelFolder; }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
    bool Shown(const std::string& text) {
        const std::vector<std::string> m = Messages();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    const CXYZ* Point(const std::string& layer, const std::string& name) const {
        for (const CXYZ& p : doc->m_points)
            if (p.layer == layer && p.name == name)
                return &p;
        return nullptr;
    }
    int CountOnLayer(const std::string& layer) const {
        return static_cast<int>(std::count_if(doc->m_points.begin(), doc->m_points.end(),
                                              [&](const CXYZ& p) { return p.layer == layer; }));
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (int i = 0; i < doc->m_imageList.GetCount(); ++i)
            labels.push_back(doc->m_imageList.GetLabel(i));
        return labels;
    }
    // Every file below the project folder that lies outside the model folder and the
    // station models' folders.
    std::vector<std::string> FilesOutsideModels(const std::vector<std::string>& allowed) const {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(host.project)) {
            if (!entry.is_regular_file())
                continue;
            const std::string p = entry.path().string();
            bool inside = p.rfind(M(), 0) == 0;
            for (const std::string& a : allowed)
                inside = inside || p.rfind(host.project + a, 0) == 0;
            if (!inside)
                out.push_back(p);
        }
        return out;
    }
    CXYZ SwcPoint(const std::string& path, const std::string& name) {
        CImage record;
        EXPECT_TRUE(record.ReadPointFile(path)) << path;
        for (const CXYZ& p : record.imagePoints)
            if (p.name == name)
                return p;
        ADD_FAILURE() << name << " not in " << path;
        return {};
    }

    FieldHost host;
    std::string data;
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
};

TEST_F(FieldImportTest, EasyDataSetGivesOrientedImagesPairsAndPoints) {
    OpenModel();
    fieldfixture::FieldOrientationSet set;
    set.folder = data;
    set.Write();
    ASSERT_TRUE(fieldimport::LoadFieldOrientationFoe(*doc, set.ListPath()));

    // One camera per occupation, written beside the model.
    ASSERT_EQ(doc->m_cameras.size(), 1u);
    EXPECT_EQ(doc->m_cameras[0].name, "Site_O1");
    EXPECT_TRUE(fs::exists(M() + "Site_O1.cmr"));
    EXPECT_TRUE(fs::exists(M() + "Site_O1_RTS3KI.dat"));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Site_O1_P1W.jpg", "Site_O1_P2W.jpg"}));

    // The occupation (northing 1000, easting 500) as x easting, y northing, switched off.
    const CXYZ* occ = Point("Site_OCC", "O1");
    ASSERT_NE(occ, nullptr);
    EXPECT_DOUBLE_EQ(occ->x, 500.0);
    EXPECT_DOUBLE_EQ(occ->y, 1000.0);
    EXPECT_EQ(occ->off, 1);
    const CXYZ* p2 = Point("Site", "Site_O1_P2");
    ASSERT_NE(p2, nullptr);
    EXPECT_DOUBLE_EQ(p2->x, 506.0);
    EXPECT_DOUBLE_EQ(p2->y, 1003.5);
    EXPECT_NE(Point("Kerb", "S1"), nullptr);
    EXPECT_NE(doc->FindLayer("Kerb"), nullptr);
    EXPECT_EQ(doc->m_polylines.size(), 1u);

    // Each wide image sees its point in the middle: projected through the camera and the
    // instrument's exterior orientation, not the wide pixel (150, 110) of the instrument.
    const CXYZ v = SwcPoint(M() + "Site_O1_P1W.swc", "Site_O1_P1");
    EXPECT_NEAR(v.x, 160.0, 1e-6);
    EXPECT_NEAR(v.y, 120.0, 1e-6);

    EXPECT_EQ(doc->m_pairLeftNames, std::vector<std::string>{"Site_O1_P1W"});
    EXPECT_EQ(doc->m_pairRightNames, std::vector<std::string>{"Site_O1_P2W"});
    EXPECT_TRUE(Shown("Pair 'Site_O1_P1W - Site_O1_P9W'\nCould not be registered correctly."));
    EXPECT_EQ(doc->m_orientationMethod, 5);
    EXPECT_EQ(doc->m_stereoImageRange, 0);
    ASSERT_EQ(doc->m_orientation.images.size(), 2u);
    EXPECT_EQ(doc->m_orientation.images[0].oriented, 2);

    // The same data set again: the camera is reused, the images are refused by name.
    ASSERT_TRUE(fieldimport::LoadFieldOrientationFoe(*doc, set.ListPath()));
    EXPECT_EQ(doc->m_cameras.size(), 1u);
    EXPECT_EQ(doc->m_imageList.GetCount(), 2);
    EXPECT_TRUE(Shown("Image 'Site_O1_P1W' already exists."));
}

TEST_F(FieldImportTest, StandardDataSetKeepsControlPointImages) {
    struct Case {
        bool camera;
        double x, y;
    };
    // With the wide camera the point is projected; without it every wide image point lies
    // at (0, 0) and no camera file is written.
    for (const Case& c : {Case{true, 160.0, 120.0}, Case{false, 0.0, 0.0}}) {
        host.modelName = c.camera ? "With" : "Without";
        OpenModel();
        fieldfixture::FieldOrientationSet set;
        set.folder = data + (c.camera ? "with/" : "without/");
        set.standard = true;
        set.withWideCamera = c.camera;
        set.Write();
        ASSERT_TRUE(fieldimport::LoadFieldOrientationFos(*doc, set.ListPath()));
        const std::string g = M() + "GCP_Image/";
        EXPECT_EQ(doc->m_controlPointLayer, "RTS3KI_GCP");
        EXPECT_EQ(CountOnLayer("RTS3KI_GCP"), 2);
        EXPECT_TRUE(doc->m_cameras.empty());
        EXPECT_EQ(doc->m_imageList.GetCount(), 0);
        EXPECT_TRUE(Shown("2 points were loaded."));
        EXPECT_TRUE(fs::exists(g + "Site_O1_RTS3KI.dat"));
        EXPECT_TRUE(fs::exists(g + "Site_O1_P1T.jpg"));
        EXPECT_EQ(fs::exists(g + "Site_O1_P1W.cmr"), c.camera);
        const CXYZ wide = SwcPoint(g + "Site_O1_P1W.swc", "Site_O1_P1");
        EXPECT_NEAR(wide.x, c.x, 1e-6);
        EXPECT_NEAR(wide.y, c.y, 1e-6);
        // The telescope image point is the instrument's telescope pixel.
        const CXYZ tele = SwcPoint(g + "Site_O1_P1T.swc", "Site_O1_P1");
        EXPECT_DOUBLE_EQ(tele.x, 100.0);
        EXPECT_DOUBLE_EQ(tele.y, 80.0);
        doc->SetModifiedFlag(false);
        models.reset();
        doc = nullptr;
    }
}

TEST_F(FieldImportTest, FailuresReachTheMessageSink) {
    OpenModel();
    // A standard header on an easy list: the extension chooses the reader.
    fieldfixture::FieldOrientationSet lying;
    lying.folder = data + "lying/";
    lying.header = "FIELD_ORI_FOS_FILEVER1.0";
    lying.Write();
    EXPECT_FALSE(fieldimport::LoadFieldOrientationFoe(*doc, lying.ListPath()));
    EXPECT_EQ(Messages().back(), "'" + lying.ListPath() + "'\nDifferent file version.");
    EXPECT_TRUE(doc->m_points.empty());

    // Through the command: "FOE" is the easy kind, ".dat" is no data set.
    fieldfixture::FieldOrientationSet upper;
    upper.folder = data + "upper/";
    upper.extension = "FOE";
    upper.Write();
    responder().AnswerFileDialog(upper.ListPath());
    ASSERT_TRUE(doc->OnCmdMsg(fieldimport::kIdLoadFieldOrientationFile, nullptr));
    EXPECT_EQ(doc->m_cameras.size(), 1u);
    responder().AnswerFileDialog(data + "upper/O1/RTS3KI.dat");
    ASSERT_TRUE(doc->OnCmdMsg(fieldimport::kIdLoadFieldOrientationFile, nullptr));
    EXPECT_EQ(Messages().back(), "Unknown File Type");

    // A station file of two records stops the field scan after its undo step.
    fieldfixture::FieldScanSet scan;
    scan.folder = data + "scan/";
    scan.stationRecords = 2;
    scan.Write();
    const size_t before = doc->m_points.size();
    EXPECT_FALSE(fieldimport::LoadFieldScanFile(*doc, scan.folder + "Scan.fsc"));
    EXPECT_EQ(Messages().back(), "'" + scan.folder + "station.bkh'\nFailed to read file.");
    EXPECT_NE(doc->GetUndoKinds(), 0);
    EXPECT_EQ(doc->m_points.size(), before);
    fs::remove(scan.folder + "station.bkh");
    EXPECT_FALSE(fieldimport::LoadFieldScanFile(*doc, scan.folder + "Scan.fsc"));
    EXPECT_EQ(Messages().back(), "'*.bkh'\nFile not found.");

    // A scanning list of the old version is refused before anything is made.
    fieldfixture::ScanningSet old;
    old.folder = data + "old/";
    old.Write();
    fieldfixture::WriteText(old.ListPath(), "RT_FIELD_SCAN_UNKNOWN_VERSION\r\n");
    EXPECT_FALSE(fieldimport::LoadScanningFile(*doc, old.ListPath()));
    EXPECT_EQ(Messages().back(), "'" + old.ListPath() + "'\nDifferent file version.");
    EXPECT_EQ(doc->m_stations.FindByName("Wall"), nullptr);
}

TEST_F(FieldImportTest, FieldScanGivesControlPointsScanAreaAndTin) {
    host.settings.unit = 1;  // millimetres
    OpenModel();
    fieldfixture::FieldScanSet scan;
    scan.folder = data;
    scan.Write();
    const testsupport::Scene strip = scan.Strip();
    ASSERT_TRUE(fieldimport::LoadFieldScanFile(*doc, data + "Scan.fsc"));

    ASSERT_EQ(doc->m_cameras.size(), 1u);
    EXPECT_EQ(doc->m_cameras[0].name, "strip");
    EXPECT_EQ(doc->m_imageList.GetCount(), 3);
    EXPECT_EQ(doc->m_controlPointLayer, "RTS5K_GCP");
    // Control points: named after the data set, in millimetres (the file holds six decimals
    // of a metre), easting in x.
    const CXYZ& g = strip.ground[0];
    const CXYZ* c = Point("RTS5K_GCP", "Scan_" + g.name);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->x, g.x * 1000.0, 1e-3);
    EXPECT_NEAR(c->y, g.y * 1000.0, 1e-3);
    EXPECT_NEAR(c->z, g.z * 1000.0, 1e-3);
    EXPECT_EQ(c->off, 1);
    // The image points carry the same names.
    EXPECT_EQ(SwcPoint(M() + "img_01.swc", "Scan_" + strip.images[0].photo[0].name).name,
              "Scan_" + strip.images[0].photo[0].name);
    // The strip is oriented by the bundle adjustment at once.
    int oriented = 0;
    for (const CImage& image : doc->m_orientation.images)
        oriented += image.oriented > 0 ? 1 : 0;
    EXPECT_EQ(oriented, 3);

    // The scan area: its points easting first in millimetres, and its TIN.
    EXPECT_EQ(CountOnLayer("Scan_area"), 12);
    const CXYZ* d1 = nullptr;
    for (const CXYZ& p : doc->m_points)
        if (p.layer == "Scan_area" && !d1)
            d1 = &p;
    ASSERT_NE(d1, nullptr);
    EXPECT_TRUE(d1->name.empty());
    EXPECT_NEAR(d1->x, 30000.0, 1e-6);
    EXPECT_NEAR(d1->y, 5000.0, 1e-6);
    ASSERT_EQ(doc->m_tins.size(), 1u);
    EXPECT_EQ(doc->m_tins[0]->layer, "Scan_area");
    EXPECT_EQ(doc->m_tins[0]->name, "Scan_area.0001");
    EXPECT_EQ(doc->m_tins[0]->points.GetSize(), 12);
    // The oriented strip textures the scan area from its first photograph.
    EXPECT_EQ(doc->m_tins[0]->textureChanged, 1);
    CDibEx texture;
    EXPECT_TRUE(texture.LoadJpeg(doc->m_textureTempFolder + "Scan_area.0001.jpg"));
    EXPECT_GT(texture.Width(), 1);
    const int control = static_cast<int>(strip.ground.size());
    EXPECT_TRUE(Shown(std::to_string(control + 12) + " points were loaded."));

    // Again: the camera of that title is reused, the photographs come in as t-1, and the
    // area gets a layer of its own.
    ASSERT_TRUE(fieldimport::LoadFieldScanFile(*doc, data + "Scan.fsc"));
    EXPECT_EQ(doc->m_cameras.size(), 1u);
    EXPECT_EQ(doc->m_imageList.GetCount(), 6);
    EXPECT_TRUE(fs::exists(M() + "img_01-1.jpg"));
    EXPECT_EQ(CountOnLayer("Scan_area1"), 12);
    EXPECT_EQ(doc->m_tins.size(), 2u);
    // One undo step takes the whole import back.
    doc->Undo();
    EXPECT_EQ(CountOnLayer("Scan_area1"), 0);
}

TEST_F(FieldImportTest, ScanningDataSetMakesAStationWithItsModel) {
    OpenModel();
    fieldfixture::ScanningSet set;
    set.folder = data;
    set.Write();
    ASSERT_TRUE(fieldimport::LoadScanningFile(*doc, set.ListPath()));

    const CStation* station = doc->m_stations.FindByName("Wall");
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->type, 1);
    EXPECT_EQ(station->occupiedPoint.name, "OC1");
    // X and Y of the station's points are always exchanged.
    EXPECT_DOUBLE_EQ(station->occupiedPoint.x, 500.0);
    EXPECT_DOUBLE_EQ(station->occupiedPoint.y, 1000.0);
    EXPECT_DOUBLE_EQ(station->instrumentOffsetPoint.z, 1.5);
    EXPECT_TRUE(fs::exists(host.project + "Wall/Wall.swm"));
    EXPECT_EQ(doc->GetLinkedDocument(), nullptr);
    EXPECT_EQ(doc->m_currentLayer, "Wall_0");

    // 640 x 512 pixels take the "_NORMAL" camera at twice the pixel size; 320 x 240 the
    // camera as it is.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"w1.jpg", "w2.jpg"}));
    ASSERT_EQ(doc->m_cameras.size(), 2u);
    EXPECT_EQ(doc->m_cameras[0].name, "Wall_RT_NORMAL");
    EXPECT_DOUBLE_EQ(doc->m_cameras[0].resolution.x, 0.0112);
    EXPECT_EQ(doc->m_cameras[1].name, "Wall_RT");
    EXPECT_DOUBLE_EQ(doc->m_cameras[1].resolution.x, 0.0056);
    EXPECT_EQ(doc->m_orientationMethod, 5);
    EXPECT_TRUE(fs::exists(M() + "w1.hv"));

    // Scan points: those of status 10 only, in the order of the file (ENH), from feet.
    ASSERT_EQ(CountOnLayer("Wall_0"), 3);  // the station's two points and one scan point
    const CXYZ& scanPoint = doc->m_points.back();
    EXPECT_NEAR(scanPoint.x, 10 * 0.3048, 1e-9);
    EXPECT_NEAR(scanPoint.y, 20 * 0.3048, 1e-9);
    EXPECT_EQ(scanPoint.station, doc->m_stations.currentId);

    // A second import: station "Wall1", its images with the suffix "_001".
    ASSERT_TRUE(fieldimport::LoadScanningFile(*doc, set.ListPath()));
    EXPECT_NE(doc->m_stations.FindByName("Wall1"), nullptr);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"w1.jpg", "w2.jpg", "w1_001.jpg", "w2_001.jpg"}));
    EXPECT_TRUE(fs::exists(host.project + "Wall1/Wall1.swm"));
}

// The points of a cloud, in its order.
std::vector<CXYZ0> CloudPoints(CPtCldEx& cloud) {
    std::vector<CXYZ0> points;
    for (std::uint32_t b = 0; b < cloud.GetBlockCount(); ++b)
        for (const PTCLD_POINT* p = cloud.GetFirstPoint(b, 0); p; p = cloud.GetNextPoint(b, 0))
            points.emplace_back(p->x, p->y, p->z);
    return points;
}

std::vector<CXYZ0> CloudFilePoints(const std::string& cl3) {
    CPtCldEx cloud;
    EXPECT_TRUE(cloud.Open(cl3)) << cl3;
    return CloudPoints(cloud);
}

TEST_F(FieldImportTest, ScanningDataSetsNamedPointListsArriveInBothModels) {
    OpenModel();
    fieldfixture::ScanningSet set;
    set.folder = data;
    set.Write();
    ASSERT_TRUE(fieldimport::LoadScanningFile(*doc, set.ListPath()));

    // One cloud per list, in the open model on the station's layer and with its id; X and Y
    // exchanged and feet into metres, whatever the axis order (ENH) says.
    constexpr double kFoot = 0.3048;
    const std::vector<CXYZ0> edge{{50 * kFoot, 100 * kFoot, 2 * kFoot},
                                  {52 * kFoot, 110 * kFoot, 2.5 * kFoot}};
    const std::vector<CXYZ0> kerb{{60 * kFoot, 200 * kFoot, 1 * kFoot}};
    const auto near = [](const std::vector<CXYZ0>& got, const std::vector<CXYZ0>& want) {
        if (got.size() != want.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i].x - want[i].x) > 1e-9 || std::abs(got[i].y - want[i].y) > 1e-9 ||
                std::abs(got[i].z - want[i].z) > 1e-9)
                return false;
        return true;
    };
    ASSERT_EQ(doc->m_ptCldSet.GetCloudCount(), 2);
    std::vector<std::vector<CXYZ0>> opened;
    for (std::int32_t i = 0; i < 2; ++i) {
        CPtCldEx& cloud = doc->m_ptCldSet.GetCloud(i);
        EXPECT_EQ(cloud.GetName(), "Wall_0");
        EXPECT_EQ(cloud.m_stationId, doc->m_stations.currentId);
        EXPECT_EQ(SplitPath(cloud.GetFilePath(), 5), M()) << "the clouds live in the model folder";
        opened.push_back(CloudPoints(cloud));
    }
    std::sort(opened.begin(), opened.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    EXPECT_TRUE(near(opened[0], edge));
    EXPECT_TRUE(near(opened[1], kerb));

    // The station model lists the same clouds on the layer "0".
    std::vector<std::string> names, layers;
    std::vector<int> stations, shown;
    ASSERT_TRUE(
        ReadPtCldListFile(host.project + "Wall/Wall.cloudlist", names, layers, stations, shown));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(layers, (std::vector<std::string>{"0", "0"}));
    std::vector<std::vector<CXYZ0>> linked;
    for (const std::string& name : names)
        linked.push_back(CloudFilePoints(name[0] == '/' ? name : host.project + "Wall/" + name));
    std::sort(linked.begin(), linked.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    EXPECT_TRUE(near(linked[0], edge));
    EXPECT_TRUE(near(linked[1], kerb));
    EXPECT_TRUE(Messages().empty()) << Messages().front();
}

TEST_F(FieldImportTest, AScanningDataSetsListThatCannotBeReadSaysSo) {
    OpenModel();
    fieldfixture::ScanningSet set;
    set.folder = data;
    set.pointLists = {{"blank.vud", "no point here\r\nnor,here\r\n"}};
    set.Write();
    ASSERT_TRUE(fieldimport::LoadScanningFile(*doc, set.ListPath()));
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 0);
    // Once for the open model, once for the station model; no empty cloud is left behind.
    const std::vector<std::string> messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "'" + data + "blank.vud'\nFailed to read file."),
              2);
    for (const auto& entry : fs::directory_iterator(M()))
        EXPECT_NE(entry.path().extension(), ".cl3") << entry.path();
}

TEST_F(FieldImportTest, HostileDataSetsAreRefusedAndWriteNothingOutside) {
    OpenModel();
    // An occupation that would leave the data set's folder.
    fieldfixture::FieldOrientationSet climbing;
    climbing.folder = data + "climb/";
    climbing.occupation = "../O1";
    climbing.Write();
    EXPECT_FALSE(fieldimport::LoadFieldOrientationFoe(*doc, climbing.ListPath()));
    EXPECT_EQ(Messages().back(), "'" + climbing.ListPath() + "'\nFailed to read file.");

    // A measured point named to leave the model folder: that occupation is skipped.
    fieldfixture::FieldOrientationSet point;
    point.folder = data + "point/";
    point.points = {{"../../P1", 502.0, 1003.0, 1.0}};
    point.Write();
    EXPECT_TRUE(fieldimport::LoadFieldOrientationFoe(*doc, point.ListPath()));
    EXPECT_TRUE(Shown("'" + point.folder + "O1/O1.mpt'\nFailed to read file."));
    EXPECT_EQ(doc->m_imageList.GetCount(), 0);

    // A scan image list naming a file outside, and one announcing more images than it
    // has: refused before any image is copied.
    struct Case {
        std::vector<std::string> names;
        std::string count;
    };
    for (const Case& c : {Case{{"../../evil.jpg"}, ""}, Case{{"w1.jpg"}, "5 1"}}) {
        fieldfixture::ScanningSet set;
        set.folder = data + "scan" + c.count.substr(0, c.count.empty() ? 0 : 1) + "/";
        set.imageNames = c.names;
        set.araCount = c.count;
        set.Write();
        fieldfixture::WriteJpeg(data + "evil.jpg", 32, 32);
        EXPECT_FALSE(fieldimport::LoadScanningFile(*doc, set.ListPath()));
        EXPECT_EQ(Messages().back(), "'" + set.folder + "Wall.ara'\nFailed to read file.");
    }
    EXPECT_EQ(doc->m_imageList.GetCount(), 0);
    EXPECT_EQ(FilesOutsideModels({"Wall/", "Wall1/"}), std::vector<std::string>{});
}

}  // namespace
