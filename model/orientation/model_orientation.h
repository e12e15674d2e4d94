// The orientation calculation of a model and the model's access to its image records: the
// command "Calculate Orientation" with its three methods (single-image DLT, relative and
// exterior orientation, bundle adjustment), the loading of cameras, image coordinate files,
// control points and known lengths into the model's COrientation before every run, the
// result files "BundleResult.txt" and "DltResult.txt" with the thumbnail grades, and the
// image records, camera checks and coordinate files of the model folder.
//
// Everything here works on the model's data without a window. What the runs show or ask
// besides message boxes (the report windows, the settings sheet, the control-point check
// dialog, the folder chooser, the open image documents, the image panes) goes through
// COrientationHost, which the document installs; its defaults answer as a program without
// those windows, whose dialogs are cancelled.
//
// Units: the orientation works in thousandths of the model unit. Control points, a-priori
// accuracies and known lengths are multiplied by 1000 when handed over; values taken back
// are (stored value + the orientation's origin) / 1000 for coordinates and stored value /
// 1000 for differences, lengths and accuracies.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "model/orientation/report_points.h"
#include "orientation/camera/image.h"
#include "orientation/state/orientation.h"

class CModelData;
class CProjection;

// Orientation methods of a model.
inline constexpr int kMethodDlt = 0;
inline constexpr int kMethodRelative = 1;
inline constexpr int kMethodBundle = 2;
inline constexpr int kMethodInstrument = 5;

// What the orientation settings sheet edits: the method (0 DLT, 2 bundle), the control-point
// layer ("" for none), the a-priori accuracies (all in force, or "Unknown"), the known
// lengths, the bundle adjustment type 0-4, the initial-parameter method and the DLT type.
struct COrientationSettings {
    int method = kMethodBundle;
    std::string controlLayer;
    bool unknownAccuracy = true;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    std::vector<CLength> lengths;
    int bundleType = 0;
    int initialParameterMethod = 0;
    int dltType = 0;
};

// Report kinds of the orientation report sheet.
inline constexpr int kReportRelative = 0;
inline constexpr int kReportBundle = 2;
inline constexpr int kReportCameraLocations = 3;

// The windows and dialogs the orientation runs drive; the dialogs of saving and registering
// the report's points come from CReportPointsHost.
class COrientationHost : public CReportPointsHost {
public:
    virtual ~COrientationHost() = default;

    // The DLT report dialog (kept by the main frame, shown and hidden).
    virtual bool HasDltReport() const { return false; }
    virtual void HideDltReport() {}
    virtual void ShowDltReport(const COrientation& /*orientation*/,
                               const std::string& /*controlLayer*/) {}
    // The orientation report sheet: its window destroyed, or created anew for a report.
    virtual bool HasReportSheet() const { return false; }
    virtual void DestroyReportSheet() {}
    virtual void ShowReportSheet(int /*kind*/, const COrientation& /*orientation*/,
                                 const std::string& /*controlLayer*/, bool /*fiducialPages*/) {}
    // The orientation settings sheet on a page (0 method, 1 control points, 2 known
    // lengths); it may change the model's settings.
    virtual void OpenOrientationSettings(int /*page*/) {}
    // The control-point check dialog of the relative method with its text and choice
    // (0 set the control-point layer, 1 set known lengths); false when cancelled.
    virtual bool AskControlPointCheck(const std::string& /*text*/, int& /*choice*/) {
        return false;
    }
    // Saves every modified image document of the model; false when one fails.
    virtual bool SaveModifiedImageDocs() { return true; }
    // Repaints the model's image list and stereo image list panes.
    virtual void RepaintImagePanes() {}
    // The folder chooser of a missing coordinate file: starts in `startFolder` with the
    // file name preset and the title; gives the folder reached (ending in '/'); false when
    // cancelled.
    virtual bool ChooseFolder(const std::string& /*startFolder*/, const std::string& /*fileName*/,
                              const std::string& /*filter*/, const std::string& /*title*/,
                              std::string& /*folder*/) {
        return false;
    }
    // The orientation settings sheet over the values, opened on `page` (-1: its own start
    // page); false when it was not confirmed.
    virtual bool EditOrientationSettings(COrientationSettings& /*settings*/, int /*page*/) {
        return false;
    }
    // Closes the model's stereo documents; the views refreshed after a settings change.
    virtual void CloseStereoDocuments() {}
    virtual void RefreshViews() {}
    // The point records of the report sheet's Camera Locations (true) or Calculated
    // Coordinates page, with the rows' selected flags; null without a sheet.
    virtual const std::vector<CXYZ>* GetReportRecords(bool /*cameraPositions*/) { return nullptr; }
};

