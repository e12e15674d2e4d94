// The camera mounting captures against the simulated scanner: the two mosaics with their
// .kin files and control points where the camera sees the targets through the mirror (one
// worked out by hand), the cells pasted from their own photographs, names counted up on a
// second capture, captures without targets or points, failures part-way; the kinematic
// tests' points; the Set Param command's dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scan_maintenance.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "instrument/ui/scanner_camera_orientation.h"
#include "instrument/ui/scanner_service_windows.h"
#include "instrument/ui/tests/fake_scanner_sheet.h"
#include "instrument/ui/tests/project_model_host.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/command.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace scanner_orientation;

std::vector<uint8_t> KinBytes(const ScanKinematics& k) {
    std::vector<uint8_t> out(kKinematicsBytes);
    for (int i = 0; i < 26; ++i)
        for (int b = 0; b < 4; ++b)
            out[static_cast<std::size_t>(4 * i + b)] =
                static_cast<uint8_t>(static_cast<uint32_t>(k.words[i]) >> (8 * b));
    return out;
}

// A flat 1600 x 1200 still whose red and blue say the cell's column and green its row:
// 100 + 30 mh and 100 + 30 mv (front face), grey for angles off the mosaic's grid.
std::vector<uint8_t> FlatStill(const std::string& folder, int value, int green) {
    CDib still;
    EXPECT_TRUE(still.CreateImage(1600, 1200, 24, 0, false, 0));
    const uint8_t bgr[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(green),
                            static_cast<uint8_t>(value)};
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            still.SetPixel(bgr, x, y, kChannelBgr);
    const std::string path = folder + "still.jpg";
    EXPECT_TRUE(still.SaveJpeg(path, 95));
    const std::string bytes = testsupport::ReadFileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class CameraOrientation : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        const fs::path root(temp_dir());
        doc = OpenProjectModel(host, root, models);
        ASSERT_NE(doc, nullptr);

        // Camera records the photographs' camera is made from, and the default kinematics.
        CamCalib272 ex;
        ex.base.focalLength = 12;
        ex.base.pixelX = ex.base.pixelY = 0.0028;
        uint8_t raw[kCamCalibExBytes];
        ex.Write(raw);
        rig.sim.SetFile("/usr/local/cfg/ncamcal.bin", std::vector<uint8_t>(raw, raw + sizeof raw));
        rig.sim.SetKinematics(KinBytes(CScanComm::DefaultKinematics()));
        // The stills are made once for all the tests.
        static const std::map<std::pair<int, int>, std::vector<uint8_t>> made = [this] {
            std::map<std::pair<int, int>, std::vector<uint8_t>> all;
            for (int mh = -1; mh <= 1; ++mh)
                for (int mv = -1; mv <= 1; ++mv)
                    all[{mh, mv}] = FlatStill(temp_dir(), 100 + 30 * mh, 100 + 30 * mv);
            all[{99, 99}] = FlatStill(temp_dir(), 20, 20);
            return all;
        }();
        stills = &made;
        offGrid = &made.at({99, 99});
        rig.sim.SetCameraImageSource([this](int32_t hWord, int32_t vWord) {
            const double h = AngleFromInt(hWord), v = (AngleFromInt(vWord) + 78.5) * 2.0;
            const long mh = std::lround(h / 5.333333333333333),
                       mv = std::lround(v / 7.333333333333333);
            const auto it = stills->find({static_cast<int>(mh), static_cast<int>(mv)});
            return it == stills->end() ? *offGrid : it->second;
        });
        rig.Connect();
    }
    void TearDown() override {
        doc = nullptr;
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    void AddPoint(const std::string& name, const std::string& layer, double x, double y, double z) {
        CXYZ p(name, x, y, z);
        p.layer = layer;
        doc->m_points.push_back(p);
    }
    const CXYZ* Point(const std::string& name, const std::string& layer) const {
        for (const CXYZ& p : doc->m_points)
            if (p.name == name && p.layer == layer)
                return &p;
        return nullptr;
    }
    std::vector<std::string> NamesOn(const std::string& layer) const {
        std::vector<std::string> out;
        for (const CXYZ& p : doc->m_points)
            if (p.layer == layer)
                out.push_back(p.name);
        return out;
    }
    bool HasImage(const std::string& name) const {
        int c = -1, k = -1;
        return doc->FindImage(name, c, k);
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const auto& p : responder().prompts())
            out.push_back(p.text);
        return out;
    }
    const platform::testing::ScriptedResponder& responder() const {
        return const_cast<CameraOrientation*>(this)->UiTest::responder();
    }

    ProjectModelHost host{"Calib"};
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
    scan_test::Rig rig;
    const std::map<std::pair<int, int>, std::vector<uint8_t>>* stills = nullptr;
    const std::vector<uint8_t>* offGrid = nullptr;
};

