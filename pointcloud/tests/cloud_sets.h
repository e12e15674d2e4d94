// Small point-cloud file sets written straight through the file classes, for the tests of
// the cloud object: a grid set (.cl3 + .ij) and a random set (.cl3 only).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pointcloud/cl3_file.h"
#include "pointcloud/ij_file.h"

namespace cloudtest {

// The point of grid cell (row, column): x = column, y = row, z = row + column / 1000.
inline PTCLD_POINT GridPoint(std::int32_t row, std::int32_t column) {
    PTCLD_POINT p;
    p.x = column;
    p.y = row;
    p.z = row + column / 1000.0;
    p.intensity = static_cast<float>(1 + (row * 7 + column) % 50);
    return p;
}

inline PTCLD_POINT ListPoint(std::uint64_t n) {
    PTCLD_POINT p;
    p.x = static_cast<double>(n);
    p.y = -static_cast<double>(n) * 0.5;
    p.z = 2.0;
    p.intensity = static_cast<float>(n % 100 + 1);
    return p;
}

// A grid of rows x columns in blocks of bs x bs (row-major block order); a cell holds a
// point when has_point says so, numbered 1, 2, ... in row-major order within its block.
// Records carry colour unless color is 0.
inline bool WriteGridSet(const std::string& cl3_path, const std::string& ij_path, std::int32_t rows,
                         std::int32_t columns, std::int32_t bs,
                         const std::function<bool(std::int32_t, std::int32_t)>& has_point,
                         std::uint8_t color = 1) {
    CPtCldFile cl3;
    CPtCldIJFile ij;
    if (!cl3.Create(cl3_path) || !ij.Create(ij_path))
        return false;
    const std::int32_t block_rows = (rows + bs - 1) / bs;
    const std::int32_t block_columns = (columns + bs - 1) / bs;
    CL3_HEADER header;
    header.block_count = block_rows * block_columns;
    header.color = color;
    if (!cl3.WriteHeader(&header))
        return false;
    PTCLD_IJ_HEADER ij_header = ij.header();
    ij_header.block_count = header.block_count;
    ij_header.rows = rows;
    ij_header.columns = columns;
    ij_header.block_size = bs;
    if (!ij.Resize(&ij_header))
        return false;
    std::int32_t a = 0;
    for (std::int32_t I = 0; I < block_rows; ++I) {
        for (std::int32_t J = 0; J < block_columns; ++J, ++a) {
            std::vector<PTCLD_POINT> points;
            for (std::int32_t r = 0; r < bs; ++r) {
                for (std::int32_t c = 0; c < bs; ++c) {
                    const std::int32_t gr = I * bs + r;
                    const std::int32_t gc = J * bs + c;
                    std::int32_t value = 0;
                    if (gr < rows && gc < columns && has_point(gr, gc)) {
                        points.push_back(GridPoint(gr, gc));
                        value = static_cast<std::int32_t>(points.size());
                    }
                    if (!ij.SetCell(a, r, c, value, 0))
                        return false;
                }
            }
            const std::uint64_t offset = cl3.GetLength();
            const auto n = static_cast<std::uint32_t>(points.size());
            if (!cl3.GrowForBlock(n) || !cl3.WriteBlockCount(offset, n))
                return false;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!cl3.WritePoint(offset, i, points[i], 0))
                    return false;
            }
            if (!ij.WriteBlockRecord(a, PTCLD_IJ_BLOCK{I, J, static_cast<std::int32_t>(n)}))
                return false;
        }
    }
    return true;
}

// A random set: one block per count, point n of the whole set is ListPoint(n). Records carry
// colour unless color is 0.
inline bool WriteRandomSet(const std::string& cl3_path, const std::vector<std::uint32_t>& counts,
                           std::uint8_t color = 1) {
    CPtCldFile cl3;
    if (!cl3.Create(cl3_path))
        return false;
    CL3_HEADER header;
    header.color = color;
    header.block_count = static_cast<std::int32_t>(counts.size());
    if (!cl3.WriteHeader(&header))
        return false;
    std::uint64_t n = 0;
    for (std::uint32_t count : counts) {
        const std::uint64_t offset = cl3.GetLength();
        if (!cl3.GrowForBlock(count) || !cl3.WriteBlockCount(offset, count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i, ++n) {
            if (!cl3.WritePoint(offset, i, ListPoint(n), 0))
                return false;
        }
    }
    return true;
}

// A one-block cloud of the points' x, y and z in their order (any type with x, y, z). A
// writer's failure fails the calling test.
template <typename Points>
void WriteOneBlockCloud(const std::string& path, const Points& points) {
    CPtCldFile file;
    ASSERT_TRUE(file.Create(path));
    CL3_HEADER header;
    header.block_count = 1;
    ASSERT_TRUE(file.WriteHeader(&header));
    const std::uint64_t offset = file.GetLength();
    const auto count = static_cast<std::uint32_t>(points.size());
    ASSERT_TRUE(file.GrowForBlock(count));
    ASSERT_TRUE(file.WriteBlockCount(offset, count));
    for (std::uint32_t i = 0; i < count; ++i) {
        PTCLD_POINT p;
        p.x = points[i].x, p.y = points[i].y, p.z = points[i].z;
        ASSERT_TRUE(file.WritePoint(offset, i, p, 0));
    }
    file.Close();
}

}  // namespace cloudtest
