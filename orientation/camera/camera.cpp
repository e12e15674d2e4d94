/*
 * Compares, loads and saves camera records as line-based text. Read and Write share no table of
 * the layout: each spells out the same sequence of focal length, principal point, distortion,
 * resolution, fiducial marks and radial samples, so a line added or moved in one must be added or
 * moved in the other. The variable-length sections store their count first, which is how Read
 * knows where the next one begins.
 */
#include "orientation/camera/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "orientation/camera/text_files.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

// The tolerance is absolute, about 2.2e-16, so it gives slack to small values only. From 2 upwards
// neighbouring doubles lie further apart than that, and a focal length of 50 must match exactly.
bool Near(double a, double b) {
    return std::fabs(a - b) <= DBL_EPSILON;
}

}  // namespace

void CCamera::Reset() {
    name.clear();
    focalLength = 0.0;
    fiducialFlag = 0;
    principalPoint.Set(0.0, 0.0, 0.0);
    resolution.Set(0.0, 0.0, 0.0);
    distortion.Reset();
    fiducialMarks.clear();
    strings.clear();
}

bool CCamera::IsEqual(const CCamera& other) const {
    if (!Near(focalLength, other.focalLength) || !Near(principalPoint.x, other.principalPoint.x) ||
        !Near(principalPoint.y, other.principalPoint.y) ||
        !Near(resolution.x, other.resolution.x) || !Near(resolution.y, other.resolution.y))
        return false;
    if (*distortion.GetTypePtr() != *other.distortion.GetTypePtr())
        return false;
    if (*distortion.GetTypePtr() != 0) {
        for (int i = 0; i < 4; ++i) {
            if (!Near(distortion.coef[i], other.distortion.coef[i]))
                return false;
        }
    }
    return true;
}

bool CCamera::Read(const std::string& path) {
    platform::StdioFile file;
    if (!orientation::OpenTextFile(file, path))
        return false;
    std::vector<std::string> lines;
    if (!orientation::ReadAllLines(file, lines))
        return false;
    file.Abort();

    // Read into a fresh record and keep it only when the whole file was good.
    CCamera cam;
    cam.name = SplitPath(path, 1);
    orientation::LineCursor in(lines);
    int type = 0;
    int parameters = 0;
    if (!in.ReadDouble(cam.focalLength) || !in.ReadDouble(cam.principalPoint.x) ||
        !in.ReadDouble(cam.principalPoint.y) || !in.ReadInt(type))
        return false;
    cam.distortion.SetType(type);
    if (!in.ReadCount(parameters))
        return false;
    // Values beyond the coefficient array are still consumed, because the cursor must stand on the
    // x resolution when the loop ends. With twelve lines and room for ten, the last two are
    // checked and dropped.
    for (int i = 0; i < parameters; ++i) {
        double value = 0.0;
        if (!in.ReadDouble(value))
            return false;
        if (i < CDistortion::kMaxCoefficients)
            cam.distortion.coef[i] = value;
    }
    int marks = 0;
    if (!in.ReadDouble(cam.resolution.x) || !in.ReadDouble(cam.resolution.y) ||
        !in.ReadCount(marks))
        return false;
    for (int i = 0; i < marks; ++i) {
        CXYZ mark;
        double xy[2] = {0.0, 0.0};
        int read = 0;
        if (!in.ReadNameAndNumbers(mark.name, xy, 2, read))
            return false;
        mark.x = xy[0];
        mark.y = xy[1];
        cam.fiducialMarks.push_back(mark);
    }

    // The radial table is optional: the file may end after the marks, or go on with lines
    // that are not read.
    int samples = 0;
    if (!in.ReadOptionalCount(samples, false))
        return false;
    if (samples > 0) {
        for (int i = 0; i < samples; ++i) {
            // Needs no starting values: the || chain reaches isfinite only after ScanF has
            // converted both numbers.
            double pair[2];
            std::string text;
            if (!in.ReadLine(text) ||
                platform::ScanF(text.c_str(), "%lf %lf", &pair[0], &pair[1]) != 2 ||
                !std::isfinite(pair[0]) || !std::isfinite(pair[1]))
                return false;
            cam.distortion.radii.push_back(pair[0]);
            cam.distortion.values.push_back(pair[1]);
        }
    }

    // The flag is not stored in the file; it follows from the mark count. The assignment below
    // also replaces the string list with cam's empty one, so image names held before a successful
    // read are gone.
    cam.fiducialFlag = marks > 0 ? 1 : 0;
    *this = cam;
    return true;
}

bool CCamera::Write(const std::string& path) {
    if (path.empty())
        return false;

    using platform::Format;
    std::string text;
    text += Format("%lf\t\t\t// focal length [mm]\n", focalLength);
    text += Format("%lf\t\t\t// x of principal point [mm]\n", principalPoint.x);
    text += Format("%lf\t\t\t// y of principal point [mm]\n", principalPoint.y);
    text += Format("%d\t\t\t// distortion model\n", *distortion.GetTypePtr());
    const int count = distortion.GetCoefCount();
    text += Format("%d\t\t\t// number of distortion parameters\n", count);
    // Exponent form keeps small coefficients: 1.5e-7 would come out as 0.000000 with the six
    // decimals of %lf.
    for (int i = 0; i < count; ++i)
        text += Format("%le\t\t// parameter %d\n", distortion.coef[i], i + 1);
    text += Format("%lf\t\t\t// x resolution [mm/pixel]\n", resolution.x);
    text += Format("%lf\t\t\t// y resolution [mm/pixel]\n", resolution.y);
    text += Format("%d\t\t\t// number of fiducial marks\n", static_cast<int>(fiducialMarks.size()));
    for (size_t i = 0; i < fiducialMarks.size(); ++i) {
        const CXYZ& m = fiducialMarks[i];
        text += Format("%s\t%lf\t%lf\t// fiducial mark %d [mm]\n", m.name.c_str(), m.x, m.y,
                       static_cast<int>(i + 1));
    }
    // The two vectors can be filled separately, so the shorter one sets the count: 5 radii and 4
    // values give 4 lines, and the count written before them still agrees.
    const size_t samples = std::min(distortion.radii.size(), distortion.values.size());
    text += Format("%d\t\t\t// number of radial distortion values\n", static_cast<int>(samples));
    for (size_t i = 0; i < samples; ++i) {
        text += Format("%lf\t%lf\t// radius and  radial distortion value %d [mm]\n",
                       distortion.radii[i], distortion.values[i], static_cast<int>(i + 1));
    }
    if (!orientation::WriteTextFile(path, text))
        return false;
    // The camera takes the file's title once the file holds it.
    name = SplitPath(path, 1);
    return true;
}
