// Registration of other models into the open one, without windows: which models the
// registered list adds and takes off, the stations they become, the tie points and the
// occupation and backsight that find their transformations through the model chain, the
// merge of a source model's data under its station, the removal of a registered model and
// the report file "RegistrationResult.txt".
//
// A source model is read whole before anything of the open model changes, so a model that
// cannot be read stops the registration with the open model as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/image.h"
#include "orientation/elements/model_adjust.h"
#include "orientation/elements/model_space.h"
#include "platform/base/strings.h"
#include "workspace/length.h"

class CDibList;
class CModelData;
class CStation;
class CStationList;

namespace registration_text {
inline constexpr unsigned kFailedToCalculate = 10405;  // "Failed to calculate parameters."
inline constexpr unsigned kRegisterThese = 10407;
inline constexpr unsigned kModelsRegistered = 10408;  // "%d models have been registered."
inline constexpr unsigned kModelsRemoved = 10409;     // "%d models have been removed."
inline constexpr unsigned kNoValidModel = 10421;
inline constexpr unsigned kUndoWillBeCleared = 10456;
inline constexpr unsigned kCannotReadModel = 10028;  // "'%s'\nFailed to read file."
inline constexpr unsigned kResultsTitle = 17463;     // "Registration Results"
inline constexpr unsigned kAzimuthError = 10435;
inline constexpr unsigned kOccupiedIncorrect = 10436;
inline constexpr unsigned kHeightIncorrect = 10437;
inline constexpr unsigned kAzimuthIncorrect = 10438;
inline constexpr unsigned kInvalidValue = 9006;
inline constexpr platform::StringEntry kTexts[] = {
    {kFailedToCalculate, "Failed to calculate parameters."},
    {kRegisterThese, "Do you wish to register these models?"},
    {kModelsRegistered, "%d models have been registered."},
    {kModelsRemoved, "%d models have been removed."},
    {kNoValidModel, "There is no valid model to be registered."},
    {kUndoWillBeCleared, "Undo history will be cleared.\nDo you continue processing?"},
    {kCannotReadModel, "'%s'\nFailed to read file."},
    {kResultsTitle, "Registration Results"},
    {kAzimuthError, "Error"},
    {kOccupiedIncorrect, "Model '%s' : Occupied point coordinates are incorrect."},
    {kHeightIncorrect, "Model '%s' : Instrument height is incorrect."},
    {kAzimuthIncorrect, "Model '%s' : Azimuth angle is incorrect."},
    {kInvalidValue, "Invalid value is set up."},
};
}  // namespace registration_text

// The constraint methods a model record is found by.
inline constexpr int kRegistrationDefault = 0;
inline constexpr int kRegistrationOccBs = 1;
inline constexpr int kRegistrationTiePoints = 2;

// The labels of the report and the result pages; "Unknown" for other values.
std::string ConstraintMethodLabel(int method);
std::string TransformationMethodLabel(int method);

// The model paths of the registered stations (ids 1 and up with a model path), made
// absolute against the model folder, in id order.
std::vector<std::string> RegisteredModelPaths(CModelData& model);
// Both outputs emptied, then: the registered models whose path the list lacks (to remove)
// and the list's entries that no station holds (to add, absolute), paths compared
// ignoring case.
void CompareRegisteredModels(CModelData& model, const std::vector<std::string>& list,
                             std::vector<std::string>& add, std::vector<std::string>& remove);
// The named points of the layer (case-sensitive) in array order. 0 after message 10050 for
// the first two of the same name (the points stay collected), else 1.
int CollectLayerPoints(const std::vector<CXYZ>& points, const std::string& layer,
                       std::vector<CXYZ>& out);
