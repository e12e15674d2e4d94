// The application's part in projects: the project template, opening projects and legacy
// model files, the project commands of its command map, the walks that close documents,
// and the host through which model documents reach the project.
#include <QComboBox>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "app/image_panes.h"
#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/model_windows.h"
#include "app/ws_doc.h"
#include "app/ws_view.h"
#include "dialogs/init_prj_dlg.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "workspace/paths.h"

namespace {

constexpr unsigned kCloseProject = 33599, kOpenProject = 33601, kNewModelNoMenu = 33653;

// Expects the extension without its dot; case does not matter, so "QX4" and "qx4" both match.
bool IsLegacyModel(const std::string& ext) {
    const std::string e = platform::MakeLower(ext);
    return e == "qx4" || e == "qx3" || e == "rtv" || e == "qxw";
}

// What a model document asks of the program: settings, the pending command, the
// project, the main frame and the name dialogs.
class AppModelHost : public ModelWindowHost {
public:
    explicit AppModelHost(CMensuraApp& app) : app_(app) {}
    ~AppModelHost() override {
        // Unregisters only while it is still the current host, so that a host set later is not
        // cleared by the end of this one.
        if (&ModelHost() == this)
            SetModelHost(nullptr);
    }

    // Gives a copy of the settings as they are now; a later change reaches a model only when it
    // asks again. Despite its name, undoRedoOnOff is passed on as undoOff, so non-zero there means
    // that undo is off.
    CModelSettings GetModelSettings() const override {
        CModelSettings s;
        s.unit = app_.m_settings.unit;
        s.zenithType = app_.m_settings.zenithType;
        s.undoOff = app_.m_settings.undoRedoOnOff;
        s.undoLimit = app_.m_settings.undoRedoLimitNumber;
        s.polylineSmoothingSteps = app_.m_polylineSmoothSteps;
        s.thumbnailSize = app_.m_settings.thumImgSize;
        s.reservedLayerNames = app_.m_reservedLayerNames;
        return s;
    }
    std::string TakePresetModelName() override {
        std::string name;
        // The swap hands the name over once and empties the preset; a second call gets an empty
        // string.
        name.swap(app_.m_presetModelName);
        return name;
    }
    int GetPendingCommand() const override { return app_.m_pendingCommand; }
    void SetPendingCommand(int command) override { app_.m_pendingCommand = command; }
    std::string GetProjectFolder() const override {
        return app_.m_pProjectDoc ? app_.m_pProjectDoc->m_projectFolder
                                  : CModelHost::GetProjectFolder();
    }
    bool IsProjectOpen() const override { return app_.m_pProjectDoc != nullptr; }
    // The first openable entry with exactly this path decides. Paths are compared as they stand,
    // so a different spelling of the same file does not match. Without a project or a match the
    // answer is false.
    bool IsChildModel(const std::string& path) const override {
        if (!app_.m_pProjectDoc)
            return false;
        for (const ModelEntry& e : app_.m_pProjectDoc->ListModels())
            if (IsOpenable(e.place) && e.path == path)
                return e.child;
        return false;
    }
    void AddModelToProject(const std::string& path, int stationModel) override {
        if (app_.m_pProjectDoc)
            app_.m_pProjectDoc->AddModelToProject(path, stationModel);
    }
    void SetProjectDirectory(const std::string& place) override {
        app_.m_settings.projectDirectory = place;
        app_.SaveSettings();
    }
    // The name goes in as the proposal and comes back changed only on OK.
    bool AskNewModelName(std::string& name) override {
        CInitModelDlg dlg(GetMainFrame());
        dlg.m_strName = name;
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        name = dlg.m_strName;
        return true;
    }
    bool AskModelPlace(std::string& place, std::string& name) override {
        CInitPrjDlg dlg(GetMainFrame());
        // The project dialog is used for a model here; place and name are written back only on OK.
        dlg.m_nModelMode = 1;
        dlg.m_strPlace = place;
        dlg.m_strName = name;
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        place = dlg.m_strPlace;
        name = dlg.m_strName;
        return true;
    }
    std::string GetBackupFolder() const override {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->m_strBackupFolder : std::string();
    }
    void SetCurrentDocument(CMensuraDoc* doc) override {
        if (CMainFrame* frame = GetMainFrame())
            frame->SetCurrentDocument(doc, 0);
    }
    int GetToolMode() const override {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->m_nToolMode : CModelHost::GetToolMode();
    }
    // The base host gets the mode as well as the frame, so GetToolMode, which falls back to the
    // base when there is no frame, still finds the last mode set.
    void SetToolMode(int mode) override {
        if (CMainFrame* frame = GetMainFrame())
            frame->m_nToolMode = mode;
        CModelHost::SetToolMode(mode);
    }
    int GetScreenMode() const override {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->m_nMenuId : CModelHost::GetScreenMode();
    }
    int GetSelectionFilter() const override {
        // The filter combo sits on the selection tool bar.
        if (CMainFrame* frame = GetMainFrame())
            if (QComboBox* c =
                    frame->FindToolbarCombo(toolbar::kSelection, frame_cmd::kSelectionFilter))
                return std::max(0, c->currentIndex());
        // A combo with no current entry reports -1, which is raised to 0 above; a missing frame or
        // combo gives the same 0.
        return 0;
    }
    std::string GetUnitName() const override { return ::GetUnitName(app_.m_settings.unit); }
    int GetCoordinateSystem() const override { return app_.m_settings.coordinateSystem; }
    bool CloseOtherDocuments(CMensuraDoc& keep) override {
        // Image and stereo documents too; the project stays.
        std::vector<platform::Document*> others;
        // The list is collected before anything is closed, because closing changes the templates'
        // own lists.
        for (auto& t : app_.doc_manager().templates())
            if (t->resource_id() != doc_template::kProject)
                for (platform::Document* d : t->GetDocuments())
                    if (d != &keep)
                        others.push_back(d);
        for (platform::Document* d : others) {
            // A document closed with an earlier one (a model's images) is gone already.
            bool open = false;
            // Until this search finds d among the live documents it may point to a deleted one, so
            // it is only compared, not used.
            for (auto& t : app_.doc_manager().templates())
                for (platform::Document* live : t->GetDocuments())
                    open = open || live == d;
            if (!open)
                continue;
            // A refusal stops the walk but brings nothing back: with A, B and C open and B
            // refused, A is already closed while B and C stay.
            if (!d->SaveModified())
                return false;
            d->OnCloseDocument();
        }
        return true;
    }
    void SaveUndoSettings(int off, int limit) override {
        app_.m_settings.undoRedoOnOff = off;
        app_.m_settings.undoRedoLimitNumber = limit;
        app_.SaveSettings();
    }
    bool UpdateModelEntry(const std::string& path, const std::string& oldPath) override {
        CWSView* view = GetProjectTreeView();
        // The checks run from left to right, so the view changes its entry only when a project is
        // open, and the tree is rebuilt only when the view reports success.
        if (!app_.m_pProjectDoc || !view || !view->UpdateModelEntry(path, oldPath))
            return false;
        app_.m_pProjectDoc->RebuildTree(0, 0);
        return true;
    }
    void MarkActiveModel(const std::string& path, int flag) override {
        if (CWSView* view = GetProjectTreeView())
            view->MarkActiveModel(path, flag);
    }
    std::string GetRegistrationCamera() const override { return app_.m_settings.camera; }
    void SetRegistrationCamera(const std::string& name) override {
        app_.m_settings.camera = name;
        app_.SaveSettings();
    }
    // Gives -1 without a main frame, without an images pane, or when that pane holds a view of
    // another type.
    int GetSelectedTreeCamera() const override {
        CMainFrame* frame = GetMainFrame();
        auto* tree =
            frame ? dynamic_cast<CImgTreeView*>(frame->GetPaneView(pane::kImages)) : nullptr;
        return tree ? tree->GetSelectedCameraIndex() : -1;
    }

private:
    // The application owns this host through m_modelHost, so the reference stays good for the
    // host's life.
    CMensuraApp& app_;
};

// The application's own command map for the project commands, looked at before the
// framework's (which binds File New and File Open to its own defaults).
class ProjectCommandMap : public platform::CommandTarget {
public:
    using CommandTarget::OnCommand;
    using CommandTarget::OnUpdateCommand;
};

}  // namespace

