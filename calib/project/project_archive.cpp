/*
 * Writes and reads the project fields as one fixed sequence. Storing uses the newest layout, whose
 * first string is the version; loading reads that string first and lets it decide which of the
 * later fields to expect. Both functions must name the fields in the same order.
 */
#include "calib/project/project_archive.h"

namespace lensfit {

void StoreProjectArchive(platform::Archive& ar, const ProjectArchiveData& data) {
    // The version must come first, since loading picks the layout from it.
    ar << kProjectArchiveVersion << data.projectName << data.sheetName << data.distortionModel
       << data.imageCount;
    ar << data.initFocal << data.principalX << data.principalY << data.pixelSizeX << data.pixelSizeY
       << data.inputPixelX << data.inputPixelY << data.sensorX << data.sensorY
       << data.inchDenominator << data.inchNumerator << data.pixelSizeMode << data.resultState;
    // The nine values go out one by one without a count, so the array's length is part of the
    // format.
    for (double a : data.accuracy)
        ar << a;
    ar << data.zoomCameraFiles << data.swcPaths;
}

ProjectArchiveVersion LoadProjectArchive(platform::Archive& ar, ProjectArchiveData& data) {
    std::string first;
    ar >> first;
    ProjectArchiveVersion version = ProjectArchiveVersion::kUnversioned;
    if (first == "2.100")
        version = ProjectArchiveVersion::kCurrent;
    else if (first == "2.000" || first == "2.010")
        version = ProjectArchiveVersion::kAccuracy;
    else if (first == "1.100" || first == "1.200" || first == "1.010")
        version = ProjectArchiveVersion::kFirst;

    if (version == ProjectArchiveVersion::kUnversioned) {
        // No known version matched, so the string already read is the project name itself and must
        // not be read again.
        data.projectName = first;
        ar >> data.sheetName >> data.distortionModel >> data.imageCount >> data.legacyValue1 >>
            data.legacyValue2;
    } else {
        ar >> data.projectName >> data.sheetName >> data.distortionModel >> data.imageCount;
    }
    ar >> data.initFocal >> data.principalX >> data.principalY >> data.pixelSizeX >>
        data.pixelSizeY >> data.inputPixelX >> data.inputPixelY >> data.sensorX >> data.sensorY >>
        data.inchDenominator >> data.inchNumerator >> data.pixelSizeMode >> data.resultState;
    if (version == ProjectArchiveVersion::kCurrent || version == ProjectArchiveVersion::kAccuracy)
        for (double& a : data.accuracy)
            ar >> a;
    // A "2.010" archive has accuracy values but no zoom list, so swcPaths follows them directly.
    if (version == ProjectArchiveVersion::kCurrent)
        ar >> data.zoomCameraFiles;
    ar >> data.swcPaths;
    return version;
}

}  // namespace lensfit
