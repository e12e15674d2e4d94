/*
 * Runs the main window: it binds menu commands to handlers and switches whole screens by changing
 * the menu, the key table, the tool bars and the docked panes. m_nMenuId holds the current screen
 * and doubles as the menu's resource id, while m_pActiveModel is the model that panes, combos and
 * tool windows follow. The Enter functions, except the instrument's, go through EnterMode, and
 * several then let the active model do its own part. Pane and tool window factories must be
 * registered before OnCreate, which builds both once. Available decides which commands remain in
 * menus, tool bars and key tables. The frame's timer drives the automatic save, and closing is
 * refused during a scan.
 */
#include "app/main_frame.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/child_frames.h"
#include "app/image_panes.h"
#include "app/mensura_app.h"
#include "app/object_tree.h"
#include "app/orientation_windows.h"
#include "app/ws_doc.h"
#include "app/ws_view.h"
#include "dialogs/message_boxes.h"
#include "instrument/ui/instrument_session.h"
#include "instrument/ui/instrument_windows.h"
#include "instrument/ui/scan_sheet_windows.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/temp.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/document.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"
#include "stereo/stereo_doc.h"
#include "views/image/image_doc.h"
#include "views/image/image_view_host.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

using platform::MdiChildFrame;

namespace {

// FrameClock starts and stops the timer under this number and OnTimer recognises it by the same
// one, so no other timer of the frame may use it.
constexpr unsigned kAutoSaveTimer = 2;
constexpr unsigned kIdsNoPdf = 10415;
constexpr unsigned kIdsNoPdfApplication = 10417;

using namespace frame_cmd;

// The panes in the order of the frame's members: image list, stereo list, project,
// objects, images.
constexpr unsigned kStereoListPane = pane::kStereoList;
// The position in this table is also the index into m_savedPaneStates, so saving and restoring
// must both walk it in the same order.
constexpr unsigned kPaneOrder[] = {pane::kImageList, kStereoListPane, pane::kProject,
                                   pane::kObjects, pane::kImages};

// String ids of the bar titles. GetToolbarTitle gives an empty title for a bar that has no entry
// here.
const std::map<unsigned, unsigned> kToolbarTitles = {
    {toolbar::kModeSelector, 17425}, {toolbar::kStandard, 17426}, {toolbar::kSelection, 17427},
    {toolbar::kClipping, 17428},     {toolbar::kView, 17429},     {toolbar::kWindow, 17431},
    {toolbar::kLayer, 17432},        {toolbar::kObject, 17433},   {toolbar::kOrientation, 17435},
    {toolbar::kRegistration, 17437}, {toolbar::kStereo, 17436},   {toolbar::kRotation, 17430},
    {toolbar::kStation, 17439}};

// A mode's tool bars: rows of bars, each after the previous one in its row.
using BarRows = std::vector<std::vector<unsigned>>;
// The outer list holds the lines from top to bottom. ShowModeToolbars hides the mode bars first,
// so a bar not named for a mode is not on its screen.
BarRows ModeToolbars(int m) {
    switch (m) {
        case mode::kModel:
            return {{toolbar::kModeSelector},
                    {toolbar::kStandard, toolbar::kSelection, toolbar::kClipping, toolbar::kView,
                     toolbar::kRotation},
                    {toolbar::kLayer, toolbar::kObject}};
        case mode::kOrientation:
            return {{toolbar::kModeSelector},
                    {toolbar::kStandard, toolbar::kSelection, toolbar::kView, toolbar::kWindow},
                    {toolbar::kOrientation}};
        case mode::kStereo:
            return {{toolbar::kModeSelector},
                    {toolbar::kStandard, toolbar::kSelection, toolbar::kView, toolbar::kWindow},
                    {toolbar::kLayer, toolbar::kStereo}};
        case mode::kRemote:
            return {{toolbar::kModeSelector},
                    {toolbar::kStandard, toolbar::kView, toolbar::kRotation, toolbar::kWindow},
                    {toolbar::kStation, toolbar::kLayer}};
        case mode::kRegistration:
            return {{toolbar::kModeSelector},
                    {toolbar::kStandard, toolbar::kSelection, toolbar::kView, toolbar::kRotation,
                     toolbar::kWindow},
                    {toolbar::kRegistration}};
        case mode::kInstrument:
            return {};
        default:
            return {{toolbar::kModeSelector}, {toolbar::kStandard}};
    }
}

std::map<ToolWindow, CMainFrame::ToolWindowFactory>& ToolWindowFactories() {
    // Built on the first call, so a factory registered while another source file's globals are
    // being set up finds the map ready, whatever the order of initialisation.
    static std::map<ToolWindow, CMainFrame::ToolWindowFactory> f;
    return f;
}
std::map<unsigned, CMainFrame::PaneViewFactory>& PaneViewFactories() {
    static std::map<unsigned, CMainFrame::PaneViewFactory> f;
    return f;
}

// Creation and destruction order of the tool windows: the table's, with the
// cross-section window before the distance window.
std::vector<ToolWindow> ToolWindowOrder() {
    std::vector<ToolWindow> order;
    for (int i = 1; i <= kToolWindowCount; ++i)
        order.push_back(ToolWindow(i));
    // Slots count from 1 and the vector from 0, so positions 5 and 6 hold slots 6 and 7. The table
    // must keep at least seven windows for this exchange to stay inside it.
    std::swap(order[5], order[6]);
    return order;
}

// An action without the property gives 0, which the filters below read as "carries no command" and
// leave alone.
unsigned ActionId(const QAction* a) {
    return a->property("commandId").toUInt();
}

// Without an application object nothing is withheld, and neither is an item whose id is 0.
bool Available(unsigned id) {
    CMensuraApp* app = GetMensuraApp();
    return !app || id == 0 || app->IsCommandAvailable(id);
}

// Filters a pop-up's items; true when every item with a command went. A withheld item is
// taken off the menu, not only hidden: a screen reader reads hidden items as greyed ones.
bool FilterPopup(QMenu* menu, int& hidden) {
    // A submenu counts as one command of its parent, however many it holds. If all three items of
    // a submenu go, `hidden` grows by 3 but the parent's `gone` only by 1. A pop-up without any
    // command returns false, so it stays.
    int commands = 0, gone = 0;
    // actions() returns a list of its own, so taking items off the menu inside the loop does not
    // disturb the walk.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            ++commands;
            if (FilterPopup(sub, hidden)) {
                a->setVisible(false);
                ++gone;
            }
            continue;
        }
        unsigned id = ActionId(a);
        if (id == 0)
            continue;
        ++commands;
        if (!Available(id)) {
            menu->removeAction(a);
            // Deletion waits for the event loop, because the action may still be in use by whoever
            // asked for the menu to be filtered.
            a->deleteLater();
            ++hidden;
            ++gone;
        }
    }
    return commands > 0 && gone == commands;
}

// The system's shell: opening a document with its application.
int OpenWithShell(const std::string& path) {
    if (!PathExists(path, false))
        return 2;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(platform::ToQt(path))) ? 42 : 31;
}

}  // namespace

// The frame's own timer 2 as the automatic save's clock.
class CMainFrame::FrameClock : public AutoSaveClock {
public:
    explicit FrameClock(CMainFrame& frame) : frame_(frame) {}
    // The tick comes back through CMainFrame::OnTimer, which passes it to the automatic save.
    void Start(int ms) override { frame_.SetTimer(kAutoSaveTimer, ms); }
    void Stop() override { frame_.KillTimer(kAutoSaveTimer); }

private:
    CMainFrame& frame_;
};

