// The device view's clicks to the instruments on a real X display (Xvfb with Mesa): the
// laser-scanner sheet's corner and angle picking, its turns and distances against the
// simulated scanner over loopback, and the imaging station's Ctrl-click turn.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>

#include "instrument/scanner/tests/scan_rig.h"
#include "instrument/total_station/ts_measure.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"
#include "views/gl/tests/render_support.h"

namespace {

using namespace glrender;

constexpr double kDeg = 180.0 / std::numbers::pi;

class GLDeviceClicks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;
        host_.settings = &app_;
        host_.interaction = &ui_;
        ui_.zoomTool = 0;
        CGLView::SetHost(&host_);
        view_ = std::make_unique<CapturingView>();
        doc_->AddView(view_.get());
        view_->resize(400, 300);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        view_->OnTimer(CGLView::kTimerId);
        view_->SetViewMode(kDeviceView);
        Redraw();
        scanner_.pageChanged = [this] { ++pageWrites_; };
        station_.measure = &measure_;
        station_.stopLiveView = [this] { ++liveViewStops_; };
        station_.startLiveView = [this] { ++liveViewStarts_; };
    }
    void TearDown() override {
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
        CGLView::SetHost(nullptr);
    }
    void Redraw() {
        const size_t before = view_->frames.size();
        view_->Invalidate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
    }
    // A direction that shows well inside the device view: its pixel, and its horizontal
    // angle (from +Y toward +X) and elevation in degrees.
    struct Target {
        QPoint pixel;
        double h = 0.0, e = 0.0;
    };
    Target FindTarget(double margin) const {
        for (double az = 0.0; az < 360.0; az += 7.0)
            for (double el = -40.0; el <= 40.0; el += 5.0) {
                const double a = az / kDeg, b = el / kDeg;
                double x = 20 * std::cos(b) * std::sin(a), y = 20 * std::cos(b) * std::cos(a),
                       z = 20 * std::sin(b);
                double wx = x - view_->m_origin.x, wy = y - view_->m_origin.y,
                       wz = z - view_->m_origin.z;
                if (!view_->ProjectToWindow(wx, wy, wz) || wz < 0.0 || wz > 1.0)
                    continue;
                if (wx < margin || wy < margin || wx > 400 - margin || wy > 300 - margin ||
                    std::abs(el) < 3.0)
                    continue;
                // The pixel the click lands on, and the direction through its centre.
                Target t;
                t.pixel = QPoint(int(std::lround(wx)), int(std::lround(wy)));
                t.h = az;
                t.e = el;
                return t;
            }
        ADD_FAILURE() << "no direction shows in the device view";
        return {};
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWindow* w = view_->surface();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(p), QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
            QCoreApplication::sendEvent(w, &e);
        }
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    AppSettings app_;
    CGLInteraction ui_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CapturingView> view_;
    CScanSheetClicks scanner_;
    CStationSheetClicks station_;
    CTSMeasure measure_;
    bool scannerShown_ = false, stationShown_ = false, scanning_ = false;
    int pageWrites_ = 0, liveViewStops_ = 0, liveViewStarts_ = 0;
    // The main frame with the sheets the test shows and its scan.
    class Frame : public FakeGLHost {
    public:
        explicit Frame(GLDeviceClicks& test) : test_(test) {}
        CScanSheetClicks* ScannerSheet() override {
            return test_.scannerShown_ ? &test_.scanner_ : nullptr;
        }
        CStationSheetClicks* StationSheet() override {
            return test_.stationShown_ ? &test_.station_ : nullptr;
        }
        bool IsScanning() const override { return test_.scanning_; }

    private:
        GLDeviceClicks& test_;
    };
    Frame host_{*this};
};

// A scan that adds the first cloud to a model which had none: the view reads the model's
// clouds again, and the scanned points show where their direction lies.
TEST_F(GLDeviceClicks, AScanCloudAddedToAModelWithoutCloudsShowsInTheDeviceView) {
    const Target t = FindTarget(60.0);
    const std::string folder = dir_.File("model") + "/";
    std::filesystem::create_directories(folder);
    doc_->m_modelFolder = folder;
    ASSERT_EQ(view_->GetCloudSet(), nullptr);
    ASSERT_TRUE(doc_->m_ptCldSet.AddScanCloud(folder + "SCAN001", 1, 1));
    PTCLD_POINT p;
    const double a = t.h / kDeg, b = t.e / kDeg;
    p.x = 20 * std::cos(b) * std::sin(a);
    p.y = 20 * std::cos(b) * std::cos(a);
    p.z = 20 * std::sin(b);
    p.intensity = 1.0f;
    p.SetColor(0x0000FF);
    ASSERT_TRUE(doc_->m_ptCldSet.AddOnePoint(p, 0, 0));
    app_.ptSizeOfPtCld = app_.ptSizeOfPtCldPreview = 7;
    // What the model sends its views when its clouds changed.
    view_->SendMessage(CGLView::kMsgRebuild);
    Redraw();
    Redraw();
    ASSERT_NE(view_->GetCloudSet(), nullptr) << "the new cloud was not read";
    EXPECT_EQ(view_->GetCloudSet()->CountPoints(), 1u);
    view_->OnTimer(CGLView::kTimerId);
    Redraw();
    const QImage& shot = view_->frames.back();
    EXPECT_TRUE(IsRed(shot.pixel(t.pixel))) << "at " << t.pixel.x() << ", " << t.pixel.y();
}

