/*
 * Turns point observations into comma-ended text lines and back. Reading cuts each line into its
 * fields, converts names from the system code page and angles from degrees, and appends one record
 * per line to the set. Writing builds the complete text in memory and replaces the file only when
 * every record could be formatted. FormatStationPointLine and CStationObservationSet::Read rely on
 * the same field order and the same angle factor, so a change to one needs the matching change in
 * the other.
 */
#include "exchange/station/station_point_data.h"

#include "exchange/station/station.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

namespace {

// Read divides by this and FormatStationPointLine multiplies: 90.000000 in the file is pi / 2 in
// the record.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kFieldCount = 12;

}  // namespace

void ResetObservation(POINT_DATA* observation) {
    *observation = POINT_DATA();
}

void CStationObservationSet::Reset() {
    stationIndex = -1;
    points[0].Clear();
    points[1].Clear();
    observations.clear();
    for (double& v : values)
        v = 0.0;
}

bool CStationObservationSet::Read(const std::string& path) {
    Reset();
    platform::StdioFile file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText))
        return false;
    try {
        std::string line;
        std::string fields[kFieldCount];
        while (file.ReadString(line) && !line.empty()) {
            size_t start = 0;
            // Every field needs its own closing comma, the twelfth included. In "P2,1,2" the third
            // search finds none and the file is given up; text after the twelfth comma is never
            // looked at.
            for (std::string& field : fields) {
                const size_t comma = line.find(',', start);
                if (comma == std::string::npos) {
                    // One short line makes the whole file unreadable.
                    Reset();
                    return false;
                }
                field.assign(line, start, comma - start);
                start = comma + 1;
            }
            // A new record for each line keeps members without a field in the file, such as
            // camera, at their defaults.
            POINT_DATA record;
            record.point.name = platform::CodePageToUtf8(fields[0]);
            record.verticalAngle = platform::AtoF(fields[1].c_str()) / kDegreesPerRadian;
            record.horizontalAngle = platform::AtoF(fields[2].c_str()) / kDegreesPerRadian;
            record.slopeDistance = platform::AtoF(fields[3].c_str());
            record.heightDifference = platform::AtoF(fields[4].c_str());
            record.horizontalDistance = platform::AtoF(fields[5].c_str());
            record.verticalAngleMeasured = platform::AtoI(fields[6].c_str());
            record.horizontalAngleMeasured = platform::AtoI(fields[7].c_str());
            record.slopeDistanceMeasured = platform::AtoI(fields[8].c_str());
            record.heightDifferenceMeasured = platform::AtoI(fields[9].c_str());
            record.horizontalDistanceMeasured = platform::AtoI(fields[10].c_str());
            record.imageFile = platform::CodePageToUtf8(fields[11]);
            observations.push_back(std::move(record));
        }
    } catch (const platform::FileException&) {
        // Drops the records read before the failure, so a caller never sees part of a file.
        Reset();
        return false;
    }
    return true;
}

bool FormatStationPointLine(const POINT_DATA& r, std::string& line) {
    std::string name, image;
    // A comma would shift the fields after it and a line break would split the record, so both are
    // refused along with text the code page cannot hold.
    if (r.point.name.find_first_of(",\r\n") != std::string::npos ||
        r.imageFile.find_first_of(",\r\n") != std::string::npos ||
        !platform::TryEncodeCodePage(r.point.name, name) ||
        !platform::TryEncodeCodePage(r.imageFile, image))
        return false;
    // Six decimals of a degree round an angle by at most 5e-7 degrees, about 9e-9 radians. The
    // comma after the image name is required by Read.
    line = platform::Format(
        "%s,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%d,%d,%d,%d,%d,%s,\n", name.c_str(),
        r.verticalAngle * kDegreesPerRadian, r.horizontalAngle * kDegreesPerRadian, r.slopeDistance,
        r.heightDifference, r.horizontalDistance, r.verticalAngleMeasured,
        r.horizontalAngleMeasured, r.slopeDistanceMeasured, r.heightDifferenceMeasured,
        r.horizontalDistanceMeasured, image.c_str());
    return true;
}

bool WriteStationPointData(const std::string& path, const std::vector<POINT_DATA>& records) {
    std::string contents, line;
    for (const POINT_DATA& r : records) {
        // Leaves before the file is touched, even when earlier records were formatted well.
        if (!FormatStationPointLine(r, line)) {
            const std::string text = platform::LoadString(kIdsStationFailedToSave, kStationTexts);
            platform::ShowMessage(platform::FillMessage(text, path) +
                                  "\nThis name cannot be stored in the file: \"" + r.point.name +
                                  "\"");
            return false;
        }
        contents += line;
    }
    try {
        platform::ReplaceFileContents(path, contents, true);
    } catch (const platform::FileException& e) {
        // A full disk or a failing device was silent before: the file and the cause are said.
        platform::ShowMessage(
            platform::FillMessage(platform::LoadString(kIdsStationFailedToSave, kStationTexts),
                                  path) +
            "\n" + platform::ErrorMessage(e));
        return false;
    }
    return true;
}