// The application's settings, the open project and the frame's models as the automatic
// save's program.
class CMainFrame::FrameAutoSaveHost : public AutoSaveHost {
public:
    explicit FrameAutoSaveHost(CMainFrame& frame) : frame_(frame) {}
    // The settings are read at each call rather than copied, so a changed choice holds from the
    // next question on.
    bool IsEnabled() const override {
        CMensuraApp* app = GetMensuraApp();
        return app && app->m_settings.autoSave != 0;
    }
    int GetMinutes() const override {
        CMensuraApp* app = GetMensuraApp();
        return app ? app->m_settings.autoSaveTime : 5;
    }
    bool IsBusy() const override { return IsProgressOpen(); }
    // Returns the path of the first open project document; the loop does not go on to a second.
    // The path is empty when no project is open.
    std::string GetProjectPath() const override {
        CMensuraApp* app = GetMensuraApp();
        if (!app)
            return std::string();
        for (auto& t : app->doc_manager().templates())
            if (t->resource_id() == doc_template::kProject)
                for (platform::Document* d : t->GetDocuments())
                    return d->GetPathName();
        return std::string();
    }
    // m_backupModels is a callable that may be unset; without it there is nothing to copy.
    std::vector<BackupModel*> GetModels() override {
        // No copies in the remote and registration modes.
        if (frame_.m_nMenuId == mode::kRemote || frame_.m_nMenuId == mode::kRegistration ||
            !frame_.m_backupModels)
            return {};
        return frame_.m_backupModels();
    }
    void ShowStatus(const std::string& text) override { frame_.SetStatusText(text); }

private:
    CMainFrame& frame_;
};

// A second registration for a slot replaces the first. One made after CreateToolWindows has run
// has no effect on this frame, because the factories are called just once, there.
void CMainFrame::RegisterToolWindow(ToolWindow slot, ToolWindowFactory factory) {
    ToolWindowFactories()[slot] = std::move(factory);
}

// CreatePanes asks this table before the built-in views, so registering a pane here also overrides
// its built-in view. It must happen before OnCreate.
void CMainFrame::RegisterPaneView(unsigned paneId, PaneViewFactory factory) {
    PaneViewFactories()[paneId] = std::move(factory);
}

// Null before the application exists, and also when its main window is of another class, so
// callers have to test the result.
CMainFrame* GetMainFrame() {
    platform::Application* app = platform::Application::Get();
    return app ? dynamic_cast<CMainFrame*>(app->main_window()) : nullptr;
}

// The command is posted, not run at once: the caller finishes first and the handler runs from the
// message loop. Without a main frame the request is dropped.
void PostToMain(unsigned command) {
    if (CMainFrame* frame = GetMainFrame())
        frame->PostMessage(platform::msg::kCommand, command);
}

bool CMainFrame::IsProgressOpen() {
    return platform::LongOperationBusy();
}

// Settles the folders and binds the commands; panes, tool windows and menus wait for OnCreate. A
// temporary folder of "/tmp" gives "/tmp/kestra/" and "/tmp/kestra/BACKUP_PROJECT/". Only the
// given folder itself is created here. A clock passed in stays the caller's and must outlive the
// frame, whose destructor still stops the timer.
CMainFrame::CMainFrame(std::string tempFolder, AutoSaveClock* clock) {
    setObjectName("MainFrame");
    m_shellOpen = OpenWithShell;
    std::string program = platform::Application::ProgramFolder();
    m_strIniPath = program + "sceneweaver.ini";
    if (tempFolder.empty())
        tempFolder = platform::GetTempPath();
    if (!tempFolder.empty() && tempFolder.back() != '/')
        tempFolder += '/';
    CreateFolderIfMissing(tempFolder);
    m_strTempFolder = tempFolder + "kestra/";
    m_strBackupFolder = m_strTempFolder + "BACKUP_PROJECT/";
    if (!clock) {
        m_ownClock = std::make_unique<FrameClock>(*this);
        clock = m_ownClock.get();
    }
    // CAutoSave is built from references to the clock and the host, so both must exist before it.
    m_autoSaveHost = std::make_unique<FrameAutoSaveHost>(*this);
    m_autoSave = std::make_unique<CAutoSave>(*clock, *m_autoSaveHost);
    m_autoSave->SetBackupFolder(m_strBackupFolder);
    BindCommands();
    // The filter captures `this`, so the destructor has to take it out again; otherwise the
    // application would call into a frame that is gone.
    if (platform::Application* app = platform::Application::Get())
        m_keyFilter = app->AddMessageFilter(
            [this](QObject* target, QEvent* event) { return PreTranslateMessage(target, event); });
}

CMainFrame::~CMainFrame() {
    if (platform::Application* app = platform::Application::Get(); app && m_keyFilter)
        app->RemoveMessageFilter(m_keyFilter);
    m_autoSave->StopTimer();
    // Deleted here in the order of ToolWindowOrder rather than left to the widget tree, which
    // would choose its own order.
    DestroyToolWindows();
}

bool CMainFrame::OnCreate() {
    SetIndicators({0, 0, 0, platform::cmd::kIndicatorKana, platform::cmd::kIndicatorCaps,
                   platform::cmd::kIndicatorNum, platform::cmd::kIndicatorScrl});
    statusBar()->setObjectName("statusBar59393");
    // Panes and tool windows come before the menu and bars, since the update handlers and mode
    // changes look them up.
    CreatePanes();
    CreateToolWindows();
    // The frame starts with the menu of no mode but with the model screen's bars. The screen
    // counts as "none", so the first model command still enters that mode.
    SetFrameMenu(mode::kNone);
    ShowModeToolbars(mode::kModel);
    // Posted so that recovery starts from the message loop, after the frame has been fully
    // created.
    if (m_autoSave->CheckAtStart())
        PostMessage(platform::msg::kCommand, kRecoverBackup);
    return true;
}

bool CMainFrame::PreTranslateMessage(QObject* target, QEvent* event) {
    // Keys typed into an edit field (a pane's, a tool window's or a tool-bar combo's)
    // all go to it: no accelerator fires. Accepting the shortcut check says so.
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    // Only the class of the target itself is tested, not its parents. A target that is no widget
    // at all fails every cast and is left alone.
    QObject* w = target;
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
        !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QTextEdit*>(w) &&
        !qobject_cast<QPlainTextEdit*>(w))
        return false;
    event->accept();
    return true;
}

// ---- command map ----

void CMainFrame::BindCommands() {
    OnCommand(kCoordinateSystem, [this] { OnCoordinateSystem(); });
    OnCommand(kUnit, [this] { OnUnit(); });
    // Unit is always enabled: its update handler leaves the item as it is.
    OnUpdateCommand(kUnit, [](platform::CmdUI&) {});
    OnCommand(kVerticalAngleType, [this] { OnVerticalAngleType(); });
    OnCommand(kFontsAndColors, [this] { OnFontsAndColors(); });
    OnCommand(kAutoSaveCmd, [this] { OnAutoSave(); });
    OnCommand(kToggleProject, [this] { OnViewProjectTree(); });
    OnCommand(kToggleObjects, [this] { OnViewObjectTree(); });
    OnCommand(kToggleImages, [this] { OnViewImageTree(); });
    OnCommand(kToggleImageList, [this] { OnViewImageList(); });
    OnCommand(kToggleStereoList, [this] { OnViewStereoList(); });
    // One handler serves all the toggles and tells them apart by the id in the CmdUI.
    for (unsigned id : kPaneToggles)
        OnUpdateCommand(id, [this](platform::CmdUI& ui) { OnUpdateViewPane(ui); });
    OnCommand(kModelMode, [this] { OnModelMode(); });
    OnCommand(kRemoteMode, [this] { OnRemoteMode(); });
    OnCommand(kRegistrationMode, [this] { OnRegistrationMode(); });
    OnCommand(kOrientationMode, [this] { OnOrientationMode(); });
    OnCommand(kStereoMode, [this] { OnStereoMode(); });
    for (unsigned id : {kModelMode, kRemoteMode, kRegistrationMode, kOrientationMode, kStereoMode})
        OnUpdateCommand(id, [this](platform::CmdUI& ui) { OnUpdateModeCommand(ui); });
    OnCommand(kInstrumentMode, [this] { OnInstrumentMode(); });
    OnCommand(kRestoreMode, [this] { OnRestoreMode(); });
    OnMessage(0x2AAD, [](platform::WParam, platform::LParam) { return 0; });
    OnCommand(kNothing, [] {});
    OnCommand(kHelpTopics, [this] { OnHelpTopics(); });
    OnCommand(kCloseAll, [this] { OnCloseAll(); });
    OnCommand(kRecoverBackup, [this] { OnRecoverBackup(); });
    OnCommand(kIconLarge, [this] { OnIconSizeLarge(); });
    OnCommand(kIconMiddle, [this] { OnIconSizeMiddle(); });
    OnCommand(kIconSmall, [this] { OnIconSizeSmall(); });
    for (unsigned id : {kIconLarge, kIconMiddle, kIconSmall})
        OnUpdateCommand(id, [this](platform::CmdUI& ui) { OnUpdateIconSize(ui); });
}

