// Lensfit's application: the missing language file, translated menus and dialogs at every
// depth, the commands of each mode and the sheet window's mode.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include <unistd.h>

#include "calib/app/about_dlg.h"
#include "calib/app/child_frame.h"
#include "calib/project/bundle_doc.h"
#include "calib/project/setup_dlgs.h"
#include "calib/sheet/seat_doc.h"
#include "calib/views/calib_image_doc.h"
#include "lensfit_fixture.h"
#include "platform/base/file.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/printing.h"
#include "platform/ui/testing/dialog_driver.h"

namespace lensfit {
namespace {

// Runs the whole application in the test process and checks what a user would meet: prompts,
// menus, titles, window modes and folders. A test writes the files it needs, starts the
// application through the fixture, then runs commands or calls handlers and looks at the
// application, its frame and its document templates. Answers to dialogs are queued with
// responder() before the call that opens the dialog, because that call does not return until the
// dialog is answered. Prompts collect in the responder in the order they appear, so the tests read
// them by index or compare counts.
std::vector<std::string> MenuTexts(QWidget* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        // Each level of recursion puts one more ">" in front of lines that may already carry some,
        // and a popup's own text comes before its content. An item in Deep, in Inner, in File
        // therefore comes out as ">>>Exit(&X)", after ">>Deep".
        if (QMenu* sub = a->menu())
            for (const std::string& t : MenuTexts(sub))
                out.push_back(">" + t);
    }
    return out;
}

// The slash is added so that the result compares equal to the application's folder strings, which
// end in one. When getcwd fails, for instance because the path does not fit the buffer, the result
// is empty and matches no folder.
std::string CurrentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) + "/" : std::string();
}

using BundleAppTest = LensfitTest;

TEST_F(BundleAppTest, MissingLanguageFileIsReportedAndTheFrameStartsEmptyAndMaximized) {
    // The file really exists, so the empty document list further down cannot come from a wrong
    // path.
    WriteFile("project.prj", "not opened");
    CBundleApp& app = Start({"/nosplash", temp_dir() + "project.prj"}, false);
    ASSERT_TRUE(started);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Language File not found.\n\n- " + temp_dir() + "Lensfit.lng -");
    // Without a language file a lookup hands back the text it was given. String ids still resolve,
    // and an id that has no string gives an empty text.
    EXPECT_EQ(platform::TranslateUiText("Exit(&X)"), "Exit(&X)");
    EXPECT_EQ(platform::LoadTranslatedString(platform::ids::kAppTitle), "Lensfit Suite");
    EXPECT_EQ(platform::LoadTranslatedString(9999), "");
    // The project on the command line is not opened.
    EXPECT_TRUE(app.doc_manager().GetDocuments().empty());
    EXPECT_TRUE(frame().isMaximized());
    EXPECT_EQ(frame().windowTitle().toStdString(), "Kestra Lensfit Suite");
    ASSERT_EQ(app.doc_manager().templates().size(), 4u);
    // The same numbers serve as menu ids: with a document window in front, frame().menu_id() gives
    // the resource id of its template, which later tests compare with 13 and 11.
    EXPECT_EQ(app.m_pBundleTemplate->resource_id(), 11u);
    EXPECT_EQ(app.m_pAuto2DTemplate->resource_id(), 12u);
    EXPECT_EQ(app.m_pSeatTemplate->resource_id(), 13u);
    EXPECT_EQ(app.m_pCalibImageTemplate->resource_id(), 14u);
    EXPECT_EQ(app.m_pBundleTemplate->GetDocString(platform::DocTemplate::filterExt), ".PRJ");
    EXPECT_EQ(app.m_nAppMode, app_mode::kNone);
    EXPECT_EQ(app.m_sheetSizeName, "A1");
    EXPECT_EQ(app.m_dAccuracy[8], -1.0);
    // The program's folder is only the starting value; activating a project's frame replaces it
    // with that project's folder.
    EXPECT_EQ(app.m_currentProjectFolder, platform::Application::ProgramFolder());
}

