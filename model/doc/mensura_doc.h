// The document of one open model in the user interface: the model's data and files
// (CModelData) on the framework's document, with its life as the framework drives it:
// new, open, save, save as, the automatic backup copy, the save prompt and close. The
// commands of the model come in later as member groups of this class; the data and file
// handling stay in CModelData.
#pragma once

#include <memory>
#include <string>

#include "model/data/model_data.h"
#include "model/orientation/model_orientation.h"
#include "platform/ui/document.h"

class CMensuraDoc;

// String-table numbers of the texts the model's life shows.
inline constexpr unsigned kIdsSameModelExists =
    10126;  // "There is same model in specified place. ..."
inline constexpr unsigned kIdsCannotCreateModelFolder = 10127;  // "Cannot create new model folder."
inline constexpr unsigned kIdsIncorrectPlace = 10317;           // "Specified place is incorrect."
inline constexpr unsigned kIdsInvalidModelName = 10422;         // "Invalid model name"
inline constexpr unsigned kIdsNowScanning = 10425;  // "Now Scanning. Stop the scanning operation."
inline constexpr unsigned kIdsDefaultModelName = 19001;  // "Model%d"

// The application's pending command, as the new and open operations read it.
inline constexpr int kPendingNone = -1;
inline constexpr int kPendingNewProject = 33600;
inline constexpr int kPendingLinkedModel = 1063;

// What a model document asks of the program around it: the application's settings and
// pending command, the project, the main frame and the dialogs that ask for names. The
// program installs its own (SetModelHost); the default answers as a program without a
// project, a main frame or an instrument, whose dialogs are cancelled.
class CModelHost {
public:
    virtual ~CModelHost() = default;

    // The settings a new model document takes over (unit, undo, thumbnails, temp folder).
    virtual CModelSettings GetModelSettings() const { return {}; }
    virtual int GetUnit() const { return GetModelSettings().unit; }
    virtual int GetZenithType() const { return GetModelSettings().zenithType; }
    virtual int GetPendingCommand() const { return pending_; }
    virtual void SetPendingCommand(int command) { pending_ = command; }
    virtual std::string GetPendingPath() const { return pendingPath_; }
    virtual void SetPendingPath(const std::string& path) { pendingPath_ = path; }
    // The name the project import proposes for the next new model; taking it clears it.
    virtual std::string TakePresetModelName() { return {}; }

    // The project: its folder (new models go into it; ending in '/'), whether one is open,
    // whether it lists the model at `path` as a child model, and the entry of a new model.
    virtual std::string GetProjectFolder() const;
    virtual bool IsProjectOpen() const { return false; }
    virtual bool IsChildModel(const std::string& /*path*/) const { return false; }
    virtual void AddModelToProject(const std::string& /*path*/, int /*stationModel*/) {}
    // Save As moved the model: the program's project folder becomes `place` (saved).
    virtual void SetProjectDirectory(const std::string& /*place*/) {}

    // The new-model dialog, `name` proposed and returned; false when cancelled.
    virtual bool AskNewModelName(std::string& /*name*/) { return false; }
    // The new-project dialog in its model mode: place and name; false when cancelled.
    virtual bool AskModelPlace(std::string& /*place*/, std::string& /*name*/) { return false; }

    // The main frame: its backup folder (ending in '/'), an instrument scan or job running,
    // the current model, and what the current mode does with a model just made or opened.
    virtual std::string GetBackupFolder() const { return {}; }
    virtual bool IsInstrumentBusy() const { return false; }
    virtual void SetCurrentDocument(CMensuraDoc* /*doc*/) {}
    virtual void DetachFromDocument(CMensuraDoc* /*doc*/) {}
    // The default refreshes the views of an opened model.
    virtual void ApplyCurrentMode(CMensuraDoc& doc, bool created);
    // Open model documents that are not hidden station models.
    virtual int CountModelDocuments() const;

    // The main frame's state that the edit commands read and set: its tool (0 none, 1
    // select, 2 square, 3 polygon, 8 and 15 the polyline tools) and tool sub-state, the
    // screen shown (its menu resource), the selection filter (combo 34018), whether the
    // point list or a measuring tool window is shown.
    virtual int GetToolMode() const { return toolMode_; }
    virtual void SetToolMode(int mode) { toolMode_ = mode; }
    virtual int GetToolSubState() const { return 0; }
    virtual int GetScreenMode() const { return 129; }
    virtual int GetSelectionFilter() const { return 0; }
    virtual bool IsPointListShown() const { return false; }
    virtual bool IsMeasureToolWindowShown() const { return false; }
    // The application's unit name and coordinate-system setting, for Data Information.
    virtual std::string GetUnitName() const;
    virtual int GetCoordinateSystem() const { return 0; }
    // Undo Setup stores its values in the application's settings.
    virtual void SaveUndoSettings(int /*off*/, int /*limit*/) {}
    // After Undo or Redo: the windows that show the model's data outside its views (the
    // orientation report, a single stereo document, the point list) take them again.
    virtual void RefreshAfterUndo(CMensuraDoc& /*doc*/) {}

private:
    int toolMode_ = 0;
    int pending_ = kPendingNone;
    std::string pendingPath_;
};

