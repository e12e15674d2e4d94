// The data of the measurement document of one photograph, without windows: the image,
// its measured points, the mark templates, the .aut archive and the .swc file, and the
// measurement built on them (standard marks and the sheet's projective transform, target
// matching and moment centring, recognition of the sheet from its side marks). The
// document CAuto2DDoc adds the framework's life, views and dialogs on top.
//
// Pixel coordinates: x the column to the right, y the row downward, origin at the
// top-left pixel. Plane coordinates (the frame of the projective fit) are centred and
// upward: X = (trunc x - width / 2) * kFitScale, Y = (height - trunc y - height / 2) *
// kFitScale with integer halves.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "calib/core/serial_points.h"
#include "calib/image/dib.h"
#include "platform/base/archive.h"
#include "platform/base/progress.h"

namespace lensfit {

// Point flags of a measured image point; only kFlagValid counts as measured.
inline constexpr int kFlagValid = 0;
inline constexpr int kFlagDoubled = 1;         // closer than 3 pixels to another point
inline constexpr int kFlagWeakMatch = 2;       // weak template match or no template
inline constexpr int kFlagNoCentre = 4;        // moment centring found no centre
inline constexpr int kFlagRemoved = 6;         // removed as the worst point by the calculation
inline constexpr int kFlagMatchOutside = 10;   // template match outside the image
inline constexpr int kFlagCentreOutside = 20;  // centre outside the image
// In the .swc only: a target where the sheet's projection put it, not yet matched and
// centred. The calculation reads it as not measured; the document reads it back as valid,
// so that its measurement still finds it.
inline constexpr int kFlagProjected = 3;

// The twenty side marks of the sheet are no measured targets: a photograph is usable when
// its valid points / (control points - kSideMarkCount) reach kMinValidShare.
inline constexpr int kSideMarkCount = 20;
inline constexpr double kMinValidShare = 0.75;

// Project result states that the measurement sets.
inline constexpr int kResultNg = 2;
inline constexpr int kResultCancelled = 10;

// What the measurement needs of the project that opened the photograph.
class CMeasureProject {
public:
    virtual ~CMeasureProject() = default;
    // The sheet's control points (number, X, Y in metres, Z 0).
    virtual const std::vector<CPoint3D>& GetControlPoints() const = 0;
    virtual int GetImageCount() const = 0;
    virtual void SetResultState(int state) = 0;
};

// The application values the measurement reads and sets (held by the application).
struct CMeasureState {
    std::string projectFolder;     // current project folder, with its trailing separator
    std::string currentImagePath;  // the image whose document is current
    bool fullAuto = false;         // a full auto calibration runs
    int fullAutoImage = 1;         // its current image number, from 1
    int continuousCounter = 0;     // 0 off, else the 1-based image of continuous measurement
    // Mark 1's template and search size from an unversioned project archive.
    int unversionedTemplateSize = 0;
    int unversionedSearchSize = 0;
};

// Outcome of MeasureAllTargets for the document, which stores and closes on giving up.
enum class MeasureOutcome {
    Measured,     // image measured, left open for review (result 1)
    NotPossible,  // matching could not start (its message shown); nothing stored
    GiveUp,       // too few valid points: store, message 2056/2057, close
    Cancelled,    // cancelled: project result 10, store, close without message
    NoProject,    // message 2026 shown
};

class CAuto2DData {
public:
    static constexpr double kFitScale = 0.00001;
    static constexpr int kThumbnailLimit = 512;
    static constexpr double kMinScore = 0.2;
    static constexpr double kDoubledDistance = 3.0;

    CAuto2DData();
    virtual ~CAuto2DData() = default;
    CAuto2DData(const CAuto2DData&) = delete;
    CAuto2DData& operator=(const CAuto2DData&) = delete;

    // Links: the project (not owned, may be null), the application values (not owned;
    // the data's own until set) and the progress display (may be null).
    void SetProject(CMeasureProject* project) { project_ = project; }
    CMeasureProject* GetProject() const { return project_; }
    void SetMeasureState(CMeasureState* state) { state_ = state ? state : &ownState_; }
    CMeasureState& MeasureState() const { return *state_; }
    void SetProgress(platform::ProgressSink* progress) { progress_ = progress; }

    // What the document does when the data changes; nothing here.
    virtual void MarkModified() {}
    virtual void UpdateViews() {}
    // The view fits the image to its window and resets its scroll sizes.
    virtual void FitViewToImage() {}

