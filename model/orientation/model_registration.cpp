// Registration of other models into the open one without windows: the registered list
// against the stations, the chains of the computing runs, the merge of a source model
// under its station, the removal of registered models and the report file.
#include "model/orientation/model_registration.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/geometry/point_name.h"
#include "exchange/station/station.h"
#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "model/orientation/image_commands.h"
#include "model/orientation/orientation_texts.h"
#include "model/orientation/report_text.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

namespace {

// Degrees per radian: multiplying by it turns radians into degrees, both for atan results in
// PlanAzimuth and for the report angles in Degrees.
constexpr double kRegDegrees = 180.0 / 3.141592653589793;

std::string RegText(unsigned id) {
    return platform::LoadString(id, registration_text::kTexts);
}

// The stem drops the last extension and keeps earlier dots: "a/photo.1.jpg" gives "photo.1".
// Merged images and cameras take such dotted counters, so the title must survive them.
std::string RegFileTitle(const std::string& path) {
    return std::filesystem::path(platform::ForwardSlashes(path)).stem().string();
}

// Returned without its dot, in the case the file has: "scan.LAS" gives "LAS". A name without an
// extension gives an empty string, so a caller that adds the dot itself has to test for that.
std::string RegExtension(const std::string& path) {
    std::string e = std::filesystem::path(platform::ForwardSlashes(path)).extension().string();
    return e.empty() ? e : e.substr(1);
}

// The result ends in a slash, so callers append a file name directly: "a/b.x" gives "a/". A bare
// file name gives "./", which keeps the folder from being empty.
std::string RegFolder(const std::string& path) {
    const std::string p = platform::ForwardSlashes(path);
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

// A TIN's name without a folder; its number ("ST_0.0001") is part of it, not an extension.
std::string RegTinName(const std::string& name) {
    return std::filesystem::path(platform::ForwardSlashes(name)).filename().string();
}

// Whether a file that exists can be opened for reading.
bool RegReadable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// A copy onto the file itself is refused by CopyFile and leaves it as it is; a failed copy
// keeps the old file rather than removing it first, and is told with the file and the cause.
bool RegCopy(const std::string& from, const std::string& to) {
    platform::FileException error(platform::FileException::Cause::None, {});
    // EINVAL is the mark of a copy onto itself and counts as success, because the wanted content
    // is already in place. Any other failure is shown to the user and returned as false, so
    // callers need no message of their own.
    if (platform::CopyFile(from, to, false, &error) || error.os_error() == EINVAL)
        return true;
    platform::ReportError(error);
    return false;
}

// A source model read into a model of its own: its folder and name set, the lists read as
// the open model reads them, nothing written back into its folder.
class RegSourceModel : public CModelData {
public:
    RegSourceModel(const CModelSettings& settings, const std::string& folder,
                   const std::string& title)
        : CModelData(settings) {
        // ModelFilePath builds the names of the lists from the model's folder and name, so both
        // must be set before Read is called.
        m_modelFolder = folder;
        m_modelName = title;
    }

    // False with the failing file.
    bool Read(std::string& failed) {
        // A list that does not read stops the registration; a data file that opens but
        // does not read (as an empty one: "0" points) holds nothing, as the model's own
        // open takes it.
        auto tolerated = [&](const std::string& path) {
            // Looks at the file again after its reader has failed: if it opens, the failure is
            // taken as an empty list and reading goes on. Only a file that cannot be opened is put
            // into failed.
            if (RegReadable(path))
                return true;
            failed = path;
            return false;
        };
        // Has the same shape as tolerated but answers false for whatever path it gets. In the
        // conditions below its negation is therefore true, so a failed read stores the path and
        // then leaves with false.
        auto listFailed = [&](const std::string& path) {
            failed = path;
            return false;
        };
        const std::string cameras = ModelFilePath(".cameralist");
        // A list that does not exist is no failure: the IsFile test ends the condition first and
        // the member stays empty. The same test guards each list below.
        if (platform::IsFile(cameras) && !ReadCameraList(cameras, m_cameras) &&
            !listFailed(cameras))
            return false;
        const std::string pairs = ModelFilePath(".pairlist");
        if (platform::IsFile(pairs) &&
            !ReadStereoPairList(pairs, m_pairLeftNames, m_pairRightNames) && !listFailed(pairs))
            return false;
        const std::string thumbnails = ModelFilePath(".thumbnail");
        if (platform::IsFile(thumbnails) && !m_imageList.LoadFromFile(thumbnails) &&
            !listFailed(thumbnails))
            return false;
        // The layer reader starts from empty containers with layer "0" already there, so nothing
        // from the construction of the model mixes with the file's content.
        m_layers.clear();
        m_points.clear();
        m_polylines.clear();
        EnsureLayer("0");
        const std::string shape = ModelFilePath(".shape");
        // An unreadable file is tested before the reader runs, so both kinds of failure reach
        // tolerated, which then tells them apart: unreadable stops the source, unparsable does
        // not.
        if (platform::IsFile(shape) &&
            (!RegReadable(shape) || !ReadLayerDataFile(shape, false, true, false)) &&
            !tolerated(shape))
            return false;
        // Points that the shape file may have brought in are dropped here. The source's points
        // come from its point file alone; without this clear they could be merged twice.
        m_points.clear();
        const std::string points = ModelFilePath(".point");
        if (platform::IsFile(points) && !ReadCsvPointList(points, m_points)) {
            // A reader that fails halfway can leave some entries behind. Clearing makes a
            // tolerated failure mean no points at all rather than a part of them.
            m_points.clear();
            if (!tolerated(points))
                return false;
        }
        const std::string elevations = ModelFilePath(".elevation");
        if (platform::IsFile(elevations) && !ReadPointTextFile(elevations, m_elevationTexts)) {
            m_elevationTexts.clear();
            if (!tolerated(elevations))
                return false;
        }
        const std::string tins = ModelFilePath(".tinlist");
        if (platform::IsFile(tins) && !LoadTins(tins, false, false, true, false) &&
            !tolerated(tins))
            return false;
        const std::string lengths = ModelFilePath(".length");
        if (platform::IsFile(lengths) && !ReadLengthList(lengths, m_knownLengths)) {
            m_knownLengths.clear();
            if (!tolerated(lengths))
                return false;
        }
        return true;
    }
};

}  // namespace

// These are defaulted here, where model_data.h is included, because destroying or replacing the
// model that a source owns through data needs its complete type.
CRegistrationSource::CRegistrationSource() = default;
CRegistrationSource::~CRegistrationSource() = default;
CRegistrationSource::CRegistrationSource(CRegistrationSource&&) noexcept = default;
CRegistrationSource& CRegistrationSource::operator=(CRegistrationSource&&) noexcept = default;

// Takes the constraint number of a CMdlSpace for the report. A number outside 0 to 2 gives
// "Unknown" instead of failing, so the report is written even for a value it has no name for.
std::string ConstraintMethodLabel(int method) {
    switch (method) {
        case 0:
            return "Default";
        case 1:
            return "Occupation and Backsight";
        case 2:
            return "Tie Points";
        default:
            return "Unknown";
    }
}

// Takes the kind of a CMdlSpace. The letters list the free parameters: S the scale, W, P and K the
// three angles, X, Y and Z the shifts. SWPKXYZ thus has 7 parameters and KXYZ has 4.
std::string TransformationMethodLabel(int method) {
    switch (method) {
        case 0:
            return "Default";
        case 1:
            return "SWPKXYZ (1 scale, 3 angles and 3 translations)";
        case 2:
            return "WPKXYZ (3 angles and 3 translations)";
        case 3:
            return "SKXYZ (1 scale, 1 angle and 3 translations)";
        case 4:
            return "KXYZ (1 angle and 3 translations)";
        default:
            return "Unknown";
    }
}

// ---------------------------------------------------------------- the list and the stations

namespace {

// Visits the registered stations (ids 1 and up with a model path) in id order.
template <typename F>
void ForEachRegistered(CStationList& stations, F&& f) {
    // Starts at 1, so station 0 is never visited; ids without a station or without a model path
    // are passed over. The callback gets the station itself by reference and must not delete
    // stations, since the loop goes on through the same id map.
    for (int id = 1; id < static_cast<int>(stations.idMap.size()); ++id) {
        CStation* s = stations.GetStation(id);
        if (s && !s->modelPath.empty())
            f(id, *s);
    }
}

// Stations hold paths relative to the model folder while lists from a caller may hold absolute
// ones. Both sides go through here before a comparison, or the same file would look like two.
std::string RegAbsolute(CModelData& model, const std::string& path) {
    std::string out;
    model.MakeAbsoluteInModelFolder(platform::ForwardSlashes(path), out);
    return out;
}

// Case is ignored, so "A/B.mdl" and "a/b.mdl" count as one model. RemoveRegisteredModel also uses
// this for image titles.
bool RegContainsNoCase(const std::vector<std::string>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& p) { return platform::EqualsNoCase(p, path); });
}

}  // namespace