// The host in force; SetModelHost installs one (not owned), nullptr the default.
CModelHost& ModelHost();
void SetModelHost(CModelHost* host);

class CMensuraDoc : public platform::Document, public CModelData {
public:
    explicit CMensuraDoc(const CModelSettings& settings = ModelHost().GetModelSettings());
    ~CMensuraDoc() override;

    // The title is always the model name, whatever the framework proposes.
    void SetTitle(const std::string& title) override;
    // Models never enter the recent-file list.
    void SetPathName(const std::string& path, bool addToMru = true) override;
    // Also marks the model changed since its last automatic backup.
    void SetModifiedFlag(bool modified = true) override;
    void Serialize(platform::Archive& ar) override;

    // Creates the model's folder in the project folder (or at the pending path of a linked
    // model) and writes the new model at once.
    bool OnNewDocument() override;
    // Reads the archive, then the model folder beside it; false when either fails or the
    // user refuses the unit conversion, with nothing written.
    bool OnOpenDocument(const std::string& path) override;
    // A new path copies the model's files into the new folder first; then the folder's
    // files and the archive are written and the last automatic backup removed.
    bool OnSaveDocument(const std::string& path) override;
    bool SaveModified() override;
    void OnCloseDocument() override;

    // Save (57603, 33848, 34010) and Save As (57604).
    void OnSaveModel();
    void OnSaveModelAs();
    // The automatic save's copy into the main frame's backup folder: the model name, or
    // the first free "_2", "_3", ... beside it. The previous copy goes once the new one is
    // written. Path, title, folder and modified flag stay; only the changed-since-backup
    // flag is cleared.
    void MakeBackupCopy();
    // Writes the model into `folder` (only while a project is open); false when nothing
    // was written.
    bool SaveBackupCopy(const std::string& folder);

    // Hidden station models of the instrument session: no template, frame or view.
    bool OpenLinkedDocumentFile(const std::string& path);
    bool OpenLinkedDocument(const std::string& path);
    void CloseLinkedDocument();
    CMensuraDoc* GetLinkedDocument() const { return m_linkedDocument.get(); }

    // After a data change: the views' display data are rebuilt, then every view updated.
    virtual void RefreshAllViews(platform::View* sender, platform::LParam hint, void* object);

    // ---- the orientation of the model's images
    static constexpr unsigned kIdCalculateOrientation = 33197;
    // "Calculate Orientation" (F9): runs the model's orientation method; nonzero on success.
    int OnCalculateOrientation(int interactive, int showReport, int takeUndo);
    void RefreshOrientation(const std::string& folder) override;
    bool SaveOrientationFiles(const std::string& folder) override;
    void RecheckOrientationAfterTransform(int takeUndo) override;
    void LocateImageCoordinateFiles() override;
    CModelOrientation& GetOrientationRun() { return m_orientationRun; }

    // ---- undo, selection and the display (model_edit_commands.cpp)
    static constexpr unsigned kIdUndo = 57643;
    static constexpr unsigned kIdRedo = 57644;
    static constexpr unsigned kIdUndoSetup = 33671;
    static constexpr unsigned kIdSelect = 33027;
    static constexpr unsigned kIdSelectSquare = 33060;
    static constexpr unsigned kIdSelectPolygon = 33077;
    static constexpr unsigned kIdSelectAll = 32877;
    static constexpr unsigned kIdSelectNone = 32878;
    static constexpr unsigned kIdDelete = 32984;
    static constexpr unsigned kIdUpdateDisplay = 33034;
    static constexpr unsigned kIdDataInformation = 33014;
    void Undo();
    void Redo();
    void OnUpdateUndo(platform::CmdUI& ui);
    void OnUpdateRedo(platform::CmdUI& ui);
    void RefreshAfterUndo();
    void OnUndoSetup();
    void OnSelect();
    void OnSelectSquare();
    void OnSelectPolygon();
    // Select All as the views run it: the select tool, then every selectable item.
    void OnSelectAll();
    void OnSelectNone();
    // Deletes the selection (the views confirm before they call it).
    void OnDelete();
    // True when no tool is active and no measuring tool window is shown.
    bool IsToolIdle() const;
    void RefreshDisplay();
    void OnDataInformation();
    // The text Data Information shows.
    std::string GetDataInformationText();
    int GetSelectionScreen() const override;
    int GetSelectionFilter() const override;
    bool IsPointListShown() const override;
    void RedrawViews() override { RefreshAllViews(nullptr, 0, nullptr); }

private:
    void BindEditCommands();
    // Switches a selection tool on, or off when it is on already.
    void ToggleSelectionTool(int mode);

    // The model name proposed by the pending command, the preset name or the dialog, and
    // the project folder it goes in; false when the user cancelled.
    bool ChooseNewModel(std::string& folder, std::string& name);
    // The current path with the extension ".swm".
    std::string SwmPath() const;

    std::unique_ptr<CMensuraDoc> m_linkedDocument;
    CModelOrientation m_orientationRun{*this};
};
