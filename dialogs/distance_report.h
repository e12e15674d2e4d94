// The distance report: a text file in the model folder that the two distance windows
// append their results to. Its first 80 bytes are a header with the time of the last
// export, replaced at every export; the results follow as DISTANCE blocks.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// The five results of a distance between two points, as the windows show them.
struct CDistanceTexts {
    std::string dx, dy, dz, horizontal, slope;
};

// The differences and distances from p1 to p2. In the surveying coordinate system DX is
// the difference of the y values and DY that of the x values; the distances do not
// depend on it. `format` is the printf form of each text ("%.6lf" or "%lf").
CDistanceTexts ComputeDistanceTexts(double x1, double y1, double z1, double x2, double y2,
                                    double z2, bool surveying, const char* format);

// The header, "\n" line ends: the title line and the time line.
std::string DistanceReportHeader(const std::tm& local);
// One DISTANCE block with the two point lines (each ending in "\n") already formatted.
std::string DistanceReportBlock(const std::string& point1Line, const std::string& point2Line,
                                const CDistanceTexts& texts);

// The first free "DISTANCE_REPORT001.txt", "DISTANCE_REPORT002.txt", ... in `folder`
// (with a trailing '/'), judged by `exists`.
std::string ProposeDistanceReportName(const std::string& folder,
                                      const std::function<bool(const std::string&)>& exists);

enum class DistanceReportResult { Written, AccessDenied, Failed };

// Appends `block` (with "\n" line ends) to the report at `path` and puts the header with
// the time `local` in front, CR LF line ends throughout. The header of an earlier export
// is replaced; a file that does not begin with the report's title keeps all its bytes
// after the new header. The file is replaced in one step, so a failure keeps the old one.
// Texts are stored in the system code page; one it cannot hold fails the export. On Failed,
// `failure` (when given) gets the message naming the file and the cause.
DistanceReportResult AppendDistanceReport(const std::string& path, const std::string& block,
                                          const std::tm& local, std::string* failure = nullptr);
