#include "model/doc/mensura_doc.h"

#include <QComboBox>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "model/doc/model_field_import.h"
#include "model/orientation/image_commands.h"
#include "orientation/elements/image_rectifier.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "platform/ui/frame.h"
#include "surface/texture_files.h"
#include "views/image/image_files.h"
#include "workspace/paths.h"

namespace {

// The model moved to another folder (Save As): the clouds' document paths follow it, and a
// version that stood for the old folder's files gets a copy of them in the clouds' work
// folder, so that neither undo nor the next save reaches into the old model.
// False, after a message naming the saved file and the cause, when a copy fails: no path
// follows then, since a state left as the document's entry would have undo reach the new
// folder's files instead.
bool FollowCloudsToFolder(CPtCldSet& set, const std::string& oldFolder,
                          const std::string& newFolder) {
    std::vector<CHistoryFileEx*> followed;
    for (std::int32_t i = 0; i < set.GetCloudCount(); ++i) {
        CPtCldEx& cloud = set.GetCloud(i);
        for (CHistoryFileEx* h : {cloud.GetCl3History(), cloud.GetIJHistory(), cloud.GetIXHistory(),
                                  cloud.GetAlgHistory()}) {
            const std::string document = h->GetDocumentPath();
            if (document.empty() || document.rfind(oldFolder, 0) != 0)
                continue;
            followed.push_back(h);
            const int marker = h->FindDocumentEntry();
            if (marker < 0 || marker == h->GetCurrentIndex() || !platform::IsFile(document) ||
                set.GetFolder().empty())
                continue;
            const std::string copy =
                platform::GetTempFileName(set.GetFolder(), SplitPath(document, 1), 0);
            platform::FileException error(platform::FileException::Cause::None, document);
            if (copy.empty() || !platform::CopyFile(document, copy, false, &error)) {
                platform::ReportError(
                    platform::FileException(error.cause(), document, error.os_error()));
                return false;
            }
            ReplaceHistoryDocumentEntries(*h, copy);
        }
    }
    for (CHistoryFileEx* h : followed)
        h->SetDocumentPathAt(-1, newFolder + h->GetDocumentPath().substr(oldFolder.size()));
    return true;
}

constexpr platform::StringEntry kTexts[] = {
    {kIdsSameModelExists,
     "There is same model in specified place. Please rename model or change "
     "place to create."},
    {kIdsCannotCreateModelFolder, "Cannot create new model folder."},
    {kIdsIncorrectPlace, "Specified place is incorrect."},
    {kIdsInvalidModelName, "Invalid model name"},
    {kIdsNowScanning, "Now Scanning. Stop the scanning operation."},
    {kIdsDefaultModelName, "Model%d"},
};

void ShowText(unsigned id) {
    platform::ShowMessage(platform::LoadString(id, kTexts));
}

CModelHost g_defaultHost;
CModelHost* g_host = nullptr;

// The open model documents, for CountModelDocuments.
std::vector<const CMensuraDoc*>& LiveDocuments() {
    static std::vector<const CMensuraDoc*> documents;
    return documents;
}

using platform::WithTrailingSlash;

std::string Absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

bool IsFolder(const std::string& path) {
    return !path.empty() && platform::IsDirectory(path);
}

}  // namespace

// ---------------------------------------------------------------- the host

std::string CModelHost::GetProjectFolder() const {
    std::error_code error;
    return WithTrailingSlash(std::filesystem::current_path(error).string());
}

void CModelHost::ApplyCurrentMode(CMensuraDoc& doc, bool created) {
    // The orientation and stereo screens, and the remote screen unless it opens a model
    // for the registration of another, work on one model at a time.
    constexpr int kOrientationMode = 130, kStereoMode = 131, kRemoteMode = 470;
    constexpr int kRegistrationOpen = 1063;
    const int mode = GetCurrentMode();
    if (mode == kOrientationMode || mode == kStereoMode ||
        (mode == kRemoteMode && GetPendingCommand() != kRegistrationOpen)) {
        doc.CloseOtherDocuments();
        return;
    }
    if (!created)
        doc.RefreshAllViews(nullptr, 0, nullptr);
}