// Besides its template, the project gets a tree in the main frame's project pane. SetModelHost
// receives a plain pointer while m_modelHost keeps the ownership; the host's destructor takes the
// pointer out again.
void CMensuraApp::AddProjectTemplate() {
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        doc_template::kProject, [] { return std::make_unique<CWSDoc>(); },
        [] { return new CWSFrame; }, [] { return new CWSView; }));
    CMainFrame::RegisterPaneView(pane::kProject,
                                 [](CMainFrame& frame) -> QWidget* { return new CWSView(&frame); });
    m_modelHost = std::make_unique<AppModelHost>(*this);
    SetModelHost(m_modelHost.get());
    BindProjectCommands();
}

// Null until AddProjectTemplate has run, which is why callers check it. The const_cast is only for
// reaching the template list; nothing is changed through it.
platform::DocTemplate* CMensuraApp::GetProjectTemplate() const {
    for (auto& t : const_cast<CMensuraApp*>(this)->doc_manager().templates())
        if (t->resource_id() == doc_template::kProject)
            return t.get();
    return nullptr;
}

// A command or menu update that the project map takes does not go on to the framework; one it
// leaves does. Before BindProjectCommands the map is null and everything goes to the framework.
bool CMensuraApp::OnCmdMsg(unsigned id, platform::CmdUI* ui) {
    if (m_projectCommands && m_projectCommands->OnCmdMsg(id, ui))
        return true;
    return Application::OnCmdMsg(id, ui);
}