// The device view looks out from the instrument: the occupied point of the model's current
// station raised by the instrument height; without a station, from the model origin.
TEST_F(GLDeviceClicks, TheDeviceViewLooksOutFromTheCurrentStationsInstrument) {
    EXPECT_DOUBLE_EQ(view_->m_origin.x, 0.0);
    CStation station;
    station.name = "Station01";
    station.type = 1;
    station.occupiedPoint = CXYZ(5.0, -3.0, 2.0);
    station.instrumentOffsetPoint.z = 1.5;
    ASSERT_TRUE(doc_->m_stations.Add(station, -1));
    view_->SetViewMode(kPerspective);
    view_->SetViewMode(kDeviceView);
    Redraw();
    EXPECT_DOUBLE_EQ(view_->m_origin.x, 5.0);
    EXPECT_DOUBLE_EQ(view_->m_origin.y, -3.0);
    EXPECT_DOUBLE_EQ(view_->m_origin.z, 3.5);
    // The data's rebuild keeps the eye there.
    view_->SendMessage(CGLView::kMsgRebuild);
    Redraw();
    EXPECT_DOUBLE_EQ(view_->m_origin.z, 3.5);
}

// Pixels of the default grid-line colour (COLORREF 0x808040) in a frame.
int GuidePixels(const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (std::abs(qRed(p) - 0x40) < 24 && std::abs(qGreen(p) - 0x80) < 24 &&
                std::abs(qBlue(p) - 0x80) < 24)
                ++n;
        }
    return n;
}

// With "Grid" on the device view draws its sphere guide around the station: every 10
// degrees while the step is automatic, else at the set step; the sphere encloses the data.
TEST_F(GLDeviceClicks, TheSphereGuideFollowsTheGridSettingOfTheDeviceView) {
    // The program's own grid-line and background colours: the settings made above hold
    // zeros, a black background on which the guide turns white.
    app_.colors[6] = 0x808040;
    app_.colors[7] = 0xC0C0C0;
    CLayer layer;
    layer.name = "0";
    layer.on = 1;
    doc_->m_layers.push_back(layer);
    CXYZ far("P1", 30.0, 40.0, 0.0);
    far.layer = "0";
    doc_->m_points.push_back(far);
    view_->SendMessage(CGLView::kMsgRebuild);
    Redraw();
    const int hidden = GuidePixels(view_->frames.back());
    doc_->m_showGrid = 1;
    // `thinner`: the view, 60 degrees high along the meridian of 0, shows fewer of the lines than
    // at the step before; from 45 degrees on it holds only the horizon and that meridian.
    const struct {
        int automatic;
        double step;
        size_t circles;
        bool thinner;
    } cases[] = {{1, 45.0, 18, false}, {0, 30.0, 6, true}, {0, 45.7, 4, true}, {0, 90.0, 2, false}};
    int lastPixels = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        view_->m_bAutoGridStep = c.automatic;
        view_->m_sphereStep = c.step;
        view_->SendMessage(CGLView::kMsgRebuild);
        Redraw();
        Redraw();
        EXPECT_EQ(view_->m_sphereGuide.m_parallels.size(), c.circles);
        EXPECT_EQ(view_->m_sphereGuide.m_meridians.size(), c.circles);
        // Seen from the origin the point 50 away lies inside the sphere.
        EXPECT_GE(view_->m_sphereRadius, 50.0);
        EXPECT_DOUBLE_EQ(view_->m_sphereGuide.m_radius, view_->m_sphereRadius);
        const int pixels = GuidePixels(view_->frames.back());
        EXPECT_GT(pixels, hidden + 100);
        if (lastPixels >= 0) {
            if (c.thinner) {
                EXPECT_LT(pixels, lastPixels);
            } else {
                EXPECT_LE(pixels, lastPixels);
            }
        }
        lastPixels = pixels;
    }
}

// One pixel of the 400 x 300 view spans well under half a degree.
constexpr double kPixelAngle = 0.5;

TEST_F(GLDeviceClicks, CornerPickingSetsTheFirstThenTheSecondCornerAndThenEnds) {
    scannerShown_ = true;
    const Target a = FindTarget(60.0);
    const QPoint b = a.pixel + QPoint(-40, 30);
    scanner_.pickCorners = 1;
    Click(a.pixel);
    EXPECT_EQ(scanner_.pickCorners, 1);
    EXPECT_EQ(scanner_.cornersSet, 1);
    // Horizontal angles both ways from +Y, vertical angles counted downward.
    const double wantH = a.h > 180.0 ? a.h - 360.0 : a.h;
    EXPECT_NEAR(scanner_.corners[0][0], wantH, kPixelAngle);
    EXPECT_NEAR(scanner_.corners[0][1], -a.e, kPixelAngle);
    EXPECT_EQ(scanner_.corners[0][0], std::round(scanner_.corners[0][0] * 1e4) / 1e4);
    Click(b);
    EXPECT_EQ(scanner_.pickCorners, 0) << "the second corner ends the picking";
    const auto second = scanner_.corners[1];
    // Left of and below the first corner: a smaller horizontal angle, a larger vertical.
    EXPECT_LT(second[0], scanner_.corners[0][0]);
    EXPECT_GT(second[1], scanner_.corners[0][1]);
    EXPECT_EQ(pageWrites_, 2);
    const auto corners = scanner_.corners;
    Click(a.pixel + QPoint(20, 20));
    EXPECT_EQ(scanner_.corners, corners) << "a third click set a corner";
    EXPECT_EQ(pageWrites_, 2);
}

