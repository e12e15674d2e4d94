// The document of one open model in the user interface: the model's data and files
// (CModelData) on the framework's document, with its life as the framework drives it:
// new, open, save, save as, the automatic backup copy, the save prompt and close. The
// commands of the model come in later as member groups of this class; the data and file
// handling stay in CModelData.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/geometry/axis_transform.h"
#include "exchange/points/point_files.h"
#include "exchange/station/station_point_data.h"
#include "model/data/model_data.h"
#include "model/orientation/model_orientation.h"
#include "platform/ui/document.h"
#include "pointcloud/cloud_set.h"
#include "surface/ortho_image.h"
#include "surface/ortho_set.h"
#include "surface/tin_commands.h"
#include "surface/tin_histories.h"
#include "surface/volume.h"

class CMensuraDoc;
class CCSVItemSettings;
class CMeasureDistanceDlg2;
class CPtCldEx;
class CMdlSpace;
class CMeasurePolylineDlg;
class CPlotGcpDlg;
class CPointListDlg;
class CSelTriDlg;
class CSetOrthoDlg;
class CStereoViewDlg;
class CVolumeDlg3;
class CVolumeDlg4;
class QComboBox;
class QWidget;
namespace platform {
class DocTemplate;
class MessageWindow;
class ProgressSink;
class View;
}  // namespace platform
namespace cloudfile {
struct CCloudExport;
}  // namespace cloudfile

// String-table numbers of the texts the model's life shows.
inline constexpr unsigned kIdsSameModelExists =
    10126;  // "There is same model in specified place. ..."
inline constexpr unsigned kIdsCannotCreateModelFolder = 10127;  // "Cannot create new model folder."
inline constexpr unsigned kIdsIncorrectPlace = 10317;           // "Specified place is incorrect."
inline constexpr unsigned kIdsInvalidModelName = 10422;         // "Invalid model name"
inline constexpr unsigned kIdsNowScanning = 10425;  // "Now Scanning. Stop the scanning operation."
inline constexpr unsigned kIdsDefaultModelName = 19001;  // "Model%d"

