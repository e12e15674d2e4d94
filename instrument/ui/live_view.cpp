/*
 * Computes what a live camera view needs from the instrument's angles and camera record: picture
 * scale, jog speeds, capture pose and camera, and the mapping between pixels and directions.
 * OverlayImage joins ExteriorOrientation and CaptureCamera into one record, which ProjectToScreen
 * then uses to place model points on the screen. ClickTurnAngles goes the other way, from a pixel
 * to the angles that point at it. The functions keep no state between calls. Angles come in and go
 * out in degrees and are radians inside, and the two faces are told apart by the zenith angle.
 */
#include "instrument/ui/live_view.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/geometry/point_name.h"
#include "instrument/geometry/angles.h"
#include "instrument/ui/instrument_texts.h"
#include "platform/base/byte_order.h"

namespace live_view {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 57.29577951308232;

// The zenith angle r of a vertical angle as the instrument reports it.
double ZenithOf(double v, bool elevation) {
    double r = elevation ? ComplementAngle90(v) : v;
    NormalizeAngle360(r);
    return r;
}

// M = A x B of the instrument at H and zenith r (degrees): the camera frame into the model.
CRot InstrumentRotation(double h, double r, const CInstrumentCamera& camera, bool tele) {
    CRot a;
    // ExteriorOrientation builds this same A to turn the camera offset. Both must change together,
    // or the projection centre and the viewing direction would no longer belong to one pose.
    a.FromAngles(kRotZYX, CWPK((180.0 - r) * kPi / 180.0, 0.0, (360.0 - h) * kPi / 180.0));
    CRot b;
    if (!tele)
        b.FromAngles(kRotZYX, camera.rotation);
    CRot m;
    a.Multiply(b, m);
    return m;
}

// The angles from ClickTurnAngles lie between -pi/2 and 3pi/2, so one turn at most is added.
double Fold2Pi(double a) {
    while (a < 0.0)
        a += 2.0 * kPi;
    while (a >= 2.0 * kPi)
        a -= 2.0 * kPi;
    return a;
}

}  // namespace

int QualityFactor(int quality) {
    switch (quality) {
        case kFine:
            return 1;
        case kLow:
            return 4;
        default:
            return 2;
    }
}

// The smaller ratio is taken so that the whole picture fits. An area of 600 x 512 for a 1280 x
// 1024 image at Normal and zoom 1 gives 0.46875 / 2 = 0.234375, which is 9 full steps or 0.225.
// Negative areas count as 0 and zooms below 1 as 1.
double LiveScale(int areaWidth, int areaHeight, int imageWidth, int imageHeight, int quality,
                 int zoom) {
    if (imageWidth <= 0 || imageHeight <= 0)
        return 0.025;
    const double s = std::min(double(std::max(0, areaHeight)) / imageHeight,
                              double(std::max(0, areaWidth)) / imageWidth);
    // The small offset keeps exact steps (0.375 / 0.025 = 15) from falling one short.
    const double d = std::floor(s / QualityFactor(quality) * std::max(1, zoom) / 0.025 + 1e-9);
    return std::max(0.025, d * 0.025);
}

// `out` must have room for all 16 bytes: two 16-bit fields, then three 32-bit ones.
void BuildStreamSettings(bool tele, bool face2, uint8_t out[16]) {
    platform::PutLE16(out, 16);
    platform::PutLE16(out + 2, tele ? 0 : 1);
    platform::PutLE32(out + 4, 0);
    platform::PutLE32(out + 8, face2 ? 1 : 0);
    platform::PutLE32(out + 12, 0);
}

// Compares packed D.MMSS values, not degrees: within one minute, a move of 6 seconds differs by
// 0.0006 and counts.
bool AngleMoved(double drawn, double now) {
    return std::fabs(DegToPackedDMS(now, 0) - DegToPackedDMS(drawn, 0)) > 0.0005;
}

bool IsFace2(double v, bool elevation) {
    const double z = elevation ? ComplementAngle90(v) : v;
    return z > 180.0 && z <= 360.0;
}

// Mirroring is a half turn about the middle of the sensor, so (650, 500) becomes (630, 524) and
// (640, 512) stays.
void CrosshairPixel(const CInstrumentCamera& camera, bool tele, bool face2, int* x, int* y) {
    const int cx = tele ? camera.width1 : camera.width2;
    const int cy = tele ? camera.height1 : camera.height2;
    *x = face2 ? kFullWidth - cx : cx;
    *y = face2 ? kFullHeight - cy : cy;
}

int JogStep(bool tele) {
    return tele ? 1 : 30;
}

// Positive v is up and positive h is right, the same signs DragJog returns.
JogSpeeds KeyJog(JogKey key, bool tele) {
    const int step = JogStep(tele);
    switch (key) {
        case JogKey::Left:
            return {0, -step};
        case JogKey::Right:
            return {0, step};
        case JogKey::Up:
            return {step, 0};
        case JogKey::Down:
            return {-step, 0};
    }
    return {};
}