std::vector<std::string> Series(char letter, int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%c%02d", letter, i);
        out.push_back(name);
    }
    return out;
}

TEST_F(CameraOrientation, BothFacesGiveMosaicsKinFilesAndControlPointsThroughTheMirror) {
    AddPoint("T1", "TARGET", 2.0, 10.0, 1.5);
    AddPoint("X", "0", 5.0, 5.0, 5.0);
    AddPoint("T2", "TARGET", -3.0, 8.0, 0.5);
    rig.comm.m_bBackFace = 1;  // the capture starts on the front face whatever was set
    RunCameraOrientationCapture(*doc, rig.comm, {});

    EXPECT_TRUE(HasImage("FRONT001"));
    EXPECT_TRUE(HasImage("BACK001"));
    const std::vector<uint8_t> kinRecord = KinBytes(CScanComm::DefaultKinematics());
    const std::string kin(kinRecord.begin(), kinRecord.end());
    EXPECT_EQ(testsupport::ReadFileBytes(doc->m_modelFolder + "FRONT001.kin"), kin);
    EXPECT_EQ(testsupport::ReadFileBytes(doc->m_modelFolder + "BACK001.kin"), kin);
    // Nine cells of two targets on each face, the other point left out.
    std::vector<std::string> expected = Series('F', 18);
    for (const std::string& name : Series('B', 18))
        expected.push_back(name);
    EXPECT_EQ(NamesOn("GCP"), expected);
    ASSERT_NE(doc->FindLayer("GCP"), nullptr);
    EXPECT_EQ(doc->FindLayer("GCP")->colour, 6);
    EXPECT_EQ(doc->m_currentLayer, "GCP");
    EXPECT_EQ(doc->m_controlPointLayer, "GCP");

    // F01: T1 in the first cell, camera at (5.333..., 7.333...) degrees, so the head at
    // h = 5.333333325 and v = -74.833333322 degrees as the angle words carry them. With the
    // default record (azimuth axis -z and mirror axis -x through the origin, mirror normal
    // (0, 1, -1) / sqrt 2 through (0, 0.005, -0.005)), by hand: T1 turned by -h about -z
    // (x = 2 cos h - 10 sin h), then reflected in the plane of that normal and point turned
    // by v about -x, then in the one turned by -78.5 degrees: the two reflections turn it
    // by 7.33 degrees about a line along x.
    const CXYZ* f01 = Point("F01", "GCP");
    ASSERT_NE(f01, nullptr);
    EXPECT_NEAR(f01->x, 1.061842973435, 1e-6);
    EXPECT_NEAR(f01->y, 9.868705510278, 1e-6);
    EXPECT_NEAR(f01->z, 2.781611482367, 1e-6);
    // The middle cell sits at the nominal mirror angle: its points are the targets.
    const CXYZ* f09 = Point("F09", "GCP");
    ASSERT_NE(f09, nullptr);
    EXPECT_NEAR(f09->x, 2.0, 1e-6);
    EXPECT_NEAR(f09->y, 10.0, 1e-6);
    EXPECT_NEAR(f09->z, 1.5, 1e-6);

    // Each cell of the front mosaic comes from the photograph taken for it.
    CDib mosaic;
    ASSERT_TRUE(mosaic.LoadJpeg(doc->m_modelFolder + "FRONT001.jpg"));
    ASSERT_EQ(mosaic.Width(), 1200);
    ASSERT_EQ(mosaic.Height(), 1600);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            uint8_t bgr[3];
            ASSERT_TRUE(mosaic.GetPixel(bgr, 400 * k + 200, 533 * j + 266, kChannelBgr));
            EXPECT_NEAR(bgr[0], 100 + 30 * (1 - k), 4) << j << k;
            EXPECT_NEAR(bgr[1], 100 + 30 * (1 - j), 4) << j << k;
        }

    // The camera left at (0, 0) of the front face.
    EXPECT_EQ(rig.comm.m_bBackFace, 0);
    double h = 1, v = 1;
    ASSERT_TRUE(rig.comm.GetCamAngles(h, v));
    EXPECT_NEAR(h, 0.0, 1e-6);
    EXPECT_NEAR(v, 0.0, 1e-6);
    EXPECT_TRUE(Shown().empty()) << Shown().front();

    // A second capture counts the names up and the control points start again.
    RunCameraOrientationCapture(*doc, rig.comm, {});
    EXPECT_TRUE(HasImage("FRONT002"));
    EXPECT_TRUE(HasImage("BACK002"));
    EXPECT_TRUE(fs::is_regular_file(doc->m_modelFolder + "BACK002.kin"));
    EXPECT_EQ(NamesOn("GCP").size(), 72u);
}

