// The orientation state of one model: everything an orientation calculation works on and
// produces. The model document owns one per model and refills it before every calculation
// (Reset, cameras, images, control points, lengths, UpdateAll); the orientation runs and the
// bundle adjustment then read and write its images and object points.
//
// Units. The callers pass ground coordinates and distances multiplied by 1000, so the state
// works in thousandths of the ground unit (mm for metre input): control points, object
// points, point precisions, lengths, pair bases and, unlike a loose image record, the
// projection centres of its images. Photo coordinates are mm of the image plane. Control
// points are held reduced by the coordinate origin (the first control point as loaded); the
// exterior-orientation files add it back.
//
// Object-point marks: 0 no coordinates, 1 determined by a step of this state or taken from
// a control point, 2 adjusted by a bundle or model adjustment. Image oriented flags: 0 not
// oriented, 1 by a calculation, 2 read from an exterior-orientation file.
//
// Queries return -1, 0 or false for an index out of range and never throw.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/image.h"
#include "orientation/elements/absolute_orientation.h"
#include "orientation/elements/dlt.h"
#include "orientation/elements/relative_orientation.h"
#include "orientation/elements/resection.h"
#include "orientation/elements/successive.h"
#include "platform/base/strings.h"
#include "workspace/length.h"

namespace platform {
class ProgressSink;
}

// An image pair of the state: two image file names and an optional known base length (the
// distance of the two projection centres) with its standard deviation. The base counts for
// scaling only when both values are above 0.
struct CPair {
    std::string imageName0;
    std::string imageName1;
    double baseLength = 0.0;
    double baseSd = 0.0;
};

// String-table numbers of the state's progress texts.
namespace orientation_text {
inline constexpr unsigned kSingleOrientation = 17107;       // "Single Orientation..."
inline constexpr unsigned kSingleOrientationImage = 17108;  // "Single Orientation... Image:%s"
inline constexpr unsigned kCalculating = 17109;             // "Calculating..."
inline constexpr unsigned kCalculatingImage = 17110;        // "Calculating... Image:%s"
inline constexpr unsigned kRelativeOrientation = 17111;     // "Relative Orientation..."
// "Relative Orientation...  Pair:%s - %s"
inline constexpr unsigned kRelativeOrientationPair = 17113;
inline constexpr unsigned kSuccessive = 17125;  // "Successive Orientation..."
// "Successive Orientation...  Pair '%s - %s'"
inline constexpr unsigned kSuccessivePair = 17126;
inline constexpr unsigned kAbsoluteOrientation1 = 17127;  // "Absolute Orientation 1..."
// "Absolute Orientation 1...  Pair '%s - %s'"
inline constexpr unsigned kAbsoluteOrientation1Pair = 17129;
inline constexpr unsigned kAbsoluteOrientation2 = 17133;  // "Absolute Orientation 2..."
// The English texts of those numbers (platform::LoadString).
inline constexpr platform::StringEntry kTexts[] = {
    {kSingleOrientation, "Single Orientation..."},
    {kSingleOrientationImage, "Single Orientation... Image:%s"},
    {kCalculating, "Calculating..."},
    {kCalculatingImage, "Calculating... Image:%s"},
    {kRelativeOrientation, "Relative Orientation..."},
    {kRelativeOrientationPair, "Relative Orientation...  Pair:%s - %s"},
    {kSuccessive, "Successive Orientation..."},
    {kSuccessivePair, "Successive Orientation...  Pair '%s - %s'"},
    {kAbsoluteOrientation1, "Absolute Orientation 1..."},
    {kAbsoluteOrientation1Pair, "Absolute Orientation 1...  Pair '%s - %s'"},
    {kAbsoluteOrientation2, "Absolute Orientation 2..."},
};
}  // namespace orientation_text

class COrientation {
public:
    COrientation() { Reset(); }
    COrientation(const COrientation& other) : COrientation() { *this = other; }
    // Copies every field, the resections and the progress settings included.
    COrientation& operator=(const COrientation& other) = default;
    virtual ~COrientation() = default;

    // --- Lifecycle --------------------------------------------------------------------------
    // Empties every array but the resections (they stay until the next resection run) and
    // clears name, control precision and origin; progress shown.
    void Reset();
    // Image orientations and point coordinates cleared; DLT records, relative orientations,
    // chains and both absolute-orientation arrays emptied (the resections stay).
    void ClearResults();
    // Every image: centre 0, angles 0, identity rotation, not oriented, time stamp now.
    void ClearImageOrientations();
    // Every object point: coordinates 0, mark 0.
    void ClearPointCoordinates();

