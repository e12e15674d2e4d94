/*
 * Steers the instrument onto an image target in a closed loop: Run converts the offset between the
 * line of sight and the target pixel into an angle change, turns, measures, and projects the
 * measured point back into the image as the next line of sight. HandleMeasurement sorts each
 * measurement into go on, miss or stop, and keeps the fallback and tilt-error state from one
 * target to the next. When a turn fails, RecoverLink tries to bring the link back and logs the
 * outcome. SetMeasure must have bound an instrument before Run does anything.
 */
#include "instrument/ui/target_aim.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/matching/img_feature.h"
#include "instrument/geometry/angles.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/scan_strategy.h"
#include "platform/base/time_stamp.h"

namespace {

// The direction of the pixel's viewing ray in the model frame; false when the pixel has no
// photo position.
bool PixelRay(const CImage& image, const CXYZ& pixel, CXYZ& ray) {
    CXYZ photo;
    if (!image.PixelToPhoto(pixel, photo, true))
        return false;
    CRot r;
    r.FromAngles(4, image.angles);
    // The transpose of a rotation is its inverse, so r now takes camera-frame vectors to the model
    // frame.
    r.Transpose();
    double x = 0.0, y = 0.0, z = 0.0;
    r.Transform(photo.x, photo.y, -image.camera.focalLength, x, y, z);
    ray = CXYZ();
    ray.x = x;
    ray.y = y;
    ray.z = z;
    return true;
}

// The zenith and horizontal angle of a ray from the origin; false for a ray straight up or
// down, which has no horizontal angle (the run then misses the target without a message).
bool RayAngles(const CXYZ& ray, double* zenith, double* horizontal) {
    if (ray.x == 0.0 && ray.y == 0.0)
        return false;
    return CalcHVAnglesToTarget(CXYZ(), ray, 0.0, zenith, horizontal) == 1;
}

// Waits in 10 ms steps on the link's clock for the live camera view to clear its request
// word; gives up after `limit` ms so that a recovery without a live view cannot hang.
void AwaitLiveView(CTSMeasure& measure, int64_t limit) {
    const int64_t start = measure.ClockMs();
    while (measure.liveViewRequest.load() != 0 && measure.ClockMs() - start < limit)
        measure.Pause(10);
}

void AppendRecoveryLine(CTSMeasure& measure, bool success, int64_t startMs) {
    const platform::LocalTime t = platform::GetLocalTime();
    const uint32_t ticks = static_cast<uint32_t>(measure.ClockMs() - startMs);
    char line[128];
    std::snprintf(line, sizeof line, "           %02d:%02d:%02d   %s  TIME:%4.2f[s]  %s", t.hour,
                  t.minute, t.second, success ? "SUCCESS" : "FAILED ", ticks / 1000.0,
                  measure.battery() ? "Battery : OK\n" : "Battery : LOW\n");
    measure.AppendJobLog(line);
}

}  // namespace

bool RecoverLink(CTSMeasure& measure, int64_t liveViewWaitMs) {
    measure.set_reconnecting(1);
    const int64_t start = measure.ClockMs();
    int answered = measure.Ping();
    if (!answered) {
        // The second ping is the last try. With the default limit the fixed waits add up to about
        // 45 s at worst (25 + 10 + 10), plus the time of the calls themselves.
        measure.Pause(25000);
        answered = measure.Ping();
    }
    if (answered) {
        measure.liveViewRequest = 2;
        AwaitLiveView(measure, liveViewWaitMs);
        measure.liveViewRequest = 1;
        const int reconnected = measure.Reconnect();
        measure.set_job_state(0);
        if (reconnected) {
            measure.liveViewRequest = 2;
            AwaitLiveView(measure, liveViewWaitMs);
            AppendRecoveryLine(measure, true, start);
            measure.set_reconnecting(0);
            return true;
        }
    }
    AppendRecoveryLine(measure, false, start);
    measure.set_reconnecting(0);
    return false;
}

int CTargetAimJob::SetMeasure(CTSMeasure* measure) {
    if (!measure)
        return 0;
    measure_ = measure;
    return 1;
}

int CTargetAimJob::SetMode(int code, int distanceMode) {
    code_ = code;
    return measure_ ? SetReflectorlessMode(*measure_, code, distanceMode) : 0;
}

int CTargetAimJob::RestoreDistanceMode() {
    if (measure_)
        measure_->SetMeasureMode(4);
    return 1;
}

int CTargetAimJob::EstimateSeconds(int n, int code, int distanceModeIndex) {
    // An index other than 0 or 1 counts no time per target. Ten targets at index 0 give 10 * 9.66
    // = 96.6, cut to 96 s, or 156 s in LNP mode.
    double per = 0.0;
    if (distanceModeIndex == 0)
        per = 4.6 * 2.1;
    else if (distanceModeIndex == 1)
        per = 4.1 * 2.1;
    int seconds = static_cast<int>(n * per);
    if (code == kModeLnp)
        seconds += 60;
    return seconds;
}

