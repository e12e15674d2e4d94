// SceneWeaver's application object: start-up, the language file, the settings and the
// commands that the application itself answers.
#pragma once

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/settings.h"
#include "app/settings_choices.h"
#include "dialogs/language_file.h"
#include "platform/ui/application.h"
#include "views/gl/interaction.h"

// Commands the application object handles or withholds.
namespace app_cmd {
constexpr unsigned kNewProject = 33600, kNewProjectFromInstrumentData = 33883, kSaveProject = 33848,
                   kTransformMatrix = 33984;
// The commands this edition leaves out, whatever the language.
constexpr unsigned kUnavailable[] = {
    33265, 33278,           33292,        33296, frame_cmd::kStereoMode,
    33749, 33846,           kSaveProject, 33849, 33851,
    33852, 33854,           33897,        33899, 33928,
    33966, kTransformMatrix};
// Commands offered only on Japanese systems.
constexpr unsigned kJapaneseOnly[] = {33883, 33896};
}  // namespace app_cmd

class CWSDoc;
class CMensuraDoc;
class CModelHost;
class CImageViewHost;
class ModelViewHost;
class MapViewHost;
class CModelBackup;
class CAppRecoveryProject;

class CMensuraApp : public platform::Application, public ProfileAccess {
public:
    CMensuraApp();
    ~CMensuraApp() override;

    bool InitInstance() override;
    int ExitInstance() override;
    // Gives the splash window the first look at every key and mouse press.
    bool PreTranslateMessage(QObject* target, QEvent* event) override;
    void OnAppAbout() override;

    // Start-up steps that tests also call one by one.
    void InitAppFolders();
    bool LoadLanguageFile();
    void LoadSettings();
    void SaveSettings();
    // The settings dialogs (owned by the main frame once it exists): an accepted
    // answer is stored and all settings are saved. The automatic-save outcome tells
    // the main frame what to do with its timer and backup folder.
    ChoiceResult ChooseCoordinateSystem();
    ChoiceResult ChooseUnit();
    ChoiceResult ChooseZenithType();
    // The fonts-and-colours sheet; on OK the settings are saved and every view redrawn.
    bool ChooseFontsAndColors();
    AutoSaveOutcome ChooseAutoSave();
    // For the instrument connection and the instrument mode: asks the vertical angle
    // type when it is still unset.
    ChoiceResult AskZenithTypeIfUnset();
    void FillReservedLayerNames();
    // The image views draw their marks and names with the settings' colours and fonts
    // and write their zoom read-outs into the main frame's status panes 1 and 2.
    void ApplyImageViewSettings();
    // The model templates of resource 129: the document manager's, and the one kept here
    // to open a second OpenGL view on an open model.
    void AddModelTemplates();
    platform::DocTemplate* GetSecondGLViewTemplate() const { return m_secondGLViewTemplate.get(); }
    // The map template of resource 129 (the map frame and view), kept here like the second
    // model-view template: "Open Map Window" makes the model's map view through it.
    platform::DocTemplate* GetMapTemplate() const { return m_mapTemplate.get(); }

    // FALSE for the commands this edition does not offer.
    bool IsCommandAvailable(unsigned id) const;
    // Drops the entries `IsCommandAvailable` refuses; the number dropped. A table that
    // loses every entry is removed.
    int FilterAccelerators(std::optional<std::vector<platform::Accelerator>>& table) const;
    std::string GetProductTitle() const;
    static const char* GetUnitName(int code) { return ::GetUnitName(code); }

    // ProfileAccess over the framework's profile.
    int GetProfileInt(const std::string& s, const std::string& k, int def) override {
        return Application::GetProfileInt(s, k, def);
    }
    std::string GetProfileString(const std::string& s, const std::string& k,
                                 const std::string& def) override {
        return Application::GetProfileString(s, k, def);
    }
    void WriteProfileInt(const std::string& s, const std::string& k, int v) override {
        Application::WriteProfileInt(s, k, v);
    }
    void WriteProfileString(const std::string& s, const std::string& k,
                            const std::string& v) override {
        Application::WriteProfileString(s, k, v);
    }
    void BeginWrites() override { SetProfileBatch(true); }
    void EndWrites() override { SetProfileBatch(false); }