// The application's pending command, as the new and open operations read it.
// The image of a grid point cloud's item in the Objects pane.
inline constexpr int kWorkspaceGridCloud = 25;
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
    // The project tree: a saved model's entry follows it to `path` from `oldPath` (true
    // when the tree had the entry), and the model at `path` is shown as the active one
    // (`flag` 1) or no longer (0).
    virtual bool UpdateModelEntry(const std::string& /*path*/, const std::string& /*oldPath*/) {
        return false;
    }
    virtual void MarkActiveModel(const std::string& /*path*/, int /*flag*/) {}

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
    // Every open document but the project and `keep` is asked to save and closed; false at
    // the first that the user keeps open. The default closes the other model documents.
    virtual bool CloseOtherDocuments(CMensuraDoc& keep);

    // ---- the main frame's state and windows that the model's commands use
    // The current mode (the menu shown), the tool mode and its sub-state, the activation
    // flag and whether an instrument scan runs.
    virtual int GetCurrentMode() const { return 129; }
    virtual int GetToolMode() const { return toolMode_; }
    virtual void SetToolMode(int mode) { toolMode_ = mode; }
    virtual void SetToolSubState(int /*state*/) {}
    virtual int GetActivationFlag() const { return 0; }
    virtual bool IsScanning() const { return false; }
    // Hides the frame's visible modeless tool windows; true when a volume window was
    // among them.
    virtual bool HideToolWindows() { return false; }
    virtual CPointListDlg* GetPointListDlg() { return nullptr; }
    virtual CPlotGcpDlg* GetPlotGcpDlg() { return nullptr; }
    // Shows the snap settings window with the frame's snap mode; false without one.
    virtual bool ShowSnapWindow() { return false; }
    // The current-layer combo box (control 1476 of tool bar 481); null without one.
    virtual QWidget* GetLayerCombo() { return nullptr; }
    // The camera view of a far-range image locks editing.
    virtual bool IsCameraViewLocked(const CMensuraDoc& /*doc*/) const { return false; }
    // The owner of the model's modal dialogs (the main frame); null for none.
    virtual QWidget* GetDialogParent() { return nullptr; }

    // ---- the windows a model opens besides its own
    // The extra view templates of a model (null: that kind of window is not available).
    enum class ViewKind { ModelView, Map, Section, Movie, ScannerMovie, Stereo };
    virtual platform::DocTemplate* GetViewTemplate(ViewKind /*kind*/) { return nullptr; }
    // Whether the view shows that kind of window.
    virtual bool IsViewOfKind(const platform::View& /*view*/, ViewKind /*kind*/) const {
        return false;
    }
    // The OpenGL view's view mode (0 map, 1 perspective, 2 parallel, 3 device, 4 camera);
    // -1 without one.
    virtual int GetModelViewMode(CMensuraDoc& /*doc*/) { return -1; }
    virtual void SetModelViewMode(CMensuraDoc& /*doc*/, int /*mode*/) {}
    // The OpenGL view's camera view: the pick its select tools drew over the imaging
    // station's features, in the shown image's pixels, the name of that image and the image
    // pixels of one window pixel; false outside the camera view. Clearing empties the pick.
    virtual bool GetCameraViewPick(CMensuraDoc& /*doc*/, CPolyline& /*pick*/,
                                   std::string& /*image*/, double& /*perWindowPixel*/) {
        return false;
    }
    virtual void ClearCameraViewPick(CMensuraDoc& /*doc*/) {}
    // The image documents of a model: opened (or activated when open) for the image
    // coordinate file `swcPath` of `imagePath` in arrangement mode 0 to 3; true when a
    // document was obtained. The main frame arranges its windows as the mode says.
    virtual bool OpenImageDocument(CMensuraDoc& /*doc*/, const std::string& /*swcPath*/,
                                   const std::string& /*imagePath*/, int /*mode*/) {
        return false;
    }
    // The image document of `swcPath`, when open, moves its view to the named point.
    virtual void ShowImagePoint(CMensuraDoc& /*doc*/, const std::string& /*swcPath*/,
                                const std::string& /*pointName*/) {}
    // Closes the model's image documents (each may ask to save); false when one refused.
    // `staleOnly`: only those whose image is no longer in the model's image list.
    virtual bool CloseImageDocuments(CMensuraDoc& /*doc*/, bool /*staleOnly*/) { return true; }
    // Activates the first image view of each of the model's image documents; their count.
    virtual int ActivateImageViews(CMensuraDoc& /*doc*/) { return 0; }
    // Saves the model's modified image documents; false when one failed.
    virtual bool SaveModifiedImageDocs(CMensuraDoc& /*doc*/) { return true; }
    // Stereo documents of the model: count, close all, open the pair (show flag), shown.
    virtual int CountStereoDocuments(const CMensuraDoc& /*doc*/) const { return 0; }
    virtual bool CloseStereoDocuments(CMensuraDoc& /*doc*/) { return true; }
    virtual bool OpenStereoPair(CMensuraDoc& /*doc*/, int /*pair*/, bool /*show*/) { return false; }
    virtual int ActivateStereoViews(CMensuraDoc& /*doc*/) { return 0; }
    // The frame's window arrangements after windows were opened.
    virtual void TileWindows(int /*flag*/) {}
    // Marks the stereo views of every open stereo document for redrawing where they show
    // the kinds that changed.
    virtual void MarkStereoViewsDirty(bool /*points*/, bool /*polylines*/, bool /*tins*/) {}
    // The main frame's state that the edit commands read and set: its tool (0 none, 1
    // select, 2 square, 3 polygon, 8 and 15 the polyline tools) and tool sub-state, the
    // screen shown (its menu resource), the selection filter (combo 34018), whether the
    // point list or a measuring tool window is shown.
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
    // The OpenGL view's viewing angles in degrees (omega, phi, kappa); false without one.
    virtual bool GetModelViewAngles(CMensuraDoc& /*doc*/, double /*angles*/[3]) { return false; }
    // The area drawn with the OpenGL view's polygon tool in the plan view, in the frame of its
    // viewing angles (ground metres); false without a view. An area not drawn is empty.
    virtual bool GetModelViewArea(CMensuraDoc& /*doc*/, CPolyline& /*area*/) { return false; }
    // The model view's preview of the plane a TIN is built on while the TIN dialog is
    // open: 0 none, 1 the X-Y plane, 2 the screen plane.
    virtual void SetReferencePlanePreview(CMensuraDoc& /*doc*/, int /*mode*/) {}
    // Shows the main frame's triangle-selection window for the model; false without one.
    virtual bool ShowTriangleSelection(CMensuraDoc& /*doc*/) { return false; }
    // Printing the map from the model view: the map view (created for it or not) is laid
    // out, takes the model view's angles and the area polygon, and, when created, closes
    // after printing.
    virtual void PrepareMapViewForPrint(platform::View& /*map*/, const CPolyline* /*area*/,
                                        bool /*created*/) {}
    // The map view's outline polyline (the polygon of its drawing tool, also its print
    // area); false when the view is not a map view.
    virtual bool GetMapViewOutline(const platform::View& /*map*/, CPolyline& /*outline*/) const {
        return false;
    }
    // Whether the map view is printing or previewing now.
    virtual bool IsMapViewPrinting(const platform::View& /*map*/) const { return false; }
    // Hands the OpenGL view the area it hands back to the map view when the print goes to
    // the 2D map; nothing without a view.
    virtual void SetModelViewPrintArea(CMensuraDoc& /*doc*/, const CPolyline& /*area*/) {}

    // ---- the polyline, area and distance commands (model_polylines.cpp, model_areas.cpp)
    // The frame's polyline measuring and distance windows; null without them.
    virtual CMeasurePolylineDlg* GetMeasurePolylineDlg() { return nullptr; }
    virtual CMeasureDistanceDlg2* GetMeasureDistanceDlg() { return nullptr; }
    virtual void HideSnapWindow() {}
    // The model's OpenGL view as the window the polyline window reports to; null without.
    virtual platform::MessageWindow* GetModelViewWindow(CMensuraDoc& /*doc*/) { return nullptr; }
    // 1: a moved vertex keeps its depth; 0: it follows the snap settings.
    virtual void SetModelViewFixDepth(CMensuraDoc& /*doc*/, int /*fixDepth*/) {}

    // ---- contour lines, elevation texts and cross sections
    // The elevation-text window cleared, shown at the top right of the screen; false
    // without one.
    virtual bool ShowElevationTextWindow() { return false; }
    // The cross-section window: shown for the document, its six fields set from A and B
    // (in the order the coordinate system gives) when they are given, its fields and
    // buttons enabled; hidden.
    virtual void ShowSectionWindow(CMensuraDoc& /*doc*/, const CXYZ* /*a*/, const CXYZ* /*b*/) {}
    virtual void HideSectionWindow() {}
    // ---- the coordinate transformations (model_transform.cpp)
    // Sets the OpenGL view's viewing angles (degrees), so that it shows a turned model as
    // before; nothing without one.
    virtual void SetModelViewAngles(CMensuraDoc& /*doc*/, const double /*angles*/[3]) {}
    // The Images pane builds its tree of the model's cameras and images again.
    virtual void RebuildImageTree(CMensuraDoc& /*doc*/) {}
    // The main frame's navigation mode: 0 none, 1 zoom, 2 zoom area, 3 pan.
    virtual int GetNavigationMode() const { return navigationMode_; }
    virtual void SetNavigationMode(int mode) { navigationMode_ = mode; }

    // ---- the volume commands (model_volumes.cpp)
    // The main frame's two result windows (TIN against TIN, TIN against a plane); null
    // without them.
    virtual CVolumeDlg3* GetVolumeDlg3() { return nullptr; }
    virtual CVolumeDlg4* GetVolumeDlg4() { return nullptr; }
    // The extent of the whole model that the OpenGL view holds; false without a view.
    virtual bool GetModelViewExtent(CMensuraDoc& /*doc*/, CXYZ0& /*lower*/, CXYZ0& /*upper*/) {
        return false;
    }
    // A volume run starts: the view drops its overlay drawing and, for Upper/Lower Volume,
    // hides back sides.
    virtual void PrepareModelViewForVolume(CMensuraDoc& /*doc*/, bool /*hideBackSide*/) {}
    // The progress window of a long volume run.
    virtual std::unique_ptr<platform::ProgressSink> CreateVolumeProgress();

    // ---- the orientation set-up (model_orientation_setup.cpp)
    // The camera name last used to register images, kept in the application's settings.
    virtual std::string GetRegistrationCamera() const { return registrationCamera_; }
    virtual void SetRegistrationCamera(const std::string& name) { registrationCamera_ = name; }
    // The camera whose item is selected in the Images pane; -1 when no camera item is.
    virtual int GetSelectedTreeCamera() const { return -1; }
    // The item selected in the Objects pane: its position among its siblings and its kind
    // (the item's image, `kWorkspaceGridCloud` for a grid point cloud); -1 when none is.
    virtual int GetSelectedWorkspaceItem(int& kind) const {
        kind = -1;
        return -1;
    }
    // The main frame's control point image window (created hidden with the frame); null
    // without one.
    virtual CStereoViewDlg* GetControlPointImageDlg() { return nullptr; }

    // ---- the instrument (model_instrument.cpp): the program's control sheets connect and
    // disconnect, and decide the enabling of the instrument menus from their state.
    // Connect (`connect`) or disconnect the instrument for the model: 1 done, 0 not.
    virtual int ConnectInstrument(CMensuraDoc& /*doc*/, bool /*connect*/) { return 0; }
    // An instrument command run or updated by the program's sheets; false when the
    // program does not know it (the command stays disabled).
    virtual bool RunInstrumentCommand(CMensuraDoc& /*doc*/, unsigned /*id*/) { return false; }
    virtual bool UpdateInstrumentCommand(CMensuraDoc& /*doc*/, unsigned /*id*/,
                                         platform::CmdUI& /*ui*/) {
        return false;
    }
    // The program's laser-scanner ("VSR Control") and imaging-station ("RT Control")
    // control sheets; null when there is none and, with `needWindow`, when it is not shown.
    virtual QWidget* GetScanCtrlSheet(bool /*needWindow*/) { return nullptr; }
    virtual QWidget* Get4400RXCtrlSheet(bool /*needWindow*/) { return nullptr; }
    // A combo box of the main frame's tool bars, by tool bar and command id; null without.
    virtual QWidget* FindToolbarCombo(unsigned /*toolbar*/, unsigned /*id*/) { return nullptr; }
    // The main frame's instrument menus: 0 the imaging station's, 1 the laser scanner's,
    // put on the bar at a connection; both taken off at the disconnect.
    virtual void AddInstrumentMenu(int /*which*/) {}
    virtual void RemoveInstrumentMenus() {}
    // Image `index` photographed again by the connected instrument's sheet, with the
    // telescope camera when `tele`; false when no sheet took it.
    virtual bool RephotographImage(CMensuraDoc& /*doc*/, int /*index*/, bool /*tele*/) {
        return false;
    }

