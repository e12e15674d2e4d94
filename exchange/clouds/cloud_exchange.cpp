/*
 * Picks free file names for a new cloud, exports a list of clouds into one file and judges whether
 * the disk can take a rewrite. ExportClouds checks the grids first, then streams one cloud after
 * another into a replacement file, so the target changes only when the whole run succeeds. Its
 * result tells refusals, writer failures and file errors apart; the last arrive as exceptions.
 * GetFreeDiskSpace gives the byte count in the form LacksSpaceForRewrite takes.
 */
#include "exchange/clouds/cloud_exchange.h"

#include <sys/statvfs.h>

#include "platform/base/file.h"
#include "pointcloud/cloud.h"
#include "workspace/paths.h"

namespace cloudfile {

CCloudTarget MakeCloudTarget(const std::string& folder, const std::string& title, int n) {
    CCloudTarget t;
    t.number = n;
    t.cl3 = MakeCl3FileName(folder + title, n);
    t.ij = MakeIJFileName(t.cl3, 1);
    t.ix = MakeIXFileName(t.cl3, 1);
    t.alg = MakeAlgFileName(t.cl3, 1);
    return t;
}

CCloudTarget FindFreeCloudTarget(const std::string& folder, const std::string& title) {
    for (int n = 1;; ++n) {
        CCloudTarget t = MakeCloudTarget(folder, title, n);
        // Nothing is created here, so the number is not reserved: a second search returns the same
        // target until one of its files is written.
        if (!platform::PathExists(t.cl3) && !platform::PathExists(t.ij) &&
            !platform::PathExists(t.ix) && !platform::PathExists(t.alg))
            return t;
    }
}

ExportResult ExportClouds(const std::string& path, const std::vector<CPtCldEx*>& clouds,
                          const CCloudExport& options, std::string& failedCloud,
                          platform::ProgressSink* progress, platform::FileException* writeError) {
    failedCloud.clear();
    // Checked for the whole list before the file is touched, so a last cloud without a grid cannot
    // waste the export of the ones before it.
    if (options.layout == Layout::Ptx)
        for (CPtCldEx* cloud : clouds)
            if (!cloud->IsGridLayout()) {
                failedCloud = SplitPath(cloud->GetFilePath(), 1);
                return ExportResult::NoGrid;
            }
    if (writeError)
        *writeError = platform::FileException(platform::FileException::Cause::None, {});
    // Written beside the old export and renamed over it: a full disk keeps the old file.
    bool opened = false;
    try {
        const bool done = platform::WriteReplacement(
            path, platform::open_flags::kText, [&](platform::StdioFile& file) {
                // An exception before this point is reported as CannotOpen, one after it as
                // CannotWrite.
                opened = true;
                for (CPtCldEx* cloud : clouds) {
                    bool ok = false;
                    switch (options.layout) {
                        case Layout::Ptx:
                            ok = cloud->ExportPtx(file, options.step, true, options.accessMode,
                                                  progress);
                            break;
                        case Layout::Pts:
                            ok = cloud->ExportPts(file, true, options.step, options.accessMode, {},
                                                  ',', false, progress);
                            break;
                        case Layout::Csv:
                            ok = cloud->ExportPts(file, false, options.step, options.accessMode,
                                                  options.codes, ',', options.swapXY, progress);
                            break;
                        case Layout::Txt:
                            ok = cloud->ExportPts(file, false, options.step, options.accessMode,
                                                  options.codes, options.separator, options.swapXY,
                                                  progress);
                            break;
                    }
                    if (!ok) {
                        failedCloud = SplitPath(cloud->GetFilePath(), 1);
                        return false;
                    }
                }
                return true;
            });
        return done ? ExportResult::Done : ExportResult::WriterFailed;
    } catch (const platform::FileException& e) {
        if (writeError)
            *writeError = e;
        return opened ? ExportResult::CannotWrite : ExportResult::CannotOpen;
    }
}

std::uint64_t GetFreeDiskSpace(const std::string& path) {
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0)
        return 0;
    // Widened before the multiplication, so a narrower block count type cannot overflow on a large
    // disk.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// With 1000 bytes, 10 points and 4 selected, 100 bytes a point times 6 gives 600, and exactly 600
// free still counts as lacking. Free space of 0, which also stands for unknown, refuses any
// rewrite that keeps points.
bool LacksSpaceForRewrite(double fileBytes, std::uint64_t points, std::uint64_t selected,
                          std::uint64_t freeBytes) {
    if (points == 0)
        return false;
    const double remaining = static_cast<double>(points) - static_cast<double>(selected);
    return fileBytes / static_cast<double>(points) * remaining >= static_cast<double>(freeBytes);
}

}  // namespace cloudfile