    // ---- Point list (indexes are 0-based positions) ----
    int GetPointCount() const { return static_cast<int>(points_.size()); }
    // Appends a point; false and no change when its number exists.
    bool AddPoint(int number, double x, double y, int flag, double value);
    // Message 2103 and null outside the list.
    CPoint2D* GetPoint(int index);
    CPoint2D* FindPoint(int number);
    int IndexOfPoint(int number) const;
    // The nearest point; the first of equal distances; null for an empty list.
    CPoint2D* NearestPoint(double x, double y);
    // 0 with 5 or more points, else the smallest of 1 to 5 no point uses.
    int NextMarkNumber() const;
    void RemovePointAt(int index);
    // Copies number, x, y and flag; message 2105 when there is no point at index.
    void SetPointAt(int index, const CPoint2D& point);
    void DeleteAllPoints() {
        points_.clear();
        targetsProjected_ = false;
    }
    int CountValidPoints() const;
    // False when a point has exactly these coordinates.
    bool IsPositionFree(double x, double y) const;
    const std::vector<CPoint2D>& Points() const { return points_; }

    // ---- The .aut archive and the .swc file ----
    // Stores or loads the archive fields (version "2.100", paths, template and search
    // sizes); an unknown first string is the unversioned layout. Sets the current image.
    void SerializeFields(platform::Archive& ar);
    // Reorders by ascending number; false (list unchanged) when a number repeats.
    bool SortPointsByNumber();
    // The calibration form, sorted by number; a failure leaves an existing file as it was.
    // While the targets are only projected their valid points are written kFlagProjected.
    bool WriteImageCoordinates(const std::string& path);
    // Reads a .swc into the list (append false replaces it); a repeated number stops with
    // message 2041 and keeps the first. Points written kFlagProjected come back valid, with
    // the targets marked as only projected.
    bool ReadImageCoordinates(const std::string& path, bool append);
    // True from the projection of the sheet's targets until their centring ends: their
    // positions are the projection's, never measured.
    bool TargetsProjected() const { return targetsProjected_; }

    // ---- Image ----
    // The last three characters are exactly TIF, tif, BMP, bmp, JPG or jpg.
    static bool IsSupportedImageFile(const std::string& path);
    // Loads the photograph and derives the .aut and .swc paths in the project folder; a read
    // failure shows 2037 and leaves an empty image (true); an unsupported name shows 2071.
    bool OpenImage(const std::string& path);
    // Moves both paths into the current project folder when their folder differs.
    void RebasePaths();
    bool CreateThumbnail();
    bool HasImage() const { return image_.GetDimensions().x > 0; }
    // Writes the current image as BMP (extension BMP or bmp) or JPEG (any other; the
    // extension becomes .jpg unless it is jpg in any case). TIFF names show 2183 and give
    // retry = true. Returns whether a file was written.
    bool SaveImageData(const std::string& path, bool& retry);
    // The name the save dialog proposes.
    std::string DefaultImageDataName(bool imageCalibrationMode) const;

    // ---- Standard marks and the sheet's projective transform ----
    bool SetMarkTemplateSize(int mark);
    void RefineStandardMarks();
    // Drops the template of a mark too near the border; false (message 2170, 2196 in full
    // auto calibration) when no point numbered 1 to 4 keeps a template.
    bool CheckMarkTemplates();
    const CPoint3D* FindControlPoint(int number) const;
    int PointsToPlane(int width, int height, const std::vector<CPoint2D>& points,
                      std::vector<CPoint2D>& plane) const;
    bool FitProjective(const std::vector<CPoint2D>& plane, std::array<double, 9>& a) const;
    bool FitProjectiveFive(const std::vector<CPoint2D>& plane, std::array<double, 9>& a,
                           int first) const;
    bool ProjectControlPoints(const std::array<double, 9>& a,
                              std::vector<CPoint2D>& projected) const;
    int AddProjectedTargets(int width, int height, const std::vector<CPoint2D>& projected);
    double MeanResidual(int width, int height, const std::vector<CPoint2D>& projected) const;
    double GroupResidual(int width, int height, const std::vector<CPoint2D>& projected,
                         int first) const;
    // Whether the transform squeezes the sheet to (nearly) a line about its centre, as a
    // fit to collinear peaks of a featureless photograph does; such a fit finds no sheet.
    bool FoldsTheSheet(const std::array<double, 9>& a) const;
    // Fits the transform from the points numbered 1 to 4 and replaces the list by the
    // projected marks and targets. 1 projected (share reached), 0 stopped with a message or
    // a failed fit, -1 share below the limit (message shown; the document closes).
    int ProjectFromStandardMarks();
    static void PlaneToPixel(int width, int height, double px, double py, double& x, double& y);

