/*
 * Walks a camera file once from top to bottom and stores each line's number straight in the
 * caller's struct. The lambda `next` fetches a line and classes it, and the first status other
 * than Ok ends the reading. The order of the calls is the file format, so a step added or moved
 * shifts the meaning of the lines after it.
 */
#include "calib/views/calib_image_camera.h"

#include <fstream>

#include "platform/base/text.h"

namespace lensfit {

namespace {

// The line's leading value, as "%lf" or "%d" reads it in the C locale; false when it holds
// none.
bool LeadingDouble(const std::string& line, double& value) {
    return platform::ScanF(line.c_str(), "%lf", &value) == 1;
}
bool LeadingInt(const std::string& line, int& value) {
    return platform::ScanF(line.c_str(), "%d", &value) == 1;
}
bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

}  // namespace

CameraReadStatus ReadCalibImageCamera(const std::string& path, CalibImageCamera& camera) {
    if (path.empty())
        return CameraReadStatus::CannotOpen;
    std::ifstream in(path);
    if (!in)
        return CameraReadStatus::CannotOpen;
    // Each line into a buffer of 260 bytes: what lies beyond is the comment's.
    auto next = [&](std::string& line) -> CameraReadStatus {
        if (!std::getline(in, line))
            return CameraReadStatus::MissingLine;
        // 259 characters and a terminator fill the 260 bytes.
        if (line.size() > 259)
            line.resize(259);
        return IsBlank(line) ? CameraReadStatus::BlankLine : CameraReadStatus::Ok;
    };
    std::string line;
    double* doubles[] = {&camera.focalLength, &camera.principalX, &camera.principalY};
    for (double* value : doubles) {
        if (const CameraReadStatus s = next(line); s != CameraReadStatus::Ok)
            return s;
        LeadingDouble(line, *value);
    }
    if (const CameraReadStatus s = next(line); s != CameraReadStatus::Ok)
        return s;
    LeadingInt(line, camera.model);
    if (const CameraReadStatus s = next(line); s != CameraReadStatus::Ok)
        return s;
    // Preset to 4 so that a line of mere text passes as the expected count; a line "5 terms" reads
    // as 5 and ends in WrongCount.
    int count = 4;
    LeadingInt(line, count);
    if (count != 4)
        return CameraReadStatus::WrongCount;
    for (double& k : camera.k) {
        if (const CameraReadStatus s = next(line); s != CameraReadStatus::Ok)
            return s;
        LeadingDouble(line, k);
    }
    for (double* value : {&camera.resolutionX, &camera.resolutionY}) {
        if (const CameraReadStatus s = next(line); s != CameraReadStatus::Ok)
            return s;
        LeadingDouble(line, *value);
    }
    if (const CameraReadStatus s = next(line); s != CameraReadStatus::Ok)
        return s;
    // The line must still be there and not blank: a file ending after the resolutions gives
    // MissingLine, although the camera is already filled.
    int fiducials = 0;
    LeadingInt(line, fiducials);  // read, not kept
    return CameraReadStatus::Ok;
}

}  // namespace lensfit