// ---- the frame's own commands ----

void CMainFrame::OnCoordinateSystem() {
    // Captions are swapped only on a reported change. Since this is a swap and not a fresh
    // setting, running it after a cancelled choice would turn them the wrong way round.
    if (CMensuraApp* app = GetMensuraApp())
        if (app->ChooseCoordinateSystem() == ChoiceResult::Changed)
            SwapAxisCaptions();
}

void CMainFrame::OnUnit() {
    if (CMensuraApp* app = GetMensuraApp())
        if (app->ChooseUnit() == ChoiceResult::Changed)
            RefreshUnitLabels();
}

void CMainFrame::OnVerticalAngleType() {
    if (CMensuraApp* app = GetMensuraApp())
        app->ChooseZenithType();
}

void CMainFrame::OnFontsAndColors() {
    if (CMensuraApp* app = GetMensuraApp())
        app->ChooseFontsAndColors();
}

void CMainFrame::OnAutoSave() {
    CMensuraApp* app = GetMensuraApp();
    if (!app)
        return;
    // Only a Stop or a Start reaches the timer; with another outcome a running countdown goes on
    // undisturbed.
    AutoSaveOutcome out = app->ChooseAutoSave();
    if (out.timer == AutoSaveTimerChange::Stop)
        m_autoSave->OnSettingChanged(true, false);
    else if (out.timer == AutoSaveTimerChange::Start)
        m_autoSave->OnSettingChanged(false, true);
}

void CMainFrame::OnViewProjectTree() {
    TogglePane(pane::kProject);
}

void CMainFrame::OnViewObjectTree() {
    TogglePane(pane::kObjects);
}

void CMainFrame::OnViewImageTree() {
    TogglePane(pane::kImages);
}

void CMainFrame::OnViewImageList() {
    TogglePane(pane::kImageList);
}

void CMainFrame::OnViewStereoList() {
    TogglePane(kStereoListPane);
}

// The pane of a toggle command, by the order of the toggles.
static unsigned PaneOfToggle(unsigned id) {
    // Must stay in the order of kPaneToggles, because the index found there is used here. A toggle
    // added to one list needs its pane at the same place in the other.
    const unsigned panes[] = {pane::kProject, pane::kObjects, pane::kImages, pane::kImageList,
                              kStereoListPane};
    for (size_t i = 0; i < std::size(kPaneToggles); ++i)
        if (kPaneToggles[i] == id)
            return panes[i];
    return 0;
}

void CMainFrame::OnUpdateViewPane(platform::CmdUI& ui) {
    const unsigned paneId = PaneOfToggle(ui.id());
    // The mark shows whether the pane is open. If the frame has no such pane the item is left as
    // it was.
    if (FindDockPane(paneId))
        ui.SetCheck(IsPaneClosed(paneId) ? 0 : 1);
}

// Choosing the screen already shown does nothing, which spares a new layout and the closing of
// documents that some modes bring. OnRestoreMode calls the Enter functions directly and so goes
// round this test.
void CMainFrame::OnModelMode() {
    if (m_nMenuId != mode::kModel)
        EnterModelMode();
}

void CMainFrame::OnRemoteMode() {
    if (m_nMenuId != mode::kRemote)
        EnterRemoteMode();
}

void CMainFrame::OnRegistrationMode() {
    if (m_nMenuId != mode::kRegistration)
        EnterRegistrationMode();
}

void CMainFrame::OnOrientationMode() {
    if (m_nMenuId != mode::kOrientation)
        EnterOrientationMode();
}

void CMainFrame::OnStereoMode() {
    if (m_nMenuId != mode::kStereo)
        EnterStereoMode();
}

void CMainFrame::OnUpdateModeCommand(platform::CmdUI& ui) {
    // Stereo is the preset, so its command needs no case of its own and lands in the default.
    int shown = mode::kStereo;
    switch (ui.id()) {
        case kModelMode:
            shown = mode::kModel;
            break;
        case kRemoteMode:
            shown = mode::kRemote;
            break;
        case kRegistrationMode:
            shown = mode::kRegistration;
            break;
        case kOrientationMode:
            shown = mode::kOrientation;
            break;
        default:
            break;
    }
    // A model opened from its own file has its screens too, project or not.
    ui.Enable((IsProjectDocumentOpen() || !GetModelDocuments().empty()) &&
              !IsInstrumentSheetOpen());
    ui.SetCheck(m_nMenuId == shown ? 1 : 0);
}

void CMainFrame::OnInstrumentMode() {
    EnterInstrumentMode();
}

void CMainFrame::OnIconSizeLarge() {
    OnIconSize(2);
}

void CMainFrame::OnIconSizeMiddle() {
    OnIconSize(1);
}

void CMainFrame::OnIconSizeSmall() {
    OnIconSize(0);
}

void CMainFrame::OnUpdateIconSize(platform::CmdUI& ui) {
    CMensuraApp* app = GetMensuraApp();
    if (!app || GetModelDocuments().empty()) {
        ui.Enable(false);
        return;
    }
    // The same numbers that the three size handlers pass to OnIconSize: 2 large, 1 middle, 0
    // small.
    const int size = ui.id() == kIconLarge ? 2 : ui.id() == kIconMiddle ? 1 : 0;
    ui.SetCheck(app->m_settings.thumImgSize == size ? 1 : 0);
}

// ---- modes, menus and tool bars ----

void CMainFrame::SetFrameMenu(int menuId) {
    // Set before the bar is loaded, because FilterShortcuts finds the key table by this number.
    m_nMenuId = menuId;
    LoadMenuBar(unsigned(menuId));
    // Leaving the remote screen and coming back must not cost a connected instrument its
    // menu: the mode commands stay open while a scanner is connected.
    if (menuId == mode::kRemote)
        for (int which : std::vector<int>(m_instrumentMenus))
            AddInstrumentMenu(which);
}

namespace {

constexpr unsigned kInstrumentMenuResource = 544;

// The top-level item of the bar whose text is the pop-up's, before or after translation.
QAction* FindMenuBarTitle(QMenuBar* bar, const std::string& text) {
    // The bar may or may not have been translated by the time of the search, so both spellings are
    // compared.
    const QString raw = platform::ToQt(text);
    const QString shown = platform::ToQt(platform::TranslateUiText(text));
    for (QAction* a : bar->actions())
        if (a->menu() && (a->text() == raw || a->text() == shown))
            return a;
    return nullptr;
}

}  // namespace

void CMainFrame::AddInstrumentMenu(int which) {
    const platform::MenuItem* popup = platform::GetSubMenu(kInstrumentMenuResource, which);
    if (!popup)
        return;
    // Remembered before the bar is examined: SetFrameMenu uses the list to put the menu back each
    // time the remote screen returns, and a menu already on the bar must still be listed. An entry
    // is added once.
    if (std::find(m_instrumentMenus.begin(), m_instrumentMenus.end(), which) ==
        m_instrumentMenus.end())
        m_instrumentMenus.push_back(which);
    if (FindMenuBarTitle(menuBar(), popup->text))
        return;
    if (!AppendMenuBarPopup(kInstrumentMenuResource, which))
        return;
    // The new pop-up arrives untranslated and unfiltered; this pass treats it like the rest of the
    // bar.
    OnUpdateFrameMenu();
    menuBar()->update();
}

