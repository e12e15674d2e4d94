/*
 * Takes a project through its life in the user interface: creating, opening, adding models and
 * closing. The project workspace does the work on files, while the code here adds the dialogs, the
 * current folder and the project tree pane. New and open both end by attaching the pane's view to
 * the document; closing stores the tree state, closes the models and detaches the view before the
 * base class closes the document. The application's pointer to the project is cleared on closing,
 * and in the destructor if it still points here.
 */
#include "app/ws_doc.h"

#include <QDockWidget>

#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/ws_view.h"
#include "dialogs/init_prj_dlg.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"
#include "workspace/paths.h"

using namespace project_text;

namespace {

void ShowText(unsigned id) {
    platform::ShowMessage(platform::LoadTranslatedString(id));
}

}  // namespace

CWSView* GetProjectTreeView() {
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return nullptr;
    QDockWidget* pane = frame->FindDockPane(pane::kProject);
    // Null also when the pane holds some other widget; the callers all check for it.
    return pane ? dynamic_cast<CWSView*>(pane->widget()) : nullptr;
}

CWSDoc::CWSDoc() {
    OnCommand(33599, [this] { OnCloseDocument(); });
    OnCommand(57602, [] {});
    OnCommand(33653, [] {
        // Looked up each time the command runs, so nothing happens when there is no tree pane.
        if (CWSView* view = GetProjectTreeView())
            view->OnNewModel();
    });
    OnUpdateCommand(33653, [](platform::CmdUI&) {});
}

CWSDoc::~CWSDoc() {
    if (CMensuraApp* app = GetMensuraApp(); app && app->m_pProjectDoc == this)
        app->m_pProjectDoc = nullptr;
}

bool CWSDoc::OnNewDocument() {
    if (!Document::OnNewDocument())
        return false;
    CMensuraApp* app = GetMensuraApp();
    CInitPrjDlg dlg(GetMainFrame());
    dlg.m_strPlace = app ? app->m_settings.projectDirectory : platform::GetCurrentDirectory();
    // The name proposal below gets a folder ending in a slash: "/a/b" becomes "/a/b/". The empty
    // check comes first because back() needs at least one character.
    if (!dlg.m_strPlace.empty() && dlg.m_strPlace.back() != '/')
        dlg.m_strPlace += '/';
    dlg.m_strName = ProposeProjectName(dlg.m_strPlace);
    // The same dialog object is shown again after a refusal, so the user's entries are kept.
    // Cancel or a failed creation ends the command.
    for (;;) {
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        std::string place = dlg.m_strPlace, name = dlg.m_strName;
        const unsigned refused = CheckNewProject(place, name);
        // This code asks again without a message; any other nonzero code is the id of the text to
        // show.
        if (refused == kNameRefused)
            continue;
        if (refused) {
            ShowText(refused);
            continue;
        }
        if (place.back() != '/')
            place += '/';
        if (!CreateProject(place, name))
            return false;
        if (app) {
            // Remembered only once the project exists; the next new project starts from this
            // folder.
            app->m_settings.projectDirectory = place;
            app->SaveSettings();
        }
        platform::SetCurrentDirectory(m_projectFolder);
        SetPathName(m_pathName, true);
        AttachTreeView();
        if (CMainFrame* frame = GetMainFrame())
            frame->EnterModelMode();
        return true;
    }
}

bool CWSDoc::OnOpenDocument(const std::string& path) {
    if (!Document::OnOpenDocument(path))
        return false;
    const bool legacy = SetProjectPath(path);
    platform::SetCurrentDirectory(m_projectFolder);
    if (legacy)
        SetModifiedFlag(true);
    SetPathName(m_pathName, true);
    if (LoadProjectFile())
        ReportRefusedEntries();
    AttachTreeView();
    return true;
}

void CWSDoc::OnCloseDocument() {
    // Runs before the models are asked to close, so the tree state and project are saved even if
    // that is refused and the project stays open.
    StoreTreeState();
    CMensuraApp* app = GetMensuraApp();
    if (app && !app->CloseModelDocuments())
        return;
    DetachTreeView();
    if (CMainFrame* frame = GetMainFrame()) {
        frame->SetFrameMenu(mode::kNone);
        frame->ShowModeToolbars(mode::kModel);
    }
    if (app && app->m_pProjectDoc == this)
        app->m_pProjectDoc = nullptr;
    // Must stay last: the base class may delete the document, so no member can be used after it.
    Document::OnCloseDocument();
}

bool CWSDoc::AddModelToProject(const std::string& modelPath, int childFlag) {
    if (!CProjectWorkspace::AddModelToProject(modelPath, childFlag))
        return false;
    // The second hint is the flag reversed: 0 passes 1, any other value passes 0.
    RebuildTree(1, childFlag ? 0 : 1);
    return true;
}

void CWSDoc::StoreTreeState() {
    // The pane may be showing another document, whose item states must not be stored for this one.
    // The project is saved either way.
    if (CWSView* view = GetProjectTreeView(); view && view->GetDocument() == this)
        view->StoreItemStates();
    SaveProject();
}

void CWSDoc::RebuildTree(int hint1, int hint2) {
    if (CWSView* view = GetProjectTreeView())
        view->RebuildTree(hint1, hint2);
}

void CWSDoc::AttachTreeView() {
    if (CWSView* view = GetProjectTreeView())
        view->AttachDocument(this);
}

void CWSDoc::DetachTreeView() {
    CWSView* view = GetProjectTreeView();
    if (!view)
        return;
    const bool autoDelete = auto_delete();
    // Losing its last view can delete a document that has auto-delete on. It is off during the
    // detach, so this object survives for the rest of OnCloseDocument, and then gets its former
    // value back.
    set_auto_delete(false);
    view->DetachDocument();
    set_auto_delete(autoDelete);
}

void CWSDoc::OnAddModel() {
    platform::SetCurrentDirectory(m_projectFolder);
    platform::FileDialog dlg(true, "swm", {},
                             platform::LoadTranslatedString(kIdsModelFilter) +
                                 platform::LoadTranslatedString(kIdsAllFiles) + "|");
    dlg.request().initial_folder = m_projectFolder;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    std::string path = dlg.GetPathName();
    // A model already in the project is neither added nor opened again.
    if (IsModelInProject(path) == 1)
        return;
    std::string relative;
    // The relative path itself is not used; the result only tells whether the model must be copied
    // in first.
    if (MakeRelativePath(path, relative) != 1) {
        switch (platform::ShowMessage(platform::LoadTranslatedString(kIdsCopyModelQuestion), {},
                                      platform::PromptButtons::YesNoCancel,
                                      platform::PromptIcon::Warning)) {
            case platform::PromptAnswer::Yes:
                if (!CopyModelIntoProject(path))
                    return;
                break;
            case platform::PromptAnswer::No:
                // A reference would make the project read a folder it does not hold.
                ShowText(kIdsOutsideRefused);
                return;
            default:
                return;
        }
    }
    AddModelToProject(path, 0);
    if (CMensuraApp* app = GetMensuraApp())
        app->OpenDocumentFile(path);
}
