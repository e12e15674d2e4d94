// One open stereo pair of a model without windows: the state a stereo document and its
// views share (pair, epipolar geometry, image pyramids, marks, parallax, display switches),
// the building of the stereo model on disk, the conversions between the pair's coordinate
// spaces and the automatic surface measurement core. The stereo document adds the
// framework's document and its commands on top.
//
// Spaces: ground (the model's unit), orientation (ground x 1000 minus the orientation's
// origin), model (the pair's: left centre at 0, right at (1, 0, 0), z < 0 in front),
// normal case (mm on the epipolar plane), pixel (epipolar column and row). A normal triple
// holds (left x, y, right x), a pixel triple (left column, row, right column).
#pragma once

#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "image/matching/area_matcher.h"
#include "orientation/elements/relative_orientation.h"
#include "stereo/st_image.h"

class CModelData;
class COrientation;
class CTin;
namespace platform {
class ProgressSink;
}

// The settings of one automatic surface measurement, as the settings dialog returns them.
struct CSurfaceSettings {
    std::string layer;
    double meshInterval = 0.0;
    int breakLines = 0;
    int fitOutline = 0;
    int textureMapping = 1;
    int median = 1;
    int mean = 0;
    int textureSource = 0;  // 0 left, 1 right, 2 several images
    int meshDivision = 0;   // surfaces from a polygon: resampled on the grid of the interval
};

class CStereoPair {
public:
    CStereoPair() = default;
    virtual ~CStereoPair() = default;
    CStereoPair(const CStereoPair&) = delete;
    CStereoPair& operator=(const CStereoPair&) = delete;

    // ---- model building
    // Makes the pair the open one: its record set up, the stereo model built or checked on
    // disk (make or force; force rebuilds), the epipolar images and pyramids mapped (load),
    // questions and most messages only when interactive. False leaves the fields of a
    // failed set-up unchanged.
    virtual bool OpenPair(CModelData* model, int pair, bool make, bool force, bool load,
                          bool interactive);
    bool PreparePair(CModelData* model, int pair, bool interactive, CStImage& record, int& left,
                     int& right);
    bool MakeStereoModel(CModelData* model, const CStImage& record, int left, int right, bool force,
                         bool interactive);
    bool LoadEpipolarImages(bool interactive);
    void BuildPyramids();
    void ComputeInitialParallax();
    // Pyramid levels for the smallest side m of both level-0 images: the smallest keeps at
    // least 32 pixels (63 gives 1, 64 gives 2, 128 gives 3).
    static int PyramidLevelCount(int m);
    // Line-by-line text comparison, trimmed, case-sensitive; a missing line counts as empty.
    static bool CompareTextFiles(const std::string& a, const std::string& b);
    // Equal sizes, origins and resolutions within 1e-5.
    static bool CompareSteFiles(const std::string& a, const std::string& b);
    // The pair folder of two image names, and the four files of a set in it.
    static std::string PairFolderName(const std::string& left, const std::string& right);
    struct SetFiles {
        std::string left, right, ste, rel;
    };
    static SetFiles PairSetFiles(const std::string& pairFolder, bool secondSet);
    // The folder the orientation's .rel and .ext files are taken from.
    static std::string OrientationFolder(CModelData& model);
    // The title an image is known by: its name, else its file name's title.
    static std::string ImageTitle(const CImage& image);
    int PairCount() const;

    // ---- conversions (8 operations per point, polyline and TIN)
    bool NormalToPixel(int side, const CXYZ& normal, CXYZ& pixel) const;
    bool PixelToNormal(int side, const CXYZ& pixel, CXYZ& normal) const;
    bool PixelPairToGround(const CXYZ& leftPixel, const CXYZ& rightPixel, CXYZ& ground) const;
    bool IntersectCursors(const CXYZ& leftPixel, const CXYZ& rightPixel, CXYZ& ground) const {
        return PixelPairToGround(leftPixel, rightPixel, ground);
    }
    bool PhotoPairToGround(const CXYZ& leftPhoto, const CXYZ& rightPhoto, CXYZ& ground) const;
    bool GroundToPhotoPair(const CXYZ& ground, CXYZ& leftPhoto, CXYZ& rightPhoto) const;
    bool ModelToGround(CXYZ& point) const;
    bool GroundToModel(CXYZ& point) const;
    bool ModelToNormalTriple(CXYZ& point) const;
    bool NormalTripleToModel(CXYZ& point) const;
    void PixelTriplesToNormalTriples(std::vector<CXYZ>& points) const;
    bool PolylineGroundToModel(CPolyline& polyline) const;
    bool PolylineModelToGround(CPolyline& polyline) const;
    bool PolylineModelToNormalTriple(CPolyline& polyline) const;
    bool PolylineNormalTripleToModel(CPolyline& polyline) const;
    bool PolylineModelToPixelTriple(CPolyline& polyline) const;
    bool TinModelToGround(CTin& tin) const;
    bool TinGroundToModel(CTin& tin) const;
    bool TinModelToNormalTriple(CTin& tin) const;
    bool TinNormalTripleToModel(CTin& tin) const;

