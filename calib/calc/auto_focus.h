// The auto-focus calibration of a stereo pair, without windows: the pass points of the
// pair's two image-coordinate files read under a working interior orientation, the
// relative orientation judged by its y-parallaxes, the left-to-right projective
// transformation, and the searches of the focal length and of K1 and K2 that keep the
// value with the smallest y-parallax standard error.
//
// The trials of one search are independent of each other: they run on all cores, and the
// winner is chosen afterwards in trial order (the first of equal errors), so the result
// does not depend on the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calib/core/geometry.h"
#include "calib/core/relative_orientation.h"

namespace lensfit {
class CAuto2DData;
}

namespace lensfit::autofocus {

// The interior orientation pass points are read under: pixel size (mm), principal point
// (mm) and the radial and decentring terms of the correction.
struct Interior {
    double pixelX = 0.0;
    double pixelY = 0.0;
    double xp = 0.0;
    double yp = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
    double p1 = 0.0;
    double p2 = 0.0;
};

// Column and row (rows count down) to image coordinates in mm (y up), the correction
// added when asked; and its single-step inverse.
void PixelToImage(const Interior& io, double& x, double& y, bool correct);
void ImageToPixel(const Interior& io, double& x, double& y, bool correct);

// One valid line of an image-coordinate file: number, column, row.
struct PassPixel {
    int number = 0;
    double column = 0.0;
    double row = 0.0;
};

// Reads the lines whose flag is 0. Shows 2042 (file missing), 2229 (a count below 6) or
// 2037 (a line missing or without a number) with the path; the turned form reads each
// point turned by 90 degrees and fails without a message on a line without a number.
bool ReadPassPixels(const std::string& path, bool turned, std::vector<PassPixel>& out);
// The points named by their number, in image coordinates.
std::vector<CXYZ> ToImage(const std::vector<PassPixel>& pixels, const Interior& io, bool correct);
bool ReadPassPoints(std::vector<CXYZ>& points, const std::string& path, const Interior& io,
                    bool correct, bool turned = false);
// The same with every point turned by 90 degrees about the principal point, as the
// turned checks of the pass points read both files.
bool ReadPassPointsTurned(std::vector<CXYZ>& points, const std::string& path, const Interior& io,
                          bool correct);

// The 8-parameter projective transformation from left to right image coordinates fitted
// to the pairs of an oriented pair (9 elements, the last unused); false when the normal
// equations are singular, the coefficients then left as they were.
bool FitPairTransform(const CRelOri& pair, std::vector<double>& transform);
// (x, y) through the transformation; a denominator of exactly 0 becomes the smallest
// normal double.
void ApplyPairTransform(const std::vector<double>& transform, double x, double y, double& X,
                        double& Y);

// The trial values of the searches. Focal: F = trunc(start + 0.5), f from F - half in
// steps of `step` while f <= F + half (first stage half 10, step 0.02; second 5, 0.01).
std::vector<double> FocalTrials(double start, double half, double step);
// One pass of a distortion search, by repeated addition of the step while <= end.
std::vector<double> DistortionPass(double first, double step, double end);

// The y-parallax judgement: sigma (mm) within one mean pixel is "OK" (inclusive).
bool JudgedOk(double sigma, double pixelX, double pixelY);

// The check of a pass point just added (the pair's last): 0 keep, 1 reject. Rejected when
// the orientation is judged NG, its error exceeds 3 x the reference error (pixels), the
// last pair's y-parallax reaches 0.7 pixel or any reaches 1 pixel.
int JudgeAddedPoint(const CRelOri& pair, double pixelX, double pixelY, double referenceError);

// The first number from `first` upwards that neither image uses.
int NextFreeNumber(int first, const std::vector<CXYZ>& left, const std::vector<CXYZ>& right);

// What the searches and the densification ask of the program around them: the start of a
// stage with its progress range and message number, the progress position (false:
// cancelled), the end of the stage, and every orientation shown in the report (the pair,
// f, K1, K2). The default shows nothing and never cancels.
class Host {
public:
    virtual ~Host() = default;
    virtual void BeginStage(int /*range*/, unsigned /*message*/) {}
    virtual bool Progress(int /*position*/) { return true; }
    virtual void EndStage() {}
    virtual void Report(const CRelOri& /*pair*/, double /*f*/, double /*k1*/, double /*k2*/) {}
};

// The project values of one auto-focus run.
struct State {
    Interior pixel;  // pixel size and the image centre as principal point
    double initialFocal = 0.0;
    std::string leftFile;  // .swc paths
    std::string rightFile;
    double focal = 0.0;  // the auto-focus focal length
    double bestK1 = 0.0;
    double bestK2 = 0.0;
    double workK1 = 0.0;
    double workK2 = 0.0;
    double referenceError = 0.0;  // pixels
    int threads = 0;              // 0: every core
};

// Orients the pair (first stage: uncorrected, the initial focal length; second: corrected
// with the working terms, the auto-focus focal length), judges it and fits the
// transformation. Shows 2235 or 2236 on failure.
bool OrientStereoPair(State& s, int stage, std::vector<double>& transform, CRelOri* out = nullptr,
                      Host* host = nullptr);
// Over the errors of a search's grid in trial order (NaN: the orientation failed), whether
// the pair leaves the value open: the smallest error lies at the first trial or the last,
// or an end of the grid is less than kOpenGridRatio times worse than it.
inline constexpr double kOpenGridRatio = 2.0;
bool GridLeavesValueOpen(const std::vector<double>& errors);
// False also (message 2255, the focal length reset) when the smallest error lies at an end
// of the stage's grid.
bool SearchFocalLength(State& s, int stage, Host& host);
// The pair oriented again and the transformation refitted, without report or judgement.
bool ComputePairTransform(const State& s, int stage, std::vector<double>& transform);
// The check of the point added last (the left file's last): 0 keep, 1 reject, 2 stop; the
// turned form reads both files turned by 90 degrees.
int CheckAddedPassPoint(const State& s, int stage, bool turned, Host* host = nullptr);
// term 1: K1, term 2: K2. False also (message 2256, the term 0) when the first pass's
// smallest error lies at an end of its range.
bool SearchDistortionTerm(State& s, int term, Host& host);
// The project's camera file of the result: the auto-focus focal length, the image centre
// as principal point, the distortion model with K1, K2 and P1 = P2 = 0, the pixel sizes;
// an existing file is replaced.
bool WriteAutoFocusCameraFile(const State& s, int distortionModel, const std::string& path);

// Moravec points of a grey image of w x h bytes: threshold, half window of the maxima,
// minimum distance and the most points wanted, strongest first, into the three lists
// (each of maxCount). The number found; 0 with message 2238 when there is none or the
// work memory cannot be had.
int ExtractFeaturePoints(const uint8_t* grey, int w, int h, int threshold, int radius,
                         int minDistance, int maxCount, int* xs, int* ys, int* values);

// Matching window t = trunc(diagonal / 60) (3 when 0) and acceptance radius diagonal / 40
// of an image of w x h pixels.
int MatchWindowSize(int w, int h);
double AcceptanceRadius(int w, int h);

// Adds pass points to the pair's two measurements: the strongest Moravec points of the
// left image, predicted in the right one by the transformation and matched there, each
// kept only when the pair's orientation stays good with it (then the transformation is
// refitted). Numbers from 10000 (stage 1) or 20000 (stage 2). `save` writes a
// measurement's files (default: its .swc), which the checks read back. False when the
// run stopped (cancel, a failed save, check or refit); pairs accepted before stay.
bool DensifyPassPoints(State& s, int stage, std::vector<double>& transform, CAuto2DData& left,
                       CAuto2DData& right, Host& host,
                       const std::function<bool(CAuto2DData&)>& save = {});

// Steps of the command after the pair is chosen, without the densification when none is
// given: orientation, focal search, K1, second-stage orientation and focal search, K1
// and K2 again.
bool Run(State& s, Host& host,
         const std::function<bool(int stage, std::vector<double>& transform)>& densify = {});

}  // namespace lensfit::autofocus