TEST_F(BundleAppTest, MenusOfTheFrameAndTheDocumentsAreTranslatedAtEveryDepth) {
    // The list runs in pairs, a text followed by its translation. A text without a pair stays as
    // it is, which is why New Project and Open Manual are still English in the expected menu.
    WriteLanguageFile({"File(&F)", "Datei(&D)", "Exit(&X)", "Beenden(&B)", "Recent File", "Zuletzt",
                       "Help(&H)", "Hilfe(&H)", "Print Setup(&R)...", "Druckereinrichtung(&R)...",
                       "Inner", "Innen", "Deep", "Tief"});
    CBundleApp& app = Start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(responder().prompts().empty());
    const std::vector<std::string> frameMenu = MenuTexts(frame().GetMenuBar());
    const std::vector<std::string> expected = {"Datei(&D)",
                                               ">New Project(&N)\tCtrl+N",
                                               ">Open Project(&O)...\tCtrl+O",
                                               ">-",
                                               ">Print Calibration Sheet(&A)\tCtrl+A",
                                               ">Image Calibration Mode(&T)\tCtrl+T",
                                               ">-",
                                               ">Zuletzt",
                                               ">-",
                                               ">Beenden(&B)",
                                               "Hilfe(&H)",
                                               ">Open Manual(&M)",
                                               ">-",
                                               ">About Lensfit Suite(&A)..."};
    EXPECT_EQ(frameMenu, expected);
    QMenu* file = frame().GetMenuBar()->actions()[0]->menu();
    // Translation changes the text and nothing else: the last item now reads "Beenden(&B)" but
    // must keep its command id, or choosing it would no longer reach the handler.
    EXPECT_EQ(file->actions().back()->property("commandId").toUInt(), 57665u);

    // A popup inside a popup: every depth is translated, separators stay.
    QMenuBar nested;
    QMenu* outer = nested.addMenu("File(&F)");
    QMenu* inner = outer->addMenu("Inner");
    inner->addSeparator();
    inner->addMenu("Deep")->addAction("Exit(&X)");
    app.TranslateMenu(0, &nested);
    EXPECT_EQ(MenuTexts(&nested),
              (std::vector<std::string>{"Datei(&D)", ">Innen", ">>-", ">>Tief", ">>>Beenden(&B)"}));

    // A document's window brings its own menu, translated the same way (the sheet size
    // taken as it is; no chart beside this program, so no print dialog).
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    app.OnPrintSheet();
    // Waiting events are handled before the menu is read, so that the check sees the frame after
    // the new window has come to the front.
    platform::testing::RunUntilIdle();
    EXPECT_EQ(frame().menu_id(), 13u);
    // The index counts flattened lines, so popup titles and separators take up places as well.
    EXPECT_EQ(MenuTexts(frame().GetMenuBar())[3], ">Druckereinrichtung(&R)...");
}

TEST_F(BundleAppTest, DialogsTranslateTheirCaptionAndDirectChildren) {
    WriteLanguageFile({"Title", "Titel", "OK", "Gut"});
    Start();
    QDialog dialog;
    dialog.setWindowTitle("Title");
    auto* ok = new QPushButton("OK", &dialog);
    auto* box = new QWidget(&dialog);
    // This label has the same text as the button, and the language file does translate it. Only
    // its parent differs, so a changed text here would mean that the search went below the
    // dialog's direct children.
    auto* nested = new QLabel("OK", box);
    TranslateDialogTexts(&dialog);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Titel");
    EXPECT_EQ(ok->text().toStdString(), "Gut");
    EXPECT_EQ(nested->text().toStdString(), "OK");  // grandchildren are not visited
}

