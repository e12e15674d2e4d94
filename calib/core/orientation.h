// The orientation data set of a calibration: cameras, images with their measured points, the
// target sheet's control points, the point list derived from them with the point-by-image
// table, known distances and image pairs, and the per-image, per-pair and per-strip results
// of the orientation runs.
//
// Object coordinates inside the data set (control points, points, projection centres) are
// millimetres relative to `origin`, the first control point at the last UpdateAll.
// Image and point states: 0 not oriented / undetermined, 1 by a start method, 2 adjusted by
// the bundle adjustment; "oriented" and "determined" mean a state above 0.
#pragma once

#include <string>
#include <vector>

#include "calib/core/absolute_orientation.h"
#include "calib/core/camera.h"
#include "calib/core/dlt.h"
#include "calib/core/geometry.h"
#include "calib/core/image_record.h"
#include "calib/core/relative_orientation.h"
#include "calib/core/resection.h"
#include "calib/core/strip.h"

namespace lensfit {

// A known distance between two named points; used only when both values are positive.
class CLength {
public:
    std::string nameA;
    std::string nameB;
    double distance = 0.0;  // mm inside the data set
    double distanceSd = 0.0;
};

// An image pair by the two image names, with a known base length used only when both values
// are positive.
class CPair {
public:
    std::string nameA;
    std::string nameB;
    double baseLength = 0.0;
    double baseSd = 0.0;
};

// The four accuracy figures of a bundle adjustment: the mean standard deviations of the
// adjusted object points in X, Y, Z and overall (mm); -1 when not computed.
struct CPointAccuracy {
    double x = -1.0;
    double y = -1.0;
    double z = -1.0;
    double mean = -1.0;
};

class COrientation {
public:
    COrientation() { Reset(); }
    COrientation(const COrientation&) = default;
    COrientation& operator=(const COrientation&) = default;
    virtual ~COrientation() = default;

    // --- Data set (lifecycle and lists) ------------------------------------------------------
    // Empties every list except `singleOris` (InitSingleOrientations rebuilds it) and clears
    // `origin` and `controlSigma`.
    void Reset();
    // Image orientations and points cleared, the derived records emptied.
    void ClearResults();
    // Reduces the control points to the first, computes the photo points, rebuilds the point
    // table and clears the results; always true.
    bool UpdateAll();

    // -1 when a camera of that name exists; else the new index.
    int AddCamera(const CCamera& camera);
    // -1 for a camera index outside `cameras`, an empty or existing image name; else the
    // new index. The image takes a copy of the camera and the camera's resolution as its
    // pixel size.
    int AddImage(int cameraIndex, const CImage& image);
    int AddPair(int imageA, int imageB);
    // distance and standard deviation multiplied by scale; true.
    bool AddLength(const std::string& nameA, const std::string& nameB, double distance, double sd,
                   double scale);
    // Removes every image of that camera, then the camera.
    bool DeleteCamera(int index);
    bool DeleteImage(int index);
    void RemoveAllImages() { images.clear(); }
    void RemoveAllCamerasAndImages() {
        cameras.clear();
        images.clear();
    }
    int CountPairPairPoints(int pairA, int pairB) const;
    int CountPairLinkPoints(int pair) const;

    // --- Point table ------------------------------------------------------------------------
    int FindCamera(const std::string& cameraName) const;
    int FindImage(const std::string& imageName) const;
    int FindControlPoint(const std::string& pointName) const;
    int FindPoint(const std::string& pointName) const;
    int FindImagePoint(int image, const std::string& pointName) const;
    int FindImagePixelPoint(int image, const std::string& pointName) const;

    int GetControlPointIndex(int point) const;
    // Index of the point among image k's photo points, or -1.
    int GetObservation(int point, int image) const;
    int GetPointImageCount(int point) const;
    int CountImageControlPoints(int image) const;
    int CountCommonPoints(int imageA, int imageB) const;
    int CountCommonControlPoints(int imageA, int imageB) const;
    int CountFourImagePoints(int a, int b, int c, int d) const;
    int CountListedControlPoints(const std::vector<int>& imageList) const;
    bool AllImagesOriented() const;
    bool AllMultiImagePointsDetermined() const;

