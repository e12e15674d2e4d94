/*
 * Carries out the model's target commands, from the menu id to the points, outlines and layers
 * they leave in the document. RunTargetScanCommand takes the settings from the target page, wraps
 * the sheet in a host and starts a batch run or a peepsight check; both fill a job, let the
 * scanner object scan it, and read the outcome from its shared result record. Both also switch the
 * document's current layer for the run and put it back at the end. The test commands need no
 * scanner: they evaluate a cloud already in the device view and draw on a temporary layer or show
 * a message.
 */
#include "instrument/ui/target_scan_commands.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/geometry/point_name.h"
#include "core/geometry/tolerance.h"
#include "dialogs/target_detect_dlg.h"
#include "instrument/geometry/angles.h"
#include "instrument/scanner/scan_target.h"
#include "instrument/scanner/scanner_texts.h"
#include "instrument/ui/instrument_menu.h"
#include "instrument/ui/instrument_session.h"
#include "instrument/ui/instrument_windows.h"
#include "instrument/ui/scan_sheet_windows.h"
#include "instrument/ui/target_scan_page.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/ui/dialogs.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"
#include "pointcloud/target_dxf.h"

namespace {

constexpr double kMarkerRadToDeg = 180.0 / 3.141592653589793;
// Markers of the device view lie this far out along their directions (metres).
constexpr double kMarkerDistance = 10.0;

// Takes degrees. The raw angles of a result can be passed as they are, while outline vertices are
// in radians and must be converted first.
CXYZ MarkerPoint(double h, double v) {
    CXYZ p;
    AnglesDistanceToXYZ(h, v, kMarkerDistance, p.x, p.y, p.z);
    return p;
}

// Name and layer must both match exactly; the same name on another layer does not count.
bool HasPointOn(const CModelData& model, const std::string& name, const char* layer) {
    for (const CXYZ& p : model.m_points)
        if (p.name == name && p.layer == layer)
            return true;
    return false;
}

void FillJob(TARGET_SCAN_JOB& job, const std::string& name, const std::string& folder, double h,
             double v, const TargetScanSettings& s, CPtCldSet& set, const TargetScanHost& w) {
    job = TARGET_SCAN_JOB{};
    // Names and folders longer than the job's fixed buffers are cut off, but stay terminated.
    std::snprintf(job.name, sizeof job.name, "%s", name.c_str());
    std::snprintf(job.folder, sizeof job.folder, "%s", folder.c_str());
    job.H = h, job.V = v;
    job.searchWidth = s.searchWidth;
    job.initialInterval = s.initialInterval;
    job.backFace = 0;
    job.zoomSwitch = job.attenSwitch = job.medianSwitch = 1;
    // The job holds only a pointer, so the cloud set must outlive the scan.
    job.target = &set;
    job.callback = w.ScanCallback();
    job.user = w.ScanUser();
}

// The fitted ellipse lies in the plane of the angles, with x horizontal and y vertical in radians.
// Its polyline is built there first and then each vertex is moved out to its 3D place; a vertex at
// x = 0.5 becomes a direction of about 28.65 degrees.
CPolyline MarkerOutline(const TARGET_SCAN_RESULT& r) {
    CScanComm::Ellipse e;
    e.a = r.ellipse[0], e.b = r.ellipse[1], e.rotation = r.ellipse[2];
    e.cx = r.ellipse[3], e.cy = r.ellipse[4];
    CPolyline outline;
    MakeEllipsePolyline(e, outline);
    for (int i = 0; i < outline.GetCount(); ++i) {
        CVertex& v = *outline.GetVertex(i);
        // The point is computed in full before the vertex is overwritten, because v.x and v.y are
        // also the input angles.
        const CXYZ p = MarkerPoint(v.x * kMarkerRadToDeg, v.y * kMarkerRadToDeg);
        v.x = p.x, v.y = p.y, v.z = p.z;
    }
    outline.layer = kTargetLayer;
    outline.flags = CPolyline::k3DPolyline | CPolyline::kClosed;
    return outline;
}

}  // namespace

void EnsureColouredLayer(CModelData& model, const std::string& name, int colour) {
    // An existing layer keeps the colour it has, so a colour changed in the model survives later
    // runs.
    if (model.FindLayer(name))
        return;
    CLayer layer;
    layer.name = name;
    layer.colour = colour;
    model.m_layers.push_back(layer);
}

