#include "core/tin/xyz_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/geometry/tolerance.h"
#include "platform/base/temp.h"

static_assert(sizeof(CXYZTin) == CXYZSearch::kRowBytes, "a stored vertex is one CXYZTin");

namespace {

bool WithinEpsilon(double v, double a) {
    return IsGreaterEqualTol(v, a, DBL_EPSILON) && IsLessEqualTol(v, a, DBL_EPSILON);
}

}  // namespace

bool CXYZSearch::LengthArray::SetSize(int size, int growBy) {
    if (size < 0)
        return false;
    try {
        items_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (count_ > size)
        count_ = size;
    growBy_ = growBy;
    return true;
}

bool CXYZSearch::LengthArray::InsertAt(int i, const LengthIx& value) {
    if (i < 0)
        return false;
    try {
        if (count_ >= GetSize()) {
            const int step = growBy_ > 0 ? growBy_ : 1;
            items_.resize(static_cast<size_t>(GetSize()) + static_cast<size_t>(step));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (i >= count_) {
        items_[static_cast<size_t>(count_)] = value;
    } else {
        std::memmove(&items_[static_cast<size_t>(i) + 1], &items_[static_cast<size_t>(i)],
                     static_cast<size_t>(count_ - i) * sizeof(LengthIx));
        items_[static_cast<size_t>(i)] = value;
    }
    ++count_;
    return true;
}

CXYZSearch::CXYZSearch() {
    file_.SetLayout(0, kRowBytes, 0);
}

CXYZSearch::~CXYZSearch() {
    lists_.clear();
    lengths_.RemoveAll();
    CloseFile();
}

CXYZSearch& CXYZSearch::operator=(const CXYZSearch& other) {
    if (this == &other)
        return *this;
    points_ = other.points_;
    lists_.clear();
    lists_.resize(other.lists_.size());
    for (size_t v = 0; v < other.lists_.size(); ++v) {
        if (other.lists_[v])
            lists_[v] = std::make_unique<std::vector<int>>(*other.lists_[v]);
    }
    lengths_ = other.lengths_;
    growth_ = other.growth_;
    stored_ = other.stored_;
    capacity_ = other.capacity_;
    return *this;
}

void CXYZSearch::Reset() {
    stored_ = 0;
    capacity_ = 0;
    lists_.clear();
    lengths_.RemoveAll();
    growth_ = kDefaultGrowth;
}

void CXYZSearch::SetGrowth(int n) {
    if (n >= 0)
        growth_ = n;
}

bool CXYZSearch::OpenFile(const std::string& path, int64_t capacity) {
    if (capacity < 0 || path.empty())
        return false;
    if (!file_.CreateFile(path, static_cast<uint64_t>(capacity) * kRowBytes) || !file_.IsMapped())
        return false;
    capacity_ = capacity;
    return true;
}

void CXYZSearch::CloseFile() {
    // The file object keeps its path after closing; deleting twice could remove a newer
    // file that took the same name.
    if (file_.IsOpen())
        file_.CloseAndDelete();
}

int CXYZSearch::GetNextIndex() const {
    return PointCount() + static_cast<int>(stored_);
}

bool CXYZSearch::LoadStored(int index, CXYZTin& out) const {
    const int64_t row = static_cast<int64_t>(index) - PointCount();
    if (row < 0 || row >= stored_)
        return false;
    const uint8_t* p = file_.GetRowPtr(static_cast<uint64_t>(row));
    if (!p)
        return false;
    std::memcpy(static_cast<void*>(&out), p, kRowBytes);
    return true;
}

int CXYZSearch::FindOrAdd(double x, double y, double z) {
    return FindOrAdd(CXYZTin(x, y, z));
}

int CXYZSearch::FindOrAdd(const CXYZTin& p) {
    try {
        const int result = GetNextIndex();
        int position = 0;
        double length = 0.0;
        if (stored_ > 0) {
            CXYZTin first;
            if (!LoadStored(lengths_[0].index, first))
                return -1;
            length = p.Distance(first);
            const int k = FindLowerBound(length);
            if (k >= 0) {
                int j = k;
                for (; j < lengths_.GetCount() && WithinEpsilon(lengths_[j].length, length); ++j) {
                    CXYZTin q;
                    if (!LoadStored(lengths_[j].index, q))
                        return -1;
                    if (WithinEpsilon(q.x, p.x) && WithinEpsilon(q.y, p.y) &&
                        WithinEpsilon(q.z, p.z))
                        return lengths_[j].index;
                }
                position = j;
            } else {
                position = lengths_.GetCount();
            }
        } else {
            if (!lengths_.SetSize(growth_, growth_ / 4))
                return -1;
            SetTriangleListCount(kDefaultGrowth);
        }
        // The row is written before the distance is entered, so a failure leaves the
        // index as it was.
        if (stored_ >= capacity_) {
            const int64_t grown = stored_ + kDefaultGrowth;
            if (!file_.SetPlaneRows(static_cast<uint64_t>(grown), 0))
                return -1;
            capacity_ = grown;
            SetTriangleListCount(static_cast<int>(grown));
        }
        if (!file_.WriteRow(static_cast<uint64_t>(stored_), &p))
            return -1;
        if (!lengths_.InsertAt(position, {length, result}))
            return -1;
        ++stored_;
        return result;
    } catch (const std::exception&) {
        return -1;
    }
}

void CXYZSearch::SetTriangleListCount(int n) {
    if (n >= 0)
        lists_.resize(static_cast<size_t>(n));
}

bool CXYZSearch::AddToTriangleList(int v, int t) {
    if (v < 0 || static_cast<size_t>(v) >= lists_.size())
        return false;
    auto& slot = lists_[static_cast<size_t>(v)];
    if (!slot)
        slot = std::make_unique<std::vector<int>>();
    slot->push_back(t);
    return true;
}

bool CXYZSearch::AppendStoredPoints() {
    if (!points_)
        return false;
    const int base = points_->GetSize();
    if (!points_->SetSize(base + static_cast<int>(stored_)))
        return false;
    for (int64_t r = 0; r < stored_; ++r) {
        const uint8_t* p = file_.GetRowPtr(static_cast<uint64_t>(r));
        if (!p)
            return false;
        std::memcpy(static_cast<void*>(&(*points_)[base + static_cast<int>(r)]), p, kRowBytes);
    }
    return true;
}

bool CXYZSearch::Flush() {
    const bool ok = AppendStoredPoints();
    CloseFile();
    stored_ = 0;
    capacity_ = 0;
    return ok;
}

int CXYZSearch::FindLowerBound(double x) const {
    const int n = lengths_.GetCount();
    if (n < 1)
        return -2;
    const double e = DBL_EPSILON;
    if (IsLessThanTol(lengths_[n - 1].length, x, e))
        return -1;
    if (lengths_[0].length > x + e)
        return 0;
    int lo = 0, hi = n - 1, mid = hi / 2;
    while (mid != 0) {
        if (IsLessThanTol(lengths_[mid].length, x, e))
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
        if (mid == lo)
            break;
    }
    if (IsLessThanTol(lengths_[mid].length, x, e) && IsGreaterEqualTol(lengths_[hi].length, x, e))
        return hi;
    if (IsGreaterEqualTol(lengths_[mid].length, x, e))
        return lo;
    return -1;
}

std::string MakeSearchIndexFileName() {
    const std::string base = platform::GetTempPath();
    if (base.empty())
        return {};
    const std::string folder = base + "kestra/";
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return platform::GetTempFileName(folder, "TIN", 0);
}
