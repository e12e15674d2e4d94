// The steps that the grid imports (scan files, PTX) share: a point into a cell of the
// single block, and the closing of the block.
#include <algorithm>

#include "pointcloud/cloud.h"
#include "pointcloud/import_support.h"

bool CPtCldEx::StoreGridPoint(const PTCLD_POINT& p, std::int32_t& cell, std::uint32_t& written,
                              ptcld_import::PointRun& run, CXYZ0& max, CXYZ0& min) {
    if (m_blocks.empty() || written >= m_blocks[0].count || !run.Add(p))
        return false;
    cell = static_cast<std::int32_t>(written + 1);
    max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    WidenIntensity(p.intensity);
    ++written;
    return true;
}

bool CPtCldEx::WriteGridRow(std::int32_t row, const std::vector<std::int32_t>& cells) {
    const std::uint64_t bs = static_cast<std::uint64_t>(std::max(1, m_ijFile.header().block_size));
    return m_ijFile.WriteCells(0, std::uint64_t(row) * bs, cells.data(), cells.size(), 0);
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