std::string NextTargetName(const CModelData& model) {
    std::string name = "Target001";
    // Each step frees at most one name; more steps than points cannot be needed.
    for (std::size_t i = 0; i <= model.m_points.size(); ++i) {
        // Both layers are searched because a batch run moves points from TARGET_INI to TARGET
        // under the same name. With Target001 on TARGET and Target002 on TARGET_INI the result is
        // Target003.
        if (!HasPointOn(model, name, kTargetLayer) && !HasPointOn(model, name, kTargetIniLayer))
            break;
        name = IncrementName(name);
    }
    return name;
}

bool AttachTargetMarker(CPtCldEx& cloud, const std::string& name, int station,
                        const TARGET_SCAN_RESULT& r) {
    CXYZ point = MarkerPoint(r.rawH, r.rawV);
    point.name = name;
    point.layer = kTargetLayer;
    point.station = station;
    // The record is set before the export, so the cloud keeps its marker even when the file cannot
    // be written and the result is false.
    cloud.target().Set(point, MarkerOutline(r));
    return ExportTargetDxf(cloud.target(), cloud.GetFilePath() + ".tgt");
}

bool AcceptTargetResult(const TARGET_SCAN_RESULT& r, const TargetScanSettings& s) {
    const std::string warnings =
        TargetResultWarnings(r, s.checkSize != 0, s.targetSize, s.tolerance);
    if (warnings.empty())
        return true;
    // Every answer other than Yes rejects the result.
    return platform::ShowMessage(warnings + kAcceptResultQuestion, {},
                                 platform::PromptButtons::YesNo,
                                 platform::PromptIcon::Question) == platform::PromptAnswer::Yes;
}

void BeginApproximateTargets(CMensuraDoc& doc) {
    EnsureColouredLayer(doc, kTargetIniLayer, kTargetIniColour);
    // The layer is left current on return, because the user plots the points afterwards and they
    // have to land on TARGET_INI.
    doc.m_currentLayer = kTargetIniLayer;
    doc.FillLayerCombo();
    ModelHost().SetToolMode(5);
    doc.BeginPointPlot();
}

// Works through the approximate points one by one, using the layer as each point's state: an
// accepted result moves it to TARGET, a failed scan to TARGET_ERROR, and a rejected result leaves
// it on TARGET_INI, where the next run picks it up again. Returns 0 without a scanner, without
// approximate points or after Cancel.
int RunBatchTargetScan(CMensuraDoc& doc, CScanComm& comm, TargetScanSettings& s,
                       TargetScanHost& w) {
    if (!comm.m_hScanner)
        return 0;
    if (!doc.m_bTargetView) {
        doc.m_bTargetView = 1;
        doc.RefreshAllViews(nullptr, 0, nullptr);
    }
    int approximate = 0;
    for (const CXYZ& p : doc.m_points)
        if (p.layer == kTargetIniLayer)
            ++approximate;
    if (approximate == 0) {
        platform::ShowMessage(
            scanner_text::Text(scanner_text::kIdsPleaseAddApproximateTargetPositionsThen));
        return 0;
    }
    platform::SetCurrentDirectory(doc.m_modelFolder);
    if (!w.EditSettings(s))
        return 0;
    w.RememberSearchWidth(s.searchWidth);
    w.ShowSettings(s);
    // Saved only after the last early return, so the exits above have nothing to restore.
    const std::string layerBefore = doc.m_currentLayer;
    EnsureColouredLayer(doc, kTargetLayer, kTargetLayerColour);
    doc.m_currentLayer = kTargetLayer;
    CPtCldSet& set = doc.m_devicePtCldSet;
    int scanned = 0;
    const std::size_t count = doc.m_points.size();
    // The count is fixed beforehand, so points added during the run are not scanned; the second
    // test keeps the index valid if points are removed meanwhile.
    for (std::size_t i = 0; i < count && i < doc.m_points.size(); ++i) {
        if (doc.m_points[i].layer != kTargetIniLayer)
            continue;
        // A copy, because a reference would dangle if the point vector were reallocated during the
        // scan. For the same reason the point is looked up by index again afterwards.
        const CXYZ approximatePoint = doc.m_points[i];
        double h = 0, elevation = 0, d = 0;
        XYZToPolar(approximatePoint.x, approximatePoint.y, approximatePoint.z, h, elevation, d);
        s.name = approximatePoint.name;
        s.h = RoundTo(h, 4);
        // The scanner's V has the opposite sign of the elevation. The page gets rounded values
        // while the job below gets the full ones: an elevation of 12.34567 shows as -12.3457 and
        // is scanned at -12.34567.
        s.v = RoundTo(-elevation, 4);
        w.ShowSettings(s);
        TARGET_SCAN_JOB job;
        FillJob(job, approximatePoint.name, doc.m_modelFolder, h, -elevation, s, set, w);
        // This is the scanner object's own record, which the next scan reuses, so whatever must
        // last has to be copied into the model.
        TARGET_SCAN_RESULT& r = comm.m_targetResult;
        const int ok = comm.BatchTargetScan(job, r);
        // Failed and rejected targets count as scanned too.
        ++scanned;
        if (ok && r.success) {
            // The marker goes to the last cloud in the set, and before the user is asked, so a
            // rejected result still leaves its marker with the cloud.
            if (set.GetCloudCount() > 0)
                AttachTargetMarker(set.GetCloud(set.GetCloudCount() - 1), approximatePoint.name,
                                   doc.m_stations.currentId, r);
            if (AcceptTargetResult(r, s)) {
                // The approximate point itself becomes the measured one: it keeps its name and
                // takes the new layer and coordinates.
                CXYZ& p = doc.m_points[i];
                p.layer = kTargetLayer;
                p.x = r.x, p.y = r.y, p.z = r.z;
                doc.InvalidateViews();
            }
        } else {
            EnsureColouredLayer(doc, kTargetErrorLayer, kTargetErrorColour);
            doc.m_points[i].layer = kTargetErrorLayer;
        }
        doc.UpdateAllData();
        // Saving after each target means that an interrupted run loses at most the target in
        // progress.
        w.Save();
        // Tested only after the outcome has been recorded and saved, so a stop request does not
        // discard the target just scanned.
        if (comm.m_bStopRequest)
            break;
    }
    comm.SetRecalState(1);
    doc.m_currentLayer = layerBefore;
    doc.UpdateAllData();
    return scanned;
}

