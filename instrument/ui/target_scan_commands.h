// The model's target scans with the laser scanner: the settings the target page and the
// Target Detection dialog share, the target names, the marker a scanned cloud keeps of its
// target (a point and the outline 10 m out, also written as "<cloud>.tgt"), the checks of a
// result, and the commands Add Approximate Target Position, Batch Target Scan and Peepsight
// Check. The runs take their windows through a host, so that tests drive them without any.
#pragma once

#include <functional>
#include <string>

#include "instrument/scanner/scan_comm.h"

class CMensuraDoc;
class CModelData;
class CPtCldEx;
class CScanCtrlSheet;

// What the target page shows and the Target Detection dialog edits.
struct TargetScanSettings {
    std::string name;
    double h = 0.0, v = 0.0;  // initial direction, degrees (V as on the page)
    double searchWidth = 2.0;
    double initialInterval = 0.016;
    int checkSize = 0;
    double targetSize = 0.06;
    double tolerance = 0.01;
    int backFace = 0;
    int adjustZoom = 1;
    int adjustAtten = 1;
    int medianFilter = 1;
    double scanMargin = 0.0;
};

inline constexpr const char* kTargetLayer = "TARGET";
inline constexpr const char* kTargetIniLayer = "TARGET_INI";
inline constexpr const char* kTargetErrorLayer = "TARGET_ERROR";
inline constexpr int kTargetLayerColour = 6, kTargetIniColour = 14, kTargetErrorColour = 14;
inline constexpr const char* kTargetProfileSection = "VSR2000";
inline constexpr const char* kTargetSearchWidthKey = "TargetScan_SearchWidth";

// The layer of that name, appended with the colour when the model has none.
void EnsureColouredLayer(CModelData& model, const std::string& name, int colour);
// "Target001" counted up until neither layer "TARGET" nor "TARGET_INI" holds a point of
// that name.
std::string NextTargetName(const CModelData& model);
// The target marker of a result: the point named after the target and the ellipse outline,
// both on layer "TARGET" 10 m out along their directions; stored as the cloud's target
// record and written as DXF beside the cloud file ("<cloud>.tgt"). False when the DXF could
// not be written.
bool AttachTargetMarker(CPtCldEx& cloud, const std::string& name, int station,
                        const TARGET_SCAN_RESULT& result);
// The result's warnings asked about: true when there are none or the user accepts.
bool AcceptTargetResult(const TARGET_SCAN_RESULT& result, const TargetScanSettings& settings);

// What the runs need of the windows around them. The default answers as no windows: the
// settings are taken as they are, nothing is shown or saved, the worker reports to nobody.
class TargetScanHost {
public:
    virtual ~TargetScanHost() = default;
    // Edits the settings in Target Detection; false on Cancel.
    virtual bool EditSettings(TargetScanSettings& /*settings*/) { return true; }
    // Shows the settings on the target page (the target about to be scanned).
    virtual void ShowSettings(const TargetScanSettings& /*settings*/) {}
    // Saves the model.
    virtual void Save() {}
    // Writes the search width into the profile.
    virtual void RememberSearchWidth(double /*width*/) {}
    // The worker's progress callback and its user word.
    virtual SCAN_CALLBACK ScanCallback() const { return nullptr; }
    virtual void* ScanUser() const { return nullptr; }
};

// Batch Target Scan over the points of layer "TARGET_INI" (those there when the run starts).
// The number of targets scanned.
int RunBatchTargetScan(CMensuraDoc& doc, CScanComm& comm, TargetScanSettings& settings,
                       TargetScanHost& host);
// Peepsight Check: the target the peepsight aims at, scanned and compared.
void RunPeepsightCheck(CMensuraDoc& doc, CScanComm& comm, TargetScanSettings& settings,
                       TargetScanHost& host);
// Add Approximate Target Position: plotting onto layer "TARGET_INI".
void BeginApproximateTargets(CMensuraDoc& doc);

// The test commands on a cloud of the device view that the Objects pane's selected
// point-cloud item stands for: the centre from the ellipses of nine levels (its points and
// outlines onto layer "TARGET_TMP"), the moment centre of the intensity image ("check.bmp"
// in the model folder; its point onto "TARGET_TMP"), and the region nearest to the
// direction (0, 0) shown as angles. Markers lie 10 m out along their directions.
void DetectTargetCentreCommand(CMensuraDoc& doc);
void DetectTargetCentreByMomentCommand(CMensuraDoc& doc);
void SegmentTargetsCommand(CMensuraDoc& doc);
inline constexpr const char* kTargetTmpLayer = "TARGET_TMP";
// The point 10 m out along (H, V) in degrees, V an elevation, H from +Y toward +X.
CXYZ TargetMarkerAt(double h, double v);

// The commands from the model's menus (33927, 33913, 33982 and the test commands 33902,
// 33907, 33908); false for other commands.
bool RunTargetScanCommand(CMensuraDoc& doc, unsigned id);
bool UpdateTargetScanCommand(const CMensuraDoc& doc, unsigned id, bool& enabled);
inline constexpr unsigned kIdAddApproximateTarget = 33927, kIdBatchTargetScan = 33913,
                          kIdPeepsightCheck = 33982, kIdTargetCentreDetection = 33902,
                          kIdTargetCentreByMoment = 33907, kIdSegmentTargets = 33908;
