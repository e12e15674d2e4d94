// The laser scanner's service dialogs: the range checks of the setting dialogs, the camera
// register list, the intensity monitor, the charts drawn against expected images, and the
// service commands run through their real dialogs against the simulated scanner.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "instrument/scanner/scan_service.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "instrument/ui/scanner_service_dlgs.h"
#include "instrument/ui/scanner_service_windows.h"
#include "instrument/ui/tests/fake_scanner_sheet.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_context.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"
#include "res/resources.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::TypeText;

// Each dialog here runs modally under a script: a test queues a lambda with the responder, then
// opens the dialog, and the lambda types, clicks and hands back the dialog's result. Scripts must
// be queued before the modal call and in the order the dialogs open. The derived fixture adds a
// connected simulated scanner, lent through a fake control sheet, and judges a command by the
// requests the simulator recorded. The charts need no dialog: they are painted into off-screen
// images and compared with stored pictures.
class ScannerServiceDialogs : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Parsing fills one set, and both the strings and the dialog templates are registered from
        // it, so the parse has to come first.
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
    }

    // Types `text` into `id`, presses OK and tells whether the dialog refused (it then
    // leaves with Cancel).
    template <class Dlg>
    bool Refuses(int id, const std::string& text) {
        // A new dialog for every call, so text typed for one boundary value cannot carry over to
        // the next.
        Dlg dialog;
        bool refused = false;
        // The lambda only runs inside DoModal below. It captures locals by reference, which holds
        // because DoModal returns before this function does.
        responder().AnswerModal([&](QDialog& d) {
            // Prompts accumulate over the whole test, so a refusal is recognised by growth of the
            // list, not by its being non-empty: with one prompt before OK and two after it, the
            // dialog refused.
            const std::size_t before = responder().prompts().size();
            TypeText(d, id, text);
            PressOk(d);
            refused = responder().prompts().size() > before;
            if (refused)
                PressCancel(d);
            return d.result();
        });
        const int result = dialog.DoModal();
        // Ties the two signs together: without a prompt the dialog must have closed with OK, so
        // one that stays open or cancels silently fails here.
        EXPECT_EQ(result == platform::kIdOk, !refused);
        return refused;
    }
};