// Derives the direction the peepsight was aimed at from the angle sensor, scans a target there and
// shows how far the found centre lies from that direction. Until the settings are confirmed, each
// failure or Cancel ends the check with the caller's settings unchanged.
void RunPeepsightCheck(CMensuraDoc& doc, CScanComm& comm, TargetScanSettings& s,
                       TargetScanHost& w) {
    using platform::PromptAnswer;
    using platform::PromptButtons;
    if (!comm.m_hScanner)
        return;
    if (platform::ShowMessage(scanner_text::Text(scanner_text::kIdsAimTargetWithPeepsightThenPress),
                              {}, PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    double h = 0, v = 0;
    // Only the vertical axis is to move: the horizontal angle just read is passed back unchanged,
    // and V goes to 45 degrees, the reference subtracted from the sensor value below.
    if (!comm.GetAngles(h, v) || !comm.SetAngles(h, 45.0)) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsSetAnglesFailed));
        return;
    }
    double offH = 0, offV = 0;
    // Missing offsets do not end the check; it goes on with zeros, whereas a failed sensor reading
    // below ends it.
    if (!comm.GetAnglePair(offH, offV))
        offH = offV = 0;
    double sensorH = 0, sensorV = 0;
    if (!comm.ReadAngleSensor(sensorH, sensorV))
        return;
    // What remains of V is the deviation from the 45 degrees set above: an offset of 0.2 and a
    // reading of 44.9 give 0.1.
    const double ph = offH + sensorH, pv = offV + sensorV - 45.0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "HA:%.4lf [deg] ( HA OFFSET : %.4lf [deg] )\nVA:%.4lf [deg] ( VA OFFSET : "
                  "%.4lf [deg] )",
                  ph, offH, pv, offV);
    if (platform::ShowMessage(text, {}, PromptButtons::OkCancel,
                              platform::PromptIcon::Information) != PromptAnswer::Ok)
        return;
    if (!doc.m_bTargetView) {
        doc.m_bTargetView = 1;
        doc.RefreshAllViews(nullptr, 0, nullptr);
    }
    // The dialog starts from the defaults with a narrower search width (1.0 instead of 2.0), not
    // from the page's values.
    TargetScanSettings preset;
    preset.searchWidth = 1.0;
    if (!w.EditSettings(preset))
        return;
    // Copied field by field, so the scan margin in s, which the dialog does not edit, keeps its
    // value; name and direction are set further down.
    s.searchWidth = preset.searchWidth, s.checkSize = preset.checkSize;
    s.targetSize = preset.targetSize, s.tolerance = preset.tolerance;
    s.initialInterval = preset.initialInterval, s.backFace = preset.backFace;
    s.adjustZoom = preset.adjustZoom, s.adjustAtten = preset.adjustAtten;
    s.medianFilter = preset.medianFilter;
    const std::string layerBefore = doc.m_currentLayer;
    EnsureColouredLayer(doc, kTargetLayer, kTargetLayerColour);
    doc.m_currentLayer = kTargetLayer;
    const std::string name = NextTargetName(doc);
    s.name = name;
    s.h = RoundTo(ph, 4);
    s.v = RoundTo(pv, 4);
    w.ShowSettings(s);
    TARGET_SCAN_JOB job;
    // ph and pv go in unrounded, and pv is already in the scanner's sense of V, so it is not
    // negated as an elevation would be.
    FillJob(job, name, doc.m_modelFolder, ph, pv, s, doc.m_devicePtCldSet, w);
    TARGET_SCAN_RESULT& r = comm.m_targetResult;
    if (comm.BatchTargetScan(job, r) && r.success) {
        CXYZ marker = MarkerPoint(r.rawH, r.rawV);
        marker.name = name;
        marker.layer = kTargetLayer;
        // Unlike in the batch run, the marker and outline go into the model itself. They are added
        // before the question, so they stay even when the result is rejected.
        doc.m_points.push_back(marker);
        doc.m_polylines.push_back(MarkerOutline(r));
        if (AcceptTargetResult(r, s)) {
            CXYZ measured;
            measured.name = name;
            measured.layer = kTargetLayer;
            measured.x = r.x, measured.y = r.y, measured.z = r.z;
            // After acceptance two points on TARGET share the name: the marker 10 m out and this
            // one at the measured coordinates.
            doc.m_points.push_back(measured);
            doc.InvalidateViews();
            std::snprintf(text, sizeof text, "HA Error : %.4lf [deg]\nVA Error : %.4lf [deg]",
                          ph - r.rawH, pv + r.rawV);
            platform::ShowMessage(text);
        }
    } else {
        EnsureColouredLayer(doc, kTargetErrorLayer, kTargetErrorColour);
    }
    doc.UpdateAllData();
    w.Save();
    comm.SetRecalState(1);
    doc.m_currentLayer = layerBefore;
    doc.UpdateAllData();
}

