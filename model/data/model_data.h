// The data of one open model and its file handling, without any window: the members the
// model document holds (paths, layers, points, polylines, TINs, elevation texts, cameras,
// images, stereo pairs, stations, the orientation state and the settings remembered for
// the model's commands), its private temporary tree, the model archive (.swm) with the
// legacy .qx4, .qx3, .rtv and .qxw readers, the layer data file (.shape), the two save
// sequences of the model folder and the copy of a model folder.
//
// CMensuraDoc, the document of the user interface, derives from this class and adds the
// commands; everything here can be driven by a test without a window. What the files touch
// in subsystems that are not part of this class (views, point clouds, ortho images and
// textures, TIN histories, orientation runs) goes through the virtual operations of the
// "services" group below, whose defaults do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "core/tin/tin_files.h"
#include "exchange/station/station.h"
#include "image/raster/dib_list.h"
#include "model/data/model_undo.h"
#include "orientation/camera/camera.h"
#include "orientation/state/orientation.h"
#include "platform/base/progress.h"
#include "workspace/history/history.h"
#include "workspace/lists/model_lists.h"

namespace platform {
class Archive;
}

// Message numbers of the string table used by the model files.
inline constexpr unsigned kIdsSavingQxwNotSupported = 10027;  // "Saving qxw file is not supported."
inline constexpr unsigned kIdsFailedToReadFile = 10028;       // "'%s'\nFailed to read file."
inline constexpr unsigned kIdsInvalidCameraFileName = 10029;  // "Invalid camera file name."
inline constexpr unsigned kIdsFailedToSaveFile = 10080;       // "'%s'\nFailed to save file."
inline constexpr unsigned kIdsCannotCreateThumbnail =
    10031;  // "'%s'\nCannot create thumbnail image."
inline constexpr unsigned kIdsTinAlreadyExists =
    10319;  // "TIN '%s' already exists. Do you wish to update?"
inline constexpr unsigned kIdsUnitUsSurvey = 10346;  // "(U.S. Survey)"
inline constexpr unsigned kIdsUnitDiffers = 10347;   // "The unit of data is different. ..."
// The duplicate-TIN question's title and its Yes to All button, as the dialog shows them.
inline constexpr const char* kUpdateDataTitle = "Update Data";
inline constexpr const char* kUpdateAllText = "Update All(&A)";
// Shown as it stands, not through the language file.
inline constexpr const char* kUnknownFileVersionText = "Unknown File Version.";

// What a model takes over from the application when it is created: the settings that its
// files and defaults depend on.
struct CModelSettings {
    int unit = 0;                    // "Unit"
    int zenithType = 0;              // "ZenithType"
    int undoOff = 0;                 // "UndoRedoOn_off"
    int undoLimit = 5;               // "UndoRedoLimitNumber"
    int polylineSmoothingSteps = 5;  // sub-steps per segment of smoothed polylines
    int thumbnailSize = 0;           // "ThumImgSize": 0 96 x 64, 1 150 x 100, 2 192 x 128
    std::vector<std::string> reservedLayerNames;
    // The program's temporary folder ("kestra/" below the user's temporary folder); empty
    // means that default.
    std::string tempFolder;
};

// The answers of the duplicate-TIN question.
enum class TinUpdateAnswer { Yes, UpdateAll, No, Cancel };

// One entry of the model's point-cloud list as the point-cloud set gives it.
struct CModelCloudEntry {
    std::string path;  // the cloud's main file; empty when it has none
    std::string layer;
    int step = 1;
    int flag = 0;
};

class CModelData {
public:
    // Forms and creates the private temporary tree; nothing else touches the disk.
    explicit CModelData(const CModelSettings& settings = {});
    // Deletes the temporary tree and the last automatic backup folder.
    virtual ~CModelData();
    CModelData(const CModelData&) = delete;
    CModelData& operator=(const CModelData&) = delete;

