// The project archive (.prj): the fields of a calibration project in the framework's
// archive encoding, with the versions it has had. No windows; the document and the
// application object copy their values in and out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/archive.h"

namespace lensfit {

inline constexpr const char* kProjectArchiveVersion = "2.100";

struct ProjectArchiveData {
    std::string projectName;
    std::string sheetName;  // the application's sheet size name
    int32_t distortionModel = 2;
    int32_t imageCount = 0;
    int32_t legacyValue1 = 0;  // read only from archives without a version
    int32_t legacyValue2 = 0;
    double initFocal = 0.0;
    double principalX = 0.0;
    double principalY = 0.0;
    double pixelSizeX = 0.0;
    double pixelSizeY = 0.0;
    double inputPixelX = 0.0;
    double inputPixelY = 0.0;
    double sensorX = 0.0;
    double sensorY = 0.0;
    double inchDenominator = 0.0;  // stored before the numerator
    double inchNumerator = 0.0;
    int32_t pixelSizeMode = 3;
    int32_t resultState = 0;
    std::array<double, 9> accuracy{-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0};
    std::vector<std::string> zoomCameraFiles;
    std::vector<std::string> swcPaths;
};

// How a stored archive was laid out.
enum class ProjectArchiveVersion {
    kCurrent,     // "2.100"
    kAccuracy,    // "2.000", "2.010": no zoom-lens list
    kFirst,       // "1.100", "1.200", "1.010": no accuracy results either
    kUnversioned  // the first string is the project name
};

// Writes the current version.
void StoreProjectArchive(platform::Archive& ar, const ProjectArchiveData& data);
// Reads any version; fields the version lacks keep what `data` holds. A short or damaged
// archive raises platform::ArchiveException (what was read before stays in `data`).
ProjectArchiveVersion LoadProjectArchive(platform::Archive& ar, ProjectArchiveData& data);

}  // namespace lensfit