// ---------------------------------------------------------------- the menu commands

namespace {

// Null unless the sheet exists, has a window and its scanner is connected; callers treat these
// cases alike.
CScanCtrlSheet* ConnectedSheet() {
    CInstrumentSession& session = CInstrumentSession::Get();
    if (!session.HasScannerSheet())
        return nullptr;
    CScanCtrlSheet& sheet = session.scannerSheet();
    return sheet.HasWindow() && sheet.comm().m_hScanner ? &sheet : nullptr;
}

// The control sheet's Target Detection dialog and target page, the model and the device
// profile as the runs' windows.
class SheetTargetScanHost : public TargetScanHost {
public:
    // Keeps references only, so the document and the sheet must outlive the host; it is created on
    // the stack for one command.
    SheetTargetScanHost(CMensuraDoc& doc, CScanCtrlSheet& sheet) : doc_(doc), sheet_(sheet) {}
    bool EditSettings(TargetScanSettings& s) override {
        CTargetDetectDlg dlg(&sheet_);
        dlg.m_dSearchWidth = s.searchWidth;
        dlg.m_bCheckTargetSize = s.checkSize;
        dlg.m_dTargetSize = s.targetSize;
        dlg.m_dTolerance = s.tolerance;
        dlg.m_dInitialInterval = s.initialInterval;
        dlg.m_bBackFace = s.backFace;
        dlg.m_bAdjustZoom = s.adjustZoom;
        dlg.m_bAdjustAttenuator = s.adjustAtten;
        dlg.m_bMedianFilter = s.medianFilter;
        // The settings are written only after OK, so Cancel leaves them exactly as they were.
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        s.searchWidth = dlg.m_dSearchWidth;
        s.checkSize = dlg.m_bCheckTargetSize;
        s.targetSize = dlg.m_dTargetSize;
        s.tolerance = dlg.m_dTolerance;
        s.initialInterval = dlg.m_dInitialInterval;
        s.backFace = dlg.m_bBackFace;
        s.adjustZoom = dlg.m_bAdjustZoom;
        s.adjustAtten = dlg.m_bAdjustAttenuator;
        s.medianFilter = dlg.m_bMedianFilter;
        return true;
    }
    void ShowSettings(const TargetScanSettings& s) override {
        sheet_.ShowTargetPage();
        sheet_.targetPage().ShowSettings(s);
    }
    void Save() override { doc_.OnSaveDocument(doc_.GetPathName()); }
    void RememberSearchWidth(double width) override {
        char text[64];
        // Stored as text with six decimals: 1.5 becomes "1.500000".
        std::snprintf(text, sizeof text, "%lf", width);
        CAppDeviceProfile().WriteString(kTargetProfileSection, kTargetSearchWidthKey, text);
    }
    SCAN_CALLBACK ScanCallback() const override { return &CScanCtrlPage2::TargetScanCallback; }
    // Belongs together with ScanCallback: the callback receives this pointer as its user word, so
    // the two must be changed together.
    void* ScanUser() const override { return &sheet_; }

private:
    CMensuraDoc& doc_;
    CScanCtrlSheet& sheet_;
};

}  // namespace