// The paths come in order of station id and in absolute form, ready for CompareRegisteredModels
// and for RemoveRegisteredModels, which matches against the same form.
std::vector<std::string> RegisteredModelPaths(CModelData& model) {
    std::vector<std::string> out;
    ForEachRegistered(model.m_stations,
                      [&](int, CStation& s) { out.push_back(RegAbsolute(model, s.modelPath)); });
    return out;
}

// The list is the complete wanted state, not an addition. With A and B registered and a list of B
// and C, remove becomes A and add becomes C; an empty list puts every registered model into
// remove. A path listed twice is added once. Both output vectors are cleared first.
void CompareRegisteredModels(CModelData& model, const std::vector<std::string>& list,
                             std::vector<std::string>& add, std::vector<std::string>& remove) {
    add.clear();
    remove.clear();
    std::vector<std::string> wanted;
    for (const std::string& p : list)
        wanted.push_back(RegAbsolute(model, p));
    const std::vector<std::string> registered = RegisteredModelPaths(model);
    for (const std::string& p : registered)
        if (!RegContainsNoCase(wanted, p))
            remove.push_back(p);
    for (const std::string& p : wanted)
        if (!RegContainsNoCase(registered, p) && !RegContainsNoCase(add, p))
            add.push_back(p);
}

// Appends the named points of one layer to out without clearing it, so names that were there
// before take part in the duplicate test too. Returns 1 when each name is unique. At the first
// name found twice it shows a message and returns 0, with out still filled, so a caller must check
// the result before using the points.
int CollectLayerPoints(const std::vector<CXYZ>& points, const std::string& layer,
                       std::vector<CXYZ>& out) {
    for (const CXYZ& p : points)
        if (!p.name.empty() && p.layer == layer)
            out.push_back(p);
    // Each pair is compared once, which takes n(n-1)/2 comparisons: 4 points need 6, 1000 points
    // about half a million.
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = i + 1; j < out.size(); ++j)
            if (out[i].name == out[j].name) {
                platform::ShowMessage(platform::FillMessage(
                    platform::LoadString(model_orientation_text::kPointExistsInLayer,
                                         model_orientation_text::kTexts),
                    {out[i].name, out[i].layer}));
                return 0;
            }
    return 1;
}

// A title that no station has is used as it is; otherwise "_1" is appended and counted up by
// IncrementName. The name matters beyond the station, because MergeRegistrationSource builds the
// layer prefix of all merged items from it.
std::string UniqueStationName(CStationList& stations, const std::string& title) {
    std::string name = title;
    if (!stations.FindByName(name))
        return name;
    name += "_1";
    while (stations.FindByName(name)) {
        // IncrementName can hand back the same name when it cannot count further. The loop ends
        // then, as it would otherwise never finish.
        const std::string next = IncrementName(name);
        if (next == name)
            break;
        name = next;
    }
    return name;
}

// Computes the azimuth from the two points when both have names, and falls back on the given angle
// when a name is empty or the points lie less than 0.0001 apart in plan. At such a distance the
// direction would be mostly rounding noise.
double BacksightAzimuth(const CXYZ& occupied, const CXYZ& backsight, double given) {
    if (occupied.name.empty() || backsight.name.empty())
        return given;
    const double dx = backsight.x - occupied.x, dy = backsight.y - occupied.y;
    double a = given;
    if (std::hypot(dx, dy) < 1e-4 || !PlanAzimuth(dx, dy, a))
        return given;
    return a;
}

// Gives the angle clockwise from the positive y axis, in degrees from 0 up to but not including
// 360. For a zero vector it returns false and leaves degrees untouched, which BacksightAzimuth
// relies on.
bool PlanAzimuth(double dx, double dy, double& degrees) {
    if (dx == 0.0 && dy == 0.0)
        return false;
    double a;
    // atan(dx / dy) cannot take a zero dy, so the two directions along the x axis are set
    // directly.
    if (dy == 0.0)
        a = dx > 0.0 ? 90.0 : 270.0;
    else {
        // atan sees only the ratio, so the signs pick the quadrant. (1, 1) gives 45; (1, -1) gives
        // -45 + 180 = 135; (-1, -1) gives 45 + 180 = 225; (-1, 1) gives -45 + 360 = 315.
        a = std::atan(dx / dy) * kRegDegrees;
        if (dy < 0.0)
            a += 180.0;
        else if (dx < 0.0)
            a += 360.0;
    }
    // A tiny negative dx with a positive dy gives an angle just below zero, and adding 360 can
    // round to exactly 360. The remainder turns that into 0 and keeps the range half open.
    a = std::fmod(a, 360.0);
    if (a < 0.0)
        a += 360.0;
    degrees = a;
    return true;
}

// The station is reset first, so nothing of its former content survives. The angles are derived
// again from the rotation matrix and not taken from record.angles, so matrix and angles agree.
// BuildTransform comes after scale, rotation and translation because it works from them;
// CommitRegistration calls it once more after changing the translation.
void ModelRecordToStation(CModelData& model, const CMdlSpace& record, CStation& station) {
    station = CStation();
    station.name = record.name;
    model.MakeRelativeToModelFolder(record.path, station.modelPath);
    station.occupiedPoint = record.stationPoint;
    station.backsightPoint = record.backsightPoint;
    station.instrumentOffsetPoint = record.instrumentOffset;
    station.backsightAngle = record.backsightAngle;
    station.scale = record.scale;
    station.rotation = record.rotation;
    station.rotationAngles = CWPK();
    record.rotation.ToAngles(kRotXYZ, station.rotationAngles);
    station.translation = record.translation;
    station.BuildTransform();
    // Types 1 and 2 stand for the occupation and backsight constraint and for tie points, 0 for
    // everything else. StationToModelRecord maps them back, so the two functions must be changed
    // together.
    station.type = record.constraint == kRegistrationOccBs       ? 1
                   : record.constraint == kRegistrationTiePoints ? 2
                                                                 : 0;
}

// The reverse of ModelRecordToStation, with one difference: the path is handed over as the station
// holds it, that is, relative to the model folder when ModelRecordToStation stored it.
void StationToModelRecord(const CStation& station, CMdlSpace& record) {
    record.Reset();
    record.name = station.name;
    record.path = station.modelPath;
    record.stationPoint = station.occupiedPoint;
    record.backsightPoint = station.backsightPoint;
    record.instrumentOffset = station.instrumentOffsetPoint;
    record.backsightAngle = station.backsightAngle;
    record.scale = station.scale;
    record.angles = station.rotationAngles;
    record.rotation = station.rotation;
    // For a rotation matrix the transpose is the inverse, so no general inversion is needed. This
    // holds as long as the scale is kept apart from the matrix, as it is here.
    record.inverseRotation = station.rotation;
    record.inverseRotation.Transpose();
    record.translation = station.translation;
    record.constraint = station.type == 1   ? kRegistrationOccBs
                        : station.type == 2 ? kRegistrationTiePoints
                                            : kRegistrationDefault;
    record.kind = station.type == 1   ? CMdlSpace::kLevelRigid
                  : station.type == 2 ? CMdlSpace::kRigid
                                      : 0;
    // A station's parameters are taken as solved. The row and report functions show nothing but
    // the name for a record whose oriented is not above 0.
    record.oriented = 1;
}

