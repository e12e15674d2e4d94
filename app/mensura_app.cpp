/*
 * Starts the measuring application, hands its settings and windows to the views and dialogs, and
 * takes the connections down at exit. InitInstance sets the order: folders and language file,
 * settings, document templates, main frame, then the file named on the command line. m_settings is
 * the shared state: new models copy from it, the image views get a converted copy, and the shared
 * dialogs read it live through SettingsLink. Views and dialogs reach the application through
 * installed host pointers they do not own, so a host must be uninstalled before its object is
 * destroyed; ExitInstance and the destructor share that work.
 */
#include "app/mensura_app.h"

#include <QLocale>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/about_dlg.h"
#include "app/child_frames.h"
#include "app/image_measure_host.h"
#include "app/model_backup.h"
#include "app/model_windows.h"
#include "app/orientation_windows.h"
#include "app/settings_questions.h"
#include "app/stereo_windows.h"
#include "app/translate.h"
#include "dialogs/app_link.h"
#include "dialogs/message_boxes.h"
#include "dialogs/sel_tri_dlg.h"
#include "dialogs/settings_dlgs.h"
#include "dialogs/splash_wnd.h"
#include "instrument/ui/live_view_window.h"
#include "instrument/ui/scanner_camera_window.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"
#include "platform/ui/window_system.h"
#include "res/resources.h"
#include "views/gdi3d/map_view.h"
#include "views/gl/gl_view.h"
#include "views/image/image_doc.h"
#include "views/image/image_frame.h"
#include "views/image/image_view.h"
#include "workspace/history/history_limit.h"

namespace {

using app_cmd::kJapaneseOnly;
using app_cmd::kUnavailable;

// The working directory belongs to the whole process, so a change here alters how later relative
// paths resolve.
bool ChangeDirectory(const std::string& folder) {
    return ::chdir(folder.c_str()) == 0;
}

// The user's folders and the first start's questions. Start-up runs before the main frame
// exists, so the questions have no owner.
class StartEnvironment : public StartupQuestions {
public:
    StartEnvironment(ProfileAccess& profile, std::string documents, std::string program)
        : StartupQuestions(profile, CoordinateSystemQuestion(nullptr), UnitQuestion(nullptr)),
          documents_(std::move(documents)),
          program_(std::move(program)) {}
    std::string GetDocumentsFolder() const override { return documents_; }
    std::string GetProgramFolder() const override { return program_; }
    bool SetCurrentDirectory(const std::string& folder) override { return ChangeDirectory(folder); }
    // Parents too: a home without a documents folder still gets its project folder.
    bool CreateFolder(const std::string& folder) override {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Success is judged by the folder being there afterwards, because create_directories
        // returns false without an error when the folder already exists.
        return !ec && std::filesystem::is_directory(folder, ec);
    }

private:
    std::string documents_, program_;
};

}  // namespace

// What the shared dialogs and the undo histories read of the settings.
class CMensuraApp::SettingsLink : public CAppLinkHost, public HistoryLimitHost {
public:
    // Keeps a reference, not a copy, so a unit or undo limit changed later is seen at the next
    // call. The settings must outlive this object.
    explicit SettingsLink(const AppSettings& settings) : settings_(settings) {}
    std::string GetUnitName() const override { return settings_.unitName; }
    int GetCoordinateSystem() const override { return settings_.coordinateSystem; }
    int UndoRedoLimit() const override { return settings_.undoRedoLimitNumber; }

private:
    const AppSettings& settings_;
};

