// SceneWeaver end to end with the home folder, the program folder and the projects under
// names in Japanese and with accents: the program starts, stores and reads its settings,
// and the Qt file and folder dialogs give back paths that open. Runs on the X display
// when there is one (test.sh runs the suite under Xvfb), offscreen otherwise.
#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/mensura_app.h"
#include "platform/base/file.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::UiTest;

// "測量 Jürgen" (survey Jürgen), "プログラム Çà" (program), "現場 表" (site, table: the CP932
// trail byte of "表" is a backslash), "測点 Øre.txt" (station).
const std::string kHome = "\xE6\xB8\xAC\xE9\x87\x8F J\xC3\xBCrgen";
const std::string kProgram =
    "\xE3\x83\x97\xE3\x83\xAD\xE3\x82\xB0\xE3\x83\xA9\xE3\x83\xA0 \xC3\x87\xC3\xA0";
const std::string kSite = "\xE7\x8F\xBE\xE5\xA0\xB4 \xE8\xA1\xA8";
const std::string kStation = "\xE6\xB8\xAC\xE7\x82\xB9 \xC3\x98re.txt";
// "ファイル(&F)": the file menu's title in the language file, in CP932 and in UTF-8.
const std::string kFileMenuCp932 = "\x83\x74\x83\x40\x83\x43\x83\x8B(&F)";
const std::string kFileMenuUtf8 = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB(&F)";

class UnicodePathsTest : public UiTest {
protected:
    static void SetUpTestSuite() {
        // On a display, run there rather than offscreen; the platform is fixed when the
        // first fixture creates the application object.
        if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    void SetUp() override {
        UiTest::SetUp();
        if (const char* h = std::getenv("HOME"))
            saved_home_ = h;
        home_ = temp_dir() + kHome + "/";
        program_ = temp_dir() + kProgram + "/";
        fs::create_directories(home_ + "Documents");
        fs::create_directories(program_);
        ::setenv("HOME", (temp_dir() + kHome).c_str(), 1);
        // The profile goes where the program finds it by itself: under the home folder.
        ::unsetenv("XDG_CONFIG_HOME");
        testsupport::WriteFileBytes(program_ + "SceneWeaver.lng",
                                    std::string("[File(&F)]\r\n[") + kFileMenuCp932 + "]\r\n");
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void TearDown() override {
        platform::SetDialogService(&responder());
        if (!saved_home_.empty())
            ::setenv("HOME", saved_home_.c_str(), 1);
        UiTest::TearDown();
    }

    std::unique_ptr<CMensuraApp> Start() {
        auto app = std::make_unique<CMensuraApp>();
        app->m_programFolder = program_;  // the documents folder comes from the home folder
        started_ = app->InitInstance();
        return app;
    }

    void AcceptStartQuestions() {
        for (int i = 0; i < 2; ++i)
            responder().AnswerModal([](QDialog& d) {
                platform::testing::PressOk(d);
                return d.result();
            });
    }

    static void Stop(std::unique_ptr<CMensuraApp>& app) {
        app->ExitInstance();
        app.reset();
    }

    // Runs `choose` on the Qt file dialog once it is up, from inside its event loop.
    static void WhenFileDialogShows(std::function<void(QFileDialog&)> choose, int tries = 100) {
        QTimer::singleShot(0, [choose, tries] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                    choose(*dialog);
                    return;
                }
            if (tries > 0)
                WhenFileDialogShows(choose, tries - 1);
            else
                ADD_FAILURE() << "no file dialog came up";
        });
    }

    static std::string Contents(const std::string& path) {
        platform::File file;
        if (!file.Open(path, platform::open_flags::kRead))
            return "<cannot open>";
        std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
        file.Read(bytes.data(), bytes.size());
        return bytes;
    }

    std::string home_, program_, saved_home_;
    bool started_ = false;
};

TEST_F(UnicodePathsTest, StartsStoresSettingsAndItsDialogsGivePathsThatOpen) {
    AcceptStartQuestions();
    auto app = Start();
    ASSERT_TRUE(started_);
    EXPECT_TRUE(responder().prompts().empty());  // the language file was found and read
    EXPECT_EQ(app->m_mainFrame->GetMenuBar()->actions()[0]->text().toStdString(), kFileMenuUtf8);
    const std::string projects = home_ + "Documents/SceneWeaver Projects/";
    EXPECT_EQ(app->m_settings.projectDirectory, projects);
    EXPECT_TRUE(fs::is_directory(projects));
    app->m_settings.camera = kSite;
    app->SaveSettings();
    EXPECT_EQ(app->profile_path(), home_ + ".config/Kestra/Scene Weaver.ini");
    EXPECT_TRUE(fs::is_regular_file(app->profile_path()));
    Stop(app);

    // The second start reads what the first stored and asks nothing.
    app = Start();
    ASSERT_TRUE(started_);
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_EQ(app->m_settings.camera, kSite);
    EXPECT_EQ(app->m_settings.projectDirectory, projects);

    const std::string site = projects + kSite + "/";
    fs::create_directories(site);
    testsupport::WriteFileBytes(site + kStation, "P1 1.5 2.5\r\n");

    // The Qt dialogs themselves, not the test responder.
    platform::SetDialogService(nullptr);
    platform::FileDialog open(true, "txt", {}, "Text(*.txt)|*.txt||");
    open.request().initial_folder = site;
    WhenFileDialogShows([](QFileDialog& d) {
        d.selectFile(platform::ToQt(kStation));
        QMetaObject::invokeMethod(&d, "accept");  // the Open or Save button
    });
    ASSERT_EQ(open.DoModal(), platform::kIdOk);
    EXPECT_EQ(open.GetPathName(), site + kStation);
    EXPECT_EQ(open.GetFileName(), kStation);
    EXPECT_EQ(Contents(open.GetPathName()), "P1 1.5 2.5\r\n");

    platform::FileDialog save(false, "txt", kStation, "Text(*.txt)|*.txt||");
    save.request().initial_folder = site;
    save.request().overwrite_prompt = false;
    WhenFileDialogShows([](QFileDialog& d) {
        d.selectFile(platform::ToQt("\xE6\x96\xB0 \xC3\xA9t\xC3\xA9"));  // "新 été"
        QMetaObject::invokeMethod(&d, "accept");                         // the Open or Save button
    });
    ASSERT_EQ(save.DoModal(), platform::kIdOk);
    const std::string saved = site + "\xE6\x96\xB0 \xC3\xA9t\xC3\xA9.txt";
    EXPECT_EQ(save.GetPathName(), saved);
    platform::ReplaceFileContents(save.GetPathName(), "x\n", true);
    EXPECT_EQ(Contents(saved), "x\r\n");

    WhenFileDialogShows([&](QFileDialog& d) {
        d.setDirectory(platform::ToQt(site));     // step into the site folder and choose it
        QMetaObject::invokeMethod(&d, "accept");  // the Open or Save button
    });
    std::optional<std::string> folder = platform::Dialogs().ShowFolderDialog({"Folder", projects});
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, site);
    platform::FileFind find;
    std::vector<std::string> names;
    if (find.FindFile(*folder + "*.txt"))
        while (find.FindNextFile())
            names.push_back(find.GetFileName());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\xE6\x96\xB0 \xC3\xA9t\xC3\xA9.txt", kStation}));
    Stop(app);
}

}  // namespace
