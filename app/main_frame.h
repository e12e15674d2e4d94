// SceneWeaver's main frame: the menu and tool-bar set of the current mode, the status
// bar, the four docking panes, the modeless tool windows, the window arrangements, the
// closing rules and the automatic save with its recovery.
#pragma once

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/auto_save.h"
#include "platform/ui/frame.h"

class QComboBox;
class QEvent;
class QObject;
class QToolBar;
class CModelessMessageBox;
class CMensuraDoc;

// Modes: the number of the menu shown.
namespace mode {
constexpr int kNone = 128;
constexpr int kModel = 129;
constexpr int kOrientation = 130;
constexpr int kStereo = 131;
constexpr int kRemote = 470;
constexpr int kRegistration = 471;
constexpr int kInstrument = 555;
}  // namespace mode

// The document templates, by resource id.
namespace doc_template {
constexpr unsigned kModel = 129;
constexpr unsigned kProject = 132;
}  // namespace doc_template

// The docking panes, by id (their titles are the strings of these numbers).
namespace pane {
constexpr unsigned kProject = 139;
constexpr unsigned kImages = 140;
constexpr unsigned kObjects = 141;
constexpr unsigned kImageList = 143;
constexpr unsigned kStereoList = 142;
}  // namespace pane

// The tool bars, by resource id (res/sceneweaver/menus.rc).
namespace toolbar {
constexpr unsigned kModeSelector = 472, kStandard = 474, kSelection = 476, kClipping = 477,
                   kView = 478, kWindow = 480, kLayer = 481, kObject = 482, kOrientation = 484,
                   kRegistration = 485, kStereo = 486, kRotation = 495, kStation = 560;
}  // namespace toolbar

// Commands the frame handles, and the tool-bar controls it makes.
namespace frame_cmd {
constexpr unsigned kModelMode = 33411, kRemoteMode = 33413, kRegistrationMode = 33414,
                   kOrientationMode = 33415, kStereoMode = 33416, kInstrumentMode = 33770,
                   kRestoreMode = 33771, kCoordinateSystem = 33108, kUnit = 33312,
                   kVerticalAngleType = 33712, kAutoSaveCmd = 33857, kCloseAll = 33841,
                   kHelpTopics = 57667, kRecoverBackup = 1065, kIconLarge = 33891,
                   kIconMiddle = 33893, kIconSmall = 33892, kNothing = 35001,
                   kFontsAndColors = 32773;
// Show or hide a pane.
constexpr unsigned kToggleProject = 33868, kToggleObjects = 33869, kToggleImages = 33870,
                   kToggleImageList = 33871, kToggleStereoList = 33872;
constexpr unsigned kPaneToggles[] = {kToggleProject, kToggleObjects, kToggleImages,
                                     kToggleImageList, kToggleStereoList};
// The selection-filter combo of the selection tool bar and the combo of the station bar
// (the layer bar's combo is the model document's).
constexpr unsigned kSelectionFilter = 34018, kStationCombo = 33766;
}  // namespace frame_cmd

// The modeless tool windows, numbered in the order the frame creates and destroys them
// (the cross-section window before the distance window).
enum class ToolWindow {
    SetSnap = 1,
    PlotGcp,
    MeasurePolyline,
    MeasureHeight,
    Measure,
    MeasureDistance,
    Section,
    PointList,
    ReportDlt,
    ReportOri,
    StereoView,
    ScanCtrl,
    RxCtrl,
    SelTri,
    ModelessMessageBox,
    Volume3,
    Volume4
};
constexpr int kToolWindowCount = 17;

// What the instrument control sheets (tool windows 12 and 13) tell the frame.
class InstrumentSheet {
public:
    virtual ~InstrumentSheet() = default;
    virtual bool IsScanRunning() const = 0;
};

// The main frame's view of a tool window: its unit labels and axis captions follow the
// settings. Tool windows that show neither need not implement it.
class UnitLabelWindow {
public:
    virtual ~UnitLabelWindow() = default;
    virtual void RefreshUnitLabels(const std::string& unitName) = 0;
    virtual void SwapAxisCaptions() {}
};

class CMainFrame : public platform::MdiFrame {
public:
    // Makes a tool window (created hidden, the frame its parent) or a pane's view.
    using ToolWindowFactory = std::function<QWidget*(CMainFrame&)>;
    using PaneViewFactory = std::function<QWidget*(CMainFrame&)>;
    // Registries that the subsystems fill as they are built; a slot without a factory
    // stays empty (its pane shows an empty view).
    static void RegisterToolWindow(ToolWindow slot, ToolWindowFactory factory);
    static void RegisterPaneView(unsigned paneId, PaneViewFactory factory);