private:
    std::string registrationCamera_;
    int pending_ = kPendingNone;
    int toolMode_ = 0;
    int navigationMode_ = 0;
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
    // Runs once: a view that leaves while it runs (a section window closed with the model)
    // does not close the model a second time under it.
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
    // The screens that work on one model at a time close the others (command 1057): each is
    // asked to save first; false when the user kept one open.
    static constexpr unsigned kIdCloseOtherDocuments = 1057;
    bool CloseOtherDocuments();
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
    // "Camera Location List" (the report sheet of kind 3) and "Add Stereo Pair" (T): pairs
    // of the selected images in the order they were selected.
    static constexpr unsigned kIdCameraLocationList = 33299, kIdAddStereoPair = 33265;
    void OnAddStereoPair();
    // The orientation set-up: "Orientation Settings" (the sheet on a page 0-2), "Matching
    // Setup", "Stereo Image Setup" (1 after OK), "Station List" and "Add Images" / "Add
    // Image Files" (model_orientation_setup.cpp).
    static constexpr unsigned kIdOrientationSettings = 33227, kIdMatchingSetup = 33278,
                              kIdStereoImageSetup = 33192, kIdStationList = 33768,
                              kIdAddImages = 32952, kIdAddImageFiles = 33846;
    void OnOrientationSettings(int page);
    void OnMatchingSetup();
    int OnStereoImageSetup();
    void OnStationList();
    void OnAddImages();
    // The cameras: "Add Camera", "Change Camera" and "Delete Camera" of the camera chosen in
    // the Images pane (the only one when there is one).
    static constexpr unsigned kIdAddCamera = 32977, kIdChangeCamera = 32975,
                              kIdDeleteCamera = 33097;
    void OnAddCamera();
    void OnChangeCamera();
    void OnDeleteCamera();
    // Removes the images whose tiles are selected in the image list from the stereo pairs,
    // the cameras, the single-image record and the list; `ask` asks per image (Yes, No,
    // Cancel) and reports an empty selection. The files stay in the model folder.
    int DeleteSelectedImages(int ask);
    // The selected tiles first, in the order they were selected, then the others.
    void ReorderImages();
    void BindOrientationSetupCommands();
    // Registration of other models into this one (model_registration.cpp): "Register Models
    // without Transformation" and "with Tie Points" after the registration dialog (the
    // model is saved and the undo history cleared), and "Registration Results".
    static constexpr unsigned kIdRegisterModelsPlain = 33759, kIdRegisterModelsTiePoints = 33761,
                              kIdRegistrationResults = 33844, kIdRegisterModelsOccBs = 33760,
                              kIdAddTiePoint = 33744, kIdDeleteAllTiePoints = 33758;
    void OnRegisterModels(int constraint);
    void OnRegisterModelsPlain();
    void OnRegisterModelsOccBs();
    void OnRegisterModelsTiePoints();
    void OnRegistrationResults();
    // Starts plotting tie points on the registration screen, or ends it when on.
    void OnAddTiePoint();
    void BindRegistrationCommands();
    // "Delete All Tie Points": the tie-point layer's points (one undo step) and the layer
    // unless it is the first.
    void OnDeleteAllTiePoints();
    // A merged cloud follows its solved record: s R (A p - C) + T + offset; the extents and
    // the ".alg" file are renewed. False, the cloud unchanged, for an unsolved record.
    static bool TransformCloudAlignment(const CMdlSpace& record, const CXYZ& offset,
                                        CPtCldEx& cloud);
    // "Tie Point List" (model_tie_points.cpp): the tie points of the model's images, read
    // into an orientation of their own, so the model's orientation stays as it is.
    static constexpr unsigned kIdTiePointList = 33540;
    void OnTiePointList();
    void BindTiePointCommands();
    // "Control Point Image": the frame's window of the imaging station's control point
    // photographs is hidden when shown, else filled from the model's "GCP_Image" folder and
    // shown. Its matching option is the image views' (they switch it on); the model's
    // command switches it off.
    static constexpr unsigned kIdControlPointImage = 33307;
    static constexpr const char* kGcpImageLayer = "RTS3KI_GCP";
    void OnControlPointImage();
    // Fills the window with the control points of layer "RTS3KI_GCP" and the folder of
    // their photographs, and shows it at the point it showed last (the first when that one
    // is no longer listed). False, with a message, when the model has no such folder.
    bool ImportGcpImages();

    // ---- the map view
    // The map view last activated or drawn (it clears this when it goes); null when none.
    platform::View* m_p3DView = nullptr;
    // The title printed under the map; nothing is printed for an empty title.
    std::string m_printTitle;
    // The marked point of the point tools, drawn while its shown flag is set; storing a new
    // image point offers it as a new control point while it is shown.
    CXYZ m_markedPoint = [] {
        CXYZ p;
        p.shown = 0;
        return p;
    }();
    // The scale the map was last set to for printing; 0 until then.
    double m_dPrintZoom = 0.0;
    // The two points of the last elevation view through two points.
    std::array<CXYZ, 2> m_elevationViewPoints;
    // Printing from the model view: the map view is opened when the model has none and
    // prepared (CModelHost::PrepareMapViewForPrint); false when no map view could be had.
    bool PrepareMapViewForPrint(const CPolyline* area);
    // Sends the message (print 0x425, print preview 0x428) to every map view.
    void SendToMapViews(unsigned message);
    // Posts the message, without parameters, to every map view: each handles it when the
    // event loop next runs.
    void PostToMapViews(unsigned message);
    // Before the OpenGL view prints: the model view opened (with a map view) when the
    // model has none, activated; the map views told to take its angles; the map view's
    // outline, when it is a polygon, handed to the model view as its print area; the model
    // view redrawn.
    void PrepareGLViewPrint();
    // False without a map view (`m_p3DView`); otherwise true while that view is not
    // printing.
    bool IsMapViewReady() const;

    // ---- what the views and the instrument windows ask of the model
    static constexpr unsigned kSelectionToolbar = 476, kIdSelectionFilter = 34018;
    // The selection-filter combo box (34018 on tool bar 476); null without one.
    QComboBox* FindToolbarCombo() const;
    // The program's control sheets (null without; with `needWindow` also when not shown).
    QWidget* GetScanCtrlSheet(bool needWindow) const;
    QWidget* Get4400RXCtrlSheet(bool needWindow) const;
    // The distortion-free copy of an oriented image that the camera view shows: the image
    // (through its level-0 pyramid file) rectified at the record's pixel size into the BMP
    // `outputPath`, upright, and its info text written to `infoPath`. False at the first
    // step that fails.
    bool RectifySingleImage(const CImage& record, const std::string& outputPath,
                            const std::string& infoPath);

    // ---- screens, linked documents and extra views (model_screens.cpp)
    static constexpr unsigned kIdMainScreen = 33193, kIdOrientationScreen = 33194,
                              kIdStereoScreen = 33195, kIdModelScreen = 33261, kIdOpenImage = 33639,
                              kIdOpenStereoImage = 33640, kIdCreateAllStereoImages = 33302,
                              kIdOpenMapWindow = 33667, kIdOpenMovieWindow = 33939;
    // Ends the running tool: tool mode 0, the tool windows hidden, the selection cleared.
    void EndCurrentTool();
    void ShowModelView();
    void OnDisplayScreen();
    void OnOpenImage(int flag);
    bool OpenImageDocument(const std::string& imagePath, int mode);
    void OnOpenStereoImage();
    bool OpenStereoImage(int pair, int show);
    void OnStereoScreen();
    void OnCreateAllStereoImages();
    void OnOpenMapWindow();
    void OpenSectionView();
    int CountSectionViews() const;
    void OpenMovieWindow();
    void OpenLSMovieWindow();
    bool CloseImageDocuments();
    bool CloseStereoDocuments();
    bool CloseImageAndStereoDocuments();
    bool CloseStaleImageDocuments();
    bool SaveModifiedImageDocs();
    int CountGLViews() const;
    int CountStereoDocuments() const;
    void CloseSectionViews();
    void Close3DViews();
    void CloseMovieView();
    void CloseLSMovieView();
    void EnterRegistrationScreen();
    void EnterRemoteScreen();
    void EnterOrientationScreen();
    void EnterStereoScreen();
    void InvalidateGLViewData() override;
    void Invalidate3DViewData() override;
    // Repaints the model's two main views.
    void InvalidateViews();
    // Unselects every point, polyline and TIN.
    void ClearSelection();

    // ---- layers (model_layers.cpp)
    static constexpr unsigned kIdLayerCombo = 1476, kIdAddLayer = 33230, kIdChangeLayer = 33254,
                              kIdLayerSetting = 32947;
    int FindLayerIndex(const std::string& name) const;
    bool CheckReservedLayerName(const std::string& name, bool showMessage) const;
    bool CheckNotControlPointLayer(const std::string& name, bool showMessage) const;
    void FillLayerCombo();
    void OnLayerComboChanged();
    std::string ProposeLayerName() const;
    void OnAddLayer();
    void OnChangeLayer();
    void OnLayerSetting();
    // The layer changes of Layer Setting: renamed or merged pairs, then deleted layers.
    void ApplyLayerSetting(const std::vector<std::pair<std::string, std::string>>& renamed,
                           const std::vector<std::string>& deleted);
    // The first point cloud on the layer (its name is its layer), -1 when none.
    std::int32_t CloudOnLayer(const std::string& layer);
    // Moves the selected points, polylines and TINs to `layer`; false (with message
    // 10175) when two points would share a name there.
    bool MoveSelectionToLayer(const std::string& layer);
    // True (with message 10175) when moving the selected points to `layer` would give two
    // points of one name there.
    bool HasPointNameClash(const std::string& layer) const;
    bool IsEditLocked() const override;
    // The two-argument test is the data's own, under which a layer that does not exist
    // counts as shown (the drawing code relies on it). The full test: the station must be
    // listed and shown and the layer exist and be shown; `refuseLocked` hides everything
    // while the camera view locks editing; `index` receives the layer's index.
    using CModelData::IsLayerShown;
    bool IsLayerShown(const std::string& layer, int station, bool refuseLocked, int* index) const;
    bool GetLayerDrawInfo(const std::string& layer, int station, bool refuseLocked,
                          unsigned* colour, int* width) const;
    // The working copy of a TIN's texture image, and its renaming and removal.
    std::string TextureFilePath(const std::string& tinName) const;
    void RenameTextureFile(const std::string& oldName, const std::string& newName);
    void DeleteTextureFile(const std::string& tinName) override;

    // ---- points (model_points.cpp)
    static constexpr unsigned kIdPlot = 32814, kIdPlotStereo = 33854, kIdInputCoordinates = 33101,
                              kIdCoordinateList = 33059, kIdSnapSetting = 33129;
    std::string GetNextPointName() const;
    void BeginPointPlot();
    bool OnViewPointPicked();
    void OnInputCoordinates(int repeat);
    void OnCoordinateList();
    void OnSnapSetting();
    bool CheckNewPointName(CXYZ& point, bool showMessage);
    bool AddPointToCurrentLayer(CXYZ& point, bool showMessage);
    bool AddPointIfUnique(const CXYZ& point);
    int FindPoint(const std::string& name, const std::string& layer) const;
    int MergePoints(std::vector<CXYZ>& points, int swap);
    int AppendPoints(std::vector<CXYZ>& points, int swap);
    // The measuring values of a picked position for the point measurement dialog.
    struct CGcpMeasure {
        double horizontal = 0.0, vertical = 0.0;  // radians, the vertical one negated
        double slope = 0.0, horizontalDistance = 0.0, height = 0.0;
        std::string origin;  // "(x,y,z)" of the station
    };
    CGcpMeasure MeasureFromStation(const CXYZ0& position) const;
    void PlotGcpAt(const CXYZ& position, platform::MessageWindow* view);
    CXYZ GetStationOrigin() const;
    int GetActivationFlag() const;
    // Rereads the observations behind the points of a model made from instrument data
    // ("KestraData.txt" of the model folder); false, with an empty set, when unreadable.
    bool LoadStationPointData();
    // The reserved layer of tie points ("TiePoint").
    std::string TiePointLayerName() const;

    CStationObservationSet m_stationObservationSet;  // record i belongs to point i
    CXYZ m_pickedPoint;                              // filled by the views in tool mode 7
    int m_pickCount = 0;                             // above 0 while the pick is unused
    // The camera image's pixel a plot click picked for the imaging station's features.
    CXYZ m_pickedImagePoint;
    int m_pickedImagePointValid = 0;
    double m_lastPickValue = 0.0;
    int m_pointInputFlag = 0;  // the last "Use for TIN Vertex" state of Input Coordinates