    const CModelSettings& GetSettings() const { return m_settings; }
    // The thumbnail size the next RebuildThumbnails makes (the setting "ThumImgSize").
    void SetThumbnailSize(int size) { m_settings.thumbnailSize = size; }

    // ---- the model archive and the legacy model files
    // Loads or stores the archive attached to a file, chosen by the file's extension
    // (any case): "rtv", "qxw", "qx3", "qx4" load their legacy forms; anything else is the
    // model archive. Storing on a ".qxw" file stores nothing and shows message 10027. A
    // short or damaged archive raises ArchiveException with the header members unchanged.
    void SerializeModel(platform::Archive& ar);
    void ReadQx4Archive(platform::Archive& ar);
    void ReadQx3Archive(platform::Archive& ar);
    void ReadRtvArchive(platform::Archive& ar);
    void ReadQxwArchive(platform::Archive& ar);
    // The two camera file names on the eighth line of a ".sys" system file; false, with
    // message 10030, when the file cannot be opened.
    static bool ReadSysImagePair(const std::string& path, std::string& left, std::string& right);
    // Thumbnail width and height of the thumbnail-size setting.
    static void GetThumbnailSize(int setting, int& width, int& height);

    // ---- the layer data file
    bool WriteLayerDataFile(const std::string& path, bool withPoints, bool withPolylines,
                            bool withTins, bool keepSmoothing, bool visibleOnly, bool showProgress,
                            bool keepLineTypes);
    bool ReadLayerDataFile(const std::string& path, bool replace, bool withPoints,
                           bool showProgress);
    // The first layer whose name is not reserved becomes the current layer.
    void SelectFirstUserLayer();
    // The layer of that name (case-sensitive), or null; EnsureLayer appends a default layer
    // of that name when there is none.
    CLayer* FindLayer(const std::string& name);
    void EnsureLayer(const std::string& name);

    // ---- the model folder
    // The model folder + model name + extension (with its dot).
    std::string ModelFilePath(const std::string& extension) const;
    // Writes every file of the model folder. A file that cannot be written stops the save:
    // its message is shown, every file of the folder is put back as it was before, and
    // false is returned. `alsoWrite`, when given, is the last step of the same save (the
    // document's own file), whose failure puts the folder back too.
    bool SaveModel(const std::function<bool()>& alsoWrite = {});
    bool SaveModelFull(const std::function<bool()>& alsoWrite = {});
    bool SaveModelFiles(const std::string& sourceFolder,
                        const std::function<bool()>& alsoWrite = {});
    // The image list derived from the thumbnails: camera names and image labels.
    void CollectImageList(std::vector<std::string>& cameraNames,
                          std::vector<std::string>& imagePaths) const;
    bool CopyModelFolder(const std::string& oldPath, const std::string& newPath, bool copyImages);
    bool SwapOrientationFiles(const std::string& snapshotFolder, const std::string& modelFolder);
    bool AppendCloudList(const std::string& listPath, bool markSaved,
                         const std::string& baseFolder);
    int MakeRelativeToModelFolder(const std::string& path, std::string& out) const;
    int MakeAbsoluteInModelFolder(const std::string& path, std::string& out) const;
    void DeleteTempTree();
    void DeleteLastBackup();
    // Index of the camera with that name, -1 when none; FindImage looks an image name up
    // among the image names of all cameras without regard to case.
    int FindCamera(const std::string& name) const;
    bool FindImage(const std::string& imageName, int& cameraIndex, int& imageIndex) const;