bool CModelHost::CloseOtherDocuments(CMensuraDoc& keep) {
    // A copy: each close takes its document off the list.
    const std::vector<const CMensuraDoc*> live = LiveDocuments();
    for (const CMensuraDoc* other : live) {
        if (other == &keep || other->m_stationModel != 0 ||
            std::find(LiveDocuments().begin(), LiveDocuments().end(), other) ==
                LiveDocuments().end())
            continue;
        auto* doc = const_cast<CMensuraDoc*>(other);
        if (!doc->SaveModified())
            return false;
        doc->OnCloseDocument();
    }
    return true;
}

int CModelHost::CountModelDocuments() const {
    return static_cast<int>(
        std::count_if(LiveDocuments().begin(), LiveDocuments().end(),
                      [](const CMensuraDoc* doc) { return doc->m_stationModel == 0; }));
}

CModelHost& ModelHost() {
    return g_host ? *g_host : g_defaultHost;
}

void SetModelHost(CModelHost* host) {
    g_host = host;
}

// ---------------------------------------------------------------- small overrides

CMensuraDoc::CMensuraDoc(const CModelSettings& settings) : CModelData(settings) {
    LiveDocuments().push_back(this);
    OnCommand(kIdCalculateOrientation, [this] { OnCalculateOrientation(1, 1, 1); });
    OnUpdateCommand(kIdCalculateOrientation, [this](platform::CmdUI& ui) {
        ui.Enable(m_imageList.GetCount() > 0 && m_orientationMethod != kMethodInstrument);
    });
    OnCommand(kIdCameraLocationList, [this] { m_orientationRun.OnCameraLocationList(); });
    OnUpdateCommand(kIdCameraLocationList, [](platform::CmdUI& ui) { ui.Enable(true); });
    OnCommand(kIdAddStereoPair, [this] { OnAddStereoPair(); });
    OnUpdateCommand(kIdAddStereoPair,
                    [this](platform::CmdUI& ui) { ui.Enable(m_imageList.GetCount() > 1); });
    BindModelCommands();
    BindEditCommands();
    BindTinCommands();
    BindPolylineCommands();
    BindAreaCommands();
    BindSurfaceProductCommands();
    BindTransformCommands();
    BindVolumeCommands();
    BindExchangeCommands();
    BindOrientationSetupCommands();
    BindInstrumentCommands();
    BindRegistrationCommands();
    BindTiePointCommands();
    OnCommand(fieldimport::kIdLoadFieldOrientationFile,
              [this] { fieldimport::OnLoadFieldOrientationFile(*this); });
    OnCommand(fieldimport::kIdLoadFieldScanFile,
              [this] { fieldimport::OnLoadFieldScanFile(*this, 1); });
    OnCommand(fieldimport::kIdLoadScanningFile,
              [this] { fieldimport::OnLoadFieldScanFile(*this, 0); });
    OnUpdateCommand(fieldimport::kIdLoadScanningFile,
                    [this](platform::CmdUI& ui) { ui.Enable(!m_childModel); });
    BindOrthoCommands();
    // Last: it disables what no group above has a body for.
    BindCommandMap();
}