private:
    void BindModelCommands();
    int MergeOrAppend(std::vector<CXYZ>& points, int swap, bool merge);
    bool m_openingImage = false;

public:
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
    // "Rotation Interval": the step of the rotation keys; "Set Point Mark": circle or cross
    // and size of the drawn points.
    void OnRotationInterval();
    void OnSetPointMark();
    // The text Data Information shows.
    std::string GetDataInformationText();
    int GetSelectionScreen() const override;
    int GetSelectionFilter() const override;
    bool IsPointListShown() const override;
    void RedrawViews() override { RefreshAllViews(nullptr, 0, nullptr); }

    // ---- clip volumes and the area clip the 3D view draws (model_clip.cpp)
    // Clip-volume mode: 0 none, 1 the box, 2 the slice along m_clipSliceAxis (0 x, 1 y,
    // 2 z, another value all three axes). The boxes start invalid (minimum above maximum).
    int m_clipVolumeMode = 0;
    CXYZ m_clipBoxMin{1.0, 1.0, 1.0}, m_clipBoxMax{-1.0, -1.0, -1.0};
    CXYZ m_clipSliceMin{1.0, 1.0, 1.0}, m_clipSliceMax{-1.0, -1.0, -1.0};
    int m_clipSliceAxis = 2;
    bool IsClipOn() const override { return m_clipVolumeMode != 0; }
    bool IsInsideClip(double x, double y, double z) const override;
    // The area clip is on while its state is not 0: items keep their flag of the clip area.
    bool IsFlagFilterOn() const override { return m_areaClipState != 0; }
    // The corners of the clip volume in force; false without one.
    bool GetClipVolume(CXYZ*& min, CXYZ*& max);

    // ---- what the image views measure against (model_points.cpp)
    // The image in which a point was last measured and where: tie-point matching starts
    // from there in the model's other images.
    std::string m_referenceImageName;
    CXYZ m_referencePoint;
    // Appends the point unless its layer already holds that name (then says so); true when
    // it was appended.
    bool AddPointUnique(const CXYZ& record);

    // ---- TINs, their editing and textures (model_tins.cpp)
    static constexpr unsigned kIdCreateTin = 32970, kIdMergeTin = 33200, kIdDeleteAllTins = 32972,
                              kIdSelectTriangles = 33634, kIdDeleteTriangleByAngle = 33084,
                              kIdDeleteTriangleByLength = 33085, kIdTinCut = 33298,
                              kIdReverseTriangle = 33315, kIdOffsetElevation = 33279,
                              kIdMakeElevationsEven = 33282, kIdTinRendering = 33012,
                              kIdClearTexture = 33287, kIdClearAllTextures = 33288;
    static constexpr int kTinCutToolMode = 17, kDeleteTriangleToolMode = 16;
    static constexpr int kPlotToolMode = 7;
    void OnCreateTin();
    void OnMergeTin();
    void OnDeleteAllTins();
    void OnSelectTriangles();
    void ApplyTriangleSelection(const CSelTriDlg& window);
    void OnDeleteTriangleByAngle();
    void OnDeleteTriangleByLength();
    void OnTinCut();
    void OnReverseTriangle();
    void OnOffsetElevation();
    void OnMakeElevationsEven();
    void OnTinRendering();
    void OnClearTexture();
    void OnClearAllTextures();
    // The layer chosen in "TIN Creation", asked again while it is refused; false when the
    // dialog was cancelled.
    bool AskTinLayer(CTinBuildRequest& request, long long cloudPoints);
    // The rotation of the OpenGL view's angles, and whether the view looks inclined.
    CRot GetViewRotation(bool* inclined = nullptr);
    // The model's point clouds as the surface commands walk them: the shown clouds of the
    // current model.
    virtual CSurfaceClouds* GetSurfaceClouds() { return &m_cloudColours; }
    int SnapshotTins(UndoStep step) override;
    int SnapshotTextures(UndoStep step) override;
    void SetOtherUndoLimits(int limit) override;
    void ClearOtherUndoHistories() override;
    bool CopyTextureImages() override;
    bool SaveTinsThroughHistories() override;
    CTinHistorySide m_tinHistories{false};
    CTinHistorySide m_textureHistories{true};
    double m_mergeLimit = 0.0;  // metres; the ground resolution until the user sets one

    // ---- polylines (model_polylines.cpp)
    static constexpr unsigned kIdPolylineNew = 32966, kIdPolylineOpen = 32967,
                              kIdPolylineClose = 32968, kIdPolylineSwitchDirection = 33037,
                              kIdPolylineSpline = 33148, kIdDividePolyline = 33146,
                              kIdPolylineCombine = 33147, kIdMoveVertex = 33149,
                              kIdPolylineLength = 33028;
    void OnPolylineNew();
    // Starts a new polyline on the current layer in `toolMode` (8 to 10); `view` receives
    // the polyline window's messages (null: the model's OpenGL view). 0 when nothing started.
    int ConnectPolyline(int toolMode, platform::MessageWindow* view);
    void ContinueSelectedPolyline();
    void OnPolylineOpen(int toolMode, platform::MessageWindow* view);
    void OnPolylineClose(int toolMode, platform::MessageWindow* view);
    void EndPolylineDrawing();
    void RemoveLastPolylineVertex(int toolMode, platform::MessageWindow* view);
    // Appends `point` to the polyline being drawn, as the views do with each click of the
    // polyline tool; false (with message 10019 for a repeated point) when nothing was added.
    bool AddPolylineVertex(const CXYZ& point);
    void OnPolylineSwitchDirection();
    void OnPolylineSpline();
    void OnDividePolyline();
    void OnMoveVertex();
    void OnPolylineCombine();
    // Joins the selected polylines of `polylines` that share end points; 1 when at least one
    // join was made. No polyline is selected afterwards.
    int JoinSelectedPolylines(std::vector<CPolyline>& polylines);
    void OnPolylineLength();
    // Counts the selected polylines; the last one becomes the current item.
    int CountSelectedPolylines();
    bool IsCurrentPolylineValid() const;
    int m_polylineDrawing = 0;  // set once a polyline has been started or continued

    // ---- areas and distances (model_areas.cpp)
    static constexpr unsigned kIdPolygonArea = 33029, kIdTinSurfaceArea = 33030,
                              kIdDistanceByName = 32944, kIdDistanceOnScreen = 33026;
    void OnPolygonArea();
    void OnTinSurfaceArea();
    void OnDistanceByName();
    void OnDistanceOnScreen();
    // The area of the polygon a polyline gives in the plan of the view turned by the three
    // angles (degrees), triangulated into the work TIN; false when it cannot be computed,
    // with the message number in `message`.
    bool ComputePolygonArea(const CPolyline& polyline, double omega, double phi, double kappa,
                            double& area, unsigned& message);
    CTin m_workTin;  // the triangulated polygon the area command shows
    CXYZ m_distancePoint1, m_distancePoint2;

