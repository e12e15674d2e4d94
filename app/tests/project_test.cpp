// The project commands as the user meets them: New Project with its dialog and first
// model, the Project pane's tree, Add Model with its copy question, rename by label
// editing, delete with its question, sort, a damaged project file, and Close Project.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <filesystem>

#include "app/mensura_app.h"
#include "app/tests/auto_save_fakes.h"
#include "app/ws_doc.h"
#include "app/ws_view.h"
#include "dialogs/init_prj_dlg.h"
#include "dialogs/orientation_setup_dlgs.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "orientation/camera/image.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;
using platform::testing::PressOk;
using platform::testing::RunUntilIdle;
using platform::testing::TypeText;

// Runs each test against a real CMensuraApp started in a temporary directory, with dialogs,
// prompts and file dialogs answered by the scripted responder. Answers are queued before the
// command that needs them, because the question comes up while the command is still running.
class ProjectCommandsTest : public platform::testing::UiTest {
protected:
    // Folders, the clock and the arguments are set on the app object before InitInstance, which
    // starts with them. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        UiTest::SetUp();
        // The temporary directory becomes the program folder below, so the language file has to
        // lie there before the app starts.
        fs::copy_file(testsupport::SourceDir() + "/res/lang/SceneWeaver.lng",
                      temp_dir() + "SceneWeaver.lng");
        // Start-up's coordinate-system and unit questions.
        for (int i = 0; i < 2; ++i)
            responder().AnswerModal([](QDialog& d) {
                // Accepts whatever the dialog has preselected. One answer is queued for each of
                // the two questions.
                PressOk(d);
                return d.result();
            });
        app = std::make_unique<CMensuraApp>();
        app->m_programFolder = temp_dir();
        app->m_documentsFolder = temp_dir() + "docs";
        app->m_tempFolder = temp_dir() + "tmp";
        // The app keeps a plain pointer to the fixture's clock. TearDown destroys the app first,
        // so the pointer stays valid for as long as the app uses it.
        app->m_autoSaveClock = &clock;
        app->set_arguments({"-nosplash"});
        ASSERT_TRUE(app->InitInstance());
        // Tests append names directly to this path, so it has to end in a separator.
        place = app->m_settings.projectDirectory;
        view = GetProjectTreeView();
        ASSERT_NE(view, nullptr);
    }
    // Takes things down in reverse order: the app leaves its instance and is destroyed while the
    // test environment of the base class is still up. From then on `view` must not be used.
    void TearDown() override {
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }
    // Sends the command through the main frame as a menu would, then lets queued events finish, so
    // that the checks after it see the final tree and files.
    void Command(unsigned id) {
        app->m_mainFrame->SendMessage(platform::msg::kCommand, id);
        RunUntilIdle();
    }
    // New Project, answering its dialog with `name`.
    void NewProject(const std::string& name) {
        // `name` is captured by value, so the answer does not depend on the caller's string when
        // the dialog runs it later.
        responder().AnswerModal([name](QDialog& d) {
            TypeText(d, CInitPrjDlg::kIdName, name);
            PressOk(d);
            return d.result();
        });
        Command(app_cmd::kNewProject);
    }
    // Flattens the tree in display order, parents before their children, with one leading space
    // per level. A model under the project reads " Model1" and its file line, one level deeper, "
    // File = Model1/Model1.swm".
    std::vector<std::string> TreeTexts() const {
        std::vector<std::string> out;
        // A std::function rather than a plain lambda, because the walk calls itself by name.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            out.push_back(std::string(size_t(depth), ' ') + platform::FromQt(item->text(0)));
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < view->tree()->topLevelItemCount(); ++i)
            walk(view->tree()->topLevelItem(i), 0);
        return out;
    }
    // Searches all levels for the whole text, case included. It gives the first match when several
    // items share a text and null when there is none, so tests also use it to show that an item is
    // gone.
    QTreeWidgetItem* FindItem(const std::string& text) const {
        auto found =
            view->tree()->findItems(platform::ToQt(text), Qt::MatchExactly | Qt::MatchRecursive);
        return found.empty() ? nullptr : found.front();
    }

    FakeClock clock;
    std::unique_ptr<CMensuraApp> app;
    std::string place;
    // Not owned here; SetUp fetches it once the app has started.
    CWSView* view = nullptr;
};