class CModelOrientation {
public:
    // The host is not owned; null uses one that has no windows.
    explicit CModelOrientation(CModelData& model, COrientationHost* host = nullptr);

    void SetHost(COrientationHost* host);
    COrientationHost& Host() const { return *host_; }

    // ---- the calculation
    // Hides the report windows, takes the orientation undo step when asked (a refused one
    // ends here with 0), clears the thumbnail grades and runs the model's method; the model
    // is marked modified whatever the result. Nonzero when the run succeeded.
    int OnCalculateOrientation(int interactive, int showReport, int takeUndo);
    bool RunDltOrientation(int interactive, int showReport);
    // 0 success, -1 calculation failed, -2 cancelled or not set up.
    int RunRelativeOrientation(COrientation& target, int interactive, int showReport);
    int RunBundleOrientation(int interactive, int showReport);
    int RunBundleAdjustment(int interactive, int showReport);
    bool PrepareBundleAdjustment(COrientation& target);
    // The model's named points on the control-point layer; false after message 10050 for
    // two of the same name.
    bool CollectControlPoints(std::vector<CXYZ>& out) const;
    // Resets the target and loads cameras, image coordinate files (a file that cannot be
    // read shows 10028 with its path and leaves the image out), stereo pairs, control
    // points with the a-priori accuracies and the known lengths; the result of UpdateAll.
    bool LoadOrientationData(const std::vector<CXYZ>& controlPoints, COrientation& target) const;

    // ---- services around the orientation
    // Nothing for a DLT model; otherwise loads the orientation and reads its .rel and .ext
    // files from the folder.
    void RefreshOrientation(const std::string& folder);
    // Nothing (false) for a DLT model; otherwise writes the .rel and .ext files.
    bool SaveOrientationFiles(const std::string& folder);
    void ResetOrientationResults();
    void RecheckOrientationAfterTransform(int takeUndo);
    // False when image i of the orientation is missing or not oriented (the projection then
    // untouched); otherwise the camera's frustum and pose, combined and inverted.
    bool GetImageOrientation(int image, CProjection& projection) const;
    int ApplyTextureImages(COrientation& orientation) const;
    int CountOrientedImages() const;
    void OnCameraLocationList();
    // "Orientation Settings": the sheet on `page` (0-2; another value keeps its start
    // page) over the model's settings; confirmed, after 10373 when images are oriented,
    // the settings are stored and the orientation results reset. Nothing for a model of
    // method 1 or 5.
    void OnOrientationSettings(int page);
    // The sheet's values of the model: the accuracies "Unknown" (and 0) when any is 0.
    COrientationSettings GetOrientationSettings() const;
    // The report pages' Save File and Regist Coord: nothing without a report sheet.
    void SaveBundlePointsFile();
    void SaveCameraPositionFile();
    void RegisterBundlePoints();
    void RegisterCameraPositions();
    // The orientation's computed points replace the layer "CalculatedCoordinates", which
    // becomes the control-point layer.
    void RegisterCalculatedCoordinates();

    // ---- the result files (in the model folder; nothing written when the orientation
    // lacks what the file reports). False when the file could not be written: the path was
    // shown with 10080 (or the code-page refusal) and the old file kept.
    bool WriteBundleResultFile(const COrientation& orientation);
    bool WriteDltResultFile(const COrientation& orientation);

    // ---- image records, camera checks and the coordinate files of the model folder
    // 1 when filled from the orientation or from the image's coordinate file; 0 otherwise.
    int GetImageRecord(const std::string& title, CImage& record);
    // 0 for a position outside the image list.
    int GetImageRecordAt(int position, CImage& record);
    // 1 when every camera has a focal length and resolutions above 0; else 0 after 10087
    // or 10088 for the first camera that has not.
    int CheckCameras() const;
    // Asks for the place of every coordinate file missing from the model folder and copies
    // a file found elsewhere into it; 0 when the user stopped the check.
    int LocateImageCoordinateFiles();

    // ---- state of the runs
    int m_checkChoice = 0;             // last answer of the relative method's check dialog
    int m_bundleType = 0;              // 1-4: the bundle self-calibrates the cameras
    int m_initialParameterMethod = 0;  // 1: DLT starts the relative method
    int m_dltType = 0;
    CXYZ m_stereoPrecisionSum;
    CXYZ m_stereoPrecision;  // mean expected precision of the stereo pairs, model units

private:
    std::string UnitName() const;
    void ComputeStereoPrecision();

    CModelData& model_;
    COrientationHost* host_;
};

// The index of the orientation's image whose title (name) is `title`, -1 when none.
int FindImageByTitle(const COrientation& orientation, const std::string& title);