public:
    // ---- volumes (model_volumes.cpp)
    static constexpr unsigned kIdUpperLowerVolume = 33291, kIdVolumeDifference = 33292;
    void OnUpperLowerVolume();
    void OnVolumeDifference();
    void ComputeTinToTinVolume(int referenceTin, int objectTin);
    void ComputeClippedPlaneVolume(const CReferencePlane& plane, int tin, const CXYZ0& lower,
                                   const CXYZ0& upper);
    // The clip box in force (mode 1 the box, 2 the slice); other modes leave the corners.
    void GetClipArea(CXYZ0 corners[2]) const;
    // The volume state the views draw; the reference kind and level height are the
    // model's volume setting.
    CVolumeState m_volume;

private:
    void BindPolylineCommands();
    void BindAreaCommands();
    void ShowPolylineWindow(platform::MessageWindow* view);
    void BindVolumeCommands();
    // Asks 15025 when the model has a clip mode or its clip switch is on; true for Yes.
    bool AskUseClip() const;
    // Hands a grid result to its window.
    void ShowGridResult(bool tinAgainstTin, const surface::CGridVolumeResult& result, bool useClip,
                        const std::string& plane, const std::string& tin);
    void ShowVolumeResult(bool tinAgainstTin, const std::string& upper, const std::string& lower,
                          const std::string& total, const std::string& interval,
                          const std::string& reference, const std::string& object, bool useClip);

public:
    // ---- contour lines, elevation texts and cross sections (model_contours.cpp,
    // model_sections.cpp)
    static constexpr unsigned kIdCreateContourLines = 33039, kIdDeleteAllContourLines = 33062,
                              kIdPlotElevationText = 33252, kIdDeleteAllElevationTexts = 33040,
                              kIdCreateCrossSection = 33024, kIdDeleteAllCrossSections = 33063;
    static constexpr int kElevationTextToolMode = 6, kCrossSectionToolMode = 19;
    // The OnUpdate hint that makes the cross-section view fit the new section.
    static constexpr platform::LParam kSectionFitHint = 0x5EC7;
    void OnCreateContourLines();
    void OnDeleteAllContourLines();
    void OnPlotElevationText();
    void OnDeleteAllElevationTexts();
    bool HasContourLines() const;
    void DeleteContourLines();
    // Reserved layer k (0 minor contours, 1 major contours, 2 cross sections).
    std::string ReservedLayer(int k) const;
    // The merge of the TINs whose layer is shown; false when none is shown.
    bool MergeShownTins(CTin& merged) const;
    // The section along A-B of the shown TINs (mode 1: in the view's frame); 1 when made.
    int ComputeCrossSections(CXYZ a, CXYZ b, int mode);
    void OnCreateCrossSectionData();
    void OnDeleteAllCrossSectionData();
    bool HasCrossSectionData() const;
    void DeleteCrossSectionData();
    void RegisterCrossSections();
    int SaveCrossSections3D(const std::string& path);
    int SaveCrossSectionsPaper(const std::string& path);
    // The section as the cross-section view shows it: turned by the forward rotation.
    void GetViewSection(std::vector<CPolyline>& polylines, CXYZ& a, CXYZ& b) const;
    int m_contourReferencePlane = 1;  // 0 the X-Y plane, 1 the screen
    CXYZ m_pendingElevationText;
    int m_pendingElevationFlag = 0;
    CXYZ m_sectionA, m_sectionB;
    CRot m_sectionForward, m_sectionBack;
    CPolyline m_sectionFrame;
    int m_sectionMode = 0;
    platform::View* m_sectionView = nullptr;