TEST_F(ProjectCommandsTest, NewProjectMakesTheFileAndAFirstModel) {
    // Without a project the tree holds just these two entries, both at top level.
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"New Project", "Open Project"}));
    // Project1 and Project2 are taken on disk, so the dialog has to propose the next free number,
    // Project3.
    fs::create_directories(place + "Project1");
    fs::create_directories(place + "Project2");
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(platform::testing::ControlText(d, CInitPrjDlg::kIdName), "Project3");
        EXPECT_EQ(platform::FromQt(d.windowTitle()), "New Project");
        EXPECT_EQ(platform::testing::ControlText(d, CInitPrjDlg::kIdNameLabel),
                  "Please input project name.");
        EXPECT_EQ(platform::testing::ControlText(d, CInitPrjDlg::kIdPlaceLabel),
                  "The project folder is created in the following place.");
        // The proposed name is accepted untouched, so the folder checked below comes from the
        // proposal itself.
        PressOk(d);
        return d.result();
    });
    Command(app_cmd::kNewProject);
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    const std::string folder = place + "Project3/";
    EXPECT_EQ(app->m_pProjectDoc->GetPathName(), folder + "Project3.swj");
    EXPECT_TRUE(fs::exists(folder + "Model1/Model1.swm"));
    // The project is the root, the model sits one level down with its file below it, and the
    // station count follows the models.
    EXPECT_EQ(TreeTexts(),
              (std::vector<std::string>{"Project3", " Model1", "  File = Model1/Model1.swm",
                                        " Stations (0)"}));
    EXPECT_EQ(app->m_mainFrame->m_nMenuId, mode::kModel);
    const std::string text = testsupport::ReadFileBytes(folder + "Project3.swj");
    // The entry stores the path relative to the project folder, with a forward slash.
    EXPECT_NE(text.find("<Model Name=\"Model1\" File=\"Model1/Model1.swm\" ItemState=\"32\" "
                        "Child=\"0\"/>"),
              std::string::npos)
        << text;

    // A second New Project asks first; No keeps the open one.
    responder().AnswerPrompt(PromptAnswer::No);
    // No name dialog is queued for this second command: the answer No has to end it before the
    // name is asked.
    Command(app_cmd::kNewProject);
    EXPECT_EQ(responder().prompts().back().text, "Are you sure you want to close current project?");
    EXPECT_EQ(app->m_pProjectDoc->m_projectName, "Project3");
}

TEST_F(ProjectCommandsTest, NewModelAsksForTheNameUntilItIsOne) {
    NewProject("Site");
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    const std::string folder = app->m_pProjectDoc->m_projectFolder;
    ASSERT_TRUE(fs::exists(folder + "Model1"));
    // Each refused name brings the dialog back, with what was typed.
    std::vector<std::string> proposed, captions;
    // One command uses up all three answers. The blank name is invalid, Model1 already has a
    // folder, and " Facade " is accepted without its spaces.
    for (const char* typed : {"   ", "Model1", " Facade "})
        responder().AnswerModal([&proposed, &captions, typed](QDialog& d) {
            captions.push_back(platform::FromQt(d.windowTitle()));
            proposed.push_back(platform::testing::ControlText(d, CInitModelDlg::kIdName));
            TypeText(d, CInitModelDlg::kIdName, typed);
            PressOk(d);
            return d.result();
        });
    // Remembers how many prompts came earlier, so that only those of this command are compared.
    const size_t before = responder().prompts().size();
    Command(ws_cmd::kNewModel);
    EXPECT_EQ(captions, (std::vector<std::string>{"New Model", "New Model", "New Model"}));
    // Model2 is the first proposal because Model1 exists. The second dialog shows the refused "
    // " trimmed to an empty text, the third shows the refused Model1.
    EXPECT_EQ(proposed, (std::vector<std::string>{"Model2", "", "Model1"}));
    std::vector<std::string> messages;
    for (size_t i = before; i < responder().prompts().size(); ++i)
        messages.push_back(responder().prompts()[i].text);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Invalid model name",
                            "There is same model in specified place. Please rename model or "
                            "change place to create."}));
    EXPECT_TRUE(fs::exists(folder + "Facade/Facade.swm"));
    // A name that was proposed but not accepted leaves no folder behind.
    EXPECT_FALSE(fs::exists(folder + "Model2"));

    // Cancel makes nothing.
    responder().AnswerModal([](QDialog& d) {
        platform::testing::PressCancel(d);
        return d.result();
    });
    Command(ws_cmd::kNewModel);
    EXPECT_FALSE(fs::exists(folder + "Model2"));
}