    // ---- opening a model folder
    // Fills the document from the model folder's list and data files; a missing or
    // unreadable file leaves its data empty. The model folder and name must be set.
    void OpenModelFolder();
    // The imaging station's model folder and the predecessor program's.
    void OpenRtvFolder();
    void OpenLegacyFolder();
    // Thumbnails of the named images (paths as the image list holds them, relative to the
    // model folder), made again at the configured size for the tiles whose label equals
    // a name; images that cannot be read lose their thumbnail silently.
    bool RebuildThumbnails(const std::vector<std::string>& imagePaths, CDibList& thumbnails);
    // The undo histories' folders in the temporary tree and their document files.
    void BindHistories();
    // Before the model moves to another folder (Save As): the steps whose data are the
    // model's saved files get copies of them in the temporary tree, so that undo still
    // reaches them once the histories are bound to the new folder's files. False, after a
    // message naming the saved file and the cause, when one cannot be copied.
    bool KeepSavedStatesInHistories();
    // The model's unit against the program's: on a difference message 10347 asks; OK
    // converts every coordinate, length and a-priori value by the unit factor, marks the
    // model modified and clears the undo history; Cancel gives false (the open fails).
    bool CheckModelUnit(int programUnit);
    // Multiplies every coordinate of the model by f (about the origin). The document also
    // keeps its image orientations, clouds and ortho images in step.
    virtual void ScaleModel(double f);
    // Every point, polyline vertex, TIN vertex, named station point and, when asked, every
    // elevation text through `step`; smoothed polylines and TIN extents follow.
    void TransformCoordinates(const std::function<void(CXYZ0&)>& step, bool elevationTexts);
    void ClearUndoHistory();
    // The texture and scanner sub-folders of the model folder, made when missing.
    void CreateTextureFolder();
    void CreateScannerFolder();

    // ---- TINs
    // Loads a TIN file or TIN list and appends its TINs (see the .cpp for the steps);
    // false when the file cannot be probed or read.
    bool LoadTins(const std::string& path, bool copyTextures, bool prompt, bool clear,
                  bool writeList);
    // The list of TIN files found, in the TIN list's layout: tag, count, line feed, then
    // "<name>,0" and a line feed per file. The files must lie in the list's folder (the
    // list reader takes only names beside it); false, with nothing written, for one that
    // does not, or whose name the list's lines or code page cannot carry.
    static bool WriteFoundTinList(const std::string& path, const std::vector<std::string>& files);
    // A TIN file name no TIN of the model has: the base, a dot and the first free
    // four-digit number from 0001 on.
    std::string MakeUniqueTinName(const std::string& base) const;

    // ---- services of other subsystems (defaults do nothing or report failure)
    // The document's modified flag; here only the changed-since-backup flag follows it.
    virtual void SetModifiedFlag(bool modified = true) { m_changedSinceBackup = modified ? 1 : 0; }
    // The duplicate question of the TIN loading (string 10319 with the name, buttons Yes,
    // Update All, No and Cancel).
    virtual TinUpdateAnswer AskTinUpdate(const std::string& name);
    virtual void RecheckOrientationAfterTransform(int /*flag*/) {}
    // Point clouds carry their transformation in a matrix that scaling multiplies.
    virtual void ScaleCloudMatrices(double /*f*/) {}
    // The orientation of the model's images read again from the model folder.
    virtual void RefreshOrientation(const std::string& /*folder*/) {}
    // Makes sure every registered image's coordinate file is in the model folder, asking
    // for the place of missing ones; runs once the list files are read.
    virtual void LocateImageCoordinateFiles() {}
    virtual bool LoadCloudList(const std::string& /*path*/) { return false; }
    // An ortho image with its geo-reference file of that extension; legacy folders make
    // an ortho thumbnail of it. False when none was loaded.
    virtual bool LoadOrthoImage(const std::string& /*path*/, const std::string& /*extension*/) {
        return false;
    }
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    virtual void InvalidateGLViewData() {}
    virtual void Invalidate3DViewData() {}
    // What the views show, for writing visible data only: by default a layer is shown when
    // its display flag is set, and neither the clip nor the flag filter is on.
    virtual bool IsLayerShown(const std::string& layer, int station) const;
    virtual bool IsClipOn() const { return false; }
    virtual bool IsInsideClip(double /*x*/, double /*y*/, double /*z*/) const { return true; }
    virtual bool IsFlagFilterOn() const { return false; }
    // Turns the TINs built from the faces of a layer data file (one per layer) into the
    // model's TINs: invalid faces dropped, neighbours linked, and each connected patch a TIN
    // of its own on the face TIN's layer, named after it. Cancel in the progress keeps the
    // TINs made so far.
    void SplitFaceTins(CTinArray& faceTins);
    // The progress shown by long steps; none by default.
    virtual std::unique_ptr<platform::ProgressSink> CreateProgress() { return nullptr; }
    // The TIN list and TIN files of the model (the default writes every TIN as a list).
    virtual bool SaveTins(const std::string& path);
    // The TIN step of the save through the histories; the default writes the TIN list.
    virtual bool SaveTinsThroughHistories();
    virtual void ReloadOrthoImage() {}
    virtual void SaveTextureSnapshots() {}
    // False after its own message when a texture was not copied.
    virtual bool CopyTextureImages() { return true; }
    virtual bool SaveOrientationFiles(const std::string& /*folder*/) { return false; }
    virtual std::vector<CModelCloudEntry> GetCloudEntries() const { return {}; }
    virtual void PruneCloudHistories() {}
    virtual bool CopyCloudFiles(int /*cloud*/, const std::string& /*folder*/) { return false; }
    // The ortho image shown in the GL view when the copy of a model folder reaches its
    // tile: written to the path; false when none is shown (the file is copied instead).
    virtual bool WriteDisplayedOrthoImage(int /*tile*/, const std::string& /*path*/) {
        return false;
    }