private:
    void BindSurfaceProductCommands();
    // Joins the section's polylines where their ends meet (tolerance 1e-6).
    void JoinSectionPolylines(std::vector<CPolyline>& polylines);

public:
    // ---- coordinate transformations and levelling of the whole model (model_transform.cpp)
    static constexpr unsigned kIdParallelTranslation = 33044, kIdAxisConversion = 33045,
                              kIdRotationalTransformation = 33046, kIdScaleTransformation = 33061,
                              kIdScaleTwoPoints = 32956, kIdTransformationMatrix = 33984,
                              kIdAdjustLevelPlane = 33289, kIdAdjustVerticalAxis = 33290;
    void OnParallelTranslation();
    void OnRotationalTransformation();
    void OnScaleTransformation();
    void OnScaleTwoPoints();
    void OnTransformationMatrix();
    void OnAxisConversion();
    void OnAdjustLevelPlane();
    void OnAdjustVerticalAxis();
    // The three operations every transformation is made of; each keeps points, polylines,
    // elevation texts, TINs, clouds, image orientations, stations and the ortho image in
    // step. Scaling and rotation act about the origin.
    void TranslateModel(double dx, double dy, double dz);
    void ScaleModel(double f) override;
    void RotateModel(const CRot& r);
    // The free 4 x 4 matrix (row-major): its scale, then its rotation, then its shift.
    void TransformModelByMatrix(const double matrix[16]);
    // New axes chosen among the old ones, as stored (not as the surveying system shows
    // them); false, changing nothing, when two choices name one axis.
    bool ConvertModelAxes(const CAxisChoices& stored);
    // p becomes s R (p - p0) + shift + p0 everywhere but in the elevation texts.
    void ApplySimilarity(double s, const CRot& r, const CXYZ0& shift, const CXYZ0& p0);
    // The levelling transformations of the selected points; false, with the message number
    // (10338, 10339, 10340) in `message`, when none can be made.
    bool ComputeLevelPlane(CXYZ& p0, double& s, CRot& r, CXYZ0& shift, unsigned& message);
    bool ComputeVerticalAxis(CXYZ& p0, double& s, CRot& r, CXYZ0& shift, unsigned& message);
    // The steps on one cloud's alignment matrix.
    static void ShiftCloudMatrix(double dx, double dy, double dz, CPtCldEx& cloud);
    static void ScaleCloudMatrix(double sx, double sy, double sz, CPtCldEx& cloud);
    static void RotateCloudMatrix(const CRot& r, CPtCldEx& cloud);
    static void ConvertCloudAxes(const std::array<CAxisChoice, 3>& axes, CPtCldEx& cloud);
    // Every cloud of the model's cloud list: opened, changed, its extents computed again
    // and its .alg file rewritten; the number of clouds changed.
    virtual int TransformClouds(const std::function<void(CPtCldEx&)>& change);
    void ScaleCloudMatrices(double f) override;
    // The clouds the model lists.
    int CountClouds() const;
    // The displayed ortho image the transformations keep in step (model_ortho.cpp).
    virtual bool HasOrthoImage() const;
    virtual void ShiftOrthoImage(double dx, double dy);
    virtual void ScaleOrthoImage(double f);
    virtual void ClearOrthoImage();
    // The preview's coarse image, cleared when the preview ends.
    virtual void ClearSecondOrthoImage();
    // The data rule of the transformation commands.
    bool HasTransformableData(bool withOrtho) const;
    // The two points the two-point scale remembers.
    CXYZ m_scalePoint1, m_scalePoint2;

    // ---- the command map (model_commands.cpp)
    // The ids the model's map answers; those without a body are disabled.
    static std::span<const unsigned> ModelCommandIds();
    // Tests put a counting body in place of every command body: with a probe, a command
    // the map has a body for calls the probe with its id instead.
    std::function<void(unsigned)> m_commandProbe;
    bool OnCmdMsg(unsigned id, platform::CmdUI* ui) override;

private:
    void BindTransformCommands();
    void BindCommandMap();
    // Steps 3 to 5 of every transformation: TIN states, the undo step (false: stop) and,
    // when asked, the orientation re-check.
    bool BeginTransform(bool recheckOrientation);
    // The views and panes after a transformation.
    void FinishTransform(bool markStereoViews);
    // The image orientations through a step on their positions in model units and, for a
    // rotation, on their rotation matrices.
    void TransformImageOrientations(const std::function<void(CXYZ0&)>& position,
                                    const CRot* rotation);
    void ApplyLevelling(const CXYZ& p0, double s, const CRot& r, const CXYZ0& shift);

public:
    // ---- the imaging station's stations and station models (model_instrument.cpp)
    static constexpr unsigned kIdsNoOccupiedPoint = 10440;  // "Occupied point is not set ..."
    static constexpr unsigned kIdsInvalidStationName = 10413;
    static constexpr unsigned kIdsInstrumentHeightNumber = 108;
    static constexpr unsigned kIdsInvalidStationPoints = 10432;
    static constexpr unsigned kIdsStationPrefix = 17439;  // "Station"
    // Before an imaging station connects: the current station must have its occupied point
    // (10440 otherwise) and gets its hidden station model, opened or made in the station's
    // own folder, holding the station with its station and backsight points; then this model
    // is saved and its undo history cleared. False when no connection may be made.
    bool PrepareStationModel();
    // A point copied into the station model (its current layer, this model's current
    // station; a name the layer has is skipped); 1 when the station model holds it saved.
    int AddPointToStationModel(CXYZ point);
    // A point measured on the point-measurement page: stored in the current layer (a
    // duplicate name is reported), this model saved, and copied into the station model.
    int OnMeasuredPointOK(CXYZ point);
    // The current layer (or a layer "0") made the station model's current layer; 0 without
    // a station model.
    int CopyCurrentLayerToLinked();
    // The "Station:" combo of the Station tool bar: the stations besides the default one,
    // the current one selected; enabled in the device view with such a station, but not
    // while the remote screen shows a connected instrument's sheet; a choice makes its
    // station current and the only one shown.
    static constexpr unsigned kStationToolbar = 560, kIdStationCombo = 33766;
    void RefreshStationCombo();
    void OnUpdateStationCombo(platform::CmdUI& ui);
    void OnSelectStation();
    // Rephotograph: every selected image, in order, taken again where it was taken by the
    // connected instrument (the telescope for a focal length of 200 mm or more), then the
    // model saved; 10040 without a selected image.
    static constexpr unsigned kIdRephotograph = 33727, kIdsNoImageToRephotograph = 10040;
    void OnRephotographImages();
    // The instrument angles stored with image n (its ".hv" file): 1, or 0 (with "Failed to
    // read angle information of this image" when the file does not read).
    int ReadImageAngles(int n, double& h, double& v);
    // The name the New Station dialog proposes: "Station01", or the successor of the newest
    // station's name, advanced past names of stations, of the model and of folders of the
    // project.
    std::string ProposeStationName() const;
    // New Station's OK: 0 when the station was added (and the model saved), else the number
    // of the message shown. The points are indexes into the model's point list.
    unsigned AddNewStation(const std::string& name, int occupied, int backsight,
                           const std::string& heightText);
    // The instrument menus' commands, run and enabled by the program's sheets.
    void BindInstrumentCommands();
    // A photograph of an instrument's camera stored as a new model image `name` (its .jpg,
    // .swc, .ext and .hv files in the model folder, a thumbnail, the camera found or added,
    // renamed while a same-named camera differs): the image's index + 1, 0 or less when
    // nothing was listed (a name the model has stores nothing).
    int AddInstrumentImage(const CDib& picture, CImage& record, CCamera& camera,
                           const std::string& name, double h, double v);
    // The same over model image `index` (no .hv file): index + 1, 0 when not replaced.
    int ReplaceInstrumentImage(const CDib& picture, CImage& record, CCamera& camera, int index);

