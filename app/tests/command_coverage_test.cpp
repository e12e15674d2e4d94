// Every command a user reaches on SceneWeaver's menus, keys and tool bars, screen by
// screen and window by window: each is routed to a command handler and an update handler,
// or it is one this edition withholds and then shows on no menu, key or bar. The ids whose
// handlers other open work brings stand in one list with the issue that brings them.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/stereo_windows.h"
#include "app/ws_doc.h"
#include "app/ws_view.h"
#include "core/tin/tin.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/command.h"
#include "platform/ui/document.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text.h"
#include "stereo/stereo_doc.h"
#include "tests/support/source_dir.h"
#include "views/gl/gl_view.h"

namespace {

using platform::testing::RunUntilIdle;

// Ids on the menus, keys and bars whose handlers are still to come, with the issue that
// brings each. An id leaves the list when its handler lands.
struct PendingCommand {
    unsigned id;
    int issue;
};
// None is pending now; an id whose handler is still to come is added with its issue.
constexpr std::array<PendingCommand, 0> kPendingCommands{};

bool IsPending(unsigned id) {
    for (const auto& p : kPendingCommands)
        if (p.id == id)
            return true;
    return false;
}

void CollectMenuIds(const std::vector<platform::MenuItem>& items, std::set<unsigned>& out) {
    for (const auto& item : items) {
        if (item.kind == platform::MenuItem::Popup)
            CollectMenuIds(item.items, out);
        else if (item.kind == platform::MenuItem::Command && item.id != 0)
            out.insert(item.id);
    }
}

unsigned CommandIdOf(const QAction* a) {
    return a->property("commandId").toUInt();
}

// The visible actions of a menu and its pop-ups.
void CollectShownMenuActions(const QList<QAction*>& actions, std::set<unsigned>& out) {
    for (QAction* a : actions) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            CollectShownMenuActions(sub->actions(), out);
            continue;
        }
        if (unsigned id = CommandIdOf(a))
            out.insert(id);
    }
}

// How one command fares along the route of the screen shown.
struct Route {
    bool update = false;   // an update handler (or the command's own) answered
    bool command = false;  // a command handler was reached
};

Route RouteOf(platform::CommandTarget& target, unsigned id) {
    Route r;
    platform::CmdUI ui(id);
    r.update = target.OnCmdMsg(id, &ui);
    platform::CommandTarget::SetCommandProbe([&r, id](unsigned reached) {
        if (reached == id)
            r.command = true;
    });
    target.OnCmdMsg(id, nullptr);
    platform::CommandTarget::SetCommandProbe(nullptr);
    return r;
}

class CommandCoverageTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Whatever a screen change asks (a setting, a question) is answered at once.
        for (int i = 0; i < 8; ++i)
            responder().AnswerModal([](QDialog& d) {
                platform::testing::PressOk(d);
                return d.result();
            });
        std::filesystem::copy_file(testsupport::SourceDir() + "/res/lang/SceneWeaver.lng",
                                   temp_dir() + "SceneWeaver.lng");
        std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument",
                              temp_dir() + "Monument", std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(testsupport::SourceDir() + "/samples/Monument.swj",
                                   temp_dir() + "Monument.swj");
        app = std::make_unique<CMensuraApp>();
        app->m_programFolder = temp_dir();
        app->m_documentsFolder = temp_dir() + "docs";
        app->m_tempFolder = temp_dir() + "tmp";
        app->set_arguments({"-nosplash"});
        ASSERT_TRUE(app->InitInstance());
        frame = app->m_mainFrame;
        frame->resize(1200, 900);
        RunUntilIdle();
    }
    void TearDown() override {
        if (stereo) {
            stereo_windows::CloseStereoFrame(*stereo);
            stereo.reset();
        }
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }

    const platform::ResourceSet& Resources() const { return app->resources(); }

    std::string TextOf(unsigned id) const {
        std::string text;
        std::function<void(const std::vector<platform::MenuItem>&)> find =
            [&](const std::vector<platform::MenuItem>& items) {
                for (const auto& item : items) {
                    if (!text.empty())
                        return;
                    if (item.kind == platform::MenuItem::Popup)
                        find(item.items);
                    else if (item.id == id)
                        text = item.text.substr(0, item.text.find('\t'));
                }
            };
        for (const auto& [menuId, menu] : Resources().menus)
            find(menu.items);
        if (text.empty())
            if (auto it = Resources().strings.find(id); it != Resources().strings.end())
                text = it->second.substr(0, it->second.find('\n'));
        return text;
    }

    // The ids of the screen now shown: its menu, its key table and the active window's,
    // the bars it shows (those of `bars` when it is not empty) with their drop-down menus.
    std::set<unsigned> ScreenIds(const std::set<unsigned>& bars) const {
        std::set<unsigned> ids;
        const unsigned menuId = frame->menu_id();
        if (const auto* menu = Resources().FindMenu(menuId))
            CollectMenuIds(menu->items, ids);
        if (const auto* keys = Resources().FindAccelerators(menuId))
            for (const auto& a : *keys)
                ids.insert(a.command);
        if (platform::MdiChildFrame* child = frame->MDIGetActive())
            if (platform::DocTemplate* t = child->doc_template())
                if (const auto* keys = Resources().FindAccelerators(t->resource_id()))
                    for (const auto& a : *keys)
                        ids.insert(a.command);
        for (const auto& [barId, bar] : Resources().toolbars) {
            QToolBar* shown = frame->FindToolbar(barId);
            if (!shown || !shown->isVisible() || (!bars.empty() && !bars.count(barId)))
                continue;
            for (const auto& b : bar.buttons)
                if (b.id != 0)
                    ids.insert(b.id);
            for (QAction* a : shown->actions())
                if (auto* button = qobject_cast<QToolButton*>(shown->widgetForAction(a));
                    button && button->menu())
                    if (const auto* drop = Resources().FindMenu(CommandIdOf(a))) {
                        std::set<unsigned> items;
                        CollectMenuIds(drop->items, items);
                        // Items the bar keeps hidden by design are out of the user's reach.
                        for (QAction* item : button->menu()->actions())
                            if (!item->isVisible() && app->IsCommandAvailable(CommandIdOf(item)))
                                items.erase(CommandIdOf(item));
                        ids.insert(items.begin(), items.end());
                    }
        }
        return ids;
    }

    // Where a withheld command still shows: menu items, keys and buttons.
    std::string WhereShown(unsigned id) const {
        std::string where;
        std::set<unsigned> menu;
        CollectShownMenuActions(frame->GetMenuBar()->actions(), menu);
        if (menu.count(id))
            where += " menu";
        for (QAction* a : frame->actions())
            if (CommandIdOf(a) == id && !a->shortcut().isEmpty() && a->isEnabled())
                where += " key " + platform::FromQt(a->shortcut().toString());
        for (const auto& [barId, bar] : Resources().toolbars) {
            QToolBar* shown = frame->FindToolbar(barId);
            if (!shown || !shown->isVisible())
                continue;
            std::set<unsigned> onBar;
            for (QAction* a : shown->actions()) {
                if (!a->isVisible())
                    continue;
                if (CommandIdOf(a) == id)
                    onBar.insert(id);
                if (auto* button = qobject_cast<QToolButton*>(shown->widgetForAction(a));
                    button && button->menu())
                    CollectShownMenuActions(button->menu()->actions(), onBar);
            }
            if (onBar.count(id))
                where += " bar " + std::to_string(barId);
        }
        return where;
    }

    // A pop-up menu of a window and the window its commands go to.
    struct ContextMenu {
        const platform::MenuItem* popup;
        platform::CommandTarget* owner;
    };
    enum class Frame { Strict, WithheldOnly };

    // The route of one command on the screen shown: `true` when it reaches its handlers,
    // false when it does not, nothing when the command is withheld (then checked for being
    // shown nowhere) or a model file command that the frame disables without a model.
    std::optional<bool> Judge(const std::string& screen, platform::CommandTarget& target,
                              unsigned id) {
        if (!app->IsCommandAvailable(id)) {
            ++withheldSeen[id];
            const std::string where = WhereShown(id);
            if (!where.empty())
                faults << Label(screen, id) << " is withheld but shows on:" << where << "\n";
            return std::nullopt;
        }
        if ((id == platform::cmd::kFileSave || id == platform::cmd::kFileSaveAs ||
             id == platform::cmd::kFileClose) &&
            frame->GetModelDocuments().empty()) {
            platform::CmdUI ui(id);
            frame->OnCmdMsg(id, &ui);
            if (ui.enabled())
                faults << Label(screen, id) << " is enabled without a model\n";
            return std::nullopt;
        }
        const Route r = RouteOf(target, id);
        return r.update && r.command;
    }

    std::string Label(const std::string& screen, unsigned id) const {
        return screen + ": " + std::to_string(id) + " \"" + TextOf(id) + "\"";
    }

    // Notes the route of an id on a screen: pending ids are gathered, others must be bound.
    void Note(const std::string& screen, unsigned id, bool bound) {
        if (IsPending(id)) {
            auto [it, first] = met.emplace(id, bound);
            it->second = it->second && bound;
            return;
        }
        if (!bound)
            faults << Label(screen, id) << " has no command handler\n";
    }

    // Takes the screen shown in one of its states (the window in front): the menu, keys
    // and bars of the frame (when `frame` is strict every one must reach its handlers in
    // some state of the screen, see Settle; otherwise only the withheld ones are checked)
    // and the pop-ups of its windows through their owners.
    void Take(const std::string& screen, Frame check, std::vector<ContextMenu> contexts = {},
              const std::set<unsigned>& bars = {}) {
        RunUntilIdle();
        const std::set<unsigned> ids = ScreenIds(bars);
        EXPECT_FALSE(ids.empty()) << screen;
        for (unsigned id : ids) {
            if (check != Frame::Strict && app->IsCommandAvailable(id))
                continue;
            if (auto bound = Judge(screen, *frame, id)) {
                auto [it, first] = states[screen].emplace(id, *bound);
                it->second = it->second || *bound;
            }
        }
        for (const ContextMenu& c : contexts) {
            if (!c.popup || !c.owner) {
                ADD_FAILURE() << screen << ": a pop-up or its window is missing";
                continue;
            }
            std::set<unsigned> popupIds;
            CollectMenuIds(c.popup->items, popupIds);
            const std::string where = screen + " pop-up " + c.popup->text;
            for (unsigned id : popupIds)
                if (auto bound = Judge(where, *c.owner, id))
                    Note(where, id, *bound);
        }
    }
    // The frame's commands of a screen reach their handlers in at least one of its states.
    void Settle(const std::string& screen) {
        for (auto [id, bound] : states[screen])
            Note(screen, id, bound);
        states.erase(screen);
    }
    void CheckScreen(const std::string& screen, Frame check, std::vector<ContextMenu> contexts = {},
                     const std::set<unsigned>& bars = {}) {
        Take(screen, check, std::move(contexts), bars);
        Settle(screen);
    }

    CMensuraDoc* Model() const {
        for (platform::Document* d : frame->GetModelDocuments())
            if (auto* m = dynamic_cast<CMensuraDoc*>(d))
                return m;
        return nullptr;
    }

    const platform::MenuItem* Popup(unsigned menuId, const std::string& title) const {
        if (const auto* menu = Resources().FindMenu(menuId))
            for (const auto& item : menu->items)
                if (item.kind == platform::MenuItem::Popup && item.text == title)
                    return &item;
        ADD_FAILURE() << "no pop-up " << title << " in menu " << menuId;
        return nullptr;
    }

    std::unique_ptr<CMensuraApp> app;
    CMainFrame* frame = nullptr;
    std::unique_ptr<CStereoDoc> stereo;
    std::ostringstream faults;
    std::map<unsigned, bool> met;  // pending id -> bound on every screen that shows it
    std::map<unsigned, int> withheldSeen;
    std::map<std::string, std::map<unsigned, bool>> states;  // screen -> id -> bound somewhere
};