    // --- Loading ----------------------------------------------------------------------------
    // Appends a copy; -1 when a camera of that name exists.
    int AddCamera(const CCamera& camera);
    int FindCamera(const std::string& cameraName) const;
    // Appends a copy that takes a copy of the camera and the camera's resolution as pixel
    // size; -1, nothing changed, for a bad camera index, an empty file name or a file name
    // already present.
    int AddImage(int cameraIndex, const CImage& image);
    // Control points and their precision, multiplied by the scale; returns the point count.
    int SetControlPoints(const std::vector<CXYZ>& points, const CXYZ& precision, double scale);
    void SetControlPointPrecision(const CXYZ& precision, double scale);
    // Appends the length with distance and accuracy multiplied by the scale.
    bool AddLength(const CLength& length, double scale);
    // ReduceToOrigin, ComputeAllPhotoPoints, BuildPointTable, ClearResults.
    bool UpdateAll();
    // Origin = the first control point; subtracted from every control point. Nothing
    // without control points.
    void ReduceToOrigin();
    // Every image converts its pixel points into photo points, its camera's distortion taken out.
    bool ComputeAllPhotoPoints();
    // One object point per name, in the order names first occur in the images (image by
    // image, point by point) and then among the control points; the point-image table, the
    // image counts and cleared point precisions named like the points.
    bool BuildPointTable();

    // --- Queries ----------------------------------------------------------------------------
    bool GetImage(int index, CImage& image) const;
    bool SetImage(int index, const CImage& image);
    int FindImage(const std::string& fileName) const;
    int FindControlPoint(const std::string& pointName) const;
    int FindPoint(const std::string& pointName) const;
    // First photo point of the image with that name, -1 when none or for a bad image.
    int FindImagePoint(int image, const std::string& pointName) const;
    // Table cell (point, 0): the control-point index or -1.
    int GetPointRow(int point) const;
    // Table cell (point, 1 + image): the photo-point index in that image or -1.
    int GetObservation(int point, int image) const;
    int GetImageCount(int point) const;
    bool GetPoint(int index, CXYZ& point) const;
    bool SetPoint(int index, const CXYZ& point);
    bool GetImagePoint(int image, int index, CXYZ& point) const;
    // Pixel point `index` of the image converted to photo coordinates.
    bool GetImagePointPhoto(int image, int index, CXYZ& point) const;
    int CountControlPointsInImage(int image) const;
    int CountCommonPoints(int a, int b) const;
    int CountCommonControlPoints(int a, int b) const;
    // Mean of the (reduced) control coordinates of the control points the image measures.
    bool ControlCentroidInImage(int image, CXYZ& centroid) const;
    // Mean of the determined object points (mark > 0) the image measures.
    bool PointCentroidInImage(int image, CXYZ& centroid) const;
    bool CommonPointsCentroid(int a, int b, CXYZ& centroid) const;
    // Copies of the object points with mark > 0, in order; returns their count.
    int CollectComputedPoints(std::vector<CXYZ>& out) const;
    bool AllImagesOriented() const;
    bool AllMultiImagePointsComputed() const;
    int SetAllImagesState(int value);
    bool SetImageStateByName(const std::string& fileName, int value);

    // Photo point of a ground point in an oriented image; false behind the camera or at a
    // vanishing depth (|w| <= 1e-12).
    bool ProjectToImage(int image, const CXYZ& ground, CXYZ& photo) const;
    // Ground point of a photo point on the level plane at height z.
    bool ImageToGround(int image, const CXYZ& photo, double z, CXYZ& ground) const;
    // Midpoint of the shortest segment between the two rays. False for parallel rays and for
    // a base shorter than 1/100 of the distance to the point.
    bool IntersectPair(int a, int b, const CXYZ& photoA, const CXYZ& photoB, CXYZ& ground) const;
    // The image's DLT record projects the point, distortion applied (tolerance 1e-12).
    bool DltGroundToImage(int image, const CXYZ& ground, CXYZ& photo) const;
    // The 11 DLT parameters equivalent to the image's orientation; parameters emptied and
    // false when the image is not oriented or its centre lies in the camera's principal
    // plane through the ground origin.
    bool DltFromOrientation(int image, CDlt& dlt) const;
    // The DLT array sized to the images, each record from its image's orientation.
    void BuildAllDlt();
    // Measured minus projected photo points of the determined points of an oriented image;
    // rms and signed maximum per axis (z 0). Returns the count, -1 when none.
    int ImageResiduals(int image, std::vector<CXYZ>& residuals, CXYZ& rms, CXYZ& max) const;
    // Object minus control point of the determined control points that more than one
    // oriented image measures. Returns the count, -1 when none.
    int ControlResiduals(std::vector<CXYZ>& residuals, CXYZ& rms, CXYZ& max) const;
    // Expected object-space precision of the pair from the distance D of image a's centre to
    // the pair's determined common points: x = y = D px / f, z = x D / base. False for an
    // unoriented image, no common point, f <= 0 or coinciding centres.
    bool EstimatePairPrecision(int a, int b, CXYZ& precision) const;

