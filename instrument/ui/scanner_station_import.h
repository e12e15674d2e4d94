// A laser scanner's station folder brought into an open model: the folder holding the
// station text file (.sta) names the station; its subfolders hold raw scans (*.clr, kind 0),
// photographs (*.jpg with .ang and optional .tor, kind 1) and scanned targets (*.trg with
// their .CLT scans, kind 2); "*.trg" beside the .sta may hold the backsight target and
// "camcal.bin" the camera. The station is added under a free name with its own layer, the
// scans become model clouds, the photographs model images (turned upright), the targets
// points of layer "TARGET" with their scans in the device view.
//
// Names taken from the folder become file names of the model folder only when they are
// plain names; nothing is written outside the model folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CImage;
class CMensuraDoc;
class CStation;

namespace scanner_station {

inline constexpr unsigned kIdImportStationFile = 33928;

struct StationEntry {
    std::string folder;  // with a trailing '/'
    int kind = 0;        // 0 raw scans, 1 photographs, 2 targets
    int selected = 1;
};

// The subfolders of the station folder, one entry per kind of file found in each, kinds in
// order 0, 1, 2; 0 when the folder is empty (no station folder), else 1.
int ListStationFolders(const std::string& folder, std::vector<StationEntry>& entries);

// The selection dialog: the station's name and its entries, whose flags the user sets;
// false on Cancel.
using ChooseEntries = std::function<bool(const std::string& station, std::vector<StationEntry>&)>;

// 1 when the import ran (also with nothing selected), 0 otherwise ("There is no valid scan
// data." is shown when the folder has nothing to import).
int ImportStationFile(CMensuraDoc& doc, const std::string& path, const ChooseEntries& choose);

// The parts of the import, each over one folder; they skip what they cannot read.
int ImportStationBacksightTarget(CMensuraDoc& doc, const std::string& folder, CStation& station);
int ImportTargetFolder(CMensuraDoc& doc, const std::string& folder);
int ImportStationImages(CMensuraDoc& doc, const std::string& folder, const CImage& camera);
int ImportClrFolder(CMensuraDoc& doc, const std::string& folder);

}  // namespace scanner_station
