// The control-point image window over five control points: the counter and coordinates of
// the current point, navigation around the list telling the owner view the index, names
// typed or chosen, points of other layers left out, the photographs' targets handed to the
// panels and the zoom buttons, with their pictures, reaching the wide panel; and the
// target detection values.
#include "dialogs/control_point_image_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <utility>

#include "dialogs/target_detect_dlg.h"
#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::PressOk;
using platform::testing::Tick;
using platform::testing::TypeText;

// Stands in for the owner view. It keeps each index from the first message parameter but only the
// latest sender from the second. The tests run the message loop before they read either one.
class CurrentPointView : public QWidget, public platform::MessageWindow {
public:
    CurrentPointView() : MessageWindow(this) {
        OnMessage(CStereoViewDlg::kMsgCurrentPoint, [this](platform::WParam w, platform::LParam l) {
            received.push_back(static_cast<int>(w));
            sender = l;
            return 0;
        });
    }
    std::vector<int> received;
    platform::LParam sender = 0;
};

// Both panels write to this one log, so the order of calls between them can be checked as well as
// the calls themselves.
struct PanelLog {
    std::vector<std::string> events;
};

class RecordingPanel : public CControlPointPanel {
public:
    RecordingPanel(PanelLog& log, int id) : log_(log), id_(id) {}
    void ShowPhotograph(const std::string& path, const std::vector<CXYZ>& targets) override {
        // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path
        // would be logged as the name.
        const size_t slash = path.rfind('/');
        log_.events.push_back(std::to_string(id_) + " " + path.substr(slash + 1) + " " +
                              std::to_string(targets.size()));
    }
    void Place(const platform::Rect& r) override {
        // Logs the left edge and the size, as in "2024 at 0,400x400". The top edge is not
        // recorded.
        log_.events.push_back(std::to_string(id_) + " at " + std::to_string(r.left) + "," +
                              std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
    }
    void Zoom(double factor) override {
        // to_string writes six decimals, so 1.5 becomes "1.500000" and its first four characters
        // are "1.50".
        log_.events.push_back(std::to_string(id_) + " zoom " + std::to_string(factor).substr(0, 4));
    }
    void ResetZoom() override { log_.events.push_back(std::to_string(id_) + " reset"); }

private:
    // A reference, so the log has to outlive the panels; the test declares it before the dialog
    // that owns them.
    PanelLog& log_;
    int id_;
};

CXYZ Gcp(const std::string& name, const std::string& layer, double x, double y, double z) {
    CXYZ p(x, y, z);
    p.name = name;
    p.layer = layer;
    return p;
}

class ControlPointImageDlgTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // Five of these seven points reach the dialog. Their indices there count only the points
        // kept: G3 is points_[4] but has index 2, and G5 is points_[6] but has index 4.
        points_ = {Gcp("G1", "RTS3KI_GCP", 1, 2, 3),   Gcp("X9", "0", 9, 9, 9),
                   Gcp("G2", "RTS3KI_GCP", 4, 5, 6),   Gcp("", "RTS3KI_GCP", 0, 0, 0),
                   Gcp("G3", "RTS3KI_GCP", 7, 8, 9),   Gcp("G4", "RTS3KI_GCP", 10, 11, 12),
                   Gcp("G5", "RTS3KI_GCP", 13, 14, 15)};
    }
    std::vector<CXYZ> points_;
    testsupport::TempDir dir_;
};