    // --- Pair models and chains -------------------------------------------------------------
    // One relative orientation per pair (sigma limit 5 pixel sizes, bad points excluded);
    // pairs with a missing image or fewer than 6 common points keep their entries. True when
    // there is a pair; false without pairs or on cancel.
    bool RunAllRelativeOrientations();
    // One chain per successful relative orientation not yet connected in an earlier chain;
    // true when at least one chain exists afterwards.
    bool BuildSuccessiveChains();
    // The first computed chain that connects the pair, or -1.
    int FindChainOfPair(int pair) const;
    // The relative orientation of two oriented images (flag >= 1): image a at the origin with
    // omega 0, the unit base along +x. False, result untouched, when one is not oriented.
    static bool RelOriFromOrientedImages(const CImage& a, const CImage& b, CRelOri& result);
    // One relative orientation per pair from its already oriented images; false without pairs.
    bool BuildRelOriFromPairs();
    // Each pair model with more than 2 control points placed on them: its unoriented images
    // oriented, its undetermined points taken over. False on cancel, or when a model names an
    // image or a point the state does not have.
    bool AbsoluteOrientAllPairs();
    // The same for every chain with a connected pair, through the chain's working pairs.
    bool AbsoluteOrientAllChains();
    // The pair's model (or, for the second, its chain) placed on the determined object points,
    // more than 2 of them; false when it cannot be.
    bool OrientPairFromPoints(int pair);
    bool OrientPairFromChain(int pair);

    // --- Orientation runs -------------------------------------------------------------------
    // Without control: the first chain defines the system (base pair of base 1000), its points
    // get precisions from the base image's measuring precision, known lengths scale it.
    bool OrientWithoutControl();
    // With control: pair models, then chains for what they left, then DLT and intersection.
    bool OrientByModels();
    // Every unoriented image from its first pair's model, its chain or a resection, repeated
    // until nothing changes; then DLT, intersection, scaling and the DLT records. False when
    // the state has images and none of them is oriented.
    bool OrientAllImages();

    // --- Bundle entries ---------------------------------------------------------------------
    // Control points into the points, then the plain bundle adjustment of the camera model
    // (0: none, 1-4: self-calibration with that distortion type); without control and with
    // exactly one length between determined points, the result is scaled by it. DLT records
    // rebuilt. False when the bundle cannot start or does not converge.
    bool RunBundleAdjustment(int cameraModel);
    // The same with the control precision estimated from the images' mean distance to their
    // points (half a pixel's footprint) and the tolerance run (200 passes, residuals within
    // the first image's pixel size).
    bool RunBundleAdjustmentWithPrior(int cameraModel);

    // --- Single-image steps -----------------------------------------------------------------
    // Resection of the image on the control points, not applied. Accepted only when the
    // residual RMS length is below 10 pixel sizes.
    bool ResectImage(int image, CSinOri& resection) const;
    // Resection on the determined object points, applied; unmarked points intersected.
    bool OrientImageByResection(int image);
    // Resection of every unoriented image with at least 4 control points; the successful
    // records kept in image order. True unless cancelled.
    bool OrientAllImagesByResection();
    // DLT of the image on the control points; variant 1-3 adjusts that distortion type,
    // anything else solves the plain DLT; the 2D solution when that fails.
    bool ComputeDlt(int variant, int image, CDlt& dlt) const;
    // The same on the object points of mark 2, without the 2D fallback.
    bool ComputeDltFromAdjustedPoints(int variant, int image, CDlt& dlt) const;
    // DLT of every image, applied to those not yet oriented, then the points intersected.
    // True when at least one record has parameters.
    bool OrientImagesByDlt(int variant);
    // DLT records of every image from the adjusted points; no image changes.
    bool ComputeDltsFromAdjustedPoints(int variant);
    // Mean of all pair intersections of the point's rays (added to its coordinates: use on
    // points of mark < 1 only).
    bool IntersectFromAllPairs(int point);
    // Every point of mark < 1 intersected; mark 1 on success, else 0.
    bool IntersectUnmarkedPoints();
    // Least-squares intersection of the point from every 11-parameter DLT record.
    bool IntersectPointByDlt(int point);
    bool IntersectAllPointsByDlt();
    // Control points measured in an oriented image become determined object points with the
    // control precision.
    bool InitPointsFromControl();
    // Scales centres, points and precisions by the mean ratio of known to computed bases,
    // then by the mean ratio of known to computed point distances.
    bool ApplyKnownScales();