// The enable rules keep an open project, the sheet window and image calibration apart.
TEST_F(BundleAppTest, NoDocumentCommandsAreOfferedOnlyInModeZero) {
    Start();
    ASSERT_TRUE(started);
    const unsigned ids[] = {57600, 57601, 715, 1005, 722, 1007, 57603};
    struct Case {
        int mode, sheet;
        bool enabled[7];  // in the order of ids
    };
    // The first six commands need mode 0, and the last is offered in modes 1 to 3 only. The final
    // row separates the two conditions: in mode 0 with a sheet window open the first four go off,
    // while 722 and 1007 stay on.
    const Case cases[] = {
        {0, 0, {true, true, true, true, true, true, false}},
        {1, 0, {false, false, false, false, false, false, true}},
        {2, 0, {false, false, false, false, false, false, true}},
        {3, 0, {false, false, false, false, false, false, true}},
        {4, 1, {false, false, false, false, false, false, false}},
        {5, 0, {false, false, false, false, false, false, false}},
        {0, 1, {false, false, false, false, true, true, false}},
    };
    for (const Case& c : cases) {
        // Mode and sheet flag are written directly, without opening any window, so that each row
        // tests the enable rules alone, including pairs of values that are awkward to reach by
        // hand.
        app_->m_nAppMode = c.mode;
        app_->m_nSheetWindowOpen = c.sheet;
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(Enabled(ids[i]), c.enabled[i])
                << "command " << ids[i] << " in mode " << c.mode << " sheet " << c.sheet;
    }
    // The menu items themselves follow.
    app_->m_nAppMode = app_mode::kProject;
    app_->m_nSheetWindowOpen = 0;
    QMenu* file = frame().GetMenuBar()->actions()[0]->menu();
    // No user opens the menu here, so the update that carries the rules over to its items is
    // requested directly.
    frame().UpdateMenu(file);
    for (QAction* a : file->actions()) {
        const unsigned id = a->property("commandId").toUInt();
        if (id == 57600 || id == 57601 || id == 715 || id == 722) {
            EXPECT_FALSE(a->isEnabled()) << id;
        }
        // Exit is not tied to a mode and must stay available while a project is open.
        if (id == 57665) {
            EXPECT_TRUE(a->isEnabled());
        }
    }
}

TEST_F(BundleAppTest, TheSheetWindowHoldsItsModeUntilItCloses) {
    CBundleApp& app = Start();
    // This accepts the sheet size dialog, which the command shows before it makes the window.
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    ASSERT_TRUE(frame().ExecuteCommand(CBundleApp::kIdPrintSheetButton));
    EXPECT_EQ(app.m_nAppMode, app_mode::kSheet);
    EXPECT_EQ(app.m_nSheetWindowOpen, 1);
    std::vector<platform::Document*> docs = app.m_pSeatTemplate->GetDocuments();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_NE(dynamic_cast<CSeatDoc*>(docs[0]), nullptr);
    EXPECT_EQ(docs[0]->GetTitle(), "Print Calibretion Sheet");  // no counter
    // The sheet window was not opened from a file, so there is no path to remember.
    EXPECT_TRUE(app.recent_files().empty());
    EXPECT_FALSE(frame().ExecuteCommand(CBundleApp::kIdPrintSheet));  // disabled

    // No chart beside this program: the window says so and stays empty.
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Failed to read DXF file.");
    // ExecuteCommand has just refused the disabled command, so the handler is called directly to
    // reach its own guard. That guard adds a second prompt and leaves the one existing document
    // alone.
    app.OnPrintSheet();  // arriving anyway
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[1].text, "The calibration sheet screen is already set.");
    EXPECT_EQ(app.m_pSeatTemplate->GetDocuments().size(), 1u);

    // Closing the document is what ends the mode: it resets both the mode and the open flag, and
    // only with both back at zero is the command offered again.
    docs[0]->OnCloseDocument();
    EXPECT_EQ(app.m_nAppMode, app_mode::kNone);
    EXPECT_EQ(app.m_nSheetWindowOpen, 0);
    EXPECT_TRUE(Enabled(CBundleApp::kIdPrintSheet));
}