void CMainFrame::RemoveInstrumentMenus() {
    // Emptied first, so that a later return to the remote screen does not bring the menus back.
    m_instrumentMenus.clear();
    bool removed = false;
    for (int which : {0, 1}) {
        const platform::MenuItem* popup = platform::GetSubMenu(kInstrumentMenuResource, which);
        if (!popup)
            continue;
        // Searches again after each removal, so duplicates of the title go too. The loop ends
        // because the removed title is no longer among the bar's actions.
        while (QAction* title = FindMenuBarTitle(menuBar(), popup->text)) {
            menuBar()->removeAction(title);
            title->menu()->deleteLater();
            removed = true;
        }
    }
    if (removed)
        menuBar()->update();
}

void CMainFrame::OnUpdateFrameMenu() {
    // The base class runs first and the filters work on the bar it leaves.
    MdiFrame::OnUpdateFrameMenu();  // translated
    FilterMenu(menuBar());
    FilterShortcuts();
}

// Pop-ups on the bar itself are hidden rather than removed, unlike the items inside them, and go
// only when FilterPopup reports that nothing is left in them.
void CMainFrame::FilterMenu(QWidget* bar) {
    int hidden = 0;
    for (QAction* a : bar->actions()) {
        if (QMenu* sub = a->menu()) {
            if (FilterPopup(sub, hidden))
                a->setVisible(false);
        } else if (unsigned id = ActionId(a); id != 0 && !Available(id)) {
            a->setVisible(false);
            a->setEnabled(false);
        }
    }
}

int CMainFrame::FilterShortcuts() {
    platform::Application* app = platform::Application::Get();
    // The key table has the same number as the menu. If there is none, an empty list is set, which
    // also clears the keys of the previous screen.
    const auto* table = app ? app->resources().FindAccelerators(unsigned(m_nMenuId)) : nullptr;
    std::vector<platform::Accelerator> kept;
    int dropped = 0;
    if (table)
        for (const auto& a : *table) {
            if (Available(a.command))
                kept.push_back(a);
            else
                ++dropped;
        }
    SetAccelerators(kept);
    return dropped;
}

std::string CMainFrame::GetToolbarTitle(unsigned id) {
    auto it = kToolbarTitles.find(id);
    return it == kToolbarTitles.end() ? std::string() : platform::LoadTranslatedString(it->second);
}

void CMainFrame::TranslateCommandBar(QToolBar* bar, unsigned id) {
    bar->setWindowTitle(platform::ToQt(GetToolbarTitle(id)));
}

std::string CMainFrame::TranslatePaneTitle(unsigned paneId) {
    return platform::LoadTranslatedString(paneId);
}

// A bar that has not been loaded yet is passed on as null, since bars are made only when first
// shown.
QAction* CMainFrame::FindToolbarControl(unsigned barId, unsigned commandId) const {
    return MdiFrame::FindToolbarControl(FindToolbar(barId), commandId);
}

QComboBox* CMainFrame::FindToolbarCombo(unsigned barId, unsigned commandId) const {
    return MdiFrame::FindToolbarCombo(FindToolbar(barId), commandId);
}

bool CMainFrame::IsToolbarFilteredOut(unsigned id) const {
    return std::find(m_filteredBars.begin(), m_filteredBars.end(), id) != m_filteredBars.end();
}

// A bar is loaded the first time it is to be shown, and hiding one that was not loaded does
// nothing. Its filtering is settled at that moment and kept in m_filteredBars. A filtered bar is
// still returned, but it stays invisible whatever `show` says.
QToolBar* CMainFrame::ShowToolbar(unsigned id, bool show) {
    if (QToolBar* bar = FindToolbar(id)) {
        bar->setVisible(show && !IsToolbarFilteredOut(id));
        return bar;
    }
    if (!show)
        return nullptr;
    QToolBar* bar = LoadToolbar(id);
    if (!bar)
        return nullptr;
    TranslateCommandBar(bar, id);
    // Combos and drop-downs go in before the filter runs, so that they are judged together with
    // the bar's own buttons.
    CreateToolbarControls(id, bar);
    if (!Available(id) || HideUnavailableControls(bar) < 0)
        m_filteredBars.push_back(id);
    bar->setVisible(!IsToolbarFilteredOut(id));
    return bar;
}

void CMainFrame::CreateToolbarControls(unsigned id, QToolBar* bar) {
    auto combo = [&](unsigned cmdId, int width) {
        return InsertToolbarCombo(bar, cmdId, width, width);
    };
    if (id == toolbar::kModeSelector) {
        // Captions are matched to the buttons by position, separators not counted. Reordering the
        // bar means reordering this list, and buttons after the fifth keep what they have.
        const unsigned captions[] = {17447, 17448, 17449, 17450, 17451};
        int i = 0;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || i >= 5)
                continue;
            a->setIconText(platform::ToQt(platform::LoadTranslatedString(captions[i++])));
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    } else if (id == toolbar::kLayer) {
        combo(CMensuraDoc::kIdLayerCombo, 150);
    } else if (id == toolbar::kStation) {
        combo(kStationCombo, 90);
    } else if (id == toolbar::kSelection) {
        // The items are translated for display, so code that reads the filter should go by
        // position rather than by text. The first item, no restriction, is preset.
        if (QComboBox* c = combo(kSelectionFilter, 100)) {
            for (const char* item : {"All Data", "Point", "Polyline", "Polyline Vertex", "TIN",
                                     "TIN Vertex", "Triangle", "Elevation Text", "Point Cloud",
                                     "Point Cloud Point", "Camera Position"})
                c->addItem(platform::ToQt(platform::TranslateUiText(item)));
            c->setCurrentIndex(0);
        }
    } else if (id == toolbar::kView) {
        SetToolbarDropDown(bar, 33359, 33359, 0, true);
        // Two items of this menu are hidden regardless of what Available says.
        if (QMenu* m = SetToolbarDropDown(bar, 33608, 33608, 0, true))
            for (QAction* a : m->actions())
                if (ActionId(a) == 33664 || ActionId(a) == 33708)
                    a->setVisible(false);
    }
}

// With five commands of which two are withheld the result is 2, with all five withheld it is -1. A
// bar with no command returns 0 and so is not treated as empty.
int CMainFrame::HideUnavailableControls(QToolBar* bar) {
    int hidden = 0, commands = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator() || ActionId(a) == 0)
            continue;
        ++commands;
        if (HideUnavailableControl(bar, a))
            ++hidden;
    }
    // A bar left without any command is no use: the caller hides it.
    return commands > 0 && hidden == commands ? -1 : hidden;
}

bool CMainFrame::HideUnavailableControl(QToolBar* bar, QAction* a) {
    bool gone = false;
    if (!Available(ActionId(a))) {
        gone = true;
    } else if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)); b && b->menu()) {
        int inner = 0;
        gone = FilterPopup(b->menu(), inner);
    }
    if (gone) {
        a->setEnabled(false);
        a->setVisible(false);
    }
    return gone;
}

void CMainFrame::HideModeToolbars() {
    // Lists every bar that ModeToolbars can name. A new mode bar must be added here as well, or it
    // would stay up after its mode is left.
    for (unsigned id :
         {toolbar::kModeSelector, toolbar::kStandard, toolbar::kSelection, toolbar::kClipping,
          toolbar::kView, toolbar::kRotation, toolbar::kWindow, toolbar::kLayer, toolbar::kObject,
          toolbar::kOrientation, toolbar::kStereo, toolbar::kRegistration, toolbar::kStation})
        ShowToolbar(id, false);
}