    // --- Orientation files ------------------------------------------------------------------
    // Relative-orientation file of the pair (tag, two names, centres and angles in degrees
    // of both images); the modification time is the pair's time stamp. A pair without result
    // deletes an old file and succeeds. A failed write keeps the old file.
    bool WriteRelOriFile(int pair, const std::string& path);
    // Fills the pair's record from the file; the record is unchanged on failure.
    bool ReadRelOriFile(int pair, const std::string& path);
    bool WriteAllRelOriFiles(const std::string& folder, const std::string& extension);
    bool ReadAllRelOriFiles(const std::string& folder, const std::string& extension);
    // Exterior-orientation file of an oriented image, centre with the origin added, in the
    // ground unit; the modification time is the image's time stamp.
    bool WriteExtFile(int image, const std::string& path);
    // Reads it back (oriented 2, centre with the origin subtracted, time stamp from the file)
    // and recomputes the image's DLT record; `copy` receives the record when given.
    bool ReadImageOrientation(int image, const std::string& path, CImage* copy = nullptr);
    bool WriteAllExtFiles(const std::string& folder, const std::string& extension);
    bool ReadAllExtFiles(const std::string& folder, const std::string& extension);
    // File paths of the batch operations: folder, separator, names, "." and the extension.
    std::string RelOriFilePath(int pair, const std::string& folder,
                               const std::string& extension) const;
    std::string ExtFilePath(int image, const std::string& folder,
                            const std::string& extension) const;

    // --- Data -------------------------------------------------------------------------------
    std::string name;
    std::vector<CCamera> cameras;
    std::vector<CImage> images;
    std::vector<CXYZ> controlPoints;  // reduced by the origin after UpdateAll
    CXYZ controlPrecision;            // a-priori standard deviations x, y, z
    CXYZ origin;                      // the first control point as loaded
    std::vector<CLength> lengths;
    std::vector<CPair> pairs;           // filled by the users directly
    std::vector<CXYZ> points;           // object points
    std::vector<CXYZ> pointPrecisions;  // parallel to the points, named like them
    // Rows = object points, columns = 1 + images: control index, then photo-point indexes.
    std::vector<int> pointTable;
    std::vector<int> imageCounts;  // parallel to the points
    std::vector<CDlt> dlts;
    std::vector<CSinOri> resections;
    std::vector<CRelOri> relOris;  // same index as the pairs
    std::vector<CSucOri> chains;
    std::vector<CAbsOri> pairAbsOris;
    std::vector<CAbsOri> chainAbsOris;
    int showProgress = 1;  // 1: long operations report to the progress sink
    // The progress dialog the document lends to long operations; none: no progress shown.
    platform::ProgressSink* progress = nullptr;

private:
    bool ValidImage(int image) const { return image >= 0 && image < ImageCount(); }
    bool ValidPoint(int point) const { return point >= 0 && point < PointCount(); }
    int ImageCount() const { return static_cast<int>(images.size()); }
    int PointCount() const { return static_cast<int>(points.size()); }
    int Columns() const { return 1 + ImageCount(); }
    double FocalLength(int image) const { return images[image].camera.focalLength; }
    // Progress of a loop; all do nothing (and never cancel) without a sink or with
    // progress switched off.
    platform::ProgressSink* Progress() const;
    // Orientation of a solved element applied to an image: oriented 1, time stamp now.
    void ApplyOrientation(int image, const CXYZ& centre, const CWPK& angles, const CRot& rotation);
    // An unoriented image of a model placed by the absolute orientation: centre and rotation
    // of the model's image k carried into the ground system.
    void PlaceModelImage(int image, const CAbsOri& placement, const CRelOri& model, int k);
    // Both images of the model placed; false when one is missing.
    bool PlaceModelImages(const CAbsOri& placement, const CRelOri& model);
    // The placement's transformed points become the undetermined object points of their
    // names; false at the first name that is no object point.
    bool TakeOverModelPoints(const CAbsOri& placement);
    // The images of every connected pair of the chain placed through its working pairs, then
    // the chain's points taken over.
    void PlaceChain(const CAbsOri& placement, const CSucOri& chain);
    // A placement of the given model points on the given ground points by a 3D similarity.
    static bool FitModel(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& model,
                         CAbsOri& placement);
    bool IsControlPoint(int point) const { return GetPointRow(point) >= 0; }
};