// Multiplies whatever it is given, so pass the base speeds; feeding a result back in would
// compound the factor.
JogSpeeds Accelerate(JogSpeeds speeds, bool shift) {
    const int k = shift ? 4 : 2;
    return {speeds.v * k, speeds.h * k};
}

// Screen y grows downward, so y0 - y makes an upward drag positive. Moves under 20 pixels on an
// axis give 0 there; 45 pixels to the right with the wide camera give 2 x 30 = 60.
JogSpeeds DragJog(int x0, int y0, int x, int y, bool tele) {
    const int step = JogStep(tele);
    return {((y0 - y) / 20) * step, ((x - x0) / 20) * step};
}

void ExteriorOrientation(double h, double v, const CXYZ& origin, const CInstrumentCamera& camera,
                         bool tele, CImage& image) {
    // Only normalizes: `v` must already be a zenith angle, so a caller holding an elevation
    // converts it first, as OverlayImage does.
    const double r = ZenithOf(v, false);
    CRot a;
    a.FromAngles(kRotZYX, CWPK((180.0 - r) * kPi / 180.0, 0.0, (360.0 - h) * kPi / 180.0));
    CXYZ offset;
    // The offset is kept in millimetres and the origin in metres. The telescope takes no offset,
    // so its centre is the origin itself.
    if (!tele)
        offset.Set(camera.offset.x / 1000.0, camera.offset.y / 1000.0, camera.offset.z / 1000.0);
    CXYZ turned;
    a.RotateVector(offset, turned);
    image.center.Set(origin.x + turned.x, origin.y + turned.y, origin.z + turned.z);
    CRot m = InstrumentRotation(h, r, camera, tele);
    // On face 2 the picture is upside down relative to face 1. The half turn is applied on the
    // camera side of M, so it has to come before the transpose.
    if (r > 180.0 && r < 360.0) {
        CRot half;
        half.FromAngles(kRotXYZ, CWPK(0.0, 0.0, kPi));
        CRot turnedM;
        m.Multiply(half, turnedM);
        m = turnedM;
    }
    // M leads from camera to model; its transpose leads from model to camera, the direction
    // ProjectToScreen needs. The stored angles are taken from the transposed matrix too.
    m.Transpose();
    image.rotation = m;
    m.ToAngles(kRotXYZ, image.angles);
    image.timeStamp = static_cast<int64_t>(std::time(nullptr));
}

// Starts from a copy of the wide camera, so whatever is not replaced below carries over to the
// telescope as well.
CCamera CaptureCamera(const CInstrumentCamera& camera, bool tele, int resolution, bool face2) {
    CCamera c = camera.camera;
    const double px = camera.camera.resolution.x, py = camera.camera.resolution.y;
    if (tele) {
        c.focalLength = kTeleFocalLength;
        const double x = face2 ? kFullWidth - camera.width1 : camera.width1;
        const double y = face2 ? kFullHeight - camera.height1 : camera.height1;
        // Crosshair pixels times pixel size give the principal point as a length on the sensor.
        c.principalPoint.Set(x * px, y * py, 0.0);
        c.distortion.SetType(0);
    } else if (face2) {
        c.principalPoint.Set(px * kFullWidth - camera.camera.principalPoint.x,
                             py * kFullHeight - camera.camera.principalPoint.y, 0.0);
        c.distortion.coef[2] = -c.distortion.coef[2];
        c.distortion.coef[3] = -c.distortion.coef[3];
    }
    // The principal point needs no change, being a length and not a pixel count: 640 pixels of
    // double size span the same sensor as 1280. Other resolution values keep the full-size pixels.
    if (resolution == 1) {
        c.resolution.x = px * 2.0;
        c.resolution.y = py * 2.0;
    }
    c.name = CaptureCameraName(camera.camera.name, tele, resolution, face2);
    c.strings.clear();
    return c;
}

// On face 2 the suffix appears twice: base "CAM" with the telescope at full resolution gives
// "CAM_FINE_T_FINE_T_R", and "CAM_FINE_T" on face 1.
std::string CaptureCameraName(const std::string& base, bool tele, int resolution, bool face2) {
    std::string suffix = resolution == 1 ? "_NORMAL" : "_FINE";
    if (tele)
        suffix += "_T";
    std::string name = base + suffix;
    if (face2)
        name += suffix + "_R";
    return name;
}

std::string NewImageName(const std::function<bool(const std::string&)>& exists) {
    std::string name = "IMAGE001";
    while (exists && exists(name)) {
        const std::string next = IncrementName(name);
        // A name that no longer changes would loop forever. The name returned in that case is one
        // that `exists` still reports as taken.
        if (next == name)
            break;
        name = next;
    }
    return name;
}

// Compares whole formatted names, so the three digits are required: "IMAGE007" gives 7, "IMAGE7"
// gives 1000.
int ImageNumber(const std::string& name) {
    for (int n = 0; n < 1000; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "IMAGE%03d", n);
        if (name == text)
            return n;
    }
    return 1000;
}