void CMainFrame::ShowModeToolbars(int m) {
    HideModeToolbars();
    // The bars are laid out afresh: each row starts on a new line, each bar after the
    // previous one of its row.
    const BarRows rows = ModeToolbars(m);
    std::vector<std::pair<QToolBar*, bool>> placed;  // bar, starts a row
    for (const auto& row : rows) {
        bool first = true;
        for (unsigned id : row)
            if (QToolBar* bar = ShowToolbar(id, true)) {
                // The very first bar needs no break before it. The flag goes to the first bar of
                // the row that really loads: if the row's first bar is missing, the next one
                // starts the line.
                placed.emplace_back(bar, first && !placed.empty());
                first = false;
            }
    }
    // All are taken out before any is put back; adding them one by one would leave the others at
    // their old places. Removing a toolbar also hides it, hence the setVisible after it is added
    // again.
    for (auto& [bar, newRow] : placed)
        removeToolBar(bar);
    for (auto& [bar, newRow] : placed) {
        addToolBar(Qt::TopToolBarArea, bar);
        if (newRow)
            insertToolBarBreak(bar);
        // The prefix "toolbar" has seven characters, so "toolbar120" leaves "120". The object name
        // must keep this form.
        unsigned id = bar->objectName().mid(7).toUInt();  // "toolbar<id>"
        bar->setVisible(!IsToolbarFilteredOut(id));
    }
}

// Common part of the mode changes. The listed panes are opened, but others that are open are not
// closed.
void CMainFrame::EnterMode(int m, std::initializer_list<unsigned> panes) {
    // A deliberate change of screen forgets the one that a stereo window came over, so
    // OnChildActivated will not switch back to it later.
    m_nModeUnderStereo = 0;
    setUpdatesEnabled(false);
    SetFrameMenu(m);
    for (unsigned id : panes)
        ShowPane(id);
    ShowModeToolbars(m);
    // Done after the bars, because the layer and station combos may have been created only just
    // now and would still be empty.
    if (auto* doc = dynamic_cast<CMensuraDoc*>(m_pActiveModel)) {
        doc->FillLayerCombo();
        doc->RefreshStationCombo();
    }
    setUpdatesEnabled(true);
}

// The active model takes its part in entering a screen.
static CMensuraDoc* ActiveModelOf(const CMainFrame& frame) {
    return dynamic_cast<CMensuraDoc*>(frame.m_pActiveModel);
}

void CMainFrame::EnterModelMode() {
    EnterMode(mode::kModel, {pane::kImageList, pane::kObjects, pane::kProject});
    // The tool mode and the Measure window are put away together; EnterStereoMode does the same.
    if (m_nToolMode == 5)
        m_nToolMode = 0;
    if (QWidget* w = GetToolWindow(ToolWindow::Measure); w && w->isVisible())
        w->hide();
}

void CMainFrame::EnterOrientationMode() {
    EnterMode(mode::kOrientation, {pane::kImageList, pane::kImages});
    // The other models are closed before the active one takes its part, so its screen is set up
    // with the tool windows and panes already pointing at it.
    CloseOtherModelDocuments();
    if (CMensuraDoc* doc = ActiveModelOf(*this))
        doc->EnterOrientationScreen();
}

void CMainFrame::EnterStereoMode() {
    EnterMode(mode::kStereo, {pane::kImages, pane::kStereoList});
    if (m_nToolMode == 5)
        m_nToolMode = 0;
    if (QWidget* w = GetToolWindow(ToolWindow::Measure); w && w->isVisible())
        w->hide();
    CloseOtherModelDocuments();
    if (CMensuraDoc* doc = ActiveModelOf(*this))
        doc->EnterStereoScreen();
}

void CMainFrame::EnterRemoteMode() {
    EnterMode(mode::kRemote, {pane::kProject});
    // A negative type means none has been chosen yet. It becomes 0 before the question is put, so
    // the dialog starts from a valid value.
    if (CMensuraApp* app = GetMensuraApp(); app && app->m_settings.zenithType < 0) {
        app->m_settings.zenithType = 0;
        app->ChooseZenithType();
    }
    CloseOtherModelDocuments();
    if (CMensuraDoc* doc = ActiveModelOf(*this))
        doc->EnterRemoteScreen();
}

void CMainFrame::EnterRegistrationMode() {
    // The other model documents stay open here, unlike in the orientation, stereo and remote
    // modes: ArrangeRegistrationWindows tiles several models side by side.
    EnterMode(mode::kRegistration, {pane::kProject});
    if (CMensuraDoc* doc = ActiveModelOf(*this))
        doc->EnterRegistrationScreen();
}

void CMainFrame::EnterInstrumentMode() {
    setUpdatesEnabled(false);
    // Kept before SetFrameMenu overwrites m_nMenuId; OnRestoreMode goes back to this value.
    m_nPrevMode = m_nMenuId;
    SetFrameMenu(mode::kInstrument);
    ShowModeToolbars(mode::kInstrument);
    // The argument is the new enabled state, so false greys the panes after their present states
    // have been noted.
    SaveAndDisablePanes(false);
    setUpdatesEnabled(true);
}

void CMainFrame::OnRestoreMode() {
    setUpdatesEnabled(false);
    int previous = m_nPrevMode;
    // Used up before the mode is entered, so a second restore without an instrument screen in
    // between finds -1 and takes the default branch, the menu of no mode.
    m_nPrevMode = -1;
    switch (previous) {
        case mode::kModel:
            EnterModelMode();
            break;
        case mode::kOrientation:
            EnterOrientationMode();
            break;
        case mode::kStereo:
            EnterStereoMode();
            break;
        case mode::kRemote:
            EnterRemoteMode();
            break;
        case mode::kRegistration:
            EnterRegistrationMode();
            break;
        case mode::kInstrument:
            EnterInstrumentMode();
            break;
        default:
            SetFrameMenu(mode::kNone);
            ShowModeToolbars(mode::kNone);
    }
    // Comes last, so the panes are enabled again on the screen that was just restored.
    RestorePaneStates();
    setUpdatesEnabled(true);
}

// ---- panes ----

// The side panes that the subsystems have not registered views for.
static QWidget* MakeSidePaneView(unsigned id, QWidget* parent) {
    // The project and stereo list panes have no built-in view. Without a registered factory
    // CreatePanes gives them an empty widget.
    switch (id) {
        case pane::kImageList:
            return new CMensuraView2(parent);
        case pane::kImages:
            return new CImgTreeView(parent);
        case pane::kObjects:
            return new CWorkSpaceView(parent);
        default:
            return nullptr;
    }
}

void CMainFrame::RefreshPanes(platform::Document* document) {
    // The project pane is not in the list, as it does not follow the active model. A pane whose
    // widget is no ModelPaneView is passed over.
    for (unsigned id : {pane::kImageList, pane::kImages, pane::kObjects, pane::kStereoList})
        if (auto* view = dynamic_cast<ModelPaneView*>(GetPaneView(id)))
            view->SetModelDocument(document);
}

void CMainFrame::DetachPanesFromDocument(platform::Document* document) {
    // The side panes let go of a model that closes.
    for (unsigned id : {pane::kImageList, pane::kImages, pane::kObjects, pane::kStereoList})
        if (auto* view = dynamic_cast<ModelPaneView*>(GetPaneView(id));
            view && document && view->GetModelDocument() == document)
            view->SetModelDocument(nullptr);
}

QWidget* CMainFrame::GetPaneView(unsigned paneId) const {
    QDockWidget* dock = FindDockPane(paneId);
    return dock ? dock->widget() : nullptr;
}

void CMainFrame::OnIconSize(int size) {
    CMensuraApp* app = GetMensuraApp();
    if (!app)
        return;
    const int previous = app->m_settings.thumImgSize;
    // The new size is stored first because ReloadImageLists reads it from the settings. A result
    // of 0 puts the old size back, so the menu mark does not change.
    app->m_settings.thumImgSize = size;
    if (ReloadImageLists() == 0)
        app->m_settings.thumImgSize = previous;
}