// ---------------------------------------------------------------- opening

platform::Document* CMensuraApp::OpenDocumentFile(const std::string& path) {
    // The extension picks one of three routes. A legacy model is opened as a project and then as a
    // model in it, "swj" is opened as a project, and the rest goes to the framework. The first two
    // return the project document, not the model; the third returns what was opened.
    const std::string ext = SplitPath(path, 2);
    if (IsLegacyModel(ext)) {
        if (!OpenProject(path))
            return nullptr;
        // Added only when the project does not list the path yet, so that the model is not entered
        // twice.
        if (m_pProjectDoc->IsModelInProject(path) == 0)
            m_pProjectDoc->AddModelToProject(path, 0);
        platform::DocTemplate* models = nullptr;
        for (auto& t : doc_manager().templates())
            if (t->resource_id() == doc_template::kModel)
                models = t.get();
        platform::Document* model = models ? models->OpenDocumentFile(path) : nullptr;
        // Null here speaks for the model alone: the project opened above stays open as
        // m_pProjectDoc.
        if (!model)
            return nullptr;
        // Marked as modified although nothing was edited yet, so that closing the model does not
        // pass over the save question.
        model->SetModifiedFlag(true);
    } else if (platform::MakeLower(ext) == "swj") {
        if (!OpenProject(path))
            return nullptr;
    } else {
        platform::Document* opened = Application::OpenDocumentFile(path);
        // A model opened from its own file shows the model screen, as one opened through
        // its project does.
        if (dynamic_cast<CMensuraDoc*>(opened) && m_mainFrame &&
            m_mainFrame->m_nMenuId == mode::kNone)
            PostToMain(frame_cmd::kModelMode);
        return opened;
    }
    PostToMain(frame_cmd::kModelMode);
    return m_pProjectDoc;
}