TEST_F(ProjectCommandsTest, AddRenameSortDeleteAndClose) {
    NewProject("Site");
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    const std::string folder = app->m_pProjectDoc->m_projectFolder;
    // A model elsewhere, copied in on Yes.
    const std::string outside = temp_dir() + "elsewhere/Alpha/";
    fs::create_directories(outside);
    // The bytes are no model archive, yet the file is still copied in and listed, so adding a
    // model does not hinge on its content.
    testsupport::WriteFileBytes(outside + "Alpha.swm", "not a model archive");
    responder().AnswerFileDialog(outside + "Alpha.swm");
    // Yes to the copy question puts the model in a folder of its own inside the project.
    responder().AnswerPrompt(PromptAnswer::Yes);
    Command(ws_cmd::kAddModel);
    EXPECT_TRUE(fs::exists(folder + "Alpha/Alpha.swm"));
    ASSERT_NE(FindItem("Alpha"), nullptr);

    // Sort: the tree's order only.
    Command(ws_cmd::kSortModel);
    // Index 0 is the project, so index 1 is the first model. Alpha was added after Model1 and
    // moves ahead of it by the sort.
    EXPECT_EQ(TreeTexts()[1], " Alpha");

    // Rename by label editing: refused while the model is open; then files and folder
    // follow, and the entry is rewritten.
    ASSERT_TRUE(app->IsDocumentOpen(folder + "Alpha/Alpha.swm"));
    view->tree()->setCurrentItem(FindItem("Alpha"));
    EXPECT_FALSE(view->OnBeginLabelEdit(FindItem("Alpha")));
    EXPECT_EQ(responder().prompts().back().text, "Please close this model and retry this command.");
    // Ends the refused edit with an empty label; the model keeps its name, as the next edit finds
    // it under Alpha again.
    view->OnEndLabelEdit("");
    // With the documents closed nothing holds the model any more, and the same edit is now
    // allowed.
    ASSERT_TRUE(app->CloseModelDocuments());
    ASSERT_TRUE(view->OnBeginLabelEdit(FindItem("Alpha")));
    // The spaces around the label are dropped, and both the folder and the file inside it take the
    // new name.
    view->OnEndLabelEdit(" Wall ");
    EXPECT_TRUE(fs::exists(folder + "Wall/Wall.swm"));
    EXPECT_FALSE(fs::exists(folder + "Alpha"));
    EXPECT_NE(testsupport::ReadFileBytes(folder + "Site.swj")
                  .find("Name=\"Wall\" File=\"Wall/Wall.swm\""),
              std::string::npos);
    ASSERT_NE(FindItem("Wall"), nullptr);

    // Delete with the question; No clears the reference and keeps the files.
    view->tree()->setCurrentItem(FindItem("Wall"));
    // No removes only the entry from the project; Yes would delete the model file, as the prompt
    // text says.
    responder().AnswerPrompt(PromptAnswer::No);
    Command(ws_cmd::kDeleteModel);
    EXPECT_EQ(responder().prompts().back().text,
              "Do you wish to delete this model file?\n\n[Yes] : Delete model file.\n[No] : "
              "Clear reference to model file.");
    EXPECT_EQ(FindItem("Wall"), nullptr);
    EXPECT_TRUE(fs::exists(folder + "Wall/Wall.swm"));

    // Close Project: the tree offers New Project and Open Project again.
    Command(33599);
    // The document pointer goes back to null, which is how the tests tell that no project is open.
    EXPECT_EQ(app->m_pProjectDoc, nullptr);
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"New Project", "Open Project"}));

    // Open Project reads it back.
    responder().AnswerFileDialog(folder + "Site.swj");
    Command(33601);
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    // Model1 was never renamed or removed, so it has to come back from the saved project file.
    EXPECT_NE(FindItem("Model1"), nullptr);
}

