// A laser scanner's station folder into an open model: the folders listed once per kind,
// the station added under a free name, its photographs turned upright, its targets on
// layer "TARGET", a second import counted up, and hostile folders that write nothing
// outside the model folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "instrument/scanner/cam_calib.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/ui/scanner_station_import.h"
#include "instrument/ui/tests/project_model_host.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace scanner_station;

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(testsupport::WriteFileBytes(path.string(), bytes));
}

std::string AngBytes(double h, double v) {
    std::string out(8, '\0');
    const int32_t w[2] = {AngleToInt(h), AngleToInt(v)};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<char>(static_cast<uint32_t>(w[i]) >> (8 * b));
    return out;
}

std::string TargetText(const std::string& name, double x) {
    return "TARGET_VERSION_1.00\n" + name + "\n" + std::to_string(x) +
           "\n2\n3\n10\n-4\n25\n0.7\n1\n2\n3\n4\n5\n";
}

std::string CamCalib() {
    CamCalib128 r;
    r.base.focalLength = 8.5;
    r.base.pixelX = r.base.pixelY = 0.0059;
    uint8_t bytes[kCamCalibBytes];
    r.Write(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// A 1200 x 1600 photograph, red on the left half, blue on the right.
void WritePhoto(const fs::path& path) {
    fs::create_directories(path.parent_path());
    CDib photo;
    ASSERT_TRUE(photo.CreateImage(1200, 1600, 24, 0, false, 0));
    for (int y = 0; y < 1600; y += 1)
        for (int x = 0; x < 1200; ++x) {
            const uint8_t bgr[3] = {static_cast<uint8_t>(x < 600 ? 0 : 255), 0,
                                    static_cast<uint8_t>(x < 600 ? 255 : 0)};
            photo.SetPixel(bgr, x, y, kChannelBgr);
        }
    ASSERT_TRUE(photo.SaveJpeg(path.string(), 90));
}

// Every file under the folder, outside the folders skipped.
std::set<std::string> FilesUnder(const fs::path& root, const std::set<fs::path>& skip) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (skip.count(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        out.insert(it->path().string());
    }
    return out;
}

class StationImportTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = fs::path(temp_dir());
        doc = OpenProjectModel(host, root, models);
        ASSERT_NE(doc, nullptr);

        station = root / "field" / "ST01";
        Write(station / "ST01.sta", "P1\r\nBS1\r\n1.523\r\n");
        Write(station / "camcal.bin", CamCalib());
        Write(station / "BS1.trg", TargetText("BS1", 7));
        WritePhoto(station / "Photos" / "IMG1.jpg");
        Write(station / "Photos" / "IMG1.ang", AngBytes(30, -10));
        Write(station / "Targets" / "T1.trg", TargetText("T1", 1));
    }
    void TearDown() override {
        doc = nullptr;
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    int Import(std::vector<StationEntry>* seen = nullptr) {
        return ImportStationFile(*doc, (station / "ST01.sta").string(),
                                 [&](const std::string& name, std::vector<StationEntry>& e) {
                                     EXPECT_EQ(name, "ST01");
                                     if (seen)
                                         *seen = e;
                                     return true;
                                 });
    }
    const CXYZ* Point(const std::string& name) const {
        for (const CXYZ& p : doc->m_points)
            if (p.name == name)
                return &p;
        return nullptr;
    }

    ProjectModelHost host{"Site"};
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
    fs::path root, station;
};

TEST_F(StationImportTest, AFolderOfEveryKindIsListedOncePerKind) {
    Write(station / "Mixed" / "a.clr", "x");
    Write(station / "Mixed" / "b.JPG", "x");
    Write(station / "Mixed" / "c.trg", "x");
    fs::create_directories(station / "Empty");
    std::vector<StationEntry> entries;
    ASSERT_EQ(ListStationFolders(station.string(), entries), 1);
    std::vector<std::pair<std::string, int>> got;
    for (const StationEntry& e : entries) {
        got.emplace_back(fs::path(e.folder).parent_path().filename().string(), e.kind);
        EXPECT_EQ(e.selected, 1);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"Mixed", 0}, {"Mixed", 1}, {"Mixed", 2}, {"Photos", 1}, {"Targets", 2}}));
    EXPECT_EQ(ListStationFolders("", entries), 0);
}