    CLanguageFile m_languageFile;
    std::string m_programFolder;  // with a trailing '/'
    std::string m_cameraFolder;
    std::string m_systemLanguageName;
    AppSettings m_settings;
    // The interaction state of the model views (zoom tool, focus to object, snap).
    CGLInteraction m_glInteraction;
    std::vector<std::string> m_reservedLayerNames;
    int m_pendingCommand = -1;
    int m_polylineSmoothSteps = 5;
    QPointer<CMainFrame> m_mainFrame;
    // The user's documents folder; empty asks the system (tests set it).
    std::string m_documentsFolder;
    // The private temporary folder the main frame works in; empty asks the system.
    std::string m_tempFolder;
    // The automatic save's timer for the main frame; null takes the frame's own.
    AutoSaveClock* m_autoSaveClock = nullptr;
    std::unique_ptr<platform::DocTemplate> m_secondGLViewTemplate;
    std::unique_ptr<platform::DocTemplate> m_mapTemplate;

    // ---- the project (project_commands.cpp) ----
    // The project template (132), the project commands, the Project pane's tree and the
    // model documents' link to the project.
    void AddProjectTemplate();
    platform::DocTemplate* GetProjectTemplate() const;
    // Projects (.swj) and legacy model files open as projects; others as the framework does.
    platform::Document* OpenDocumentFile(const std::string& path) override;
    bool OpenProject(const std::string& path);
    bool SaveAndCloseDocuments(platform::Document* keep);
    bool CloseModelDocuments();
    bool IsProjectOpen() const;
    int CountModelDocuments() const;
    std::vector<platform::Document*> GetModelDocuments() const;
    bool CloseDocumentByPath(const std::string& path);
    bool IsDocumentOpen(const std::string& path) const;
    void OnNewProject();
    // New Project from an instrument job (33883): a project named by the user, then built
    // from the chosen job's folder.
    void OnNewProjectFromInstrumentData();
    void OnOpenProject();
    bool OnCmdMsg(unsigned id, platform::CmdUI* ui) override;
    CWSDoc* m_pProjectDoc = nullptr;

    // Every open model other than `skip` whose model view sits in a model frame shows that
    // frame with `show`.
    void ActivateOtherModelFrames(CMensuraDoc* skip, platform::MdiChildFrame::Show show);
    // A map view that must go stores its model here and posts command 33772, whose
    // handler closes the map views of that model if it is still open.
    static constexpr unsigned kIdCloseMapViews = 33772;
    void SetMapViewsToClose(CMensuraDoc* doc) { m_pMapViewsToClose = doc; }
    CMensuraDoc* GetMapViewsToClose() const { return m_pMapViewsToClose; }
    void OnCloseMapViews();
    // The name the next new model takes without asking (a job model from instrument data).
    std::string m_presetModelName;

private:
    void BindProjectCommands();
    CMensuraDoc* m_pMapViewsToClose = nullptr;
    std::unique_ptr<platform::CommandTarget> m_projectCommands;
    std::unique_ptr<CModelHost> m_modelHost;
    // The automatic save's wrappers of the open models and the recovery's project.
    std::vector<std::unique_ptr<CModelBackup>> m_backupModels;
    std::unique_ptr<CAppRecoveryProject> m_recoveryProject;
    // The image views' zoom tool and measuring window: the main frame's.
    std::unique_ptr<CImageViewHost> m_imageViewHost;
    // The model views' settings, tool and windows: the application's and the main frame's.
    std::unique_ptr<ModelViewHost> m_modelViewHost;
    // The map views' settings, tools, ortho image and print close: the application's and
    // the main frame's.
    std::unique_ptr<MapViewHost> m_mapViewHost;
    // The shared dialogs' working unit and coordinate system and the undo limit: the
    // settings'.
    class SettingsLink;
    std::unique_ptr<SettingsLink> m_settingsLink;
};

CMensuraApp* GetMensuraApp();