    // ---- Target measurement ----
    // Maps the image's overall grey range onto 0 to 255 (a uniform image becomes 0).
    void StretchContrast();
    // StretchContrast, then a tone curve chosen by the mean grey value (below 60: 80,
    // below 100: 75, below 140: 70, above 230: 20, else none).
    void ChooseContrast();
    static void TemplateStatistics(const std::vector<uint8_t>& tpl, int t, double& s, double& q,
                                   double& d);
    static double CorrelateAt(const uint8_t* tpl, int t, double s, double d, const uint8_t* window,
                              int windowWidth, int ox, int oy);
    // Best offset of the template in the square window; t is the mark's template size for
    // mark 1 to 4, else side.
    double SearchBestMatch(int mark, int side, const std::vector<uint8_t>& tpl,
                           const std::vector<uint8_t>& window, int windowWidth, int& bestX,
                           int& bestY) const;
    // The flag of a matched point: weak below kMinScore, outside when the match lies
    // outside the image (x < 0, x >= width, y < 0, y >= height), else valid.
    static int MatchFlag(double score, int x, int y, int width, int height);
    int NearestMarkTemplate(double x, double y, const std::array<DibPoint, 5>& marks) const;
    int MatchAllPoints();
    int TrackTemplate(const std::vector<uint8_t>& tpl, int t, double& x, double& y);
    bool CentreInWindow(double sx, double sy, int size, double& cx, double& cy) const;
    bool FindTargetCentre(double sx, double sy, double& cx, double& cy);
    // FindTargetCentre without touching the document: the size it converged at, else 0.
    bool StableCentre(double sx, double sy, double& cx, double& cy, int& size) const;
    int CentreAllPoints();
    void FlagClosePoints();
    // Matching and centring of all points with the share rule (the document stores and
    // closes on giving up and on cancel).
    MeasureOutcome MeasureTargets();
    // Maps every channel through its 256-entry part of the 768-byte table.
    void ApplyLookupTable(const uint8_t table[768]);
    // The contrast setting 0 to 100 applied without the dialog.
    void ApplyContrast(int position);
    double ValidShare() const;
    static double RoundToDecimals(double value, int n);
    // (x - width/2, y - height/2, x + width/2, y + height/2), integer division.
    static DibRect CenteredRect(int x, int y, int width, int height);
    // The square CenteredRect of side `size`; with the right and bottom edge when asked, so
    // that it is 2 (size/2) + 1 pixels wide.
    static DibRect MarkRect(int x, int y, int size, bool withEdge = false);

    // ---- Recognition of the sheet ----
    struct Peak {
        double score = -10.0;
        int x = 0;
        int y = 0;
        DibRect zone;
    };
    static void DrawTriangleTemplate(int n, int orientation, std::vector<uint8_t>& tpl);
    static int FindPeakZone(int x, int y, const std::array<Peak, 5>& peaks);
    void LabelGroup(int orientation);
    void NumberGroupSequentially(int orientation);
    int FitFromGroup(int orientation);
    int FitByElimination();
    int FitByBestEight();
    int EliminateWorstPoints(const std::function<void()>& giveUp);
    // 0 recognised, 1 not recognised (message shown), 2 cancelled.
    int RecognizeSheet();

    // ---- Members (the data model of the measurement document) ----
    CDibEx image_;
    CDibEx thumbnail_;
    int standardMarkMode_ = 1;
    int remeasureMode_ = 0;
    int showTemplateFrame_ = 0;
    int searchFrame_ = 0;
    int showSelected_ = 0;
    int scaleFitted_ = 0;
    int lastClickX_ = -1;
    int lastClickY_ = -1;
    std::string imagePath_;
    std::array<int, 5> markTemplateSize_{};  // indexed by mark 1 to 4
    std::array<int, 5> markSearchSize_{};
    std::string coordinatePath_;
    std::string autPath_;  // the document's own path as OpenImage derives it
    std::array<DibRect, 5> markTemplateRect_{};
    int selectedX_ = -1;
    int selectedY_ = -1;
    int momentParam_ = 0;
    int momentBinary_ = 0;
    int momentPercentage_ = 50;
    int lastTargetSize_ = 0;

protected:
    // Takes an accepted fit of the recognition: the projected targets, refined marks and
    // their templates; false (message shown) when the share or the templates fall short.
    bool AcceptProjection(const std::vector<CPoint2D>& projected);
    bool ProgressCancelled();
    void ProgressStart(int range, const std::string& text);
    void ProgressPos(int pos);

    std::vector<CPoint2D> points_;
    bool targetsProjected_ = false;
    CMeasureProject* project_ = nullptr;
    CMeasureState ownState_;
    CMeasureState* state_ = &ownState_;
    platform::ProgressSink* progress_ = nullptr;
    std::array<double, 9> coefficients_{};
};

}  // namespace lensfit
