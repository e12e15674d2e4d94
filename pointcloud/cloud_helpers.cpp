/*
 * Turns angles and positions around a scan station into one another and writes points as text.
 * Degrees go in and come out; radians appear only inside the trigonometric calls. Nothing is
 * remembered between calls, so the functions can be used in any order, and results come back
 * through the return value or the reference arguments. DirectionAngles and PolarToXYZ share one
 * convention: horizontal angles turn from +x towards +y, zenith angles open from +z.
 */
#include "pointcloud/cloud_helpers.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/base/exceptions.h"
#include "pointcloud/cloud.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

}  // namespace

double NormalizeAngle180(double a) {
    // Far-off values are reduced first, so the loops below run once at most.
    if (std::fabs(a) > 720.0)
        a = std::fmod(a, 360.0);
    // The upper bound is kept and the lower one is not, so a half turn has a single form: 540
    // loses one turn and gives 180, -180 gains one and also gives 180.
    while (a > 180.0)
        a -= 360.0;
    while (a <= -180.0)
        a += 360.0;
    return a;
}

double AngleDifference180(double a, double b) {
    // Going through the normalizer gives the short way round: from 350 to 10 the plain difference
    // is -340, which becomes +20.
    return NormalizeAngle180(b - a);
}

double MedianOfValues(std::vector<double>& values) {
    if (values.empty())
        throw platform::InvalidArgumentException("median of no values");
    // Insertion sort: the lists are a handful of neighbours' values.
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double v = values[i];
        std::size_t j = i;
        // The strict comparison stops at an equal value, so duplicates are not shifted past one
        // another.
        for (; j > 0 && values[j - 1] > v; --j)
            values[j] = values[j - 1];
        values[j] = v;
    }
    // Four values give index (4 - 1) / 2 = 1, the second smallest; no mean of the two middle
    // values is formed. The unsigned subtraction relies on the test for an empty list above.
    return values[(values.size() - 1) / 2];
}

bool CPtCldEx::DirectionAngles(const CXYZ0& station, const CXYZ0& target, double height,
                               double& zenith, double& horizontal) {
    const double dx = target.x - station.x;
    const double dy = target.y - station.y;
    const double dz = target.z - station.z;
    // Both cases with dx == 0 are taken out first, because the slope dy / dx below has no value
    // there.
    if (dx == 0.0 && dy == 0.0) {
        horizontal = 0.0;
    } else if (dx == 0.0) {
        horizontal = dy >= 0.0 ? 90.0 : 270.0;
    } else {
        // atan covers -90 to 90 only, so the signs of dx and dy choose the quadrant. For dx = -1,
        // dy = 1 it gives -45, and adding 180 makes 135; for dx = 1, dy = -1 the same -45 plus 360
        // makes 315.
        const double t = std::atan(dy / dx) / kDegree;
        if (dx < 0.0) {
            horizontal = t + 180.0;
        } else if (dy >= 0.0) {
            horizontal = t;
        } else {
            horizontal = t + 360.0;
        }
    }
    const double s = std::sqrt(dx * dx + dy * dy);
    // height is taken off the rise before the elevation is formed, and the elevation is then
    // counted from the vertical: with dz - height = 10 and s = 10 the zenith is 90 - 45 = 45.
    zenith = s == 0.0 ? 0.0 : 90.0 - std::atan((dz - height) / s) / kDegree;
    return true;
}

bool CPtCldEx::PolarToXYZ(PTCLD_POINT& point, double horizontal, double zenith, double distance,
                          double x0, double y0, double z0) {
    const double h = horizontal * kDegree;
    const double v = zenith * kDegree;
    // The sine of the zenith angle is the horizontal share of the distance: zenith 90 and
    // horizontal 90 with distance 2 move the point by 2 along y and leave z at z0.
    point.x = x0 + distance * std::sin(v) * std::cos(h);
    point.y = y0 + distance * std::sin(v) * std::sin(h);
    point.z = z0 + distance * std::cos(v);
    return true;
}

std::string CPtCldEx::FormatPointLine(const PTCLD_POINT& point, const std::vector<int>& codes,
                                      char separator) {
    std::string line;
    // Large enough for the longest double that %lf prints: a sign, 309 digits, the point and six
    // decimals.
    char buffer[400];
    for (int code : codes) {
        // Emptied for each code, so an unknown code adds an empty field instead of repeating the
        // previous one.
        buffer[0] = '\0';
        switch (code) {
            case 0:
                std::snprintf(buffer, sizeof buffer, "%lf", point.x);
                break;
            case 1:
                std::snprintf(buffer, sizeof buffer, "%lf", point.y);
                break;
            case 2:
                std::snprintf(buffer, sizeof buffer, "%lf", point.z);
                break;
            case 3:
                std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(point.intensity));
                break;
            case 4:
                std::snprintf(buffer, sizeof buffer, "%d", point.R);
                break;
            case 5:
                std::snprintf(buffer, sizeof buffer, "%d", point.G);
                break;
            case 6:
                std::snprintf(buffer, sizeof buffer, "%d", point.B);
                break;
            case 7:
                // The separator becomes a field of its own and gets another one behind it below:
                // codes 0, 7, 1 with a comma, x = 1 and y = 2 give "1.000000,,,2.000000".
                buffer[0] = separator;
                buffer[1] = '\0';
                break;
            default:
                break;
        }
        line += buffer;
        line += separator;
    }
    // Takes off one separator, the one added after the last field; an empty code list leaves just
    // the line end.
    if (!line.empty() && line.back() == separator)
        line.pop_back();
    line += '\n';
    return line;
}