private:
    void BindTinCommands();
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

    // ---- the model's point clouds (model_clouds.cpp)
public:
    // The model's clouds with their versions, and the clouds of the instrument's device
    // view; both work in the model's "pointcloud_tmp/" folder.
    CPtCldSet m_ptCldSet;
    CPtCldSet m_devicePtCldSet;
    // Pre-scan mode ("Target View"): the laser scanner's scan page runs angle scans into the
    // device-view clouds, which a device view shows instead of the model's.
    int m_bTargetView = 0;
    bool LoadCloudList(const std::string& path) override;
    std::vector<CModelCloudEntry> GetCloudEntries() const override;
    // Brings every cloud's current version under the names the saved list gives.
    void PruneCloudHistories() override;
    bool CopyCloudFiles(int cloud, const std::string& folder) override;
    // Flag 0 undoes the set's step; otherwise by mode: 0 every cloud and 1 the clouds with
    // selected points copied into a new step, 2 only the check that the work folder's
    // disk holds what a deletion of the selected points keeps, 3 a new step only; -1 when
    // that fails.
    int StorePointCloudSnapshot(int flag, int mode) override;
    // Flag 0 redoes the set's step.
    int DiscardPointCloudSnapshot(int flag) override;
    void ClearCloudSelection() override;
    void SelectAllCloudPoints() override;
    int DeleteSelectedCloudPoints(bool keepForUndo) override;

private:
    // What the sets ask of the model.
    class CloudSetHost : public CPtCldSetDocument {
    public:
        explicit CloudSetHost(CMensuraDoc& doc) : doc_(doc) {}
        bool IsLayerShown(const std::string& layer, std::int32_t station,
                          const CPtCldSetDocument* viewer) const override;
        std::int32_t GetCurrentStationId() const override;
        int GetUndoDepth() const override;
        std::string GetCurrentLayerName() const override;
        void ShowCannotOpen(const std::string& path) override;

    private:
        CMensuraDoc& doc_;
    };
    CloudSetHost m_cloudSetHost{*this};
    // The model's clouds as the texture and colour commands walk them: the shown clouds'
    // points in model coordinates, a changed colour written into the cloud's point file.
    class CloudColours : public CSurfaceClouds {
    public:
        explicit CloudColours(CMensuraDoc& doc) : doc_(doc) {}
        int64_t CountPoints() const override;
        int64_t CountSelected() const override;
        void Walk(int step, int mode,
                  const std::function<void(const CXYZ0& point, uint32_t& colour)>& visit) override;

    private:
        CMensuraDoc& doc_;
    };
    CloudColours m_cloudColours{*this};
    // Gives both sets the host and the model's work folder; runs as the members are made.
    bool BindCloudSets();
    bool m_cloudSetsBound = BindCloudSets();
    // The views after the clouds changed.
    void RefreshAfterClouds();

public:
    // ---- point, site and elevation-text files (model_exchange.cpp)
    static constexpr unsigned kIdLoadPointFile = 33752, kIdLoadPointFileLower = 33852,
                              kIdSavePointFile = 33754, kIdExportSiteArtifacts = 33897,
                              kIdExportSiteFeatures = 33899, kIdLoadElevationTexts = 33132,
                              kIdSaveElevationTexts = 33133, kIdLoadShapeFile = 33753,
                              kIdSaveShapeFile = 33755;
    // What a point export writes, from its options dialog.
    struct CPointExportOptions {
        bool points = true, polylines = false, tins = false;
        bool onlyDisplayed = false;
        // TIN vertices also get the texture pixel under them.
        bool textureColours = false;
    };
    void OnLoadPointFile();
    // The csv/txt import through the column dialog; false when nothing was taken.
    bool ImportPointFileLines(const std::string& path, bool csv);
    // The gcp, apa and sim imports: read with the reader, the points chosen in the
    // "Coordinate File" dialog; false when nothing was taken.
    bool ImportListPointFile(const std::string& path,
                             bool (*reader)(const std::string&, std::vector<CXYZ>&));
    bool ImportGcpPointFile(const std::string& path);
    bool ImportApaPointFile(const std::string& path);
    bool ImportSimPointFile(const std::string& path);
    // The "Coordinate File" dialog in `mode` (1 loading); the points kept, 0 on Cancel.
    int SelectPointsToLoad(const std::string& path, int mode, int& coordinateSystem,
                           std::vector<CXYZ>& points);
    void OnSavePointFile();
    bool ExportCsvPointFile(const std::string& path, bool csv);
    bool ExportApaPointFile(const std::string& path);
    bool ExportSimPointFile(const std::string& path);
    // The csv/txt lines of the chosen data; the number written, 0 on failure.
    int WritePointFileText(const std::string& path, const CPointExportOptions& options,
                           const std::vector<int>& columns, char delimiter);
    // The records of an export in writing order (points, polyline vertices, used TIN
    // vertices) under the options, at most `limit`; `cancelled` when the progress was
    // cancelled. The number collected.
    int CollectPointRecords(const CPointExportOptions& options, bool swapXY, size_t limit,
                            platform::ProgressSink* progress,
                            std::vector<pointfile::CPointFileRecord>& records,
                            bool& cancelled) const;
    void OnExportSiteArtifactFile();
    void OnExportSiteFeatureFile();
    // Writes the shown points as artifacts or the shown polylines as features.
    bool ExportSiteFile(const std::string& path, bool features);
    void OnLoadElevationTextFile();
    void OnSaveElevationTextFile();
    // Appends the file's elevation texts and numbers all texts from 0; false (with 10028
    // after the undo step) when the file cannot be read.
    bool LoadElevationTextFile(const std::string& path);
    // Shape files: DXF and TIN in; DXF, TIN, VRML and OBJ out.
    void OnLoadShapeFile();
    void OnSaveShapeFile();
    bool ImportShapeDxf(const std::string& path);
    bool ImportShapeTin(const std::string& path, int flag);
    bool ExportShapeDxf(const std::string& path);
    bool ExportShapeTin(const std::string& path, int flag);
    // The VRML or OBJ export with its options dialog.
    bool ExportShapeVrml(const std::string& path);
    bool ExportShapeObj(const std::string& path);
    bool ExportShapeMesh(const std::string& path, bool vrml);
    // The TINs to export (all, or the displayed part of the displayed ones) through the
    // writer; false (with 10073 when none qualifies) when nothing was written.
    bool WriteVrmlFile(const std::string& path, bool onlyDisplayed, bool withTexture);
    bool WriteObjFile(const std::string& path, bool onlyDisplayed, bool withTexture);

    // Point-cloud files (model_cloud_files.cpp).
    static constexpr unsigned kIdLoadPointCloudFiles = 33352, kIdSavePointCloudFile = 33611,
                              kIdRandomToIJ = 33673;
    // The file of `path`, or the files the user picks without one, as new clouds of the
    // model (one undo step); true when clouds were added.
    bool LoadPointCloudFiles(int showFlag, int option, const std::string& path);
    // Appends the chosen files; false on Cancel.
    bool SelectPointCloudFiles(std::vector<std::string>& names);
    void OnSavePointCloudFile();
    // The shown clouds resampled into "ptcld-<n>.cl3" and ".ij" of the model folder; the
    // new set is not added to the model.
    void OnRandomToIJ();
    // Asks, then takes the cloud out of the model as one undo step.
    bool DeletePointCloud(int index);
    void UpdateAllData();