CMensuraApp::CMensuraApp() : Application("Scene Weaver") {
    LoadResources(res::SceneWeaver(), "sceneweaver");
    // The shared dialogs label lengths with the working unit, and new undo histories take
    // their limit from the setting, while the application lives.
    m_settingsLink = std::make_unique<SettingsLink>(m_settings);
    // One object serves both hosts through its two base classes. m_settingsLink stays the owner,
    // and the destructor clears both pointers before the member goes.
    SetAppLinkHost(m_settingsLink.get());
    SetHistoryLimitHost(m_settingsLink.get());
    CSplashWnd::SetBitmapResource(260);
    CMainFrame::RegisterToolWindow(ToolWindow::ModelessMessageBox,
                                   [](CMainFrame& frame) -> QWidget* {
                                       auto* box = new CModelessMessageBox(&frame);
                                       // The factory returns either a created window or null. A
                                       // box whose Create fails is deleted here, since no caller
                                       // would receive its pointer.
                                       if (!box->Create(&frame)) {
                                           delete box;
                                           return nullptr;
                                       }
                                       return box;
                                   });
    ModelWindowHost::RegisterToolWindows();
    CMainFrame::RegisterToolWindow(ToolWindow::SelTri, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CSelTriDlg(&frame);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
}

CMensuraApp::~CMensuraApp() {
    // Covers an application destroyed without ExitInstance. After ExitInstance the member is null
    // and cannot match the address of a host, and a host that someone else installed is left in
    // place.
    if (&CGLView::GetHost() == m_modelViewHost.get())
        CGLView::SetHost(nullptr);
    if (&C3DView::GetHost() == m_mapViewHost.get())
        C3DView::SetHost(nullptr);
    SetAppLinkHost(nullptr);
    SetHistoryLimitHost(nullptr);
    // The installed translator calls back into m_languageFile through this object, so it has to be
    // removed before the members are destroyed.
    platform::InstallTranslator({});
}

// Gives null when there is no application object or when the running one is of another class.
CMensuraApp* GetMensuraApp() {
    return dynamic_cast<CMensuraApp*>(platform::Application::Get());
}

void CMensuraApp::InitAppFolders() {
    // A folder set beforehand is kept. It needs its trailing '/', because LoadLanguageFile appends
    // the file name directly.
    if (m_programFolder.empty())
        m_programFolder = ProgramFolder();
    m_cameraFolder = m_programFolder;
    // A starting value only: InitInstance changes into this folder, loads the settings, and then
    // changes directory again to whatever the project directory is by then.
    m_settings.projectDirectory = m_programFolder;
}

bool CMensuraApp::LoadLanguageFile() {
    std::string path = m_programFolder + "SceneWeaver.lng";
    m_languageFile.SetPath(path);
    if (!m_languageFile.Load()) {
        // The translator is installed only after a successful load, so this message uses the plain
        // resource string. InitInstance ignores the false result and start-up goes on without the
        // translator.
        platform::ShowMessage(platform::FillMessage(platform::LoadResourceString(10030), path));
        return false;
    }
    // Captures this and looks each text up at the time of the call, so the language file must stay
    // alive while the translator is installed.
    platform::InstallTranslator(
        [this](const std::string& t) { return m_languageFile.Translate(t); });
    return true;
}

void CMensuraApp::LoadSettings() {
    // A preset m_documentsFolder wins over the folder the system reports. The environment built
    // from it lives only for this one call, in which the application itself serves as the profile.
    std::string documents = m_documentsFolder;
    if (documents.empty())
        documents =
            platform::FromQt(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    StartEnvironment env(*this, documents, m_programFolder);
    ::LoadSettings(m_settings, *this, env);
}

void CMensuraApp::SaveSettings() {
    ::SaveSettings(m_settings, *this);
}

// The free function of the same name does the work on m_settings and writes through this object's
// profile functions; the :: is needed because the member hides it. m_mainFrame is a QPointer, so
// the question simply has no owner while no frame exists. The other Choose functions follow the
// same pattern.
ChoiceResult CMensuraApp::ChooseCoordinateSystem() {
    return ::ChooseCoordinateSystem(m_settings, *this, CoordinateSystemQuestion(m_mainFrame));
}

ChoiceResult CMensuraApp::ChooseUnit() {
    return ::ChooseUnit(m_settings, *this, UnitQuestion(m_mainFrame));
}

ChoiceResult CMensuraApp::ChooseZenithType() {
    return ::ChooseZenithType(m_settings, *this, ZenithTypeQuestion(m_mainFrame));
}

bool CMensuraApp::ChooseFontsAndColors() {
    if (!RunFontsAndColors(m_settings, m_mainFrame))
        return false;
    SaveSettings();
    // The image views draw from their own converted copy of the settings, so it must be refreshed
    // before the views are told to update.
    ApplyImageViewSettings();
    // The views draw with the new fonts and colours from their next paint.
    for (platform::Document* doc : doc_manager().GetDocuments())
        doc->UpdateAllViews(nullptr);
    return true;
}

AutoSaveOutcome CMensuraApp::ChooseAutoSave() {
    return ::ChooseAutoSave(m_settings, *this, AutoSaveDialogQuestion(m_mainFrame));
}

ChoiceResult CMensuraApp::AskZenithTypeIfUnset() {
    return ::AskZenithTypeIfUnset(m_settings, *this, ZenithTypeQuestion(m_mainFrame));
}

void CMensuraApp::ApplyImageViewSettings() {
    // A reference to settings the image views share, so the assignments below take effect
    // directly. Each font is paired with the font colour of the same index: 1 for point names, 7
    // for print titles.
    CImageView::DrawSettings& draw = CImageView::Settings();
    draw.imageCoordinates = m_settings.colors[0];
    draw.fiducialMarks = m_settings.colors[1];
    draw.selectedObjects = m_settings.colors[2];
    draw.measuringMark = m_settings.colors[3];
    // The image view takes its font heights in points; the settings keep pixels.
    auto points = [](const LogFont& f) {
        platform::Font font = platform::Font::FromRecord(f);
        // The height may be negative, so its size is taken, scaled by 72 / dpi and rounded. At 96
        // dpi, -13 pixels give 9.75, which becomes 10 points; a height of 0 is raised to 1.
        font.height = std::max(1, int(std::abs(f.lfHeight) * 72.0 / platform::kScreenDpi + 0.5));
        return font;
    };
    draw.pointNameFont = points(m_settings.fonts[1]);
    draw.pointNameColor = m_settings.fontColors[1];
    draw.printTitleFont = points(m_settings.fonts[7]);
    draw.printTitleColor = m_settings.fontColors[7];
}

void CMensuraApp::FillReservedLayerNames() {
    // Each new model copies this list when it is made, so it must be filled before the first model
    // is created.
    m_reservedLayerNames = ReservedLayerNames();
}

void CMensuraApp::AddModelTemplates() {
    // Runs each time a document is made and reads the settings at that moment, so a changed unit
    // or undo limit reaches models made afterwards. The templates keep copies of this lambda,
    // which holds this object's address.
    auto makeModel = [this] {
        CModelSettings s;
        s.unit = m_settings.unit;
        s.zenithType = m_settings.zenithType;
        s.undoOff = m_settings.undoRedoOnOff;
        s.undoLimit = m_settings.undoRedoLimitNumber;
        s.polylineSmoothingSteps = m_polylineSmoothSteps;
        s.thumbnailSize = m_settings.thumImgSize;
        s.reservedLayerNames = m_reservedLayerNames;
        return std::make_unique<CMensuraDoc>(s);
    };
    // Captures makeModel by reference, which is fine only because it is called within this
    // function; the template it builds receives its own copy.
    auto makeTemplate = [&] {
        return std::make_unique<platform::DocTemplate>(
            129, makeModel, [] { return new CMensuraFrame; }, [] { return new CGLView; });
    };
    // The document manager owns this template. The second one and the map template stay with the
    // application, which opens further views on an open model through them.
    AddDocTemplate(makeTemplate());
    m_secondGLViewTemplate = makeTemplate();
    m_mapTemplate = std::make_unique<platform::DocTemplate>(
        129, makeModel, [] { return new CMapFrame; }, [] { return new C3DView; });
    // The model views start with the frame's snap kind (Free); the snap window sets both.
    m_glInteraction.snapKind = 0;
    auto modelViewHost = std::make_unique<ModelViewHost>(*this);
    // The new host is installed before the member takes it over. If this function runs again, the
    // previous host is thus destroyed only after the views have stopped pointing at it. The map
    // host below follows the same order.
    CGLView::SetHost(modelViewHost.get());
    m_modelViewHost = std::move(modelViewHost);
    auto mapViewHost = std::make_unique<MapViewHost>(*this);
    C3DView::SetHost(mapViewHost.get());
    m_mapViewHost = std::move(mapViewHost);
    ModelWindowHost::RegisterSnapWindow();
    ModelWindowHost::RegisterSectionWindows(makeModel);
    // The first lambda builds the template on demand, from its own copy of makeModel; the second
    // recognises a view of this kind by its class and gives null for others.
    ModelWindowHost::RegisterViewTemplate(
        CModelHost::ViewKind::Movie, [makeModel] { return LiveViewTemplate(makeModel); },
        [](const platform::View& view) { return dynamic_cast<const CMovieView*>(&view); });
    ModelWindowHost::RegisterViewTemplate(
        CModelHost::ViewKind::ScannerMovie,
        [makeModel] { return ScannerCameraTemplate(makeModel); },
        [](const platform::View& view) { return dynamic_cast<const CLSMovieView*>(&view); });
}

bool CMensuraApp::IsCommandAvailable(unsigned id) const {
    // This list is checked first, so a command in both lists would be refused on Japanese systems
    // too. Command 33883 is only in the second list: it is offered when the system language is
    // "Japanese" and refused otherwise, also while the name is still empty.
    if (std::find(std::begin(kUnavailable), std::end(kUnavailable), id) != std::end(kUnavailable))
        return false;
    if (std::find(std::begin(kJapaneseOnly), std::end(kJapaneseOnly), id) !=
        std::end(kJapaneseOnly))
        return m_systemLanguageName == "Japanese";
    return true;
}

int CMensuraApp::FilterAccelerators(
    std::optional<std::vector<platform::Accelerator>>& table) const {
    if (!table)
        return 0;
    std::vector<platform::Accelerator> kept;
    for (const auto& a : *table)
        if (IsCommandAvailable(a.command))
            kept.push_back(a);
    // Counted before the table is replaced or removed below. With three entries of which one is
    // refused, two are kept and 1 is returned; an empty table is removed and gives 0.
    int dropped = int(table->size() - kept.size());
    if (kept.empty())
        table.reset();
    else
        *table = std::move(kept);
    return dropped;
}

std::string CMensuraApp::GetProductTitle() const {
    return platform::LoadTranslatedString(128) + " Std";
}

bool CMensuraApp::InitInstance() {
    std::error_code startError;
    // Must be read before the first ChangeDirectory, since a relative file name on the command
    // line is resolved against it later. The error_code form does not throw; on failure the folder
    // is empty and such a name stays relative.
    const std::string startFolder = std::filesystem::current_path(startError).string();
    InitAppFolders();
    ChangeDirectory(m_settings.projectDirectory);
    m_systemLanguageName =
        platform::FromQt(QLocale::languageToString(QLocale::system().language()));
    LoadLanguageFile();
    SetRegistryKey("Kestra");
    // Comes before LoadSettings, so a start that is refused here ends before the first-start
    // questions can be asked.
    if (!CheckSingleInstance())
        return false;
    LoadSettings();
    // This first parse serves only the splash flag; the file name and command are taken from a
    // fresh parse once the frame is ready.
    platform::CommandLineInfo splash;
    ParseCommandLine(splash);
    LoadStdProfileSettings(4);
    FillReservedLayerNames();
    ApplyImageViewSettings();
    ChangeDirectory(m_settings.projectDirectory);
    AddModelTemplates();

    // The image template (130) of the document manager.
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        130, [] { return std::make_unique<CImageDoc>(); }, [] { return new CImageFrame; },
        [] { return new CImageView; }));
    m_imageViewHost = std::make_unique<FrameImageViewHost>();
    SetImageViewHost(m_imageViewHost.get());
    AddProjectTemplate();
    // The stereo template and the stereo list pane.
    stereo_windows::Register(*this);

    m_mainFrame = new CMainFrame(m_tempFolder, m_autoSaveClock);
    if (!m_mainFrame->LoadFrame(128)) {
        // Deleting the frame sets the QPointer to null, so a later delete in ExitInstance does
        // nothing.
        delete m_mainFrame.data();
        return false;
    }
    set_main_window(m_mainFrame);
    // The automatic save copies the open models and recovers into the project.
    m_mainFrame->m_backupModels = [this] { return BackupModelsOf(*this, m_backupModels); };
    m_recoveryProject = std::make_unique<CAppRecoveryProject>(*this);
    m_mainFrame->m_recoveryProject = m_recoveryProject.get();
    if (splash.show_splash) {
        CSplashWnd::EnableSplashScreen(true);
        CSplashWnd::ShowSplash(m_mainFrame);
    }
    if (!m_mainFrame->OnCreate()) {
        delete m_mainFrame.data();
        return false;
    }
    for (auto& t : doc_manager().templates()) {
        // Filters a copy and then stores it back. A template without a table keeps none, and one
        // whose entries are all refused ends up with none.
        std::optional<std::vector<platform::Accelerator>> table;
        if (t->accelerators())
            table = *t->accelerators();
        FilterAccelerators(table);
        t->set_accelerators(std::move(table));
    }

    platform::CommandLineInfo info;
    ParseCommandLine(info);
    std::string ext;
    if (auto dot = info.file_name.rfind('.'); dot != std::string::npos)
        ext = info.file_name.substr(dot + 1);
    std::string lower = ext;
    // The cast matters because tolower is undefined for negative char values, which bytes outside
    // ASCII can be. "Site.SWJ" gives "swj" and is accepted; a name without a dot leaves the
    // extension empty.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // A project or a model archive is opened through the document manager; a name given
    // relative to where the program was started means that folder, not the project folder
    // the start-up changed into. A model named there is opened, in any letter case: ending
    // the program at once, without a word, would only look like a crash to its user.
    if (info.shell_command == platform::CommandLineInfo::FileNew ||
        (lower != "swj" && lower != "swm")) {
        // Start-up therefore creates no empty document, and a file of another type is passed over
        // without a message.
        info.shell_command = platform::CommandLineInfo::FileNothing;
    } else if (!info.file_name.empty() && info.file_name.front() != '/') {
        // Started in /home/u, "a.swm" becomes "/home/u/a.swm"; an absolute path is left as it is.
        info.file_name = (std::filesystem::path(startFolder) / info.file_name).string();
    }
    // A project that cannot be opened is reported; the program starts all the same
    // rather than ending without a word.
    if (!ProcessShellCommand(info))
        platform::ShowMessage(
            platform::FillMessage(platform::LoadTranslatedString(10030), info.file_name));

    m_mainFrame->SetFrameTitle(GetProductTitle());
    m_mainFrame->OnUpdateFrameTitle(true);
    platform::ShowMainWindowMaximized(m_mainFrame);
    m_mainFrame->update();
    return true;
}

