// The imaging station connected through its windows to the simulated instrument over
// loopback: a model with three points, the simulated instrument that asks for "secret", and
// the Measurement page once connected. The window tests and the writer-fault table share it.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/message_boxes.h"
#include "dialogs/target_detect_dlg.h"
#include "image/raster/jpeg_io.h"
#include "instrument/geometry/angles.h"
#include "instrument/scanner/tests/target_scene.h"
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "instrument/total_station/net_link.h"
#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/ui/instrument_session.h"
#include "instrument/ui/instrument_windows.h"
#include "instrument/ui/live_view_window.h"
#include "instrument/ui/scan_sheet_windows.h"
#include "instrument/ui/scanner_service_windows.h"
#include "instrument/ui/target_scan_commands.h"
#include "instrument/ui/target_scan_page.h"
#include "instrument/ui/tests/aim_scene.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/strings.h"
#include "platform/net/udp.h"
#include "platform/ui/application.h"
#include "platform/ui/command.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/testing/layout_check.h"
#include "pointcloud/cl3_header.h"
#include "pointcloud/cloud_set.h"
#include "pointcloud/point_record.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::ControlVisible;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::TypeText;

// The document template needs a view class; this one adds nothing, and as it is no CMovieView,
// IsViewOfKind does not take it for a live view.
class WindowsView : public platform::View {};

// Plays the program around the document. It answers from public fields that a test sets
// beforehand, records calls for checks afterwards, and passes instrument commands on to the real
// session.
class WindowsHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    // Answers at once with a fixed name, so no test has to reply to a name dialog.
    bool AskNewModelName(std::string& name) override {
        name = "Site";
        return true;
    }
    int GetCurrentMode() const override { return mode; }
    // As the program hands the commands to its session.
    int ConnectInstrument(CMensuraDoc& doc, bool connect) override {
        return CInstrumentSession::Get().ConnectInstrument(doc, connect);
    }
    // The scanner service commands are tried first and the session sees only what they decline.
    // UpdateInstrumentCommand keeps the same order, so a command is updated by the part that would
    // run it.
    bool RunInstrumentCommand(CMensuraDoc& doc, unsigned id) override {
        return RunScannerServiceCommand(doc, id) || CInstrumentSession::Get().RunCommand(id);
    }
    bool UpdateInstrumentCommand(CMensuraDoc&, unsigned id, platform::CmdUI& ui) override {
        return UpdateScannerServiceCommand(id, ui) ||
               CInstrumentSession::Get().UpdateCommand(id, mode, false, ui);
    }
    // The live view's template, in the tests that open it.
    platform::DocTemplate* GetViewTemplate(ViewKind kind) override {
        // Null until a test sets movie, and for the other view kinds in any case.
        return kind == ViewKind::Movie ? movie : nullptr;
    }
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
        return kind == ViewKind::Movie && dynamic_cast<const CMovieView*>(&view) != nullptr;
    }
    int GetCoordinateSystem() const override { return coordinateSystem; }
    // The index is the return value and the kind goes out through the parameter; both are -1 until
    // a test selects something.
    int GetSelectedWorkspaceItem(int& kind) const override {
        kind = selectedKind;
        return selectedIndex;
    }
    // The frame's instrument menus, as the connection puts them on the bar and takes them off.
    void AddInstrumentMenu(int which) override { menus.insert(which); }
    // Takes all menus off together. Since menus is a set, a menu added twice is still held once.
    void RemoveInstrumentMenus() override { menus.clear(); }
    bool RephotographImage(CMensuraDoc&, int index, bool tele) override {
        // Recorded before the session is asked, so a request that the session turns down is in the
        // list too.
        rephotographed.emplace_back(index, tele);
        return CInstrumentSession::Get().Rephotograph(index, tele);
    }
    std::vector<std::pair<int, bool>> rephotographed;
    // The Station bar's combo, the model view's mode and a shown instrument sheet.
    QWidget* FindToolbarCombo(unsigned toolbar, unsigned id) override {
        // Both ids must match; a request for a different combo gets null.
        if (toolbar != CMensuraDoc::kStationToolbar || id != CMensuraDoc::kIdStationCombo)
            return nullptr;
        if (!stationCombo)  // made once the application exists
            stationCombo = std::make_unique<QComboBox>();
        return stationCombo.get();
    }
    int GetModelViewMode(CMensuraDoc&) override { return viewMode; }
    QWidget* Get4400RXCtrlSheet(bool) override { return shownSheet; }
    // The camera view's pick as a test draws it (image pixels), while the view is in it.
    bool GetCameraViewPick(CMensuraDoc&, CPolyline& drawn, std::string& image,
                           double& perWindowPixel) override {
        // viewMode starts at 3, so a test must set 4 before its pick is handed over. Otherwise the
        // three outputs stay untouched.
        if (viewMode != 4)
            return false;
        drawn = pick;
        image = pickImage;
        perWindowPixel = pickScale;
        return true;
    }
    // Empties the drawn line and counts the call; the image name and the scale stay set.
    void ClearCameraViewPick(CMensuraDoc&) override {
        pick = CPolyline();
        ++pickClears;
    }
    CPolyline pick;
    std::string pickImage;
    double pickScale = 1.0;
    int pickClears = 0;
    std::unique_ptr<QComboBox> stationCombo;
    int viewMode = 3;
    QWidget* shownSheet = nullptr;
    std::set<int> menus;
    int selectedKind = -1, selectedIndex = -1;
    CModelSettings settings;
    std::string project;
    int mode = 470;
    int coordinateSystem = 0;
    platform::DocTemplate* movie = nullptr;
};

