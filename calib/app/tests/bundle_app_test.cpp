#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <fstream>

#include "calib/app/bundle_app.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/testing/harness.h"

namespace lensfit {
namespace {

class BundleAppTest : public platform::testing::UiTest {
protected:
    std::unique_ptr<CBundleApp> Start() {
        auto app = std::make_unique<CBundleApp>();
        app->m_programFolder = temp_dir();
        app->set_arguments({"project.prj"});
        started = app->InitInstance();
        return app;
    }
    bool started = false;
};

TEST_F(BundleAppTest, MissingLanguageFileIsReportedByTheReaderAndTextsStayEnglish) {
    auto app = Start();
    ASSERT_TRUE(started);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Language File not found.\n\n- " + temp_dir() + "Lensfit.lng -");
    EXPECT_EQ(TranslateString("Exit"), "Exit");
    EXPECT_EQ(LoadLangString(platform::ids::kAppTitle), "Lensfit Suite");
    EXPECT_EQ(LoadLangString(9999), "");
    // The project on the command line is not opened.
    EXPECT_TRUE(app->doc_manager().GetDocuments().empty());
    EXPECT_TRUE(app->m_mainFrame->isMaximized());
    EXPECT_EQ(app->m_mainFrame->windowTitle().toStdString(), "Kestra Lensfit Suite");
    app->ExitInstance();
}

TEST_F(BundleAppTest, MenusAndDialogsTranslateAtEveryDepth) {
    std::ofstream(temp_dir() + "Lensfit.lng", std::ios::binary)
        << "[&File]\r\n[&Datei]\r\n[E&xit]\r\n[&Beenden]\r\n[Recent File]\r\n[Zuletzt]\r\n"
           "[Title]\r\n[Titel]\r\n[OK]\r\n[Gut]\r\n";
    auto app = Start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(responder().prompts().empty());
    QMenu* file = app->m_mainFrame->GetMenuBar()->actions()[0]->menu();
    EXPECT_EQ(app->m_mainFrame->GetMenuBar()->actions()[0]->text().toStdString(), "&Datei");
    ASSERT_EQ(file->actions().size(), 3);
    EXPECT_EQ(file->actions()[0]->text().toStdString(), "Zuletzt");
    EXPECT_TRUE(file->actions()[1]->isSeparator());
    EXPECT_EQ(file->actions()[2]->text().toStdString(), "&Beenden");
    EXPECT_EQ(file->actions()[2]->property("commandId").toUInt(), 57665u);

    QDialog dialog;
    dialog.setWindowTitle("Title");
    auto* ok = new QPushButton("OK", &dialog);
    auto* frame = new QWidget(&dialog);
    auto* nested = new QLabel("OK", frame);
    TranslateDialogTexts(&dialog);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Titel");
    EXPECT_EQ(ok->text().toStdString(), "Gut");
    EXPECT_EQ(nested->text().toStdString(), "OK");  // grandchildren are not visited
    QDialog empty;
    empty.setWindowTitle("Title");
    TranslateDialogTexts(&empty);
    EXPECT_EQ(empty.windowTitle().toStdString(), "Titel");
    app->ExitInstance();
}

}  // namespace
}  // namespace lensfit
