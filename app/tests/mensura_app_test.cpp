// The application object started on a temporary profile: the language file or its absence,
// settings kept across a restart, the image views' status bar, the model file from the
// command line, the refused second instance and the command filter.
#include <QDialog>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

#include "app/mensura_app.h"
#include "platform/base/strings.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"
#include "views/image/image_view.h"
#include "workspace/history/history.h"

namespace {

using platform::testing::UiTest;

// Runs the application object against the fixture's temporary folder and checks its menus,
// settings, prompts and status bar. Most tests queue the answers to the start dialogs, call Start,
// assert on the started flag and finish with Stop. A restart is played by stopping one object and
// starting another on the same folder, so only what was saved carries over. The command filter
// test needs no start and builds the object directly.
class MensuraAppTest : public UiTest {
protected:
    // The folders and arguments are set before InitInstance, which already uses them to find the
    // language file and the model. The object is returned even when InitInstance fails, so callers
    // must look at started. Names are appended straight to temp_dir(), which therefore has to end
    // in a separator.
    std::unique_ptr<CMensuraApp> Start(std::vector<std::string> args = {}) {
        auto app = std::make_unique<CMensuraApp>();
        app->m_programFolder = temp_dir();
        app->m_documentsFolder = temp_dir() + "docs";
        app->set_arguments(std::move(args));
        started = app->InitInstance();
        return app;
    }
    // A clean profile asks the coordinate system and the unit at start; both presets
    // are taken.
    void AcceptStartQuestions() {
        // Call this before Start: the dialogs open inside InitInstance, so their answers must
        // already be queued.
        for (int i = 0; i < 2; ++i)
            responder().AnswerModal([](QDialog& d) {
                platform::testing::PressOk(d);
                return d.result();
            });
    }
    // Taking the pointer by reference leaves the caller's own pointer null, so the object is
    // really gone before the next Start.
    void Stop(std::unique_ptr<CMensuraApp>& app) {
        app->ExitInstance();
        app.reset();
    }
    static std::vector<std::string> MenuTitles(CMensuraApp& app) {
        std::vector<std::string> out;
        for (QAction* a : app.m_mainFrame->GetMenuBar()->actions())
            out.push_back(a->text().toStdString());
        return out;
    }
    // Holds the result of the latest Start only; each call overwrites it.
    bool started = false;
};

TEST_F(MensuraAppTest, MissingLanguageFileShowsMessageAndStartsUntranslated) {
    AcceptStartQuestions();
    auto app = Start();
    ASSERT_TRUE(started);
    ASSERT_GE(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "'" + temp_dir() + "SceneWeaver.lng'\nCannot open file.");
    EXPECT_EQ(MenuTitles(*app)[0], "File(&F)");
    EXPECT_EQ(app->m_mainFrame->windowTitle().toStdString(), "Kestra Scene Weaver Std");
    EXPECT_TRUE(app->m_mainFrame->isMaximized());
    EXPECT_TRUE(app->doc_manager().GetDocuments().empty());
    EXPECT_EQ(app->m_reservedLayerNames.size(), 6u);
    EXPECT_EQ(app->m_reservedLayerNames[5], "TiePoint");
    Stop(app);
}

TEST_F(MensuraAppTest, LanguageFileTranslatesMenusAndStrings) {
    // Entries are pairs of bracketed lines, the original text first and its translation on the
    // next line.
    testsupport::WriteFileBytes(
        temp_dir() + "SceneWeaver.lng",
        "[File(&F)]\r\n[Datei(&D)]\r\n[Exit(&X)]\r\n[Beenden(&B)]\r\n"
        "[TiePoint]\r\n[Verknuepfung]\r\n[Kestra Scene Weaver]\r\n[Kestra Szene]\r\n");
    AcceptStartQuestions();
    auto app = Start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(responder().prompts().empty());
    auto titles = MenuTitles(*app);
    EXPECT_EQ(titles[0], "Datei(&D)");
    EXPECT_EQ(titles[3], "Settings(&S)");  // no entry: unchanged
    QMenu* file = app->m_mainFrame->GetMenuBar()->actions()[0]->menu();
    EXPECT_EQ(file->actions().back()->text().toStdString(), "Beenden(&B)");
    EXPECT_EQ(app->m_reservedLayerNames[5], "Verknuepfung");
    // The edition suffix is added after translation: "Kestra Scene Weaver" becomes "Kestra Szene",
    // then " Std" follows.
    EXPECT_EQ(app->GetProductTitle(), "Kestra Szene Std");
    Stop(app);
}

TEST_F(MensuraAppTest, SettingsSurviveARestartThroughTheProfile) {
    AcceptStartQuestions();
    auto app = Start();
    ASSERT_TRUE(started);
    EXPECT_EQ(app->m_settings.coordinateSystem, 0);  // unset at first start
    EXPECT_EQ(app->m_settings.projectDirectory, temp_dir() + "docs/SceneWeaver Projects/");
    app->m_settings.unit = 4;
    app->m_settings.camera = "D800";
    app->m_settings.autoSave = 1;
    app->m_settings.undoRedoLimitNumber = 7;
    EXPECT_EQ(CHistoryUndo().GetLimit(), 7);  // new histories follow the setting
    app->SaveSettings();
    EXPECT_EQ(app->profile_path(), temp_dir() + "config/Kestra/Scene Weaver.ini");
    Stop(app);
    // No start answers are queued this time, because the profile saved above already holds the
    // coordinate system and unit.
    auto again = Start();
    ASSERT_TRUE(started);
    EXPECT_EQ(again->m_settings.unit, 4);
    // The test never sets the name; it has to follow from unit 4 during the restart.
    EXPECT_EQ(again->m_settings.unitName, "in");
    EXPECT_EQ(again->m_settings.camera, "D800");
    EXPECT_EQ(again->m_settings.autoSave, 1);
    EXPECT_EQ(again->m_settings.undoRedoLimitNumber, 7);
    Stop(again);
    EXPECT_EQ(CHistoryUndo().GetLimit(), 5);  // no application object
}

// The image views draw with the settings' colours and fonts and write their zoom
// read-outs into the main frame's status bar.
TEST_F(MensuraAppTest, ImageViewsTakeTheSettingsAndWriteTheStatusBar) {
    AcceptStartQuestions();
    auto app = Start();
    ASSERT_TRUE(started);
    app->m_settings.colors[3] = platform::Rgb(12, 34, 56);
    // A negative lfHeight is a character height in pixels: at 96 dpi, 16 * 72 / 96 gives the 12
    // points expected below.
    app->m_settings.fonts[1].lfHeight = -16;  // 12 points on the screen
    app->m_settings.fontColors[1] = platform::Rgb(200, 0, 0);
    app->SaveSettings();
    Stop(app);
    auto again = Start();
    ASSERT_TRUE(started);
    EXPECT_EQ(CImageView::Settings().measuringMark, platform::Rgb(12, 34, 56));
    EXPECT_EQ(CImageView::Settings().pointNameFont.height, 12);
    EXPECT_EQ(CImageView::Settings().pointNameColor, platform::Rgb(200, 0, 0));
    platform::MdiChildFrame frame;
    // The view is handed to the frame as its Qt parent, which deletes it, so the test does not.
    auto* view = new CImageView;
    view->setParent(&frame);
    frame.SetActiveView(view);
    view->UpdateZoomPanes();
    std::string full, zoom;
    view->GetZoomTexts(full, zoom);
    // Without this check, the pane comparison below would also pass if both texts were empty.
    EXPECT_FALSE(full.empty());
    EXPECT_EQ(again->m_mainFrame->GetPaneText(1), full);
    EXPECT_EQ(again->m_mainFrame->GetPaneText(2), zoom);
    Stop(again);
}

TEST_F(MensuraAppTest, CommandLineModelFileIsOpenedAndSecondInstanceRefused) {
    AcceptStartQuestions();
    // The model is looked for where the program was started; one that cannot be opened
    // is reported and the program runs on.
    const std::string expected =
        "'" + (std::filesystem::current_path() / "model.SWM").string() + "'\nCannot open file.";
    auto swm = Start({"model.SWM"});
    EXPECT_TRUE(started);
    bool reported = false;
    // All prompts are searched because the missing language file is reported during the same
    // start.
    for (const auto& prompt : responder().prompts())
        reported = reported || prompt.text == expected;
    EXPECT_TRUE(reported);
    // The first object must still be alive here, as its presence is what makes InitInstance
    // refuse.
    auto second = Start();
    EXPECT_FALSE(started);
    // A refused instance is just destroyed; ExitInstance is called only for the one that started.
    second.reset();
    Stop(swm);
}

TEST_F(MensuraAppTest, CommandAvailabilityAndAcceleratorFilter) {
    CMensuraApp app;
    EXPECT_FALSE(app.IsCommandAvailable(app_cmd::kSaveProject));
    EXPECT_FALSE(app.IsCommandAvailable(app_cmd::kJapaneseOnly[0]));
    EXPECT_TRUE(app.IsCommandAvailable(app_cmd::kNewProject));
    app.m_systemLanguageName = "Japanese";
    EXPECT_TRUE(app.IsCommandAvailable(app_cmd::kJapaneseOnly[0]));
    std::optional<std::vector<platform::Accelerator>> table =
        std::vector<platform::Accelerator>{{"Ctrl+S", app_cmd::kSaveProject},
                                           {"Ctrl+N", app_cmd::kNewProject},
                                           {"F5", frame_cmd::kStereoMode}};
    // The result is the number of entries removed: of three, Ctrl+S and F5 go and one stays.
    EXPECT_EQ(app.FilterAccelerators(table), 2);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 1u);
    std::optional<std::vector<platform::Accelerator>> gone =
        std::vector<platform::Accelerator>{{"Ctrl+S", app_cmd::kSaveProject}};
    EXPECT_EQ(app.FilterAccelerators(gone), 1);
    // When the last entry is removed the optional itself is emptied, rather than left holding an
    // empty vector.
    EXPECT_FALSE(gone);
    std::optional<std::vector<platform::Accelerator>> none;
    EXPECT_EQ(app.FilterAccelerators(none), 0);
}

}  // namespace
