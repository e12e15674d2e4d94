// The main frame as the user meets it: title, menus and tool bars per mode, filtering
// of what this edition does not offer, status panes, docking panes, the settings items,
// the window arrangements, child frames and their close rules, help and closing, and
// the automatic save through the frame.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "app/about_dlg.h"
#include "app/child_frames.h"
#include "app/mensura_app.h"
#include "app/tests/auto_save_fakes.h"
#include "dialogs/app_link.h"
#include "dialogs/message_boxes.h"
#include "dialogs/settings_dlgs.h"
#include "instrument/ui/instrument_session.h"
#include "instrument/ui/instrument_windows.h"
#include "instrument/ui/scan_sheet_windows.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/command.h"
#include "platform/ui/document.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text.h"
#include "views/gdi3d/map_view.h"
#include "views/gl/gl_view.h"

namespace {

using namespace frame_cmd;
using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::PressOk;
using platform::testing::RunUntilIdle;

// Two of the model document's drawing commands, which the frame routes to it.
constexpr unsigned kPolylineCommand = 32966, kPointCommand = 32814;

class FakeModelDoc : public platform::Document {
public:
    FakeModelDoc() {
        OnCommand(kPolylineCommand, [this] { ++polylineCommands; });
        OnCommand(kPointCommand, [this] { ++pointCommands; });
    }
    int polylineCommands = 0;
    int pointCommands = 0;
};

class PlainView : public platform::View {};
class MovieView : public platform::View, public NonHoldingView {};

class MainFrameTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (int i = 0; i < 2; ++i)
            responder().AnswerModal([](QDialog& d) {
                PressOk(d);
                return d.result();
            });
        // The shipped language file, so that start-up has nothing to report.
        std::filesystem::copy_file(testsupport::SourceDir() + "/res/lang/SceneWeaver.lng",
                                   temp_dir() + "SceneWeaver.lng");
        app = std::make_unique<CMensuraApp>();
        app->m_programFolder = temp_dir();
        app->m_documentsFolder = temp_dir() + "docs";
        app->m_tempFolder = temp_dir() + "tmp";
        app->m_autoSaveClock = &clock;
        app->set_arguments({"-nosplash"});
        ASSERT_TRUE(app->InitInstance());
        frame = app->m_mainFrame;
        frame->resize(1200, 900);
    }
    void TearDown() override {
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }
    // The project and model document types of the tests.
    void AddTemplates() {
        app->AddDocTemplate(std::make_unique<platform::DocTemplate>(
            doc_template::kModel, [] { return std::make_unique<FakeModelDoc>(); },
            [] { return new CMensuraFrame; }, [] { return new PlainView; }));
        app->AddDocTemplate(std::make_unique<platform::DocTemplate>(
            doc_template::kProject, [] { return std::make_unique<platform::Document>(); },
            [] { return new CQXChildWnd; }, [] { return new PlainView; }));
        // By number, the last of each: the program registers templates of its own first.
        for (const auto& t : app->doc_manager().templates()) {
            if (t->resource_id() == doc_template::kModel)
                model = t.get();
            if (t->resource_id() == doc_template::kProject)
                project = t.get();
        }
    }
    FakeModelDoc* OpenModel(const std::string& name) {
        auto* doc = static_cast<FakeModelDoc*>(model->OpenDocumentFile(""));
        doc->SetPathName(temp_dir() + name + "/" + name + ".swm", false);
        return doc;
    }
    std::vector<std::string> MenuTitles() const {
        std::vector<std::string> out;
        for (QAction* a : frame->GetMenuBar()->actions())
            if (a->isVisible())
                out.push_back(platform::FromQt(a->text()));
        return out;
    }
    QMenu* Menu(const std::string& title) const {
        for (QAction* a : frame->GetMenuBar()->actions())
            if (platform::FromQt(a->text()) == title)
                return a->menu();
        return nullptr;
    }
    static std::vector<unsigned> VisibleIds(QWidget* menu) {
        std::vector<unsigned> out;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator() && !a->menu())
                out.push_back(a->property("commandId").toUInt());
        return out;
    }
    std::vector<unsigned> VisibleBars() const {
        std::vector<unsigned> out;
        for (unsigned id : {toolbar::kModeSelector, toolbar::kStandard, toolbar::kSelection,
                            toolbar::kClipping, toolbar::kView, toolbar::kWindow, toolbar::kLayer,
                            toolbar::kObject, toolbar::kOrientation, toolbar::kRegistration,
                            toolbar::kStereo, toolbar::kRotation, toolbar::kStation})
            if (QToolBar* b = frame->FindToolbar(id); b && !b->isHidden())
                out.push_back(id);
        return out;
    }
    FakeClock clock;
    std::unique_ptr<CMensuraApp> app;
    CMainFrame* frame = nullptr;
    platform::DocTemplate* model = nullptr;
    platform::DocTemplate* project = nullptr;
};