// The name a new station takes: the title, or, when a station of ids 1 and up has it,
// title_1, title_2, ...
std::string UniqueStationName(CStationList& stations, const std::string& title);
// The backsight angle of an occupation: the azimuth of the backsight point from the
// occupied point in degrees clockwise from +Y, in [0, 360), when both points are named and
// lie 1e-4 or more apart in plan; `given` otherwise.
double BacksightAzimuth(const CXYZ& occupied, const CXYZ& backsight, double given);
// The azimuth of the plan direction (dx, dy) in degrees clockwise from +Y, in [0, 360);
// false for no direction.
bool PlanAzimuth(double dx, double dy, double& degrees);

// The station of a solved record: name, path (stored relative), points, angle, the
// transformation and its matrix, the type from the constraint method.
void ModelRecordToStation(CModelData& model, const CMdlSpace& record, CStation& station);
// The record of a station (solved) for the result pages.
void StationToModelRecord(const CStation& station, CMdlSpace& record);

// A free name for a merged camera: the name, else name.1, name.2, ...
std::string MergedCameraName(const std::vector<CCamera>& cameras, const std::string& name);
// A free title for a merged image among the image list's file titles (ignoring case).
std::string MergedImageTitle(const CDibList& images, const std::string& title);
// A free title for a merged cloud file: the title, counted up (IncrementName) while one of
// the taken titles has it (case-sensitive).
std::string MergedCloudTitle(const std::vector<std::string>& taken, const std::string& title);

// Everything of a source model the merge takes, read from its folder before the open
// model changes.
struct CRegistrationSource {
    CRegistrationSource();
    ~CRegistrationSource();
    CRegistrationSource(CRegistrationSource&&) noexcept;
    CRegistrationSource& operator=(CRegistrationSource&&) noexcept;

    struct Image {
        std::string cameraName;
        std::string file;   // the image file, absolute; empty when it does not exist
        std::string title;  // as listed
        CImage record;
        bool hasPoints = false, hasOrientation = false;
    };
    struct Cloud {
        std::string file;  // absolute
        std::string layer;
        int station = 0;  // as listed; the new station's id once merged
        int flag = 0;
        int record = -1;  // the committed record that brought it in
    };
    std::string path;    // the model file
    std::string folder;  // with '/'
    std::string title;
    // The source's lists, layers, points, polylines, elevation points, TINs, lengths and
    // thumbnails as the model reads them.
    std::unique_ptr<CModelData> data;
    std::vector<Image> images;
    std::vector<Cloud> clouds;
};
// Reads the source model's lists and files. False, with `failed` the file that could not
// be read, when a file the model has does not read; missing files are simply empty.
bool ReadRegistrationSource(const std::string& modelPath, CRegistrationSource& source,
                            std::string& failed);

// Merges the source under the station of `stationId` (layers prefixed by its name and
// "_", items tagged by the id); with `transform` the solved record moves the data (points
// named like the occupied or backsight point of either record stay). Images, textures and
// cloud files are copied into the model folder under free names. The merged clouds are
// returned for the caller's cloud set. False for an unsolved record with `transform`.
bool MergeRegistrationSource(CModelData& model, const CRegistrationSource& source, int stationId,
                             bool transform, const CMdlSpace& sourceRecord, const CMdlSpace& record,
                             const CXYZ& offset, std::vector<CRegistrationSource::Cloud>* clouds);

// What a run registered and removed.
struct CRegistrationCounts {
    int added = 0;
    int removed = 0;
};
// The end of every run: reads each record's source model first (a source that does not read
// shows 10028 with its file and leaves the model as it was: false); then removes the models
// of `remove`, and for each record adds its station under a unique name (with
// `prefixStationLayers` the station's point layers take the name and "_") and merges the
// source. The current station is the last one added, or the default station.
bool CommitRegistration(CModelData& model, const std::vector<std::string>& remove,
                        const std::vector<CMdlSpace>& sourceRecords,
                        const std::vector<CMdlSpace>& records, bool transform, const CXYZ& offset,
                        bool prefixStationLayers, CRegistrationCounts& counts,
                        std::vector<CRegistrationSource::Cloud>* clouds);