// Rebuilds the thumbnails of each open model from its ".imagelist" file. The result is 1 once at
// least one model was rebuilt, and 0 when none was or when a list did not match.
int CMainFrame::ReloadImageLists() {
    CMensuraApp* app = GetMensuraApp();
    platform::Application* framework = platform::Application::Get();
    if (!framework)
        return 0;
    int result = 0;
    // The documents are gathered into a list of their own first, which also serves the refresh of
    // the views at the end.
    std::vector<platform::Document*> documents;
    for (auto& t : framework->doc_manager().templates())
        for (platform::Document* d : t->GetDocuments())
            documents.push_back(d);
    for (platform::Document* d : documents) {
        auto* doc = dynamic_cast<CMensuraDoc*>(d);
        if (!doc)
            continue;
        const std::string path = doc->m_modelFolder + doc->m_modelName + ".imagelist";
        std::vector<std::string> cameraNames, imageNames;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) &&
            ReadImageList(path, cameraNames, imageNames)) {
            // The names and the present thumbnails must be equal in number. A difference stops the
            // whole run with a message, not just this document.
            if (imageNames.size() != size_t(doc->m_imageList.GetCount())) {
                platform::ShowMessage(platform::LoadTranslatedString(10728));
                return 0;
            }
            std::vector<std::string> kept;
            // Camera and image names are paired by index, and the walk ends with the shorter list.
            // An image whose camera the model does not know is left out of `kept`, so it gets no
            // new thumbnail.
            for (size_t i = 0; i < cameraNames.size() && i < imageNames.size(); ++i) {
                const int camera = doc->FindCamera(cameraNames[i]);
                if (camera < 0)
                    continue;
                std::vector<std::string>& names = doc->m_cameras[size_t(camera)].strings;
                const std::string title = SplitPath(imageNames[i], 1);
                // The camera may hold this title from an earlier load, so it is added only if
                // absent; repeated size changes do not lengthen the list.
                if (std::find(names.begin(), names.end(), title) == names.end())
                    names.push_back(title);
                kept.push_back(imageNames[i]);
            }
            if (app)
                doc->SetThumbnailSize(app->m_settings.thumImgSize);
            // The settings are saved only after a rebuild that worked, so a size that could not be
            // applied is not written by this step.
            if (doc->RebuildThumbnails(kept, doc->m_imageList)) {
                if (app)
                    app->SaveSettings();
                result = 1;
            }
        }
    }
    for (platform::Document* d : documents)
        d->UpdateAllViews(nullptr);
    // The panes show the document without being its views: they lay out the new tiles here.
    for (unsigned id : {pane::kImageList, pane::kStereoList})
        if (auto* view = dynamic_cast<platform::View*>(GetPaneView(id)))
            view->OnUpdate(nullptr, 0, nullptr);
    return result;
}

void CMainFrame::CreatePanes() {
    struct Spec {
        unsigned id;
        Qt::DockWidgetArea area;
        QSize size;
    };
    const Spec specs[] = {{pane::kImageList, Qt::BottomDockWidgetArea, {200, 150}},
                          {pane::kProject, Qt::LeftDockWidgetArea, {200, 120}},
                          {pane::kObjects, Qt::LeftDockWidgetArea, {200, 120}},
                          {pane::kImages, Qt::LeftDockWidgetArea, {200, 120}},
                          {pane::kStereoList, Qt::BottomDockWidgetArea, {200, 150}}};
    for (const Spec& s : specs) {
        // A registered factory comes first, then the built-in view, then a blank widget, so each
        // dock gets a widget to hold. A factory may return null and falls through the same way.
        auto it = PaneViewFactories().find(s.id);
        QWidget* view = it != PaneViewFactories().end() ? it->second(*this) : nullptr;
        if (!view)
            view = MakeSidePaneView(s.id, this);
        if (!view)
            view = new QWidget;
        view->setObjectName(QString("paneView%1").arg(s.id));
        QDockWidget* dock = CreateDockPane(s.id, TranslatePaneTitle(s.id), view, s.area, s.size);
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
    }
    // Project, Objects and Images are first stacked downwards; then Images is laid over Objects as
    // a tab, which leaves two places on the left side.
    splitDockWidget(FindDockPane(pane::kProject), FindDockPane(pane::kObjects), Qt::Vertical);
    splitDockWidget(FindDockPane(pane::kObjects), FindDockPane(pane::kImages), Qt::Vertical);
    AttachPaneAsTab(pane::kImages, pane::kObjects);
    // The stereo list shares the image list's place and shows in the stereo mode.
    AttachPaneAsTab(pane::kStereoList, pane::kImageList);
    // Closed after it has been attached, so it opens as a tab of the image list when the stereo
    // mode shows it.
    ClosePane(pane::kStereoList);
    for (unsigned id : {pane::kObjects, pane::kImageList, pane::kProject})
        ShowPane(id);
}

void CMainFrame::TogglePane(unsigned id) {
    if (!FindDockPane(id))
        return;
    if (IsPaneClosed(id))
        ShowPane(id);
    else
        ClosePane(id);
}

void CMainFrame::SavePaneStates() {
    // What is kept is whether a pane is enabled, not whether it is open. RestorePaneStates only
    // tells zero from non-zero.
    for (size_t i = 0; i < std::size(kPaneOrder); ++i)
        if (QDockWidget* d = FindDockPane(kPaneOrder[i]))
            m_savedPaneStates[i] = d->isEnabled() ? 3 : 0;
    m_bPaneStatesSaved = true;
}

void CMainFrame::SaveAndDisablePanes(bool enable) {
    SavePaneStates();
    for (unsigned id : kPaneOrder)
        if (QDockWidget* d = FindDockPane(id))
            d->setEnabled(enable);
}

void CMainFrame::RestorePaneStates() {
    // A restore without a save before it would apply stale values, and the flag is cleared below
    // so that each save serves one restore.
    if (!m_bPaneStatesSaved)
        return;
    for (size_t i = 0; i < std::size(kPaneOrder); ++i)
        if (QDockWidget* d = FindDockPane(kPaneOrder[i]))
            d->setEnabled(m_savedPaneStates[i] != 0);
    m_bPaneStatesSaved = false;
}

// ---- tool windows ----

void CMainFrame::CreateToolWindows() {
    for (ToolWindow slot : ToolWindowOrder()) {
        auto it = ToolWindowFactories().find(slot);
        // A slot nobody registered stays null, as does one whose factory returns null; users of
        // GetToolWindow must expect that.
        if (it == ToolWindowFactories().end())
            continue;
        if (QWidget* w = it->second(*this)) {
            w->hide();
            // Slots count from 1, so slot 1 is kept at index 0. The same shift is used in
            // DestroyToolWindows and GetToolWindow.
            m_toolWindows[size_t(slot) - 1] = w;
        }
    }
}

void CMainFrame::DestroyToolWindows() {
    for (ToolWindow slot : ToolWindowOrder()) {
        // The QPointer turns null by itself if the window was already deleted elsewhere, so it is
        // not deleted twice.
        QPointer<QWidget>& w = m_toolWindows[size_t(slot) - 1];
        if (w)
            delete w.data();
        w = nullptr;
    }
}

QWidget* CMainFrame::GetToolWindow(ToolWindow slot) const {
    return m_toolWindows[size_t(slot) - 1];
}

CModelessMessageBox* CMainFrame::GetModelessMessageBox() const {
    return dynamic_cast<CModelessMessageBox*>(GetToolWindow(ToolWindow::ModelessMessageBox));
}

void CMainFrame::RefreshUnitLabels() {
    CMensuraApp* app = GetMensuraApp();
    const std::string unit = app ? app->m_settings.unitName : "m";
    // Windows that were not created, or that show no unit, fail the cast and are passed over.
    // Without an application the unit is "m".
    for (ToolWindow slot :
         {ToolWindow::PlotGcp, ToolWindow::MeasurePolyline, ToolWindow::MeasureHeight,
          ToolWindow::Section, ToolWindow::MeasureDistance, ToolWindow::PointList,
          ToolWindow::StereoView, ToolWindow::SelTri})
        if (auto* w = dynamic_cast<UnitLabelWindow*>(GetToolWindow(slot)))
            w->RefreshUnitLabels(unit);
}