TEST_F(ControlPointImageDlgTest, NavigationShowsThePointAndPostsItsIndex) {
    CurrentPointView view;
    CStereoViewDlg dlg;
    dlg.SetTitle("Control Point Image - Site");
    dlg.SetPoints(points_, "RTS3KI_GCP", dir_.path());
    dlg.SetView(&view);
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Control Point Image - Site");
    EXPECT_EQ(dlg.GetPoints().GetCount(), 5);  // X9 on another layer and the blank name left out
    // The counter starts at 1, while GetCurrentIndex and the posted messages start at 0.
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdIndex), "1/5");
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdLayer), "RTS3KI_GCP");
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdX), "1.0000");
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdZ), "3.0000");

    Click(dlg, CStereoViewDlg::kIdNext);
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdIndex), "2/5");
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdName), "G2");
    Click(dlg, CStereoViewDlg::kIdPrevious);
    // The first click goes from index 1 back to 0, the second from 0 around to 4.
    Click(dlg, CStereoViewDlg::kIdPrevious);  // around to the last
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdIndex), "5/5");
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdY), "14.0000");
    // A name typed that is not in the list changes nothing; one that is becomes current.
    TypeText(dlg, CStereoViewDlg::kIdName, "X9");
    // X9 is among the points passed in but was left out for its layer, so the current point is
    // still G5.
    EXPECT_EQ(dlg.GetCurrentIndex(), 4);
    TypeText(dlg, CStereoViewDlg::kIdName, "G3");
    EXPECT_EQ(dlg.GetCurrentIndex(), 2);
    Choose(dlg, CStereoViewDlg::kIdName, 3);
    std::string name;
    ASSERT_TRUE(dlg.GetCurrentPointName(name));
    EXPECT_EQ(name, "G4");

    platform::testing::RunUntilIdle();
    // One message for each move: Next 1, Previous 0, Previous 4, G3 typed 2, G4 chosen 3. Neither
    // creating the window nor the unknown name X9 adds one.
    EXPECT_EQ(view.received, (std::vector<int>{1, 0, 4, 2, 3}));
    // The second parameter carries the dialog's own address, by which the view can tell who sent
    // the message.
    EXPECT_EQ(view.sender, reinterpret_cast<platform::LParam>(&dlg));
    dlg.DestroyWindow();
}

TEST_F(ControlPointImageDlgTest, OnePointStaysCurrentAndStillNotifies) {
    CurrentPointView view;
    CStereoViewDlg dlg;
    dlg.SetPoints({points_[0]}, "RTS3KI_GCP", dir_.path());
    dlg.SetView(&view);
    ASSERT_TRUE(dlg.Create(nullptr));
    Click(dlg, CStereoViewDlg::kIdNext);
    Click(dlg, CStereoViewDlg::kIdPrevious);
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdIndex), "1/1");
    platform::testing::RunUntilIdle();
    // With one point both directions wrap back to index 0, and each click is still announced.
    EXPECT_EQ(view.received, (std::vector<int>{0, 0}));
    dlg.DestroyWindow();

    // Without points the buttons do nothing and there is no current point.
    CStereoViewDlg empty;
    empty.SetView(&view);
    ASSERT_TRUE(empty.Create(nullptr));
    Click(empty, CStereoViewDlg::kIdNext);
    platform::testing::RunUntilIdle();
    // The view is shared with the dialog above, so a count that stays at two shows that the empty
    // dialog posted nothing.
    EXPECT_EQ(view.received.size(), 2u);
    std::string name;
    EXPECT_FALSE(empty.GetCurrentPointName(name));
    empty.DestroyWindow();
}