    // ---- automatic surface measurement core
    // The only selected polyline when exactly one is selected and it has more than 2
    // vertices; -1 otherwise.
    int GetSelectedAreaPolyline() const;
    bool GetBaseLength(double& base) const;
    static bool GetPolylineCentroid(const CPolyline& polyline, CXYZ& centre);
    bool GetDefaultMeshInterval(CPolyline area, int n, double& interval) const;
    // The grid step in pixels of a mesh interval over the area (at least 1); false when the
    // area cannot be converted.
    bool GetGridStepPixels(int area, double interval, double& step) const;
    bool CollectAreaConstraints(int area, CPolyline& outline, std::vector<CXYZ>& tiePoints,
                                std::vector<CXYZ>& modelPoints,
                                std::vector<CPolyline>& polylines) const;
    // Grid matching of the area in the open pair: pixel triples in points, the invalid ones
    // removed. The matcher's result (0 failure).
    int MatchSurfaceGrid(int area, double interval, bool fitOutline, int reserved1, int reserved2,
                         bool breakLines, bool flagA, bool flagB, std::vector<CXYZ>& points);
    // The same for a pair oriented from instrument field data, whose rows need not correspond:
    // a coarse pass over the area measures the row parallax, the fine pass matches the grid
    // with it. The fine pass's result (0 failure).
    int MatchAreaCoarseToFine(int area, double interval, bool fitOutline, int reserved1,
                              int reserved2, bool breakLines, bool flagA, bool flagB,
                              std::vector<CXYZ>& points);
    int CountTinInput(const std::vector<CXYZ>& points, int area, bool withArea, bool withTiePoints,
                      bool withModelPoints, bool withPolylines) const;
    void AddTinInput(const std::vector<CXYZ>& points, int area, bool withArea, bool withTiePoints,
                     bool withModelPoints, bool withPolylines, CTin& tin) const;
    bool BuildSurfaceTin(const std::vector<CXYZ>& points, int area, bool withArea,
                         bool withTiePoints, bool withModelPoints, bool withPolylines,
                         CTin& tin) const;
    void TrimSurfaceTin(int area, bool fitOutline, bool trimToArea, bool useOutlines,
                        CTin& tin) const;
    bool MedianFilterTin(CPolyline area, double interval, CTin& tin) const;
    bool MeanFilterTin(CPolyline area, double interval, CTin& tin) const;
    // Steps 11 to 16 of a one-pair run: matching, TIN, trimming, filters and the conversion
    // into ground coordinates. False when the matching or the triangulation failed.
    bool MeasureSurfaceTin(int area, const CSurfaceSettings& settings, CTin& tin);
    // Appends the TIN to the model on the settings' layer, after the undo snapshot; false
    // when the snapshot failed.
    bool StoreSurfaceTin(CTin tin, const std::string& layer);
    static std::string MakeUniqueTinName(const CModelData& model, const std::string& layer);

    // ---- surfaces from a measured polygon, and textures (stereo_surfaces.cpp)
    // The grid of the interval over the area (normal triples, heights from the TIN, which is
    // in normal triples too), with the area's outline densified where grid lines cross it
    // when addOutline is set. False when nothing was sampled.
    bool SampleSurfaceGrid(int area, bool addOutline, const CTin& tin, double interval,
                           std::vector<CXYZ>& points) const;
    // The TIN of the area polygon itself, or of its grid with meshDivision, filtered,
    // trimmed to the area and in ground coordinates.
    bool BuildAreaSurface(int area, const CSurfaceSettings& settings, CTin& tin) const;
    // The texture image of a TIN in normal triples from one side's epipolar image, saved as
    // "<name>.jpg" in the model's temporary texture folder; the TIN's u, v from its extent.
    bool CreateTexture(int side, CTin& tin);
    // CreateTexture for a TIN of the model (ground), whose own coordinates stay unchanged.
    bool MakeSideTexture(int tin, int side);

