// The settings dialogs driven through their controls: the first start's questions, the radio
// each choice dialog stores, cancel keeping the value, and the auto-save interval check.
#include <QDialog>
#include <QSpinBox>

#include "app/mensura_app.h"
#include "app/settings_questions.h"
#include "dialogs/settings_dlgs.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::kIdCancel;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::PressOk;
using platform::testing::Tick;
using platform::testing::TypeText;
using platform::testing::UiTest;

// The tests run a real CMensuraApp on a temporary folder and work its modal dialogs through
// handlers queued beforehand. A modal call does not return until its dialog closes, so each answer
// has to be queued before the call that opens the dialog. Start brings the program up, with
// whatever questions it asks, and Stop shuts it down. A second Start in the same test uses the
// same folder, which shows what was really stored and not merely held in memory.
bool Checked(QDialog& d, int id) {
    return static_cast<platform::Dialog&>(d).IsDlgButtonChecked(id) != 0;
}

class SettingsDialogsTest : public UiTest {
protected:
    // The folders must be set before InitInstance, which already opens dialogs and reads files
    // from them. A test that expects start questions has to queue its answers before calling this.
    std::unique_ptr<CMensuraApp> Start() {
        auto app = std::make_unique<CMensuraApp>();
        app->m_programFolder = temp_dir();
        app->m_documentsFolder = temp_dir() + "docs";
        EXPECT_TRUE(app->InitInstance());
        return app;
    }
    // Takes the caller's pointer by reference and empties it, so the old program is gone before a
    // test starts another on the same folder. ExitInstance has to run while the object still
    // exists.
    static void Stop(std::unique_ptr<CMensuraApp>& app) {
        app->ExitInstance();
        app.reset();
    }
    // Answers the next dialog: checks its title, clicks `id` and presses OK (or Cancel).
    void Answer(const std::string& title, int id, bool ok = true) {
        // The handler runs after Answer has returned, so it captures copies; a reference to
        // `title` would dangle by then.
        responder().AnswerModal([title, id, ok](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), title);
            Click(d, id);
            if (ok)
                PressOk(d);
            else
                Click(d, kIdCancel);
            return d.result();
        });
    }
};

TEST_F(SettingsDialogsTest, FirstStartAsksCoordinateSystemThenUnitAndNextStartAsksNothing) {
    // Each bracketed English text is followed by its translation, and the outer brackets are not
    // part of the text: "[[ Zoll ]]" appears in the dialog as "[ Zoll ]". The coordinate system
    // title has no entry here and stays English.
    testsupport::WriteFileBytes(temp_dir() + "SceneWeaver.lng",
                                "[Unit Setting]\r\n[Einheit]\r\n[[ in ]]\r\n[[ Zoll ]]\r\n");
    Answer("Coordinate System Setting", CSetSysAxisDlg::kIdSurveying);
    // Written out instead of using Answer because the translated label and the preset radio must
    // be checked before the click changes them.
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Einheit");
        EXPECT_EQ(ControlText(d, CSetUnitDlg::kIdInch), "[ Zoll ]");
        EXPECT_TRUE(Checked(d, CSetUnitDlg::kIdMetre));  // preset: the unset unit became metres
        Click(d, CSetUnitDlg::kIdInch);
        PressOk(d);
        return d.result();
    });
    auto app = Start();
    EXPECT_EQ(responder().modal_titles(),
              (std::vector<std::string>{"Coordinate System Setting", "Einheit"}));
    EXPECT_EQ(app->m_settings.coordinateSystem, 1);
    EXPECT_EQ(app->m_settings.unit, 4);
    // The stored name is "in" although the radio was labelled "Zoll": translation touches what is
    // displayed, not the setting.
    EXPECT_EQ(app->m_settings.unitName, "in");
    // The vertical angle is not among the start questions, so it stays at -1, its unset value.
    EXPECT_EQ(app->m_settings.zenithType, -1);
    Stop(app);

    // Every start value set: no dialog at all (an unexpected one fails the test).
    auto again = Start();
    // The responder's list runs on across both starts, so a size of 2 means that the second start
    // added no title.
    EXPECT_EQ(responder().modal_titles().size(), 2u);
    EXPECT_EQ(again->m_settings.coordinateSystem, 1);
    EXPECT_EQ(again->m_settings.unit, 4);
    EXPECT_EQ(again->m_settings.unitName, "in");
    Stop(again);
}

