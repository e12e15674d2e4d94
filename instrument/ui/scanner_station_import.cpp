// The laser scanner's station import.
#include "instrument/ui/scanner_station_import.h"
#include "instrument/scanner/scanner_texts.h"

#include "core/geometry/point_name.h"
#include "image/raster/dib.h"
#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scan_field_files.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "pointcloud/cloud.h"
#include "workspace/paths.h"

namespace scanner_station {

namespace {

constexpr const char* kTargetLayer = "TARGET";
constexpr int kTargetColour = 6;

// A layer that already exists keeps its own colour; the colour given here goes only to a layer
// made now.
void EnsureLayer(CMensuraDoc& doc, const std::string& name, int colour = 7) {
    if (doc.FindLayer(name))
        return;
    CLayer layer;
    layer.name = name;
    layer.colour = colour;
    doc.m_layers.push_back(layer);
}

// A name read from the folder that becomes part of a model file's name: a plain name, and
// no backslash, which stored paths read as a separator.
bool UsableName(const std::string& name) {
    return IsPlainFileName(name) && name.find('\\') == std::string::npos;
}

// The plain files of the folder matching the pattern, in the order of the file search.
std::vector<std::string> PlainFiles(const std::string& folder, const char* pattern) {
    // The whole list is gathered before the caller handles its first file, so nothing the import
    // writes can join the search halfway.
    std::vector<std::string> out;
    platform::FileFind find;
    bool more = find.FindFile(platform::WithTrailingSlash(folder) + pattern);
    while (more) {
        if (!find.IsDirectory() && !platform::IsSymbolicLink(find.GetFilePath()))
            out.push_back(find.GetFilePath());
        more = find.FindNextFile();
    }
    return out;
}

// Name and layer must both match, so a point of the same name on another layer does not block a
// target's name.
bool PointOnLayer(const CMensuraDoc& doc, const std::string& name, const std::string& layer) {
    for (const CXYZ& p : doc.m_points)
        if (p.name == name && p.layer == layer)
            return true;
    return false;
}

// The file of the folder with that title and extension, found without regard to case.
std::string SideFile(const std::string& folder, const std::string& title, const char* ext) {
    return ResolvePathCase(platform::WithTrailingSlash(folder) + title + "." + ext);
}

// One target file: its point on layer "TARGET" (copied into the backsight point when one is
// given), then its scan as a device-view cloud of the model folder. False when the target
// was not taken.
bool ImportTarget(CMensuraDoc& doc, const std::string& path, const scan_field::ScanTarget& target,
                  CStation* backsight) {
    EnsureLayer(doc, kTargetLayer, kTargetColour);
    CXYZ point = target.point;
    point.layer = kTargetLayer;
    point.station = doc.m_stations.currentId;
    // The name is stepped until no point of layer TARGET has it. IncrementName giving back the
    // same name marks the end of the series; without that test the loop would never finish.
    while (PointOnLayer(doc, point.name, kTargetLayer)) {
        const std::string next = IncrementName(point.name);
        if (next == point.name)
            return false;  // no free name is left in the series
        point.name = next;
    }
    // The point goes in before the scan is looked at, so a target whose scan is missing or
    // unreadable still counts as taken and the returns below give true. The backsight copy is made
    // after the renaming and so carries the name the point got in the model.
    doc.m_points.push_back(point);
    if (backsight)
        backsight->backsightPoint = point;

    const std::string title = SplitPath(path, 1);
    const std::string scan = SideFile(SplitPath(path, 5), title, "CLT");
    if (!UsableName(title) || !platform::IsFile(scan))
        return true;
    // The scan gets a name no cloud of the model or of the device view has, so that no
    // model cloud's files are written over.
    std::string name = doc.m_ptCldSet.MakeUniqueCloudName(title, doc.m_modelFolder);
    name = doc.m_devicePtCldSet.MakeUniqueCloudName(name, doc.m_modelFolder);
    if (!UsableName(name))
        return true;
    CPtCldEx work;
    std::vector<std::string> cl3, ij, alg;
    if (!work.ImportScanFile(scan, doc.m_modelFolder + name, cl3, ij, alg) || cl3.empty())
        return true;
    // The current layer is TARGET only while the clouds are added. ImportStationFile sets the
    // station's own layer before it reads the target folders, and putting it back keeps that layer
    // in force for the entries that follow.
    const std::string previous = doc.m_currentLayer;
    doc.m_currentLayer = kTargetLayer;
    // One station number goes with each cloud file: three files in cl3 and station 4 give the
    // vector 4, 4, 4.
    doc.m_devicePtCldSet.AddClouds(cl3, {}, std::vector<std::int32_t>(cl3.size(), point.station));
    doc.m_currentLayer = previous;
    return true;
}

}  // namespace

int ListStationFolders(const std::string& folder, std::vector<StationEntry>& entries) {
    // The list is emptied first, so a result of 0 comes with no entries. A result of 1 does not
    // mean that something was found; the caller has to look at the list.
    entries.clear();
    if (folder.empty())
        return 0;
    platform::FileFind find;
    bool more = find.FindFile(platform::WithTrailingSlash(folder) + "*.*");
    while (more) {
        const std::string path = find.GetFilePath();
        // A linked folder may lead anywhere; only the station's own subfolders count.
        if (find.IsDirectory() && !platform::IsSymbolicLink(path)) {
            const std::string sub = platform::WithTrailingSlash(path);
            // The three tests are independent: a subfolder with both .clr and .jpg files gives two
            // entries, kinds 0 and 1, which can be selected separately.
            if (scan_field::FolderHasClrFiles(sub))
                entries.push_back({sub, 0, 1});
            if (scan_field::FolderHasJpgFiles(sub))
                entries.push_back({sub, 1, 1});
            if (scan_field::FolderHasTrgFiles(sub))
                entries.push_back({sub, 2, 1});
        }
        more = find.FindNextFile();
    }
    return 1;
}

int ImportStationBacksightTarget(CMensuraDoc& doc, const std::string& folder, CStation& station) {
    // The target's point name must equal the station's backsight name exactly. ImportTarget then
    // copies the point, under its final name, into the station. Finding no such file is no
    // failure: the station keeps the bare name it came with.
    for (const std::string& path : PlainFiles(folder, "*.trg")) {
        scan_field::ScanTarget target;
        if (!scan_field::ReadTargetFile(path, target) || target.point.name.empty() ||
            target.point.name != station.backsightPoint.name)
            continue;
        ImportTarget(doc, path, target, &station);
        // Only a scan that came but left the device view empty sends the search on.
        const bool scanned = platform::IsFile(SideFile(folder, SplitPath(path, 1), "CLT"));
        if (!scanned || doc.m_devicePtCldSet.GetCloudCount() > 0)
            break;
    }
    return 1;
}

int ImportTargetFolder(CMensuraDoc& doc, const std::string& folder) {
    for (const std::string& path : PlainFiles(folder, "*.trg")) {
        scan_field::ScanTarget target;
        if (scan_field::ReadTargetFile(path, target))
            ImportTarget(doc, path, target, nullptr);
    }
    return 1;
}

int ImportStationImages(CMensuraDoc& doc, const std::string& folder, const CImage& camera) {
    for (const std::string& path : PlainFiles(folder, "*.jpg")) {
        const std::string title = SplitPath(path, 1);
        int32_t w1 = 0, w2 = 0;
        // The .ang file is required, because the image record is built from its two angles; the
        // .tor file further down is optional.
        if (!UsableName(title) || !scan_field::ReadAngFile(SideFile(folder, title, "ang"), w1, w2))
            continue;
        const double a1 = AngleFromInt(w1), a2 = AngleFromInt(w2);
        std::string name = title;
        int c = -1, k = -1;
        bool free = true;
        // A name is free only when neither the model's images nor a .jpg of the model folder use
        // it, since the stored file name is made from it. The values left in c and k are not used.
        while (doc.FindImage(name, c, k) ||
               platform::PathExists(doc.m_modelFolder + name + ".jpg")) {
            const std::string next = IncrementName(name);
            if (next == name) {
                free = false;
                break;
            }
            name = next;
        }
        CDib photo, turned;
        if (!free || !photo.LoadJpeg(path) || !scan_field::TurnCounterClockwise(photo, turned))
            continue;
        CImage record;
        // The record takes the size of the turned picture, because that is the picture handed to
        // AddInstrumentImage.
        scan_field::MakeScannerImageRecord(camera, a1, a2, turned.Width(), turned.Height(), record);
        CRot rotation;
        if (scan_field::ReadRotationFile(SideFile(folder, title, "tor"), rotation))
            scan_field::RotateImageRecord(rotation, record);
        record.name = name;
        record.fileName = name + ".jpg";
        CCamera recordCamera = record.camera;
        doc.AddInstrumentImage(turned, record, recordCamera, name, a1, a2);
    }
    return 1;
}

int ImportClrFolder(CMensuraDoc& doc, const std::string& folder) {
    // Files are loaded one at a time, and the outcome of one does not keep the next from being
    // tried.
    for (const std::string& path : PlainFiles(folder, "*.clr"))
        if (UsableName(SplitPath(path, 1)))
            doc.LoadPointCloudFiles(1, 0, path);
    return 1;
}

// The steps ahead of the backsight search leave the document as it was, so a cancelled dialog, an
// empty selection or an unreadable text file changes nothing in the model.
int ImportStationFile(CMensuraDoc& doc, const std::string& path, const ChooseEntries& choose) {
    const std::string folder = SplitPath(path, 5);
    const std::string stationName = SplitPath(path, 7);
    if (folder.empty() || stationName.empty() || !UsableName(stationName) ||
        doc.m_modelFolder.empty())
        return 0;
    std::vector<StationEntry> entries;
    ListStationFolders(folder, entries);
    if (entries.empty()) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsThereIsNoValidScanData));
        return 0;
    }
    if (!choose || !choose(stationName, entries))
        return 0;
    int selected[3] = {0, 0, 0};
    // The entries have been through the caller's callback, so the kind is checked before it
    // indexes the array. Two scan folders and one photograph folder selected give the counts 2, 1,
    // 0.
    for (const StationEntry& e : entries)
        if (e.selected && e.kind >= 0 && e.kind <= 2)
            ++selected[e.kind];
    if (selected[0] + selected[1] + selected[2] == 0)
        return 1;

    CStation station;
    station.name = stationName;
    std::string occupied, backsight;
    double height = 0.0;
    if (!scan_field::ReadStationTextFile(path, occupied, backsight, height))
        return 0;
    station.occupiedPoint.name = occupied;
    station.backsightPoint.name = backsight;
    station.instrumentOffsetPoint.z = height;
    // This has to run before the station is added, because it fills in the backsight point of the
    // local record that is passed to Add.
    ImportStationBacksightTarget(doc, folder, station);

    std::string name = station.name;
    while (doc.m_stations.FindByName(name) || platform::IsDirectory(doc.m_modelFolder + name)) {
        const std::string next = IncrementName(name);
        if (next == name)
            return 0;  // no free station name is left in the series
        name = next;
    }
    station.name = name;
    // A station that ends up as ST1 gets the layer ST1_0 and the model path ST1.swm.
    const std::string layer = name.empty() ? std::string("0") : name + "_0";
    EnsureLayer(doc, layer);
    doc.m_currentLayer = layer;
    station.type = 0;
    station.modelPath = name + ".swm";
    // Only the station's own copies of the two points move to its layer; the backsight target's
    // point in the document stays on TARGET. A point without a name gets no layer.
    if (!station.occupiedPoint.name.empty())
        station.occupiedPoint.layer = layer;
    if (!station.backsightPoint.name.empty())
        station.backsightPoint.layer = layer;
    if (!doc.m_stations.Add(station, -1))
        return 0;

    CImage camera;
    bool photographs = selected[1] > 0;
    // The folder is joined to the file name directly, so it has to end with a separator. A failed
    // read drops the photographs only; scans and targets are still imported.
    if (photographs && !scan_field::ReadCamCalibFile(folder + "camcal.bin", camera)) {
        platform::ShowMessage(
            scanner_text::Text(scanner_text::kIdsFailedToReadCameraParametersImage));
        photographs = false;
    }
    for (const StationEntry& e : entries) {
        if (!e.selected)
            continue;
        if (e.kind == 0)
            ImportClrFolder(doc, e.folder);
        else if (e.kind == 1 && photographs)
            ImportStationImages(doc, e.folder, camera);
        else if (e.kind == 2)
            ImportTargetFolder(doc, e.folder);
    }
    doc.RefreshAllViews(nullptr, 0, nullptr);
    doc.SetModifiedFlag(true);
    return 1;
}

}  // namespace scanner_station
