// The imaging station's field data sets brought into the open model: the field-orientation
// data sets (".foe" easy and ".fos" standard), the field-scan data set (".fsc") with its
// survey databases triangulated as seen from the station, and the scanning data set (".fsn")
// that becomes a new station with a station model of its own. The data sets are only read;
// what the model keeps is copied into its folder, under names checked to stay there.
#include "model/doc/model_field_import.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>

#include "app/settings.h"
#include "core/geometry/point_name.h"
#include "core/tin/tin.h"
#include "exchange/field/field_data_set.h"
#include "exchange/survey_db/survey_db.h"
#include "image/raster/dib.h"
#include "instrument/geometry/angles.h"
#include "instrument/geometry/instrument_camera.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/command.h"
#include "platform/ui/dialogs.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/paths.h"

namespace {

// Each id here needs a row in kFieldImportTexts as well, since FiText hands LoadString the id
// together with that table.
constexpr unsigned kFiIdsFailedToRead = 10028;       // "'%s'\nFailed to read file."
constexpr unsigned kFiIdsCannotThumbnail = 10031;    // "'%s'\nCannot create thumbnail image."
constexpr unsigned kFiIdsFailedToSave = 10080;       // "'%s'\nFailed to save file."
constexpr unsigned kFiIdsPointsLoaded = 10118;       // "%d points were loaded."
constexpr unsigned kFiIdsInvalidName = 10207;        // "'%s'\nInvalid file name."
constexpr unsigned kFiIdsNoGcpImage = 10335;         // "There is no control point image."
constexpr unsigned kFiIdsFileNotFound = 10343;       // "'%s'\nFile not found."
constexpr unsigned kFiIdsCannotCopy = 10368;         // "Cannot copy file\n%s"
constexpr unsigned kFiIdsPairNotRegistered = 10369;  // "Pair '%s - %s'\nCould not be ..."
constexpr unsigned kFiIdsMemory = 9001;              // "Memory Insufficient Error"
constexpr unsigned kFiIdsAllFiles = 17359, kFiIdsEasyFiles = 17374, kFiIdsStandardFiles = 17375,
                   kFiIdsFieldScanFiles = 17376, kFiIdsScanningFiles = 17505;

// The file filters are pieces of "label|pattern|". The commands string several together and add
// one more "|", so the finished filter ends in "||"; a piece without its own closing "|" would run
// into the next one.
constexpr platform::StringEntry kFieldImportTexts[] = {
    {kFiIdsFailedToRead, "'%s'\nFailed to read file."},
    {kFiIdsCannotThumbnail, "'%s'\nCannot create thumbnail image."},
    {kFiIdsFailedToSave, "'%s'\nFailed to save file."},
    {kFiIdsPointsLoaded, "%d points were loaded."},
    {kFiIdsInvalidName, "'%s'\nInvalid file name."},
    {kFiIdsNoGcpImage, "There is no control point image."},
    {kFiIdsFileNotFound, "'%s'\nFile not found."},
    {kFiIdsCannotCopy, "Cannot copy file\n%s"},
    {kFiIdsPairNotRegistered, "Pair '%s - %s'\nCould not be registered correctly."},
    {kFiIdsMemory, "Memory Insufficient Error"},
    {kFiIdsAllFiles, "All Files(*.*)|*.*|"},
    {kFiIdsEasyFiles, "Easy Measure Files(*.foe)|*.foe|"},
    {kFiIdsStandardFiles, "Standard Measure Files(*.fos)|*.fos|"},
    {kFiIdsFieldScanFiles, "Field-Scan Files(*.fsc)|*.fsc|"},
    {kFiIdsScanningFiles, "GeoNOTE Scanning Files(*.fsn)|*.fsn|"},
};
// Shown as it stands.
constexpr const char* kFiUnknownFileType = "Unknown File Type";

// Looked for under this name in the folder of each occupation. The copy gets the data set and the
// occupation in front, as in "job_ST1_RTS3KI.dat", so that several occupations can share one
// target folder without overwriting each other.
constexpr const char* kFiInstrumentOrientFile = "RTS3KI.dat";
constexpr const char* kFiWideCameraFile = "RTS3KIW.cmr";
constexpr const char* kFiGcpLayer = "RTS3KI_GCP";
constexpr const char* kFiScanGcpLayer = "RTS5K_GCP";
// Folder inside the model folder that takes the images of a ".fos" data set. HasControlPointImages
// goes by its presence.
constexpr const char* kFiGcpFolder = "GCP_Image";
constexpr int kFiUndoAll = 0x7FFFFFFF;
constexpr double kFiPhotoTolerance = 1e-12;
constexpr double kFiPi = 3.14159265358979323846;

std::string FiText(unsigned id) {
    return platform::LoadString(id, kFieldImportTexts);
}

void FiShowWithPath(unsigned id, const std::string& path) {
    platform::ShowMessage(platform::FillMessage(FiText(id), path));
}

void FiShowCount(int count) {
    platform::ShowMessage(
        platform::Replace(FiText(kFiIdsPointsLoaded), "%d", std::to_string(count)), {},
        platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// Metres of the data set into the application's unit.
void FiToAppUnit(CXYZ& p, int from = 0) {
    // Changes the three coordinates only, in place, so a point must pass through here once: a
    // second call would scale it again whenever the two units differ. Unit code 0 stands for
    // metres; scanned points pass the unit of their own data set instead.
    const int unit = ModelHost().GetUnit();
    p.x = ConvertUnitValue(from, unit, p.x);
    p.y = ConvertUnitValue(from, unit, p.y);
    p.z = ConvertUnitValue(from, unit, p.z);
}

// Copies (overwriting); false when the copy failed. A source that is there but cannot be
// copied is told here with the file it was copied to and the cause; a missing source is left
// to the caller, whose data set may or may not hold it.
bool FiCopy(const std::string& from, const std::string& to) {
    platform::FileException error(platform::FileException::Cause::None, {});
    if (platform::CopyFile(from, to, false, &error))
        return true;
    if (platform::IsFile(from))
        platform::ShowMessage(platform::FillMessage(FiText(kFiIdsCannotCopy), to) + "\n" +
                              platform::ErrorMessage(error));
    return false;
}

// Every file of the folder with the pattern's extension, in name order so that an import
// is the same on every file system.
std::vector<std::string> FiFilesOf(const std::string& folder, const std::string& pattern) {
    // The order also decides which file wins: LoadFieldScanFile takes the first ".bkh" file, and
    // the first ".cmr" file that can be copied.
    std::vector<std::string> files;
    FindFilesInFolder(folder, pattern, files, {}, false);
    std::sort(files.begin(), files.end());
    return files;
}

// True when every point of the list has a name that can be part of a file name of the
// model folder.
bool FiPlainNames(const std::vector<CXYZ>& points) {
    // An empty list passes, since there is no name to object to.
    return std::all_of(points.begin(), points.end(),
                       [](const CXYZ& p) { return fielddata::IsPlainDataSetName(p.name); });
}

// The measured points of an occupation (its ".mpt" list) in the program's unit; false when the
// list cannot be read, or, with 10028, when a name could not be part of a file name.
bool FiReadMeasuredPoints(const std::string& path, std::vector<CXYZ>& measured) {
    // An unreadable list gets no message from here; the callers then skip the occupation and go on
    // with the next.
    if (!fielddata::ReadMeasuredPointList(path, measured))
        return false;
    if (!FiPlainNames(measured)) {
        FiShowWithPath(kFiIdsFailedToRead, path);
        return false;
    }
    // Converted once here, so that the callers can merge the points and project them without
    // handling units again.
    for (CXYZ& p : measured)
        FiToAppUnit(p);
    return true;
}

// Adds the layer only when no layer of that name exists, so an existing one keeps its settings; a
// new one has the defaults of CLayer apart from its name.
void FiEnsureLayer(CMensuraDoc& doc, const std::string& name) {
    if (!doc.FindLayer(name)) {
        CLayer layer;
        layer.name = name;
        doc.m_layers.push_back(layer);
    }
}

// The thumbnail of a loaded image at the model's thumbnail size.
bool FiThumbnail(const CMensuraDoc& doc, const CDib& image, CDib& thumbnail) {
    int w = 0, h = 0;
    CModelData::GetThumbnailSize(doc.GetSettings().thumbnailSize, w, h);
    return thumbnail.ResampleToSize(&image, w, h);
}

// The common tail of both field-orientation kinds: layers, additional points, polylines.
void FiReadTail(CMensuraDoc& doc, const std::string& d, const std::string& t) {
    // The data set's own layers come before the polylines. Otherwise FiEnsureLayer would create a
    // polyline's layer with default settings, and the entry read from the ".lyr" file would then
    // be passed over as already present.
    std::vector<CLayer> layers;
    fielddata::ReadLayerList(d + t + ".lyr", layers);
    for (const CLayer& layer : layers)
        if (!doc.FindLayer(layer.name))
            doc.m_layers.push_back(layer);
    std::vector<CXYZ> extra;
    if (fielddata::ReadAdditionalPointList(d + t + ".sup", extra)) {
        for (CXYZ& p : extra)
            FiToAppUnit(p);
        doc.MergePoints(extra, 0);
    }
    std::vector<CPolyline> polylines;
    fielddata::ReadPolylineList(d, polylines);
    // The layer is looked up before the move, because the moved-from polyline can no longer be
    // relied on to hold its layer name.
    for (CPolyline& polyline : polylines) {
        FiEnsureLayer(doc, polyline.layer);
        doc.m_polylines.push_back(std::move(polyline));
    }
}

// Where measured point p lies in the wide image: projected through the camera and the
// image's exterior orientation, or at the instrument's wide pixel when that fails.
CXYZ FiWideImagePoint(const CImage& record, const CCamera& camera, const std::string& extPath,
                      const CXYZ& point, const CInstrumentCamera& instrument,
                      const std::string& name) {
    // The fallback result, the instrument's wide pixel under the point's name. Every early return
    // below hands it back unchanged, so the caller gets a usable image point even without an
    // exterior orientation.
    CXYZ v(name, instrument.width2, instrument.height2, 0.0);
    COrientation o;
    // A throwaway orientation with one camera and one image, both at index 0. The model's own
    // orientation is not touched, so the projection works before the image is registered.
    if (o.AddCamera(camera) < 0 || o.AddImage(0, record) < 0 || !o.UpdateAll() ||
        !o.ReadImageOrientation(0, extPath))
        return v;
    CImage image;
    if (!o.GetImage(0, image))
        return v;
    // The coordinates are scaled by 1000 first and then taken relative to the origin of the
    // temporary orientation. With x = 12.345 and an origin of 12000, the value projected is 345.
    CXYZ ground(point.x * 1000.0 - o.origin.x, point.y * 1000.0 - o.origin.y,
                point.z * 1000.0 - o.origin.z);
    // Two steps, ground to photo and photo to pixel. The result is written to v only when both
    // succeed, so it is never half projected.
    CXYZ photo, pixel;
    if (!o.ProjectToImage(0, ground, photo) ||
        !image.PhotoToPixel(photo, pixel, true, kFiPhotoTolerance))
        return v;
    v.x = pixel.x;
    v.y = pixel.y;
    return v;
}

}  // namespace

namespace fieldimport {

// ---------------------------------------------------------------- the commands

void OnLoadFieldOrientationFile(CMensuraDoc& doc) {
    platform::FileDialog dialog(true);
    auto& request = dialog.request();
    request.default_ext = "foe";
    // The extra "|" closes the list of filters, whose pieces each end with one of their own.
    request.filter =
        FiText(kFiIdsEasyFiles) + FiText(kFiIdsStandardFiles) + FiText(kFiIdsAllFiles) + "|";
    request.initial_folder = doc.m_modelFolder;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    const std::string path = dialog.GetPathName();
    // Lower case, so "JOB.FOE" is accepted like "job.foe".
    const std::string extension = platform::MakeLower(SplitPath(path, 2));
    // The loaders' results are not used here; the file's extension alone picks the loader,
    // whatever filter was active in the dialog.
    if (extension == "foe")
        LoadFieldOrientationFoe(doc, path);
    else if (extension == "fos")
        LoadFieldOrientationFos(doc, path);
    else
        platform::ShowMessage(kFiUnknownFileType);
}

// The kind sets only the default extension and the filter offered. The loader follows the chosen
// file's extension, so a ".fsn" file picked through "All Files" under kind 1 still goes to
// LoadScanningFile. Any other extension ends the command without a message.
void OnLoadFieldScanFile(CMensuraDoc& doc, int kind) {
    platform::FileDialog dialog(true);
    auto& request = dialog.request();
    request.default_ext = kind == 1 ? "fsc" : "fsn";
    request.filter = FiText(kind == 1 ? kFiIdsFieldScanFiles : kFiIdsScanningFiles) +
                     FiText(kFiIdsAllFiles) + "|";
    request.initial_folder = doc.m_modelFolder;
    if (dialog.DoModal() != platform::kIdOk)
        return;
    const std::string path = dialog.GetPathName();
    // Compared with regard to case: "FSC" is no field-scan file.
    const std::string extension = SplitPath(path, 2);
    if (extension == "fsc")
        LoadFieldScanFile(doc, path);
    else if (extension == "fsn")
        LoadScanningFile(doc, path);
}

bool CheckFoeHeader(const std::string& path) {
    return fielddata::CheckListHeader(path, fielddata::kFoeTag);
}

bool CheckFosHeader(const std::string& path) {
    return fielddata::CheckListHeader(path, fielddata::kFosTag);
}

bool CheckFscHeader(const std::string& path) {
    return fielddata::CheckListHeader(path, fielddata::kFscTag);
}

// ---------------------------------------------------------------- field orientation

bool LoadFieldOrientationFoe(CMensuraDoc& doc, const std::string& path) {
    // SplitPath yields the folder with its trailing slash for 5, the title for 1, the extension
    // without its dot for 2 and the full file name for 0. The title t is put in front of names
    // throughout the import, which keeps data sets apart in one model.
    const std::string d = SplitPath(path, 5), t = SplitPath(path, 1), m = doc.m_modelFolder;
    if (t.empty()) {
        FiShowWithPath(kFiIdsInvalidName, path);
        return false;
    }
    // A data set lying in the model folder itself is turned away before anything is read or
    // copied, as is a file without the expected header.
    if (d == m || !CheckFoeHeader(path))
        return false;
    std::vector<CLength> pairs;
    if (!fielddata::ReadPairList(d + t + ".pir", pairs)) {
        FiShowWithPath(kFiIdsFailedToRead, path);
        return false;
    }
    // The prefix brings the pair names into the form of the imported images. "ST1_P3" from data
    // set "job" becomes "job_ST1_P3", and the "W" added in the pair loop below makes it the name
    // of the wide image.
    for (CLength& pair : pairs) {
        pair.firstName = t + "_" + pair.firstName;
        pair.secondName = t + "_" + pair.secondName;
    }
    std::vector<CXYZ> occupations;
    // An occupation names a folder of the data set and a part of file names in the model
    // folder: a name that could leave either is refused like an unreadable file.
    if (!fielddata::ReadOccupationList(d + t + ".occ", occupations) || !FiPlainNames(occupations)) {
        FiShowWithPath(kFiIdsFailedToRead, path);
        return false;
    }
    const std::string occLayer = t + "_OCC";
    FiEnsureLayer(doc, occLayer);
    {
        // Works on a copy, since the loop below needs only the names of the occupations. These
        // points keep their short names; it is their layer that carries the data set's title.
        std::vector<CXYZ> points = occupations;
        for (CXYZ& p : points) {
            p.layer = occLayer;
            FiToAppUnit(p);
            p.off = 1;
        }
        doc.MergePoints(points, 0);
    }
    // Most failures in this loop skip just one occupation or one point, and the import goes on. An
    // orientation file that was copied but cannot be read is the exception: it ends the import
    // with false.
    for (const CXYZ& occupation : occupations) {
        const std::string o = occupation.name, od = d + o + "/";
        const std::string orientCopy = m + t + "_" + o + "_" + kFiInstrumentOrientFile;
        if (!FiCopy(od + kFiInstrumentOrientFile, orientCopy))
            continue;
        CInstrumentCamera instrument;
        if (!instrument.ReadOrientFile(orientCopy, 1))
            return false;
        const std::string cameraName = t + "_" + o;
        // One camera for each pair of data set and occupation. When the model already has a camera
        // of that name, as after an earlier import, that one is used and the ".cmr" file of the
        // data set is not read.
        if (doc.FindCamera(cameraName) < 0) {
            CCamera camera;
            if (!camera.Read(od + kFiWideCameraFile))
                continue;
            camera.name = cameraName;
            doc.m_cameras.push_back(camera);
            camera.Write(m + cameraName + ".cmr");
        }
        // Looked up again because the camera may have been there before or may just have been
        // appended; the lookup cannot fail here, as both cases leave a camera of this name in the
        // list.
        const int cameraIndex = doc.FindCamera(cameraName);
        // A copy, not a reference: a reference into the vector would dangle if a later call made
        // the camera list grow.
        const CCamera cam = doc.m_cameras[static_cast<size_t>(cameraIndex)];
        std::vector<CXYZ> measured;
        if (!FiReadMeasuredPoints(od + o + ".mpt", measured))
            continue;
        {
            // Only the copies are renamed. The loop below still needs the short names, because the
            // files of the data set are called after them.
            std::vector<CXYZ> copies = measured;
            for (CXYZ& p : copies) {
                p.name = t + "_" + o + "_" + p.name;
                p.layer = t;
            }
            doc.MergePoints(copies, 0);
        }
        for (const CXYZ& p : measured) {
            // The same name the point has just received in the model. It goes into the image's
            // point list as well, which ties the image measurement to its ground point.
            const std::string n = t + "_" + o + "_" + p.name;
            const std::string source = od + p.name + "W";
            const std::string jpg = m + n + "W.jpg";
            if (!FiCopy(source + ".jpg", jpg)) {
                // FiCopy says nothing about a missing source, so that case is reported here. The
                // test keeps a copy that failed for another reason from being reported twice.
                if (!platform::IsFile(source + ".jpg"))
                    FiShowWithPath(kFiIdsCannotCopy, source + ".jpg");
                continue;
            }
            CDib image;
            if (!image.LoadJpeg(jpg)) {
                FiShowWithPath(kFiIdsFailedToRead, jpg);
                continue;
            }
            CDib thumbnail;
            if (!FiThumbnail(doc, image, thumbnail)) {
                FiShowWithPath(kFiIdsCannotThumbnail, jpg);
                continue;
            }
            // The exterior orientation is required in this kind of data set: without it the image
            // is not registered.
            const std::string ext = m + n + "W.ext";
            if (!FiCopy(source + ".ext", ext)) {
                if (!platform::IsFile(source + ".ext"))
                    FiShowWithPath(kFiIdsCannotCopy, source + ".ext");
                continue;
            }
            // Image points already recorded in the data set are taken over first. The fields set
            // after that replace whatever the file said about name, size and camera with the
            // values of the copy in the model.
            CImage record;
            if (platform::IsFile(source + ".swc"))
                record.ReadPointFile(source + ".swc");
            record.fileName = n + "W.jpg";
            record.name = n + "W";
            record.width = image.Width();
            record.height = image.Height();
            record.pixelSize = cam.resolution;
            record.camera = cam;
            // Comes after the camera and the size are set, because the projection works on this
            // record.
            record.imagePoints.push_back(FiWideImagePoint(record, cam, ext, p, instrument, n));
            // The image joins the model only once its point file is on disk. AddImageFile gets
            // just the camera index, the thumbnail and the file name, and nothing of the record
            // itself.
            if (record.WritePointFile(m + n + "W.swc"))
                AddImageFile(doc, cameraIndex, thumbnail, record.fileName, false, 0);
        }
    }
    // Runs after all occupations, since the two images of a pair may come from different ones. A
    // pair whose image was skipped above is reported and passed over; c and k only receive the
    // lookup's result and are not used.
    for (const CLength& pair : pairs) {
        const std::string left = pair.firstName + "W", right = pair.secondName + "W";
        int c = -1, k = -1;
        if (!::FindImage(doc, left, c, k) || !::FindImage(doc, right, c, k)) {
            platform::ShowMessage(
                platform::FillMessage(FiText(kFiIdsPairNotRegistered), {left, right}));
            continue;
        }
        AddStereoPair(doc, left, right);
    }
    // The steps build on each other: images and pairs are in place by now, the orientation is
    // refreshed from them, the relative orientations follow from the pairs, and the files are
    // saved last so that they hold the finished state.
    doc.m_orientationMethod = kMethodInstrument;
    doc.m_stereoImageRange = 0;
    doc.RefreshOrientation(m);
    doc.m_orientation.BuildRelOriFromPairs();
    doc.SaveOrientationFiles(m);
    FiReadTail(doc, d, t);
    doc.SetModifiedFlag(true);
    ModelHost().RebuildImageTree(doc);
    doc.Invalidate3DViewData();
    doc.MarkStereoViewsDirty(true, true, true);
    doc.RefreshAllViews(nullptr, 0, nullptr);
    return true;
}

// The measured points become control points of the model, and their wide and telescope images are
// stored in the control point folder for reference. Unlike the ".foe" import, no camera or image
// is registered in the model, so there are no pairs and no orientation to refresh.
bool LoadFieldOrientationFos(CMensuraDoc& doc, const std::string& path) {
    if (!CheckFosHeader(path))
        return false;
    const std::string d = SplitPath(path, 5), t = SplitPath(path, 1), m = doc.m_modelFolder;
    const std::string g = m + kFiGcpFolder + "/";
    // Created before the lists are read, because the orientation file, the images and their side
    // files are all copied into it.
    if (!platform::IsDirectory(g) && !platform::CreateDirectory(g)) {
        FiShowWithPath(kFiIdsFailedToSave, g);
        return false;
    }
    std::vector<CXYZ> occupations;
    if (!fielddata::ReadOccupationList(d + t + ".occ", occupations) || !FiPlainNames(occupations)) {
        FiShowWithPath(kFiIdsFailedToRead, path);
        return false;
    }
    // Adds up what MergePoints returns for the control points. The additional points that
    // FiReadTail merges are not part of the number shown at the end.
    int loaded = 0;
    for (const CXYZ& occupation : occupations) {
        const std::string o = occupation.name, od = d + o + "/";
        std::vector<CXYZ> measured;
        if (!FiReadMeasuredPoints(od + o + ".mpt", measured))
            continue;
        const std::string orientCopy = g + t + "_" + o + "_" + kFiInstrumentOrientFile;
        if (!FiCopy(od + kFiInstrumentOrientFile, orientCopy)) {
            if (!platform::IsFile(od + kFiInstrumentOrientFile))
                FiShowWithPath(kFiIdsCannotCopy, od + kFiInstrumentOrientFile);
            continue;
        }
        CInstrumentCamera instrument;
        if (!instrument.ReadOrientFile(orientCopy, 1))
            continue;
        CCamera cam;
        // The camera is optional here. Without it the images are still copied, but no ".cmr" file
        // is written and the point is not projected.
        const bool haveCamera = cam.Read(od + kFiWideCameraFile);
        // Set only once an occupation has a readable point list and orientation file, so a data
        // set without any leaves the model's choice of control layer as it was. Repeating it for
        // further occupations changes nothing.
        doc.m_controlPointLayer = kFiGcpLayer;
        doc.m_controlSX = doc.m_controlSY = doc.m_controlSZ = 0.0;
        {
            std::vector<CXYZ> control = measured;
            for (CXYZ& p : control) {
                p.layer = kFiGcpLayer;
                p.name = t + "_" + o + "_" + p.name;
            }
            loaded += doc.MergePoints(control, 0);
        }
        for (const CXYZ& p : measured) {
            const std::string n = t + "_" + o + "_" + p.name;
            const std::string wide = od + p.name + "W", tele = od + p.name + "T";
            const std::string jpg = g + n + "W.jpg";
            if (!FiCopy(wide + ".jpg", jpg)) {
                if (!platform::IsFile(wide + ".jpg"))
                    FiShowWithPath(kFiIdsCannotCopy, wide + ".jpg");
                continue;
            }
            CDib image;
            if (!image.LoadJpeg(jpg)) {
                FiShowWithPath(kFiIdsFailedToRead, jpg);
                continue;
            }
            const std::string ext = g + n + "W.ext";
            // The result is not checked: when no orientation can be read from the copy,
            // FiWideImagePoint falls back to the instrument's wide pixel.
            FiCopy(wide + ".ext", ext);
            CImage record;
            if (platform::IsFile(wide + ".swc"))
                record.ReadPointFile(wide + ".swc");
            record.fileName = n + "W.jpg";
            record.name = n + "W";
            record.width = image.Width();
            record.height = image.Height();
            record.pixelSize = cam.resolution;
            record.camera = cam;
            // Stays at pixel (0, 0) when the occupation has no readable camera.
            CXYZ v(n, 0.0, 0.0, 0.0);
            if (haveCamera) {
                cam.Write(g + n + "W.cmr");
                v = FiWideImagePoint(record, cam, ext, p, instrument, n);
            }
            record.imagePoints.push_back(v);
            if (!record.WritePointFile(g + n + "W.swc"))
                FiShowWithPath(kFiIdsFailedToSave, g + n + "W.swc");
            // The telescope image is the last step for a point, so leaving the loop here loses
            // only the telescope part; the wide image and its files are already written.
            if (!FiCopy(tele + ".jpg", g + n + "T.jpg")) {
                if (!platform::IsFile(tele + ".jpg"))
                    FiShowWithPath(kFiIdsCannotCopy, tele + ".jpg");
                continue;
            }
            // Saved before Reset clears the record for reuse. The reset in turn keeps the wide
            // image's points out of the telescope image's point file.
            const int width = record.width, height = record.height;
            record.Reset();
            if (platform::IsFile(tele + ".swc"))
                record.ReadPointFile(tele + ".swc");
            record.fileName = n + "T.jpg";
            record.name = n + "T";
            // The telescope image is not opened: it is taken at the wide image's size.
            record.width = width;
            record.height = height;
            // Not projected like the wide point: the target is entered at the pixel the
            // instrument's orientation file gives for the telescope image.
            record.imagePoints.emplace_back(n, instrument.width1, instrument.height1, 0.0);
            if (!record.WritePointFile(g + n + "T.swc"))
                FiShowWithPath(kFiIdsFailedToSave, g + n + "T.swc");
        }
    }
    FiReadTail(doc, d, t);
    doc.SetModifiedFlag(true);
    doc.Invalidate3DViewData();
    doc.MarkStereoViewsDirty(true, true, true);
    doc.RefreshAllViews(nullptr, 0, nullptr);
    // Called for its message only; the result does not affect the import.
    HasControlPointImages(doc);
    FiShowCount(loaded);
    return true;
}

// Goes by the folder alone and does not look inside it. The message is shown here, so a caller
// needs only the result.
bool HasControlPointImages(const CMensuraDoc& doc) {
    if (platform::IsDirectory(doc.m_modelFolder + kFiGcpFolder))
        return true;
    platform::ShowMessage(FiText(kFiIdsNoGcpImage));
    return false;
}

// ---------------------------------------------------------------- field scans

bool CopyFileUnique(const std::string& source, const std::string& folder, std::string& target) {
    // The name lambda captures t by reference, so each call builds the path from the current
    // title. The dot is added only when the source has an extension.
    std::string t = SplitPath(source, 1);
    const std::string e = SplitPath(source, 2);
    const auto name = [&] { return folder + t + (e.empty() ? "" : "." + e); };
    target = name();
    bool first = true;
    // A free name is used as it is. Otherwise "-0" is appended once as a seed for the counter:
    // with "scan.jpg" taken, the title becomes "scan-0", and IncrementName moves it on before the
    // next test, so "scan-0" itself is not tried.
    while (platform::PathExists(target)) {
        if (first)
            t += "-0";
        first = false;
        const std::string next = IncrementName(t);
        if (next == t)
            return false;  // the series is used up: nothing is overwritten
        t = next;
        target = name();
    }
    // The target is filled in even when the copy fails, so callers may use it only after a true
    // result.
    return FiCopy(source, target);
}

// The progress object belongs to this function and lives until the triangulation returns; the
// builder only borrows the pointer.
bool BuildScanAreaTin(CMensuraDoc& doc, const CXYZ& station, std::vector<CXYZ>& points, CTin& tin) {
    std::unique_ptr<platform::ProgressSink> progress = doc.CreateProgress();
    return fielddata::BuildScanAreaTin(station, points, tin, progress.get());
}

// Every path returns true. A database that cannot be opened and a lack of memory both show as an
// empty list, so callers have to look at the points and not at the result.
bool ImportSurveyDbPoints(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    CSurveyDB db(0, false);
    if (db.Open(path, true) < 0)
        return true;
    const int count = db.GetCount();
    try {
        // The guard keeps a negative count from turning into a huge size in the cast. With no
        // records the list stays empty and the loop below does not run.
        if (count > 0)
            points.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        points.clear();
        platform::ShowMessage(FiText(kFiIdsMemory));
        db.Close(false);
        return true;
    }
    for (int i = 0; i < count; ++i) {
        CSPoint point;
        if (db.GetPoint(i, &point) >= 0)
            point.ToXYZ(&points[static_cast<size_t>(i)]);
    }
    db.Close(false);
    return true;
}

// Control points, photographs and scanned areas are loaded in that order because each stage feeds
// the next: the control points and photographs allow a bundle orientation, and only after a
// successful one are the new TINs textured from the photographs. A data set without a camera or
// control points still brings in its scans.
bool LoadFieldScanFile(CMensuraDoc& doc, const std::string& path) {
    const std::string d = SplitPath(path, 5), t = SplitPath(path, 1), m = doc.m_modelFolder;
    if (t.empty()) {
        FiShowWithPath(kFiIdsInvalidName, path);
        return false;
    }
    if (d == m || !CheckFscHeader(path))
        return false;
    doc.SetModifiedFlag(true);
    for (auto& tin : doc.m_tins)
        tin->stateCode = 4;  // affected, so the undo step stores them
    // Taken before the first change to points, layers, images or TINs, so that one undo step
    // covers the import; without it nothing is imported.
    if (!doc.SaveUndoState(true, kFiUndoAll, {}, 0))
        return false;
    // Starts from an empty selection, so that the images selected when the bundle runs are the
    // ones this import adds.
    doc.ClearSelection();
    doc.m_imageList.ClearSelection();

    const std::vector<std::string> stations = FiFilesOf(d, "*.bkh");
    if (stations.empty()) {
        FiShowWithPath(kFiIdsFileNotFound, "*.bkh");
        return false;
    }
    std::vector<CXYZ> records;
    // At least three records are needed, because the first and the third are read below.
    if (!ReadCsvPointList(stations[0], records) || records.size() < 3) {
        FiShowWithPath(kFiIdsFailedToRead, stations[0]);
        return false;
    }
    for (CXYZ& p : records)
        FiToAppUnit(p);
    // The eye point for the triangulation: the first record raised by the z of the third. With z =
    // 52.10 and 1.55 it lies at 53.65. Both were converted before, so the sum is in one unit. The
    // point itself is not added to the model.
    CXYZ station = records[0];
    station.z += records[2].z;

    // Stays -1 when no camera file could be copied, and the photographs are then left out. The
    // loop ends at the first file that was copied, so one camera serves all photographs of the
    // data set.
    int cameraIndex = -1;
    for (const std::string& file : FiFilesOf(d, "*.cmr")) {
        const std::string copy = m + SplitPath(file, 0);
        if (!FiCopy(file, copy))
            continue;
        // A camera of the same title already in the model is used as it stands, without reading
        // the file again.
        cameraIndex = doc.FindCamera(SplitPath(copy, 1));
        if (cameraIndex < 0) {
            CCamera camera;
            // An unreadable camera file still yields a camera, a default one named "UNKNOWN", so
            // that the photographs can be registered.
            if (!camera.Read(copy)) {
                camera = CCamera();
                camera.name = "UNKNOWN";
            }
            doc.m_cameras.push_back(camera);
            cameraIndex = static_cast<int>(doc.m_cameras.size()) - 1;
        }
        break;
    }
    int registered = 0;
    if (cameraIndex >= 0) {
        for (const std::string& file : FiFilesOf(d, "*.jpg")) {
            std::string copy;
            if (!CopyFileUnique(file, m, copy))
                continue;
            // The copy may have been renamed to avoid a clash. The point file therefore follows
            // the title of the copy and not that of the source, which keeps the two side by side.
            const std::string title = SplitPath(copy, 1);
            FiCopy(d + SplitPath(file, 1) + ".swc", m + title + ".swc");
            CImage record;
            if (!record.ReadPointFile(m + title + ".swc"))
                record.name = title;
            record.fileName = SplitPath(copy, 0);
            // The same prefix is given to the control points below. "P1" becomes "job_P1" in both
            // places, and the bundle orientation can match image and ground points by name.
            for (CXYZ& p : record.imagePoints)
                p.name = t + "_" + p.name;
            record.WritePointFile(m + title + ".swc");
            CDib image, thumbnail;
            if (!image.LoadJpeg(copy) || !FiThumbnail(doc, image, thumbnail))
                continue;
            const int tile = AddImageFile(doc, cameraIndex, thumbnail, record.fileName, false, 0);
            // Only images the model has accepted are counted and selected; the count decides
            // whether a bundle is attempted.
            if (tile >= 0) {
                doc.m_imageList.Select(tile, 1);
                ++registered;
            }
        }
    }
    FiEnsureLayer(doc, kFiScanGcpLayer);
    // A control layer already chosen in the model is kept, together with its standard deviations.
    // The new layer takes over only where none was set.
    if (doc.m_controlPointLayer.empty()) {
        doc.m_controlPointLayer = kFiScanGcpLayer;
        doc.m_controlSX = doc.m_controlSY = doc.m_controlSZ = 0.0;
    }
    int loaded = 0;
    std::vector<CXYZ> control;
    // The file of control points is optional; an empty or unreadable one counts as none.
    const bool haveControl = platform::IsFile(d + t + ".csv") &&
                             ReadCsvPointList(d + t + ".csv", control) && !control.empty();
    if (haveControl) {
        for (CXYZ& p : control) {
            p.layer = kFiScanGcpLayer;
            p.name = t + "_" + p.name;
            p.off = 1;
            FiToAppUnit(p);
        }
        loaded = doc.MergePoints(control, 1);
    }
    int bundle = 0;
    // Needs photographs as well as control points; otherwise it stays 0, and the TINs below are
    // left without texture.
    if (registered > 0 && haveControl)
        bundle = doc.GetOrientationRun().RunBundleOrientation(1, 0);

    for (const std::string& file : FiFilesOf(d, "*.dbs")) {
        // The result is not checked because it is always true; a database that gave nothing leaves
        // the list empty.
        std::vector<CXYZ> points;
        ImportSurveyDbPoints(file, points);
        // Each database gets a layer of its own, and its TIN is named after it. A layer of the
        // same name, for instance from an earlier import, makes the name count on.
        std::string layer = t + "_" + SplitPath(file, 1);
        while (doc.FindLayer(layer)) {
            const std::string next = IncrementName(layer);
            if (next == layer)
                break;  // the numbers are used up: the points join that layer
            layer = next;
        }
        // Converted before both the merge and the triangulation, so that the points, the station
        // and the TIN are in the same unit.
        for (CXYZ& p : points) {
            p.name.clear();
            p.layer = layer;
            FiToAppUnit(p);
        }
        loaded += doc.MergePoints(points, 1);
        // Needed in every pass, because the TIN of the previous database was added as selected and
        // would otherwise be textured again along with the new one.
        doc.ClearSelection();
        // Handed to the document only when the triangulation succeeds; otherwise it is freed at
        // the end of the pass, while the points stay in the model. After the move the pointer is
        // empty, so the texturing works through the selection.
        auto tin = std::make_unique<CTin>();
        doc.BeginWaitCursor();
        const bool built = BuildScanAreaTin(doc, station, points, *tin);
        doc.EndWaitCursor();
        if (built) {
            tin->layer = layer;
            tin->name = doc.MakeUniqueTinName(layer);
            tin->selected = 1;
            doc.m_tins.push_back(std::move(tin));
            // Oriented photographs texture the new scan area, the only TIN selected, inside
            // the import's one undo step.
            if (bundle) {
                doc.BeginWaitCursor();
                doc.CreateTinTexture(false);
                doc.EndWaitCursor();
            }
        }
    }
    doc.ClearSelection();
    doc.m_imageList.ClearSelection();
    // Points and TINs are switched on, so that the result is visible even if they were hidden
    // before.
    doc.m_showPoints = 1;
    doc.m_showTins = 1;
    ModelHost().RebuildImageTree(doc);
    doc.Invalidate3DViewData();
    doc.MarkStereoViewsDirty(true, false, true);
    doc.RefreshAllViews(nullptr, 0, nullptr);
    // Control points and scanned points together, as counted by MergePoints.
    FiShowCount(loaded);
    return true;
}

// ---------------------------------------------------------------- scanning data sets

int CheckFileVersion(const std::string& path, int kind) {
    return fielddata::CheckFileVersion(path, kind);
}

void ParseUnitCode(const std::string& code, int& unit, int& flag) {
    fielddata::ParseUnitCode(code, unit, flag);
}

void ParseAxisOrder(const std::string& text, int& exchange) {
    fielddata::ParseAxisOrder(text, exchange);
}

// Works out the position and attitude of an image from the instrument's station, its two circle
// readings and the way the camera is mounted. The station and the height have to be in the
// application's unit already, since only the camera offset is converted here.
bool OrientInstrumentImage(const CXYZ& station, double height, const CInstrumentCamera& camera,
                           double h, double vc, CImage& image) {
    CXYZ centre = station;
    centre.z += height;
    // AddScanningImage has already passed the vertical reading through ComplementAngle90; the same
    // function is applied again here.
    const double v = ComplementAngle90(vc);
    // Degrees into radians, with the horizontal angle reversed in sense. For v = 90 and h = 30 the
    // first angle is 90 degrees, or 1.5708, and the third is 330 degrees, or 5.7596.
    CWPK pointing((180.0 - v) * kFiPi / 180.0, 0.0, (360.0 - h) * kFiPi / 180.0);
    pointing.NormalizeAngles();
    CRot r0;
    r0.FromAngles(kRotZYX, pointing);
    const int unit = ModelHost().GetUnit();
    const CXYZ offset(ConvertUnitValue(1, unit, camera.offset.x),
                      ConvertUnitValue(1, unit, camera.offset.y),
                      ConvertUnitValue(1, unit, camera.offset.z));
    // The camera sits off the instrument's centre, so its offset has to turn with the instrument
    // before it is added; the unturned offset would be right for one direction only.
    const CXYZ turned = r0.MultiplyPoint(offset);
    image.center.Set(centre.x + turned.x, centre.y + turned.y, centre.z + turned.z);
    // Normalised on a copy, which leaves the caller's camera as it was.
    CWPK mount = camera.rotation;
    mount.NormalizeAngles();
    CRot r1, both;
    r1.FromAngles(kRotZYX, mount);
    // The pointing and the mounting are combined into one rotation. Matrix products depend on the
    // order of their factors, so the two may not be exchanged. For a rotation the transpose is the
    // inverse, and the angles are taken from that.
    r0.Multiply(r1, both);
    both.Transpose();
    CWPK angles;
    both.ToAngles(kRotXYZ, angles);
    image.angles = angles;
    // Rebuilt from the extracted angles, so that the matrix and the angles kept in the image
    // describe the same rotation.
    image.rotation.FromAngles(kRotXYZ, angles);
    image.timeStamp = static_cast<int64_t>(std::time(nullptr));
    return true;
}

// Returns 0 when the image was not added, and otherwise what the document's AddInstrumentImage
// returns.
int AddScanningImage(CMensuraDoc& doc, const CXYZ& station, double height,
                     const CInstrumentCamera& camera, const std::string& name, double h, double v,
                     CDib& image) {
    CImage record;
    if (!OrientInstrumentImage(station, height, camera, h, ComplementAngle90(v), record))
        return 0;
    // A copy whose name and pixel size can change from image to image without affecting the camera
    // passed in.
    CCamera variant = camera.camera;
    // At half the pixels in each direction, 640 by 512 against 1280 by 1024, one pixel covers
    // twice the width and height, so 0.005 becomes 0.010. The suffixes keep the two sizes apart as
    // separate cameras; any other size keeps the camera's own name and resolution.
    if (image.Width() == 640 && image.Height() == 512) {
        variant.name += "_NORMAL";
        variant.resolution.x *= 2.0;
        variant.resolution.y *= 2.0;
    } else if (image.Width() == 1280 && image.Height() == 1024) {
        variant.name += "_FINE";
    }
    // The image takes its camera's pixel size and counts as oriented by the instrument.
    if (!fielddata::IsPlainDataSetName(name))
        return 0;
    record.pixelSize = variant.resolution;
    record.camera = variant;
    record.oriented = 2;
    return doc.AddInstrumentImage(image, record, variant, name, h, v);
}

// Enters a new station in the open model and creates a station model for it, then puts the same
// points, images, scans and clouds into both. The copies differ in station id and layer: the main
// model uses a layer named after the station, the station model its layer "0".
bool LoadScanningFile(CMensuraDoc& doc, const std::string& path) {
    const std::string d = SplitPath(path, 5), t = SplitPath(path, 1), m = doc.m_modelFolder;
    if (t.empty()) {
        FiShowWithPath(kFiIdsInvalidName, path);
        return false;
    }
    if (d == m || CheckFileVersion(path, fielddata::kVersionScanList) < 1)
        return false;
    const std::string p = platform::WithTrailingSlash(ModelHost().GetProjectFolder());
    // The name has to be free as a station of the model and as a folder in the project, because
    // the station model gets a folder and a file of that name.
    std::string s = t;
    while (doc.m_stations.FindByName(s) || platform::PathExists(p + s + "/" + s + ".swm") ||
           platform::IsDirectory(p + s)) {
        const std::string next = IncrementName(s);
        if (next == s)
            return false;  // no free station name is left in the series
        s = next;
    }
    fielddata::CScanStationInfo info;
    if (!fielddata::ReadScanStationInfo(d + "OccInfo.inf", info))
        return false;
    // These two codes apply to the scanned data further down. The station's own points do not use
    // them.
    int unit = 0, unitFlag = 0, exchange = 1;
    ParseUnitCode(info.unitCode, unit, unitFlag);
    ParseAxisOrder(info.axisOrder, exchange);
    // The station's own points always come northing first and in metres.
    CXYZ occupied = info.occupied, backsight = info.backsight;
    // Northing 1000 and easting 500 arrive as x = 1000, y = 500 and leave as x = 500, y = 1000.
    for (CXYZ* q : {&occupied, &backsight}) {
        std::swap(q->x, q->y);
        FiToAppUnit(*q);
    }
    const double height = ConvertUnitValue(0, ModelHost().GetUnit(), info.height);
    const std::string layer = s + "_0";
    CStation station;
    station.name = s;
    station.occupiedPoint = occupied;
    // Without a backsight the point stays at its default with an empty name, and the loops below
    // pass over unnamed points.
    if (info.hasBacksight)
        station.backsightPoint = backsight;
    for (CXYZ* q : {&station.occupiedPoint, &station.backsightPoint})
        if (!q->name.empty() && q->layer.empty())
            q->layer = layer;
    station.instrumentOffsetPoint.z = height;
    station.backsightAngle = info.backsightAngle;
    station.type = 1;
    // The full path in the main model. The copy of the station inside its own model has the bare
    // file name, since that model lies in the same folder.
    station.modelPath = p + s + "/" + s + ".swm";
    // The code below takes m_stations.currentId as the id of this new station, so nothing in
    // between may make another station current.
    if (!doc.m_stations.Add(station, -1))
        return false;
    // The folder has to exist before the station model is opened in it, and a linked document
    // still open from before is closed first.
    platform::CreateDirectories(p + s);
    doc.CloseLinkedDocument();
    if (!doc.OpenLinkedDocument(station.modelPath))
        return false;
    // Valid only until CloseLinkedDocument at the end; nothing may use the reference after that.
    CMensuraDoc& linked = *doc.GetLinkedDocument();
    {
        CStation copy = station;
        copy.modelPath = s + ".swm";
        for (CXYZ* q : {&copy.occupiedPoint, &copy.backsightPoint})
            if (!q->name.empty())
                q->layer = "0";
        linked.m_stations.Add(copy, -1);
    }
    FiEnsureLayer(doc, layer);
    // The points and clouds further down read their layer from m_currentLayer, so it has to stay
    // on the station's layer until the import is through.
    doc.m_currentLayer = layer;
    FiEnsureLayer(linked, "0");
    linked.m_currentLayer = "0";
    // Loops over copies, so the station id and layer set here do not reach occupied, which is
    // still needed to place the images. Each point goes into the main model and the station model.
    for (CXYZ q : {occupied, backsight}) {
        if (q.name.empty())
            continue;
        q.station = doc.m_stations.currentId;
        q.layer = doc.m_currentLayer;
        q.off = 1;
        doc.m_points.push_back(q);
        doc.AddPointToStationModel(q);
    }
    if (CheckFileVersion(d + "RT.dat", fielddata::kVersionCameraOrient) < 1)
        return false;
    CInstrumentCamera instrument;
    if (!instrument.ReadOrientFile(d + "RT.dat", 0))
        return false;
    // Counts on until the name is free, so each import brings its own camera and does not take
    // over the one of an earlier import.
    std::string cameraName = t + "_" + "RT";
    while (doc.FindCamera(cameraName) >= 0) {
        const std::string next = IncrementName(cameraName);
        if (next == cameraName)
            return false;
        cameraName = next;
    }
    CCamera camera;
    if (!camera.Read(d + "RT.cmr"))
        return false;
    camera.name = cameraName;
    std::vector<fielddata::CScanImage> images;
    if (!fielddata::ReadScanImageList(d + t + ".ara", images)) {
        FiShowWithPath(kFiIdsFailedToRead, d + t + ".ara");
        return false;
    }
    // The images are copied and registered once for each of the two models, each time into that
    // model's own folder. Names are checked separately, so the same image may end up under
    // different titles.
    for (CMensuraDoc* target : {&doc, &linked}) {
        const std::string f = target->m_modelFolder;
        for (const fielddata::CScanImage& entry : images) {
            std::string title = SplitPath(entry.name, 1);
            const std::string e = SplitPath(entry.name, 2);
            int c = -1, k = -1;
            // A title is taken when the model has an image of that name or the folder has such a
            // file. The lambda reads title by reference and so tests the current one on each call.
            const auto taken = [&] {
                return ::FindImage(*target, title, c, k) ||
                       platform::PathExists(f + title + "." + e);
            };
            bool free = true;
            if (taken()) {
                // Unlike the seed in CopyFileUnique, this first suffix is tried itself: "img" is
                // followed by "img_001", and only then does the counting start.
                title += "_001";
                while (taken()) {
                    const std::string next = IncrementName(title);
                    if (next == title) {
                        free = false;
                        break;
                    }
                    title = next;
                }
            }
            const std::string copy = f + title + "." + e;
            if (!free || !FiCopy(d + entry.name, copy))
                continue;
            CDib image, thumbnail;
            if (!image.LoadJpeg(copy)) {
                FiShowWithPath(kFiIdsFailedToRead, copy);
                continue;
            }
            if (!FiThumbnail(doc, image, thumbnail)) {
                FiShowWithPath(kFiIdsCannotThumbnail, copy);
                continue;
            }
            CInstrumentCamera k2 = instrument;
            k2.camera = camera;
            // Turns a circle reading into a direction by way of the backsight. With a backsight
            // angle of 30, a reading of 10 and an image taken at 350, the sum is 370, which is
            // brought back to 10.
            double h = info.backsightAngle - info.reading + entry.horizontal;
            NormalizeAngle360(h);
            AddScanningImage(*target, occupied, height, k2, title, h, entry.vertical, image);
        }
        // Each model refreshes and saves its orientation in its own folder, once all its images
        // are in.
        target->m_orientationMethod = kMethodInstrument;
        target->m_stereoImageRange = 0;
        target->RefreshOrientation(f);
        target->m_orientation.BuildRelOriFromPairs();
        target->SaveOrientationFiles(f);
    }
    for (const std::string& file : FiFilesOf(d, "*.csn")) {
        std::vector<CXYZ> points;
        if (CheckFileVersion(file, fielddata::kVersionScanPoints) < 1 ||
            !fielddata::ReadKeptScanPoints(file, points))
            continue;
        // Unlike the station's points, scanned points follow the data set's own axis order and
        // unit: x and y are exchanged only when exchange is 1, and the conversion starts from the
        // parsed unit.
        for (CXYZ& q : points) {
            if (exchange == 1)
                std::swap(q.x, q.y);
            FiToAppUnit(q, unit);
            q.station = doc.m_stations.currentId;
            q.layer = doc.m_currentLayer;
            q.name.clear();
        }
        // Copied after the conversion, so the station model gets the same coordinates and only the
        // station id and layer are replaced.
        std::vector<CXYZ> copies = points;
        doc.MergePoints(points, 0);
        for (CXYZ& q : copies) {
            q.station = linked.m_stations.currentId;
            q.layer = "0";
        }
        linked.MergePoints(copies, 0);
    }
    for (CMensuraDoc* target : {&doc, &linked}) {
        for (const std::string& file : FiFilesOf(d, "*.vud")) {
            // The clouds a file adds are recognised by their position at the end of the set. With
            // 3 clouds before and 5 after, numbers 3 and 4 get the station and the name, and older
            // clouds are left alone.
            const std::int32_t before = target->m_ptCldSet.GetCloudCount();
            target->LoadPointCloudFiles(1, unit, file);
            for (std::int32_t i = before; i < target->m_ptCldSet.GetCloudCount(); ++i) {
                CPtCldEx& cloud = target->m_ptCldSet.GetCloud(i);
                cloud.m_stationId = target->m_stations.currentId;
                cloud.SetName(target == &doc ? doc.m_currentLayer : std::string("0"));
            }
        }
    }
    // The station model is saved before it is closed, as its contents would otherwise not reach
    // the disk. The main model is only marked as modified.
    linked.OnSaveDocument(linked.GetPathName());
    doc.CloseLinkedDocument();
    ModelHost().RebuildImageTree(doc);
    doc.SetModifiedFlag(true);
    doc.RefreshAllViews(nullptr, 0, nullptr);
    return true;
}

}  // namespace fieldimport