TEST_F(SettingsDialogsTest, CancelledStartQuestionsAreAskedAgainNextStart) {
    // The second round finds what the first left behind. Had a cancelled answer been stored at any
    // point, including in ExitInstance, fewer than four dialogs would be counted at the end.
    for (int start = 0; start < 2; ++start) {
        Answer("Coordinate System Setting", CSetSysAxisDlg::kIdSurveying, false);
        Answer("Unit Setting", CSetUnitDlg::kIdMillimetre, false);
        auto app = Start();
        EXPECT_EQ(app->m_settings.coordinateSystem, 0);
        EXPECT_EQ(app->m_settings.unit, 0);
        // In memory the unset value has become 0, but the profile still returns the default of -1
        // passed here. That difference is what makes the next start ask again.
        EXPECT_EQ(app->GetProfileInt("System", "CoordinateSystem", -1), -1);
        EXPECT_EQ(app->GetProfileInt("System", "Unit", -1), -1);
        Stop(app);
    }
    EXPECT_EQ(responder().modal_titles().size(), 4u);
}

TEST_F(SettingsDialogsTest, EachChoiceDialogStoresItsRadioAndCancelKeepsTheValue) {
    // One row per dialog: the method that opens it, the setting it fills through a member pointer,
    // and the radio to pick with the number it must store.
    struct Case {
        std::string title;
        ChoiceResult (CMensuraApp::*choose)();
        int AppSettings::*member;
        int preset_radio;  // the radio of value 0
        int radio;
        int value;
        const char* key;
    };
    const Case cases[] = {
        {"Coordinate System Setting", &CMensuraApp::ChooseCoordinateSystem,
         &AppSettings::coordinateSystem, CSetSysAxisDlg::kIdMathematical,
         CSetSysAxisDlg::kIdSurveying, 1, "CoordinateSystem"},
        {"Unit Setting", &CMensuraApp::ChooseUnit, &AppSettings::unit, CSetUnitDlg::kIdMetre,
         CSetUnitDlg::kIdSurveyFoot, 3, "Unit"},
        {"Vertical Angle Setting", &CMensuraApp::ChooseZenithType, &AppSettings::zenithType,
         CSetZenithDlg::kIdZenith, CSetZenithDlg::kIdHorizon, 1, "ZenithType"},
    };
    // Start asks these two questions before the loop can run, so they need answers even though the
    // loop resets both values.
    Answer("Coordinate System Setting", CSetSysAxisDlg::kIdMathematical);
    Answer("Unit Setting", CSetUnitDlg::kIdMetre);
    auto app = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Gives every row the same starting point; the vertical angle would otherwise still be -1
        // here, with no matching preset radio to check.
        app->m_settings.*c.member = 0;
        // Clicks the other radio and then cancels, so a dialog that wrote to the setting on the
        // click would be caught.
        Answer(c.title, c.radio, false);
        EXPECT_EQ((*app.*c.choose)(), ChoiceResult::Cancelled);
        EXPECT_EQ(app->m_settings.*c.member, 0);
        responder().AnswerModal([&c](QDialog& d) {
            // The radio for 0 must be checked again: the dialog is filled from the setting, not
            // from the click that was cancelled just before.
            EXPECT_TRUE(Checked(d, c.preset_radio));
            Click(d, c.radio);
            PressOk(d);
            return d.result();
        });
        EXPECT_EQ((*app.*c.choose)(), ChoiceResult::Changed);
        EXPECT_EQ(app->m_settings.*c.member, c.value);
        // Read while the program is still running, so the choice reaches the profile at once and
        // does not wait for ExitInstance.
        EXPECT_EQ(app->GetProfileInt("System", c.key, -1), c.value);
    }
    // No row sets the name itself; it follows from the chosen unit, 3.
    EXPECT_EQ(app->m_settings.unitName, "ft");
    Stop(app);

    auto again = Start();
    for (const Case& c : cases)
        EXPECT_EQ(again->m_settings.*c.member, c.value) << c.title;
    EXPECT_EQ(again->m_settings.unitName, "ft");
    Stop(again);
}

TEST_F(SettingsDialogsTest, VerticalAngleIsAskedBeforeAnInstrumentSessionOnlyWhileUnset) {
    Answer("Coordinate System Setting", CSetSysAxisDlg::kIdMathematical);
    Answer("Unit Setting", CSetUnitDlg::kIdMetre);
    auto app = Start();
    // Queued only after Start, because starting does not ask for the vertical angle.
    Answer("Vertical Angle Setting", CSetZenithDlg::kIdHorizon);
    EXPECT_EQ(app->AskZenithTypeIfUnset(), ChoiceResult::Changed);
    // Cancelled is also the result when no dialog was needed, so a caller cannot take it to mean
    // that the angle is still unset.
    EXPECT_EQ(app->AskZenithTypeIfUnset(), ChoiceResult::Cancelled);  // set: no dialog
    EXPECT_EQ(app->m_settings.zenithType, 1);
    // Two start questions and one angle question; the second call added none.
    EXPECT_EQ(responder().modal_titles().size(), 3u);
    Stop(app);
}