// Closes nothing itself; OnOpenProject runs SaveAndCloseDocuments before it. m_pProjectDoc changes
// only once the file has been read, so a failed open leaves it as it was.
bool CMensuraApp::OpenProject(const std::string& path) {
    platform::DocTemplate* t = GetProjectTemplate();
    if (!t)
        return false;
    auto* doc = dynamic_cast<CWSDoc*>(t->CreateNewDocument());
    if (!doc)
        return false;
    if (!doc->OnOpenDocument(path)) {
        // The document was already entered in the template when it was created, so a failed read
        // has to take it out again.
        t->RemoveDocument(doc);
        return false;
    }
    m_pProjectDoc = doc;
    return true;
}

// ---------------------------------------------------------------- closing walks

bool CMensuraApp::SaveAndCloseDocuments(platform::Document* keep) {
    // Goes through every template, the project's included, and passes over only `keep`.
    for (auto& t : doc_manager().templates())
        for (platform::Document* d : t->GetDocuments()) {
            // Closing one document can close others further on in the walk, so HasDocument is
            // asked before d is used. The comparison with `keep` looks at the address alone.
            if (d == keep || !t->HasDocument(d))
                continue;
            // A refusal ends the walk with false; documents closed before it stay closed.
            if (!d->SaveModified())
                return false;
            d->OnCloseDocument();
        }
    return true;
}

// Closes everything outside the project template, so image and stereo documents go along with the
// models.
bool CMensuraApp::CloseModelDocuments() {
    for (auto& t : doc_manager().templates()) {
        if (t->resource_id() == doc_template::kProject)
            continue;
        for (platform::Document* d : t->GetDocuments()) {
            if (!t->HasDocument(d))
                continue;
            if (!d->SaveModified())
                return false;
            d->OnCloseDocument();
        }
    }
    // Reached only when everything was closed; the pointer would otherwise lead to a document that
    // is gone. After a refusal it is left as it was.
    if (m_mainFrame)
        m_mainFrame->m_pActiveModel = nullptr;
    return true;
}

bool CMensuraApp::IsProjectOpen() const {
    return m_pProjectDoc != nullptr;
}

std::vector<platform::Document*> CMensuraApp::GetModelDocuments() const {
    std::vector<platform::Document*> out;
    for (auto& t : const_cast<CMensuraApp*>(this)->doc_manager().templates())
        if (t->resource_id() == doc_template::kModel)
            for (platform::Document* d : t->GetDocuments())
                out.push_back(d);
    return out;
}

int CMensuraApp::CountModelDocuments() const {
    return int(GetModelDocuments().size());
}

// Returns true also when no document has this path, so false means only that saving was refused.
// The walk goes on after a match and closes further documents with the same path.
bool CMensuraApp::CloseDocumentByPath(const std::string& path) {
    for (auto& t : doc_manager().templates())
        for (platform::Document* d : t->GetDocuments()) {
            // HasDocument comes first: for a document closed along with an earlier one,
            // GetPathName would read freed memory.
            if (!t->HasDocument(d) || d->GetPathName() != path)
                continue;
            if (!d->SaveModified())
                return false;
            d->OnCloseDocument();
        }
    return true;
}

// Looks in every template, so an open image document counts as well as a model; the path must
// match exactly.
bool CMensuraApp::IsDocumentOpen(const std::string& path) const {
    for (auto& t : const_cast<CMensuraApp*>(this)->doc_manager().templates())
        for (platform::Document* d : t->GetDocuments())
            if (d->GetPathName() == path)
                return true;
    return false;
}

// ---------------------------------------------------------------- commands

namespace {

// The open project, after the user agreed to close it, gives way to `doc`, which then
// starts empty; false (and `doc` dropped) when the user refused or a step failed.
bool TakeNewProject(CMensuraApp& app, platform::DocTemplate& t, CWSDoc& doc) {
    // The user is asked first, and after a No nothing is closed. `doc` is passed as the one to
    // keep because it is already in the template's list and would otherwise be closed with the
    // rest.
    if (app.m_pProjectDoc) {
        if (platform::ShowMessage(
                platform::LoadTranslatedString(project_text::kIdsCloseProjectQuestion), {},
                platform::PromptButtons::YesNo,
                platform::PromptIcon::Question) != platform::PromptAnswer::Yes ||
            !app.SaveAndCloseDocuments(&doc)) {
            t.RemoveDocument(&doc);
            return false;
        }
    }
    // Runs only after the old project has been closed; a failure here drops `doc` and does not
    // bring the old project back.
    if (!doc.OnNewDocument()) {
        t.RemoveDocument(&doc);
        return false;
    }
    // Set last, so that m_pProjectDoc does not name a project that failed to start.
    app.m_pProjectDoc = &doc;
    return true;
}

}  // namespace