namespace {

// The cloud of the device view that the selected point-cloud item of the Objects pane
// stands for; null when there is none ("No point cloud is selected." when no cloud item
// is selected at all).
CPtCldEx* SelectedDeviceCloud(CMensuraDoc& doc) {
    int kind = -1;
    const int index = ModelHost().GetSelectedWorkspaceItem(kind);
    if (kind != kWorkspaceGridCloud || index < 0) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsNoPointCloudIsSelected));
        return nullptr;
    }
    if (index >= doc.m_devicePtCldSet.GetCloudCount())
        return nullptr;
    // Points into the document's set, so it is good only while the set keeps that cloud.
    return &doc.m_devicePtCldSet.GetCloud(index);
}

void EnsureTmpLayer(CModelData& model) {
    if (model.FindLayer(kTargetTmpLayer))
        return;
    CLayer layer;
    layer.name = kTargetTmpLayer;
    model.m_layers.push_back(layer);
}

// Takes radians, as the detection functions deliver them, and leaves the point without a name.
void AddTmpPoint(CMensuraDoc& doc, double hRad, double vRad) {
    CXYZ p = TargetMarkerAt(hRad * kMarkerRadToDeg, vRad * kMarkerRadToDeg);
    p.layer = kTargetTmpLayer;
    doc.m_points.push_back(p);
}

}  // namespace

CXYZ TargetMarkerAt(double h, double v) {
    // The parameters are copies, so the caller's angles stay as they are.
    NormalizeAngle360(h);
    NormalizeAngle360(v);
    CXYZ p;
    PolarSDToXYZ(p, h, kMarkerDistance, v, CXYZ(), 0.0, 0.0, 1);
    // The polar helper counts the horizontal angle from +X; the scanner's from +Y.
    p.SwapXY();
    return p;
}

void DetectTargetCentreCommand(CMensuraDoc& doc) {
    CPtCldEx* cloud = SelectedDeviceCloud(doc);
    if (!cloud)
        return;
    TargetCentreDetection found;
    // Two kinds of failure are told apart: false ends with a mere redraw, while a completed
    // detection without a usable level (best below 0) is reported to the user.
    if (!DetectTargetCentre(*cloud, CXYZ0(), found)) {
        doc.InvalidateViews();
        return;
    }
    if (found.best < 0) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsFailedToDetectCenterOfTarget));
        return;
    }
    // The spread is in degrees: 0.002 is 7.2 arcsec and passes without a question, 0.003 is 10.8
    // and asks. Declining leaves the model untouched, as nothing has been added yet.
    const double arcSeconds = found.spread * 3600.0;
    if (arcSeconds > 10.0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Error of center is too large. : %.2lf [arcsec]\n\nDo you accept this "
                      "result?",
                      arcSeconds);
        if (platform::ShowMessage(text, {}, platform::PromptButtons::YesNo,
                                  platform::PromptIcon::Question) != platform::PromptAnswer::Yes)
            return;
    }
    EnsureTmpLayer(doc);
    for (int j = found.best - 1; j <= found.best + 1; ++j) {
        if (!found.outlineValid[j])
            continue;
        const CScanComm::Ellipse& e = found.ellipses[j];
        AddTmpPoint(doc, e.cx, e.cy);
        // A copy, so that the angles are replaced by 3D points only in the outline that goes into
        // the model.
        CPolyline outline = found.outlines[j];
        for (int i = 0; i < outline.GetCount(); ++i) {
            CVertex& v = *outline.GetVertex(i);
            const CXYZ p = TargetMarkerAt(v.x * kMarkerRadToDeg, v.y * kMarkerRadToDeg);
            v.x = p.x, v.y = p.y, v.z = p.z;
        }
        outline.layer = kTargetTmpLayer;
        doc.m_polylines.push_back(outline);
    }
    char text[48];
    std::snprintf(text, sizeof text, "iBestLevel:%d", found.best);
    platform::ShowMessage(text);
    // The views draw from data they build: the new points and outlines need it rebuilt.
    doc.UpdateAllData();
}