TEST_F(ControlPointImageDlgTest, PanelsGetThePhotographsTargetsAndTheZoomButtons) {
    // Only G1's wide photograph gets a target file. That is why the log below shows one target for
    // G1W.jpg and none for G1T.jpg, G2W.jpg and G2T.jpg.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_.File("G1W.swc"),
                                            "G1W.jpg\r\n640 480\r\n1\r\nG1 320 240\r\n0\r\n"));
    PanelLog log;
    CStereoViewDlg dlg;
    dlg.SetPoints(points_, "RTS3KI_GCP", dir_.path());
    // The maker is set before Create, because the panels are already placed and given the first
    // point's photographs by the time Create returns.
    dlg.SetPanelMaker(
        [&log](QWidget*, int id) { return std::make_unique<RecordingPanel>(log, id); });
    dlg.EnableControlPointMatching(0);
    dlg.SetCoordinateDisplay(1, "ft");
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_FALSE(ControlEnabled(dlg, CStereoViewDlg::kIdMatching));
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdUnitX), "[ft]");
    EXPECT_EQ(ControlText(dlg, CStereoViewDlg::kIdX), "2.0000");  // display mode 1: X shows y
    ASSERT_EQ(dlg.m_wideTargets.size(), 1u);
    // The record in the file starts with G1, yet the target kept for the panel has no name.
    EXPECT_TRUE(dlg.m_wideTargets[0].name.empty());
    EXPECT_TRUE(dlg.m_teleTargets.empty());
    // The second panel takes width - half, so an odd width loses no pixel: 801 splits into 400 and
    // 401. Both panels are as high as half.
    const int width = dlg.GetClientRect().Width(), half = width / 2;
    Click(dlg, CStereoViewDlg::kIdBig);
    Click(dlg, CStereoViewDlg::kIdSmall);
    Click(dlg, CStereoViewDlg::kIdInit);
    Click(dlg, CStereoViewDlg::kIdNext);
    // Placing comes first, then the photographs of the first point. The zoom and reset calls reach
    // only panel 2024; Next then gives both panels new photographs, even where there are no
    // targets.
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "2024 at 0," + std::to_string(half) + "x" + std::to_string(half),
                              "2025 at " + std::to_string(half) + "," +
                                  std::to_string(width - half) + "x" + std::to_string(half),
                              "2024 G1W.jpg 1", "2025 G1T.jpg 0", "2024 zoom 1.50",
                              "2024 zoom 0.75", "2024 reset", "2024 G2W.jpg 0", "2025 G2T.jpg 0"}));
    // The same switch works on a window that already exists, not only before Create.
    dlg.EnableControlPointMatching(1);
    EXPECT_TRUE(ControlEnabled(dlg, CStereoViewDlg::kIdMatching));
    Tick(dlg, CStereoViewDlg::kIdMatching, true);
    // UpdateData(true) copies the controls into the members, so it has to follow the tick.
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_bControlPointMatching, 1);
    dlg.DestroyWindow();
}

TEST_F(ControlPointImageDlgTest, TheZoomButtonsShowTheirPictures) {
    platform::ResourceSet set;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
    // The pictures are registered before the window is created, and the buttons are checked
    // straight afterwards with no step between that could load them later.
    platform::RegisterImageResources(set);
    CStereoViewDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    for (const auto& [id, tip] :
         {std::pair{CStereoViewDlg::kIdBig, "big"}, std::pair{CStereoViewDlg::kIdSmall, "small"},
          std::pair{CStereoViewDlg::kIdInit, "Init"}}) {
        auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
        ASSERT_TRUE(button) << id;
        EXPECT_FALSE(button->icon().isNull()) << id;
        // The buttons carry a picture and no caption, which leaves the tooltip to name them. The
        // comparison is case sensitive: "Init" has a capital, the other two do not.
        EXPECT_TRUE(button->text().isEmpty()) << id;
        EXPECT_EQ(button->toolTip().toStdString(), tip);
    }
}

TEST_F(ControlPointImageDlgTest, TargetDetectionValuesGoInAndComeBack) {
    CTargetDetectDlg dlg;
    dlg.m_dSearchWidth = 2.5;
    dlg.m_bCheckTargetSize = 1;
    dlg.m_dTargetSize = 0.05;
    responder().AnswerModal([](QDialog& d) -> int {
        // The member set before DoModal appears as "2.5", without the padding to four decimals
        // that the coordinates get in the control point window.
        EXPECT_EQ(ControlText(d, CTargetDetectDlg::kIdSearchWidth), "2.5");
        TypeText(d, CTargetDetectDlg::kIdTolerance, "0.01");
        TypeText(d, CTargetDetectDlg::kIdInitialInterval, "0.2");
        Tick(d, CTargetDetectDlg::kIdMedianFilter, true);
        // Unticking the check changes only the flag: the size of 0.05 is still there after OK.
        Tick(d, CTargetDetectDlg::kIdCheckTargetSize, false);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_DOUBLE_EQ(dlg.m_dSearchWidth, 2.5);
    EXPECT_DOUBLE_EQ(dlg.m_dTargetSize, 0.05);
    EXPECT_DOUBLE_EQ(dlg.m_dTolerance, 0.01);
    EXPECT_DOUBLE_EQ(dlg.m_dInitialInterval, 0.2);
    EXPECT_EQ(dlg.m_bMedianFilter, 1);
    EXPECT_EQ(dlg.m_bCheckTargetSize, 0);
    // This box was neither set beforehand nor ticked in the dialog, so it comes back as 0.
    EXPECT_EQ(dlg.m_bBackFace, 0);
}

}  // namespace