TEST_F(StationImportTest, TheStationComesWithItsPhotographsUprightAndItsTargets) {
    const int before = doc->m_stations.currentId;
    ASSERT_EQ(Import(), 1);
    const CStation* s = doc->m_stations.GetCurrentStation();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "ST01");
    EXPECT_EQ(s->modelPath, "ST01.swm");
    EXPECT_EQ(s->type, 0);
    EXPECT_EQ(s->occupiedPoint.name, "P1");
    EXPECT_EQ(s->occupiedPoint.layer, "ST01_0");
    EXPECT_DOUBLE_EQ(s->instrumentOffsetPoint.z, 1.523);
    // The backsight target was read before the station was added: its point keeps the
    // station that was current then; the station's backsight point is that target.
    EXPECT_EQ(s->backsightPoint.name, "BS1");
    EXPECT_DOUBLE_EQ(s->backsightPoint.x, 7);
    ASSERT_NE(Point("BS1"), nullptr);
    EXPECT_EQ(Point("BS1")->station, before);
    ASSERT_NE(Point("T1"), nullptr);
    EXPECT_EQ(Point("T1")->layer, "TARGET");
    EXPECT_EQ(Point("T1")->station, doc->m_stations.currentId);
    EXPECT_EQ(doc->m_currentLayer, "ST01_0");
    ASSERT_NE(doc->FindLayer("TARGET"), nullptr);
    EXPECT_EQ(doc->FindLayer("TARGET")->colour, 6);

    // 1200 x 1600 in the field, 1600 x 1200 in the model, turned counter-clockwise: the red
    // left half comes to the bottom.
    CDib stored;
    ASSERT_TRUE(stored.LoadJpeg(doc->m_modelFolder + "IMG1.jpg"));
    EXPECT_EQ(stored.Width(), 1600);
    EXPECT_EQ(stored.Height(), 1200);
    uint8_t top[3], bottom[3];
    stored.GetPixel(top, 800, 100, kChannelBgr);
    stored.GetPixel(bottom, 800, 1100, kChannelBgr);
    EXPECT_GT(top[0], 200);     // blue
    EXPECT_GT(bottom[2], 200);  // red
    int c = -1, k = -1;
    EXPECT_TRUE(doc->FindImage("IMG1", c, k));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(StationImportTest, ASecondImportCountsNamesUp) {
    ASSERT_EQ(Import(), 1);
    ASSERT_EQ(Import(), 1);
    EXPECT_NE(doc->m_stations.FindByName("ST01"), nullptr);
    EXPECT_NE(doc->m_stations.FindByName("ST02"), nullptr);
    EXPECT_EQ(doc->m_currentLayer, "ST02_0");
    ASSERT_NE(Point("T2"), nullptr);
    EXPECT_EQ(Point("T2")->layer, "TARGET");
    ASSERT_NE(Point("BS2"), nullptr);
    EXPECT_EQ(Point("BS2")->layer, "TARGET");
    int c = -1, k = -1;
    EXPECT_TRUE(doc->FindImage("IMG2", c, k));
    EXPECT_TRUE(platform::IsFile(doc->m_modelFolder + "IMG2.jpg"));
}

TEST_F(StationImportTest, NothingToImportOrCancelledIsRefused) {
    platform::RecordingPrompts prompts;
    const fs::path bare = root / "field" / "Bare";
    Write(bare / "Bare.sta", "P\nB\n1\n");
    EXPECT_EQ(
        ImportStationFile(*doc, (bare / "Bare.sta").string(),
                          [](const std::string&, std::vector<StationEntry>&) { return true; }),
        0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "There is no valid scan data.");
    const std::size_t stations = doc->m_stations.stations.size();
    EXPECT_EQ(
        ImportStationFile(*doc, (station / "ST01.sta").string(),
                          [](const std::string&, std::vector<StationEntry>&) { return false; }),
        0);
    // Nothing chosen: the import ran, and added nothing.
    EXPECT_EQ(ImportStationFile(*doc, (station / "ST01.sta").string(),
                                [](const std::string&, std::vector<StationEntry>& e) {
                                    for (StationEntry& x : e)
                                        x.selected = 0;
                                    return true;
                                }),
              1);
    EXPECT_EQ(doc->m_stations.stations.size(), stations);
    EXPECT_EQ(Point("T1"), nullptr);
}

TEST_F(StationImportTest, HostileFoldersWriteNothingOutsideTheModelFolder) {
    // Names that would climb out of the model folder, a linked folder leading elsewhere,
    // angle and calibration files that lie about their size.
    Write(station / "Photos" / "..\\..\\escape.jpg", "not a picture");
    Write(station / "Photos" / "..\\..\\escape.ang", AngBytes(0, 0));
    WritePhoto(station / "Photos" / "IMG3.jpg");
    Write(station / "Photos" / "IMG3.ang", "1234");  // half an angle file
    Write(station / "Targets" / "..\\up.trg", TargetText("..\\..\\T9", 2));
    const fs::path outside = root / "elsewhere";
    Write(outside / "x.trg", TargetText("X1", 3));
    fs::create_directory_symlink(outside, station / "Linked");
    // The model folder and the model's own temporary tree may change.
    const std::set<fs::path> model = {fs::path(doc->m_modelFolder).parent_path(),
                                      fs::path(host.settings.tempFolder)};
    const std::set<std::string> before = FilesUnder(root, model);

    std::vector<StationEntry> seen;
    ASSERT_EQ(Import(&seen), 1);
    for (const StationEntry& e : seen)
        EXPECT_EQ(e.folder.find("Linked"), std::string::npos) << e.folder;
    EXPECT_EQ(FilesUnder(root, model), before);  // everything new is in the model folder
    int c = -1, k = -1;
    EXPECT_TRUE(doc->FindImage("IMG1", c, k));
    EXPECT_FALSE(doc->FindImage("IMG3", c, k));  // its angle file is short
    EXPECT_EQ(Point("X1"), nullptr);
    // A target's name is only a point name: it is kept as it stands.
    EXPECT_NE(Point("..\\..\\T9"), nullptr);

    // A station folder named "..", and a calibration file with nothing in it.
    EXPECT_EQ(
        ImportStationFile(*doc, station.string() + "/../x.sta",
                          [](const std::string&, std::vector<StationEntry>&) { return true; }),
        0);
    platform::RecordingPrompts prompts;
    Write(station / "camcal.bin", "");
    ASSERT_EQ(Import(), 1);
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.shown()[0].text,
              "Failed to read camera parameters.\nImage files cannot be loaded.");
    EXPECT_NE(Point("T2"), nullptr);  // the targets still come
}

}  // namespace