    bool ImageGroundCentroid(int image, CXYZ& out) const;
    bool ImagePointsCentroid(int image, CXYZ& out) const;
    bool CommonPointsCentroid(int imageA, int imageB, CXYZ& out) const;

    bool GetCamera(int i, CCamera& out) const;
    // Also replaces the camera block of every image whose camera has that name.
    bool SetCamera(int i, const CCamera& camera);
    bool GetImage(int i, CImage& out) const;
    bool SetImage(int i, const CImage& image);
    bool GetControlPoint(int i, CXYZ& out) const;
    bool SetControlPoint(int i, const CXYZ& point);
    bool GetPoint(int i, CXYZ& out) const;
    bool SetPoint(int i, const CXYZ& point);
    bool GetPhotoPoint(int image, int k, CXYZ& out) const;
    bool SetPhotoPoint(int image, int k, const CXYZ& point);
    // Measured pixel point k of the image in photo coordinates, without distortion correction.
    bool GetPhotoPointFromPixel(int image, int k, CXYZ& out) const;
    bool GetPair(int i, CPair& out) const;
    bool SetPair(int i, const CPair& pair);
    bool RemovePair(int i);
    void RemoveAllPairs() { pairs.clear(); }
    int SetAllImagesMark(int value);
    bool SetImageMark(const std::string& imageName, int value);
    int GetDeterminedPoints(std::vector<CXYZ>& out) const;

    // controlPoints := list * scale, controlSigma := sd * scale; returns the count.
    int SetControlPoints(const std::vector<CXYZ>& list, const CXYZ& sd, double scale);
    // controlSigma := sd (name and coordinates), its coordinates multiplied by the factor.
    void SetControlAccuracy(const CXYZ& sd, double factor);
    void ReduceControlPoints();
    // Uniform offsets in [-amplitude, +amplitude] per axis (seeded by the time).
    void PerturbControlPoints(double ax, double ay, double az);
    // Control points measured in an oriented image become determined points with the
    // control coordinates and `controlSigma` as their a-priori standard deviations.
    void SeedPointsFromControl();

    int BuildPointTable();
    bool ComputeAllPhotoPoints();
    void ClearImageOrientations();
    void ClearPoints();
    // Scales the block by the known base lengths, then by the known distances.
    void ApplyKnownScale();

    // --- Geometric services -----------------------------------------------------------------
    bool IntersectRays(int imageA, int imageB, const CXYZ& photoA, const CXYZ& photoB,
                       CXYZ& out) const;
    bool ProjectToImage(int image, const CXYZ& object, CXYZ& photo) const;
    bool ProjectToHeight(int image, const CXYZ& photo, double height, CXYZ& object) const;
    bool RunResection(int image, CSinOri& r) const;
    bool ComputeDlt(int image, CDlt& d) const;
    bool ComputeDltFromAdjustedPoints(int image, CDlt& d) const;
    bool DltGroundToImage(int image, const CXYZ& object, CXYZ& photo) const;
    bool DltFromExterior(int image, CDlt& d) const;
    bool IntersectPointByDlt(int point);
    bool EstimatePairPrecision(int imageA, int imageB, CXYZ& out) const;
    // The relative orientation of images a and b from their photo points: the pair loaded
    // and its start angles searched; false for an index outside `images` or a failed step.
    bool RunPairRelOri(int imageA, int imageB, CRelOri& r) const;
    // The relative orientation of two images whose exterior orientation is known: the base
    // turned onto the model x axis, the rotations carried along, the pass points loaded.
    // False when either image is not oriented or both share one projection centre.
    bool RelOriFromImages(const CImage& a, const CImage& b, CRelOri& r) const;