TEST_F(SettingsDialogsTest, AutoSaveDialogChecksTheIntervalAndStartsTheTimer) {
    Answer("Coordinate System Setting", CSetSysAxisDlg::kIdMathematical);
    Answer("Unit Setting", CSetUnitDlg::kIdMetre);
    auto app = Start();
    app->m_settings.autoSave = 0;
    // 500 lies outside 1 to 120, so the dialog must show 5 instead.
    app->m_settings.autoSaveTime = 500;
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Auto Save Setting");
        EXPECT_EQ(ControlText(d, CSetAutoSaveDlg::kIdMinutesEdit), "5");  // out of range preset
        EXPECT_FALSE(ControlEnabled(d, CSetAutoSaveDlg::kIdMinutesEdit));
        EXPECT_FALSE(ControlEnabled(d, CSetAutoSaveDlg::kIdMinutesSpin));
        // The controls must follow the tick at once, while the dialog is still open.
        Tick(d, CSetAutoSaveDlg::kIdAutoSaveCheck, true);
        EXPECT_TRUE(ControlEnabled(d, CSetAutoSaveDlg::kIdMinutesEdit));
        EXPECT_TRUE(ControlEnabled(d, CSetAutoSaveDlg::kIdMinutesSpin));
        // The spin control and the edit field are coupled: setting one to 17 must show 17 in the
        // other.
        qobject_cast<QSpinBox*>(FindControl(d, CSetAutoSaveDlg::kIdMinutesSpin))->setValue(17);
        EXPECT_EQ(ControlText(d, CSetAutoSaveDlg::kIdMinutesEdit), "17");
        // 121 and 0 are the nearest values outside the range on either side; the empty text is no
        // number at all.
        for (const char* bad : {"121", "0", ""}) {
            SCOPED_TRACE(bad);
            size_t before = responder().prompts().size();
            TypeText(d, CSetAutoSaveDlg::kIdMinutesEdit, bad);
            PressOk(d);
            // A refused OK gives one message and leaves the dialog open, so the next value can be
            // typed into the same dialog.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(responder().prompts().size(), before + 1);
            // A failed EXPECT does not end the test, so this keeps back() from reading an empty
            // list or an older message.
            if (responder().prompts().size() > before) {
                EXPECT_EQ(responder().prompts().back().text,
                          "Please input the numbers from 1 to 120.");
            }
        }
        TypeText(d, CSetAutoSaveDlg::kIdMinutesEdit, "30");
        PressOk(d);
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    AutoSaveOutcome out = app->ChooseAutoSave();
    EXPECT_TRUE(out.accepted);
    // Auto-save went from 0 to 1, so the caller is told to start the timer.
    EXPECT_EQ(out.timer, AutoSaveTimerChange::Start);
    EXPECT_EQ(app->m_settings.autoSave, 1);
    EXPECT_EQ(app->m_settings.autoSaveTime, 30);

    // Switched off, the interval is still checked; Cancel changes nothing.
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(ControlText(d, CSetAutoSaveDlg::kIdMinutesEdit), "30");
        Tick(d, CSetAutoSaveDlg::kIdAutoSaveCheck, false);
        EXPECT_FALSE(ControlEnabled(d, CSetAutoSaveDlg::kIdMinutesEdit));
        PressOk(d);
        return d.result();
    });
    // The change from 1 to 0 asks for the timer to be stopped.
    EXPECT_EQ(app->ChooseAutoSave().timer, AutoSaveTimerChange::Stop);
    responder().AnswerModal([&](QDialog& d) {
        Tick(d, CSetAutoSaveDlg::kIdAutoSaveCheck, true);
        Click(d, kIdCancel);
        return d.result();
    });
    EXPECT_FALSE(app->ChooseAutoSave().accepted);
    EXPECT_EQ(app->m_settings.autoSave, 0);
    Stop(app);

    auto again = Start();
    EXPECT_EQ(again->m_settings.autoSave, 0);
    // The 30 minutes survive although auto-save is off, ready for when it is switched on again.
    EXPECT_EQ(again->m_settings.autoSaveTime, 30);
    Stop(again);
}

}  // namespace