TEST_F(MainFrameTest, ModelTemplatesOpenTheModelViewInAModelFrame) {
    // The document manager's model template comes first; the second one stays with the
    // application for further OpenGL views of an open model.
    const auto& templates = app->doc_manager().templates();
    ASSERT_FALSE(templates.empty());
    platform::DocTemplate* main = templates.front().get();
    EXPECT_EQ(main->resource_id(), doc_template::kModel);
    EXPECT_EQ(main->GetDocString(platform::DocTemplate::filterExt), ".SWM");
    platform::DocTemplate* second = app->GetSecondGLViewTemplate();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->resource_id(), doc_template::kModel);
    for (const auto& t : templates)
        EXPECT_NE(t.get(), second);

    auto* doc = dynamic_cast<CMensuraDoc*>(main->CreateNewDocument());
    ASSERT_NE(doc, nullptr);
    for (platform::DocTemplate* t : {main, second}) {
        platform::MdiChildFrame* child = t->CreateNewFrame(doc);
        ASSERT_NE(child, nullptr);
        EXPECT_NE(dynamic_cast<CMensuraFrame*>(child), nullptr);
        EXPECT_NE(dynamic_cast<CGLView*>(doc->GetViews().back()), nullptr);
    }
    EXPECT_EQ(doc->GetViews().size(), 2u);
    doc->OnCloseDocument();
}

TEST_F(MainFrameTest, OpenMapWindowMakesOneMapViewInAMapFrame) {
    platform::DocTemplate* main = app->doc_manager().templates().front().get();
    ASSERT_NE(app->GetMapTemplate(), nullptr);
    EXPECT_EQ(app->GetMapTemplate()->resource_id(), doc_template::kModel);
    auto* doc = dynamic_cast<CMensuraDoc*>(main->CreateNewDocument());
    ASSERT_NE(doc, nullptr);
    main->InitialUpdateFrame(main->CreateNewFrame(doc), doc);
    // The model's menu command opens the map view beside the model view; a second
    // command activates it instead of making another.
    doc->OnCmdMsg(CMensuraDoc::kIdOpenMapWindow, nullptr);
    ASSERT_EQ(doc->GetViews().size(), 2u);
    auto* map = dynamic_cast<C3DView*>(doc->GetViews().back());
    ASSERT_NE(map, nullptr);
    EXPECT_NE(dynamic_cast<CMapFrame*>(map->GetParentFrame()), nullptr);
    EXPECT_EQ(doc->m_p3DView, map);
    doc->OnCmdMsg(CMensuraDoc::kIdOpenMapWindow, nullptr);
    EXPECT_EQ(doc->GetViews().size(), 2u);
    doc->OnCloseDocument();
}

TEST_F(MainFrameTest, StartsWithoutModeAndTheModelToolBars) {
    EXPECT_EQ(frame->windowTitle().toStdString(), "Kestra Scene Weaver Std");
    EXPECT_EQ(frame->m_nMenuId, mode::kNone);
    EXPECT_EQ(frame->menu_id(), static_cast<unsigned>(mode::kNone));
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File(&F)", "View(&V)", "Mode(&D)",
                                                      "Settings(&S)", "Window(&W)", "Help(&H)"}));
    EXPECT_EQ(VisibleBars(),
              (std::vector<unsigned>{toolbar::kModeSelector, toolbar::kStandard,
                                     toolbar::kSelection, toolbar::kClipping, toolbar::kView,
                                     toolbar::kLayer, toolbar::kObject, toolbar::kRotation}));
    EXPECT_TRUE(app->doc_manager().GetDocuments().empty());
    // Tool-bar ids, titles and a picture on every button.
    const std::pair<unsigned, const char*> titles[] = {{toolbar::kModeSelector, "Mode Selector"},
                                                       {toolbar::kStandard, "Standard"},
                                                       {toolbar::kSelection, "Selection"},
                                                       {toolbar::kClipping, "Clipping"},
                                                       {toolbar::kView, "View"},
                                                       {toolbar::kLayer, "Layer"},
                                                       {toolbar::kObject, "Object"},
                                                       {toolbar::kRotation, "Rotation"}};
    for (auto [id, title] : titles) {
        QToolBar* bar = frame->FindToolbar(id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(bar->windowTitle().toStdString(), title);
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && !bar->widgetForAction(a)->inherits("QComboBox")) {
                EXPECT_FALSE(a->icon().isNull()) << id << " " << a->property("commandId").toUInt();
            }
    }
    EXPECT_EQ(CMainFrame::GetToolbarTitle(999), "");
    // The mode selector's buttons carry their captions beside the pictures.
    QToolBar* modes = frame->FindToolbar(toolbar::kModeSelector);
    QAction* model = frame->FindToolbarControl(toolbar::kModeSelector, kModelMode);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->iconText().toStdString(), "Model");
    EXPECT_EQ(qobject_cast<QToolButton*>(modes->widgetForAction(model))->toolButtonStyle(),
              Qt::ToolButtonTextBesideIcon);
    // The selection filter with its eleven kinds, "All Data" chosen.
    QComboBox* filter = frame->FindToolbarCombo(toolbar::kSelection, kSelectionFilter);
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->count(), 11);
    EXPECT_EQ(filter->itemText(0).toStdString(), "All Data");
    EXPECT_EQ(filter->itemText(10).toStdString(), "Camera Position");
    EXPECT_EQ(filter->currentIndex(), 0);
    EXPECT_EQ(filter->width(), 100);
    EXPECT_NE(frame->FindToolbarCombo(toolbar::kLayer, CMensuraDoc::kIdLayerCombo), nullptr);
    // Status bar: three text panes, then KANA, CAP, NUM and SCRL.
    for (unsigned id : {platform::cmd::kIndicatorKana, platform::cmd::kIndicatorCaps,
                        platform::cmd::kIndicatorNum, platform::cmd::kIndicatorScrl})
        EXPECT_GE(frame->CommandToIndex(id), 3) << id;
    EXPECT_EQ(frame->CommandToIndex(platform::cmd::kIndicatorKana), 3);
    EXPECT_EQ(frame->CommandToIndex(platform::cmd::kIndicatorScrl), 6);
    frame->SetStatusText("Auto Saving...(Wall)");
    EXPECT_EQ(frame->GetPaneText(0), "Auto Saving...(Wall)");
    // The tool window the shared dialogs use exists, hidden.
    ASSERT_NE(frame->GetModelessMessageBox(), nullptr);
    EXPECT_FALSE(frame->GetModelessMessageBox()->isVisible());
}