// The simulated instrument's clock. A steady clock never runs backwards when the system time is
// changed; its start is arbitrary, so only differences between two values mean something.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

CXYZ StationPoint(const std::string& name, double x, double y, double z) {
    CXYZ p(name, x, y, z);
    p.layer = "0";
    return p;
}

// A model with three points and the simulated instrument, which asks for "secret".
class InstrumentWindows : public platform::testing::UiTest {
protected:
    // Resources come first, because the dialogs are built from the registered templates. The
    // document follows once the host is in place, and the network settings are ready before a test
    // connects.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        // The folder is joined without a separator, so temp_dir() has to end in a slash.
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        // Installed before the document is opened and removed after it is destroyed, so the
        // document has a host for its whole life.
        SetModelHost(&host);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new WindowsView; });
        // Not owned here: the pointer is valid as long as models lives, which is why TearDown
        // clears it just before resetting models.
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
        doc->m_undoOff = 1;
        doc->m_points = {StationPoint("P1", 0, 0, 0), StationPoint("P2", 10, 0, 0),
                         StationPoint("P3", 0, 5, 1)};
        NetLinkSettings settings;
        // The simulator's own port takes the place of the default one, so the connection reaches
        // this test's simulator.
        settings.port = sim.port();
        SetNetLinkSettings(settings);
    }
    // Undoes SetUp in an order that matters. The session lets go first, while the document still
    // exists; the combo is a widget and must be deleted while the application is there; the host
    // is removed only after the document.
    void TearDown() override {
        CInstrumentSession::Get().Reset();
        host.stationCombo.reset();
        SetNetLinkSettings({});
        doc = nullptr;
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }

    // Device Connection: New makes Station01 (proposed, P1 occupied, P2 backsight), then
    // Connect to the simulator's address.
    void AnswerDeviceConnection() {
        // The two answers are nested. Clicking New inside the first opens the New Station dialog,
        // which takes the second answer before Click returns; only then is OK enabled. Both must
        // therefore be queued before Connect is run.
        responder().AnswerModal([](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "Device Connection");
            EXPECT_FALSE(ControlEnabled(d, platform::kIdOk)) << "no station yet";
            Click(d, CDeviceConnectDlg::kIdNew);
            EXPECT_TRUE(ControlEnabled(d, platform::kIdOk));
            EXPECT_EQ(ControlText(d, CDeviceConnectDlg::kIdStation), "Station01");
            TypeText(d, CDeviceConnectDlg::kIdAddress, "127.0.0.1");
            PressOk(d);
            return d.result();
        });
        responder().AnswerModal([](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "New Station");
            EXPECT_EQ(ControlText(d, CNewStationDlg::kIdName), "Station01");
            EXPECT_EQ(ControlText(d, CNewStationDlg::kIdOccupied), "P1(0)");
            EXPECT_EQ(ControlText(d, CNewStationDlg::kIdBacksight), "P2(0)");
            PressOk(d);
            return d.result();
        });
    }
    // The password dialog: `typed` (nullopt cancels); what the box showed is kept.
    void AnswerPassword(std::optional<std::string> typed) {
        // The lambda runs when the dialog opens, after this function has returned, so typed is
        // captured by value.
        responder().AnswerModal([this, typed](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "RT Password Input Dialog");
            auto* box = dynamic_cast<QLineEdit*>(
                platform::testing::FindControl(d, C4400RXCtrlPswd::kIdPassword));
            // EXPECT and not ASSERT: a failing ASSERT returns without a value, which this lambda
            // can't do. Hence the separate test for null below.
            EXPECT_NE(box, nullptr);
            if (box) {
                EXPECT_EQ(box->echoMode(), QLineEdit::Password);
                // Kept before anything is typed, so it is the text the dialog opened with, and it
                // is kept for a cancelled dialog as well.
                shownPasswords.push_back(box->text().toStdString());
            }
            if (!typed) {
                PressCancel(d);
                return d.result();
            }
            TypeText(d, C4400RXCtrlPswd::kIdPassword, *typed);
            PressOk(d);
            return d.result();
        });
    }
    // Looks through all the prompts recorded so far and removes none, so an earlier prompt with
    // the same text also counts.
    bool AnyPromptHolds(const std::string& text) {
        return std::any_of(responder().prompts().begin(), responder().prompts().end(),
                           [&](const platform::PromptRequest& r) {
                               return r.text.find(text) != std::string::npos;
                           });
    }
    std::vector<std::string> Commands() { return instrument.Commands(); }
    // The menu item's enabled flag and check mark as the document's update gives them.
    std::pair<bool, int> Menu(unsigned id) {
        // With a CmdUI the document only reports the command's state; Run passes null instead,
        // which carries the command out.
        platform::CmdUI ui(id);
        EXPECT_TRUE(doc->OnCmdMsg(id, &ui));
        return {ui.enabled(), ui.checked()};
    }
    // The result says whether the command was handled, not whether what it started succeeded.
    bool Run(unsigned id) { return doc->OnCmdMsg(id, nullptr); }

    WindowsHost host;
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
    station_sim::SimStation sim{station_sim::Config{"secret", 0x5A, {0x3C, 0xA5}}};
    // Declared after sim, which it is built on: members are made in this order and destroyed in
    // reverse, so the simulator outlives it.
    station_sim::SimInstrument instrument{sim, SteadyMs};
    std::vector<std::string> shownPasswords;
};

// Takes each test through the whole connection, so its body starts with the instrument connected
// and the Measurement page open.
class PointPage : public InstrumentWindows {
protected:
    using Page = C4400RXCtrlPagePM;
    void SetUp() override {
        InstrumentWindows::SetUp();
        // The answers are queued before Connect because its dialogs run inside that command. They
        // are used in the order they appear: Device Connection, New Station, then the password.
        AnswerDeviceConnection();
        AnswerPassword("secret");
        ASSERT_TRUE(Run(instrument_menu::kIdConnect));
        ASSERT_TRUE(Run(instrument_menu::kIdMeasurement));
        // Opening the Measurement page makes it the current tab. If another tab is current the
        // cast gives null, and the ASSERT below keeps the test body from running.
        page = dynamic_cast<Page*>(CInstrumentSession::Get().sheet().tabs()->currentWidget());
        ASSERT_NE(page, nullptr);
    }
    // Belongs to the session's sheet, so it must not be used once TearDown has reset the session.
    Page* page = nullptr;
};

}  // namespace