TEST_F(CommandCoverageTest, EveryCommandOnEveryScreenReachesItsHandlers) {
    // Without a project: the frame's own menu and keys, and the mode and standard bars.
    CheckScreen("no project", Frame::Strict, {}, {toolbar::kModeSelector, toolbar::kStandard});

    // A project without an open model shows the model screen, whose commands wait for a
    // model; its tree's pop-up goes to the tree.
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument.swj"), nullptr);
    RunUntilIdle();
    CheckScreen("project", Frame::WithheldOnly, {{Popup(473, "Model"), GetProjectTreeView()}});

    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument/Monument.swm"), nullptr);
    RunUntilIdle();
    CMensuraDoc* model = Model();
    ASSERT_NE(model, nullptr);
    frame->ExecuteCommand(frame_cmd::kModelMode);
    RunUntilIdle();
    ASSERT_EQ(frame->m_nMenuId, mode::kModel);
    auto* imageList = dynamic_cast<platform::CommandTarget*>(frame->GetPaneView(pane::kImageList));
    CheckScreen("model", Frame::Strict, {{Popup(269, "ImageList"), imageList}});

    for (auto [id, m, name] :
         {std::tuple{frame_cmd::kRemoteMode, mode::kRemote, "remote"},
          std::tuple{frame_cmd::kRegistrationMode, mode::kRegistration, "registration"}}) {
        frame->ExecuteCommand(id);
        RunUntilIdle();
        ASSERT_EQ(frame->m_nMenuId, m) << name;
        if (m != mode::kRemote) {
            CheckScreen(name, Frame::Strict);
            continue;
        }
        // The remote screen without an instrument, then with the menus a connection brings,
        // whose entries reach their handlers with the model window or, for the camera sizes
        // and the crosshair, the scanner camera's window in front.
        Take(name, Frame::Strict);
        frame->AddInstrumentMenu(0);
        frame->AddInstrumentMenu(1);
        const std::string screen = name;  // a lambda cannot take the loop's binding
        const auto takeInstrumentMenus = [&] {
            RunUntilIdle();
            std::set<unsigned> ids;
            for (const char* title : {"RT(&I)", "VSR(&G)"})
                if (const platform::MenuItem* popup = Popup(544, title))
                    CollectMenuIds(popup->items, ids);
            for (unsigned id : ids)
                if (auto bound = Judge(screen, *frame, id)) {
                    auto [it, first] = states[screen].emplace(id, *bound);
                    it->second = it->second || *bound;
                }
        };
        takeInstrumentMenus();
        model->OpenLSMovieWindow();
        takeInstrumentMenus();
        model->CloseLSMovieView();
        RunUntilIdle();
        frame->RemoveInstrumentMenus();
        Settle(name);
    }

    // The orientation screen with the model window in front, then with the image window
    // of one photograph, whose pop-up goes to its view.
    frame->ExecuteCommand(frame_cmd::kOrientationMode);
    RunUntilIdle();
    ASSERT_EQ(frame->m_nMenuId, mode::kOrientation);
    Take("orientation", Frame::Strict);
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument/img_1.swc"), nullptr);
    RunUntilIdle();
    platform::MdiChildFrame* imageFrame = frame->MDIGetActive();
    ASSERT_NE(imageFrame, nullptr);
    Take("orientation", Frame::Strict, {{Popup(269, "Image"), imageFrame->GetActiveView()}});
    Settle("orientation");

    // The stereo window shows the stereo screen, its menu, keys and bars, over the screen
    // it came from, which comes back when it closes. The screen's commands reach their
    // handlers with the stereo window or the model window in front.
    frame->ExecuteCommand(frame_cmd::kModelMode);
    RunUntilIdle();
    stereo = std::make_unique<CStereoDoc>();
    stereo->set_auto_delete(false);
    stereo->OnNewDocument();
    stereo->m_pModelDoc = model;
    ASSERT_TRUE(stereo_windows::ShowStereoFrame(*stereo));
    RunUntilIdle();
    EXPECT_EQ(frame->menu_id(), unsigned(mode::kStereo));
    Take("stereo", Frame::Strict);
    stereo_windows::CloseStereoFrame(*stereo);
    RunUntilIdle();
    EXPECT_EQ(frame->menu_id(), unsigned(mode::kModel));
    frame->EnterStereoMode();
    RunUntilIdle();
    Take("stereo", Frame::Strict);
    Settle("stereo");

    // The map window of the model screen: its pop-up goes to the main frame.
    frame->ExecuteCommand(frame_cmd::kModelMode);
    RunUntilIdle();
    model->OnOpenMapWindow();
    RunUntilIdle();
    CheckScreen("map window", Frame::WithheldOnly, {{Popup(269, "Map"), frame}});
    model->Close3DViews();
    RunUntilIdle();
    model->OpenSectionView();
    RunUntilIdle();
    CheckScreen("section window", Frame::WithheldOnly);

    EXPECT_EQ(faults.str(), "");
    // Every withheld id that stands in the resources was seen withheld somewhere.
    EXPECT_FALSE(withheldSeen.empty());
    // A pending id whose handler has landed leaves the list; one that no screen shows has
    // no place in it.
    std::string stale;
    for (const auto& p : kPendingCommands) {
        auto it = met.find(p.id);
        if (it == met.end())
            stale += std::to_string(p.id) + " (on no screen) ";
        else if (it->second)
            stale += std::to_string(p.id) + " (now bound) ";
    }
    EXPECT_EQ(stale, "");
    RecordProperty("pending", int(std::size(kPendingCommands)));
}

