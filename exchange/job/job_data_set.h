// The data of an imaging total station's job folder: the field codes with which its text
// files mark every value, the readers of the coordinate file (.ZT), the image list
// ("ImageList.txt") and the two observation files (.O1T, .O2T), and the jobs, stations and
// observations they build. The files are in the system code page (CP932); every text held
// here is UTF-8. The readers show no messages: they return 1 done, -1 file not opened, -2
// damaged coordinate file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "exchange/station/station_point_data.h"

namespace platform {
class StdioFile;
}

// The two code tables, addressed by one combined index: 0..153 the first table, 154 + k
// slot k of the second.
inline constexpr int kJobFirstTableSize = 154;
inline constexpr int kJobSecondTableSize = 57;
inline constexpr int kJobCodeCount = kJobFirstTableSize + kJobSecondTableSize;

// The code of a combined index; empty for an empty slot or an index outside 0..210.
const std::string& JobCode(int index);

// The point kind of a coordinate point or observation target: 0 for a point that code "_0."
// introduced, 1 for "_1.". Kept in the point's second flag.
inline int& PointKind(CXYZ& point) {
    return point.mark;
}
inline int PointKind(const CXYZ& point) {
    return point.mark;
}

// One decoded field text per code slot; the import empties the array of these and fills none.
struct KESTRA_DATA {
    std::string first[kJobFirstTableSize];
    std::string second[kJobSecondTableSize];
    CXYZ point;
};

// One line of the image list.
struct KESTRADATA_IMAGELIST {
    std::string stationName;
    std::string pointName;
    std::string imageFile;
    int camera = 0;              // 0 "T", 1 "W"
    int recordKind = 0;          // 1 first observation file, 2 second, 3 station record
    double verticalAngle = 0.0;  // zenith angle, radians
    double horizontalAngle = 0.0;
    int jobId = 0;
    int stationId = 0;
    CXYZ position;  // northing in y, easting in x
    double instrumentHeight = 0.0;
    int pointKind = 0;
};

// A station of a job.
struct CSWSta {
    int id = -1;
    CXYZ point;      // the station point; its name is the station name
    CXYZ backsight;  // its name is the backsight name
    std::vector<POINT_DATA> observations;
    double instrumentHeight = 0.0;    // metres
    double referenceDirection = 0.0;  // radians: the circle reading taken as direction 0
    double valueG = 0.0;              // second observation file: station value of "_0g"
    double valueTargetHeight = 0.0;   // station-level value of "_!/"
    double valueE = 0.0;              // station-level value of "_ e"
};

// A job of the folder.
struct CSWJob {
    std::string name;
    int id = -1;
    int source = -1;  // 1 first observation file, 2 second, 3 the image list
    std::vector<CSWSta> stations;
};

class CJobDataSet {
public:
    // ---- field syntax -----------------------------------------------------------
    // The file's lines run together without control characters and without each line's
    // four-character trailer, decoded to UTF-8; *codePageBytes, when given, receives the
    // length of that text in the file's bytes.
    static int ReadFlatText(platform::StdioFile* file, std::string* out,
                            size_t* codePageBytes = nullptr);
    // Cuts the text at every occurrence of a three-character code that is followed by at
    // least one character: pieces in reverse order of their place, each starting with the
    // code and ending with an added underscore; the text keeps what stood before the first.
    static int SplitAtCode(const std::string& code, std::string* text,
                           std::vector<std::string>* pieces);
    // SplitAtCode at the job code of the table ("_!!" for 0, "_0o" otherwise), then the
    // remaining text as one more piece when not empty; an empty text gives one empty piece.
    static void SplitBlocks(std::string* text, std::vector<std::string>* blocks, int table);
    // The slot of the longest code that begins s (the lower slot among equal codes); -1.
    static int FindFirstTableCode(const std::string& s);
    static int FindSecondTableCode(const std::string& s);
    static int FindCode(int table, const std::string& s);
    // The slot of the code of a field whose leading underscore has been removed; -1.
    static int IdentifyFieldCode(int table, const std::string& field);
    // The text after the last backquote, or s itself.
    static std::string StripValuePrefix(const std::string& s);
    // The blank-trimmed value between the code of a combined index and the next underscore;
    // false (out unchanged) when the code or the underscore is missing.
    static bool GetCodedValue(const std::string& line, int index, std::string* out);

    // Value converters: angles DDDMMSS to radians; malformed texts give 0.0.
    static double ParseAngle7(const std::string& s);
    static double ParseAngle8(const std::string& s);
    static int ParseMillimetres(const std::string& s, double* out);
    // unit 0 millimetres, 1 tenths of millimetres, 2 metres; any other unit -9999.999.
    static double ParseDistance(const std::string& s, bool isSigned, short unit);
    // form 9 zenith DDDMMSS, form 0 elevation sDDMMSS; a zenith angle in radians.
    static double ParseVerticalAngle(const std::string& s, int form);
    static double ParseSignedAngle(const std::string& s);
    // Northing, easting, height in 9 or 10 characters each, millimetres: 1, or -1 (out
    // untouched) for a text of other than 27 or 30 characters.
    static int ParseCoordinateTriple(const std::string& s, CXYZ* out);
    // The polar point: writes only x, y and z of out.
    static void ComputeTargetPoint(const CXYZ& station, double instrumentHeight,
                                   double targetHeight, double horizontalAngle,
                                   double heightDifference, double horizontalDistance, CXYZ* out);

    // ---- the data set -----------------------------------------------------------
    // Empties the records, the image list and the coordinate points; the jobs stay.
    void ClearImport();
    // 1 when read, -2 otherwise (the points stay empty).
    int LoadCoordinateFile(const std::string& path);
    // 1; -1 not opened; -2 when the flattened length is not a multiple of 128 (points
    // untouched).
    static int ReadCoordinateFile(const std::string& path, std::vector<CXYZ>* points);
    // Copies the last coordinate point of that name and kind into *point; false leaves it.
    bool FindJobPoint(CXYZ* point, int kind) const;

    // Imports the job folder: the coordinate file, the image list, both observation files
    // and the image list's own job; a missing file contributes nothing. A field of an
    // observation file that refers to an observation that does not exist raises
    // platform::InvalidArgumentException and ends the import there.
    void ImportJobFolder(const std::string& folder, const std::string& job);

    // ---- image list -------------------------------------------------------------
    int LoadImageList(const std::string& path);
    static int ReadImageListFile(const std::string& path, std::vector<KESTRADATA_IMAGELIST>* list);
    bool FindImageRecord(int jobId, int stationId, int recordKind, const std::string& pointName,
                         int pointKind, std::string* imageFile, int* camera, double* verticalAngle,
                         double* horizontalAngle) const;
    int BuildJobStations();
    // The angle file written beside an image: the image name up to its last dot + ".hv".
    static std::string AngleFileName(const std::string& imageFile);

    // ---- observation files ------------------------------------------------------
    int ReadJobO1T(const std::string& path);
    int ReadJobO2T(const std::string& path);
    static int ParseSlopeRecord(const std::string& value, POINT_DATA* observation);
    static int ParseDistanceRecord(const std::string& value, POINT_DATA* observation);
    static int ParseAngleRecord(const std::string& value, POINT_DATA* observation);
    static int ParseCoordinateRecord(const std::string& value, POINT_DATA* observation);

    std::vector<KESTRA_DATA> records;
    std::vector<CXYZ> coordinatePoints;
    std::vector<KESTRADATA_IMAGELIST> imageList;
    std::vector<CSWJob> jobs;
};
