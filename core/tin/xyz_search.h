// Coordinate search index of a TIN: vertices taken in by the million (faces of a DXF
// import repeat every shared corner) are merged with exact duplicates. New vertices go to
// a temporary file of 40-byte rows; a hash of their coordinates on a fine lattice finds a
// duplicate in constant time whatever the order of arrival; a list of triangles per
// vertex lets the neighbours be linked afterwards without a quadratic search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "core/tin/tin_array.h"
#include "image/raster/mapped_image_file.h"

class CXYZSearch {
public:
    // The per-vertex triangle lists: a slot array of a logical size whose storage reaches only
    // as far as the highest slot listed, so a TIN of a few faces holds no 1.3 million empty
    // slots to be zeroed at its first vertex and walked again when it goes.
    class TriangleSlots {
    public:
        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        // The list of slot v, null where nothing was listed.
        const std::unique_ptr<std::vector<int>>& operator[](size_t v) const;
        // Slots past n are dropped; new slots are empty.
        void resize(size_t n);
        void clear();
        // The list of slot v, made empty where there was none; v < size().
        std::vector<int>& ListAt(size_t v);
        TriangleSlots& operator=(const TriangleSlots& other);

    private:
        size_t size_ = 0;
        std::vector<std::unique_ptr<std::vector<int>>> used_;  // slots up to the last listed
    };

    static constexpr int kDefaultGrowth = 1300000;  // vertices per growth of file and arrays
    static constexpr size_t kRowBytes = 40;         // one stored CXYZTin

    CXYZSearch();
    virtual ~CXYZSearch();
    // Copies the points pointer, the triangle lists, the lookup with its growth and the
    // counts; the file stays with the index copied from.
    CXYZSearch& operator=(const CXYZSearch& other);
    CXYZSearch(const CXYZSearch&) = delete;

    void SetPoints(TinArray<CXYZTin>* points) { points_ = points; }

    // Back to empty: no stored vertex, no triangle list, growth 1,300,000. The file stays.
    void Reset();
    // Vertices the lookup makes room for at once; negative values are ignored.
    void SetGrowth(int n);
    // Rows by which the file and the triangle slots grow when full (1,300,000 unless set;
    // values below 1 are ignored). Reset keeps it.
    void SetFileGrowth(int n);
    int GetFileGrowth() const { return fileGrowth_; }
    // Creates the vertex file at path for capacity vertices; false when it cannot be made.
    bool OpenFile(const std::string& path, int64_t capacity);
    // Closes the vertex file and deletes it.
    void CloseFile();
    bool IsFileOpen() const { return file_.IsMapped(); }

    // The point index of a stored vertex equal to P (x, y and z each within DBL_EPSILON,
    // and its distance from the first stored vertex within DBL_EPSILON of P's), else the
    // index the vertex receives when stored now. -1 when it cannot be stored.
    int FindOrAdd(double x, double y, double z);
    int FindOrAdd(const CXYZTin& p);
    // The TIN's point count plus the stored count: the index of the next stored vertex.
    int GetNextIndex() const;

    // Resizes the slot array of per-vertex triangle lists; new slots are empty.
    void SetTriangleListCount(int n);
    // Lists triangle t under vertex v; false when v lies outside the slot array.
    bool AddToTriangleList(int v, int t);
    // Slot v lists the triangles with corner v; null where nothing was listed.
    const TriangleSlots& GetTriangleLists() const { return lists_; }

    // Appends the stored vertices to the TIN's points, then closes and deletes the file.
    bool Flush();
    // Grows the TIN's points by the stored count and copies the stored vertices in order.
    bool AppendStoredPoints();

    int64_t GetStoredCount() const { return stored_; }
    int64_t GetCapacity() const { return capacity_; }
    int GetGrowth() const { return growth_; }

private:
    // The coordinates of a stored vertex, kept in memory for the comparisons, so that a
    // lookup never touches the file; the file holds the whole rows until the flush.
    struct Stored {
        double x, y, z;
    };

    int PointCount() const { return points_ ? points_->GetSize() : 0; }
    // Hash bucket of the lattice cell (cx, cy, cz) of the coordinates scaled by kCell.
    size_t Bucket(double cx, double cy, double cz) const;
    // Rebuilds the buckets for at least n vertices.
    void Rehash(size_t n);
    bool Matches(const Stored& q, const CXYZTin& p, double length) const;

    TinArray<CXYZTin>* points_ = nullptr;
    TriangleSlots lists_;
    std::vector<Stored> coords_;  // per stored row
    std::vector<int32_t> next_;   // per stored row: the next row of its bucket, -1
    std::vector<int32_t> heads_;  // first row of each bucket, -1; a power of two long
    int growth_ = kDefaultGrowth;
    int fileGrowth_ = kDefaultGrowth;
    int64_t stored_ = 0;
    int64_t capacity_ = 0;
    mutable CMappedImageFile file_;  // one plane of 40-byte rows at offset 0
};

// A new empty file for a search index in a private folder of this user; "" when none can
// be made.
std::string MakeSearchIndexFileName();