    // ---- undo and redo (model_undo.cpp)
    // Take TRUE records a step of the kinds given before a change (an empty label is chosen
    // by the kinds); false means the change must be dropped: the kinds stored so far were
    // put back and message 10391 shown. Take FALSE undoes the current step. `cloudMode`
    // goes to the point-cloud snapshot. With undo off nothing is stored and the result is
    // true.
    virtual bool SaveUndoState(bool take, int kinds, const std::string& label, int cloudMode = 0);
    // Steps forward again over the step undone last; false when a kind failed (the kinds
    // redone so far are reverted).
    bool RedoSnapshots();
    // The current step's kinds and label (0 and "" when there is nothing to undo), and
    // those of the step Redo would reach.
    int GetUndoKinds() const;
    std::string GetUndoLabel() const;
    int GetRedoKinds() const;
    std::string GetRedoLabel() const;
    void SetUndoLimit(int limit);
    void DeleteUndoScratchFiles();
    // One kind's step; the result is kUndoDone or one of the failures of model_undo.h.
    // Kinds whose data live in other subsystems (TINs, textures, ortho images, point
    // clouds) override theirs; by default the TINs are stored whole in "tin_tmp/", and
    // textures and ortho images have nothing to store.
    virtual int SnapshotLayers(UndoStep step);
    virtual int SnapshotPoints(UndoStep step);
    virtual int SnapshotTins(UndoStep step);
    virtual int SnapshotTextures(UndoStep step);
    virtual int SnapshotElevationTexts(UndoStep step);
    virtual int SnapshotOrtho(UndoStep step);
    virtual int SnapshotOrientation(UndoStep step);
    // The point clouds' snapshot: flag 1 stores (mode as `cloudMode`), flag 0 restores;
    // Discard with 0 redoes the clouds' last step.
    virtual int StorePointCloudSnapshot(int /*flag*/, int /*mode*/) { return kUndoDone; }
    virtual int DiscardPointCloudSnapshot(int /*flag*/) { return kUndoDone; }
    // Histories of the other subsystems take the limit and are emptied with the rest.
    virtual void SetOtherUndoLimits(int /*limit*/) {}
    virtual void ClearOtherUndoHistories() {}
    // After a load of layers: the current-layer combo box is filled again.
    virtual void RefillLayerCombo() {}
    // The warning of a failed step (string 10391); `withCancel` adds a Cancel button.
    virtual void ShowUndoFailure(bool withCancel);

