// Coordinate search index of a TIN: vertices taken in by the million (faces of a DXF
// import repeat every shared corner) are merged with exact duplicates. New vertices go to
// a temporary file of 40-byte rows; a sorted array of distances from the first stored
// vertex finds a duplicate by binary search; a list of triangles per vertex lets the
// neighbours be linked afterwards without a quadratic search.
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
    // A stored vertex's distance from the first stored vertex, and its point index.
    struct LengthIx {
        double length = 0.0;
        int index = 0;
    };

    // Records with a logical count kept apart from the allocated size: inserting at or
    // past the count appends, before it moves the tail up; the storage grows only when
    // the count would pass it. Insertion reports failure instead of raising.
    class LengthArray {
    public:
        int GetCount() const { return count_; }
        int GetSize() const { return static_cast<int>(items_.size()); }
        // Allocates size records and sets the step by which the storage grows later.
        bool SetSize(int size, int growBy);
        bool InsertAt(int i, const LengthIx& value);
        const LengthIx& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
        void RemoveAll() {
            items_.clear();
            count_ = 0;
        }

    private:
        std::vector<LengthIx> items_;
        int count_ = 0;
        int growBy_ = 0;
    };

    static constexpr int kDefaultGrowth = 1300000;  // vertices per growth of file and arrays
    static constexpr size_t kRowBytes = 40;         // one stored CXYZTin

    CXYZSearch();
    virtual ~CXYZSearch();
    // Copies the points pointer, the triangle lists, the distances with their growth and
    // the counts; the file stays with the index copied from.
    CXYZSearch& operator=(const CXYZSearch& other);
    CXYZSearch(const CXYZSearch&) = delete;

    void SetPoints(TinArray<CXYZTin>* points) { points_ = points; }

    // Back to empty: no stored vertex, no triangle list, growth 1,300,000. The file stays.
    void Reset();
    // Growth step of the distance array; negative values are ignored.
    void SetGrowth(int n);
    // Creates the vertex file at path for capacity vertices; false when it cannot be made.
    bool OpenFile(const std::string& path, int64_t capacity);
    // Closes the vertex file and deletes it.
    void CloseFile();
    bool IsFileOpen() const { return file_.IsMapped(); }

    // The point index of a stored vertex equal to P (x, y and z each within DBL_EPSILON),
    // else the index the vertex receives when stored now. -1 when it cannot be stored.
    int FindOrAdd(double x, double y, double z);
    int FindOrAdd(const CXYZTin& p);
    // The TIN's point count plus the stored count: the index of the next stored vertex.
    int GetNextIndex() const;

    // Resizes the slot array of per-vertex triangle lists; new slots are empty.
    void SetTriangleListCount(int n);
    // Lists triangle t under vertex v; false when v lies outside the slot array.
    bool AddToTriangleList(int v, int t);
    // Slot v lists the triangles with corner v; null where nothing was listed.
    const std::vector<std::unique_ptr<std::vector<int>>>& GetTriangleLists() const {
        return lists_;
    }

    // Appends the stored vertices to the TIN's points, then closes and deletes the file.
    bool Flush();
    // Grows the TIN's points by the stored count and copies the stored vertices in order.
    bool AppendStoredPoints();

    // The first logical entry whose length is at least x - DBL_EPSILON; -1 when every
    // length is smaller, -2 when the array is empty.
    int FindLowerBound(double x) const;

    int64_t GetStoredCount() const { return stored_; }
    int64_t GetCapacity() const { return capacity_; }
    int GetGrowth() const { return growth_; }
    const LengthArray& GetLengths() const { return lengths_; }

private:
    int PointCount() const { return points_ ? points_->GetSize() : 0; }
    bool LoadStored(int index, CXYZTin& out) const;

    TinArray<CXYZTin>* points_ = nullptr;
    std::vector<std::unique_ptr<std::vector<int>>> lists_;
    LengthArray lengths_;
    int growth_ = kDefaultGrowth;
    int64_t stored_ = 0;
    int64_t capacity_ = 0;
    mutable CMappedImageFile file_;  // one plane of 40-byte rows at offset 0
};

// A new empty file for a search index in a private folder of this user; "" when none can
// be made.
std::string MakeSearchIndexFileName();
