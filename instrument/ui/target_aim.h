// Aiming the imaging station at a target found in one of its own camera images and
// measuring it: the target's image position becomes a change of the instrument's angles;
// the instrument turns and measures, the measured point is projected back into the image,
// and the aim is corrected until the point lies within one pixel of the target. Also the
// recovery of a link that stopped answering a turn, which the job and the fine scan share,
// with the line it appends to the job's log.
#pragma once

#include "core/geometry/xyz.h"
#include "instrument/geometry/instrument_camera.h"

class CImgFeature;
class CTSMeasure;

class CTargetAimJob {
public:
    static constexpr int kMaxTiltErrors = 10;

    CTargetAimJob() = default;
    ~CTargetAimJob() = default;

    // 1 when bound; a null measurement object leaves the job unchanged and gives 0.
    int SetMeasure(CTSMeasure* measure);
    // The reflectorless mode code (1 NP, 2 LNP, 3 NP with LNP fallback) and the distance
    // mode; 1 when the instrument took both.
    int SetMode(int code, int distanceMode);
    int RestoreDistanceMode();
    // The whole seconds of n targets.
    static int EstimateSeconds(int n, int code, int distanceModeIndex);

    // Aims at and measures the target whose corrected pixel is the target point's texture
    // coordinates (u, v) in `feature`'s image: 1 reached within 1 pixel (the target point
    // then holds the measured point with x and y exchanged), 0 missed, -1 stop the run. With
    // `anglesGiven` the instrument's line of sight for (v, h) lies at `startPixel`;
    // otherwise the start follows from the image's orientation.
    int Run(const CXYZ& startPixel, double v, double h, CXYZ* target, CImgFeature& feature,
            int anglesGiven);

    CInstrumentCamera& camera() { return camera_; }
    int fallback() const { return fallback_; }
    int tilt_errors() const { return tiltErrors_; }
    void ResetTiltErrors() { tiltErrors_ = 0; }
    int mode() const { return code_; }

private:
    // A result of the measurement, after the fallback when it found nothing: -2 when the
    // measurement was good and the pass goes on.
    int HandleMeasurement(int r, CXYZ& point);

    int code_ = 1;
    CTSMeasure* measure_ = nullptr;
    CInstrumentCamera camera_;
    int fallback_ = 0;
    int tiltErrors_ = 0;
};

// After a turn that the instrument did not answer: pings, waits for the live camera view
// to let go of the link, reconnects and appends a SUCCESS or FAILED line to the job's log.
// True when the link works again. The wait for the live view gives up after `liveViewWaitMs`
// on the link's clock when no live view answers.
bool RecoverLink(CTSMeasure& measure, int64_t liveViewWaitMs = 10000);