TEST_F(ProjectCommandsTest, HostileProjectFileIsReportedAndNothingOutsideListed) {
    const std::string folder = place + "Bad/";
    fs::create_directories(folder);
    // One entry has an absolute path and the other climbs out with "..", the two ways a path can
    // leave the project folder.
    testsupport::WriteFileBytes(folder + "Bad.swj",
                                "<Project Name='Bad'><Model Name='Etc' File='/etc/passwd'/>"
                                "<Model Name='Up' File='../x/x.swm'/></Project>");
    responder().AnswerFileDialog(folder + "Bad.swj");
    Command(33601);
    // The bad entries do not stop the project from opening. They are named in one message, in file
    // order, and left out of the tree.
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    EXPECT_EQ(responder().prompts().back().text,
              "These model entries name files outside the project folder and are not used:\n"
              "Etc (/etc/passwd)\nUp (../x/x.swm)");
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Bad", " Stations (0)"}));
    Command(33599);

    // Well-formed XML, but with an entity declared and used in the project name. The file is
    // refused for the declaration as a whole, not for the value.
    testsupport::WriteFileBytes(folder + "Bad.swj",
                                "<!DOCTYPE p [<!ENTITY a 'a'>]><Project Name='&a;'/>");
    responder().AnswerFileDialog(folder + "Bad.swj");
    Command(33601);
    EXPECT_EQ(responder().prompts().back().text,
              "'" + folder +
                  "Bad.swj'\nThe project file was not read: it declares entities, "
                  "which a project file never holds.");
    // Nothing from the refused file reaches the tree: neither a name nor a station line, just the
    // bare root.
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Project"}));
}

TEST_F(ProjectCommandsTest, ActiveModelIsBoldAndSaveAsMovesItsEntry) {
    NewProject("Site");
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    const std::string folder = app->m_pProjectDoc->m_projectFolder;
    ASSERT_NE(FindItem("Model1"), nullptr);
    // Bold marks the active model. The project item above it stays plain.
    EXPECT_TRUE(FindItem("Model1")->font(0).bold());
    EXPECT_FALSE(FindItem("Site")->font(0).bold());
    // With false the extension is ignored, so Model1.qx3 finds the item of Model1.swm; with true
    // the same path finds nothing. The folder has to match either way, as the path under Model/
    // shows.
    EXPECT_EQ(view->FindModelItem(folder + "Model1/Model1.qx3", false), FindItem("Model1"));
    EXPECT_EQ(view->FindModelItem(folder + "Model1/Model1.qx3", true), nullptr);
    EXPECT_EQ(view->FindModelItem(folder + "Model/Model1.swm", false), nullptr);

    // Save As under a new name: the project lists the new model in place of the old one
    // and the tree shows it, still bold.
    std::vector<platform::Document*> models = app->GetModelDocuments();
    // New Project left exactly its first model open, and that is the one saved under a new name
    // below.
    ASSERT_EQ(models.size(), 1u);
    auto* doc = dynamic_cast<CMensuraDoc*>(models[0]);
    ASSERT_NE(doc, nullptr);
    responder().AnswerModal([](QDialog& d) {
        // The dialog asks for a model, not a project.
        EXPECT_EQ(platform::FromQt(d.windowTitle()), "Save Model");
        EXPECT_EQ(platform::testing::ControlText(d, CInitPrjDlg::kIdNameLabel),
                  "Please input model name.");
        EXPECT_EQ(platform::testing::ControlText(d, CInitPrjDlg::kIdPlaceLabel),
                  "The model folder is created in the following place.");
        TypeText(d, CInitPrjDlg::kIdName, "Facade");
        PressOk(d);
        return d.result();
    });
    doc->OnSaveModelAs();
    RunUntilIdle();
    // The document itself moves to the new path, so later saves go to Facade and not to Model1.
    EXPECT_EQ(doc->GetPathName(), folder + "Facade/Facade.swm");
    EXPECT_TRUE(fs::exists(folder + "Facade/Facade.swm"));
    const std::string text = testsupport::ReadFileBytes(folder + "Site.swj");
    EXPECT_NE(text.find("Name=\"Facade\" File=\"Facade/Facade.swm\""), std::string::npos) << text;
    // The old name may not occur anywhere in the project file, which shows that the entry was
    // replaced and not added beside the old one.
    EXPECT_EQ(text.find("Model1"), std::string::npos) << text;
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{
                               "Site", " Facade", "  File = Facade/Facade.swm", " Stations (0)"}));
    ASSERT_NE(FindItem("Facade"), nullptr);
    EXPECT_TRUE(FindItem("Facade")->font(0).bold());

    // A plain save of the same path leaves the file as it is.
    doc->OnSaveModel();
    // Compares whole contents with the text read before, so even a reordered attribute would show.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "Site.swj"), text);

    // Closing the model clears the mark, also across rebuilds.
    ASSERT_TRUE(app->CloseModelDocuments());
    RunUntilIdle();
    EXPECT_FALSE(FindItem("Facade")->font(0).bold());
    // A rebuild creates the mark anew from the app's state, so the item is looked up again instead
    // of being kept in a variable.
    app->m_pProjectDoc->RebuildTree(0, 0);
    EXPECT_FALSE(FindItem("Facade")->font(0).bold());
}