// ---------------------------------------------------------------- names of merged items

std::string MergedCameraName(const std::vector<CCamera>& cameras, const std::string& name) {
    // The comparison is exact, so "Cam" and "cam" are two free names here, unlike the image titles
    // below, which are looked up without regard to case.
    auto taken = [&](const std::string& n) {
        return std::any_of(cameras.begin(), cameras.end(),
                           [&](const CCamera& c) { return c.name == n; });
    };
    std::string out = name;
    // The counter is always appended to the original name, not to the previous try: with "cam" and
    // "cam.1" taken the result is "cam.2" and not "cam.1.1".
    for (int counter = 1; taken(out); ++counter)
        out = name + "." + std::to_string(counter);
    return out;
}

std::string MergedImageTitle(const CDibList& images, const std::string& title) {
    std::string out = title;
    // Counts like MergedCameraName. The image file later gets its extension behind the counter:
    // title "photo" in use leads to "photo.1" and to a file such as "photo.1.jpg".
    for (int counter = 1; images.FindByFileNameNoCase(out) >= 0; ++counter)
        out = title + "." + std::to_string(counter);
    return out;
}

std::string MergedCloudTitle(const std::vector<std::string>& taken, const std::string& title) {
    std::string out = title;
    while (std::find(taken.begin(), taken.end(), out) != taken.end()) {
        std::string next = IncrementName(out);
        // A title ending in a number too long to count up (a scanner's date and time) goes
        // on with a number of its own, so that a taken file is never the target.
        if (next == out)
            next = out + "_1";
        out = next;
    }
    return out;
}

// ---------------------------------------------------------------- reading a source

bool ReadRegistrationSource(const std::string& modelPath, CRegistrationSource& source,
                            std::string& failed) {
    // The source is emptied first and its data is set as the very last step. A source that failed
    // or was never read therefore has no data, and MergeRegistrationSource refuses it on that
    // ground.
    source = CRegistrationSource();
    source.path = platform::ForwardSlashes(modelPath);
    source.folder = RegFolder(source.path);
    source.title = RegFileTitle(source.path);
    failed.clear();
    if (!platform::IsDirectory(source.folder)) {
        failed = source.folder;
        return false;
    }
    auto model = std::make_unique<RegSourceModel>(CModelSettings{}, source.folder, source.title);
    if (!model->Read(failed))
        return false;
    const std::string imageList = model->ModelFilePath(".imagelist");
    std::vector<std::string> cameraNames, imageNames;
    if (platform::IsFile(imageList) && !ReadImageList(imageList, cameraNames, imageNames)) {
        failed = imageList;
        return false;
    }
    // A camera name and an image name at the same position belong together. If the two lists
    // differ in length, the surplus entries of the longer one are left out.
    for (size_t i = 0; i < cameraNames.size() && i < imageNames.size(); ++i) {
        CRegistrationSource::Image image;
        image.cameraName = cameraNames[i];
        image.title = RegFileTitle(imageNames[i]);
        // The point and orientation files are sought beside the model under the image's title.
        // Either may be missing, which leaves its flag unset; one that exists but does not read
        // fails the whole source and is named in failed.
        const std::string swc = source.folder + image.title + ".swc";
        const std::string ext = source.folder + image.title + ".ext";
        if (platform::IsFile(swc)) {
            if (!image.record.ReadPointFile(swc)) {
                failed = swc;
                return false;
            }
            image.hasPoints = true;
        }
        if (platform::IsFile(ext)) {
            if (!image.record.ReadExtFile(ext)) {
                failed = ext;
                return false;
            }
            image.hasOrientation = true;
        }
        // The image file as its records name it, resolved against the source folder.
        std::string named = image.record.fileName.empty() ? imageNames[i] : image.record.fileName;
        named = platform::ForwardSlashes(named);
        // A name with a leading slash is taken as it stands, others are joined to the source
        // folder. If that file is missing, the bare file name is tried there: "images/a.jpg" in
        // "/m/" is sought as "/m/images/a.jpg", then as "/m/a.jpg".
        std::string file = (!named.empty() && named.front() == '/') ? named : source.folder + named;
        if (!platform::IsFile(file))
            file = source.folder + std::filesystem::path(named).filename().string();
        // When neither place has the file, image.file stays empty but the image is still listed.
        // The merge then skips it while keeping its place in the title lists.
        if (platform::IsFile(file))
            image.file = file;
        source.images.push_back(std::move(image));
    }
    const std::string clouds = model->ModelFilePath(".cloudlist");
    if (platform::IsFile(clouds)) {
        std::vector<std::string> names, layers;
        std::vector<int> steps, flags;
        if (!ReadPtCldListFile(clouds, names, layers, steps, flags)) {
            failed = clouds;
            return false;
        }
        // The names decide how many clouds there are. Missing layers, steps or flags become an
        // empty text or 0. Whether the cloud file exists is not tested here; the merge finds that
        // out when it copies.
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string n = platform::ForwardSlashes(names[i]);
            source.clouds.push_back({(!n.empty() && n.front() == '/') ? n : source.folder + n,
                                     i < layers.size() ? layers[i] : std::string(),
                                     i < steps.size() ? steps[i] : 0,
                                     i < flags.size() ? flags[i] : 0});
        }
    }
    source.data = std::move(model);
    return true;
}

// ---------------------------------------------------------------- merging a source

bool TransformByRecord(const CMdlSpace& record, const CXYZ& offset, CXYZ& p) {
    // The result goes into a separate point, so p keeps its coordinates when the record cannot
    // transform. The offset is added after the transformation: a point that the record takes to x
    // = 12.5 with an offset of 500000 ends at 500012.5.
    CXYZ g;
    if (!record.ModelToGround(p, g))
        return false;
    p.Set(g.x + offset.x, g.y + offset.y, g.z + offset.z);
    return true;
}