// A model opened from its own file, without a project, shows the model screen: its menu,
// its bars and live mode commands.
TEST_F(CommandCoverageTest, AModelOpenedFromItsFileHasTheModelScreen) {
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument/Monument.swm"), nullptr);
    RunUntilIdle();
    EXPECT_EQ(frame->m_nMenuId, mode::kModel);
    EXPECT_EQ(frame->menu_id(), unsigned(mode::kModel));
    for (unsigned id : {frame_cmd::kModelMode, frame_cmd::kRemoteMode, frame_cmd::kRegistrationMode,
                        frame_cmd::kOrientationMode}) {
        platform::CmdUI ui(id);
        ASSERT_TRUE(frame->OnCmdMsg(id, &ui)) << id;
        EXPECT_TRUE(ui.enabled()) << id;
    }
    QToolBar* modes = frame->FindToolbar(toolbar::kModeSelector);
    ASSERT_NE(modes, nullptr);
    EXPECT_TRUE(modes->isVisible());
    EXPECT_TRUE(frame->FindToolbar(toolbar::kLayer) &&
                frame->FindToolbar(toolbar::kLayer)->isVisible());
    EXPECT_TRUE(frame->ExecuteCommand(frame_cmd::kOrientationMode));
    EXPECT_EQ(frame->m_nMenuId, mode::kOrientation);
}

