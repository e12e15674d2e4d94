/*
 * Turns a list of cameras taken at different focal lengths into one polynomial per parameter, and
 * evaluates those polynomials to form a camera at a requested focal length. All state travels in a
 * ZoomSeries: LoadZoomSeries fills in cameras, degree and focal range, FitZoomParameter reads
 * these and stores coefficients and value range, and ZoomCameraAt evaluates them through
 * ZoomSeries::Value. Loading has to end in Ok before fitting, and fitting has to precede
 * evaluation, because a parameter without coefficients evaluates to 0. Failures travel up as a
 * ZoomStatus, which ZoomStatusMessage maps to a text number.
 */
#include "calib/distortion/zoom_fit.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "calib/core/camera.h"
#include "calib/core/obeq.h"

namespace lensfit {

double ZoomParameterOf(const DistortionCamera& c, ZoomParameter p) {
    switch (p) {
        case kZoomK1:
            return c.k1;
        case kZoomK2:
            return c.k2;
        case kZoomP1:
            return c.p1;
        case kZoomP2:
            return c.p2;
        case kZoomXp:
            return c.principalX;
        case kZoomYp:
            return c.principalY;
        // kZoomParameters is the number of parameters, not one of them, so it reads as 0 here and
        // is ignored by SetZoomParameter.
        case kZoomParameters:
            break;
    }
    return 0.0;
}

void SetZoomParameter(DistortionCamera& c, ZoomParameter p, double value) {
    switch (p) {
        case kZoomK1:
            c.k1 = value;
            break;
        case kZoomK2:
            c.k2 = value;
            break;
        case kZoomP1:
            c.p1 = value;
            break;
        case kZoomP2:
            c.p2 = value;
            break;
        case kZoomXp:
            c.principalX = value;
            break;
        case kZoomYp:
            c.principalY = value;
            break;
        case kZoomParameters:
            break;
    }
}

// The result is not checked against the cameras here; LoadZoomSeries refuses what does not fit.
// "3rd" gives 3, while " 3" gives 0 because the blank already ends the scan. "Max Degree" with 5
// cameras gives 4.
int ZoomDegreeOf(const std::string& text, int cameras) {
    if (text == "1(Straight Line)")
        return 1;
    if (text == "Max Degree")
        return cameras - 1;
    // The leading digits only, and never past what an int holds.
    long value = 0;
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            break;
        value = value * 10 + (ch - '0');
        // Tested after each digit, so value is at most 1000000 before the next multiplication and
        // at most 10000009 after it, which a 32-bit long still holds.
        if (value > 1000000)
            return 1000000;
    }
    return int(value);
}

// With degree 2, coefficients 3, 2, 1 and f = 10 the sum is 3 * 100 + 2 * 10 + 1 = 321. The last
// coefficient is the constant term, whose inner loop runs zero times.
double ZoomSeries::Value(ZoomParameter p, double f) const {
    const std::vector<double>& c = coefficients[size_t(p)];
    double sum = 0.0;
    for (size_t j = 0; j < c.size(); ++j) {
        double power = 1.0;
        for (int k = 0; k < degree - int(j); ++k)
            power *= f;
        sum += c[j] * power;
    }
    return sum;
}

unsigned ZoomStatusMessage(ZoomStatus status) {
    switch (status) {
        case ZoomStatus::TooFewCameras:
            return zoom_text::kTooFewCameras;
        case ZoomStatus::DegreeTooHigh:
            return zoom_text::kDegreeTooHigh;
        case ZoomStatus::PixelSizesDiffer:
            return zoom_text::kPixelSizesDiffer;
        case ZoomStatus::BadFocalRange:
            return zoom_text::kBadFocalRange;
        case ZoomStatus::BadParameterRange:
            return zoom_text::kBadParameterRange;
        case ZoomStatus::Ok:
        case ZoomStatus::ReadFailed:
        case ZoomStatus::Unsolvable:
            break;
    }
    return 0;
}

void SetSeriesSize(ZoomSeries& series, int count) {
    series = ZoomSeries{};
    series.cameras.resize(size_t(std::max(count, 0)));
}

ZoomStatus LoadZoomSeries(int count, int degree,
                          const std::function<bool(int index, DistortionCamera& camera)>& read,
                          ZoomSeries& series) {
    // The refusals for count and degree come before the series is touched, so it keeps its former
    // contents. A failed read or differing pixel sizes empty it, whereas a bad focal range leaves
    // the cameras and the range in place.
    if (count < 4)
        return ZoomStatus::TooFewCameras;
    // The equation system holds the coefficients and the constant: a degree the fit cannot
    // use is refused like one too high for the cameras.
    if (degree > count - 1 || degree < 1 || degree + 2 > CObeq::kMaxColumns)
        return ZoomStatus::DegreeTooHigh;
    SetSeriesSize(series, count);
    // Has to follow SetSeriesSize, which resets the degree along with everything else.
    series.degree = degree;
    for (int i = 0; i < count; ++i) {
        DistortionCamera& c = series.cameras[size_t(i)];
        if (!read(i, c)) {
            series = ZoomSeries{};
            return ZoomStatus::ReadFailed;
        }
        // Comparing each camera with the one before is enough: the comparison is exact, so equal
        // neighbours mean that all are equal.
        if (i >= 1) {
            const DistortionCamera& before = series.cameras[size_t(i - 1)];
            if (c.pixelSizeX != before.pixelSizeX || c.pixelSizeY != before.pixelSizeY) {
                series = ZoomSeries{};
                return ZoomStatus::PixelSizesDiffer;
            }
        }
    }
    double fmax = -100000.0, fmin = DBL_MAX;
    for (const DistortionCamera& c : series.cameras) {
        fmax = std::max(fmax, c.focalLength);
        fmin = std::min(fmin, c.focalLength);
    }
    series.fmax = fmax;
    series.fmin = fmin;
    // With a single focal length the powers of f would be the same in every equation and could not
    // be told apart.
    if (fmin == fmax || fmax < 0.0 || fmin < 0.0 || !std::isfinite(fmax - fmin))
        return ZoomStatus::BadFocalRange;
    return ZoomStatus::Ok;
}