    // --- Result files ------------------------------------------------------------------------
    // Relative orientation i as a text file (tag, the two names, per image centre and
    // angles in degrees): 0 for an index outside `relOris`, an empty path or a failed
    // create; else 1. The old file is removed first, and one not computed writes none.
    int WriteRelOriFile(int i, const std::string& path) const;
    // Relative orientation of pair i from such a file: the pair loaded from its images,
    // then the centres and angles the file holds; false for a pair whose images are
    // missing or a file without its two name lines.
    bool ReadRelOriFile(int i, const std::string& path);
    // Every pair's file, named "A-B" (and ".extension") in the folder; true.
    bool WriteAllRelOriFiles(const std::string& folder, const std::string& extension) const;
    bool ReadAllRelOriFiles(const std::string& folder, const std::string& extension);
    // Image i's exterior orientation (centre in metres with `origin` added, angles in
    // degrees); an image not oriented removes the old file and returns true.
    bool WriteExtFiles(int i, const std::string& path) const;
    // Reads it back: the image becomes state 2 and gets its DLT from the orientation.
    bool ReadImageOrientation(int i, const std::string& path);
    // Every image's file, named after the image (and ".extension"); true.
    bool WriteAllExtFiles(const std::string& folder, const std::string& extension) const;
    bool ReadAllExtFiles(const std::string& folder, const std::string& extension);

    // The input as a set of files beside a list file: the control points in metres as
    // "<title>.csv", one ".cmr" per camera and one ".swc" per image, then the list (the csv
    // name, controlSigma, the camera files, per image its camera index and file, the pairs
    // by image index). The export names the data set after the list file's title. Member
    // names with a folder part are refused both ways: the set lives in one folder.
    bool ExportProject(const std::string& path);
    // Rebuilds the data set from such a list: the control points back to mm and reduced
    // (UpdateAll); a pair naming an image outside the list is skipped. False at the first
    // missing line, unreadable member file or refused add, keeping what was added.
    bool ImportProject(const std::string& path);

    // --- Orientation runs -------------------------------------------------------------------
    // Start values of every image by space resection on the control points (4 or more
    // measured), then the intersection of all points and the DLTs; true.
    bool InitSingleOrientations();
    // The self-calibrating bundle adjustment (camera mode 0, 1 or 2) to convergence; the
    // accuracy figures, when asked for, receive the adjustment's four figures on success.
    bool RunBundle(int mode, CPointAccuracy* accuracy = nullptr);
    // A three-pass start adjustment; false only when the set-up fails.
    bool RunBundleStart(int mode);
    bool RunBundleFromResection(int mode, CPointAccuracy* accuracy = nullptr);
    bool RunBundleFromDlt(int mode, CPointAccuracy* accuracy = nullptr);
    bool RunRelativeOrientations();
    bool IntersectPoint(int point);
    bool IntersectAllPoints();
    void DltFromOrientations();
    bool BuildAllDlt();
    bool TestAllDlt();
    bool IntersectAllPointsByDlt();

    // --- Residual statistics and the DLT report ---------------------------------------------
    // Each fills a residual list (named after the points; photo residuals have z = 0), its
    // RMS per axis and the component of largest magnitude per axis; the count, or -1 when
    // there is none or the image is outside the list or not oriented.
    int ImageResiduals(int image, std::vector<CXYZ>& list, CXYZ& rms, CXYZ& largest) const;
    int ImageControlResiduals(int image, std::vector<CXYZ>& list, CXYZ& rms, CXYZ& largest) const;
    // Control points determined from more than one oriented image.
    int ControlResiduals(std::vector<CXYZ>& list, CXYZ& rms, CXYZ& largest) const;
    int PairControlResiduals(int a, int b, std::vector<CXYZ>& list, CXYZ& rms, CXYZ& largest) const;
    int ImageControlPointResiduals(int image, std::vector<CXYZ>& list, CXYZ& rms,
                                   CXYZ& largest) const;
    // The Japanese report of the single-photo orientations (system code page, CR LF):
    // per image the DLT's kind and the photo residuals of the control points, a residual
    // beyond one pixel marked " *". False when the file cannot be written and when there
    // is not one DLT per image (the file then holds the title and the failure line).
    bool WriteDltReport(const std::string& path) const;
    std::string DltReportText(bool& complete) const;