// Items of the model screen that once opened nothing: each opens the window its command
// gives, and the triangle selection selects in the model in front.
TEST_F(CommandCoverageTest, TheModelScreensWindowItemsOpenTheirWindows) {
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument.swj"), nullptr);
    RunUntilIdle();
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument/Monument.swm"), nullptr);
    RunUntilIdle();
    ASSERT_NE(Model(), nullptr);
    frame->ExecuteCommand(frame_cmd::kModelMode);
    RunUntilIdle();
    QWidget* selection = frame->GetToolWindow(ToolWindow::SelTri);
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(selection->isVisible());
    // A TIN of two triangles for the command to work on.
    auto tin = std::make_unique<CTin>();
    tin->AddPoint(0, 0, 0);
    tin->AddPoint(1, 0, 0);
    tin->AddPoint(1, 1, 0);
    tin->AddPoint(0, 1, 0);
    tin->TrimPoints();
    tin->AddTriangle(0, 1, 2);
    tin->AddTriangle(0, 2, 3);
    tin->LinkNeighbours();
    tin->layer = "0";
    Model()->m_tins.push_back(std::move(tin));
    EXPECT_TRUE(frame->ExecuteCommand(CMensuraDoc::kIdSelectTriangles));
    RunUntilIdle();
    EXPECT_TRUE(selection->isVisible()) << "Select Triangle showed no window";
    // Its Select goes to the model in front, whose square of two right-angled triangles has
    // none acute.
    const size_t prompts = responder().prompts().size();
    platform::testing::PressOk(*selection);
    RunUntilIdle();
    ASSERT_EQ(responder().prompts().size(), prompts + 1) << "Select reached no model";
    EXPECT_EQ(responder().prompts().back().text, "There was no triangle to delete.");
    for (auto [id, title] : {std::pair<unsigned, std::string>{
                                 CMensuraDoc::kIdRotationalTransformation, "Rotation Angles"},
                             {ws_cmd::kNewModel, "New Model"}}) {
        // The fixture's answers take the dialog; its title is what counts.
        const size_t before = responder().modal_titles().size();
        EXPECT_TRUE(frame->ExecuteCommand(id)) << id;
        RunUntilIdle();
        ASSERT_GT(responder().modal_titles().size(), before) << id << " opened no dialog";
        EXPECT_EQ(responder().modal_titles()[before], title) << id;
    }
}

// The state a menu item shows, as the frame's routing updates it.
struct ItemState {
    bool handled = false;
    bool enabled = false;
    int check = 0;
};
ItemState StateOf(platform::CommandTarget& target, unsigned id) {
    platform::CmdUI ui(id);
    ItemState s;
    s.handled = target.OnCmdMsg(id, &ui);
    s.enabled = ui.enabled();
    s.check = ui.checked();
    return s;
}

// The mode items follow the project: grey with nothing open, live once a project is open,
// a model of it or not, the current screen's checked.
TEST_F(CommandCoverageTest, TheModeItemsAreLiveOnceAProjectIsOpen) {
    const unsigned modes[] = {frame_cmd::kModelMode, frame_cmd::kRemoteMode,
                              frame_cmd::kRegistrationMode, frame_cmd::kOrientationMode};
    for (unsigned id : modes)
        EXPECT_FALSE(StateOf(*frame, id).enabled) << id << " without a project";
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument.swj"), nullptr);
    RunUntilIdle();
    ASSERT_TRUE(frame->GetModelDocuments().empty());
    for (unsigned id : modes) {
        const ItemState s = StateOf(*frame, id);
        EXPECT_TRUE(s.handled && s.enabled) << id << " with a project and no model";
        EXPECT_EQ(s.check, id == frame_cmd::kModelMode ? 1 : 0) << id;
    }
}