    // `tempFolder`: the private temporary folder ("" asks the system); the backup
    // folder is made below it. `clock`: the automatic save's timer (null: this window's
    // timer 2).
    explicit CMainFrame(std::string tempFolder = {}, AutoSaveClock* clock = nullptr);
    ~CMainFrame() override;

    // The frame's creation after its menu was loaded: status bar, panes, tool windows,
    // the menu of no mode with the model tool bars, then the automatic-save start.
    bool OnCreate();

    // Modes.
    void SetFrameMenu(int menuId);
    // The instrument menus of resource 544: pop-up 0 "RT(&I)" or 1 "VSR(&G)" joins the end
    // of the bar when the model document connects that instrument, unless the bar has a
    // title of that text; RemoveInstrumentMenus takes both off again at the disconnect.
    void AddInstrumentMenu(int which);
    void RemoveInstrumentMenus();
    void ShowModeToolbars(int mode);
    void HideModeToolbars();
    QToolBar* ShowToolbar(unsigned id, bool show);
    static std::string GetToolbarTitle(unsigned id);
    // A tool bar's title and a docking pane's title in the current language.
    static void TranslateCommandBar(QToolBar* bar, unsigned id);
    static std::string TranslatePaneTitle(unsigned paneId);
    QAction* FindToolbarControl(unsigned barId, unsigned commandId) const;
    QComboBox* FindToolbarCombo(unsigned barId, unsigned commandId) const;
    void EnterModelMode();
    void EnterOrientationMode();
    void EnterStereoMode();
    void EnterRemoteMode();
    void EnterRegistrationMode();
    void EnterInstrumentMode();
    void OnRestoreMode();

    // The frame's own commands and their update handlers.
    void OnCoordinateSystem();
    void OnUnit();
    void OnVerticalAngleType();
    void OnFontsAndColors();
    void OnAutoSave();
    void OnViewProjectTree();
    void OnViewObjectTree();
    void OnViewImageTree();
    void OnViewImageList();
    void OnViewStereoList();
    void OnUpdateViewPane(platform::CmdUI& ui);
    void OnModelMode();
    void OnRemoteMode();
    void OnRegistrationMode();
    void OnOrientationMode();
    void OnStereoMode();
    void OnUpdateModeCommand(platform::CmdUI& ui);
    void OnInstrumentMode();
    void OnIconSizeLarge();
    void OnIconSizeMiddle();
    void OnIconSizeSmall();
    void OnUpdateIconSize(platform::CmdUI& ui);

    // The menu bar and tool bars of the mode: translated, filtered, shortcuts reloaded.
    void OnUpdateFrameMenu() override;
    // Hides the controls of commands this edition does not offer; returns how many.
    int HideUnavailableControls(QToolBar* bar);
    // Hides one command of a bar when it is unavailable (a drop-down when nothing of its
    // menu is left); true when hidden.
    bool HideUnavailableControl(QToolBar* bar, QAction* a);
    int FilterShortcuts();
    bool IsToolbarFilteredOut(unsigned id) const;

    // Panes.
    void SavePaneStates();
    void SaveAndDisablePanes(bool enable);
    void RestorePaneStates();
    void TogglePane(unsigned id);

    // Tool windows.
    QWidget* GetToolWindow(ToolWindow slot) const;
    CModelessMessageBox* GetModelessMessageBox() const;
    void RefreshUnitLabels();
    void SwapAxisCaptions();

    // Window arrangements; `flag` 1 stacks the windows one above the other (full
    // width), 0 puts them side by side (full height).
    void TileWindows(int flag);
    // Window > Tile Vertically (stacked, flag 1) and Tile Horizontally (flag 0).
    void MDITile(bool horizontal) override;
    void ArrangeModeWindows(int flag, int activation);
    void ArrangeStereoWindows(int flag);
    void ArrangeRegistrationWindows(int flag);
    void RestoreImageFrames();
    void OnCloseAll();
    void OnHelpTopics();
    // The shell's answer to opening the manual: above 32 success, 2 file not found, 27
    // and 31 no application (tests replace the shell).
    std::function<int(const std::string& path)> m_shellOpen;