    // --- Model-based orientation ------------------------------------------------------------
    // Relative models from pairs, joined into strips and carried onto the control points by
    // a 3D similarity, or a free network in the first strip's system. They only raise image
    // and point states; a name that cannot be found ends a run with false, keeping what was
    // placed before.
    bool BuildRelOriFromPairs();
    bool RunAllPairRelativeOrientations();
    bool OrientModelsAbsolute();
    bool OrientStripsAbsolute();
    bool OrientPairFromModel(int model);
    bool OrientPairFromStrip(int model);
    // Accepted only when the residuals stay below ten pixel sizes.
    bool ResectImage(int image);
    bool OrientAllImages();
    bool BuildStrips();
    // The first strip holding model k, or -1.
    int FindStripOfModel(int model) const;
    bool OrientByModels();
    // Free network: the first strip's system scaled by 1000 becomes the object system.
    bool OrientByStrip();
    bool OrientByStripAll();
    bool OrientFromPairTemplate(const CRelOri& pairTemplate, const CImage& a, const CImage& b);
    bool RunBundleByModels(int mode);
    bool RunBundleAuto(int mode);
    bool RunBundleByStrip(int mode);

    std::string name;
    std::vector<CCamera> cameras;
    std::vector<CImage> images;
    std::vector<CXYZ> controlPoints;
    CXYZ controlSigma;
    CXYZ origin;
    std::vector<CLength> lengths;
    std::vector<CPair> pairs;
    std::vector<CXYZ> points;
    std::vector<CXYZ> pointSigma;
    std::vector<int> pointTable;
    std::vector<int> pointImageCount;
    std::vector<CDlt> dlts;
    std::vector<CSinOri> singleOris;
    std::vector<CRelOri> relOris;
    std::vector<CSucOri> sucOris;
    std::vector<CAbsOri> modelAbsOris;
    std::vector<CAbsOri> stripAbsOris;

private:
    bool ValidImage(int i) const { return i >= 0 && i < static_cast<int>(images.size()); }
    bool ValidPoint(int i) const { return i >= 0 && i < static_cast<int>(points.size()); }
    // The finished part of the point bundle runs: scale by a single known length without
    // control points, then the DLTs of the orientations.
    void FinishBundleRun();
    // Carries a model's unoriented images and its points into the object system.
    bool PlaceModel(const CRelOri& model, const CAbsOri& abs);
    bool PlaceWorkPoints(const CAbsOri& abs);
    bool PlaceStrip(const CSucOri& strip, const CAbsOri& abs);
    // State 1 and the a-priori deviation D * e / f for the model's points found in `points`.
    void SeedModelPointSigma(const CRelOri& model, const CImage& image, double e);
};

// The midpoint of the shortest segment between the rays of two oriented images; false for
// parallel rays, and (with the point written) for an intersection weaker than 1:100.
bool IntersectImageRays(const CImage& a, const CImage& b, const CXYZ& photoA, const CXYZ& photoB,
                        CXYZ& out);
// Projection of an object point into an oriented image's photo coordinates; false when the
// point is not in front of the camera.
bool ProjectToImage(const CImage& image, const CXYZ& object, CXYZ& photo);
// The object point where the ray of a photo point meets the plane Z = height.
bool ProjectToHeight(const CImage& image, const CXYZ& photo, double height, CXYZ& object);
// Least-squares intersection of a named point from the raw photo coordinates of every image
// with an 11-parameter DLT.
bool IntersectNamedPointByDlt(const std::vector<CDlt>& dlts, const std::vector<CImage>& images,
                              const std::string& pointName, CXYZ& out);

}  // namespace lensfit
