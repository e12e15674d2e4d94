// The project document's models from an imaging total station's job folder: the job read
// and its angle files written, the built-in camera's files and the images' orientation
// files, then a model per job holding its stations and a hidden model per station holding
// the station's photographs.
#include <filesystem>

#include "app/image_panes.h"
#include "app/instrument_project.h"
#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/settings.h"
#include "app/side_panes.h"
#include "app/ws_doc.h"
#include "app/ws_instrument_data.h"
#include "core/geometry/point_name.h"
#include "instrument/geometry/instrument_camera.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/dialogs.h"
#include "workspace/paths.h"

namespace {

// Unit 0 below is the unit the job's values are converted from.
constexpr unsigned kIdsInstrumentFilter = 17514, kIdsCannotCopyFile = 10368;
constexpr const char* kDataListName = "KestraData.txt";

// An empty path stays empty, since a lone "/" would mean the root; "jobs/a" becomes "jobs/a/", and
// "jobs/a/" comes back unchanged.
std::string Folder(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

namespace ws_instrument_data {

bool CopyBeside(const std::string& from, const std::string& to) {
    platform::FileException error(platform::FileException::Cause::None, {});
    if (platform::CopyFile(from, to, false, &error))
        return true;
    const std::string text = platform::LoadTranslatedString(kIdsCannotCopyFile);
    // A source that is no file is named itself; otherwise the copy it failed to make and the
    // cause, since the source alone left a full disk unsaid.
    if (!platform::IsFile(from))
        platform::ShowMessage(platform::FillMessage(text, from));
    else
        platform::ShowMessage(platform::FillMessage(text, to) + "\n" +
                              platform::ErrorMessage(error));
    return false;
}

}  // namespace ws_instrument_data

namespace {

using ws_instrument_data::CopyBeside;

// The open model document of that name (the job model just made), or null.
CMensuraDoc* FindOpenModelByName(const std::string& name) {
    CMensuraApp* app = GetMensuraApp();
    if (!app)
        return nullptr;
    // The first open document with an equal name wins; the cast passes over documents that are not
    // a CMensuraDoc.
    for (platform::Document* d : app->GetModelDocuments())
        if (auto* model = dynamic_cast<CMensuraDoc*>(d); model && model->m_modelName == name)
            return model;
    return nullptr;
}

// The camera of the station model equal to `camera`, or a new one under a free name.
int StationCamera(CMensuraDoc& model, const CCamera& camera) {
    // A camera that IsEqual accepts is reused, so the result is an index into the model's
    // m_cameras and not a camera slot of the instrument.
    for (size_t i = 0; i < model.m_cameras.size(); ++i)
        if (model.m_cameras[i].IsEqual(camera))
            return int(i);
    CCamera added = camera;
    // The strings copied along belong to the caller's camera. The build reads the strings of a
    // station model's cameras as what that model already holds, so a new camera must start with
    // none.
    added.strings.clear();
    // IncrementName may hand back the name it was given; the "_1" then changes it, so that the
    // next test is made on a different name. A taken "Cam" that comes back unchanged is tried next
    // as "Cam_1".
    while (model.FindCamera(added.name) >= 0) {
        const std::string next = IncrementName(added.name);
        if (next == added.name)
            added.name += "_1";
        else
            added.name = next;
    }
    model.m_cameras.push_back(added);
    return int(model.m_cameras.size()) - 1;
}

// Converts the three coordinates from unit 0 to the given unit. The point is taken by value, so
// its name and other fields carry over and the job's own data stays unconverted.
CXYZ InUnit(CXYZ p, int unit) {
    p.x = ConvertUnitValue(0, unit, p.x);
    p.y = ConvertUnitValue(0, unit, p.y);
    p.z = ConvertUnitValue(0, unit, p.z);
    return p;
}

}  // namespace

std::string SelectInstrumentJobFile() {
    platform::FileDialog dlg(true, "Kestra File", {},
                             platform::LoadTranslatedString(kIdsInstrumentFilter) + "|");
    if (dlg.DoModal() != platform::kIdOk)
        return {};
    return dlg.GetPathName();
}

void CWSDoc::SetInstrumentJobFile(const std::string& path) {
    // Folder adds a missing closing '/', on which the build relies when it joins this folder and
    // an image's file name without a separator.
    m_instrumentFolder = Folder(SplitPath(path, 5));
    m_instrumentJobName = SplitPath(path, 1);
}

bool CWSDoc::ReadInstrumentJob() {
    return instrument_project::ReadJob(m_instrumentFolder, m_instrumentJobName, m_instrumentJob);
}

bool CWSDoc::ReadInstrumentCameras() {
    // The job must be read first, because ReadCameras works from the m_instrumentJob just filled;
    // a damaged job stops the chain before any camera is read.
    return ReadInstrumentJob() && instrument_project::ReadCameras(
                                      m_instrumentFolder, m_instrumentJob, m_instrumentCameras);
}

// Walks jobs, then stations, then images. Each station is recorded in the visible job model and
// built up in a linked document, which is opened, filled, saved and closed before the next
// station, so one linked document at a time is in use. A job or station that cannot be made is
// skipped and the rest go on.
void CWSDoc::BuildFromInstrumentData() {
    CMensuraApp* app = GetMensuraApp();
    CMainFrame* frame = GetMainFrame();
    if (!app || !frame || !ReadInstrumentCameras())
        return;
    const int unit = app->m_settings.unit;
    const std::string& source = m_instrumentFolder;
    for (const CSWJob& job : m_instrumentJob.jobs) {
        const std::string jobName = instrument_project::JobModelName(job.name);
        // The preset name is in place only while the new-file command runs. The build relies on
        // that command being finished when SendMessage returns, since the name is cleared and the
        // new model looked up by it straight away.
        app->m_presetModelName = jobName;
        frame->SendMessage(platform::msg::kCommand, platform::cmd::kFileNew);
        app->m_presetModelName.clear();
        CMensuraDoc* jobModel = FindOpenModelByName(jobName);
        if (!jobModel)
            continue;
        for (const CSWSta& station : job.stations) {
            // The station's name becomes a folder of the project: a name that would lead
            // elsewhere is refused (CheckFileName tells the user which characters).
            const std::string& read = station.point.name;
            // An empty name passes this test and goes on to StationModelName as it is.
            if (!read.empty() && (!CheckFileName(read) || !IsPlainFileName(read)))
                continue;
            // From here on this one name serves as the station record, the layer, the folder and
            // the model file, so it must be settled before any of them is made.
            const std::string name = instrument_project::StationModelName(m_projectFolder, read);
            CStation record;
            record.name = name;
            record.occupiedPoint = InUnit(station.point, unit);
            record.backsightPoint = InUnit(station.backsight, unit);
            record.instrumentOffsetPoint.z = ConvertUnitValue(0, unit, station.instrumentHeight);
            // An angle, not a length, so it is taken over without unit conversion.
            record.backsightAngle = station.referenceDirection;
            // A layer of that name is reused, not added twice. It has to be current before
            // CopyCurrentLayerToLinked runs further down.
            if (!jobModel->FindLayer(name)) {
                CLayer layer;
                layer.name = name;
                jobModel->m_layers.push_back(layer);
            }
            jobModel->m_currentLayer = name;
            // The path is kept relative to the project folder: station "S1" is stored as
            // "S1/S1.swm".
            record.modelPath = name + "/" + name + ".swm";
            jobModel->m_stations.Add(record, -1);

            const std::string stationFolder = Folder(m_projectFolder) + name + "/";
            platform::CreateDirectory(stationFolder);
            if (!jobModel->OpenLinkedDocument(stationFolder + name + ".swm")) {
                jobModel->CloseLinkedDocument();
                continue;
            }
            CMensuraDoc& model = *jobModel->GetLinkedDocument();
            jobModel->CopyCurrentLayerToLinked();
            CStation copy = record;
            model.m_stations.Add(copy, -1);
            // Observations without a point name are left out; the others are converted and put on
            // the station's layer.
            std::vector<CXYZ> known;
            for (const POINT_DATA& o : station.observations)
                if (!o.point.name.empty()) {
                    CXYZ p = InUnit(o.point, unit);
                    p.layer = name;
                    known.push_back(p);
                }
            // Each model merges its own list, so the second merge does not depend on what the
            // first did to its argument.
            std::vector<CXYZ> forStation = known;
            jobModel->MergePoints(known, 0);
            model.MergePoints(forStation, 0);

            // Gathered before any image is added, so it describes the station model as it was
            // opened.
            std::vector<std::string> held;
            for (const CCamera& c : model.m_cameras)
                held.insert(held.end(), c.strings.begin(), c.strings.end());
            // These sizes hold unless GetThumbnailSize replaces them according to the setting.
            int thumbWidth = 96, thumbHeight = 64;
            CModelData::GetThumbnailSize(app->m_settings.thumImgSize, thumbWidth, thumbHeight);
            const std::vector<KESTRADATA_IMAGELIST> records =
                instrument_project::StationRecords(m_instrumentJob, job, station);
            for (instrument_project::StationImage& image : instrument_project::CollectStationImages(
                     records, source, held, thumbWidth, thumbHeight)) {
                const std::string file = image.record.imageFile;
                const std::string title = side_panes::FileTitle(file);
                CImage point;
                point.name = title;
                point.fileName = source + file;
                point.width = image.width;
                point.height = image.height;
                point.WritePointFile(model.m_modelFolder + title + ".swc");
                // The slot indexes the instrument's four cameras; StationCamera turns it into an
                // index in this model.
                const int camera =
                    StationCamera(model, m_instrumentCameras[size_t(image.cameraSlot)]);
                // Once the .ext copy fails, the && keeps the .hv copy from being tried, so the
                // user gets one message per image.
                bool copied = true;
                for (const char* ext : {".ext", ".hv"})
                    copied = copied &&
                             CopyBeside(source + title + ext, model.m_modelFolder + title + ext);
                // An image is added only with both of its side files beside the model.
                if (!copied)
                    continue;
                AddImageFile(model, camera, image.thumbnail, source + file, false, 0);
            }
            // Runs once per station, after the loop, so that the relative orientations are built
            // and saved with all of the station's images in place.
            model.RefreshOrientation(model.m_modelFolder);
            model.m_orientation.BuildRelOriFromPairs();
            model.SaveOrientationFiles(model.m_modelFolder);
            instrument_project::WriteInstrumentDataList(model.m_modelFolder + kDataListName,
                                                        records);
            // The hidden model has no frame to ask for a save: what it received is kept here.
            model.OnSaveDocument(model.GetPathName());
            jobModel->CloseLinkedDocument();
        }
        // The job model is only marked as changed here, unlike the station models, which are saved
        // above.
        jobModel->SetModifiedFlag(true);
        jobModel->RefreshAllViews(nullptr, 0, nullptr);
        // The Images pane may hold no view or one of another type; the cast covers both.
        if (auto* tree = dynamic_cast<CImgTreeView*>(frame->GetPaneView(pane::kImages)))
            tree->RebuildTree();
    }
}
