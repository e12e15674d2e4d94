// The station point data file "KestraData.txt" of a model built from an instrument job: one
// line per model point with the observation behind it (angles, distances, measured flags and
// the image it was seen in), and the model's station observation set that receives it.
// Texts in the file are in the system code page (CP932); the records hold UTF-8.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"

inline constexpr const char* kStationPointDataFileName = "KestraData.txt";

// One job observation. Angles in radians, distances in metres.
struct POINT_DATA {
    std::string imageFile;  // file name of the image taken with this observation
    int camera = -1;        // 0 the "T" camera, 1 the "W" camera
    CXYZ point;             // the target; its name is the target name
    double targetHeight = 0.0;
    double slopeDistance = 0.0;
    double verticalAngle = 1.5707963267948966;  // zenith angle
    double horizontalAngle = 0.0;
    double horizontalDistance = 0.0;
    double heightDifference = 0.0;
    // 1 when the value was measured.
    int horizontalAngleMeasured = 0;
    int verticalAngleMeasured = 0;
    int slopeDistanceMeasured = 0;
    int horizontalDistanceMeasured = 0;
    int heightDifferenceMeasured = 0;
    int coordinatesMeasured = 0;
    int pointKind = -1;  // of the image-list record the observation came from
    double imageVerticalAngle = 0.0;
    double imageHorizontalAngle = 0.0;
};

// Sets an observation record to its defaults.
void ResetObservation(POINT_DATA* observation);

// The observations behind the model's points: record i belongs to model point i.
class CStationObservationSet {
public:
    void Reset();
    // Reset, then one record per line up to the first empty line or the end of the file.
    // False (and an empty set) when the file does not open or a line has fewer than twelve
    // comma-ended fields; no message.
    bool Read(const std::string& path);

    int stationIndex = -1;
    CXYZ points[2];
    std::vector<POINT_DATA> observations;
    double values[5] = {0, 0, 0, 0, 0};
};

// One line of the file for the record: twelve comma-ended fields, angles in degrees. False
// when a name cannot be stored in the code page or holds a comma or line break.
bool FormatStationPointLine(const POINT_DATA& record, std::string& line);

// Writes the records in order as the station point data file, replacing the file as a
// whole. False when it cannot be made, or a name cannot be stored (with a message).
bool WriteStationPointData(const std::string& path, const std::vector<POINT_DATA>& records);