// The run without transformation after the registration dialog's list.
bool RegisterModelsWithoutTransformation(CModelData& model, const std::vector<std::string>& list,
                                         CRegistrationCounts& counts,
                                         std::vector<CRegistrationSource::Cloud>* clouds);
// "%d models have been registered." and "%d models have been removed." on two lines.
std::string RegistrationCompletionText(const CRegistrationCounts& counts);

// The tie-point run's chain: the model's tie points as control, one record per source
// model with its tie points (constraint 2, rigid). The records that could not join the
// chain (empty or taken titles) are left out.
void BuildTiePointChain(const std::vector<CXYZ>& controlTiePoints,
                        const std::vector<std::string>& modelPaths,
                        const std::vector<std::vector<CXYZ>>& modelTiePoints, CModelChain& chain);
// Successive registration, then the block adjustment. False when nothing was oriented or
// the adjustment failed.
bool SolveTiePointChain(CModelChain& chain);
// The occupation of a source model: occupied and backsight points (mark 1 when named),
// instrument height and backsight angle of station 1 of its station list, the angle taken
// from the points when they lie apart. False, the record as it was, without that station.
bool ReadSourceOccupation(const std::string& modelPath, CMdlSpace& record);
// The OCC/BS run's chain: every point of the model as control, one record per source model
// (constraint 1, KXYZ) with the occupation read from its station list, or (0, 0, 0) and a
// backsight (0, 1, 0) at angle 0 without one. Records whose title is empty or taken are left
// out.
void BuildOccBsChain(const std::vector<CXYZ>& modelPoints,
                     const std::vector<std::string>& modelPaths, CModelChain& chain);
// The OCC/BS run's computation on the chain's records. False without models.
bool SolveOccupationBacksight(CModelChain& chain);
// The solved records of a chain with their source-side records, in chain order. The
// occupied and backsight points of an occupation come back into the model's coordinates
// (the computation held them reduced by the chain's offset).
void SolvedChainRecords(const CModelChain& chain, std::vector<CMdlSpace>& records,
                        std::vector<CMdlSpace>& sourceRecords);
// Applies a solved record to a point: s R (p - C) + T + offset; false, p unchanged, when
// not solved.
bool TransformByRecord(const CMdlSpace& record, const CXYZ& offset, CXYZ& p);

// "RegistrationResult.txt" of the chain at `path`; false when it cannot be written.
bool WriteRegistrationResult(CModelChain& chain, const std::string& modelName,
                             const std::string& unit, const std::string& path);

// The rows of the Transformation page, one a model of the chain: the name, then for a
// solved model omega, phi and kappa in degrees and the position (translation less the
// centre, plus the chain's offset), "%10.4lf" each; X and Y exchanged in surveying order.
std::vector<std::vector<std::string>> RegistrationTransformRows(const CModelChain& chain,
                                                                bool surveying);
// The model rows of the Tie Points page: the name, then for a solved model the count of
// valid tie points and their RMS per axis, and likewise for the control points ("%10.4lf",
// empty RMS without valid points); X and Y exchanged in surveying order.
std::vector<std::vector<std::string>> RegistrationTieRows(CModelChain& chain, bool surveying);
// The point rows of one solved model: the name, the tie residual and the control residual
// (empty where not valid). None unless both lists are equally long and not empty.
std::vector<std::vector<std::string>> RegistrationTiePointRows(CModelChain& chain, int model,
                                                               bool surveying);
// The chain of the Registration Results: a solved record per station of ids 1 and up.
void StationsToChain(CStationList& stations, CModelChain& chain);

// Removes what the station of that model path brought (points, polylines, elevation points,
// TINs, images with their pairs and emptied cameras, ortho tiles) and the station; files
// stay. Then drops layers after the first that nothing uses. Returns the number of paths.
int RemoveRegisteredModels(CModelData& model, const std::vector<std::string>& paths);