TEST_F(ProjectCommandsTest, F2RenamesThroughTheProjectsChecks) {
    NewProject("Site");
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    const std::string folder = app->m_pProjectDoc->m_projectFolder;
    // An open model refuses to be renamed, so the documents are closed before F2 is tried.
    ASSERT_TRUE(app->CloseModelDocuments());
    RunUntilIdle();
    // Types `label` into the editor that F2 opened and presses Enter.
    auto renameWithF2 = [&](const std::string& label) {
        // Picks Model1 as long as it exists and Front after the rename, so the helper works before
        // and after the name changes.
        view->tree()->setCurrentItem(FindItem("Model1") ? FindItem("Model1") : FindItem("Front"));
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        // sendEvent delivers at once, so the key event may live on the stack.
        QApplication::sendEvent(view->tree(), &f2);
        RunUntilIdle();
        EXPECT_TRUE(view->IsEditingLabel());
        // The tree creates its label editor as a child widget, which is why it can be found from
        // here.
        auto* editor = view->tree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(platform::ToQt(label));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        RunUntilIdle();
        // Editing ends after Enter whether the name was accepted or refused.
        EXPECT_FALSE(view->IsEditingLabel());
    };
    renameWithF2("a/b");
    EXPECT_EQ(responder().prompts().back().text,
              "Invalid model name. \nFollowing characters can not be used for model name:\n"
              "\\/:*?\"<>|");
    EXPECT_TRUE(fs::exists(folder + "Model1/Model1.swm"));
    // A folder that belongs to no project entry is enough to make the name count as used.
    fs::create_directories(folder + "Taken");
    renameWithF2("Taken");
    EXPECT_EQ(responder().prompts().back().text, "This model name is already used.");
    renameWithF2("Front");
    EXPECT_TRUE(fs::exists(folder + "Front/Front.swm"));
    EXPECT_FALSE(fs::exists(folder + "Model1"));
    EXPECT_NE(FindItem("Front"), nullptr);

    // The space key never reaches the tree (it would toggle check boxes); F2 on the
    // project item opens no editor.
    view->tree()->setCurrentItem(FindItem("Site"));
    // The project item is selected now, so the same key must leave the tree without any editor
    // widget.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(view->tree(), &f2);
    RunUntilIdle();
    EXPECT_FALSE(view->IsEditingLabel());
    EXPECT_EQ(view->tree()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(ProjectCommandsTest, ImageListReportShowsItsLinesInOrder) {
    // The dialog is driven directly, without a command, so no project has to be open.
    CImgListReportDlg dlg(app->m_mainFrame);
    dlg.AddFileName("/site/a.png");
    dlg.AddFileName("/site/b.gif");
    std::vector<std::string> rows;
    std::string title;
    responder().AnswerModal([&](QDialog& d) {
        title = platform::FromQt(d.windowTitle());
        // Without a list in the dialog `rows` stays empty and the comparison below fails.
        if (auto* list = d.findChild<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                rows.push_back(platform::FromQt(list->item(i)->text()));
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(title, "Warning");
    EXPECT_EQ(rows, (std::vector<std::string>{"/site/a.png", "/site/b.gif"}));
}

// An instrument job folder: two stations without names, one photograph listed twice, one
// that is no JPEG, and the second station's photograph on the second face.
class InstrumentJobTest : public ProjectCommandsTest {
protected:
    // Writes the job on top of a started app: the picked file, its photograph list, the camera
    // data and the photographs, all in one folder, because the import finds them beside the picked
    // file.
    void SetUp() override {
        ProjectCommandsTest::SetUp();
        app->m_systemLanguageName = "Japanese";
        job = temp_dir() + "job/";
        fs::create_directories(job);
        CDib photo;
        ASSERT_TRUE(photo.CreateImage(320, 240, 24, 0, false, 120));
        ASSERT_TRUE(photo.SaveJpeg(job + "IMG_1.JPG", 90));
        ASSERT_TRUE(photo.SaveJpeg(job + "IMG_3.JPG", 90));
        // Has the right extension but cannot be decoded, which brings up the report for unreadable
        // photographs.
        ASSERT_TRUE(testsupport::WriteFileBytes(job + "IMG_2.JPG", "not a photograph"));
        // The first three lines share the position 100, 200, 10 and height 1.5 and make up the
        // first station; the last line has its own position. Angles come as digits without a
        // point: 0300000 ends up as 30.0000 and 2700000 as 270.0000 in the angle files.
        ASSERT_TRUE(testsupport::WriteFileBytes(
            job + "ImageList.txt",
            ",P1,IMG_1.JPG,T,3,0300000,0900000,1,1,100,200,10,1.5,0\r\n"
            ",P1,IMG_1.JPG,T,3,0300000,0900000,1,1,100,200,10,1.5,0\r\n"
            ",P2,IMG_2.JPG,W,3,0600000,0900000,1,1,100,200,10,1.5,0\r\n"
            ",P3,IMG_3.JPG,W,3,1200000,2700000,1,2,110,210,10,1.6,0\r\n"));
        ASSERT_TRUE(testsupport::WriteFileBytes(
            job + "CameraInfo.dat",
            "RTS3KI_ORIENT_FILEVER1.0\r\n600\r\n500\r\n630\r\n520\r\n0\r\n0\r\n0\r\n"
            "0\r\n0\r\n0\r\n"));
        // Stays empty: it is only the file to pick, and the photographs and stations come from
        // ImageList.txt beside it.
        ASSERT_TRUE(testsupport::WriteFileBytes(job + "J.ZT", ""));
    }
    // The station model as a saved model: opened again from its file.
    CMensuraDoc* OpenStation(const std::string& folder, const std::string& name) {
        // The cast gives null when the file does not open as a model document, so callers assert
        // the result before using it.
        return dynamic_cast<CMensuraDoc*>(
            app->OpenDocumentFile(folder + name + "/" + name + ".swm"));
    }
    // Checks the whole result of an import; `name0` is the station of IMG_1 and `name1` that of
    // IMG_3. The names are parameters because they depend on which folders existed before. The job
    // model is fetched first, as the active one, before the station models are opened.
    void ExpectStationModels(const std::string& folder, const std::string& name0,
                             const std::string& name1) {
        // The job's own model, and the station models beside an existing DefaultStation.
        auto* jobModel = dynamic_cast<CMensuraDoc*>(app->m_mainFrame->m_pActiveModel);
        ASSERT_NE(jobModel, nullptr);
        EXPECT_EQ(jobModel->m_modelName, "DefaultJob");
        EXPECT_NE(jobModel->m_stations.FindByName(name0), nullptr);
        EXPECT_NE(jobModel->m_stations.FindByName(name1), nullptr);
        EXPECT_NE(jobModel->FindLayer(name1), nullptr);
        // Reads the saved project file, not the tree, so all three models have to be listed on
        // disk.
        const std::string list = testsupport::ReadFileBytes(app->m_pProjectDoc->GetPathName());
        for (const std::string& name : {std::string("DefaultJob"), name0, name1})
            EXPECT_NE(list.find("File=\"" + name + "/" + name + ".swm\""), std::string::npos)
                << name << "\n"
                << list;

        // The angle files beside the photographs: four decimals, no line end after the second.
        EXPECT_EQ(testsupport::ReadFileBytes(job + "IMG_1.hv"), "30.0000\r\n90.0000");
        EXPECT_EQ(testsupport::ReadFileBytes(job + "IMG_3.hv"), "120.0000\r\n270.0000");
        // The camera stands above the station point at the instrument height.
        CImage ext;
        ASSERT_TRUE(ext.ReadExtFile(job + "IMG_1.ext"));
        // The coordinates change places: 100, 200 in the list gives x = 200 and y = 100. The
        // height is the station's 10 plus the instrument's 1.5, so z = 11.5.
        EXPECT_NEAR(ext.center.x, 200, 1e-6);
        EXPECT_NEAR(ext.center.y, 100, 1e-6);
        EXPECT_NEAR(ext.center.z, 11.5, 1e-6);

        // The unreadable photograph was reported and skipped, the one listed twice added once.
        std::vector<std::string> texts;
        // Searches all prompts, as the report need not be the last one.
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "'IMG_2.JPG'\nFailed to read file."),
                  texts.end());
        // The station's folder holds its own copies of the files, so the model does not depend on
        // the job folder.
        const std::string first = folder + name0 + "/";
        for (const char* file : {"IMG_1.swc", "IMG_1.ext", "IMG_1.hv", "KestraData.txt"})
            EXPECT_TRUE(fs::exists(first + file)) << file;
        EXPECT_FALSE(fs::exists(first + "IMG_2.swc"));
        EXPECT_EQ(testsupport::ReadFileBytes(first + "IMG_1.hv"), "30.0000\r\n90.0000");
        const std::string data = testsupport::ReadFileBytes(first + "KestraData.txt");
        // Three line ends, as many as the first station has lines in the list, the repeated and
        // the unreadable one included.
        EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 3) << data;

        CMensuraDoc* station0 = OpenStation(folder, name0);
        ASSERT_NE(station0, nullptr);
        // IMG_2 is listed with the letter W, but as it cannot be read it leaves no second camera;
        // only that of the T photograph is there.
        ASSERT_EQ(station0->m_cameras.size(), 1u);
        EXPECT_EQ(station0->m_cameras[0].name, "CameraInfoT");
        EXPECT_EQ(station0->m_cameras[0].strings, (std::vector<std::string>{"IMG_1"}));
        EXPECT_EQ(station0->m_imageList.GetCount(), 1);
        CMensuraDoc* station1 = OpenStation(folder, name1);
        ASSERT_NE(station1, nullptr);
        ASSERT_EQ(station1->m_cameras.size(), 1u);
        // The W photograph on the second face belongs to a camera named with an added R, while the
        // T photograph on the first face has none.
        EXPECT_EQ(station1->m_cameras[0].name, "CameraInfoWR");
        EXPECT_EQ(station1->m_cameras[0].strings, (std::vector<std::string>{"IMG_3"}));
    }
    // Ends in a slash, so file names are appended directly.
    std::string job;
};

TEST_F(InstrumentJobTest, KestraFileBuildsAJobModelAndAModelPerStation) {
    NewProject("Survey");
    const std::string folder = place + "Survey/";
    // The plain name is taken by this folder, so the stations are numbered from the start:
    // DefaultStation_0 and DefaultStation_1.
    fs::create_directories(folder + "DefaultStation");
    responder().AnswerFileDialog(job + "J.ZT");
    // Calls the view's handler directly instead of through Command, so the test has to run the
    // pending events itself.
    view->OnInstrumentFile();
    RunUntilIdle();
    ASSERT_FALSE(responder().file_dialogs().empty());
    EXPECT_EQ(responder().file_dialogs().back().filter,
              "Kestra Files(*.O1T;*.O2T;*.ZT)|*.O1T;*.O2T;*.ZT||");
    ExpectStationModels(folder, "DefaultStation_0", "DefaultStation_1");
}

TEST_F(InstrumentJobTest, NewProjectFromInstrumentDataMakesNoFirstModel) {
    // The job file is asked for as well as the project name, so both answers are queued ahead of
    // the command.
    responder().AnswerFileDialog(job + "J.ZT");
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CInitPrjDlg::kIdName, "Field");
        PressOk(d);
        return d.result();
    });
    Command(app_cmd::kNewProjectFromInstrumentData);
    ASSERT_NE(app->m_pProjectDoc, nullptr);
    // The models come from the instrument data, so the usual first model is not made.
    EXPECT_FALSE(fs::exists(place + "Field/Model1"));
    // The new project's folder is made by the command: no earlier station folder there.
    ExpectStationModels(place + "Field/", "DefaultStation", "DefaultStation_0");
}