TEST_F(ScannerServiceDialogs, FireFrequencyAndServoVelocityAreCheckedAgainstTheirRanges) {
    struct Case {
        const char* text;
        bool refused;
    };
    // The values sit directly on and beside both limits, which shows that 2000 and 35000
    // themselves are accepted.
    for (const Case& c :
         {Case{"1999", true}, Case{"2000", false}, Case{"35000", false}, Case{"35001", true}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Refuses<CLsFireFreqDlg>(CLsFireFreqDlg::kIdFrequency, c.text), c.refused);
    }
    // The last prompt belongs to 35001, the final case. This works only while the list of cases
    // ends with a refused value.
    EXPECT_EQ(responder().prompts().back().text, "Please enter an integer between 2000 and 35000.");
    for (const Case& c : {Case{"49999", true}, Case{"50000", false}, Case{"50000000", false},
                          Case{"50000001", true}}) {
        SCOPED_TRACE(c.text);
        // Refuses() creates its own dialog and leaves no chance to preset a second field, so its
        // steps are repeated here.
        CLSSetServoVelDlg dialog;
        // The elevation gets an acceptable value in advance, so the typed azimuth alone decides
        // whether OK is refused.
        dialog.m_nElevation = 60000;
        bool refused = false;
        responder().AnswerModal([&](QDialog& d) {
            const std::size_t before = responder().prompts().size();
            TypeText(d, CLSSetServoVelDlg::kIdAzimuth, c.text);
            PressOk(d);
            refused = responder().prompts().size() > before;
            if (refused)
                PressCancel(d);
            return d.result();
        });
        EXPECT_EQ(dialog.DoModal() == platform::kIdOk, !c.refused);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(ScannerServiceDialogs, CameraRegistersAreListedAddedAndDeleted) {
    CLSSetCamRegisterDlg dialog;
    // An entry is one string, address and value joined by a comma, the same form the Add button
    // builds from 16 and 255.
    dialog.SetRegisters({"1,2"});
    responder().AnswerModal([&](QDialog& d) {
        platform::ListBox list(platform::testing::FindControl(d, CLSSetCamRegisterDlg::kIdList));
        EXPECT_EQ(list.GetCount(), 1);
        TypeText(d, CLSSetCamRegisterDlg::kIdAddress, "16");
        TypeText(d, CLSSetCamRegisterDlg::kIdValue, "255");
        Click(d, CLSSetCamRegisterDlg::kIdAdd);
        Click(d, CLSSetCamRegisterDlg::kIdAdd);     // twice: both stay
        Click(d, CLSSetCamRegisterDlg::kIdDelete);  // nothing selected: nothing goes
        // One preset entry plus two added ones.
        EXPECT_EQ(list.GetCount(), 3);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dialog.DoModal(), platform::kIdOk);
    // New entries go to the end, and equal ones are neither merged nor sorted.
    EXPECT_EQ(dialog.GetRegisters(), (std::vector<std::string>{"1,2", "16,255", "16,255"}));

    // The same dialog object is opened again, so it starts from the three accepted entries.
    // Deleting row 0 and then all the rest empties the list on screen before Cancel.
    responder().AnswerModal([&](QDialog& d) {
        Choose(d, CLSSetCamRegisterDlg::kIdList, 0);
        Click(d, CLSSetCamRegisterDlg::kIdDelete);
        Click(d, CLSSetCamRegisterDlg::kIdDeleteAll);
        PressCancel(d);
        return d.result();
    });
    dialog.DoModal();
    // Cancel leaves the list as the last OK left it.
    EXPECT_EQ(dialog.GetRegisters().size(), 3u);
}

TEST_F(ScannerServiceDialogs, IntensityMonitorShowsANegativeIntensityWithAnEmptyBar) {
    scan_test::Rig rig;
    // Each sample takes three words, so n samples give 3n values; the third, -5, is the one the
    // monitor must show as the intensity.
    rig.sim.SetRawSamples([](int32_t, int32_t n) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < n; ++i)
            out.insert(out.end(), {1000, 900, -5});
        return out;
    });
    rig.Connect();
    CLsIntMonitorDlg dialog;
    dialog.SetScanner(&rig.comm);
    // Set before DoModal because opening the dialog sends it; the 40 comes back in the first
    // recorded request below.
    dialog.m_nHoldoff = 40;
    responder().AnswerModal([&](QDialog& d) {
        // The poll is called directly, so the reading does not depend on a real timer firing in
        // time.
        dialog.OnTimer(CLsIntMonitorDlg::kTimerPoll);
        EXPECT_EQ(ControlText(d, CLsIntMonitorDlg::kIdIntensity), "-5");
        platform::ProgressCtrl bar(platform::testing::FindControl(d, CLsIntMonitorDlg::kIdBar));
        // The text keeps the sign while the bar stays at its empty position.
        EXPECT_EQ(bar.GetPos(), 0);
        PressOk(d);
        return d.result();
    });
    dialog.DoModal();
    // The hold-off time was sent on opening and set back to 0 on closing.
    std::vector<std::vector<int32_t>> holdoffs;
    for (const auto& r : rig.sim.requests())
        if (r.command == 11)
            holdoffs.push_back(r.words);
    // Comparing the whole list checks the order and the number too: exactly one request with 40,
    // then one with 0.
    EXPECT_EQ(holdoffs, (std::vector<std::vector<int32_t>>{{10, 40}, {10, 0}}));
}

// A synthetic check: the return intensity falls from 5500 at attenuator 0 to 0 at 275, with
// a ripple.
std::vector<int> SyntheticIntensities() {
    // Holds 301 attenuator positions with 100 values each, 30100 in all; value i of position a is
    // at index a * 100 + i.
    std::vector<int> out;
    for (int a = 0; a <= 300; ++a)
        for (int i = 0; i < 100; ++i) {
            // At position 100 the base is 5500 - 2000 = 3500; from 275 on it is held at 0. The
            // ripple is added after this limit, so the last positions also give negative values,
            // down to nearly -120.
            const double base = std::max(0.0, 5500.0 - 20.0 * a);
            out.push_back(static_cast<int>(base + 120.0 * std::sin(i * 0.3)));
        }
    return out;
}

QImage DrawAttenChart(const scan_checks::CAttenChartView& view) {
    QImage image(460, 340, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    {
        // The inner block ends the device context before the image is returned, so nothing is
        // still painting on it when it is copied or compared.
        platform::DC dc(&image);
        const scan_checks::ChartRect rect{50, 10, 450, 310};
        CLsAttenIntensityCheckDlg::DrawChart(dc, rect, view, SyntheticIntensities());
    }
    return image;
}

TEST_F(ScannerServiceDialogs, AttenuatorChartAtZoomOneAndFour) {
    scan_checks::CAttenChartView view;
    platform::testing::ExpectImageIn("instrument/ui/tests/expected/", DrawAttenChart(view),
                                     "atten_chart_x1.png");
    // The same rectangle as in DrawAttenChart; the zoom must be set for the area the chart is then
    // drawn in.
    const scan_checks::ChartRect rect{50, 10, 450, 310};
    // Both calls act on one view, so the second starts from the state the first left.
    view.SetZoom(1, rect);
    view.SetZoom(2, rect);
    platform::testing::ExpectImageIn("instrument/ui/tests/expected/", DrawAttenChart(view),
                                     "atten_chart_x4.png");
}

TEST_F(ScannerServiceDialogs, IntensityRangeCharts) {
    // The intensity falls from 2400 to 88 and never reaches zero. The range swings at most 0.002
    // around 10, and the deviation grows as the signal weakens, from about 0.00013 to about
    // 0.0035.
    std::vector<scan_checks::RangePoint> points;
    for (int a = 0; a < 290; ++a) {
        const double intensity = 2400.0 - 8.0 * a;
        points.push_back({intensity, 10.0 + 0.002 * std::sin(intensity / 300.0),
                          0.004 * std::exp(-intensity / 700.0)});
    }
    scan_checks::RangeCheckResult result;
    // Both charts draw from the result, so it has to be filled from the points first.
    scan_checks::FinishRangeCheck(points, result);
    QImage image(460, 500, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    {
        // The two charts share one canvas, at heights 10 to 230 and 260 to 480, so a single
        // expected image covers both.
        platform::DC dc(&image);
        CLsRngChkDlg::DrawRangeChart(dc, {60, 10, 450, 230}, result);
        CLsRngChkDlg::DrawDeviationChart(dc, {60, 260, 450, 480}, result);
    }
    platform::testing::ExpectImageIn("instrument/ui/tests/expected/", image, "range_charts.png");
}

// The commands through their real dialogs, on a scanner lent as the control sheet does.
class ScannerServiceCommands : public ScannerServiceDialogs {
protected:
    // The base registers the dialog templates the commands need; the scanner is connected before
    // the sheet lends it out.
    void SetUp() override {
        ScannerServiceDialogs::SetUp();
        rig_.Connect();
        sheet_.emplace(&rig_.comm);
    }
    void TearDown() override {
        // The sheet holds a pointer to the rig's scanner control, so it goes first.
        sheet_.reset();
        ScannerServiceDialogs::TearDown();
    }
    // Declared before the sheet and therefore destroyed after it, so the lent pointer stays valid
    // even if TearDown were skipped.
    scan_test::Rig rig_;
    std::optional<instrument_ui_test::FakeScannerSheet> sheet_;
    CMensuraDoc doc_{CModelSettings{}};
};

TEST_F(ScannerServiceCommands, DistanceOffsetTypedInMetresReachesTheScannerRounded) {
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Distance Offset");
        // Checks sign and rounding at once: this small value must arrive as the single word -1,
        // not drop to 0 or lose its sign.
        TypeText(d, CLSDistOffsetDlg::kIdOffset, "-0.00005");
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(RunScannerServiceCommand(doc_, scan_service::kIdSetDistanceOffset));
    std::vector<std::vector<int32_t>> sets;
    for (const auto& r : rig_.sim.requests())
        if (r.command == 59)
            sets.push_back(r.words);
    EXPECT_EQ(sets, (std::vector<std::vector<int32_t>>{{-1}}));
    EXPECT_TRUE(responder().AllAnswersUsed());
}

// Set Angle, Set Mirror Angle, Set Zoom and Set Attenuator: each dialog comes preset from
// the scanner, and what is typed or chosen reaches the scanner exactly as the control's own
// call with those values sends it.
TEST_F(ScannerServiceCommands, SetDialogsSendWhatTheUserEntered) {
    // `enter` plays the user and `direct` makes the control's own call with the same values, so
    // the expected request words need not be spelled out.
    struct Case {
        unsigned id;
        const char* title;
        std::function<void(QDialog&)> enter;
        std::function<int(CScanComm&)> direct;
    };
    // The first two dialogs share a title, so only the sent words tell them apart: one must match
    // SetAnglesWrapped, the other SetAngles. The zoom radios have consecutive ids, so kIdPosition0
    // + 3 corresponds to step zoom 3.
    const std::vector<Case> cases = {
        {scan_service::kIdSetAngle, "Scanner - Set Angle",
         [](QDialog& d) {
             TypeText(d, CScnSetAngle::kIdHorizontal, "12.5");
             TypeText(d, CScnSetAngle::kIdVertical, "80.25");
         },
         [](CScanComm& s) { return s.SetAnglesWrapped(12.5, 80.25); }},
        {scan_service::kIdSetMirrorAngle, "Scanner - Set Angle",
         [](QDialog& d) {
             TypeText(d, CScnSetAngle::kIdHorizontal, "200");
             TypeText(d, CScnSetAngle::kIdVertical, "-30.5");
         },
         [](CScanComm& s) { return s.SetAngles(200, -30.5); }},
        {scan_service::kIdSetZoom, "Scanner - Set Step Zoom",
         [](QDialog& d) { Click(d, CScnSetZoom::kIdPosition0 + 3); },
         [](CScanComm& s) { return s.SetStepZoom(3); }},
        {scan_service::kIdSetAttenuator, "Scanner - Set Attenuator Level",
         [](QDialog& d) { TypeText(d, CScnSetAttenDlg::kIdAttenuator, "120"); },
         [](CScanComm& s) { return s.SetRecvAtten(120); }},
    };
    // Keeps only commands 7 and 13, so other traffic, such as reads made to preset a dialog, does
    // not disturb the comparison. The requests are copied, so they survive ClearRequests().
    auto turns = [this] {
        std::vector<scanner_sim::Request> out;
        for (const auto& r : rig_.sim.requests())
            if (r.command == 7 || r.command == 13)
                out.push_back(r);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        rig_.sim.ClearRequests();
        std::string title;
        responder().AnswerModal([&](QDialog& d) {
            title = d.windowTitle().toStdString();
            c.enter(d);
            PressOk(d);
            return d.result();
        });
        ASSERT_TRUE(RunScannerServiceCommand(doc_, c.id));
        EXPECT_EQ(title, c.title);
        const auto sent = turns();
        // Without this, two empty lists would count as a match.
        ASSERT_FALSE(sent.empty()) << "nothing was set";
        rig_.sim.ClearRequests();
        // The scanner has already received these values from the dialog, so the comparison relies
        // on the call sending its requests again even when nothing changes.
        ASSERT_EQ(c.direct(rig_.comm), 1);
        const auto expected = turns();
        // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
        ASSERT_EQ(sent.size(), expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].command, expected[i].command);
            EXPECT_EQ(sent[i].words, expected[i].words);
        }
    }
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_TRUE(rig_.Shown().empty());
}

// The dialogs open preset with what the scanner holds: the angles rounded to 4 decimals,
// the step zoom's radio and the attenuator position.
TEST_F(ScannerServiceCommands, SetDialogsArePresetFromTheScanner) {
    double h = 0, v = 0;
    // The reference values are read from the scanner before any dialog opens.
    ASSERT_EQ(rig_.comm.GetAnglesWrapped(h, v), 1);
    int32_t zoom = -1, attenuator = -1;
    ASSERT_EQ(SCN_ShutterQuery(rig_.comm.m_hScanner, 48, 0, &zoom), 0);
    ASSERT_EQ(SCN_ShutterQuery(rig_.comm.m_hScanner, 51, 0, &attenuator), 0);
    std::vector<std::string> seen;
    // Three scripts are queued together and used up in the order of the ids run below: angle,
    // zoom, attenuator. They add 2 + 1 + 1 = 4 entries to `seen`.
    responder().AnswerModal([&](QDialog& d) {
        seen.push_back(ControlText(d, CScnSetAngle::kIdHorizontal));
        seen.push_back(ControlText(d, CScnSetAngle::kIdVertical));
        PressCancel(d);
        return d.result();
    });
    responder().AnswerModal([&](QDialog& d) {
        // This text remains when none of the six radios is checked.
        std::string chosen = "zoom none";
        for (int i = 0; i < 6; ++i)
            if (platform::Dialog* dlg = dynamic_cast<platform::Dialog*>(&d);
                dlg && dlg->IsDlgButtonChecked(CScnSetZoom::kIdPosition0 + i))
                chosen = "zoom " + std::to_string(i);
        seen.push_back(chosen);
        PressCancel(d);
        return d.result();
    });
    responder().AnswerModal([&](QDialog& d) {
        seen.push_back(ControlText(d, CScnSetAttenDlg::kIdAttenuator));
        PressCancel(d);
        return d.result();
    });
    for (unsigned id :
         {scan_service::kIdSetAngle, scan_service::kIdSetZoom, scan_service::kIdSetAttenuator})
        RunScannerServiceCommand(doc_, id);
    ASSERT_EQ(seen.size(), 4u);
    // The shown text is turned back into a number, so trailing zeros make no difference.
    EXPECT_DOUBLE_EQ(std::stod(seen[0]), scan_service::RoundAngle4(h));
    EXPECT_DOUBLE_EQ(std::stod(seen[1]), scan_service::RoundAngle4(v));
    EXPECT_EQ(seen[2], zoom >= 0 && zoom <= 5 ? "zoom " + std::to_string(zoom) : "zoom none");
    EXPECT_EQ(seen[3], std::to_string(attenuator));

    // A step zoom outside the six positions leaves no radio chosen: OK then sets nothing.
    ASSERT_TRUE(zoom < 0 || zoom > 5) << "the simulator's zoom is one of the positions";
    rig_.sim.ClearRequests();
    responder().AnswerModal([](QDialog& d) {
        PressOk(d);
        return d.result();
    });
    RunScannerServiceCommand(doc_, scan_service::kIdSetZoom);
    for (const auto& r : rig_.sim.requests())
        EXPECT_NE(r.command, 13) << "a zoom position was sent";
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ScannerServiceCommands, CancellingADialogSendsNothing) {
    for (unsigned id : {scan_service::kIdSetDistanceOffset, scan_service::kIdLaserOnOff,
                        scan_service::kIdSetServoVelocity, scan_service::kIdTiltCorrection}) {
        rig_.sim.ClearRequests();
        responder().AnswerModal([](QDialog& d) {
            PressCancel(d);
            return d.result();
        });
        RunScannerServiceCommand(doc_, id);
        // After Cancel only these three command numbers are tolerated; any other fails and its
        // number is printed.
        for (const auto& r : rig_.sim.requests())
            EXPECT_TRUE(r.command == 60 || r.command == 52 || r.command == 17) << r.command;
    }
}

TEST_F(ScannerServiceCommands, EnabledOnlyWhileTheScannerIsConnectedAndIdle) {
    // Records the last Enable call. The object is reused, so after the first check it holds true,
    // and the scanning check passes only if the update really switches it off.
    struct Ui : platform::CmdUI {
        Ui() : CmdUI(0) {}
        bool enabled = false;
        void Enable(bool on) override { enabled = on; }
    } ui;
    EXPECT_TRUE(UpdateScannerServiceCommand(scan_service::kIdVersionInformation, ui));
    EXPECT_TRUE(ui.enabled);
    rig_.comm.m_bScanning = 1;
    UpdateScannerServiceCommand(scan_service::kIdVersionInformation, ui);
    EXPECT_FALSE(ui.enabled);
    // Scanning is cleared before the status changes, so each condition is seen to disable the
    // command on its own.
    rig_.comm.m_bScanning = 0;
    rig_.comm.m_nStatus = SCN_STATUS_CALIBRATING;
    UpdateScannerServiceCommand(scan_service::kIdVersionInformation, ui);
    EXPECT_FALSE(ui.enabled);
    // The return value tells whether the id belongs to the service commands, apart from whether it
    // is enabled.
    EXPECT_FALSE(UpdateScannerServiceCommand(33784, ui));
    // With the sheet gone no scanner is lent, and the command must be disabled. TearDown resets
    // the optional again, which does nothing when it is empty.
    sheet_.reset();
    UpdateScannerServiceCommand(scan_service::kIdVersionInformation, ui);
    EXPECT_FALSE(ui.enabled);
}

}  // namespace