    // ---- one surface over several pairs (stereo_multipair.cpp)
    // kUnmatched: a field-oriented pair could not be matched; the run ends on that pair.
    enum class MultiPairResult { kDone, kNoPair, kCancelled, kFailed, kUnmatched };
    // The flagged pair not done whose two projection centres lie nearest the area's centre;
    // -1 when none.
    int FindNearestPair(const std::vector<int>& flags, const std::vector<int>& done,
                        int area) const;
    // The merged surface's start: the area polygon triangulated as the nearest flagged pair's
    // left image sees it, in ground coordinates.
    bool InitAreaSurface(int area, const std::vector<int>& flags, CTin& merged);
    // Inserts every vertex of the pair's TIN that lies at least `radius` (in plan) from
    // every vertex the merged surface had before; both in the open pair's normal triples.
    // False when the user cancelled.
    bool JoinPairSurface(const CTin& pairTin, double radius, CTin& merged);
    void TrimMergedSurface(int area, const std::vector<int>& done,
                           const std::vector<CPolyline>& outlines, bool fitOutline, CTin& merged);
    // The measurement over the flagged pairs into merged (ground); pairs that cannot be used
    // are unflagged. Leaves the last pair processed open.
    MultiPairResult MeasureSurfaceOverPairs(int area, const CSurfaceSettings& settings,
                                            std::vector<int>& flags, CTin& merged);

    // ---- measuring area and pair selection
    // The pixel box (columns c0 to c1, rows r0 to r1) overlaps an image of that size, or
    // lies inside it; every comparison strict.
    static bool BoxSeesImage(double c0, double c1, double r0, double r1, int width, int height,
                             bool contained);
    bool PairCoversPolyline(int pair, int polyline, bool contained);
    bool PairCoversTin(int pair, int tin, bool contained);
    int SelectPairsForPolyline(int polyline, std::vector<int>& flags);
    int SelectPairsForTin(int tin, std::vector<int>& flags);
    int SelectPairsForArea(int area, std::vector<int>& flags);
    // A measuring area over the model's shown points and polylines, in layer "0"; its index
    // or -1 (10371 shown).
    int AddDataRangeArea();
    bool ComputeDataRangeOutline(CPolyline& outline) const;

    // ---- state shared with the views (initial values of a new document)
    CModelData* m_pModel = nullptr;
    COrientation* m_pOrientation = nullptr;
    int m_nPair = -1;
    int m_nLeftImage = -1;
    int m_nRightImage = -1;
    CRelOri m_relOri;
    CXYZ m_resolution[2];
    CXYZ m_origin[2];
    CPolyline m_outline[2];
    CImagePyramid m_leftPyramid;
    CImagePyramid m_rightPyramid;
    CXYZ m_zoom{1.0, 1.0, 0.0};
    CXYZ m_cursor[2] = {{-1.0, -1.0, 0.0}, {-1.0, -1.0, 0.0}};
    CXYZ m_ptModel;
    double m_parallax = 0.0;
    int m_bOpening = 0;
    CStImage m_stImage;
    int m_bStereoscopic = 0;
    int m_bAdjust3D = 0;
    int m_nMinLineWidth = 2;
    int m_bShowPoints = 1;
    int m_bShowPolylines = 1;
    int m_bShowTins = 0;
    int m_bShowPointNames = 1;
    int m_bCorrelation = 0;
    int m_bCorrelating = 0;
    int m_bCorrelationFound = 0;  // the last correlation of the mark matched
    int m_bCreateBox = 0;
    int m_nHorzSource = 0;
    int m_bHorzElevationSet = 0;
    CXYZ m_horzRef;
    int m_bPanning = 0;
    int m_ptPanLast[2] = {-1, -1};
    int m_nPanSide = 0;
    int m_bMatchCancelled = 0;
    // The progress dialog lent to long runs; none shows nothing.
    platform::ProgressSink* m_progress = nullptr;

protected:
    // What the document adds: the model's camera check (10087, 10088 shown by it), the
    // title and views once the images are mapped, the wait cursor.
    virtual bool CheckModelCameras() { return true; }
    virtual void SetPairTitle() {}
    virtual void OnPairLoaded() {}
    virtual void BeginWait() {}
    virtual void EndWait() {}
    // The picture file of an image of the orientation, which names its images by title:
    // the record's own file name when that file exists, else the picture named by the
    // image's coordinate file in the model folder ("<title>.swc").
    virtual std::string SourceImagePath(const CImage& image) const;

protected:
    // Removes the triangles whose flag is set, keeping the neighbour links of the rest.
    static int RemoveFlaggedTriangles(CTin& tin, const std::vector<char>& remove);

private:
    bool OrientationToGround(CXYZ internal, CXYZ& ground) const;
    CXYZ GroundToOrientation(const CXYZ& ground) const;
    bool ParallaxFilter(CPolyline area, double interval, CTin& tin, bool median) const;
    bool PairCoversVertices(int pair, const std::vector<CXYZ0>& vertices, bool contained);
    // Model points and polylines of shown layers, as the TIN input and constraints take them.
    bool UsablePoint(const CXYZ& point) const;
    bool UsablePolyline(int index, int area) const;
};