void CMensuraApp::ActivateOtherModelFrames(CMensuraDoc* skip, platform::MdiChildFrame::Show show) {
    for (platform::Document* open : GetModelDocuments()) {
        if (open == skip)
            continue;
        // A model with several OpenGL views has the frame of each one activated. A null skip
        // leaves no model out.
        for (platform::View* view : open->GetViews())
            if (dynamic_cast<CGLView*>(view))
                if (auto* frame = dynamic_cast<CMensuraFrame*>(view->GetParentFrame()))
                    frame->ActivateFrame(show);
    }
}

void CMensuraApp::OnCloseMapViews() {
    CMensuraDoc* doc = m_pMapViewsToClose;
    // Cleared before any work, so a second posted command finds nothing to do.
    m_pMapViewsToClose = nullptr;
    if (!doc)
        return;
    // The command arrives later than the request, and the model may have been closed by then. The
    // stored pointer is therefore only compared with the open models and used once it is found
    // among them.
    for (platform::Document* open : GetModelDocuments())
        if (open == doc) {
            doc->Close3DViews();
            return;
        }
}

void CMensuraApp::OnAppAbout() {
    CAboutDlg dlg(m_mainFrame);
    dlg.DoModal();
}

bool CMensuraApp::PreTranslateMessage(QObject* target, QEvent* event) {
    if (CSplashWnd::PreTranslateStartupMessage(event))
        return true;
    return Application::PreTranslateMessage(target, event);
}

int CMensuraApp::ExitInstance() {
    int code = Application::ExitInstance();
    EndOrientationWindows();
    // The frame goes first, while the backup models, recovery project and view hosts it may still
    // use exist.
    delete m_mainFrame.data();
    m_backupModels.clear();
    m_recoveryProject.reset();
    m_secondGLViewTemplate.reset();
    m_mapTemplate.reset();
    // From here each host pointer is cleared before the object behind it is released, so no view
    // is left pointing at a destroyed host.
    SetModelHost(nullptr);
    CGLView::SetHost(nullptr);
    m_modelViewHost.reset();
    C3DView::SetHost(nullptr);
    m_mapViewHost.reset();
    SetImageViewHost(nullptr);
    m_imageViewHost.reset();
    return code;
}