// Print Setup of the sheet window shows the page setup, and the sheet's print starts from it.
TEST_F(BundleAppTest, PrintSetupOfTheSheetWindowChoosesThePageThePrintStartsFrom) {
    Start();
    // The printer setup is kept outside the application object. It is reset here so that an
    // earlier choice cannot influence the result, and again at the end so that landscape does not
    // carry over into other tests.
    platform::ResetPrinterSetup();
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    ASSERT_TRUE(frame().ExecuteCommand(CBundleApp::kIdPrintSheetButton));
    ASSERT_NE(frame().MDIGetActive(), nullptr);
    EXPECT_TRUE(Enabled(platform::cmd::kFilePrintSetup));
    bool setupShown = false;
    // The answer runs inside the ExecuteCommand call below and writes to a local by reference, so
    // the flag has to live until that call returns.
    responder().AnswerModal([&](QDialog& d) {
        auto* page = dynamic_cast<QPageSetupDialog*>(&d);
        setupShown = page != nullptr;
        if (page)
            page->printer()->setPageOrientation(QPageLayout::Landscape);
        // The orientation is set on the dialog's own printer before accepting, as a user would do,
        // so accepting is what makes the choice count.
        d.accept();
        return d.result();
    });
    ASSERT_TRUE(frame().ExecuteCommand(platform::cmd::kFilePrintSetup));
    EXPECT_TRUE(setupShown) << "Print Setup showed no page setup";
    // Starting from portrait makes the test fail when no print dialog appears: the value then
    // never changes and the comparison with landscape does not hold.
    QPageLayout::Orientation printed = QPageLayout::Portrait;
    responder().AnswerModal([&](QDialog& d) {
        if (auto* print = dynamic_cast<QPrintDialog*>(&d))
            printed = print->printer()->pageLayout().orientation();
        // Only the orientation the dialog starts with matters, so the print is cancelled as soon
        // as it has been read.
        d.reject();
        return d.result();
    });
    ASSERT_TRUE(frame().ExecuteCommand(platform::cmd::kFilePrint));
    EXPECT_EQ(printed, QPageLayout::Landscape);
    platform::ResetPrinterSetup();
}