void CMainFrame::SwapAxisCaptions() {
    if (auto* w = dynamic_cast<UnitLabelWindow*>(GetToolWindow(ToolWindow::MeasurePolyline)))
        w->SwapAxisCaptions();
}

// ---- documents ----

bool CMainFrame::IsProjectDocumentOpen() const {
    platform::Application* app = platform::Application::Get();
    if (!app)
        return false;
    for (auto& t : app->doc_manager().templates())
        if (t->resource_id() == doc_template::kProject && !t->GetDocuments().empty())
            return true;
    return false;
}

// Asks two kinds of place: the frame's own control windows and the sheets kept by the instrument
// session. OnClose refuses to close while this is true.
bool CMainFrame::IsScanning() const {
    for (ToolWindow slot : {ToolWindow::ScanCtrl, ToolWindow::RxCtrl})
        if (auto* sheet = dynamic_cast<InstrumentSheet*>(GetToolWindow(slot)))
            if (sheet->IsScanRunning())
                return true;
    // The instrument session keeps the program's two control sheets: a scan they run
    // writes into a model, which must not close under it.
    CInstrumentSession& session = CInstrumentSession::Get();
    // Whether a sheet exists is asked before the sheet is reached for, and whether it has a window
    // before its state is read; the order of the tests matters.
    if (session.HasScannerSheet() && session.scannerSheet().HasWindow() &&
        session.scannerSheet().IsScanning())
        return true;
    return session.HasSheet() && session.sheet().HasWindow() && session.sheet().m_nBusy == 1;
}

bool CMainFrame::IsInstrumentSheetOpen() const {
    QWidget* w = GetToolWindow(ToolWindow::RxCtrl);
    // A window that exists but is hidden does not count as open. The mode commands are disabled
    // while this is true.
    return w && w->isVisible();
}

// Returns a copy of the list, so a caller such as CloseOtherModelDocuments may close documents
// while walking over it.
std::vector<platform::Document*> CMainFrame::GetModelDocuments() const {
    platform::Application* app = platform::Application::Get();
    if (!app)
        return {};
    for (auto& t : app->doc_manager().templates())
        if (t->resource_id() == doc_template::kModel)
            return t->GetDocuments();
    return {};
}

void CMainFrame::CloseOtherModelDocuments() {
    for (platform::Document* doc : GetModelDocuments())
        if (doc != m_pActiveModel && doc->SaveModified())
            doc->OnCloseDocument();
    // Points the panes and tool windows at the active model again; if there is none, this hides
    // the tool windows and empties the panes.
    SetCurrentDocument(m_pActiveModel, 0);
}

void CMainFrame::ClearToolWindows() {
    // The windows are only hidden, not destroyed, and then lose their document so that none keeps
    // pointing at a closed model.
    for (auto& w : m_toolWindows)
        if (w)
            w->hide();
    SetToolWindowsDocument(nullptr);
}

void CMainFrame::SetToolWindowsDocument(CMensuraDoc* doc) {
    if (auto* list = dynamic_cast<CPointListDlg*>(GetToolWindow(ToolWindow::PointList)))
        list->SetDocument(doc);
    SetOrientationWindowsDocument(doc);
}

// Central switch of the active model; null means that none is left. For a document that is no
// model only the activation flag is stored, and the previous active model remains.
void CMainFrame::SetCurrentDocument(platform::Document* document, int activation) {
    if (!document) {
        ClearToolWindows();
        m_pActiveModel = nullptr;
        m_nActivationFlag = 0;
        RefreshPanes(nullptr);
        return;
    }
    m_nActivationFlag = activation;
    if (!IsModelDocument(document))
        return;
    // Stored before the panes and combos are refreshed, since their code may ask the frame for the
    // active model.
    m_pActiveModel = document;
    if (CWSView* tree = GetProjectTreeView())
        tree->MarkActiveModel(document->GetPathName(), 1);
    if (auto* doc = dynamic_cast<CMensuraDoc*>(document)) {
        doc->FillLayerCombo();
        doc->RefreshStationCombo();
        SetToolWindowsDocument(doc);
    }
    RefreshPanes(document);
}

bool CMainFrame::OnCmdMsg(unsigned id, platform::CmdUI* ui) {
    const bool modelFileCommand = id == platform::cmd::kFileSave ||
                                  id == platform::cmd::kFileSaveAs ||
                                  id == platform::cmd::kFileClose;
    // A CmdUI is passed when the state of an item is asked for. Running the command itself passes
    // none and takes the normal route.
    if (ui && modelFileCommand && OnUpdateModelFileCommands(id, *ui))
        return true;
    return MdiFrame::OnCmdMsg(id, ui);
}

bool CMainFrame::OnUpdateModelFileCommands(unsigned id, platform::CmdUI& ui) {
    // Save, Save As and Close Model need a model; with one, whoever handles them decides.
    if (!GetModelDocuments().empty())
        return false;
    // With no model open, the window in front may still handle the command, for instance to save
    // an image. Only if it does not is the item greyed. Returning true ends the routing.
    if (MdiChildFrame* child = MDIGetActive(); child && child->OnCmdMsg(id, &ui))
        return true;
    ui.Enable(false);
    return true;
}

void CMainFrame::OnChildActivated(MdiChildFrame* child) {
    // The key table of every window's template loses the commands this edition withholds,
    // also of the templates the document manager does not hold (map, stereo, movie).
    if (CMensuraApp* app = GetMensuraApp(); app && child && child->doc_template()) {
        platform::DocTemplate* t = child->doc_template();
        std::optional<std::vector<platform::Accelerator>> table;
        if (t->accelerators())
            table = *t->accelerators();
        // The filter works on a copy, which is put back only if something was dropped. At the next
        // activation the template's table is already reduced, so it is not replaced again. This
        // comes before the base class call, which then works with the reduced table.
        if (app->FilterAccelerators(table) > 0)
            t->set_accelerators(std::move(table));
    }
    MdiFrame::OnChildActivated(child);
    // A stereo window in front shows its document's menu, keys and bars (the stereo
    // screen); another window in front, or none, gives back the screen it came over.
    const bool stereoWindow = child && child->doc_template() &&
                              child->doc_template()->resource_id() == unsigned(mode::kStereo);
    // Coming from the model screen, m_nModeUnderStereo keeps that mode and the stereo menu
    // appears; another window in front then brings the model screen back. If the stereo screen was
    // entered by its command, the field is 0 and the screen stays. Menu and bars are changed
    // directly, not by EnterMode, so no pane opens and no document closes.
    if (stereoWindow && m_nMenuId != mode::kStereo && m_nMenuId != mode::kInstrument) {
        m_nModeUnderStereo = m_nMenuId;
        SetFrameMenu(mode::kStereo);
        ShowModeToolbars(mode::kStereo);
    } else if (!stereoWindow && m_nModeUnderStereo != 0 && m_nMenuId == mode::kStereo) {
        const int back = m_nModeUnderStereo;
        m_nModeUnderStereo = 0;
        SetFrameMenu(back);
        ShowModeToolbars(back);
    }
    // The Objects pane shows what the window in front shows: an image or a stereo window's
    // own switches, or its model's.
    if (auto* objects = dynamic_cast<CWorkSpaceView*>(GetPaneView(pane::kObjects))) {
        platform::Document* shown = child ? child->GetActiveDocument() : nullptr;
        // Another kind of document, or no window at all, leaves the pane as it is.
        if (dynamic_cast<CImageDoc*>(shown) || dynamic_cast<CStereoDoc*>(shown) ||
            dynamic_cast<CMensuraDoc*>(shown))
            objects->AttachDocument(shown);
    }
    if (auto* model = dynamic_cast<CMensuraFrame*>(child))
        model->OnSetFocus();
    // An image window brought to the front makes its view the active one again.
    if (auto* image = dynamic_cast<CImageDoc*>(child ? child->GetActiveDocument() : nullptr);
        image && !image->GetPathName().empty())
        ImageViewHost().OnImageViewActivated(SplitPath(image->GetPathName(), 1));
}