namespace {

// Vertices and TIN points are CXYZ0 while the transformation takes a CXYZ, so the coordinates go
// through a temporary point. A failed transformation leaves the original point unchanged.
void RegTransform0(const CMdlSpace& record, const CXYZ& offset, CXYZ0& p) {
    CXYZ q;
    q.Set(p.x, p.y, p.z);
    if (TransformByRecord(record, offset, q))
        p.Set(q.x, q.y, q.z);
}

// Identity means the same name in the same layer; coordinates are not compared. An unnamed station
// point matches nothing, which keeps it from pairing with the unnamed points of a model.
bool RegSamePoint(const CXYZ& p, const CXYZ& station) {
    return !station.name.empty() && p.name == station.name && p.layer == station.layer;
}

void RegEnsureLayer(CModelData& model, const std::string& name) {
    model.EnsureLayer(name);
}

// The orientation of an image carried by a solved record: M R', the centre moved, the time
// stamp now.
void RegTransformImage(const CMdlSpace& record, const CXYZ& offset, CImage& image) {
    if (record.oriented <= 0)
        return;
    CRot m = image.rotation;
    CRot rt = record.rotation;
    rt.Transpose();
    CRot out;
    // With M the image's rotation and R the record's, the new one is M times R transposed: the
    // transposed matrix takes moved coordinates back to the source's axes before M applies as
    // before. The angles are then derived from the product so that the two descriptions agree.
    m.Multiply(rt, out);
    image.rotation = out;
    image.angles = CWPK();
    image.rotation.ToAngles(kRotXYZ, image.angles);
    CXYZ c = image.center;
    if (TransformByRecord(record, offset, c))
        image.center.Set(c.x, c.y, c.z);
    image.timeStamp = static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

// Copies everything of one read source into the open model and leaves the source unchanged. The
// station must already exist, because its name gives the layer prefix and its id tags the items
// for a later removal. The checks at the top come before any change; after them, files that do not
// copy are skipped singly and the merge still returns true.
bool MergeRegistrationSource(CModelData& model, const CRegistrationSource& source, int stationId,
                             bool transform, const CMdlSpace& sourceRecord, const CMdlSpace& record,
                             const CXYZ& offset, std::vector<CRegistrationSource::Cloud>* clouds) {
    if (transform && record.oriented <= 0)
        return false;
    CStation* station = model.m_stations.GetStation(stationId);
    if (!station || !source.data)
        return false;
    const CModelData& src = *source.data;
    // With a station called "north", the source's layer "0" becomes "north_0". Layers of different
    // sources thus stay apart even when their names are the same.
    const std::string prefix = station->name + "_";
    const bool moving = transform && record.oriented > 0;

    // Cameras under free names; images copied under free titles with their records.
    std::vector<std::string> readNames, finalNames;
    for (const CCamera& c : src.m_cameras) {
        CCamera camera = c;
        // The strings are the titles of the camera's images in the source. They are dropped from
        // the copy because those images may get other titles, and some may not be taken over at
        // all.
        camera.strings.clear();
        // The search runs over the cameras already merged as well, since each copy is added to the
        // model within this loop. Two cameras of one source with the same name therefore also end
        // up apart.
        camera.name = MergedCameraName(model.m_cameras, c.name);
        readNames.push_back(c.name);
        finalNames.push_back(camera.name);
        model.m_cameras.push_back(camera);
    }
    std::vector<std::string> oldTitles, newTitles;
    for (size_t i = 0; i < source.images.size(); ++i) {
        const CRegistrationSource::Image& image = source.images[i];
        std::string cameraName = image.cameraName;
        // Image records still name the camera as the source did. The two name lists run in
        // parallel, so the index of the old name gives the new one; the first match that ignores
        // case wins.
        for (size_t k = 0; k < readNames.size(); ++k)
            if (platform::EqualsNoCase(readNames[k], cameraName)) {
                cameraName = finalNames[k];
                break;
            }
        // Each image adds one entry to both title lists, even when it is skipped further down. The
        // renaming of pairs below needs the two lists to stay in step.
        oldTitles.push_back(image.title);
        if (image.file.empty()) {
            newTitles.push_back(image.title);
            continue;
        }
        const std::string title = MergedImageTitle(model.m_imageList, image.title);
        newTitles.push_back(title);
        const std::string copy = model.m_modelFolder + title + "." + RegExtension(image.file);
        // An image whose copy failed is not listed: the model names no file it lacks.
        if (!RegCopy(image.file, copy))
            continue;
        // The changes go into a copy of the record. The files written from it below carry the new
        // title, the relative file name and, for an image with an orientation in a moving merge,
        // the moved orientation, so this must come before writing.
        CImage rec = image.record;
        rec.name = title;
        model.MakeRelativeToModelFolder(copy, rec.fileName);
        if (image.hasOrientation && moving)
            RegTransformImage(record, offset, rec);
        if (image.hasPoints)
            rec.WritePointFile(model.m_modelFolder + title + ".swc");
        if (image.hasOrientation)
            rec.WriteExtFile(model.m_modelFolder + title + ".ext");
        // Without its camera an image cannot be listed. Its copied file and records stay in the
        // model folder, but the model does not refer to them.
        const int camera = model.FindCamera(cameraName);
        if (camera < 0)
            continue;
        CDib thumbnail;
        // Thumbnails are matched by position: tile i of the source's list goes with image i.
        // Without such a tile the image is added with an empty thumbnail.
        if (const CDibEx* tile = src.m_imageList.GetTile(static_cast<int>(i)))
            thumbnail = *tile;
        AddImageFile(model, camera, thumbnail, rec.fileName, true, stationId);
    }
    // Pairs renamed after their images.
    if (!src.m_pairLeftNames.empty() && src.m_pairLeftNames.size() == src.m_pairRightNames.size()) {
        // A title that is not among the source's images is kept unchanged, so the two sides of the
        // pair lists always grow together.
        auto renamed = [&](const std::string& title) {
            for (size_t k = 0; k < oldTitles.size(); ++k)
                if (platform::EqualsNoCase(oldTitles[k], title))
                    return newTitles[k];
            return title;
        };
        for (size_t k = 0; k < src.m_pairLeftNames.size(); ++k) {
            model.m_pairLeftNames.push_back(renamed(src.m_pairLeftNames[k]));
            model.m_pairRightNames.push_back(renamed(src.m_pairRightNames[k]));
        }
    }

    // Layers, polylines of the shape file.
    for (const CLayer& layer : src.m_layers) {
        // A layer that already has the prefixed name is left as it is, with its own settings. The
        // EnsureLayer calls below cover items whose layer the source did not list.
        if (!model.FindLayer(prefix + layer.name)) {
            CLayer copy = layer;
            copy.name = prefix + layer.name;
            model.m_layers.push_back(copy);
        }
    }
    for (const CPolyline& p : src.m_polylines) {
        CPolyline polyline = p;
        if (moving)
            for (CVertex& v : polyline.vertices)
                RegTransform0(record, offset, v);
        if (polyline.layer.empty())
            polyline.layer = "0";
        // The prefix is put on after an empty layer has become "0", so such a line lands in
        // "north_0" and not in a layer called "north_".
        polyline.layer = prefix + polyline.layer;
        // RemoveRegisteredModel finds polylines by this id, and points likewise. An item merged
        // without it would stay in the model when its station is removed.
        polyline.station = stationId;
        RegEnsureLayer(model, polyline.layer);
        // With a smoothKind other than 0, vertices for which IsFlag16 is false are taken out. The
        // size test comes after this, as it may leave fewer than the two vertices a line needs.
        if (polyline.smoothKind != 0)
            polyline.vertices.erase(
                std::remove_if(polyline.vertices.begin(), polyline.vertices.end(),
                               [](const CVertex& v) { return !v.IsFlag16(); }),
                polyline.vertices.end());
        if (polyline.vertices.size() >= 2)
            model.m_polylines.push_back(std::move(polyline));
    }

    // Points: the instrument's own points stay where the records put them.
    for (const CXYZ& p : src.m_points) {
        CXYZ point = p;
        if (moving) {
            // The comparison uses the source's own layer names, so it has to run before the prefix
            // is put on the layer below. Points are checked against both the record as read and
            // the solved one.
            const bool fixed = !p.name.empty() && (RegSamePoint(p, sourceRecord.stationPoint) ||
                                                   RegSamePoint(p, sourceRecord.backsightPoint) ||
                                                   RegSamePoint(p, record.stationPoint) ||
                                                   RegSamePoint(p, record.backsightPoint));
            if (!fixed)
                TransformByRecord(record, offset, point);
        }
        point.layer = prefix + point.layer;
        point.station = stationId;
        RegEnsureLayer(model, point.layer);
        model.m_points.push_back(point);
    }
    for (const CXYZ& p : src.m_elevationTexts) {
        CXYZ point = p;
        if (moving) {
            TransformByRecord(record, offset, point);
            point.station = stationId;
        }
        model.m_elevationTexts.push_back(point);
    }

    // TINs: renamed after their prefixed layer, textures copied under the new names.
    const std::string textures = model.m_modelFolder + model.m_textureFolderName;
    for (const auto& t : src.m_tins) {
        auto tin = std::make_unique<CTin>(*t);
        if (moving) {
            // The extent is computed from the points, so it is computed again once they have
            // moved.
            for (int i = 0; i < tin->points.GetSize(); ++i)
                RegTransform0(record, offset, tin->points[i]);
            tin->ComputeExtent();
        }
        if (tin->layer.empty())
            tin->layer = "0";
        tin->layer = prefix + tin->layer;
        RegEnsureLayer(model, tin->layer);
        // The old name is kept because the source's texture is filed under it. The new name is
        // made from the prefixed layer, so the layer has to be complete before MakeUniqueTinName
        // is called.
        const std::string oldName = tin->name;
        tin->name = model.MakeUniqueTinName(tin->layer);
        tin->rebuildDisplay = 1;
        // History slots and display state of the source mean nothing in this model: the copy
        // starts without slots and with its display marked for rebuilding.
        tin->fileHistorySlot = -1;
        tin->textureHistorySlot = -1;
        const std::string texture =
            source.folder + src.m_textureFolderName + RegTinName(oldName) + ".jpg";
        // Textures are found by RegTinName, which keeps the number at the end; RegFileTitle would
        // cut "ST_0.0001" down to "ST_0". A TIN without a texture, or whose texture does not copy,
        // is still added.
        if (!oldName.empty() && platform::IsFile(texture)) {
            std::error_code error;
            std::filesystem::create_directories(textures, error);
            RegCopy(texture, textures + RegTinName(tin->name) + ".jpg");
        }
        model.m_tins.push_back(std::move(tin));
    }

    // Known lengths follow the scale.
    for (CLength length : src.m_knownLengths) {
        if (moving) {
            // Only the scale changes a distance, while rotation and shift do not. The accuracy is
            // a length as well: at a scale of 2, a length of 10.0 with accuracy 0.1 becomes 20.0
            // with 0.2.
            length.distance *= record.scale;
            length.accuracy *= record.scale;
        }
        model.m_knownLengths.push_back(length);
    }

    // Cloud files copied under free titles with their side files.
    std::vector<std::string> taken;
    for (const CModelCloudEntry& e : model.GetCloudEntries())
        taken.push_back(RegFileTitle(e.path));
    for (const CRegistrationSource::Cloud& c : source.clouds) {
        const std::string base = RegFileTitle(c.file), ext = RegExtension(c.file);
        const std::string dotExt = ext.empty() ? std::string() : "." + ext;
        // A file of the model folder that no cloud names is never overwritten either.
        std::string title = MergedCloudTitle(taken, base);
        // A title whose file exists is added to the taken ones so that the next call has to move
        // on; otherwise it would return the same title forever. For "scan" the search may go
        // through "scan_1" if IncrementName leaves "scan" unchanged.
        while (platform::PathExists(model.m_modelFolder + title + dotExt)) {
            taken.push_back(title);
            title = MergedCloudTitle(taken, title);
        }
        const std::string target = model.m_modelFolder + title + dotExt;
        RegCopy(c.file, target);
        // The file decides, not the result of the copy. When nothing arrived the cloud is dropped
        // before its title, side files or layer are handled.
        if (!platform::IsFile(target))
            continue;
        taken.push_back(title);
        // Side files are found by the source's title and written under the new one, so they keep
        // belonging to the renamed cloud. A missing side file is simply passed over.
        for (const char* side : {".ix", ".ij", ".alg"}) {
            const std::string from = RegFolder(c.file) + base + side;
            if (platform::IsFile(from))
                RegCopy(from, model.m_modelFolder + title + side);
        }
        std::string layer = platform::Trim(c.layer);
        if (layer.empty())
            layer = "0";
        layer = prefix + layer;
        RegEnsureLayer(model, layer);
        // The cloud is not entered into the model here. The caller gets the copied file and its
        // layer through this list and has to do the rest; CommitRegistration adds the number of
        // the record.
        if (clouds)
            clouds->push_back({target, layer, stationId, c.flag});
    }
    model.SelectFirstUserLayer();
    model.SetModifiedFlag(true);
    return true;
}

// ---------------------------------------------------------------- committing a run

bool CommitRegistration(CModelData& model, const std::vector<std::string>& remove,
                        const std::vector<CMdlSpace>& sourceRecords,
                        const std::vector<CMdlSpace>& records, bool transform, const CXYZ& offset,
                        bool prefixStationLayers, CRegistrationCounts& counts,
                        std::vector<CRegistrationSource::Cloud>* clouds) {
    // The counts are zero from the start, so a run that ends on an unreadable source reports
    // nothing added or removed.
    counts = CRegistrationCounts();
    // Everything is read before anything changes, so a source that fails costs nothing.
    std::vector<CRegistrationSource> sources(records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        // A transforming run leaves out models without a solution. Their place in sources stays
        // empty, so that index k means the same model in records and in sources.
        if (transform && records[k].oriented <= 0)
            continue;
        std::string failed;
        if (!ReadRegistrationSource(records[k].path, sources[k], failed)) {
            platform::ShowMessage(
                platform::FillMessage(RegText(registration_text::kCannotReadModel), failed));
            return false;
        }
    }
    model.BeginWaitCursor();
    // Removal comes before adding, so the names of removed stations are free again. A model that
    // is removed and registered anew in one run can keep its plain title instead of getting "_1".
    counts.removed = RemoveRegisteredModels(model, remove);
    model.m_stations.SetCurrent(0);
    for (size_t k = 0; k < records.size(); ++k) {
        // These are the models passed over while reading because they had no solution.
        if (!sources[k].data)
            continue;
        CStation station;
        ModelRecordToStation(model, records[k], station);
        // The record moves a point about its centre and adds the chain's offset; the station
        // keeps a rotation and a shift alone, so its shift is where the source's origin goes.
        CXYZ origin(0.0, 0.0, 0.0);
        // Without a transformation the station keeps the translation of its record. With one, the
        // shift is replaced by the image of the origin, and BuildTransform has to run again to
        // take it in.
        if (transform && TransformByRecord(records[k], offset, origin)) {
            station.translation.Set(origin.x, origin.y, origin.z);
            station.BuildTransform();
        }
        station.name = UniqueStationName(model.m_stations, RegFileTitle(records[k].path));
        // Merged points get the station's name as a layer prefix. The station's own two points get
        // the same prefix, or their layer would no longer match the merged copies.
        if (prefixStationLayers) {
            station.occupiedPoint.layer = station.name + "_" + station.occupiedPoint.layer;
            station.backsightPoint.layer = station.name + "_" + station.backsightPoint.layer;
        }
        // A station that is not accepted is neither counted nor merged, since the merge needs an
        // existing station to tag its items with.
        if (!model.m_stations.Add(station, -1))
            continue;
        ++counts.added;
        const CMdlSpace& sourceRecord = k < sourceRecords.size() ? sourceRecords[k] : records[k];
        // The merge appends to a list shared by all sources. Remembering its length before the
        // call tells which entries are new, and just those get the index k of their record.
        const size_t cloudsBefore = clouds ? clouds->size() : 0;
        MergeRegistrationSource(model, sources[k], model.m_stations.currentId, transform,
                                sourceRecord, records[k], offset, clouds);
        if (clouds)
            for (size_t c = cloudsBefore; c < clouds->size(); ++c)
                (*clouds)[c].record = static_cast<int>(k);
    }
    model.RefreshOrientation(model.m_modelFolder);
    model.EndWaitCursor();
    model.SetModifiedFlag(true);
    return true;
}

// Brings the registered models in line with the list and leaves the coordinates of the added ones
// as they are. Models missing from the list are removed with all that belongs to them, so the
// caller must pass the ones to keep too.
bool RegisterModelsWithoutTransformation(CModelData& model, const std::vector<std::string>& list,
                                         CRegistrationCounts& counts,
                                         std::vector<CRegistrationSource::Cloud>* clouds) {
    std::vector<std::string> add, remove;
    CompareRegisteredModels(model, list, add, remove);
    std::vector<CMdlSpace> records;
    for (const std::string& path : add) {
        CMdlSpace record;
        record.constraint = kRegistrationDefault;
        record.kind = 0;
        record.name = RegFileTitle(path);
        record.path = path;
        records.push_back(record);
    }
    // The same records serve as source and as result because nothing is solved. With transform
    // false the records' oriented state is not looked at, so every added model is read and merged.
    return CommitRegistration(model, remove, records, records, false, CXYZ(), false, counts,
                              clouds);
}

std::string RegistrationCompletionText(const CRegistrationCounts& counts) {
    // The counts' "%d" places: these texts carry no other place.
    auto fill = [](std::string text, int n) {
        const size_t at = text.find("%d");
        if (at != std::string::npos)
            text.replace(at, 2, std::to_string(n));
        return text;
    };
    // Each text holds one "%d" place that is replaced by its count; a text without such a place is
    // used unchanged.
    return fill(RegText(registration_text::kModelsRegistered), counts.added) + "\n" +
           fill(RegText(registration_text::kModelsRemoved), counts.removed);
}

// ---------------------------------------------------------------- the computing runs

void BuildTiePointChain(const std::vector<CXYZ>& controlTiePoints,
                        const std::vector<std::string>& modelPaths,
                        const std::vector<std::vector<CXYZ>>& modelTiePoints, CModelChain& chain) {
    // Prepare has to come last, after the control points and all models are in the chain.
    // SolveTiePointChain expects a chain built this way and does not call it itself.
    chain.Reset();
    // Control and tie points all get the weight 1 in x, y and z, so no point counts more than
    // another.
    chain.SetControlPoints(controlTiePoints,
                           std::vector<CXYZ>(controlTiePoints.size(), CXYZ(1.0, 1.0, 1.0)));
    for (size_t k = 0; k < modelPaths.size(); ++k) {
        CMdlSpace record;
        record.constraint = kRegistrationTiePoints;
        record.kind = CMdlSpace::kRigid;
        record.path = modelPaths[k];
        record.name = RegFileTitle(modelPaths[k]);
        // A model without a list of its own joins the chain with no points. It keeps its place, so
        // the index of a model in the chain is still its index in modelPaths.
        const std::vector<CXYZ> points =
            k < modelTiePoints.size() ? modelTiePoints[k] : std::vector<CXYZ>();
        record.SetPoints(points, std::vector<CXYZ>(points.size(), CXYZ(1.0, 1.0, 1.0)));
        chain.AddModel(record);
    }
    chain.Prepare();
}

// The successive registration places the models one after the other, and the block adjustment then
// works on all of them together from those positions. If no model was oriented there is nothing to
// start from, and the result is false.
bool SolveTiePointChain(CModelChain& chain) {
    if (!chain.RunSuccessiveRegistration() || chain.CountOrientedModels() == 0)
        return false;
    return chain.RunBlockAdjustment();
}

// Takes occupation, backsight and instrument height from station 1 of the source's own station
// list. The record is changed only once the list and the station are there, so on false the
// caller's values stay as they were.
bool ReadSourceOccupation(const std::string& modelPath, CMdlSpace& record) {
    const std::string path = platform::ForwardSlashes(modelPath);
    CStationList stations;
    if (!stations.Read(RegFolder(path) + RegFileTitle(path) + ".stationlist"))
        return false;
    const CStation* first = stations.GetStation(1);
    if (!first)
        return false;
    record.stationPoint = first->occupiedPoint;
    record.backsightPoint = first->backsightPoint;
    // The mark tells whether the point is really given: 1 for a named point, 0 for an unnamed one.
    record.stationPoint.mark = record.stationPoint.name.empty() ? 0 : 1;
    record.backsightPoint.mark = record.backsightPoint.name.empty() ? 0 : 1;
    // Only the height of the instrument offset is taken over; its x and y are set to 0.
    record.instrumentOffset.Set(0.0, 0.0, first->instrumentOffsetPoint.z);
    record.backsightAngle =
        BacksightAzimuth(record.stationPoint, record.backsightPoint, first->backsightAngle);
    return true;
}

// Unlike BuildTiePointChain this does not prepare the chain; SolveOccupationBacksight does that
// just before it solves.
void BuildOccBsChain(const std::vector<CXYZ>& modelPoints,
                     const std::vector<std::string>& modelPaths, CModelChain& chain) {
    chain.Reset();
    chain.SetControlPoints(modelPoints, std::vector<CXYZ>(modelPoints.size(), CXYZ(1.0, 1.0, 1.0)));
    for (const std::string& path : modelPaths) {
        CMdlSpace record;
        record.constraint = kRegistrationOccBs;
        record.kind = CMdlSpace::kLevelRigid;
        record.name = RegFileTitle(path);
        record.path = path;
        // Defaults for a source without a readable station: the instrument at the origin looking
        // along the y axis. The angle fits them, as a backsight at (0, 1) has the azimuth 0. They
        // must be set before ReadSourceOccupation, which overwrites them when it succeeds; its
        // result is not needed for that reason.
        record.stationPoint = CXYZ(0.0, 0.0, 0.0);
        record.backsightPoint = CXYZ(0.0, 1.0, 0.0);
        record.instrumentOffset = CXYZ(0.0, 0.0, 0.0);
        record.backsightAngle = 0.0;
        ReadSourceOccupation(path, record);
        chain.AddModel(record);
    }
}

// Picks the solved models out of a chain for CommitRegistration. Both output lists leave out the
// same models, so they stay parallel, but their index is no longer the index in the chain.
void SolvedChainRecords(const CModelChain& chain, std::vector<CMdlSpace>& records,
                        std::vector<CMdlSpace>& sourceRecords) {
    records.clear();
    sourceRecords.clear();
    for (size_t k = 0; k < chain.models.size(); ++k) {
        if (chain.models[k].oriented <= 0)
            continue;
        CMdlSpace record = chain.models[k];
        // The chain holds ground coordinates less its offset, so the station points of this
        // constraint get it back: 12.5 with an offset of 500000 becomes 500012.5. The loop changes
        // the copy, and the chain can be solved or reported again.
        if (record.constraint == kRegistrationOccBs)
            for (CXYZ* p : {&record.stationPoint, &record.backsightPoint})
                p->Set(p->x + chain.offset.x, p->y + chain.offset.y, p->z + chain.offset.z);
        records.push_back(record);
        sourceRecords.push_back(k < chain.sourceModels.size() ? chain.sourceModels[k] : record);
    }
}

// An empty chain is refused before anything is prepared. Prepare belongs here because
// BuildOccBsChain leaves it out.
bool SolveOccupationBacksight(CModelChain& chain) {
    if (chain.models.empty())
        return false;
    chain.Prepare();
    return chain.RunStationRegistration();
}

// ---------------------------------------------------------------- the report file

namespace {

// An angle of zero is shown without a sign.
double Degrees(double radians) {
    // Adding 0.0 turns a negative zero into a positive one and changes no other value, so the text
    // reads "0.000" and not "-0.000".
    return radians * kRegDegrees + 0.0;
}

// An invalid value still fills its three cells with blanks of the same width, so the columns
// behind it stay in line.
void RegCell(CReportText& r, const CXYZ& v, bool valid) {
    if (valid)
        r.Add("\t%10.4lf\t%10.4lf\t%10.4lf", v.x, v.y, v.z);
    else
        r.Add("\t%10s\t%10s\t%10s", "", "", "");
}

}  // namespace

// Builds the entire report in memory and writes it in one go at the end. The models appear in
// chain order in each section, unsolved ones included. Returns false for an empty chain, for text
// the code page cannot hold and for a file that cannot be written.
bool WriteRegistrationResult(CModelChain& chain, const std::string& modelName,
                             const std::string& unit, const std::string& path) {
    if (chain.models.empty())
        return false;
    CReportText r;
    r.Line("////////////////////////////////////////////////////////\n");
    r.Line("//             Registration Result                    //\n");
    r.Line("////////////////////////////////////////////////////////\n");
    r.Line("\n");
    r.Add("%s\t%s\n", "Project Name", modelName.c_str());
    r.Line("\n\n");
    r.Line("[ Control Points ]\n");
    r.Line("\n");
    const std::string x = HeadingWithUnit("X[%s]", unit), y = HeadingWithUnit("Y[%s]", unit),
                      z = HeadingWithUnit("Z[%s]", unit);
    // Shared by the control points and by the tie points of each model, so both tables have the
    // same columns.
    auto header = [&] {
        r.Add("\t%-10s\t%-15s\t%-15s\t%-15s\t%-10s\t%-10s\t%-10s\n", "PointName", x.c_str(),
              y.c_str(), z.c_str(), "WX", "WY", "WZ");
    };
    if (!chain.controlPoints.empty()) {
        r.Line("\tControl Points and Weights\n");
        header();
        for (size_t i = 0; i < chain.controlPoints.size(); ++i) {
            const CXYZ& p = chain.controlPoints[i];
            const CXYZ w = i < chain.controlWeights.size() ? chain.controlWeights[i] : CXYZ();
            // Control points are shown in full ground coordinates, hence the offset. The tie
            // points further down are in their model's own system and are printed without it.
            r.Add("\t%-10s\t%15.4lf\t%15.4lf\t%15.4lf\t%10.4lf\t%10.4lf\t%10.4lf\n", p.name.c_str(),
                  p.x + chain.offset.x, p.y + chain.offset.y, p.z + chain.offset.z, w.x, w.y, w.z);
        }
    }
    r.Add("\t%s\t%d\n", "Number of Control Points", static_cast<int>(chain.controlPoints.size()));
    r.Line("\n\n");
    r.Line("[ Model Parameters ]\n");
    for (size_t k = 0; k < chain.models.size(); ++k) {
        const CMdlSpace& m = chain.models[k];
        r.Add("Model %d\n", static_cast<int>(k + 1));
        r.Add("\t%s\t%s\n", "Model Name", m.name.c_str());
        r.Add("\t%s\t%s\n", "Constraint Method", ConstraintMethodLabel(m.constraint).c_str());
        r.Add("\t%s\t%s\n", "Transformation Method", TransformationMethodLabel(m.kind).c_str());
        r.Line("\n");
        if (!m.points.empty()) {
            r.Line("\tTie Points and Weights\n");
            header();
            for (size_t i = 0; i < m.points.size(); ++i) {
                const CXYZ& p = m.points[i];
                const CXYZ w = i < m.weights.size() ? m.weights[i] : CXYZ();
                r.Add("\t%-10s\t%15.4lf\t%15.4lf\t%15.4lf\t%10.4lf\t%10.4lf\t%10.4lf\n",
                      p.name.c_str(), p.x, p.y, p.z, w.x, w.y, w.z);
            }
        }
    }
    r.Line("\n");
    r.Line("[ Tie Point Residuals ]\n");
    for (size_t k = 0; k < chain.models.size(); ++k) {
        r.Add("Model %d\n", static_cast<int>(k + 1));
        r.Add("\t%s\t%s\n", "Model Name", chain.models[k].name.c_str());
        r.Line("\n");
        std::vector<CXYZ> tie, control;
        CXYZ tieRms, tieMax, controlRms, controlMax;
        const int validTie = chain.ComputeModelResiduals(static_cast<int>(k), tie, tieRms, tieMax);
        const int validControl = chain.ComputeModelControlResiduals(static_cast<int>(k), control,
                                                                    controlRms, controlMax);
        // The table pairs row i of the ties with row i of the controls. If the lists differ in
        // length, the rest of this model's section is left out, its totals too.
        if (tie.size() != control.size())
            continue;
        if (!tie.empty()) {
            r.Line("\tTie Point Residuals\n");
            const std::string tx = HeadingWithUnit("TIE DX[%s]", unit),
                              ty = HeadingWithUnit("TIE DY[%s]", unit),
                              tz = HeadingWithUnit("TIE DZ[%s]", unit),
                              gx = HeadingWithUnit("GCP DX[%s]", unit),
                              gy = HeadingWithUnit("GCP DY[%s]", unit),
                              gz = HeadingWithUnit("GCP DZ[%s]", unit);
            r.Add("\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\n", "PointName", tx.c_str(),
                  ty.c_str(), tz.c_str(), gx.c_str(), gy.c_str(), gz.c_str());
            for (size_t i = 0; i < tie.size(); ++i) {
                r.Add("\t%-10s", tie[i].name.c_str());
                RegCell(r, tie[i], tie[i].mark == 1);
                RegCell(r, control[i], control[i].mark == 1);
                r.Line("\n");
            }
            r.Add("\t%s\t", "RMS ERR[pixel]");
            RegCell(r, tieRms, validTie > 0);
            // The two halves of the line are judged apart: a model with valid ties but no valid
            // control point shows its tie values beside blank cells.
            RegCell(r, controlRms, validControl > 0);
            r.Line("\n");
            r.Add("\t%s\t", "MAX ERR[pixel]");
            RegCell(r, tieMax, validTie > 0);
            RegCell(r, controlMax, validControl > 0);
            r.Line("\n");
        }
        r.Add("\t%s\t%d\n", "Toal Tie Points", static_cast<int>(tie.size()));
        r.Add("\t%s\t%d\n", "Valid Tie Points", validTie);
        r.Add("\t%s\t%d\n", "Valid Ctrl Points", validControl);
        r.Line("\n");
    }
    r.Line("\n");
    r.Line("[ Transformation Parameters ]\n");
    r.Line("\n");
    const std::string xo = HeadingWithUnit("Xo[%s]", unit), yo = HeadingWithUnit("Yo[%s]", unit),
                      zo = HeadingWithUnit("Zo[%s]", unit);
    r.Add("\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\t%-15s\t%-15s\t%-15s\n", "ModelName", "Scale",
          "Omega[deg]", "Phi[deg]", "Kappa[deg]", xo.c_str(), yo.c_str(), zo.c_str());
    for (const CMdlSpace& m : chain.models) {
        r.Add("\t%-10s", m.name.c_str());
        if (m.oriented > 0) {
            CWPK a;
            m.rotation.ToAngles(kRotXYZ, a);
            r.Add("\t%10.4lf\t%10.3lf\t%10.3lf\t%10.3lf\t%15.4lf\t%15.4lf\t%15.4lf\n", m.scale,
                  Degrees(a.omega), Degrees(a.phi), Degrees(a.kappa),
                  m.translation.x + chain.offset.x, m.translation.y + chain.offset.y,
                  m.translation.z + chain.offset.z);
        } else {
            // A model without a solution keeps its line with just the name, so the table still
            // lists every model of the chain.
            r.Line("\n");
        }
    }
    try {
        // The text is encoded before the function that replaces the file is entered. A character
        // that the code page lacks therefore ends here with the old report still in place.
        platform::ReplaceFileContents(path, platform::EncodeCodePage(r.text), true);
    } catch (const platform::CodePageException&) {
        return false;
    } catch (const platform::FileException& e) {
        // Its caller goes on to the results: the file and the cause are told here.
        platform::ReportError(e);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the result page

std::vector<std::vector<std::string>> RegistrationTransformRows(const CModelChain& chain,
                                                                bool surveying) {
    // One row per model in chain order. A solved model has 7 cells: the name, three angles in
    // degrees and three shifts; an unsolved one has the name alone, so a reader of the rows must
    // check their length.
    std::vector<std::vector<std::string>> rows;
    for (const CMdlSpace& m : chain.models) {
        std::vector<std::string> row{m.name};
        if (m.oriented > 0) {
            CWPK a;
            m.rotation.ToAngles(kRotXYZ, a);
            // The shown shift is the translation less the model's centre plus the chain's offset:
            // 100 - 10 + 5000 gives 5090.
            double x = m.translation.x - m.centre.x + chain.offset.x;
            double y = m.translation.y - m.centre.y + chain.offset.y;
            const double z = m.translation.z - m.centre.z + chain.offset.z;
            // Surveying order puts y before x. The swap touches the shown values alone and not the
            // chain.
            if (surveying)
                std::swap(x, y);
            for (double v : {Degrees(a.omega), Degrees(a.phi), Degrees(a.kappa), x, y, z})
                row.push_back(platform::Format("%10.4lf", v + 0.0));
        }
        rows.push_back(row);
    }
    return rows;
}

namespace {

// The point comes by value, so swapping its axes does not reach the caller's residuals. Invalid
// residuals give three empty cells instead of none, which keeps the later cells in their columns.
void RegResidualCells(std::vector<std::string>& row, CXYZ v, bool valid, bool surveying) {
    if (surveying)
        std::swap(v.x, v.y);
    for (double d : {v.x, v.y, v.z})
        row.push_back(valid ? platform::Format("%10.4lf", d + 0.0) : std::string());
}

}  // namespace

// A solved model gives 9 cells: name, number of valid ties, their three RMS values, number of
// valid controls and their three RMS values. An unsolved one gives the name alone.
std::vector<std::vector<std::string>> RegistrationTieRows(CModelChain& chain, bool surveying) {
    std::vector<std::vector<std::string>> rows;
    for (size_t k = 0; k < chain.models.size(); ++k) {
        std::vector<std::string> row{chain.models[k].name};
        if (chain.models[k].oriented > 0) {
            std::vector<CXYZ> residuals;
            CXYZ rms, max;
            const int ties = chain.ComputeModelResiduals(static_cast<int>(k), residuals, rms, max);
            row.push_back(std::to_string(ties));
            // The cells are written before the control residuals are computed, because that call
            // puts its results into the same variables.
            RegResidualCells(row, rms, ties > 0, surveying);
            const int controls =
                chain.ComputeModelControlResiduals(static_cast<int>(k), residuals, rms, max);
            row.push_back(std::to_string(controls));
            RegResidualCells(row, rms, controls > 0, surveying);
        }
        rows.push_back(row);
    }
    return rows;
}

// One row of 7 cells per tie point: the name, three tie residuals and three control residuals. An
// index outside the chain, an unsolved model or lists of different length give no rows.
std::vector<std::vector<std::string>> RegistrationTiePointRows(CModelChain& chain, int model,
                                                               bool surveying) {
    std::vector<std::vector<std::string>> rows;
    if (model < 0 || model >= static_cast<int>(chain.models.size()) ||
        chain.models[static_cast<size_t>(model)].oriented <= 0)
        return rows;
    std::vector<CXYZ> tie, control;
    CXYZ rms, max;
    chain.ComputeModelResiduals(model, tie, rms, max);
    chain.ComputeModelControlResiduals(model, control, rms, max);
    if (tie.size() != control.size())
        return rows;
    for (size_t i = 0; i < tie.size(); ++i) {
        std::vector<std::string> row{tie[i].name};
        // Validity is decided for each point by its mark, so the counts that the two residual
        // functions return are not needed here.
        RegResidualCells(row, tie[i], tie[i].mark >= 1, surveying);
        RegResidualCells(row, control[i], control[i].mark >= 1, surveying);
        rows.push_back(row);
    }
    return rows;
}

// Fills the chain from the registered stations so that the result page can show them. Unlike
// ForEachRegistered it also takes stations without a model path. Gaps in the ids close up, so a
// model's index in the chain does not give its station id.
void StationsToChain(CStationList& stations, CModelChain& chain) {
    chain.Reset();
    for (int id = 1; id < static_cast<int>(stations.idMap.size()); ++id)
        if (const CStation* s = stations.GetStation(id)) {
            CMdlSpace record;
            StationToModelRecord(*s, record);
            chain.AddModel(record);
        }
}

// ---------------------------------------------------------------- removal

namespace {

void RemoveRegisteredModel(CModelData& model, const std::string& path) {
    // The id is only noted during the visit and the station deleted at the very end. The first
    // station with this path wins, and a path that no station has changes nothing.
    int id = -1;
    ForEachRegistered(model.m_stations, [&](int k, CStation& s) {
        if (id < 0 && platform::EqualsNoCase(RegAbsolute(model, s.modelPath), path))
            id = k;
    });
    if (id < 0)
        return;
    const std::string prefix = model.m_stations.GetStation(id)->name + "_";
    auto tagged = [id](const auto& item) { return item.station == id; };
    std::erase_if(model.m_points, tagged);
    std::erase_if(model.m_polylines, tagged);
    std::erase_if(model.m_elevationTexts, tagged);
    // TINs carry their station in their layer's prefix.
    std::erase_if(model.m_tins,
                  [&](const std::unique_ptr<CTin>& t) { return t->layer.rfind(prefix, 0) == 0; });
    // Images of the station with their pairs; cameras they emptied go too.
    CDibList& list = model.m_imageList;
    // The numbers of images before the removal tell cameras that lose their last image here from
    // cameras that never had one. The second kind stays in the model.
    std::vector<size_t> before;
    for (const CCamera& c : model.m_cameras)
        before.push_back(c.strings.size());
    // An earlier selection would otherwise be removed along with the station's images, since
    // RemoveSelected goes by selection and not by mark.
    list.ClearSelection();
    std::vector<std::string> titles;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetMark(i) == id) {
            list.Select(i, 1);
            // Titles have to be gathered before the images leave the list. Cameras and pairs refer
            // to images by title, and the clean-up below works from these.
            titles.push_back(RegFileTitle(list.GetLabel(i)));
        }
    list.RemoveSelected();
    // Camera lists and pairs hold titles already.
    auto gone = [&](const std::string& t) { return RegContainsNoCase(titles, t); };
    for (CCamera& c : model.m_cameras)
        std::erase_if(c.strings, gone);
    // Going from the end keeps the indexes still to be visited valid after an erase. A pair goes
    // when either of its images is gone, and both sides are erased at the same index; the size
    // tests allow for a shorter right list.
    for (size_t k = model.m_pairLeftNames.size(); k-- > 0;)
        if (gone(model.m_pairLeftNames[k]) ||
            (k < model.m_pairRightNames.size() && gone(model.m_pairRightNames[k]))) {
            model.m_pairLeftNames.erase(model.m_pairLeftNames.begin() + static_cast<long>(k));
            if (k < model.m_pairRightNames.size())
                model.m_pairRightNames.erase(model.m_pairRightNames.begin() + static_cast<long>(k));
        }
    // No camera has been erased since the numbers were taken, and erasing from the end shifts just
    // the ones already checked, so index k means the same camera in both lists.
    for (size_t k = model.m_cameras.size(); k-- > 0;)
        if (k < before.size() && before[k] > 0 && model.m_cameras[k].strings.empty())
            model.m_cameras.erase(model.m_cameras.begin() + static_cast<long>(k));
    model.m_stations.Delete(id);
}

// Keeps the layers that a point, polyline, TIN or cloud uses. The test is not limited to the
// layers of removed models, so any other empty layer goes as well.
void RemoveUnusedLayers(CModelData& model) {
    std::set<std::string> used;
    for (const CXYZ& p : model.m_points)
        used.insert(p.layer);
    for (const CPolyline& p : model.m_polylines)
        used.insert(p.layer);
    for (const auto& t : model.m_tins)
        used.insert(t->layer);
    for (const CModelCloudEntry& e : model.GetCloudEntries())
        used.insert(e.layer);
    // The loop ends at index 1, so the first layer stays even when nothing uses it. With 3 layers
    // the indexes 2 and 1 are tested; with one or none the body does not run.
    for (size_t k = model.m_layers.size(); k-- > 1;)
        if (!used.count(model.m_layers[k].name))
            model.m_layers.erase(model.m_layers.begin() + static_cast<long>(k));
}

}  // namespace

// Each path is looked up afresh, so no id is carried from one removal to the next. Layers are
// cleaned once, after the last model, and even for an empty list. The result is the number of
// paths passed in, which CommitRegistration reports as removed.
int RemoveRegisteredModels(CModelData& model, const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        RemoveRegisteredModel(model, p);
    RemoveUnusedLayers(model);
    return static_cast<int>(paths.size());
}