void DetectTargetCentreByMomentCommand(CMensuraDoc& doc) {
    CPtCldEx* cloud = SelectedDeviceCloud(doc);
    if (!cloud)
        return;
    double x = 0, y = 0, h = 0, v = 0;
    // The file name is appended directly, so the model folder must end with a separator.
    if (FindMomentCentre(*cloud, doc.m_modelFolder + "check.bmp", x, y, h, v)) {
        EnsureTmpLayer(doc);
        AddTmpPoint(doc, h, v);
        doc.UpdateAllData();
        return;
    }
    // When no centre is found, the views are only redrawn; no layer or point is added and no
    // message appears.
    doc.InvalidateViews();
}

// Only shows the region's angle limits; the model is not changed.
void SegmentTargetsCommand(CMensuraDoc& doc) {
    CPtCldEx* cloud = SelectedDeviceCloud(doc);
    if (!cloud)
        return;
    double h0 = 0, h1 = 0, v0 = 0, v1 = 0;
    SegmentTarget(*cloud, CXYZ0(), 0.0, 0.0, 0.5, h0, h1, v0, v1);
    char text[200];
    std::snprintf(text, sizeof text,
                  "New Target Region\nha : %.6lf - %.6lf [deg]\nva : %.6lf - %.6lf [deg]", h0, h1,
                  v0, v1);
    platform::ShowMessage(text);
}

// The return value tells whether the id belongs to this group, not whether the command succeeded:
// without a connected scanner a scan command does nothing and still gives true.
bool RunTargetScanCommand(CMensuraDoc& doc, unsigned id) {
    switch (id) {
        case kIdTargetCentreDetection:
            DetectTargetCentreCommand(doc);
            return true;
        case kIdTargetCentreByMoment:
            DetectTargetCentreByMomentCommand(doc);
            return true;
        case kIdSegmentTargets:
            SegmentTargetsCommand(doc);
            return true;
        default:
            break;
    }
    if (id == kIdAddApproximateTarget) {
        BeginApproximateTargets(doc);
        return true;
    }
    if (id != kIdBatchTargetScan && id != kIdPeepsightCheck)
        return false;
    CScanCtrlSheet* sheet = ConnectedSheet();
    if (!sheet)
        return true;
    CScanCtrlPage2& page = sheet->targetPage();
    // Brings the page's input fields into its members first; otherwise Settings() would miss what
    // the user has just typed.
    page.UpdateData(true);
    TargetScanSettings settings = page.Settings();
    SheetTargetScanHost host(doc, *sheet);
    if (id == kIdBatchTargetScan)
        RunBatchTargetScan(doc, sheet->comm(), settings, host);
    else
        RunPeepsightCheck(doc, sheet->comm(), settings, host);
    // The runs work on a local copy, so this writes back what they changed, including the name and
    // direction of the last target.
    page.ShowSettings(settings);
    return true;
}

// For an id outside the group the result is false and `enabled` is not touched, so another handler
// can decide.
bool UpdateTargetScanCommand(const CMensuraDoc& doc, unsigned id, bool& enabled) {
    if (id == kIdTargetCentreDetection || id == kIdTargetCentreByMoment) {
        enabled = doc.m_devicePtCldSet.GetCloudCount() > 0;
        return true;
    }
    if (id != kIdAddApproximateTarget && id != kIdBatchTargetScan && id != kIdPeepsightCheck &&
        id != kIdSegmentTargets)
        return false;
    CScanCtrlSheet* sheet = ConnectedSheet();
    // The pointer is tested first, since the other two conditions read through it. The command
    // stays disabled while a scan or a calibration is going on.
    enabled = sheet && !sheet->IsScanning() &&
              sheet->comm().m_nStatus != instrument_menu::kScannerCalibrating;
    return true;
}
