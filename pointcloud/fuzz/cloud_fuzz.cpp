// Feeds arbitrary file sets to the cloud object: the input is a .cl3 file, a .ij file and
// an .alg file (cut at the first two occurrences of "\n--\n"). The cloud opens them, walks
// every access mode at two display steps, selects, flags, counts, and reorganises a
// single block into a scratch folder, as the imports and the views do.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/temp.h"
#include "pointcloud/cloud.h"
#include "tests/support/fuzz_support.h"

namespace {

std::string_view Cut(std::string_view& rest) {
    constexpr std::string_view kMark = "\n--\n";
    const std::size_t at = rest.find(kMark);
    const std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + kMark.size());
    return part;
}

std::string Write(std::string_view bytes, const char* name) {
    return fuzzsupport::AsFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string cl3 = Write(Cut(rest), "in.cl3");
    const std::string ij = Write(Cut(rest), "in.ij");
    const std::string alg = Write(rest, "in.alg");
    double sum = 0;
    {
        CPtCldEx cloud;
        if (!cloud.Open(cl3, ij, {}, alg))
            return 0;
        cloud.SetClipBox(CXYZ0(1, 1, 1), CXYZ0(-1, -1, -1));
        for (int step : {1, 3}) {
            cloud.SetDisplayStep(step);
            for (int mode = 0; mode <= 4; ++mode) {
                cloud.SetAccessMode(mode);
                cloud.SetClipTest(mode == 4);
                for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(mode & 1); p != nullptr;
                     p = cloud.GetNextCloudPoint(mode & 1)) {
                    sum += p->x;
                    std::uint32_t b = 0;
                    std::int32_t index = 0;
                    if (cloud.GetCurrentPointIndex(b, index))
                        sum += index;
                }
                sum += static_cast<double>(cloud.GetPointCount(UINT32_MAX));
            }
        }
        cloud.SelectAll(UINT32_MAX);
        cloud.FlagAll(0);
        sum += static_cast<double>(cloud.GetSelectedCount(UINT32_MAX) +
                                   cloud.GetFlaggedCount(UINT32_MAX));
        std::int32_t rows = 0;
        std::int32_t columns = 0;
        cloud.GetGridSize(rows, columns);
        if (rows > 0 && columns > 0) {
            const PTCLD_POINT* p = cloud.GetPointAtGrid(rows - 1, columns - 1);
            if (p != nullptr)
                sum += p->z;
        }
        sum += cloud.GetMaxCorner().x + cloud.GetMinCorner().y;
    }
    std::string ix;
    std::string alg_path = alg;
    CPtCldEx split;
    split.OpenAndSplitBlocks(fuzzsupport::Folder(), cl3, ij, ix, alg_path, true);
    return sum == 42.5 ? 0 : 0;
}
