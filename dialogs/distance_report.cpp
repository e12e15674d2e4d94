/*
 * Formats the differences and distances between two points and keeps the text file they are
 * exported to. An export encodes the new block and header, reads the old file as bytes, drops an
 * earlier header if it recognises one, and writes header, old results and new block together.
 * Earlier results are carried over undecoded, so the fixed byte length of the header is what lets
 * it be replaced.
 */
#include "dialogs/distance_report.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "dialogs/report_file.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

constexpr const char* kTitleLine = "KESTRA Scene Weaver Distance Report\n\n";
constexpr size_t kHeaderBytes = 80;

using platform::Format;

// Puts a \r before each \n, even one that already has it, so the text passed in must use bare \n
// line ends.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

CDistanceTexts ComputeDistanceTexts(double x1, double y1, double z1, double x2, double y2,
                                    double z2, bool surveying, const char* format) {
    double dx = x2 - x1, dy = y2 - y1;
    // Only the two shown differences are swapped. From (0,0,0) to (3,4,12) surveying gives DX 4
    // and DY 3, while horizontal stays 5 and slope 13.
    if (surveying)
        std::swap(dx, dy);
    const double dz = z2 - z1;
    const double slope = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double horizontal = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    return {Format(format, dx), Format(format, dy), Format(format, dz), Format(format, horizontal),
            Format(format, slope)};
}

std::string DistanceReportHeader(const std::tm& local) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\t\tLast updated  %04d.%02d.%02d   %02d:%02d:%02d\n\n",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return std::string(kTitleLine) + buf;
}

std::string DistanceReportBlock(const std::string& point1Line, const std::string& point2Line,
                                const CDistanceTexts& t) {
    return "DISTANCE:\n=========\n" + point1Line + point2Line + "   DX   :    " + t.dx + " (m)\n" +
           "   DY   :    " + t.dy + " (m)\n" + "   DZ   :    " + t.dz + " (m)\n" +
           "   Horizontal Distance:    " + t.horizontal + " (m)\n" +
           "   Slope Distance:    " + t.slope + " (m)\n\n\n";
}

std::string ProposeDistanceReportName(const std::string& folder,
                                      const std::function<bool(const std::string&)>& exists) {
    return FirstFreeReportName(folder, "DISTANCE_REPORT001", exists);
}

DistanceReportResult AppendDistanceReport(const std::string& path, const std::string& block,
                                          const std::tm& local, std::string* failure) {
    std::string encodedBlock, header;
    try {
        // Both texts are encoded before the file is touched, so a character the code page cannot
        // hold leaves the report as it was.
        encodedBlock = WithCrLf(platform::EncodeCodePage(block));
        header = WithCrLf(platform::EncodeCodePage(DistanceReportHeader(local)));
    } catch (const platform::CodePageException& e) {
        if (failure)
            *failure = platform::CodePageRefusalMessage(path, e);
        return DistanceReportResult::Failed;
    }
    std::string old;
    {
        // A report that does not exist yet leaves old empty, and the result is just the header and
        // this block.
        std::ifstream in(path, std::ios::binary);
        if (in)
            old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An earlier export's header is as long as this one (the time line has a fixed width);
    // only then are the first 80 bytes replaced, so that no other file loses bytes.
    const std::string title = WithCrLf(kTitleLine);
    if (old.compare(0, title.size(), title) == 0 && old.size() >= kHeaderBytes &&
        header.size() == kHeaderBytes)
        old.erase(0, kHeaderBytes);
    try {
        platform::ReplaceFileContents(path, header + old + encodedBlock, false);
    } catch (const platform::FileException& e) {
        const auto cause = e.cause();
        // These two causes are told by the return value alone; failure is not filled in.
        if (cause == platform::FileException::Cause::AccessDenied ||
            cause == platform::FileException::Cause::SharingViolation)
            return DistanceReportResult::AccessDenied;
        // A full disk or a failing device is said as plainly as a locked file.
        if (failure)
            *failure = platform::ErrorMessage(e);
        return DistanceReportResult::Failed;
    }
    return DistanceReportResult::Written;
}