TEST_F(MainFrameTest, PanesDockedAsTheFrameMakesThem) {
    const std::pair<unsigned, const char*> panes[] = {{pane::kProject, "Project"},
                                                      {pane::kImages, "Images"},
                                                      {pane::kObjects, "Objects"},
                                                      {pane::kImageList, "Image List"}};
    for (auto [id, title] : panes) {
        QDockWidget* d = frame->FindDockPane(id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle().toStdString(), title);
    }
    EXPECT_EQ(frame->dockWidgetArea(frame->FindDockPane(pane::kImageList)),
              Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->FindDockPane(pane::kProject)), Qt::LeftDockWidgetArea);
    // Images is a second tab beside Objects.
    auto tabbed = frame->tabifiedDockWidgets(frame->FindDockPane(pane::kObjects));
    EXPECT_TRUE(tabbed.contains(frame->FindDockPane(pane::kImages)));
    // The View menu's toggles close and reopen a pane; the stereo list starts closed.
    ASSERT_TRUE(frame->ExecuteCommand(kToggleProject));
    EXPECT_TRUE(frame->IsPaneClosed(pane::kProject));
    platform::CmdUI ui(kToggleProject);
    frame->OnCmdMsg(kToggleProject, &ui);
    EXPECT_EQ(ui.checked(), 0);
    ASSERT_TRUE(frame->ExecuteCommand(kToggleProject));
    EXPECT_FALSE(frame->IsPaneClosed(pane::kProject));
    EXPECT_TRUE(frame->IsPaneClosed(pane::kStereoList));
    EXPECT_TRUE(frame->ExecuteCommand(kToggleStereoList));
    platform::CmdUI stereo(kToggleStereoList);
    frame->OnCmdMsg(kToggleStereoList, &stereo);
    EXPECT_EQ(stereo.checked(), 1);
    // It shares the image list's place at the bottom.
    EXPECT_EQ(frame->dockWidgetArea(frame->FindDockPane(pane::kStereoList)),
              Qt::BottomDockWidgetArea);
}

TEST_F(MainFrameTest, UnavailableCommandsLeaveMenusToolBarsAndKeys) {
    AddTemplates();
    project->CreateNewDocument();
    ASSERT_TRUE(frame->ExecuteCommand(kModelMode));
    EXPECT_EQ(frame->m_nMenuId, mode::kModel);
    // "Save Project" is gone from File; the Import and Export pop-ups keep the point, shape
    // and elevation-text files and lose the unavailable entries.
    QMenu* file = Menu("File(&F)");
    ASSERT_NE(file, nullptr);
    auto ids = VisibleIds(file);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), app_cmd::kSaveProject), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), app_cmd::kNewProject), 1);
    int popups = 0;
    for (QAction* a : file->actions())
        if (a->menu()) {
            EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
            ++popups;
            for (unsigned id : VisibleIds(a->menu()))
                EXPECT_EQ(std::count(std::begin(app_cmd::kUnavailable),
                                     std::end(app_cmd::kUnavailable), id),
                          0)
                    << a->text().toStdString() << " shows " << id;
        }
    EXPECT_EQ(popups, 2);
    // Stereo Mode: no menu item, no button, no key.
    auto modes = VisibleIds(Menu("Mode(&O)"));
    EXPECT_EQ(modes, (std::vector<unsigned>{kModelMode, kRemoteMode, kRegistrationMode,
                                            kOrientationMode}));
    EXPECT_FALSE(frame->FindToolbarControl(toolbar::kModeSelector, kStereoMode)->isVisible());
    for (const auto& a : frame->accelerators()) {
        EXPECT_NE(a.command, kStereoMode);
        EXPECT_NE(a.command, app_cmd::kTransformMatrix);
    }
    EXPECT_EQ(frame->FilterShortcuts(), 1);  // F8 of the model table
    // The Stereo bar's own two commands are withheld: in its mode it shows only the screens'
    // buttons after them.
    frame->EnterStereoMode();
    EXPECT_EQ(VisibleBars(),
              (std::vector<unsigned>{toolbar::kModeSelector, toolbar::kStandard,
                                     toolbar::kSelection, toolbar::kView, toolbar::kWindow,
                                     toolbar::kLayer, toolbar::kStereo}));
    EXPECT_FALSE(frame->IsToolbarFilteredOut(toolbar::kStereo));
    for (unsigned id : {33265u, 33851u}) {
        const QAction* button = frame->FindToolbarControl(toolbar::kStereo, id);
        EXPECT_TRUE(!button || !button->isVisible()) << id;
    }
    for (unsigned id : {33193u, 33194u, 33261u, 33316u}) {
        const QAction* button = frame->FindToolbarControl(toolbar::kStereo, id);
        EXPECT_TRUE(button && button->isVisible()) << id;
    }
}

