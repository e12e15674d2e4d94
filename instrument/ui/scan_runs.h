// The measuring runs of the scan pages without their windows: the grid scan point by point
// (stop mode) and row by row (non-stop mode) and the feature scan; and the panorama of the
// scan area, photographed direction by direction. Each run stores what it measures in one new
// cloud of the model and of the station model as it arrives, writes its start and end to the
// job's log, keeps the progress labels current and obeys Pause and Cancel through the sheet's
// flags between measurements. The page gives the run a host for the model, the labels and the
// message loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"

class C4400RXCtrlSheetCore;
class CCleverFineScan;
class CCleverTrkScan;
class CImgFeature;
class CImgFeatureList;
class CTSMeasure;

// What a run asks of the page and the model.
class CScanRunHost {
public:
    virtual ~CScanRunHost() = default;
    // Saves the model and makes the scan's cloud of rows x columns in the model and, when
    // there is one, in the station model; `logFolder` receives the folder the job's log
    // lives under (ending in '/'). False when a cloud could not be made.
    virtual bool CreateScanCloud(const std::string& name, int rows, int columns,
                                 std::string& logFolder) = 0;
    // Writes the cloud lists of both models with the new cloud.
    virtual void AppendCloudLists() = 0;
    // A measured point (x and y already exchanged) into both clouds.
    virtual void AddCloudPoint(const CXYZ& point, int row, int column) = 0;
    // A measured row into both clouds.
    virtual void AddCloudLine(const std::vector<CXYZ>& points, int row) = 0;
    // The cloud's header written and the cloud read again, in both models.
    virtual void FinishCloud() = 0;
    // After a stored point or row; `first` for the first of the run.
    virtual void RefreshViews(bool /*first*/) {}

    virtual void ShowTotalPoints(int /*total*/, int /*nH*/, int /*nV*/) {}
    virtual void ShowScanRange(double /*dH*/, double /*dV*/) {}
    virtual void SetProgressRange(int /*n*/) {}
    virtual void StepProgress(int /*i*/) {}
    virtual void ShowMeasuredCount(int /*n*/) {}
    virtual void ShowRemainingTime(int /*seconds*/) {}
    virtual void ShowStatusText(const std::string& /*text*/) {}
    // One waiting window message, so Pause and Cancel reach the sheet's flags.
    virtual void PumpMessage() {}
    // The page's Clear after a lost connection.
    virtual void ClearArea() {}
    virtual void ShowMessage(unsigned id);
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

    // ---- the feature scan's camera view
    // Shows the image of `record` in the 3D view's camera view and refreshes the aiming
    // job's camera from the live view.
    virtual void ShowFeatureImage(const CImgFeature& /*record*/) {}

    // ---- the panorama
    // The system kept awake (and the screen saver off) during a run, and as before after it.
    virtual void KeepAwake(bool /*on*/) {}
    // The live view stops reading the instrument's angles and takes its wide camera before
    // the photographs, and reads the angles again after them.
    virtual void BeginPanorama() {}
    virtual void EndPanorama() {}
    // The live view's photograph at the direction (H, V in the model's convention) as a new
    // image of the model: its 1-based index, 0 or less when it failed.
    virtual int CaptureImageAt(double /*h*/, double /*v*/) { return 0; }
    // The views told about image `index` (0-based) of the model.
    virtual void PostRefreshToViews(int /*index*/) {}
    // The main frame's modeless message box, shown with a text and hidden again.
    virtual void ShowModelessMessage(const std::string& /*text*/) {}
    virtual void HideModelessMessage() {}
};

// One camera direction of a panorama: horizontal angle and elevation, degrees.
struct PANORAMA_VERTEX {
    double h = 0.0;
    double v = 0.0;
};

// The panorama directions of an area between the H bounds and the zenith bounds (degrees,
// V min above V max when the area crosses the zenith): the centres of the 20 x 18 degree
// cells the area touches, row by row from the V min cell, columns from the H min cell, as H
// and elevation. Its columns and rows.
std::vector<PANORAMA_VERTEX> BuildPanoramaDirections(double hMin, double hMax, double vMin,
                                                     double vMax, int* columns, int* rows);
// The bounds of an outline copy in H and zenith angles: a rectangle from its corners 0 and 2
// (zeniths ordered), anything else from its angle range. False when there is none.
bool PanoramaBounds(const CPolyline& zenithArea, double* hMin, double* hMax, double* vMin,
                    double* vMax);

class CScanRuns {
public:
    // The aiming job as the feature scan uses it: aims at `feature` of `record` from the
    // angles (v, h) (updated to the measured ones), with the image's success counter; the
    // job's result, the measured point in `measured`.
    using AimFeature = std::function<int(const CXYZ& feature, CImgFeature& record, int counter,
                                         double& v, double& h, CXYZ& measured)>;

    // The run drives `measure`, the one the strategies are bound to.
    CScanRuns(C4400RXCtrlSheetCore& sheet, CTSMeasure& measure, CScanRunHost& host)
        : sheet_(sheet), measure_(measure), host_(host) {}

    // While the sheet is paused: the pending measurement aborted, messages pumped until
    // Restart or Cancel. The busy flag: 0 means the run must stop.
    int WaitWhileScanning();

    // The stop-mode grid of the fine scan: 1 when every grid point was measured, else the
    // last measurement result; -1 when the run could not start or was stopped.
    int RunStopScan(CCleverFineScan& scan, const std::string& name, int code, int edmMode,
                    int plannedPoints);
    // The sweeps of the tracking scan: the number of non-zero points stored; -1 when the run
    // could not start or was stopped.
    int RunNonStopScan(CCleverTrkScan& scan, const std::string& name, int areaKind, int detailMode,
                       int plannedLines);
    // Each selected feature aimed at and measured: 1 when every pass measured, the last job
    // result otherwise; -1 when the run could not start or was stopped. `zenithArea` is the
    // area outline in H and zenith angles (empty without one).
    int RunFeatureScan(CImgFeatureList& features, const AimFeature& aim, const std::string& name,
                       int code, int edmMode, int plannedPoints, const CPolyline& zenithArea);

    // Photographs every direction of `directions` (H and elevation) through the live view:
    // 1 when each gave an image, 0 otherwise. A tilt error holds the run on the same
    // direction while the instrument is checked again every 500 ms, and ends it after 19
    // checks. `zenithModel`: the model keeps zenith angles (the captures are told those).
    int RunPanorama(const std::vector<PANORAMA_VERTEX>& directions, int columns, int rows,
                    bool zenithModel);

    // The points measured by the last run, and the features a feature scan still counts
    // (each failed one lowers it).
    int measured() const { return measured_; }
    int feature_total() const { return featureTotal_; }
    // The photographs the last panorama took.
    int photographs() const { return photographs_; }

private:
    // Common start of a run: the cloud in both models, the cloud lists, the start line.
    bool StartCloud(const std::string& name, int rows, int columns, const char* tag);
    // The end of a run: the end line, the cloud finished.
    void EndCloud(const char* tag);
    void Log(const char* tag, bool start);

    C4400RXCtrlSheetCore& sheet_;
    CTSMeasure& measure_;
    CScanRunHost& host_;
    std::string logFolder_;
    int measured_ = 0;
    int featureTotal_ = 0;
    int photographs_ = 0;
};