// `v` goes into the rotation as a zenith angle without conversion. `hn` and `vn` are written only
// on success.
bool ClickTurnAngles(const CInstrumentCamera& camera, bool tele, double h, double v, int px, int py,
                     double* hn, double* vn) {
    CImage record;
    record.camera = camera.camera;
    if (tele) {
        record.camera.focalLength = kTeleFocalLength;
        record.camera.principalPoint.Set(camera.width1 * camera.camera.resolution.x,
                                         camera.height1 * camera.camera.resolution.y, 0.0);
        record.camera.distortion.SetType(0);
    }
    record.pixelSize = camera.camera.resolution;
    int cx = 0, cy = 0;
    CrosshairPixel(camera, tele, false, &cx, &cy);
    CXYZ cross, clicked;
    if (!record.PixelToPhoto(CXYZ(cx, cy, 0.0), cross, true) ||
        !record.PixelToPhoto(CXYZ(px, py, 0.0), clicked, true))
        return false;
    const CRot m = InstrumentRotation(h, v, camera, tele);
    // The clicked point relative to the crosshair, with minus the focal length as depth, is the
    // viewing ray in the camera frame. Clicking the crosshair itself leaves the pure camera axis.
    const CXYZ d =
        m.MultiplyPoint(CXYZ(clicked.x - cross.x, clicked.y - cross.y, -record.camera.focalLength));
    // atan2 counts counterclockwise from x, while the result runs clockwise from y: a ray along +y
    // gives 0, along +x 90 degrees. Likewise a level ray gets a zenith angle of 90.
    const double hr = Fold2Pi(kPi / 2.0 - std::atan2(d.y, d.x));
    const double vr = Fold2Pi(kPi / 2.0 - std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)));
    *hn = hr * kRadToDeg;
    *vn = vr * kRadToDeg;
    return true;
}

CImage OverlayImage(double h, double v, const CXYZ& origin, const CInstrumentCamera& camera,
                    bool tele, bool elevation) {
    CImage image;
    const double zenith = ZenithOf(v, elevation);
    ExteriorOrientation(h, zenith, origin, camera, tele, image);
    // Uses the same face 2 range as the half turn in ExteriorOrientation, so the mirrored
    // principal point and the turned rotation go together. Resolution 0 keeps the pixel size that
    // matches the full width and height set below.
    image.camera = CaptureCamera(camera, tele, 0, zenith > 180.0 && zenith < 360.0);
    image.pixelSize = image.camera.resolution;
    image.width = kFullWidth;
    image.height = kFullHeight;
    return image;
}

bool ProjectToScreen(const CImage& image, const CXYZ& point, double drawScale, int left, int top,
                     int* x, int* y) {
    const CXYZ mm(point.x * 1000.0, point.y * 1000.0, point.z * 1000.0);
    double qx, qy, qz;
    image.rotation.Transform(mm.x - 1000.0 * image.center.x, mm.y - 1000.0 * image.center.y,
                             mm.z - 1000.0 * image.center.z, qx, qy, qz);
    // The camera looks along negative z, so only points with qz below 0 are in front. The negated
    // form also rejects NaN and keeps the division below from meeting zero.
    if (!(qz < 0.0))
        return false;
    const double f = image.camera.focalLength;
    const double photoX = -f * qx / qz, photoY = -f * qy / qz;
    double dx = 0.0, dy = 0.0;
    // If the distortion cannot be inverted, the point is still drawn, without a correction.
    if (!image.camera.distortion.Invert(photoX, photoY, image.pixelSize.x / 10.0, dx, dy))
        dx = dy = 0.0;
    const double col = (photoX + dx + image.camera.principalPoint.x) / image.pixelSize.x;
    // Photo y points up and rows count down, hence the subtraction.
    const double row = (image.camera.principalPoint.y - (photoY + dy)) / image.pixelSize.y;
    if (!(col >= 0.0 && col <= image.width && row >= 0.0 && row <= image.height))
        return false;
    const double sx = drawScale * col + left + 0.5, sy = drawScale * row + top + 0.5;
    // Keeps the conversion to int within range for a large scale or corner offset.
    if (!(std::fabs(sx) < 1e9 && std::fabs(sy) < 1e9))
        return false;
    *x = static_cast<int>(std::floor(sx));
    *y = static_cast<int>(std::floor(sy));
    return true;
}

// During a reconnect a missing link is expected and does not count as lost, but too many picture
// failures still do: 4999 are tolerated, 5000 are not. Several texts can apply at once and are
// listed in the order tested.
LinkWatch WatchLink(bool reconnecting, int battery, int tracking, bool linkConnected,
                    int failures) {
    LinkWatch watch;
    if (reconnecting)
        watch.statusTexts.push_back(instrument_text::kIdsNowReconnecting);
    if (battery == 0)
        watch.statusTexts.push_back(instrument_text::kIdsLowBattery);
    if (tracking == 0)
        watch.statusTexts.push_back(instrument_text::kIdsTiltError);
    watch.lost = (!reconnecting && !linkConnected) || failures > kMaxLiveFailures;
    return watch;
}

}  // namespace live_view
