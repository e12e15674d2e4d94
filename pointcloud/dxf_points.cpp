// The POINT entities of a drawing as clouds, one per layer (case ignored), each point in the
// colour of its layer. The reader streams the points into a mapped work file, so drawings of
// millions of points never live in memory.
#include <cctype>
#include <memory>

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "exchange/dxf/palette.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/temp.h"
#include "pointcloud/cloud.h"
#include "pointcloud/import_support.h"
#include "pointcloud/ix_file.h"

using namespace ptcld_import;

namespace {

// Points by which a layer's block grows when it is full, so the file is lengthened once in 10000
// points and not at each one.
constexpr std::uint32_t kGrowth = 10000;
constexpr std::uint64_t kInitialStoreBytes = 880000;

// Layer names match byte by byte with case folded, so "Walls" and "WALLS" are one layer; names of
// different length never match.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, and a plain char above 127 can
        // be negative, hence the cast.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// One output file being filled. written counts the points stored and never passes capacity, the
// points its single block has room for. The cloud is held by pointer, so it stays put when the
// vector of these grows.
struct LayerCloud {
    std::unique_ptr<CPtCldEx> cloud = std::make_unique<CPtCldEx>();
    CLayer layer;
    std::uint32_t written = 0;
    std::uint32_t capacity = 0;
};

}  // namespace

bool CPtCldEx::ImportDxfPoints(const std::string& dxf_path, const std::string& work_folder,
                               const std::string& base_path, std::vector<std::string>& cl3_names,
                               platform::ProgressSink* progress) {
    std::string folder = work_folder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string work = platform::GetTempFileName(folder, "tmpDXF", 0);
    if (work.empty())
        return false;
    CDxfFile dxf;
    dxf.usePointStore = 1;
    if (!CreateMappedFile(dxf.pointStore, work, kInitialStoreBytes)) {
        RemoveFiles({work});
        return false;
    }
    const auto drop_store = [&] {
        dxf.pointStore.CloseAndDelete();
        RemoveFiles({work});
    };
    CTinArray scratch;
    dxf.SetTinTarget(&scratch);
    if (!dxf.Read(dxf_path, progress)) {
        drop_store();
        return false;
    }
    const std::uint64_t N = dxf.pointStore.GetRowCount(0);
    if (progress != nullptr) {
        progress->SetStatus(FileStatus(dxf_path, kIdsImporting));
        progress->SetRange(0, static_cast<int>(std::min<std::uint64_t>(N, INT32_MAX)));
    }
    std::vector<LayerCloud> clouds;
    std::vector<std::string> made;
    const std::size_t listed = cl3_names.size();
    // Undoes the whole import. The clouds go first, so that no cloud object still holds a file
    // when it is removed; names already in the caller's list stay, and those added here are cut
    // off.
    const auto fail = [&] {
        drop_store();
        clouds.clear();
        RemoveFiles(made);
        cl3_names.resize(listed);
        return false;
    };
    int m = 1;
    for (std::uint64_t u = 0; u < N; ++u) {
        // Cancelling is looked at once in 100 rows, the first included.
        if (u % 100 == 0) {
            if (Cancelled(progress))
                return fail();
            if (progress != nullptr)
                progress->SetPos(static_cast<int>(std::min<std::uint64_t>(u, INT32_MAX)));
        }
        CXYZ row;
        if (!dxf.GetStorePoint(u, row))
            continue;
        LayerCloud* target = nullptr;
        for (LayerCloud& c : clouds) {
            if (SameName(c.layer.name, row.layer)) {
                target = &c;
                break;
            }
        }
        if (target == nullptr) {
            // A number is taken only when none of the four file names exists, so a new cloud never
            // lands among the files of an older set. m is not moved on after use: the file just
            // created makes the next layer's search pass it. With set 1 on disk, the first layer
            // gets 2, and the second finds 2 taken and gets 3.
            for (;; ++m) {
                if (!platform::PathExists(MakeCl3FileName(base_path, m)) &&
                    !platform::PathExists(MakeIJFileName(base_path, m)) &&
                    !platform::PathExists(MakeIXFileName(base_path, m)) &&
                    !platform::PathExists(MakeAlgFileName(base_path, m))) {
                    break;
                }
            }
            const std::string cl3 = MakeCl3FileName(base_path, m);
            clouds.emplace_back();
            target = &clouds.back();
            CPtCldEx& cloud = *target->cloud;
            if (!cloud.m_file.Create(cl3)) {
                clouds.pop_back();
                return fail();
            }
            // Listed before the header and block are written, so a failure there removes the file
            // too.
            made.push_back(cl3);
            CL3_HEADER header;
            header.block_count = 1;
            if (!cloud.m_file.WriteHeader(&header) || !cloud.AddBlock(kGrowth))
                return fail();
            target->layer.name = row.layer;
            // Stands when the drawing's layer table has no entry of this name.
            target->layer.colour = 0;
            for (const CLayer& layer : dxf.layers) {
                if (SameName(layer.name, row.layer)) {
                    target->layer = layer;
                    break;
                }
            }
            target->capacity = kGrowth;
            cl3_names.push_back(cl3);
        }
        PTCLD_POINT point;
        point.x = row.x;
        point.y = row.y;
        point.z = row.z;
        point.intensity = 0;
        point.SetColor(GetPaletteColor(static_cast<unsigned>(target->layer.colour)));
        if (!IsValidCloudPoint(&point))
            continue;
        CPtCldEx& cloud = *target->cloud;
        // The block is full: the file is lengthened before the count is raised. A layer of 25000
        // points goes through capacities 10000, 20000 and 30000, and is cut back to 25000 at the
        // end.
        if (target->written == target->capacity) {
            target->capacity += kGrowth;
            if (!cloud.m_file.EnsureLength(cloud.m_blocks[0].offset, target->capacity))
                return fail();
            cloud.m_blocks[0].count = target->capacity;
        }
        if (!cloud.WritePointAt(0, target->written, point, 0))
            return fail();
        ++target->written;
    }
    drop_store();
    for (LayerCloud& c : clouds) {
        CPtCldEx& cloud = *c.cloud;
        CL3_HEADER header;
        header.block_count = 1;
        // A failure here removes the clouds already closed as well, as the import is all or
        // nothing.
        if (!cloud.m_file.EnsureLength(cloud.m_blocks[0].offset, c.written) ||
            !cloud.m_file.WriteHeader(&header)) {
            return fail();
        }
        cloud.Close();
    }
    return true;
}
