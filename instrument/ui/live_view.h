// The imaging station's live camera view without its window: the picture scale the window
// asks the instrument for, the stream settings record, the face and redraw rules of the
// refresh timer, the jog speeds of keys and drags, the exterior orientation and camera
// record of a capture at the instrument's angles, the names of captured images and the
// turn toward a clicked pixel. The window (live_view_window.h) and the picture worker
// (live_view_worker.h) call these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "instrument/geometry/instrument_camera.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/image.h"
#include "orientation/rot/rotation.h"

namespace live_view {

// The full sensor.
inline constexpr int kFullWidth = 1280, kFullHeight = 1024;
// The telescope camera's focal length (mm); its pixels are the wide camera's.
inline constexpr double kTeleFocalLength = 248.46;
// Live qualities.
inline constexpr int kFine = 0, kNormal = 1, kLow = 2;

// The display factor of a live quality: 1, 2 or 4 (Normal outside the range).
int QualityFactor(int quality);

// The scale the instrument is asked for: the largest step of 0.025 under the area's fit of
// the image divided by the quality's factor and times the zoom step, at least 0.025.
double LiveScale(int areaWidth, int areaHeight, int imageWidth, int imageHeight, int quality,
                 int zoom);

// The 16-byte stream settings record: size 16, the camera (1 wide, 0 telescope), 0, the
// face flag (1 on face 2), 0, little-endian.
void BuildStreamSettings(bool tele, bool face2, uint8_t out[16]);

// Whether an angle moved by more than 5 arc-seconds (0.0005 in packed D.MMSS).
bool AngleMoved(double drawn, double now);

// Face 2: V (converted from an elevation when `elevation` is set) lies in (180, 360].
bool IsFace2(double v, bool elevation);

// The crosshair pixel of a camera, mirrored to (1280 - x, 1024 - y) on face 2. The record
// keeps the telescope's crosshair in (width1, height1) and the wide camera's in
// (width2, height2), as the instrument's parameter block sends them.
void CrosshairPixel(const CInstrumentCamera& camera, bool tele, bool face2, int* x, int* y);

// ---- the refresh timer's watch over the instrument and its link
// More picture failures than this in a row count as a lost connection.
inline constexpr int kMaxLiveFailures = 4999;
struct LinkWatch {
    // Text numbers (instrument_texts.h), one a line; none: the box is hidden.
    std::vector<unsigned> statusTexts;
    bool lost = false;  // say so, disconnect, and stop the timer
};
// What the timer makes of the measurement object: reconnecting, its battery and tracking
// flags (0 low, 0 tilted), whether its link is still connected, its picture failures.
LinkWatch WatchLink(bool reconnecting, int battery, int tracking, bool linkConnected, int failures);

// ---- jogging
struct JogSpeeds {
    int v = 0, h = 0;
    bool operator==(const JogSpeeds& o) const { return v == o.v && h == o.h; }
};
// The step of a jog: 1 with the telescope, 30 with the wide camera.
int JogStep(bool tele);
enum class JogKey { Left, Right, Up, Down };
JogSpeeds KeyJog(JogKey key, bool tele);
// After 2 s of key jogging: both speeds doubled, or times 4 with Shift.
JogSpeeds Accelerate(JogSpeeds speeds, bool shift);
// A right-button drag from (x0, y0) to (x, y): ((x - x0) / 20, (y0 - y) / 20) steps, the
// division toward zero.
JogSpeeds DragJog(int x0, int y0, int x, int y, bool tele);

// ---- capture and overlay geometry
// The pose of the camera at horizontal angle H and zenith angle r (degrees): rotation A from
// ((180 - r), 0, (360 - H)) in order 3, the camera offset (wide only) rotated into place,
// the camera's own rotation (wide only) and the half turn of face 2. Fills the record's
// projection centre (metres, from `origin`), angles and rotation and the time stamp.
void ExteriorOrientation(double h, double r, const CXYZ& origin, const CInstrumentCamera& camera,
                         bool tele, CImage& image);

// The camera a capture stores: the wide camera, or the telescope (focal length 248.46 mm,
// principal point on its crosshair, no distortion); face 2 mirrors the principal point
// (and negates the wide camera's c2 and c3); at 640 x 512 (resolution 1) the pixel size is
// doubled. Named by CaptureCameraName.
CCamera CaptureCamera(const CInstrumentCamera& camera, bool tele, int resolution, bool face2);
// The camera name: the wide camera's name, "_FINE"/"_NORMAL" with "_T" for the telescope,
// and on face 2 the same followed by "_R" appended once more.
std::string CaptureCameraName(const std::string& base, bool tele, int resolution, bool face2);

// The name of a new capture: "IMAGE001" counted up while `exists` finds it (and no further
// when the series cannot count on).
std::string NewImageName(const std::function<bool(const std::string&)>& exists);
// n of a name "IMAGE%03d" (0 to 999); 1000 for a name of another form.
int ImageNumber(const std::string& name);

// The angles (degrees, the instrument's convention when `elevation`) to turn to so that
// pixel (px, py) of the full picture comes under the crosshair, from H' and V' (V' a zenith
// angle); the orientation offset is the caller's. False when a pixel cannot be converted.
bool ClickTurnAngles(const CInstrumentCamera& camera, bool tele, double h, double v, int px, int py,
                     double* hn, double* vn);

// Where a model point (metres) falls on the screen: the pixel of the full picture scaled by
// `drawScale` (the quality factor times the picture scale) and moved to the image
// rectangle's corner, rounded. False when it lies behind the camera or outside the picture.
bool ProjectToScreen(const CImage& image, const CXYZ& point, double drawScale, int left, int top,
                     int* x, int* y);

// The record used for projecting: the pose of ExteriorOrientation with the wide camera (or
// the telescope camera at full resolution), pixel size and size of the full picture.
CImage OverlayImage(double h, double v, const CXYZ& origin, const CInstrumentCamera& camera,
                    bool tele, bool elevation);

}  // namespace live_view
