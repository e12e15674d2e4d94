// The DXF export of a cloud set: every point that passes the access mode becomes a POINT on
// the layer named after its cloud's file. The points go through a mapped store on a
// temporary file, never into memory, so clouds of any size are written.
#include <algorithm>
#include <utility>
#include <vector>

#include "exchange/dxf/dxf_file.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "pointcloud/cloud_set.h"
#include "pointcloud/ix_file.h"
#include "workspace/paths.h"

namespace {

constexpr std::uint64_t kInitialDxfStoreBytes = 880000;  // 10,000 rows of 88 bytes

void RemoveQuietly(const std::string& path) {
    try {
        if (platform::PathExists(path))
            platform::File::Remove(path);
    } catch (const platform::FileException&) {
    }
}

// Room for one more row: doubled, or 1.2 times when doubling fails.
bool GrowStore(CMappedImageFile& store, std::uint64_t rows) {
    if (rows < store.GetRowCount(0))
        return true;
    const std::uint64_t doubled = std::max<std::uint64_t>(rows * 2, 1);
    if (store.SetPlaneRows(doubled, 0))
        return true;
    const auto more = static_cast<std::uint64_t>(static_cast<double>(rows) * 1.2);
    return more > rows && store.SetPlaneRows(more, 0);
}

}  // namespace

bool CPtCldSet::ExportDxf(const std::string& path, bool shown_only, std::int32_t access_mode,
                          std::int32_t display_step, const CPtCldSetDocument* viewer) {
    const std::string work = platform::GetTempFileName(m_folder, "tmpDXF", 0);
    if (work.empty())
        return false;
    CDxfFile dxf;
    dxf.usePointStore = 1;
    if (!CreateMappedFile(dxf.pointStore, work, kInitialDxfStoreBytes)) {
        RemoveQuietly(work);
        return false;
    }
    const auto drop = [&] {
        dxf.pointStore.CloseAndDelete();
        RemoveQuietly(work);
    };
    std::uint64_t rows = 0;
    CXYZ row;
    const auto store = [&](const PTCLD_POINT& p) {
        if (!GrowStore(dxf.pointStore, rows))
            return false;
        row.Set(p.x, p.y, p.z);
        return dxf.SetStorePoint(rows++, row);
    };
    const std::int32_t step = std::max(1, display_step);
    for (std::int32_t i = 0; i < GetCloudCount(); ++i) {
        if (shown_only && !IsCloudShown(i, viewer))
            continue;
        CPtCldEx& cloud = GetCloud(i);
        cloud.SetAccessMode(access_mode);
        cloud.SetDisplayStep(step);
        // The writer keeps 63 bytes of the name, cut on a character boundary.
        row.layer = SplitPath(GetCloudCl3Path(i), 1);
        if (std::none_of(dxf.layers.begin(), dxf.layers.end(),
                         [&](const CLayer& layer) { return layer.name == row.layer; })) {
            CLayer layer;
            layer.name = row.layer;
            dxf.layers.push_back(layer);
        }
        std::vector<std::pair<std::int32_t, std::int32_t>> order;
        const bool ordered =
            !cloud.IsGridLayout() && !cloud.GetIXPath().empty() &&
            ReadIXMapping(cloud.GetIXPath(),
                          static_cast<std::int64_t>(cloud.GetTotalPointCount(UINT32_MAX)), order);
        if (ordered) {
            const auto every = static_cast<std::int32_t>(step * step);
            for (const auto& [b, p] : order) {
                if (b <= 0 || p <= 0 || (p - 1) % every != 0 ||
                    static_cast<std::uint32_t>(b - 1) >= cloud.GetBlockCount())
                    continue;
                const PTCLD_POINT* point =
                    cloud.GetPointByMode(static_cast<std::uint32_t>(b - 1), 0, p - 1, 1);
                if (point != nullptr && !store(*point)) {
                    drop();
                    return false;
                }
            }
            continue;
        }
        for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1); p != nullptr;
             p = cloud.GetNextCloudPoint(1)) {
            if (!store(*p)) {
                drop();
                return false;
            }
        }
    }
    if (rows == 0) {
        drop();  // nothing passed: no drawing is written
        return true;
    }
    if (dxf.pointStore.GetRowCount(0) != rows && !dxf.pointStore.SetPlaneRows(rows, 0)) {
        drop();
        return false;
    }
    if (!dxf.Write(path)) {
        drop();
        return false;
    }
    drop();
    return true;
}