TEST_F(BundleAppTest, ImageCalibrationModeEndsWithItsList) {
    CBundleApp& app = Start();
    // No photograph chosen: no list, and the mode is over.
    responder().AnswerFileDialog(std::nullopt);
    frame().ExecuteCommand(CBundleApp::kIdImageCalibrationMode);
    EXPECT_TRUE(app.m_pCalibImageTemplate->GetDocuments().empty());
    // Cancelling the choice must not leave the mode set, since the commands that need mode 0 would
    // then stay disabled with no window to close.
    EXPECT_EQ(app.m_nAppMode, app_mode::kNone);

    const std::string photo = temp_dir() + "photo.bmp";
    {
        // The queued dialog answer is only a path, so a real 32 by 24 image is written there
        // first. The inner block ends the life of the image and file objects before the command
        // runs.
        CDibEx image;
        image.CreateImage(32, 24, 8, 256, true, 90);
        platform::File file;
        ASSERT_TRUE(file.Open(photo, platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
    }
    // Both answers are queued before the command, in the order in which the dialogs come up.
    responder().AnswerFileDialogMany({photo});
    responder().AnswerFileDialog(std::nullopt);  // the camera file the first drawing asks for
    ASSERT_TRUE(frame().ExecuteCommand(CBundleApp::kIdImageCalibrationMode));
    EXPECT_EQ(app.m_nAppMode, app_mode::kImageCalibration);
    ASSERT_EQ(app.m_pCalibImageTemplate->GetDocuments().size(), 1u);
    EXPECT_EQ(app.m_pCalibImageTemplate->GetDocuments()[0]->GetTitle(), "Image List");
    // The tool bar button has its own id, separate from the menu command, and must be disabled
    // along with it while the mode lasts.
    EXPECT_FALSE(Enabled(CBundleApp::kIdImageCalibrationButton));
    app.m_pCalibImageTemplate->GetDocuments()[0]->OnCloseDocument();
    EXPECT_EQ(app.m_nAppMode, app_mode::kNone);
}

TEST_F(BundleAppTest, OpeningFromATemplateReportsWhatTheDocumentDoesNot) {
    CBundleApp& app = Start();
    // A null template is an accepted input: the call tells the user and returns null instead of
    // failing on it.
    EXPECT_EQ(app.OpenDocumentFromTemplate(nullptr, {}, true, false), nullptr);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Failed to create document.");

    // A path the document cannot read: no document and no frame stay behind.
    platform::Document* doc =
        app.OpenDocumentFromTemplate(app.m_pAuto2DTemplate, temp_dir() + "none.aut", true, true);
    EXPECT_EQ(doc, nullptr);
    EXPECT_TRUE(app.m_pAuto2DTemplate->GetDocuments().empty());
    // Window removal may wait for the event loop, so pending events are run before the window list
    // is read.
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(frame().mdi_area()->subWindowList().empty());

    // A measurement archive of version "2.100" with empty paths and no templates.
    WriteFile("img01.aut", std::string("\x05"
                                       "2.100\0\0",
                                       8) +
                               std::string(32, '\0'));
    // The length 8 given for the archive's first part is one byte of value 5, the five characters
    // of "2.100" and two zero bytes. It has to be stated because a plain literal would end at the
    // first zero. The "\x05" is a literal of its own since the hex escape would otherwise swallow
    // the digit 2 after it.
    doc =
        app.OpenDocumentFromTemplate(app.m_pAuto2DTemplate, temp_dir() + "img01.aut", true, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), temp_dir() + "img01.aut");
    // The last argument asks for an entry in the recent-file list and was false in this call; the
    // next one passes true for the same file, so only the kind of document can keep it out.
    EXPECT_TRUE(app.recent_files().empty());
    // Image documents never enter the recent-file list; other kinds do when asked.
    doc = app.OpenDocumentFromTemplate(app.m_pAuto2DTemplate, temp_dir() + "img01.aut", true, true);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(app.recent_files().empty());
    // An empty file is enough for the sheet document to open, which makes it a simple example of a
    // kind that does enter the list.
    WriteFile("sheet.dat", "");
    doc = app.OpenDocumentFromTemplate(app.m_pSeatTemplate, temp_dir() + "sheet.dat", true, true);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(app.recent_files().size(), 1u);
}

TEST_F(BundleAppTest, OpenProjectStartsInTheProjectFolderWithTheProjectFilter) {
    CBundleApp& app = Start();
    // The dialog is cancelled, since the test is about how it is set up and not about opening a
    // project.
    responder().AnswerFileDialog(std::nullopt);
    ASSERT_TRUE(frame().ExecuteCommand(platform::cmd::kFileOpen));
    ASSERT_EQ(responder().file_dialogs().size(), 1u);
    const platform::FileDialogRequest& r = responder().file_dialogs()[0];
    const std::string projects = temp_dir() + "Documents/LensfitSuite Projects/";
    EXPECT_TRUE(r.open);
    // The filter is a row of label and pattern pairs divided by "|", and a double "||" ends it.
    EXPECT_EQ(r.filter, "Project Files(*.prj)|*.prj|All Files(*.*)|*.*||");
    EXPECT_EQ(r.initial_folder, projects);
    EXPECT_TRUE(r.must_exist);
    // The working directory moves to the projects folder as well, and stays there although the
    // dialog was cancelled.
    EXPECT_EQ(CurrentDirectory(), projects);
    EXPECT_TRUE(app.doc_manager().GetDocuments().empty());
}

TEST_F(BundleAppTest, TheProjectDirectoryIsCreatedOnceAndAProfileValueIsTakenAsItStands) {
    CBundleApp& app = Start();
    app.ReadProjectDirectory();
    const std::string projects = temp_dir() + "Documents/LensfitSuite Projects/";
    EXPECT_EQ(app.m_projectDirectory, projects);
    EXPECT_TRUE(std::filesystem::is_directory(projects));
    EXPECT_EQ(CurrentDirectory(), projects);
    // Reading sets only the member and the working directory as far as this test looks; this call
    // puts the folder into the profile, where the next read finds it.
    app.WriteProjectDirectory();
    EXPECT_EQ(app.GetProfileString("System", "ProjectDirectory"), projects);

    app.WriteProfileString("System", "ProjectDirectory", "/nowhere/at/all/");
    // The stored value replaces the member even though no such folder exists, and reading must not
    // create it.
    app.ReadProjectDirectory();
    EXPECT_EQ(app.m_projectDirectory, "/nowhere/at/all/");
    EXPECT_FALSE(std::filesystem::exists("/nowhere/at/all/"));
}

// Linux has no resource libraries; the bundle is a resource text beside the program.
TEST_F(BundleAppTest, AResourceBundleIsCheckedByNameAndVersion) {
    struct Case {
        const char* text;  // null: no bundle
        bool starts;
        const char* message;  // "" for none
        const char* fileMenu;
    };
    // String 0 has to be exactly "2.11.00": both "2.11.0" and the same version with a trailing
    // space are refused. String 1 is the name, compared without regard to case, so "LENSFITres.RC"
    // passes, while another name or none is an invalid file. A text that is no resource text
    // counts as no bundle, and the program starts with its own menu.
    const Case cases[] = {
        {nullptr, true, "", "File(&F)"},
        {"not a resource text\n", true, "", "File(&F)"},
        {"STRINGTABLE\n 0 \"2.11.00\"\n 1 \"LENSFITres.RC\"\nEND\n"
         "MENU 10\n POPUP \"Fichier(&F)\"\n  ITEM 57665 \"Quitter\"\n END\nEND\n",
         true, "", "Fichier(&F)"},
        {"STRINGTABLE\n 0 \"2.11.0\"\n 1 \"LensfitRES.rc\"\nEND\n", false,
         " : Different File Version.", nullptr},
        {"STRINGTABLE\n 0 \"2.11.00 \"\n 1 \"LensfitRES.rc\"\nEND\n", false,
         " : Different File Version.", nullptr},
        {"STRINGTABLE\n 0 \"2.11.00\"\n 1 \"OtherRES.rc\"\nEND\n", false,
         " : Invalid Resource File.", nullptr},
        {"STRINGTABLE\n 0 \"2.11.00\"\nEND\n", false, " : Invalid Resource File.", nullptr},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(temp_dir() + "Lensfit.lng");
        // The language file must be present though empty, because a missing one brings up a prompt
        // of its own and would upset the counts below.
        WriteLanguageFile({});
        // The bundle of the previous pass has to go, or a case without a bundle would pick it up.
        std::filesystem::remove(temp_dir() + "LensfitRES.rc");
        if (c.text)
            WriteFile("LensfitRES.rc", c.text);
        // Prompts add up over all passes of the loop, so each case is judged by the increase and
        // not by the total.
        const size_t before = responder().prompts().size();
        Start();
        EXPECT_EQ(started, c.starts) << (c.text ? c.text : "no bundle");
        if (*c.message) {
            ASSERT_EQ(responder().prompts().size(), before + 1);
            EXPECT_EQ(responder().prompts().back().text, temp_dir() + "LensfitRES.rc" + c.message);
            // A refused bundle must not remain recorded as the one in use.
            EXPECT_EQ(app_->m_resourceBundle, "");
        } else {
            EXPECT_EQ(responder().prompts().size(), before);
        }
        if (c.fileMenu) {
            // The frame is read through the application, so its existence is checked before
            // anything reaches into its menu.
            ASSERT_TRUE(app_->m_mainFrame);
            EXPECT_EQ(frame().GetMenuBar()->actions()[0]->text().toStdString(), c.fileMenu);
        }
        // This also runs after a refused start, so leaving must work without a frame. The bundle
        // name is checked while the application still exists, and the object is then dropped to
        // give the next case a fresh one.
        app_->ExitInstance();
        EXPECT_EQ(app_->m_resourceBundle, "");
        app_.reset();
    }
}

TEST_F(BundleAppTest, TheAboutBoxShowsTheVersionOnAShiftCtrlClickOnly) {
    CBundleApp& app = Start();
    // The checks inside the answer run only if the box really appears; the count, compared with 1
    // afterwards, proves that it did.
    int clicks = 0;
    responder().AnswerModal([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "About Lensfit Suite");
        QTest::mouseClick(&dialog, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
        ++clicks;
        // This check sits between the two clicks, so the single prompt found later can only come
        // from the click with both Shift and Ctrl.
        EXPECT_TRUE(responder().prompts().empty());
        QTest::mouseClick(&dialog, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                          QPoint(5, 5));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(frame().ExecuteCommand(platform::cmd::kAppAbout));
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Version 2.11.0.0");
    EXPECT_EQ(responder().prompts()[0].icon, platform::PromptIcon::Information);
    (void)app;
}

TEST_F(BundleAppTest, TheProjectFrameIsPlacedTitledAndSetsTheCurrentProject) {
    CBundleApp& app = Start();
    // New Project asks for the name and the sheet; the image dialog is cancelled.
    CBundleDoc::SetImageChooser([](const auto&, auto&) { return false; });
    // Opening a project shows two dialogs, so two answers are queued in that order: the first
    // types the name and directory, the second accepts the sheet as offered. Both run within the
    // open call, while the arguments they refer to are still alive.
    auto openProject = [&](const std::string& name, const std::string& folder) {
        responder().AnswerModal([&](QDialog& d) {
            platform::testing::TypeText(d, CSetBundleName::kIdName, name);
            platform::testing::TypeText(d, CSetBundleName::kIdDirectory, temp_dir());
            platform::testing::Click(d, platform::kIdOk);
            return d.result();
        });
        responder().AnswerModal([](QDialog& d) {
            platform::testing::Click(d, platform::kIdOk);
            return d.result();
        });
        platform::Document* doc =
            app.OpenDocumentFromTemplate(app.m_pBundleTemplate, {}, true, false);
        EXPECT_NE(doc, nullptr);
        auto* project = dynamic_cast<CBundleDoc*>(doc);
        // The folder is replaced after the document is made. The paths need not exist, as they are
        // only compared as text once a frame is activated.
        project->m_strProjectFolder = folder;
        project->SetTitle(name);
        return project;
    };
    CBundleDoc* first = openProject("North", "/calib/north/");
    CBundleDoc* second = openProject("South", "/calib/south/");
    platform::testing::RunUntilIdle();
    ASSERT_EQ(frame().ChildFrames().size(), 2u);
    // The frames are matched to the projects by their document, so the order of the frame list
    // does not matter. A frame of another type would leave its pointer null and stop the test at
    // the assertion below.
    CChildFrame* northFrame = nullptr;
    CChildFrame* southFrame = nullptr;
    for (platform::MdiChildFrame* f : frame().ChildFrames())
        (f->GetActiveDocument() == first ? northFrame : southFrame) = dynamic_cast<CChildFrame*>(f);
    ASSERT_TRUE(northFrame && southFrame);
    // The title was given to the document after its frame was made, so the caption is rebuilt here
    // before it is compared.
    northFrame->OnUpdateFrameTitle(false);
    EXPECT_EQ(northFrame->windowTitle().toStdString(), "Lensfit Suite Project[ North ]");
    // Multiplying before dividing keeps the integer result close: a screen of 800 by 600 gives a
    // frame of 700 by 400, whereas 7 / 8 on its own would be 0.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(northFrame->geometry(), QRect(0, 0, screen.width() * 7 / 8, screen.height() * 2 / 3));

    // The second project was opened last, so going to the first and then back makes both steps
    // real activations, each of which must set the folder.
    frame().mdi_area()->setActiveSubWindow(northFrame);
    EXPECT_EQ(app.m_currentProjectFolder, "/calib/north/");
    frame().mdi_area()->setActiveSubWindow(southFrame);
    EXPECT_EQ(app.m_currentProjectFolder, "/calib/south/");
    EXPECT_EQ(frame().menu_id(), 11u);
    EXPECT_NE(second, nullptr);
    // The chooser belongs to the class and not to one document, so it is cleared here, or later
    // tests would still have their image dialog cancelled.
    CBundleDoc::SetImageChooser({});
}

}  // namespace
}  // namespace lensfit