TEST_F(GLDeviceClicks, TheScannerTurnsToTheClickAndMeasuresTheMeanOfItsRangeReads) {
    scan_test::Rig rig;
    // Range words in 0.1 mm: their mean is 12.3457333 m.
    rig.sim.SetRanges({123456, 123457, 123459});
    rig.Connect();
    scannerShown_ = true;
    scanner_.scanner = &rig.comm;
    const Target t = FindTarget(40.0);
    const double wantH = t.h > 180.0 ? t.h - 360.0 : t.h, wantV = -t.e;

    // A turn: the head goes to the clicked direction, read back in instrument angles.
    scanner_.turning = 1;
    Click(t.pixel);
    EXPECT_EQ(scanner_.turning, 0) << "the turn is one-shot";
    double h = 0.0, v = 0.0;
    ASSERT_EQ(rig.comm.GetAnglesWrapped(h, v), 1);
    EXPECT_NEAR(h, wantH, kPixelAngle);
    EXPECT_NEAR(v, wantV, kPixelAngle);

    // The angle boxes, then the distance: 3,000 reads, their mean to 3 decimals.
    scanner_.pickAngles = 1;
    scanner_.measureDistance = 1;
    rig.sim.ClearRequests();
    Click(t.pixel);
    EXPECT_EQ(scanner_.pickAngles, 0);
    EXPECT_NEAR(scanner_.angleH, wantH, kPixelAngle);
    EXPECT_NEAR(scanner_.angleV, wantV, kPixelAngle);
    EXPECT_EQ(scanner_.measureDistance, 0);
    EXPECT_DOUBLE_EQ(scanner_.distance, 12.346);
    int rangeReads = 0;
    for (const auto& r : rig.sim.requests())
        if (r.command == 38) {
            ++rangeReads;
            ASSERT_FALSE(r.words.empty());
            EXPECT_EQ(r.words[0], 3000);
        }
    EXPECT_EQ(rangeReads, 1);

    // A scanner that no longer answers shows a distance of 0.
    rig.comm.Disconnect();
    scanner_.measureDistance = 1;
    Click(t.pixel);
    EXPECT_EQ(scanner_.distance, 0.0);
}

TEST_F(GLDeviceClicks, ACtrlClickTurnsTheImagingStationOnlyWhileNoScanRuns) {
    stationShown_ = true;
    const Target t = FindTarget(40.0);
    struct Case {
        const char* what;
        bool ctrl, scanning;
        int turns;
    } cases[] = {
        {"a plain click", false, false, 0},
        {"a Ctrl-click during a scan", true, true, 0},
        {"a Ctrl-click", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveViewStops_ = liveViewStarts_ = 0;
        scanning_ = c.scanning;
        Click(t.pixel, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // The live view stops for the turn and starts again after it.
        EXPECT_EQ(liveViewStops_, c.turns);
        EXPECT_EQ(liveViewStarts_, c.turns);
    }
}

TEST_F(GLDeviceClicks, APlotClickWithTheStationSheetOutsideTheCameraViewDoesNothing) {
    host_.tool = 7;
    auto tin = std::make_unique<CTin>();
    tin->points.Add(CXYZTin(-20, -20, 0));
    tin->points.Add(CXYZTin(20, -20, 0));
    tin->points.Add(CXYZTin(0, 20, 0));
    tin->AddTriangle(0, 1, 2);
    doc_->m_tins.push_back(std::move(tin));
    ui_.snapKind = 0;
    view_->SetViewMode(kPerspective);
    view_->m_bFitPending = 1;
    view_->m_bRebuild = 1;
    Redraw();
    double x = -view_->m_origin.x, y = -view_->m_origin.y, z = -view_->m_origin.z;
    ASSERT_TRUE(view_->ProjectToWindow(x, y, z));
    const QPoint onTin(static_cast<int>(x), static_cast<int>(y));
    station_.featureListShown = true;
    struct Case {
        const char* what;
        bool sheet;
        int plotted;
    } cases[] = {
        {"without the sheet a model point is plotted", false, 1},
        {"with the sheet outside the camera view nothing is", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stationShown_ = c.sheet;
        doc_->m_pickCount = 0;
        Click(onTin);
        EXPECT_EQ(doc_->m_pickCount, c.plotted);
        EXPECT_EQ(doc_->m_pickedImagePointValid, 0);
    }
}

}  // namespace
