// The steps that the grid imports (scan files, PTX) share: a point into a cell of the
// single block, and the closing of the block.
#include <algorithm>

#include "pointcloud/cloud.h"

bool CPtCldEx::StoreGridPoint(const PTCLD_POINT& p, std::int32_t row, std::int32_t column,
                              std::uint32_t& written, CXYZ0& max, CXYZ0& min) {
    if (m_blocks.empty() || written >= m_blocks[0].count)
        return false;
    if (!m_ijFile.SetCell(0, row, column, static_cast<std::int32_t>(written + 1), 0) ||
        !WritePointAt(0, written, p, 0)) {
        return false;
    }
    max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    WidenIntensity(p.intensity);
    ++written;
    return true;
}

bool CPtCldEx::FinishGridImport(CL3_HEADER& header, std::uint32_t written, const CXYZ0& max,
                                const CXYZ0& min) {
    if (m_blocks.empty() || !m_file.EnsureLength(m_blocks[0].offset, written))
        return false;
    header.block_count = 1;
    if (!m_file.WriteHeader(&header))
        return false;
    m_file.Close();
    CPtCldBlock& block = m_blocks[0];
    block.count = written;
    block.valid = static_cast<std::int32_t>(written);
    if (written > 0) {
        block.max = max;
        block.min = min;
    } else {
        // An empty scan keeps no corner at infinity in its .alg file.
        block.max.Set(0, 0, 0);
        block.min.Set(0, 0, 0);
        m_alignment.max_intensity = 0;
        m_alignment.min_intensity = 0;
    }
    PTCLD_IJ_BLOCK record;
    if (!m_ijFile.ReadBlockRecord(0, record))
        return false;
    record.valid = static_cast<std::int32_t>(written);
    if (!m_ijFile.WriteBlockRecord(0, record))
        return false;
    return WriteAlgFile(m_algPath);
}