    void SetStatusText(const std::string& text);
    bool IsProjectDocumentOpen() const;
    bool IsScanning() const;
    bool IsInstrumentSheetOpen() const;
    // The documents of the model template (resource 129), in the framework's order.
    std::vector<platform::Document*> GetModelDocuments() const;
    void CloseOtherModelDocuments();
    void SetCurrentDocument(platform::Document* document, int activation);
    // Every tool window hidden and let go of its model.
    void ClearToolWindows();
    // The point list and the orientation windows work on this model (null: none).
    void SetToolWindowsDocument(CMensuraDoc* doc);
    // The side panes show this model (null: none).
    void RefreshPanes(platform::Document* document);
    // The side panes let go of a model that closes.
    void DetachPanesFromDocument(platform::Document* document);

    // Automatic save.
    CAutoSave& GetAutoSave() { return *m_autoSave; }
    void StartAutoSaveTimer() { m_autoSave->StartTimer(); }
    void StopAutoSaveTimer() { m_autoSave->StopTimer(); }
    // The models the automatic save copies; empty until the model document supplies them.
    std::function<std::vector<BackupModel*>()> m_backupModels;
    // The project the recovery reopens; null until the project document supplies it.
    RecoveryProject* m_recoveryProject = nullptr;
    void OnRecoverBackup();

    // State that views and the model document share through the frame.
    int m_nMenuId = mode::kNone;
    int m_nPrevMode = -1;
    int m_nNavigationMode = 0;
    int m_nToolMode = 0;
    int m_nViewState1 = 0;
    int m_nViewState2 = 0;
    bool m_bFocusToObject = false;  // the next left click focuses on the object there
    int m_nActivationFlag = 0;
    int m_nInstrumentBusy = 0;
    int m_nLinkFlag = 1;
    std::string m_strIniPath;
    std::string m_strTempFolder;    // ends in "kestra/"
    std::string m_strBackupFolder;  // ends in "BACKUP_PROJECT/"
    platform::Document* m_pActiveModel = nullptr;
    // The snap kind the tools of the views use (0 none, 1 points, 2 polyline vertices, 3
    // vertices and sides, 4 TIN vertices, 5 and 6 the model view's kinds).
    int m_nSnapKind = 0;

    // A progress dialog is open (the automatic save waits).
    static bool IsProgressOpen();

    // Side panes and thumbnails: the pane views that follow the current model, and the
    // thumbnail-size commands, which make every open model's thumbnails again (1 when at
    // least one model's were; 0 puts the old size back).
    void OnIconSize(int size);
    int ReloadImageLists();
    QWidget* GetPaneView(unsigned paneId) const;

    bool OnCmdMsg(unsigned id, platform::CmdUI* ui) override;
    // Save, Save As and Close Model without any model open: disabled unless the active
    // window handles them; false (untouched) while a model is open.
    bool OnUpdateModelFileCommands(unsigned id, platform::CmdUI& ui);
    // Key messages for edit fields skip the accelerators.
    bool PreTranslateMessage(QObject* target, QEvent* event);

protected:
    void OnClose() override;
    void OnTimer(unsigned id) override;
    void OnChildActivated(platform::MdiChildFrame* child) override;

private:
    class FrameClock;
    class FrameAutoSaveHost;
    void CreatePanes();
    void CreateToolWindows();
    void DestroyToolWindows();
    void CreateToolbarControls(unsigned id, QToolBar* bar);
    void FilterMenu(QWidget* menu);
    void EnterMode(int mode, std::initializer_list<unsigned> panes);
    void MinimizeOthers(const std::function<bool(platform::MdiChildFrame*)>& keep);
    void Tile(int flag);
    void BindCommands();

    std::unique_ptr<FrameClock> m_ownClock;
    std::unique_ptr<FrameAutoSaveHost> m_autoSaveHost;
    std::unique_ptr<CAutoSave> m_autoSave;
    std::array<QPointer<QWidget>, kToolWindowCount> m_toolWindows{};
    std::array<int, 5> m_savedPaneStates{{3, 3, 3, 3, 3}};
    bool m_bPaneStatesSaved = false;
    std::vector<unsigned> m_filteredBars;
    // The instrument menus the connected instrument put on the remote screen's bar, which
    // come back when that screen's menu is loaded again while it stays connected.
    std::vector<int> m_instrumentMenus;
    int m_keyFilter = 0;
    // The screen a stereo window was brought up over (0: none), given back when another
    // window comes to the front.
    int m_nModeUnderStereo = 0;
};

CMainFrame* GetMainFrame();
// Queues a menu command for the main frame; nothing happens while there is none.
void PostToMain(unsigned command);