    // ---- selection by the items' own flags (model_select.cpp)
    // Selects every selectable item the screen and the display switches allow; nothing
    // while the point list is shown.
    int SelectAll();
    void ClearSelection();
    // Selected points, polylines, vertices, elevation texts, TINs, TIN vertices and
    // marked triangles, added up (cloud points are not counted).
    int CountSelected() const;
    // Removes the selected items after an undo step of the selection filter's kinds; the
    // number removed, 0 (nothing changed) when the step could not be stored.
    int DeleteSelected();
    // The undo kinds of a selection filter (0 all data ... 10 camera position).
    static int UndoKindsForFilter(int filter);
    // What the selection reads of the windows around the model: the screen shown (129
    // model, 470 remote, 471 registration, 130 orientation, 131 stereo), the selection
    // filter, whether the point list is shown, the camera-view lock.
    virtual int GetSelectionScreen() const { return 129; }
    virtual int GetSelectionFilter() const { return 0; }
    virtual bool IsPointListShown() const { return false; }
    virtual bool IsEditLocked() const { return false; }
    // Point clouds, the map view's selection outline, texture files and stereo views.
    virtual void ClearCloudSelection() {}
    virtual void SelectAllCloudPoints() {}
    virtual int DeleteSelectedCloudPoints(bool /*keepForUndo*/) { return 0; }
    virtual void ClearSelectionOutline() {}
    virtual void DeleteTextureFile(const std::string& /*tinName*/) {}
    virtual void MarkStereoViewsDirty(bool /*points*/, bool /*polylines*/, bool /*tins*/) {}
    // Every view of the model drawn again after an edit.
    virtual void RedrawViews() {}
    int m_areaClipState = 0;  // 0 none, 1 and 2 while drawn, 3 cancelled

    // ---- the glue between the model and its views (model_glue.cpp)
    // The name a new elevation text takes: the lowest "0", "1", ... no text has.
    std::string NextElevationTextName() const;
    // The elevation-text tool's point: named, stored after an undo step, shown.
    void OnElevationTextPicked(CXYZ point);
    // Every TIN and image thumbnail is drawn from scratch at the next paint.
    void MarkDisplayDirty();
    // The ramp from red through yellow and cyan to blue (768 colours, red in the low byte)
    // that heights are coloured with, the highest red.
    void BuildHeightColourTable();
    std::vector<std::uint32_t> m_heightColours;
    // What Data Information shows: counts of the model's data and the ortho image shown.
    struct COrthoInfo {
        int width = 0, height = 0, bitsPerPixel = 0;
        bool grey = false;
        double xMin = 0, xMax = 0, yMin = 0, yMax = 0, xResolution = 0, yResolution = 0;
    };
    // The ortho image shown; false when none is loaded.
    virtual bool GetDisplayedOrthoInfo(COrthoInfo& /*info*/) const { return false; }
    std::string FormatDataInformation(const std::string& unitName, int coordinateSystem);
    // 1 when the rotation of the three angles (radians) tilts the z axis, else 0.
    static int IsInclined(double omega, double phi, double kappa);

    // ---- the vertex history of the polyline being drawn (model_undo.cpp)
    // Type 0 stores the polyline being drawn before a change, 1 undoes, 2 redoes.
    void ApplyUndoEntry(int type);
    bool CanUndoVertex() const;
    bool CanRedoVertex() const;
    void ClearVertexHistory();
    std::vector<CPolyline> m_vertexHistory;
    int m_vertexHistoryIndex = 0;
    int m_drawnPolyline = -1;  // index of the polyline being drawn

    // ---- paths
    std::string m_modelFolder;  // with a trailing '/'
    std::string m_modelName;
    std::string m_textureFolderName = "texture/";
    std::string m_textureTempFolder;
    std::string m_tempBase;  // with a trailing '/'; "" when it could not be made
    std::string m_tempNameStem;
    std::string m_pointTempFolder;
    std::string m_polylineLayerTempFolder;
    std::string m_elevationTempFolder;
    std::string m_tinTempFolder;
    std::string m_orientationTempFolder;
    std::string m_pointCloudTempFolder;
    std::string m_orthoTempFolder;
    std::string m_scannerFolderName = "scanner/";
    std::string m_orthoFolderName = "OrthoImg/";