void CMensuraApp::OnNewProject() {
    platform::DocTemplate* t = GetProjectTemplate();
    if (!t)
        return;
    auto* doc = dynamic_cast<CWSDoc*>(t->CreateNewDocument());
    if (!doc)
        return;
    if (!TakeNewProject(*this, *t, *doc))
        return;
    // Set before File New is posted, so that the model made by that command can read it through
    // GetPendingCommand. File New reaches newModel in BindProjectCommands, which opens a first,
    // empty model; the switch to the model screen is posted after it.
    m_pendingCommand = kPendingNewProject;
    PostToMain(platform::cmd::kFileNew);
    PostToMain(frame_cmd::kModelMode);
}

void CMensuraApp::OnNewProjectFromInstrumentData() {
    platform::DocTemplate* t = GetProjectTemplate();
    if (!t)
        return;
    auto* doc = dynamic_cast<CWSDoc*>(t->CreateNewDocument());
    if (!doc)
        return;
    // The job file is chosen before TakeNewProject touches the open project, so cancelling here
    // costs only the new, still empty document.
    const std::string path = SelectInstrumentJobFile();
    if (path.empty()) {
        t->RemoveDocument(doc);
        return;
    }
    // File and flag are set before TakeNewProject, because that calls OnNewDocument and they must
    // be in place by then.
    doc->SetInstrumentJobFile(path);
    doc->m_fromInstrumentData = 1;
    if (!TakeNewProject(*this, *t, *doc))
        return;
    // Comes after TakeNewProject, so the old documents are closed and this document is already
    // m_pProjectDoc while the project is built.
    doc->BuildFromInstrumentData();
}

void CMensuraApp::OnOpenProject() {
    platform::FileDialog dlg(true, "swj", {},
                             platform::LoadTranslatedString(project_text::kIdsProjectFilter) +
                                 platform::LoadTranslatedString(project_text::kIdsAllFiles) + "|");
    dlg.request().initial_folder = m_settings.projectDirectory;
    // Cancelling the dialog closes nothing; the open documents are touched only once a file has
    // been chosen.
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // With no document to keep, the open project is closed too, before the new one is read.
    if (!SaveAndCloseDocuments(nullptr))
        return;
    const std::string path = dlg.GetPathName();
    // A legacy model takes the longer way through OpenDocumentFile, which posts the model screen
    // itself; hence the return before the post below.
    if (IsLegacyModel(SplitPath(path, 2))) {
        OpenDocumentFile(path);
        return;
    }
    if (!OpenProject(path))
        return;
    PostToMain(frame_cmd::kModelMode);
}