TEST_F(CameraOrientation, TheLastColumnAndRowKeepTheReferencePhotograph) {
    CDib mosaic, cell;
    ASSERT_TRUE(mosaic.CreateImage(7, 5, 24, 0, false, 0));
    ASSERT_TRUE(cell.CreateImage(7, 5, 24, 0, false, 0));
    const uint8_t grey[3] = {10, 10, 10}, white[3] = {250, 250, 250};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            mosaic.SetPixel(grey, x, y, kChannelBgr);
            cell.SetPixel(white, x, y, kChannelBgr);
        }
    // P = 2, Q = 1: the third column of cells is x 4..5, the third row y 2 only; x 6 and
    // y 3..4 are no cell's.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(PasteMosaicCell(mosaic, cell, j, k));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            uint8_t p[3];
            ASSERT_TRUE(mosaic.GetPixel(p, x, y, kChannelBgr));
            EXPECT_EQ(p[0], x < 6 && y < 3 ? 250 : 10) << x << "," << y;
        }
    CDib other;
    ASSERT_TRUE(other.CreateImage(6, 5, 24, 0, false, 0));
    EXPECT_FALSE(PasteMosaicCell(mosaic, other, 0, 0));
}

TEST_F(CameraOrientation, WithoutTargetsTheMosaicsComeAloneAndWithoutPointsNothing) {
    {
        AddPoint("A", "0", 1, 2, 3);
        RunCameraOrientationCapture(*doc, rig.comm, {});
        EXPECT_TRUE(HasImage("FRONT001"));
        EXPECT_TRUE(HasImage("BACK001"));
        EXPECT_TRUE(fs::is_regular_file(doc->m_modelFolder + "FRONT001.kin"));
        EXPECT_TRUE(NamesOn("GCP").empty());
    }
    doc->m_points.clear();
    for (const char* name : {"FRONT002", "BACK002"}) {
        RunCameraOrientationCapture(*doc, rig.comm, {});
        EXPECT_FALSE(HasImage(name));
        EXPECT_FALSE(fs::exists(doc->m_modelFolder + name + ".kin"));
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(CameraOrientation, AFailureEndsThatFaceKeepingItsPointsAndTheBackFaceStillRuns) {
    struct Case {
        int32_t command;
        int skip;  // requests served before the refusal
        std::string shown;
        std::size_t frontPoints;
        std::string backName;  // the back face's mosaic, counted up over the cases
    };
    const Case cases[] = {
        // the fourth still: the reference and two cells taken, two cells' points appended
        {21, 3, "GetImage error", 2, "BACK001"},
        // the front face's kinematic record
        {62, 0, "Failed to get kinematic parameters.", 0, "BACK002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        doc->m_points.clear();
        AddPoint("T1", "TARGET", 2.0, 10.0, 1.5);
        const std::size_t before = responder().prompts().size();
        rig.sim.faults().refuse_command = c.command;
        rig.sim.faults().refuse_skip = c.skip;
        rig.sim.faults().refuse_status = -3;
        // The live view records its stops (0) and starts (1).
        std::vector<int> live;
        struct RecordingCamera : LiveCamera {
            explicit RecordingCamera(std::vector<int>& calls) : calls(calls) {}
            bool HasView() const override { return true; }
            void Stop() const override { calls.push_back(0); }
            void Start() const override { calls.push_back(1); }
            std::vector<int>& calls;
        } view(live);
        RunCameraOrientationCapture(*doc, rig.comm, view);
        ASSERT_EQ(responder().prompts().size(), before + 1);
        EXPECT_EQ(responder().prompts()[before].text, c.shown);
        // Nothing is stored for the front face; the back face is whole.
        EXPECT_FALSE(HasImage("FRONT001"));
        EXPECT_FALSE(fs::exists(doc->m_modelFolder + "FRONT001.kin"));
        EXPECT_TRUE(HasImage(c.backName));
        EXPECT_TRUE(fs::is_regular_file(doc->m_modelFolder + c.backName + ".kin"));
        std::size_t front = 0, back = 0;
        for (const std::string& n : NamesOn("GCP"))
            (n[0] == 'F' ? front : back) += 1;
        EXPECT_EQ(front, c.frontPoints);
        EXPECT_EQ(back, 9u);
        // The failed face leaves the live picture stopped; the back face stops and restarts it.
        EXPECT_EQ(live, (std::vector<int>{0, 0, 1}));
        rig.sim.faults().refuse_command.reset();
    }
}

TEST_F(CameraOrientation, VirtualControlPointsComeFromNineHeadPositionsAndNineRotations) {
    AddPoint("T1", "TARGET", 2.0, 10.0, 1.5);
    AddPoint("T2", "TARGET", -3.0, 8.0, 0.5);
    AddPoint("X", "0", 5.0, 5.0, 5.0);
    ASSERT_EQ(RunVirtualGcpTest(*doc), 1);
    EXPECT_EQ(NamesOn("GCP"), Series('P', 18));
    EXPECT_EQ(NamesOn("GCP_OLD"), Series('P', 18));
    EXPECT_EQ(doc->FindLayer("GCP_OLD")->colour, 0);
    EXPECT_EQ(doc->m_currentLayer, "GCP_OLD");
    // The middle position (i = j = 0) is the nominal one and no rotation: the targets.
    auto onLayer = [&](const std::string& layer, int index) {
        std::vector<const CXYZ*> out;
        for (const CXYZ& p : doc->m_points)
            if (p.layer == layer)
                out.push_back(&p);
        return out.at(static_cast<std::size_t>(index));
    };
    for (const char* layer : {"GCP", "GCP_OLD"}) {
        EXPECT_NEAR(onLayer(layer, 8)->x, 2.0, 1e-9) << layer;
        EXPECT_NEAR(onLayer(layer, 9)->y, 8.0, 1e-9) << layer;
    }
    // A rotation about the origin keeps the distance from it.
    for (int i = 0; i < 18; i += 2) {
        const CXYZ* p = onLayer("GCP_OLD", i);
        EXPECT_NEAR(std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z),
                    std::sqrt(4.0 + 100.0 + 2.25), 1e-9);
    }
    doc->m_points.clear();
    EXPECT_EQ(RunVirtualGcpTest(*doc), 0);
}

TEST_F(CameraOrientation, TheKinematicCheckNamesItsPointsWithoutGaps) {
    rig.sim.faults().refuse_command = 37;
    rig.sim.faults().refuse_skip = 3;
    rig.sim.faults().refuse_status = -3;
    EXPECT_EQ(RunDozoruCheckTest(*doc, rig.comm), 36 * 19 - 1);
    const std::vector<std::string> names = NamesOn("DOZORU_CHECK_PT");
    ASSERT_EQ(names.size(), static_cast<std::size_t>(36 * 19 - 1));
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(names[i], std::to_string(i + 1));
    EXPECT_NE(doc->FindLayer("DOZORU_CHECK_PT"), nullptr);
    EXPECT_TRUE(doc->IsModified());
}

// The Set Param command through its two file dialogs, as the menu runs it.
TEST_F(CameraOrientation, SetParamAsksForBothFilesAndCancelSendsNothing) {
    const instrument_ui_test::FakeScannerSheet sheet(&rig.comm);
    UiTest::responder().AnswerFileDialog(std::nullopt);
    ASSERT_TRUE(RunScannerServiceCommand(*doc, kIdCameraOrientationSetParam));
    EXPECT_EQ(rig.sim.requests().size(), 0u);
    ASSERT_EQ(responder().file_dialogs().size(), 1u);
    EXPECT_EQ(responder().file_dialogs()[0].file_name, doc->m_modelFolder + "FRONT001.ext");
    EXPECT_EQ(responder().file_dialogs()[0].filter,
              "Front-face Orientation File (*.ext)|*.ext|All Files(*.*)|*.*||");

    CImage pose;
    pose.center.Set(0.01, 0.02, 0.03);
    ASSERT_TRUE(pose.WriteExtFile(doc->m_modelFolder + "FRONT001.ext"));
    ASSERT_TRUE(pose.WriteExtFile(doc->m_modelFolder + "BACK001.ext"));
    for (const char* kin : {"FRONT001.kin", "BACK001.kin"})
        ASSERT_TRUE(scan_maintenance::WriteKinFile(doc->m_modelFolder + kin,
                                                   CScanComm::DefaultKinematics()));
    UiTest::responder().AnswerFileDialog(doc->m_modelFolder + "FRONT001.ext");
    UiTest::responder().AnswerFileDialog(doc->m_modelFolder + "BACK001.ext");
    ASSERT_TRUE(RunScannerServiceCommand(*doc, kIdCameraOrientationSetParam));
    EXPECT_EQ(responder().file_dialogs()[2].filter,
              "Back-face Orientation File (*.ext)|*.ext|All Files(*.*)|*.*||");
    EXPECT_EQ(Shown().back(), "Camera orientation parameters have been set successfully.");
}

// The camera commands follow the scanner's rule; the virtual control points need none.
TEST_F(CameraOrientation, CameraCommandsAreEnabledByTheScannerAndVirtualPointsAlways) {
    struct Ui : platform::CmdUI {
        Ui() : CmdUI(0) {}
        bool enabled = false;
        void Enable(bool on) override { enabled = on; }
    };
    const unsigned scannerIds[] = {kIdSetCamCalibration,         kIdSetCameraOrientation,
                                   kIdInitializeCameraParam,     kIdCameraOrientationCapture,
                                   kIdCameraOrientationSetParam, kIdDozoruCheckTest};
    for (bool lent : {true, false}) {
        const instrument_ui_test::FakeScannerSheet sheet(lent ? &rig.comm : nullptr);
        for (unsigned id : scannerIds) {
            Ui ui;
            EXPECT_TRUE(UpdateScannerServiceCommand(id, ui)) << id;
            EXPECT_EQ(ui.enabled, lent) << id;
        }
        Ui ui;
        EXPECT_TRUE(UpdateScannerServiceCommand(kIdVirtualGcpTest, ui));
        EXPECT_TRUE(ui.enabled);
    }
}

}  // namespace