private:
    void BindExchangeCommands();
    bool IsTinDisplayed(const CTin& tin) const;
    bool AskTinExportOptions(bool& onlyDisplayed, bool& withTexture);
    // Whole TINs are lent; a TIN cut to its shown triangles is a copy kept in `copies`.
    bool CollectExportTins(bool onlyDisplayed, std::vector<std::unique_ptr<CTin>>& copies,
                           std::vector<CTin*>& tins);
    bool WriteMeshFile(const std::string& path, bool onlyDisplayed, bool withTexture, bool vrml);
    void BindCloudFileCommands();
    // One source file into cloud files of the model folder, cut into blocks; the new .cl3
    // names are appended. False when the file failed. showFlag and option reach only the
    // named point lists (.vud): their X/Y mode and their length unit.
    bool ImportOneCloudFile(const std::string& source, int showFlag, int option,
                            std::vector<std::string>& added, platform::ProgressSink* progress);
    void SavePointCloudFile();
    bool AskCloudExportChoice(int& selection, int& step);
    bool AskCloudColumns(const std::string& path, bool csv, cloudfile::CCloudExport& options);
    bool MergeImportedPoints(const std::string& path, const CCSVItemSettings& layout);
    // The default layer for points without one, the control-point layer when it was used,
    // the merge, the views and message 10118.
    void TakeImportedPoints(std::vector<CXYZ>& points, const std::string& defaultLayer,
                            int coordinateSystem);
    bool AskPointExportOptions(CPointExportOptions& options);
    bool ExportRecordPointFile(const std::string& path, bool sim);
    bool AskSiteExportPath(std::string& path);
    // The palette colour of a layer (black's when it does not exist), red in the low byte.
    unsigned LayerColour(const std::string& layer) const;

public:
    // ---- the model's ortho images and TIN textures (model_ortho.cpp; the ortho-image
    // files in model_exchange.cpp)
    static constexpr unsigned kIdCreateOrthoImage = 32946, kIdDeleteOrthoImage = 32999,
                              kIdTextureMapping = 33275, kIdLoadOrthoImage = 32973,
                              kIdSaveOrthoImage = 32974, kIdRemakeOrthoImage = 33080,
                              kIdClearOrthoInside = 33081, kIdClearOrthoOutside = 33082,
                              kIdPreviewOrthoImage = 33019;
    static constexpr int kPreviewOrthoToolMode = 12;
    // Preview (33019): a coarse ortho image of the view's direction shown at once, in tool
    // 12; a second Preview, or the end of the tool, takes it away.
    void OnPreviewOrthoImage();
    bool PreviewOrthoImage(const double angles[3], const CPolyline* area);
    // Create: the view's angles, the dialog, the generation into the set, the display.
    void OnCreateOrthoImage();
    // With an area of three or more vertices its extent is the proposed range (after the
    // question). False when nothing was made.
    bool CreateOrthoImage(const double angles[3], const CPolyline* area);
    // Clear Inside / Clear Outside of the selected tile's image after the question.
    bool ClearOrthoArea(const CPolyline& area, bool inside);
    // The menu's Clear Inside, Clear Outside and Remake Inside: the area from the view.
    void OnClearOrthoArea(bool inside);
    void OnRemakeOrthoImage();
    // Remake Inside: the displayed image's pixels inside the area generated again into a new
    // version, after the question and the read-only dialog. False when nothing was made.
    bool RemakeOrthoImage(const CPolyline* area);
    // Delete after the question; false when nothing was deleted.
    bool DeleteOrthoImage(int tile);
    // The tile's current version shown (an undo step first when asked); false when the
    // tile has no entry.
    bool ShowOrthoImage(int tile, bool takeUndo, bool viewFlag);
    bool DisplayOrthoImage(int tile, const std::string& path, bool viewFlag);
    // A tile for the image (its thumbnail) labelled relative to the model folder; -1 when
    // the image cannot be read.
    int AddOrthoListEntry(const std::string& labelPath, const std::string& imagePath,
                          const std::string& extension);
    // Texture Mapping (33275): the selected TINs textured, the selected cloud points
    // coloured from the selected photographs.
    void OnTextureMapping();
    // The selected TINs and cloud points counted; 0 after the message when there is
    // nothing to texture or a selected photograph is not oriented.
    int CheckTextureSources(int& tins, int& points);
    // 1 when a texture was written.
    int MapTextures(const CWPK& angles, int showDialog);
    // The selected cloud points coloured by every selected photograph in list order, behind
    // an undo step of the clouds; 1 when done, 0 when refused or cancelled.
    int MapPointColors();
    // The selected cloud points coloured by image `index` of the image list; 0 (no message
    // but that of an unreadable file) when it cannot be used.
    int MapPointColorsFromImage(int index);
    // The TIN's texture cut out of one photograph through its DLT: the only TIN or the last
    // selected one, the only photograph or the first selected one. 1 when written. Without
    // a step of its own it works inside the caller's (an import undone as one step).
    int CreateTinTexture(bool ownUndoStep = true);
    // Load Ortho-image (32973): the image with its ".ort" beside it into the set, shown.
    void OnLoadOrthoImage();
    bool LoadOrthoImageFile(const std::string& path);
    // Save Ortho-image (32974): the displayed image, its ".ort" and world file; the filter
    // (from 0: JPEG, BMP, TIFF) fixes the type and the path's extension.
    void SaveOrthoImageFile();
    bool SaveOrthoImageAs(const std::string& path, int filter);
    // True also when no ortho image is shown; false after message 10080.
    bool SaveDisplayedOrthoImage(const std::string& path, const std::string& extension);
    bool GetDisplayedOrthoInfo(COrthoInfo& info) const override;
    int SnapshotOrtho(UndoStep step) override;
    // Saving: the set's files moved under "OrthoImg/", the shown image read again.
    void ReloadOrthoImage() override;

    COrthoImage m_orthoImage;         // the ortho image on display
    COrthoImage m_previewOrthoImage;  // the preview's image (tool 12)
    COrthoImageSet m_orthoSet;
    int m_orthoShown = 0;    // the views draw the displayed ortho image
    int m_orthoOutside = 0;  // the last "Create Outside TIN Too."

private:
    bool closingModel_ = false;  // OnCloseDocument is running
    void BindOrthoCommands();
    // Binds the set to the model that was made or read.
    void AttachOrthoSet();
    // The orientation images of the selected image-list tiles that are oriented marked;
    // their count, with the message (10052, 10053, 10054) when there is none.
    int SelectOrientationImages(bool showMessage);
    // The inputs of create: the DLT run when the model is oriented by DLT, the images, the
    // shown TINs merged and turned by the angles. False after the message.
    bool GatherOrthoInputs(const double angles[3], CTin& merged);
    // The creation dialog until its values pass the checks; false on Cancel.
    bool AskOrthoSettings(CSetOrthoDlg& dlg);
    class OrthoSetHost : public COrthoSetHost {
    public:
        explicit OrthoSetHost(CMensuraDoc& doc) : doc_(doc) {}
        int DisplayedTile() const override;
        int AddOrthoListEntry(const std::string& labelPath, const std::string& imagePath,
                              const std::string& extension) override;
        void ShowOrthoImage(int tile) override;
        void ClearOrthoDisplay() override;

    private:
        CMensuraDoc& doc_;
    };
    OrthoSetHost m_orthoSetHost{*this};
};