// ---- window arrangements ----

void CMainFrame::MinimizeOthers(const std::function<bool(MdiChildFrame*)>& keep) {
    // Minimising changes the stacking order, so the walk starts again each time.
    for (bool again = true; again;) {
        // Each walk minimises one window at most and then starts over with a fresh list. Minimised
        // windows are skipped, so with three to minimise the fourth walk finds nothing and the
        // loop ends.
        again = false;
        for (MdiChildFrame* f : ChildFrames()) {
            if (keep(f) || f->isMinimized() || f->isHidden())
                continue;
            f->showMinimized();
            again = true;
            break;
        }
    }
}

void CMainFrame::MDITile(bool horizontal) {
    // Goes through the mode's own arrangement, so the ordinary tile command places windows
    // differently on each screen.
    TileWindows(horizontal ? 1 : 0);
}

void CMainFrame::Tile(int flag) {
    // The base class is named outright: a plain MDITile call would come back through TileWindows
    // to this function without end.
    MdiFrame::MDITile(flag == 1);
}

void CMainFrame::TileWindows(int flag) {
    switch (m_nMenuId) {
        case mode::kOrientation:
            ArrangeModeWindows(flag, 0);
            break;
        case mode::kStereo:
            ArrangeStereoWindows(flag);
            break;
        case mode::kRegistration:
            ArrangeRegistrationWindows(flag);
            break;
        default:
            Tile(flag);
    }
}

// Three or more images are tiled alone, one or two together with a model window, and with no image
// the first model found is maximised. `activation` 0 leaves the active window as it is, 1 picks
// the topmost image and other values the lowest.
void CMainFrame::ArrangeModeWindows(int flag, int activation) {
    auto isImage = [](MdiChildFrame* f) { return FrameKindOf(f) == ChildFrameKind::Image; };
    auto isModel = [](MdiChildFrame* f) { return FrameKindOf(f) == ChildFrameKind::Model; };
    std::vector<MdiChildFrame*> images;
    for (MdiChildFrame* f : ChildFrames())
        if (isImage(f))
            images.push_back(f);
    const size_t n = images.size();
    if (n >= 3) {
        MinimizeOthers(isImage);
        Tile(flag);
    } else if (n >= 1) {
        MinimizeOthers([&](MdiChildFrame* f) { return isImage(f) || isModel(f); });
        for (MdiChildFrame* f : ChildFrames())
            if (isModel(f)) {
                f->showNormal();
                f->raise();
                break;
            }
        Tile(flag);
    } else {
        for (MdiChildFrame* f : ChildFrames())
            if (isModel(f)) {
                f->showMaximized();
                break;
            }
    }
    if (n >= 1 && activation != 0) {
        // The images are collected again, because raising, minimising and tiling may have changed
        // the stacking order since the first list.
        std::vector<MdiChildFrame*> order;
        for (MdiChildFrame* f : ChildFrames())
            if (isImage(f))
                order.push_back(f);
        // The area lists the top window last.
        MdiChildFrame* pick = activation == 1 ? order.back() : order.front();
        mdi_area()->setActiveSubWindow(pick);
    }
}

void CMainFrame::ArrangeStereoWindows(int flag) {
    auto keep = [](MdiChildFrame* f) {
        ChildFrameKind k = FrameKindOf(f);
        return k == ChildFrameKind::Stereo || k == ChildFrameKind::Model;
    };
    MinimizeOthers(keep);
    Tile(flag);
    // Fetched after tiling, and walked from the end because the top window is last: the uppermost
    // stereo window is raised.
    auto frames = ChildFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (FrameKindOf(*it) == ChildFrameKind::Stereo) {
            (*it)->raise();
            break;
        }
}

void CMainFrame::ArrangeRegistrationWindows(int flag) {
    auto isModel = [](MdiChildFrame* f) { return FrameKindOf(f) == ChildFrameKind::Model; };
    auto frames = ChildFrames();
    int models = int(std::count_if(frames.begin(), frames.end(), isModel));
    // A single model already in front is simply maximised. If another window lies over it, the
    // others are minimised and it is tiled like several models would be.
    if (models == 1 && !frames.empty() && isModel(frames.back())) {
        frames.back()->showMaximized();
        return;
    }
    MinimizeOthers(isModel);
    Tile(flag);
}

void CMainFrame::RestoreImageFrames() {
    // The list is taken once, before raising alters the order. Since the walk runs from the top
    // down and raises each image, the one that was lowest ends up in front.
    auto frames = ChildFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (FrameKindOf(*it) == ChildFrameKind::Image) {
            (*it)->showNormal();
            (*it)->raise();
        }
}

void CMainFrame::OnCloseAll() {
    // Each child closes later through its own close rules.
    for (MdiChildFrame* f : ChildFrames())
        QMetaObject::invokeMethod(f, "close", Qt::QueuedConnection);
}

// ---- help, status, closing ----

void CMainFrame::OnHelpTopics() {
    CMensuraApp* app = GetMensuraApp();
    const std::string path = (app ? app->m_programFolder : platform::Application::ProgramFolder()) +
                             "SceneWeaver_Manual.PDF";
    // The opener is a replaceable callable. If it is unset the result is 0, which leads to the
    // last message below.
    int result = m_shellOpen ? m_shellOpen(path) : 0;
    if (result > 32)
        return;
    if (result == 2)
        platform::ShowMessage(
            platform::FillMessage(platform::LoadTranslatedString(kIdsCannotOpenFile), path));
    else if (result == 27 || result == 31)
        platform::ShowMessage(platform::LoadTranslatedString(kIdsNoPdfApplication));
    else
        platform::ShowMessage(platform::LoadTranslatedString(kIdsNoPdf), {},
                              platform::PromptButtons::Ok, platform::PromptIcon::Error);
}

void CMainFrame::SetStatusText(const std::string& text) {
    SetMessageText(text);
}

// Closing can be refused twice: by a running scan, and by a project document that stays open after
// being asked to close. The automatic save is stopped only after both, so it goes on if the
// program stays.
void CMainFrame::OnClose() {
    if (IsScanning() || m_nInstrumentBusy) {
        platform::ShowMessage(platform::LoadTranslatedString(kIdsNowScanning));
        return;
    }
    if (QWidget* box = GetToolWindow(ToolWindow::ModelessMessageBox); box && box->isVisible())
        box->hide();
    if (platform::Application* app = platform::Application::Get())
        for (auto& t : app->doc_manager().templates())
            if (t->resource_id() == doc_template::kProject) {
                for (platform::Document* d : t->GetDocuments())
                    d->OnCloseDocument();
                // A project still listed here did not close, for example because the user
                // cancelled, so the frame must stay as well.
                if (!t->GetDocuments().empty())
                    return;
            }
    m_autoSave->StopTimer();
    MdiFrame::OnClose();
}

void CMainFrame::OnTimer(unsigned id) {
    if (id == kAutoSaveTimer) {
        m_autoSave->OnTick();
        return;
    }
    MdiFrame::OnTimer(id);
}

void CMainFrame::OnRecoverBackup() {
    if (m_recoveryProject) {
        m_autoSave->Recover(*m_recoveryProject);
    } else {
        // Without a project document the copies cannot go anywhere; they are kept for a
        // start that has one rather than deleted.
        m_autoSave->StartTimer();
        return;
    }
    // Posted, so the model screen is entered after this handler has returned. After a start the
    // mode is still "none", so OnModelMode does not take it for the present screen.
    PostMessage(platform::msg::kCommand, kModelMode);
}