CMensuraDoc::~CMensuraDoc() {
    // A document the framework deletes without closing it (at exit, or a failed open) still
    // lets go of the windows that serve it, while it is whole.
    ModelHost().DetachFromDocument(this);
    CloseLinkedDocument();
    auto& live = LiveDocuments();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void CMensuraDoc::SetTitle(const std::string& /*title*/) {
    Document::SetTitle(m_modelName);
}

void CMensuraDoc::SetPathName(const std::string& path, bool /*addToMru*/) {
    Document::SetPathName(path, false);
}

void CMensuraDoc::SetModifiedFlag(bool modified) {
    Document::SetModifiedFlag(modified);
    m_changedSinceBackup = modified ? 1 : 0;
}

void CMensuraDoc::Serialize(platform::Archive& ar) {
    SerializeModel(ar);
}

void CMensuraDoc::RefreshAllViews(platform::View* sender, platform::LParam hint, void* object) {
    InvalidateGLViewData();
    RefreshStationCombo();
    UpdateAllViews(sender, hint, object);
}

// ---------------------------------------------------------------- orientation

void CMensuraDoc::OnAddStereoPair() {
    EndCurrentTool();
    InvalidateViews();
    AddStereoPairsFromSelection(*this);
    m_orientationRun.ResetOrientationResults();
    ModelHost().RebuildImageTree(*this);
    RefreshAllViews(nullptr, 0, nullptr);
}

int CMensuraDoc::OnCalculateOrientation(int interactive, int showReport, int takeUndo) {
    const int result = m_orientationRun.OnCalculateOrientation(interactive, showReport, takeUndo);
    RefreshAllViews(nullptr, 0, nullptr);
    return result;
}

void CMensuraDoc::RefreshOrientation(const std::string& folder) {
    m_orientationRun.RefreshOrientation(folder);
}

bool CMensuraDoc::SaveOrientationFiles(const std::string& folder) {
    return m_orientationRun.SaveOrientationFiles(folder);
}

void CMensuraDoc::RecheckOrientationAfterTransform(int takeUndo) {
    m_orientationRun.RecheckOrientationAfterTransform(takeUndo);
}

void CMensuraDoc::LocateImageCoordinateFiles() {
    m_orientationRun.LocateImageCoordinateFiles();
}

std::string CMensuraDoc::SwmPath() const {
    const std::string& path = GetPathName();
    return SplitPath(path, 5) + SplitPath(path, 1) + ".swm";
}

// ---------------------------------------------------------------- new

bool CMensuraDoc::ChooseNewModel(std::string& folder, std::string& name) {
    CModelHost& host = ModelHost();
    if (host.GetPendingCommand() == kPendingLinkedModel) {
        const std::string path = host.GetPendingPath();
        name = SplitPath(path, 1);
        folder = SplitPath(path, 5);
        return host.IsProjectOpen() && IsFolder(folder) && !name.empty();
    }
    const std::string project = WithTrailingSlash(host.GetProjectFolder());
    std::string proposed;
    for (int k = 1;; ++k) {
        // The text is "Model%d": its number is filled here, not by printf.
        proposed = platform::Replace(platform::LoadString(kIdsDefaultModelName, kTexts), "%d",
                                     std::to_string(k));
        if (!IsFolder(project + proposed))
            break;
    }
    if (host.GetPendingCommand() == kPendingNewProject) {
        name = proposed;
        folder = project + name + "/";
        host.SetPendingCommand(kPendingNone);
        return true;
    }
    const std::string preset = host.TakePresetModelName();
    if (!preset.empty()) {
        for (int k = 0;; ++k) {
            const std::string candidate =
                platform::Trim(k == 0 ? preset : preset + "_" + std::to_string(k));
            // A preset the name check refuses goes to the dialog instead of searching on.
            if (!CheckFileName(candidate)) {
                proposed = platform::Trim(preset);
                break;
            }
            if (!IsFolder(project + candidate)) {
                name = candidate;
                folder = project + name + "/";
                return true;
            }
        }
    }
    std::string entered = proposed;
    for (;;) {
        if (!host.AskNewModelName(entered))
            return false;
        entered = platform::Trim(entered);
        if (entered.empty()) {
            ShowText(kIdsInvalidModelName);
            continue;
        }
        if (!CheckFileName(entered))
            continue;
        if (IsFolder(project + entered)) {
            ShowText(kIdsSameModelExists);
            continue;
        }
        name = entered;
        folder = project + name + "/";
        return true;
    }
}

bool CMensuraDoc::OnNewDocument() {
    if (!Document::OnNewDocument())
        return false;
    CModelHost& host = ModelHost();
    m_unit = host.GetUnit();
    m_zenithType = host.GetZenithType();
    std::string folder, name;
    if (!ChooseNewModel(folder, name))
        return false;
    m_modelName = name;
    m_modelFolder = WithTrailingSlash(Absolute(folder));
    m_stations.SetDefaultStationName("default");
    host.SetCurrentDocument(this);
    if (!IsFolder(m_modelFolder) && !platform::CreateDirectory(m_modelFolder)) {
        ShowText(kIdsCannotCreateModelFolder);
        return false;
    }
    m_layers.clear();
    EnsureLayer("0");
    m_currentLayer = "0";
    m_controlPointLayer.clear();
    const std::string path = m_modelFolder + m_modelName + ".swm";
    SetPathName(path);
    // A model that cannot be written is not reported as made.
    if (!OnSaveDocument(path))
        return false;
    CreateTextureFolder();
    BindHistories();
    SetUndoLimit(m_undoLimit);
    AttachOrthoSet();
    CreateScannerFolder();
    if (host.IsProjectOpen()) {
        host.AddModelToProject(path, m_stationModel);
        m_childModel = m_stationModel ? 1 : 0;
    }
    if (!m_stationModel)
        host.ApplyCurrentMode(*this, true);
    return true;
}

// ---------------------------------------------------------------- open

bool CMensuraDoc::OnOpenDocument(const std::string& path) {
    // A save cut off by a crash is settled before any file of the folder is read.
    RecoverInterruptedSave(SplitPath(Absolute(path), 5));
    if (!Document::OnOpenDocument(path))
        return false;
    CModelHost& host = ModelHost();
    const std::string full = Absolute(path);
    m_modelFolder = SplitPath(full, 5);
    m_modelName = SplitPath(full, 1);
    SetPathName(full);
    m_childModel = host.IsProjectOpen() && host.IsChildModel(full) ? 1 : 0;
    m_stations.SetDefaultStationName("default");

    const std::string ext = platform::MakeLower(SplitPath(full, 2));
    if (ext == "rtv")
        OpenRtvFolder();
    else if (ext == "qxw" || ext == "qx3" || ext == "qx4")
        OpenLegacyFolder();
    else
        OpenModelFolder();
    if (!surface::LoadTextureImages(*this))
        return false;
    Invalidate3DViewData();
    if (ext != "swm")
        SetModifiedFlag(true);
    BindHistories();
    SetUndoLimit(m_undoLimit);
    // Asked before any sub-folder is made: a refused conversion leaves the folder as it was.
    if (!CheckModelUnit(host.GetUnit()))
        return false;
    CreateTextureFolder();
    CreateScannerFolder();
    AttachOrthoSet();
    if (!m_stationModel) {
        host.SetCurrentDocument(this);
        m_zenithType = host.GetZenithType();
        host.ApplyCurrentMode(*this, false);
    }
    return true;
}

// ---------------------------------------------------------------- save

bool CMensuraDoc::OnSaveDocument(const std::string& path) {
    const std::string full = Absolute(path);
    const std::string old = GetPathName();
    // Paths compare exactly: on this system two spellings that differ in case are two files.
    const bool moved = full != old;
    if (moved && !old.empty() && !CopyModelFolder(old, full, true))
        return false;
    if (moved) {
        // Undo keeps reaching the states saved in the old folder, and nothing the save
        // moves lands there. A state that cannot be kept fails the Save As before the
        // model moves (each says so).
        if (!KeepSavedStatesInHistories())
            return false;
        const std::string oldFolder = m_modelFolder, oldName = m_modelName;
        m_modelFolder = SplitPath(full, 5);
        m_modelName = SplitPath(full, 1);
        if (!FollowCloudsToFolder(m_ptCldSet, oldFolder, m_modelFolder)) {
            m_modelFolder = oldFolder;
            m_modelName = oldName;
            return false;
        }
        if (!m_orthoSet.FollowModelFolder(oldFolder)) {
            FollowCloudsToFolder(m_ptCldSet, m_modelFolder, oldFolder);
            m_modelFolder = oldFolder;
            m_modelName = oldName;
            return false;
        }
    }
    SetPathName(full);
    if (moved)
        BindHistories();
    // The model's own file is the last step of the folder's save: a failure anywhere keeps
    // the folder as it was and the model modified.
    const bool ok = SaveModel([this, &full] { return Document::OnSaveDocument(full); });
    // The project lists the model where it now is (Save As, or a converted legacy model).
    if (ok) {
        ModelHost().UpdateModelEntry(full, old);
        // The Images pane shows the saved cameras and images.
        ModelHost().RebuildImageTree(*this);
        DeleteLastBackup();
    }
    return ok;
}

void CMensuraDoc::OnSaveModel() {
    SetPathName(SwmPath());
    DoFileSave();
}

void CMensuraDoc::OnSaveModelAs() {
    CModelHost& host = ModelHost();
    if (!host.IsProjectOpen())
        return;
    SetPathName(SwmPath());
    std::string place = host.GetProjectFolder();
    std::string name = m_modelName;
    for (;;) {
        if (!host.AskModelPlace(place, name))
            return;
        place = platform::Trim(place);
        name = platform::Trim(name);
        if (name.empty()) {
            ShowText(kIdsInvalidModelName);
            continue;
        }
        if (!CheckFileName(name))
            continue;
        if (place.empty()) {
            ShowText(kIdsIncorrectPlace);
            continue;
        }
        const std::string folder = WithTrailingSlash(place) + name + "/";
        if (IsFolder(folder)) {
            ShowText(kIdsSameModelExists);
            continue;
        }
        if (!platform::CreateDirectories(folder)) {
            ShowText(kIdsCannotCreateModelFolder);
            return;
        }
        host.SetProjectDirectory(WithTrailingSlash(place));
        OnSaveDocument(folder + name + ".swm");
        return;
    }
}

bool CMensuraDoc::SaveModified() {
    SetPathName(SwmPath());
    return Document::SaveModified();
}

// ---------------------------------------------------------------- backup copies

void CMensuraDoc::MakeBackupCopy() {
    const std::string backup = WithTrailingSlash(ModelHost().GetBackupFolder());
    if (backup.empty() || (!IsFolder(backup) && !CreateFolderIfMissing(backup)))
        return;
    // The copy folder is named after the model: only a plain name keeps it in the backup
    // folder.
    if (!IsPlainFileName(m_modelName))
        return;
    std::string copy = backup + m_modelName + "/";
    for (int k = 2; IsFolder(copy); ++k)
        copy = backup + m_modelName + "_" + std::to_string(k) + "/";
    if (!platform::CreateDirectory(copy))
        return;
    // The previous copy goes only once this one is written: a failed copy never leaves the
    // model without any.
    if (!SaveBackupCopy(copy)) {
        platform::DeleteFolderTree(copy);
        return;
    }
    DeleteLastBackup();
    m_backupFolder = copy;
}

bool CMensuraDoc::SaveBackupCopy(const std::string& folder) {
    if (!ModelHost().IsProjectOpen())
        return false;
    const std::string copyFolder = WithTrailingSlash(Absolute(folder));
    const std::string oldPath = GetPathName();
    const std::string newPath = copyFolder + m_modelName + ".swm";
    const std::string remembered = m_modelFolder;
    m_modelFolder = copyFolder;
    if (!CreateFolderIfMissing(copyFolder) ||
        (newPath != oldPath && !CopyModelFolder(oldPath, newPath, false))) {
        m_modelFolder = remembered;
        return false;
    }
    SetPathName(newPath);
    const bool modified = IsModified();
    const bool ok =
        SaveModelFiles(remembered, [this, &newPath] { return Document::OnSaveDocument(newPath); });
    SetModifiedFlag(modified);
    m_changedSinceBackup = 0;
    SetPathName(oldPath);
    m_modelFolder = remembered;
    return ok;
}

// ---------------------------------------------------------------- close

void CMensuraDoc::OnCloseDocument() {
    // Closing the section windows below may take the model's last view away, which would
    // close (and delete) the model inside this call; the call that runs finishes the close.
    if (closingModel_)
        return;
    CModelHost& host = ModelHost();
    if (host.IsScanning() || host.IsInstrumentBusy()) {
        ShowText(kIdsNowScanning);
        return;
    }
    closingModel_ = true;
    CloseLinkedDocument();
    // An image or stereo document that refuses to close keeps its model open.
    if (!CloseImageAndStereoDocuments()) {
        closingModel_ = false;
        return;
    }
    CloseMovieView();
    CloseLSMovieView();
    // The scanner's sheet works on the model the user closes: a shown one is closed with it
    // (its close disconnects the scanner and leaves the model's target view). A hidden
    // station model, closed and opened again during an instrument session, leaves it alone.
    if (QWidget* sheet = GetScanCtrlSheet(true); sheet && sheet->isVisible() && !m_stationModel)
        sheet->close();
    CloseSectionViews();
    host.DetachFromDocument(this);
    host.MarkActiveModel(GetPathName(), 0);
    // TIN files and textures the saved TIN list no longer names were left by deleted TINs.
    if (!m_modelFolder.empty())
        surface::PurgeUnlistedTinFiles(ModelFilePath(".tinlist"), m_modelFolder,
                                       m_modelFolder + m_textureFolderName);
    // The tool of the last open model ends with it.
    if (host.CountModelDocuments() == 1)
        EndCurrentTool();
    // The framework's close may delete this document.
    closingModel_ = false;
    Document::OnCloseDocument();
    if (host.CountModelDocuments() == 0)
        host.SetCurrentDocument(nullptr);
}

// ---------------------------------------------------------------- linked documents

bool CMensuraDoc::OpenLinkedDocumentFile(const std::string& path) {
    CloseLinkedDocument();
    CModelHost& host = ModelHost();
    m_linkedDocument = std::make_unique<CMensuraDoc>(GetSettings());
    m_linkedDocument->m_stationModel = 1;
    m_linkedDocument->set_auto_delete(false);
    host.SetPendingCommand(kPendingLinkedModel);
    const bool ok = platform::PathExists(path) && m_linkedDocument->OnOpenDocument(path);
    host.SetPendingCommand(kPendingNone);
    return ok;
}

bool CMensuraDoc::OpenLinkedDocument(const std::string& path) {
    CloseLinkedDocument();
    CModelHost& host = ModelHost();
    m_linkedDocument = std::make_unique<CMensuraDoc>(GetSettings());
    m_linkedDocument->m_stationModel = 1;
    m_linkedDocument->set_auto_delete(false);
    host.SetPendingCommand(kPendingLinkedModel);
    host.SetPendingPath(path);
    const bool ok = m_linkedDocument->OnNewDocument();
    host.SetPendingCommand(kPendingNone);
    return ok;
}

bool CMensuraDoc::CloseOtherDocuments() {
    return ModelHost().CloseOtherDocuments(*this);
}

void CMensuraDoc::CloseLinkedDocument() {
    if (!m_linkedDocument)
        return;
    m_linkedDocument->OnCloseDocument();
    m_linkedDocument.reset();
}

bool CMensuraDoc::LoadStationPointData() {
    return m_stationObservationSet.Read(m_modelFolder + kStationPointDataFileName);
}

// ---------------------------------------------------------------- for other windows

QComboBox* CMensuraDoc::FindToolbarCombo() const {
    return qobject_cast<QComboBox*>(
        ModelHost().FindToolbarCombo(kSelectionToolbar, kIdSelectionFilter));
}

QWidget* CMensuraDoc::GetScanCtrlSheet(bool needWindow) const {
    return ModelHost().GetScanCtrlSheet(needWindow);
}

QWidget* CMensuraDoc::Get4400RXCtrlSheet(bool needWindow) const {
    return ModelHost().Get4400RXCtrlSheet(needWindow);
}

bool CMensuraDoc::RectifySingleImage(const CImage& record, const std::string& outputPath,
                                     const std::string& infoPath) {
    // The rectifier reads the photograph itself: it gets the full path of the model's image.
    CImage source = record;
    MakeAbsoluteInModelFolder(platform::ForwardSlashes(record.fileName), source.fileName);
    CImageRectifier rectifier;
    if (!rectifier.SetImage(source, record.pixelSize.x, record.pixelSize.y))
        return false;
    GetPyramidFolder(*this);
    const std::string cache = GetPyramidFileName(*this, source.fileName, 0);
    // The copy is kept upright: the camera view lays it out in the image's own frame.
    return rectifier.Rectify(outputPath, cache, false) && rectifier.WriteInfo(infoPath);
}