// On the model screen of the demonstration model with its scan, the point-cloud
// resolutions are live with the view's step checked, and Select All and Select None
// follow the selection tool and the selection.
TEST_F(CommandCoverageTest, TheModelScreensCloudAndSelectionItemsFollowTheModel) {
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument.swj"), nullptr);
    RunUntilIdle();
    ASSERT_NE(app->OpenDocumentFile(temp_dir() + "Monument/Monument.swm"), nullptr);
    frame->ExecuteCommand(frame_cmd::kModelMode);
    CMensuraDoc* model = Model();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->m_ptCldSet.GetCloudCount(), 0) << "the model's scan was not read";
    // The view reads the model's clouds behind its first paints.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !StateOf(*frame, CGLView::kIdStep1).enabled && std::chrono::steady_clock::now() < until;)
        RunUntilIdle();
    const std::pair<unsigned, int> steps[] = {{CGLView::kIdStep1, 1},   {CGLView::kIdStep2, 2},
                                              {CGLView::kIdStep4, 4},   {CGLView::kIdStep8, 8},
                                              {CGLView::kIdStep16, 16}, {CGLView::kIdStep32, 32},
                                              {CGLView::kIdStep64, 64}};
    for (auto [id, step] : steps) {
        const ItemState s = StateOf(*frame, id);
        EXPECT_TRUE(s.handled && s.enabled) << "1/" << step << " is grey";
    }
    // Each chosen step is the one checked.
    for (auto [id, step] : steps) {
        EXPECT_TRUE(frame->ExecuteCommand(id)) << step;
        RunUntilIdle();
        for (auto [other, otherStep] : steps)
            EXPECT_EQ(StateOf(*frame, other).check, other == id ? 1 : 0)
                << "1/" << otherStep << " after 1/" << step;
    }

    // Nothing selected, no tool: Select All is live, Select None grey.
    EXPECT_TRUE(StateOf(*frame, CMensuraDoc::kIdSelectAll).enabled);
    EXPECT_FALSE(StateOf(*frame, CMensuraDoc::kIdSelectNone).enabled);
    EXPECT_TRUE(frame->ExecuteCommand(CMensuraDoc::kIdSelectAll));
    RunUntilIdle();
    EXPECT_GT(model->CountSelected(), 0);
    EXPECT_TRUE(StateOf(*frame, CMensuraDoc::kIdSelectNone).enabled);
    // Select All leaves the Select tool on, under which it stays live.
    EXPECT_EQ(StateOf(*frame, CMensuraDoc::kIdSelect).check, 1);
    EXPECT_TRUE(StateOf(*frame, CMensuraDoc::kIdSelectAll).enabled);
    EXPECT_TRUE(frame->ExecuteCommand(CMensuraDoc::kIdSelectNone));
    RunUntilIdle();
    EXPECT_EQ(model->CountSelected(), 0);
    EXPECT_FALSE(StateOf(*frame, CMensuraDoc::kIdSelectNone).enabled);
}

// Each menu bar's titles have key letters of their own (the remote screen's with the
// instrument menus a connection adds), so that Alt and a letter opens one menu.
TEST_F(CommandCoverageTest, EveryMenuBarsTitlesHaveLettersOfTheirOwn) {
    const std::vector<std::vector<unsigned>> bars = {{128}, {129}, {130}, {131}, {470, 544}, {471}};
    for (const auto& bar : bars) {
        std::map<char, std::vector<std::string>> byLetter;
        for (unsigned menuId : bar) {
            const auto* menu = Resources().FindMenu(menuId);
            ASSERT_NE(menu, nullptr) << menuId;
            for (const auto& item : menu->items) {
                const size_t amp = item.text.find('&');
                if (item.kind == platform::MenuItem::Popup && amp != std::string::npos &&
                    amp + 1 < item.text.size())
                    byLetter[char(std::tolower(static_cast<unsigned char>(item.text[amp + 1])))]
                        .push_back(item.text);
            }
        }
        for (const auto& [letter, titles] : byLetter)
            EXPECT_EQ(titles.size(), 1u) << "menu " << bar.front() << ": " << titles.front()
                                         << " and " << titles.back() << " share " << letter;
    }
}

}  // namespace