    // ---- images, cameras, stereo pairs and orientation
    CDibList m_imageList;  // labels are the master list of the model's images
    std::vector<CCamera> m_cameras;
    std::vector<std::string> m_pairLeftNames;
    std::vector<std::string> m_pairRightNames;
    COrientation m_orientation;
    int m_orientationMethod = 2;
    std::string m_controlPointLayer;
    double m_controlSX = 0.0, m_controlSY = 0.0, m_controlSZ = 0.0;
    std::vector<CLength> m_knownLengths;
    int m_orientationRunState = 0;
    std::array<int, 3> m_orientationOptions{};
    CDibList m_stereoImageList;
    CDibListOrtho m_orthoThumbnails;

    // ---- the layer block
    std::string m_currentLayer;
    std::vector<CLayer> m_layers;
    std::vector<CXYZ> m_points;
    std::vector<CPolyline> m_polylines;
    CTinArray m_tins;
    // Every TIN's change state set to 4 (changed by the current command) or to 2
    // (unchanged), before a command takes its undo snapshot; the number of TINs.
    int SetAllTinsChangeState4();
    int SetAllTinsChangeState2();
    std::vector<CXYZ> m_elevationTexts;
    std::vector<CPolyline> m_sectionPolylines;

    // ---- the current item and the display switches
    int m_currentItemKind = 0, m_currentItemIndex = -1, m_currentVertexIndex = -1;
    int m_pickMode = 0, m_viewState = 0;
    int m_showPoints = 1, m_showPolylines = 1, m_showTextures = 1, m_showOrthoImages = 0,
        m_showGrid = 1, m_showTins = 1, m_showPointNames = 1, m_showAxes = 1,
        m_showElevationTexts = 1, m_showPointClouds = 1, m_showCameraNetwork = 0,
        m_showPanoramicImage = 1;
    int m_tinRendering = 1;
    std::array<int, 3> m_imageDisplaySwitches{1, 1, 1};  // point names, tie points, fiducials
    int m_treeCameraNetwork = 0, m_treePanoramicImage = 1;
    int m_viewSwitch1 = 0, m_viewSwitch2 = 1;
    double m_rotationInterval = 10.0;
    // "Set Point Mark": points marked by a circle, and the mark's size (1 to 30).
    int m_pointMarkCircle = 0, m_pointMarkSize = 20;
    std::array<double, 3> m_viewOrigin{};

    // ---- the model header (archived) and the settings remembered for commands
    int m_unit = 0;
    int m_zenithType = 0;
    int m_stereoImageRange = 1;
    int m_stationObservations = 0;
    int m_polylineToolFlag = 1;
    int m_tinSetting1 = 1, m_tinSetting2 = 0, m_tinSetting3 = 1;
    double m_tinSettingValue = 5.0;
    double m_triangleDeleteAngle = 5.0, m_triangleDeleteLength = 0.0;
    std::array<double, 4> m_contourValues{};
    std::array<int, 4> m_contourFlags{1, 0, 3, 1};
    double m_contourTolerance = 0.0001;
    int m_volumeSetting = 0;
    double m_volumeValue = 0.0;
    int m_matchingMethod = 1;
    int m_templateSizeX = 15, m_templateSizeY = 15;
    int m_searchSizeX = 101, m_searchSizeY = 101;
    double m_varianceThreshold = 1.0;
    int m_matchingFlag = 1;
    std::string m_workName;
    int m_surfaceMeasureMode = 0;
    double m_surfaceMeasureValue = 0.0;
    std::array<int, 5> m_surfaceMeasureFlags{0, 0, 1, 1, 0};
    int m_circleMark = 0, m_markSize = 20;
    CXYZ m_lastVertex;
    int m_lastVertexValid = 0;
    float m_plotHeight = 0.0f;
    int m_stereoScreenState = 0;

