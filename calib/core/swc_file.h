// The calibration form of the image-coordinate file (.swc): the file that Lensfit's
// measurement writes for every photograph and its calculation reads.
//
//   line 1   the image path as text
//   line 2   width and height in pixels ("%d\t%d")
//   line 3   the number of point lines
//   then     number, x, y, flag per point ("%d\t\t%lf\t%lf\t%d"), ascending numbers
//
// Readers split at any white space, so tabs and blanks are alike. The orientation form of
// the same file (point names, no flags, fiducial marks) is read by CImage::ReadPointFile.
#pragma once

#include <string>
#include <vector>

namespace platform {
class FileException;
}

namespace lensfit {

// One point line: the sheet's control-point number, pixel position (x right, y down) and
// the measurement flag (0 valid).
struct SwcPoint {
    int number = 0;
    double x = 0.0;
    double y = 0.0;
    int flag = 0;
    bool operator==(const SwcPoint&) const = default;
};

struct SwcContents {
    std::string imagePath;  // line 1 as read, without its line end
    int width = 0;
    int height = 0;
    std::vector<SwcPoint> points;
};

enum class SwcReadStatus {
    Ok,
    OpenFailed,   // the file cannot be opened
    Refused,      // the open was refused: access denied or the file in use
    MissingLine,  // the file ends before a line it must hold
    EmptyLine,    // a line it must hold has nothing but white space
    BadLine,      // a size, count or point line without the numbers it must hold, or a
                  // position that is no int pixel (not finite, or beyond int's range)
};

// Reads the calibration form. Points read before a failure stay in contents.points; a
// count of 0 or less reads no point; anything after the counted points is ignored. The
// reader keeps every point whatever its flag and does not judge repeated numbers: that
// is its callers' part.
SwcReadStatus ReadCalibrationSwc(const std::string& path, SwcContents& contents);

// The text of the calibration form for the points in the order given.
std::string FormatCalibrationSwc(const SwcContents& contents);

enum class SwcWriteStatus {
    Ok,
    Failed,    // the file cannot be created or written
    Refused,   // access denied or the file in use
    CodePage,  // the image path holds characters the system code page cannot hold
};

// Replaces the file with the calibration form (system code page, CR LF line ends); any
// failure leaves a file that existed as it was, and `error` (when given) names the file and
// the cause of a failed write.
SwcWriteStatus WriteCalibrationSwc(const std::string& path, const SwcContents& contents,
                                   platform::FileException* error = nullptr);

}  // namespace lensfit
