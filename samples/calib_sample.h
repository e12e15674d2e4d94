// A generated Lensfit calibration sample: photographs of the printed A1 calibration sheet
// taken by one known camera from the convergent, rolled positions a surveyor uses for a
// calibration. Every pixel is rendered by casting its rays through the camera model (the
// pixel undistorted to the photo point, the ray intersected with the sheet plane), so the
// photographs hold exactly the geometry the calculation is to recover.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calib/core/camera.h"
#include "calib/core/geometry.h"
#include "calib/core/serial_points.h"

namespace lensfit::sample {

struct CalibSampleSpec {
    int width = 2400;  // pixels
    int height = 1600;
    double pixelSize = 0.006;  // mm; the sensor is width x pixelSize mm wide
    int supersample = 4;       // rays per pixel side where an edge crosses the pixel
    double discRadius = 7.0;   // mm on the sheet: targets and standard marks
    double sideMark = 8.0;     // mm on the sheet: side of the side mark's square
    double blurSigma = 0.7;    // pixels, the lens and the sensor's low-pass
    double noiseSigma = 1.5;   // grey values
    double vignetting = 0.12;  // fall of the light towards the corners (share)
    unsigned seed = 48;
};

// The camera position on the sheet's frame (mm: X right, Y up, the sheet on Z = 0 and the
// camera above it) and its rotation, sheet to camera frame (the camera looks along -z).
struct CalibPose {
    CXYZ centre;
    CRot rotation;
    double rollDegrees = 0.0;  // as taken, for the text file
};

// The camera of the sample (model 2: radial k1, k2 and decentring p1, p2), its pixel
// size the one the sample settings give and its focal length 16 mm.
CCamera SampleCamera(const CalibSampleSpec& spec);
// A camera `distance` mm (on the A1 sheet) from the sheet's centre, its axis tilted by
// `tilt` degrees from the sheet's normal towards the azimuth (0 the sheet's right, 90 its
// top) and rolled by `roll` degrees about it.
CalibPose SamplePose(double tilt, double azimuth, double distance, double roll,
                     double sheetScale = 1.0);
// The six positions: one square on, four convergent by 30 degrees from the sides (those
// from below and above rolled by +-10 degrees), one from a corner. `sheetScale` is the
// sheet's size over the A1 sheet's (the sheet table's scale): a smaller sheet is taken
// from as much nearer, so that it fills the photographs alike.
std::vector<CalibPose> SamplePoses(double sheetScale = 1.0);
// The A1 sheet's 165 control points (metres) as the project sets them up.
std::vector<CPoint3D> SampleControlPoints();

// The pixel position (x right, y down, pixel i covering [i, i + 1)) of a sheet point
// (mm); false behind the camera.
bool ProjectToPixel(const CCamera& camera, const CalibPose& pose, const CXYZ& sheetPoint, double& x,
                    double& y);

struct CalibPhoto {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;                       // rows top first
    std::map<int, std::pair<double, double>> truth;  // control point -> pixel x, y
};

// A printed sheet as a picture of its page (a printer's PDF rasterised, say): grey rows top
// first, white paper, black ink. The sheet window prints the chart's X down the page and
// its Y to the right, so sheet point (X, Y) mm lies `X + offsetDown` mm below the page's
// top edge and `Y + offsetRight` mm right of its left edge.
struct PrintedSheet {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;
    double mmPerPixel = 0.0;
    double offsetRight = 0.0;
    double offsetDown = 0.0;
};

// The photograph `index` (the noise's seed) of the sheet from `pose`: the sample's own A1
// sheet, or the page `printed` when given (whose photographs carry no truth).
CalibPhoto RenderPhoto(const CalibSampleSpec& spec, const CCamera& camera, const CalibPose& pose,
                       int index, const PrintedSheet* printed = nullptr);

// Writes the photograph as a grey JPEG that carries the focal length in its EXIF block.
bool WriteSampleJpeg(const std::string& path, const CalibPhoto& photo, double focalLength);

// The true camera and the poses as text.
std::string TruthText(const CalibSampleSpec& spec, const CCamera& camera,
                      const std::vector<CalibPose>& poses);

// How far apart two cameras put the rays of the same pixels, in pixels on the image of
// the first: the photo direction of each pixel of a 21 x 21 grid over the share `share` of
// the frame (the pixel undistorted and divided by the focal length), scaled back by the
// first camera's focal length; the mean difference is removed, since a small turn of the
// exterior orientation takes it up. The largest remaining difference.
double RayDifference(const CCamera& a, const CCamera& b, int width, int height, double share);

// Writes IMG_01.JPG .. IMG_06.JPG and truth.txt into the folder (created with its parents when
// missing).
bool WriteCalibSample(const std::string& folder, const CalibSampleSpec& spec);

}  // namespace lensfit::sample