    // ---- stations, station models and backups
    CStationList m_stations;
    int m_stationModel = 0;
    int m_childModel = 0;

    // ---- undo
    CHistoryUndoFlag m_undoFlagHistory;
    CHistoryFileEx m_pointHistory;
    CHistoryFileEx m_polylineLayerHistory;
    CHistoryFileEx m_elevationHistory;
    CHistoryFileEx m_orientationHistory;
    CHistoryFileEx m_tinHistory;  // the TINs stored whole (the default TIN snapshot)
    int m_tinDisplay = 1;         // 0 while TINs are being loaded
    int m_undoOff = 0;
    int m_undoLimit = 5;
    int m_divideMode = 0, m_moveVertexState = 1;

    int m_changedSinceBackup = 0;
    std::string m_backupFolder;

private:
    void ReadModelHeader(platform::Archive& ar, int version);
    void ReadLegacyCameras(platform::Archive& ar);
    // `report`: a file that cannot be read is shown; otherwise it fails silently.
    bool LoadQxwThumbnail(const std::string& imagePath, CDib& thumbnail, bool report = true);
    void MakeTempTree();
    // One kind of the save through the histories: the model file D takes the data as they
    // are; when the current entry is not D's, the state D held moves into the current
    // entry's file (named in `snapshot`) and the history's marker follows. False when a
    // file cannot be written.
    bool SaveThroughHistory(CHistoryFileEx& history, bool (CModelData::*write)(const std::string&),
                            std::string& snapshot);
    bool WriteShape(const std::string& path);
    bool WritePoints(const std::string& path);
    bool WriteElevations(const std::string& path);
    // One kind kept as files of a history: the store and load of its snapshot routine.
    using SnapshotWriter = bool (CModelData::*)(const std::string&);
    using SnapshotLoader = int (CModelData::*)(const std::string&);
    int SnapshotFiles(CHistoryFileEx& history, UndoStep step, bool folderEntries,
                      SnapshotWriter write, SnapshotLoader load);
    int LoadShape(const std::string& path);
    int LoadPoints(const std::string& path);
    int LoadElevations(const std::string& path);
    bool WriteOrientation(const std::string& folder);
    int LoadOrientation(const std::string& folder);
    bool WriteTinSnapshot(const std::string& path);
    int LoadTinSnapshot(const std::string& path);
    // The histories as a Take found them, while the step's other kinds may still fail;
    // the entries dropped at the limit are deleted once the step stands.
    struct PendingTake {
        CHistoryFileEx* history;
        CHistoryFileEx before;
        std::string dropped;
    };
    std::vector<PendingTake> m_pendingTakes;

    CModelSettings m_settings;
};

// Exchanges a document file and a snapshot file: afterwards the keep name (the document
// file when empty) holds what the snapshot held and the snapshot holds the document. False
// when the document file is missing or a step fails; a failed exchange is undone, so both
// files are as they were.
// Every marker of the history other than its current entry takes the path (a copy of the
// document's saved state), for a document that moves elsewhere.
void ReplaceHistoryDocumentEntries(CHistoryFileEx& history, const std::string& path);

// What an open found of a save of the folder that did not finish (the program was killed).
enum class InterruptedSave { kNone, kRestored, kCleaned };
// Puts the model folder back as its last complete save left it when a save was cut off
// before it was complete, and removes what such a save left behind (its kept files, the
// side files of its writers); message 10780 (restored) or 10781 (only removed) names the
// folder.
InterruptedSave RecoverInterruptedSave(const std::string& folder);
inline constexpr unsigned kIdsSaveInterruptedRestored = 10780;
inline constexpr unsigned kIdsSaveInterruptedCleaned = 10781;

bool SwapFiles(const std::string& documentFile, const std::string& snapshotFile,
               const std::string& keepName);