// An orientation file that cannot be written is reported and the run goes on; the photograph
// whose file then cannot be copied into its station model is reported and left out.
TEST_F(InstrumentJobTest, AnOrientationFileThatCannotBeWrittenIsReportedAndItsImageLeftOut) {
    NewProject("Survey");
    // A directory under the target name makes writing the file fail on any platform, whatever the
    // access rights.
    fs::create_directories(job + "IMG_3.ext");  // a folder where the file would go
    responder().AnswerFileDialog(job + "J.ZT");
    view->OnInstrumentFile();
    RunUntilIdle();
    std::vector<std::string> texts;
    for (const auto& p : responder().prompts())
        texts.push_back(p.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Error : Fail to write ext file."),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot copy file\n" + job + "IMG_3.ext"),
              texts.end());
    const std::string folder = place + "Survey/";
    EXPECT_TRUE(fs::exists(folder + "DefaultStation/IMG_1.ext"));
    // The angle file could have been copied, but it is missing too: a photograph is taken over
    // with all its files or not at all.
    EXPECT_FALSE(fs::exists(folder + "DefaultStation_0/IMG_3.hv"));
    CMensuraDoc* second = OpenStation(folder, "DefaultStation_0");
    ASSERT_NE(second, nullptr);
    // The station keeps its model, only without an image.
    EXPECT_EQ(second->m_imageList.GetCount(), 0);
}

