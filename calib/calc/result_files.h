// The result files of one calculation pass: "BundleResult.txt" (the full report of the
// bundle adjustment), "Bundle.dat" (the short judging file with the worst point) and the
// project's camera file in the calibration-result form. Writing the report produces the
// result values that the result dialog shows; writing the judging file judges the pass.
#pragma once

#include <array>
#include <string>

#include "calib/core/orientation.h"

namespace lensfit {

// The nine result values of a project, -1 each while not available: internal accuracy
// X, Y, Z, XYZ [mm] (from the adjustment), residual of the control points X, Y, Z, XYZ [mm],
// mean image RMS [pixel].
using CResultValues = std::array<double, 9>;
inline constexpr CResultValues kNoResultValues = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
inline constexpr int kResultImageRms = 8;  // index of the mean image RMS

// Result states of a project.
inline constexpr int kStateNotCalculated = 0;
inline constexpr int kStateOk = 1;
inline constexpr int kStateNg = 2;
inline constexpr int kStateCancelled = 10;

// Residual (dx, dy) in pixels of the k-th valid point of image i: its photo coordinates
// minus those of its adjusted object point projected into the image, divided by the
// image's pixel size. False when the point cannot be evaluated (unequal point lists, a pixel
// size not above 0, no measured object point of its name, no projection).
bool EvaluateImagePoint(const COrientation& o, int image, int k, double& dx, double& dy);

// The RMS of an image's evaluated points, sqrt(rms_x^2 + rms_y^2); false when none is.
bool ImageRms(const COrientation& o, int image, double& rms);

// The text of "BundleResult.txt"; it stores result values 5-9 (5-8 only when a control
// point is among the adjusted points). False, with nothing stored, unless the orientation
// holds a camera and an image, one DLT record per image and one relative orientation per
// pair.
bool FormatBundleResult(const COrientation& o, const std::string& projectName,
                        CResultValues& values, std::string& text);
// Writes folder + "BundleResult.txt"; a file that cannot be written is skipped silently.
void WriteBundleResult(const std::string& folder, const COrientation& o,
                       const std::string& projectName, CResultValues& values);

// The judgement of a pass and its worst point (the evaluated image point of the largest
// residual; image index in the orientation's list, point index among that image's valid
// points).
struct CPassJudge {
    int badPoint = 1;
    int resultState = kStateNotCalculated;
    double worstResidual = -1.0;
    int worstImage = -1;
    int worstPoint = -1;
};

// The document values that "Bundle.dat" reads.
struct CBundleDatInput {
    int bundleResult = 0;     // 1 when the adjustment succeeded
    double pixelSizeX = 0.0;  // the document's, mm
    double pixelSizeY = 0.0;
    int round = 0;               // points removed before this pass
    double meanImageRms = -1.0;  // result value 9
};

// The text of "Bundle.dat" and the judgement; false for fewer than 2 images.
bool FormatBundleDat(const COrientation& o, const CBundleDatInput& in, std::string& text,
                     CPassJudge& judge);
// Writes folder + "Bundle.dat"; false for fewer than 2 images (no message) or a file that
// cannot be written (message 2042 with the path, warning icon). The judgement is made
// only when the file was written.
bool WriteBundleDat(const std::string& folder, const COrientation& o, const CBundleDatInput& in,
                    CPassJudge& judge);

// The camera file of a pass: focal length, principal point and coefficients from the first
// image's copy of the adjusted camera, the model and the pixel size from the project.
// False (message 2042 with the path, warning icon) when it cannot be written or the
// orientation holds no image.
bool WriteCalibrationCameraFile(const std::string& path, const COrientation& o, int model,
                                double pixelSizeX, double pixelSizeY);

// Replaces the text file (CR LF line ends) or shows message 2042 with the path (warning icon).
bool WriteResultText(const std::string& path, const std::string& text);

}  // namespace lensfit