TEST_F(MainFrameTest, AWithheldCommandIsOnNoMenuAReaderReads) {
    AddTemplates();
    project->CreateNewDocument();
    // A screen reader reads every item a menu holds, a hidden one as a greyed one.
    std::function<void(QWidget*, const std::string&, std::vector<std::string>&)> withheld =
        [&](QWidget* menu, const std::string& path, std::vector<std::string>& found) {
            for (QAction* a : menu->actions()) {
                const std::string text = path + "/" + platform::FromQt(a->text());
                if (QMenu* sub = a->menu())
                    withheld(sub, text, found);
                else if (std::count(std::begin(app_cmd::kUnavailable),
                                    std::end(app_cmd::kUnavailable),
                                    a->property("commandId").toUInt()) > 0)
                    found.push_back(text);
            }
        };
    for (unsigned command : {kModelMode, kOrientationMode, kStereoMode}) {
        if (command == kStereoMode)
            frame->EnterStereoMode();
        else
            ASSERT_TRUE(frame->ExecuteCommand(command));
        std::vector<std::string> found;
        withheld(frame->GetMenuBar(), "", found);
        EXPECT_EQ(found, std::vector<std::string>{}) << "screen " << frame->m_nMenuId;
    }
}

TEST_F(MainFrameTest, EachModeShowsItsMenuAndToolBars) {
    AddTemplates();
    // Without a project the mode commands are disabled.
    platform::CmdUI off(kModelMode);
    frame->OnCmdMsg(kModelMode, &off);
    EXPECT_FALSE(off.enabled());
    EXPECT_FALSE(frame->ExecuteCommand(kModelMode));
    project->CreateNewDocument();
    struct Case {
        unsigned command;
        int mode;
        std::vector<unsigned> bars;
        const char* menu;
    } cases[] = {
        {kModelMode,
         mode::kModel,
         {toolbar::kModeSelector, toolbar::kStandard, toolbar::kSelection, toolbar::kClipping,
          toolbar::kView, toolbar::kLayer, toolbar::kObject, toolbar::kRotation},
         "Data(&D)"},
        {kOrientationMode,
         mode::kOrientation,
         {toolbar::kModeSelector, toolbar::kStandard, toolbar::kSelection, toolbar::kView,
          toolbar::kWindow, toolbar::kOrientation},
         "Orientation(&O)"},
        {kRemoteMode,
         mode::kRemote,
         {toolbar::kModeSelector, toolbar::kStandard, toolbar::kView, toolbar::kWindow,
          toolbar::kLayer, toolbar::kRotation, toolbar::kStation},
         "Station(&T)"},
        {kRegistrationMode,
         mode::kRegistration,
         {toolbar::kModeSelector, toolbar::kStandard, toolbar::kSelection, toolbar::kView,
          toolbar::kWindow, toolbar::kRegistration, toolbar::kRotation},
         "Registration(&R)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.mode == mode::kRemote)  // the vertical angle type is still unset: it is asked
            responder().AnswerModal([](QDialog& d) {
                EXPECT_EQ(d.windowTitle().toStdString(), "Vertical Angle Setting");
                PressOk(d);
                return d.result();
            });
        ASSERT_TRUE(frame->ExecuteCommand(c.command));
        EXPECT_EQ(frame->m_nMenuId, c.mode);
        std::vector<unsigned> bars = VisibleBars();
        std::sort(bars.begin(), bars.end());
        EXPECT_EQ(bars, c.bars);
        EXPECT_NE(Menu(c.menu), nullptr);
        platform::CmdUI ui(c.command);
        frame->OnCmdMsg(c.command, &ui);
        EXPECT_EQ(ui.checked(), 1);
    }
    // Rows: the mode selector alone, then Standard to Window, then Station and Layer.
    frame->show();
    RunUntilIdle();
    QToolBar* station = frame->FindToolbar(toolbar::kStation);
    QToolBar* layer = frame->FindToolbar(toolbar::kLayer);
    EXPECT_LT(frame->FindToolbar(toolbar::kModeSelector)->y(),
              frame->FindToolbar(toolbar::kStandard)->y());
    EXPECT_EQ(frame->FindToolbar(toolbar::kStandard)->y(),
              frame->FindToolbar(toolbar::kWindow)->y());
    EXPECT_LT(frame->FindToolbar(toolbar::kStandard)->x(), frame->FindToolbar(toolbar::kView)->x());
    EXPECT_LT(frame->FindToolbar(toolbar::kStandard)->y(), station->y());
    EXPECT_EQ(station->y(), layer->y());
    EXPECT_LT(station->x(), layer->x());
    // F5 again in the remote mode changes nothing; F4 through the key goes to the model.
    frame->m_nToolMode = 5;
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    QTest::keyClick(frame, Qt::Key_F4);
    EXPECT_EQ(frame->m_nMenuId, mode::kModel);
    EXPECT_EQ(frame->m_nToolMode, 0);
    // The instrument mode: no menu, no tool bar, the panes disabled; kRestoreMode returns.
    frame->EnterInstrumentMode();
    EXPECT_EQ(frame->m_nMenuId, mode::kInstrument);
    EXPECT_EQ(frame->m_nPrevMode, mode::kModel);
    EXPECT_TRUE(MenuTitles().empty());
    EXPECT_TRUE(VisibleBars().empty());
    EXPECT_FALSE(frame->FindDockPane(pane::kProject)->isEnabled());
    ASSERT_TRUE(frame->ExecuteCommand(kRestoreMode));
    EXPECT_EQ(frame->m_nMenuId, mode::kModel);
    EXPECT_EQ(frame->m_nPrevMode, -1);
    EXPECT_TRUE(frame->FindDockPane(pane::kProject)->isEnabled());
    // Leaving it without having entered it: the frame menu and the default bars.
    ASSERT_TRUE(frame->ExecuteCommand(kRestoreMode));
    EXPECT_EQ(frame->m_nMenuId, mode::kNone);
    EXPECT_EQ(VisibleBars(), (std::vector<unsigned>{toolbar::kModeSelector, toolbar::kStandard}));
}

// The remote screen's bar has no instrument menu of its own: the connection puts "RT(&I)" (0)
// or "VSR(&G)" (1) at its end once, a reload of the remote screen keeps it while connected,
// the disconnect takes it off, and the maker's test menu is on no bar.
TEST_F(MainFrameTest, TheInstrumentMenusComeWithTheConnectionAndGoWithIt) {
    AddTemplates();
    project->CreateNewDocument();
    responder().AnswerModal([](QDialog& d) {  // the vertical angle type, asked at once
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(frame->ExecuteCommand(kRemoteMode));
    const std::vector<std::string> plain = MenuTitles();
    ASSERT_FALSE(plain.empty());
    for (const char* title : {"RT(&I)", "VSR(&G)", "VSR TEST"})
        EXPECT_EQ(std::count(plain.begin(), plain.end(), title), 0) << title;

    frame->AddInstrumentMenu(0);
    frame->AddInstrumentMenu(0);
    std::vector<std::string> withRt = plain;
    withRt.push_back("RT(&I)");
    EXPECT_EQ(MenuTitles(), withRt) << "once, at the end";
    ASSERT_NE(Menu("RT(&I)"), nullptr);
    const std::vector<unsigned> rt = VisibleIds(Menu("RT(&I)"));
    for (unsigned id : {33784u, 33785u, 33786u, 33860u, 33825u, 33816u, 33727u})
        EXPECT_EQ(std::count(rt.begin(), rt.end(), id), 1) << id;

    // Away to the model screen and back: the bar of the remote screen has it again.
    ASSERT_TRUE(frame->ExecuteCommand(kModelMode));
    EXPECT_EQ(Menu("RT(&I)"), nullptr);
    ASSERT_TRUE(frame->ExecuteCommand(kRemoteMode));
    EXPECT_EQ(MenuTitles(), withRt);

    frame->RemoveInstrumentMenus();
    EXPECT_EQ(MenuTitles(), plain);
    ASSERT_TRUE(frame->ExecuteCommand(kModelMode));
    ASSERT_TRUE(frame->ExecuteCommand(kRemoteMode));
    EXPECT_EQ(MenuTitles(), plain) << "a disconnected instrument's menu stays away";

    frame->AddInstrumentMenu(1);
    std::vector<std::string> withVsr = plain;
    withVsr.push_back("VSR(&G)");
    EXPECT_EQ(MenuTitles(), withVsr);
    ASSERT_NE(Menu("VSR(&G)"), nullptr);
    frame->RemoveInstrumentMenus();
    EXPECT_EQ(MenuTitles(), plain);

    // The test menu is routed but shown by nothing.
    const platform::MenuItem* test = platform::GetSubMenu(605, 0);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->text, "VSR TEST");
}

TEST_F(MainFrameTest, KeysTypedIntoAToolBarComboTriggerNoAccelerator) {
    AddTemplates();
    project->CreateNewDocument();
    FakeModelDoc* doc = OpenModel("Wall");
    ASSERT_TRUE(frame->ExecuteCommand(kModelMode));
    frame->show();
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // The key works elsewhere in the frame...
    QTest::keyClick(frame->mdi_area(), Qt::Key_L);
    ASSERT_EQ(doc->polylineCommands, 1);
    // ...but goes to the combo when typed there, editable or not.
    QComboBox* layer = frame->FindToolbarCombo(toolbar::kLayer, CMensuraDoc::kIdLayerCombo);
    ASSERT_NE(layer, nullptr);
    layer->setEditable(true);
    layer->setFocus();
    QTest::keyClicks(layer->lineEdit(), "LP");
    EXPECT_EQ(layer->currentText().toStdString(), "LP");
    QComboBox* filter = frame->FindToolbarCombo(toolbar::kSelection, kSelectionFilter);
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_P);
    EXPECT_EQ(doc->polylineCommands, 1);
    EXPECT_EQ(doc->pointCommands, 0);
    EXPECT_EQ(filter->currentText().toStdString(), "Point");  // the combo's own key search
}

TEST_F(MainFrameTest, SettingsItemsOpenTheirDialogsAndTheChangeArrives) {
    // Unit: the shared dialogs label lengths with the new unit.
    EXPECT_EQ(CurrentUnitName(), "m");
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Unit Setting");
        Click(d, CSetUnitDlg::kIdInch);
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(frame->ExecuteCommand(kUnit));
    EXPECT_EQ(app->m_settings.unit, 4);
    EXPECT_EQ(CurrentUnitName(), "in");
    // Auto Save on: the frame's timer runs every "AutoSaveTime" minutes; off stops it.
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Auto Save Setting");
        platform::testing::Tick(d, CSetAutoSaveDlg::kIdAutoSaveCheck, true);
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(frame->ExecuteCommand(kAutoSaveCmd));
    EXPECT_TRUE(clock.running);
    EXPECT_EQ(clock.interval, app->m_settings.autoSaveTime * 60000);
    responder().AnswerModal([](QDialog& d) {
        platform::testing::Tick(d, CSetAutoSaveDlg::kIdAutoSaveCheck, false);
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(frame->ExecuteCommand(kAutoSaveCmd));
    EXPECT_FALSE(clock.running);
    EXPECT_FALSE(std::filesystem::exists(frame->m_strBackupFolder));
    // Coordinate system and vertical angle type open their dialogs.
    for (auto [id, title] : {std::pair{kCoordinateSystem, "Coordinate System Setting"},
                             std::pair{kVerticalAngleType, "Vertical Angle Setting"}}) {
        responder().AnswerModal([title = std::string(title)](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), title);
            PressOk(d);
            return d.result();
        });
        ASSERT_TRUE(frame->ExecuteCommand(id));
    }
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(MainFrameTest, AboutShowsTheProductTitleAndVersion) {
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "About Scene Weaver");
        EXPECT_EQ(ControlText(d, CAboutDlg::kIdTitle), "Kestra Scene Weaver Std");
        EXPECT_EQ(ControlText(d, CAboutDlg::kIdVersion), "Version " SW_VERSION_TEXT);
        EXPECT_FALSE(ControlText(d, CAboutDlg::kIdCopyright).empty());
        QTest::mouseClick(&d, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                          QPoint(5, 5));
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(frame->ExecuteCommand(platform::cmd::kAppAbout));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Version " SW_VERSION_TEXT);
}

TEST_F(MainFrameTest, WindowArrangementsDoWhatTheirNamesSay) {
    EXPECT_TRUE(
        frame->ExecuteCommand(platform::cmd::kWindowTileHorz));  // no child: nothing to arrange
    AddTemplates();
    OpenModel("A");
    OpenModel("B");
    OpenModel("C");
    frame->show();
    RunUntilIdle();
    const QRect area = frame->mdi_area()->viewport()->rect();
    auto geometries = [&] {
        std::vector<QRect> out;
        for (auto* f : frame->ChildFrames())
            out.push_back(f->geometry());
        return out;
    };
    ASSERT_TRUE(frame->ExecuteCommand(
        platform::cmd::kWindowTileHorz));  // Tile Vertically: one above the other
    std::set<int> tops;
    for (const QRect& r : geometries()) {
        EXPECT_EQ(r.width(), area.width());
        EXPECT_NEAR(r.height(), area.height() / 3, 1);
        tops.insert(r.top());
    }
    EXPECT_EQ(tops.size(), 3u);
    ASSERT_TRUE(
        frame->ExecuteCommand(platform::cmd::kWindowTileVert));  // Tile Horizontally: side by side
    std::set<int> lefts;
    for (const QRect& r : geometries()) {
        EXPECT_EQ(r.height(), area.height());
        EXPECT_NEAR(r.width(), area.width() / 3, 1);
        lefts.insert(r.left());
    }
    EXPECT_EQ(lefts.size(), 3u);
    // Cascade: one size for all, each one step down and right of the one before, the last
    // inside the area, and each at least half of it (views without a size hint of their
    // own once came out as bare title bars). A minimised child stays minimised, below.
    frame->ChildFrames().front()->showMinimized();
    RunUntilIdle();
    ASSERT_TRUE(frame->ExecuteCommand(platform::cmd::kWindowCascade));
    RunUntilIdle();
    std::vector<QRect> cascaded;
    int minimized = 0;
    for (auto* f : frame->ChildFrames())
        if (f->isMinimized())
            ++minimized;
        else
            cascaded.push_back(f->geometry());
    EXPECT_EQ(minimized, 1);
    ASSERT_EQ(cascaded.size(), 2u);
    const QRect& back = cascaded[0];
    const QRect& front = cascaded[1];
    EXPECT_EQ(front.size(), back.size());
    EXPECT_GT(front.left(), back.left());
    EXPECT_EQ(front.left() - back.left(), front.top() - back.top());
    EXPECT_EQ(back.topLeft(), area.topLeft());
    EXPECT_TRUE(area.contains(front)) << front.bottom() << " " << area.bottom();
    EXPECT_GE(back.width(), area.width() / 2);
    EXPECT_GE(back.height(), area.height() / 2);
    for (auto* f : frame->ChildFrames())
        if (f->isMinimized())
            f->showNormal();
    RunUntilIdle();
    // Registration mode keeps the model frames and tiles them.
    frame->m_nMenuId = mode::kRegistration;
    frame->TileWindows(1);
    for (auto* f : frame->ChildFrames())
        EXPECT_FALSE(f->isMinimized());
    // Close All closes every child through its own rules.
    ASSERT_TRUE(frame->ExecuteCommand(kCloseAll));
    RunUntilIdle();
    EXPECT_TRUE(frame->ChildFrames().empty());
    EXPECT_TRUE(model->GetDocuments().empty());
}

TEST_F(MainFrameTest, ChildFramesCloseTheirModelOnlyWithTheLastRealFrame) {
    AddTemplates();
    FakeModelDoc* doc = OpenModel("Wall");
    ASSERT_EQ(frame->ChildFrames().size(), 1u);
    auto* first = dynamic_cast<CMensuraFrame*>(frame->ChildFrames()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle().toStdString(), "Model ( Wall )");
    EXPECT_TRUE(first->isMaximized());
    EXPECT_EQ(frame->m_pActiveModel, doc);  // the frame's focus made it current
    // A second OpenGL view of the same model in its own frame.
    platform::MdiChildFrame* second = model->CreateNewFrame(doc);
    model->InitialUpdateFrame(second, doc);
    doc->SetModifiedFlag(true);
    first->close();
    RunUntilIdle();
    EXPECT_TRUE(responder().prompts().empty());
    ASSERT_EQ(model->GetDocuments().size(), 1u);
    // A view in a docking pane does not keep it open: closing the last frame asks.
    auto* paneView = new PlainView;
    frame->FindDockPane(pane::kObjects)->setWidget(paneView);
    doc->AddView(paneView);
    responder().AnswerPrompt(platform::PromptAnswer::No);
    second->close();
    RunUntilIdle();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_TRUE(model->GetDocuments().empty());

    // Only a movie view left elsewhere: the model closes with its model frame, asked once.
    FakeModelDoc* other = OpenModel("Roof");
    auto* movieFrame = new CQXChildWnd;
    auto* movie = new MovieView;
    movieFrame->setWidget(movie);
    other->AddView(movie);
    frame->AddChildFrame(movieFrame);
    other->SetModifiedFlag(true);
    responder().AnswerPrompt(platform::PromptAnswer::No);
    for (auto* f : frame->ChildFrames())
        if (dynamic_cast<CMensuraFrame*>(f))
            f->close();
    RunUntilIdle();
    EXPECT_EQ(responder().prompts().size(), 2u);
    EXPECT_TRUE(model->GetDocuments().empty());

    // A frame of a document without a path shows the title with an empty name; hidden
    // frames stay hidden when activated.
    auto* plain = static_cast<FakeModelDoc*>(model->OpenDocumentFile(""));
    auto* f = dynamic_cast<CMensuraFrame*>(plain->GetViews()[0]->GetParentFrame());
    f->OnUpdateFrameTitle(true);
    EXPECT_EQ(f->windowTitle().toStdString(), "Model (  )");
    f->SetHidden(1);
    f->ActivateFrame(platform::MdiChildFrame::kShowNormal);
    EXPECT_TRUE(f->isHidden());
    f->SetHidden(0);
    EXPECT_TRUE(f->isMaximized());
    // Activating frames leaves the menu bar alone.
    EXPECT_EQ(frame->menu_id(), static_cast<unsigned>(mode::kNone));
}

TEST_F(MainFrameTest, HelpAndClosingRules) {
    struct Case {
        int shell;
        std::string message;
    } cases[] = {{2, "'" + temp_dir() + "SceneWeaver_Manual.PDF'\nCannot open file."},
                 {31, "Could not find application to open PDF file."},
                 {27, "Could not find application to open PDF file."},
                 {32, "Could not find PDF file."},
                 {33, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        std::string asked;
        frame->m_shellOpen = [&](const std::string& path) {
            asked = path;
            return c.shell;
        };
        size_t before = responder().prompts().size();
        ASSERT_TRUE(frame->ExecuteCommand(kHelpTopics));
        EXPECT_EQ(asked, temp_dir() + "SceneWeaver_Manual.PDF");
        if (c.message.empty()) {
            EXPECT_EQ(responder().prompts().size(), before);
        } else {
            EXPECT_EQ(responder().prompts().back().text, c.message);
        }
    }
    // A running instrument operation keeps the frame open.
    frame->m_nInstrumentBusy = 1;
    frame->close();
    RunUntilIdle();
    EXPECT_EQ(responder().prompts().back().text, "Now Scanning. Stop the scanning operation.");
    EXPECT_NE(app->main_window(), nullptr);
    frame->m_nInstrumentBusy = 0;
    // The warning box is hidden as the frame closes.
    frame->GetModelessMessageBox()->Show("Tilt");
    EXPECT_TRUE(frame->GetModelessMessageBox()->isVisible());
    AddTemplates();
    project->CreateNewDocument();
    frame->close();
    EXPECT_FALSE(frame->GetModelessMessageBox()->isVisible());
    EXPECT_TRUE(project->GetDocuments().empty());
}

// A scan counts while its control sheet is shown: the laser scanner's sheet while its
// link scans, the imaging station's while its run is busy. Either keeps the frame, and so
// every model a scan writes into, open.
TEST_F(MainFrameTest, AScanOfEitherControlSheetKeepsTheFrameOpen) {
    CInstrumentSession& session = CInstrumentSession::Get();
    EXPECT_FALSE(frame->IsScanning());
    CScanCtrlSheet& scanner = session.scannerSheet();
    C4400RXCtrlSheet& station = session.sheet();
    const struct {
        const char* label;
        std::function<void(int)> run;
        std::function<void()> show;
    } cases[] = {
        {"laser scanner", [&](int on) { scanner.comm().m_bScanning = on; },
         [&] { scanner.ShowSheet(); }},
        {"imaging station", [&](int on) { station.m_nBusy = on; }, [&] { station.ShowSheet(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.run(1);
        EXPECT_FALSE(frame->IsScanning()) << "a sheet without its window runs nothing";
        c.show();
        EXPECT_TRUE(frame->IsScanning());
        frame->close();
        RunUntilIdle();
        EXPECT_EQ(responder().prompts().back().text, "Now Scanning. Stop the scanning operation.");
        EXPECT_NE(app->main_window(), nullptr);
        c.run(0);
        EXPECT_FALSE(frame->IsScanning());
    }
    EXPECT_TRUE(scanner.DestroySheet());
    station.DestroySheet();
    session.Reset();
}

TEST_F(MainFrameTest, AutomaticSaveThroughTheFrame) {
    AddTemplates();
    FakeModel wall("Wall", temp_dir() + "site/Wall/Wall.swm");
    frame->m_backupModels = [&] { return std::vector<BackupModel*>{&wall}; };
    app->m_settings.autoSave = 1;
    frame->StartAutoSaveTimer();
    EXPECT_TRUE(clock.running);
    wall.Change("data");
    frame->GetAutoSave().OnTick();
    EXPECT_EQ(frame->GetPaneText(0), "Auto Save Complete (Wall)");
    EXPECT_EQ(testsupport::ReadFileBytes(frame->m_strBackupFolder + "Wall/Wall.swm"), "data\n");
    EXPECT_EQ(frame->m_strBackupFolder, temp_dir() + "tmp/kestra/BACKUP_PROJECT/");
    // In the remote mode nothing is copied and the list goes.
    frame->m_nMenuId = mode::kRemote;
    wall.Change("more");
    frame->GetAutoSave().OnTick();
    EXPECT_FALSE(std::filesystem::exists(frame->m_strBackupFolder + "backuplist.bak"));
    // A progress dialog open: the tick waits.
    frame->m_nMenuId = mode::kModel;
    platform::SetLongOperationBusy(true);
    frame->GetAutoSave().OnTick();
    platform::SetLongOperationBusy(false);
    EXPECT_EQ(wall.copies, 1);
}

// Pictures of the frame for a reader to look at (build/app/frame_images/): the start,
// the orientation mode with its panes, and three model windows tiled one above the other.
TEST_F(MainFrameTest, PicturesOfTheFrame) {
    const std::string folder = std::string(SW_BINARY_DIR) + "/frame_images/";
    std::filesystem::create_directories(folder);
    frame->resize(1280, 800);
    frame->show();
    RunUntilIdle();
    auto save = [&](const char* name) {
        RunUntilIdle();
        QImage image = frame->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QString::fromStdString(folder + name)));
    };
    save("start.png");
    AddTemplates();
    project->CreateNewDocument();
    ASSERT_TRUE(frame->ExecuteCommand(kOrientationMode));
    save("orientation_mode.png");
    ASSERT_TRUE(frame->ExecuteCommand(kModelMode));
    OpenModel("North");
    OpenModel("East");
    OpenModel("South");
    ASSERT_TRUE(frame->ExecuteCommand(platform::cmd::kWindowTileHorz));
    save("model_mode_tiled_vertically.png");
    ASSERT_TRUE(frame->ExecuteCommand(platform::cmd::kWindowTileVert));
    save("model_mode_tiled_horizontally.png");
}

// The start-up mends: a project file that cannot be opened is reported and the program
// starts; the project folder is made even when the home has no documents folder.
class StartUpTest : public platform::testing::UiTest {};

TEST_F(StartUpTest, UnopenableProjectIsReportedAndProjectFolderIsMade) {
    for (int i = 0; i < 2; ++i)
        responder().AnswerModal([](QDialog& d) {
            PressOk(d);
            return d.result();
        });
    FakeClock clock;
    auto app = std::make_unique<CMensuraApp>();
    app->m_programFolder = temp_dir();
    app->m_documentsFolder = temp_dir() + "home/Documents";  // does not exist
    app->m_tempFolder = temp_dir() + "tmp";
    app->m_autoSaveClock = &clock;
    app->set_arguments({"-nosplash", temp_dir() + "missing.SWJ"});
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(responder().prompts().back().text,
              "'" + temp_dir() + "missing.SWJ'\nCannot open file.");
    EXPECT_TRUE(std::filesystem::is_directory(temp_dir() + "home/Documents/SceneWeaver Projects"));
    EXPECT_TRUE(app->m_mainFrame->isMaximized());
    app->ExitInstance();
}

}  // namespace