TEST_F(InstrumentJobTest, WithoutTheCamerasOrientationFileNoModelIsMade) {
    NewProject("Survey");
    // SetUp has already written the file, so removing it here leaves the rest of the job complete.
    fs::remove(job + "CameraInfo.dat");
    responder().AnswerFileDialog(job + "J.ZT");
    view->OnInstrumentFile();
    RunUntilIdle();
    ASSERT_FALSE(responder().prompts().empty());
    // The missing file is the last thing reported; the import stops there, before the job or a
    // station gets a folder.
    EXPECT_EQ(responder().prompts().back().text, job + "CameraInfo.dat\nFile Open Error");
    EXPECT_FALSE(fs::exists(place + "Survey/DefaultJob"));
    EXPECT_FALSE(fs::exists(place + "Survey/DefaultStation"));
}

// A station named like a path gets no folder outside the project: it is refused with the
// name check's message, and the other station is built.
TEST_F(InstrumentJobTest, AStationNamedLikeAPathIsRefused) {
    NewProject("Survey");
    // Replaces the list from SetUp. Seen from the project folder, "../Outside" would lead to a
    // folder beside the project, which is the first path checked below.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        job + "ImageList.txt",
        "../Outside,P1,IMG_1.JPG,T,3,0300000,0900000,1,1,100,200,10,1.5,0\r\n"
        ",P3,IMG_3.JPG,W,3,1200000,2700000,1,2,110,210,10,1.6,0\r\n"));
    responder().AnswerFileDialog(job + "J.ZT");
    view->OnInstrumentFile();
    RunUntilIdle();
    EXPECT_FALSE(fs::exists(place + "Outside"));
    EXPECT_FALSE(fs::exists(place + "Survey/Outside"));
    // The refused station uses up no name, so the remaining one becomes plain DefaultStation.
    EXPECT_TRUE(fs::exists(place + "Survey/DefaultStation/IMG_3.swc"));
    ASSERT_FALSE(responder().prompts().empty());
    // rfind with start 0 can only match at the beginning, so this checks how the message starts
    // and leaves the rest open.
    EXPECT_EQ(responder().prompts().front().text.rfind("Cannot use any of", 0), 0u)
        << responder().prompts().front().text;
}

TEST_F(InstrumentJobTest, CancellingTheJobFileMakesNoProject) {
    // No name dialog is queued, as a cancelled file choice has to end the command before a name is
    // asked.
    responder().AnswerFileDialog(std::nullopt);
    Command(app_cmd::kNewProjectFromInstrumentData);
    EXPECT_EQ(app->m_pProjectDoc, nullptr);
}

}  // namespace
