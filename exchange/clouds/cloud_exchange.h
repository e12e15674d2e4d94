// What the point-cloud file commands decide around the cloud file sets: the free names a
// cloud takes in the model folder, the export of several clouds into one PTX, PTS, CSV or
// text file (PTX only for clouds with a grid), and the free-space rule before an edit
// rewrites the clouds without their selected points. The file formats themselves are
// the point-cloud library's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPtCldEx;
namespace platform {
class FileException;
class ProgressSink;
}  // namespace platform

namespace cloudfile {

// The four files of a cloud target: n = 1 gives "<folder><title>.cl3", n above 1
// "<folder><title>_<n>.cl3"; the grid index, sub-block index and alignment beside it.
struct CCloudTarget {
    int number = 1;
    std::string cl3, ij, ix, alg;
};
CCloudTarget MakeCloudTarget(const std::string& folder, const std::string& title, int n);
// The first target from n = 1 on for which none of the four files exists.
CCloudTarget FindFreeCloudTarget(const std::string& folder, const std::string& title);

// The export layouts, numbered as the save dialog's filters.
enum class Layout { Ptx = 1, Pts = 2, Csv = 4, Txt = 5 };

struct CCloudExport {
    Layout layout = Layout::Ptx;
    int step = 1;            // decimation: every n-th point
    int accessMode = 0;      // the cloud access mode the writers walk with
    std::vector<int> codes;  // CSV and TXT: the column codes
    char separator = ',';    // TXT: ',', ' ' or '\t'; CSV always ','
    bool swapXY = false;     // CSV and TXT under the surveying coordinate order
};

// CannotOpen: no file could be made beside the target; CannotWrite: writing, flushing or
// renaming it failed. Either way the old file is as it was and `writeError` (when given)
// names the target and the cause.
enum class ExportResult { Done, NoGrid, CannotOpen, CannotWrite, WriterFailed };

// Writes the clouds one after the other into the file. PTX needs every cloud to have a
// grid: otherwise nothing is written and `failedCloud` names the first cloud without one
// (its file title). `failedCloud` also names the cloud whose writer failed.
ExportResult ExportClouds(const std::string& path, const std::vector<CPtCldEx*>& clouds,
                          const CCloudExport& options, std::string& failedCloud,
                          platform::ProgressSink* progress = nullptr,
                          platform::FileException* writeError = nullptr);

// The bytes free for the caller on the file system of the path; 0 when not known.
std::uint64_t GetFreeDiskSpace(const std::string& path);

// The rewrite without the selected points needs (fileBytes / points) x (points - selected)
// bytes; true when less than that is free. Nothing is needed without points.
bool LacksSpaceForRewrite(double fileBytes, std::uint64_t points, std::uint64_t selected,
                          std::uint64_t freeBytes);

}  // namespace cloudfile