void CMensuraApp::BindProjectCommands() {
    auto map = std::make_unique<ProjectCommandMap>();
    ProjectCommandMap& c = *map;
    // Moving the unique_ptr leaves the map where it is, so the reference `c` taken above stays
    // valid for the bindings that follow.
    m_projectCommands = std::move(map);
    // Asked afresh at each menu update, so the answer follows the sheet as it opens and closes;
    // without a main frame it is false.
    auto instrumentOpen = [this] { return m_mainFrame && m_mainFrame->IsInstrumentSheetOpen(); };
    c.OnCommand(app_cmd::kNewProject, [this] { OnNewProject(); });
    c.OnCommand(kIdCloseMapViews, [this] { OnCloseMapViews(); });
    c.OnUpdateCommand(app_cmd::kNewProject,
                      [instrumentOpen](platform::CmdUI& ui) { ui.Enable(!instrumentOpen()); });
    c.OnCommand(app_cmd::kNewProjectFromInstrumentData,
                [this] { OnNewProjectFromInstrumentData(); });
    // The empty handler answers the update without enabling or disabling the item, so an open
    // instrument sheet does not grey this command as it does the plain new project.
    c.OnUpdateCommand(app_cmd::kNewProjectFromInstrumentData, [](platform::CmdUI&) {});
    c.OnCommand(kOpenProject, [this] { OnOpenProject(); });
    c.OnCommand(kCloseProject, [this] {
        if (m_pProjectDoc)
            m_pProjectDoc->OnCloseDocument();
    });
    c.OnUpdateCommand(kCloseProject,
                      [this](platform::CmdUI& ui) { ui.Enable(m_pProjectDoc != nullptr); });
    // The empty path asks the model template for a new document instead of one read from a file.
    // File New and kNewModelNoMenu share this handler.
    auto newModel = [this] {
        for (auto& t : doc_manager().templates())
            if (t->resource_id() == doc_template::kModel) {
                t->OpenDocumentFile({});
                return;
            }
    };
    c.OnCommand(platform::cmd::kFileNew, newModel);
    c.OnUpdateCommand(platform::cmd::kFileNew, [this, instrumentOpen](platform::CmdUI& ui) {
        ui.Enable(m_pProjectDoc && !instrumentOpen());
    });
    // No update handler is bound to this number here, so the conditions set for File New above do
    // not apply to it.
    c.OnCommand(kNewModelNoMenu, newModel);
    // File Open adds a model to the open project instead of opening a file by itself, the same
    // step as kAddModel below; without a project it does nothing.
    c.OnCommand(platform::cmd::kFileOpen, [this] {
        if (m_pProjectDoc)
            m_pProjectDoc->OnAddModel();
    });
    c.OnUpdateCommand(platform::cmd::kFileOpen, [this, instrumentOpen](platform::CmdUI& ui) {
        ui.Enable(m_pProjectDoc && !instrumentOpen());
    });
    // The model commands of the project menu go to the Project pane's tree.
    const std::pair<unsigned, void (CWSView::*)()> forwarded[] = {
        {ws_cmd::kNewModel, &CWSView::OnNewModel},
        {ws_cmd::kOpenModel, &CWSView::OnOpenModel},
        {ws_cmd::kDeleteModel, &CWSView::OnDeleteModel},
        {ws_cmd::kCopyModel, &CWSView::OnCopyModel},
        {ws_cmd::kSortModel, &CWSView::OnSortModel},
        {ws_cmd::kRenameModel, &CWSView::OnRenameModel}};
    for (auto [id, handler] : forwarded) {
        // The handler is captured by a copy of its own, since before C++20 a lambda cannot capture
        // a structured binding by its plain name. The view is looked up when the command runs,
        // because the pane may come or go after the binding.
        c.OnCommand(id, [this, handler = handler] {
            if (CWSView* view = GetProjectTreeView(); view && m_pProjectDoc)
                (view->*handler)();
        });
    }
    // Goes to the project document and not to the tree, so it works without the Project pane.
    c.OnCommand(ws_cmd::kAddModel, [this] {
        if (m_pProjectDoc)
            m_pProjectDoc->OnAddModel();
    });
    // Adding and sorting need only an open project, so no selection is asked for.
    for (unsigned id : {ws_cmd::kAddModel, ws_cmd::kSortModel})
        c.OnUpdateCommand(id, [this](platform::CmdUI& ui) { ui.Enable(m_pProjectDoc != nullptr); });
    for (unsigned id :
         {ws_cmd::kOpenModel, ws_cmd::kDeleteModel, ws_cmd::kCopyModel, ws_cmd::kRenameModel})
        c.OnUpdateCommand(id, [this](platform::CmdUI& ui) {
            // These four act on the selected model, so they also need a tree with a model selected
            // in it; a project alone leaves them disabled.
            CWSView* view = GetProjectTreeView();
            ui.Enable(m_pProjectDoc && view && view->IsModelSelected());
        });
}