// Sets up one equation per camera. For degree 2, a camera with f = 10 gives the row 100, 10, 1 and
// then its parameter value. At least degree + 1 distinct focal lengths are needed to determine the
// polynomial.
ZoomStatus FitZoomParameter(ZoomSeries& s, ZoomParameter p) {
    const int n = int(s.cameras.size());
    const int d = s.degree;
    CObeq system(n, d + 2);
    for (int i = 0; i < n; ++i) {
        const double f = s.cameras[size_t(i)].focalLength;
        // The exponent falls from d to 0, which fixes the coefficient order that Value relies on.
        // std::pow(0, 0) is 1, so the constant column holds even for a focal length of 0.
        for (int c = 0; c <= d; ++c)
            system.SetCoef(i, c, std::pow(f, d - c));
        system.SetCoef(i, d + 1, ZoomParameterOf(s.cameras[size_t(i)], p));
    }
    if (!system.Solve())
        return ZoomStatus::Unsolvable;
    // Coefficients and range are stored before the range is judged, so they remain in the series
    // even when BadParameterRange is returned.
    std::vector<double>& coef = s.coefficients[size_t(p)];
    coef.assign(size_t(d + 1), 0.0);
    for (int j = 0; j <= d; ++j)
        coef[size_t(j)] = system.GetSolution(j);
    double maximum = -100000.0, minimum = DBL_MAX;
    // The range comes from samples, both ends included, not from the derivative. From 10 to 70 the
    // samples lie 0.1 apart, so a peak between two of them is recorded slightly low.
    for (int k = 0; k <= kZoomRangeSteps; ++k) {
        const double v = s.Value(p, s.fmin + (s.fmax - s.fmin) * k / kZoomRangeSteps);
        maximum = std::max(maximum, v);
        minimum = std::min(minimum, v);
    }
    s.maximum[size_t(p)] = maximum;
    s.minimum[size_t(p)] = minimum;
    // A flat parameter has no range to draw; a range that is not finite neither.
    if (minimum > maximum || !(maximum - minimum > 0.0) || !std::isfinite(maximum - minimum))
        return ZoomStatus::BadParameterRange;
    return ZoomStatus::Ok;
}

DistortionCamera ZoomCameraAt(const ZoomSeries& s, double fo) {
    DistortionCamera atFo;
    // For fo = 0 the parameters are set to 0 outright; Value would return the constant terms
    // instead.
    for (int p = 0; p < kZoomParameters; ++p)
        SetZoomParameter(atFo, ZoomParameter(p), fo == 0.0 ? 0.0 : s.Value(ZoomParameter(p), fo));
    atFo.focalLength = fo;
    if (!s.cameras.empty()) {
        atFo.pixelSizeX = s.cameras.front().pixelSizeX;
        atFo.pixelSizeY = s.cameras.front().pixelSizeY;
    }
    return atFo;
}

// atFo is written only after all six fits succeed. On failure it is unchanged, while s keeps the
// fits made so far.
ZoomStatus CalculateZoom(ZoomSeries& s, double fo, DistortionCamera& atFo) {
    for (int p = 0; p < kZoomParameters; ++p) {
        const ZoomStatus status = FitZoomParameter(s, ZoomParameter(p));
        if (status != ZoomStatus::Ok)
            return status;
    }
    atFo = ZoomCameraAt(s, fo);
    return ZoomStatus::Ok;
}

std::string FormatZoomCameraFile(const DistortionCamera& c) {
    CCamera camera;
    camera.focalLength = c.focalLength;
    camera.principalPoint.x = c.principalX;
    camera.principalPoint.y = c.principalY;
    camera.distortion.k[0] = c.k1;
    camera.distortion.k[1] = c.k2;
    // P1 and P2 take the third and fourth coefficient slots, after K1 and K2.
    camera.distortion.k[2] = c.p1;
    camera.distortion.k[3] = c.p2;
    // The pixel sizes are divided by 1000 for the file, so 5 becomes 0.005.
    camera.resolution.x = c.pixelSizeX / 1000.0;
    camera.resolution.y = c.pixelSizeY / 1000.0;
    return camera.FormatResultFile(2);
}

}  // namespace lensfit