int CTargetAimJob::HandleMeasurement(int r, CXYZ& point) {
    CTSMeasure& m = *measure_;
    if (r == 1) {
        m.set_tracking(1);
        // The fallback state ends with the next measurement that succeeds at the first attempt,
        // not with a success of the fallback itself.
        if (fallback_ == 1 && code_ == kModeNpLnp) {
            m.SetWaitTime(5000);
            fallback_ = 0;
        }
        return -2;
    }
    if (r == 0 || r == -5) {
        r = MeasureWithLnpFallback(m, code_, fallback_, point);
        if (r == 1)
            return -2;
        // Only a tilt error (-7) goes on to the count below; every other failure of the fallback,
        // even -1, is a miss and does not stop the run.
        if (r != -7)
            return 0;
    }
    if (r == -1)
        return -1;
    if (r == -7) {
        // The count runs across targets, and a good measurement does not clear it. Errors one to
        // nine are misses; the tenth stops the run.
        ++tiltErrors_;
        m.set_tracking(0);
        return tiltErrors_ >= kMaxTiltErrors ? -1 : 0;
    }
    return 0;
}

int CTargetAimJob::Run(const CXYZ& startPixel, double v, double h, CXYZ* target,
                       CImgFeature& feature, int anglesGiven) {
    if (!measure_ || !target)
        return 0;
    CTSMeasure& m = *measure_;
    CXYZ current;
    if (!anglesGiven) {
        double first = 0.0, second = 0.0;
        DirectionToInstrumentAnglesDeg(feature.angles, camera_.offset, camera_.rotation, &first,
                                       &second);
        v = ComplementAngle90(ComplementAngle90(first));
        h = second - m.orientation_offset();
        current.x = 320.0;
        current.y = 256.0;
    } else {
        if (m.vertical_flag() == 1)
            v = ComplementAngle90(v);
        current = startPixel;
    }

    CXYZ corrected;
    // The target pixel must be read before the loop, because the measurement writes into the same
    // object.
    corrected.x = target->u;
    corrected.y = target->v;
    CXYZ targetPixel, targetRay;
    if (!feature.FromCorrected(corrected, targetPixel) ||
        !PixelRay(feature, targetPixel, targetRay))
        return 0;
    double zt = 0.0, ht = 0.0;
    if (!RayAngles(targetRay, &zt, &ht))
        return 0;

    m.UpdateAngleFlag();
    // At the start of each pass, (v, h) is the direction whose line of sight falls on the pixel
    // `current`. While vertical_flag() is 1 the instrument uses the complement of v, so v is
    // converted on every way in and out.
    for (int k = 0;; ++k) {
        CXYZ ray;
        double zc = 0.0, hc = 0.0;
        if (!PixelRay(feature, current, ray) || !RayAngles(ray, &zc, &hc))
            return 0;
        // The two corrections have opposite signs: with zc 91, zt 90.5, hc 10 and ht 12, v drops
        // by 0.5 and h by 2. A full turn added to a difference drops out when v and h are
        // normalized.
        double dz = zc - zt, dh = hc - ht;
        NormalizeAngle360(dz);
        NormalizeAngle360(dh);
        v -= dz;
        h += dh;
        NormalizeAngle360(v);
        NormalizeAngle360(h);
        const double e = ComplementAngle90(v);
        if (e < 0.01)
            return 0;
        const int turned = m.TurnTo(m.vertical_flag() == 1 ? e : v, h, 1, 0);
        // A recovered link costs only this target; a failed recovery stops the run.
        if (turned == 0)
            return RecoverLink(m) ? 0 : -1;

        m.Pause(50);
        const int handled = HandleMeasurement(m.MeasurePoint(*target, 1, 1), *target);
        if (handled != -2)
            return handled;

        v = m.vertical_flag() == 1 ? ComplementAngle90(m.current_v()) : m.current_v();
        h = m.current_h();
        target->SwapXY();
        CXYZ ground = *target, photo;
        ground.x *= 1000.0;
        ground.y *= 1000.0;
        ground.z *= 1000.0;
        if (!feature.GroundToPhoto(ground, photo) ||
            !feature.PhotoToPixel(photo, current, true, 1e-12))
            return 0;
        // Each axis is tested on its own, so an offset of (0.9, 0.9) passes although it is 1.27
        // pixels long.
        if (std::fabs(current.x - targetPixel.x) <= 1.0 &&
            std::fabs(current.y - targetPixel.y) <= 1.0)
            return 1;
        // k starts at 0, so a target gets at most eleven turns and measurements.
        if (k >= 10)
            return 0;
    }
}
