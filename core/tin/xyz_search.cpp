/*
 * Gives each distinct vertex one index while a TIN is being built, holding the full vertices in a
 * mapped file and only their coordinates in memory. FindOrAdd looks a point up through a hash of
 * lattice cells (heads_ starts a chain, next_ continues it, both by row number) and appends a row
 * when nothing matches. OpenFile has to come first, and Flush ends the work by copying the rows
 * behind the TIN's points and deleting the file. coords_ and next_ run parallel to the stored
 * rows, and the triangle lists outlive the flush.
 */
#include "core/tin/xyz_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/geometry/tolerance.h"
#include "platform/base/temp.h"

// Rows are written straight from a CXYZTin and copied back byte for byte, so the two sizes must
// agree.
static_assert(sizeof(CXYZTin) == CXYZSearch::kRowBytes, "a stored vertex is one CXYZTin");

namespace {

bool WithinEpsilon(double v, double a) {
    return IsGreaterEqualTol(v, a, DBL_EPSILON) && IsLessEqualTol(v, a, DBL_EPSILON);
}

// Coordinates are hashed by their cell on a lattice of 2^-20 ground units: fine enough
// that cells rarely hold two vertices, coarse enough that a vertex and the values within
// DBL_EPSILON of it share a cell or lie in the next one. Scaling by a power of two is
// exact, so the cell of a value is found without rounding.
constexpr double kCellScale = 1048576.0;

double CellOf(double v) {
    return std::floor(v * kCellScale) + 0.0;  // + 0.0: one cell for -0 and +0
}

// Spreads the bits of a cell number over the whole word. Bucket keeps only the low bits, and in a
// double holding a modest whole number those are mostly zero, so unmixed cells would crowd into
// few buckets.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

// A vertex past the slots in use gets a shared null pointer, so callers must test the pointer
// before reading a list.
const std::unique_ptr<std::vector<int>>& CXYZSearch::TriangleSlots::operator[](size_t v) const {
    static const std::unique_ptr<std::vector<int>> none;
    return v < used_.size() ? used_[v] : none;
}

// Growing only records the count; slots are created by ListAt. A count of 1000000 with one list at
// vertex 5 costs six slots. Shrinking does drop the lists beyond the new end.
void CXYZSearch::TriangleSlots::resize(size_t n) {
    size_ = n;
    if (used_.size() > n)
        used_.resize(n);
}

void CXYZSearch::TriangleSlots::clear() {
    size_ = 0;
    used_.clear();
}

// Enlarging used_ may move the slots, so a reference obtained from operator[] does not survive
// this call, while the lists themselves stay where they are. The index is not checked against
// size_ here; AddToTriangleList does that.
std::vector<int>& CXYZSearch::TriangleSlots::ListAt(size_t v) {
    if (v >= used_.size())
        used_.resize(v + 1);
    auto& slot = used_[v];
    if (!slot)
        slot = std::make_unique<std::vector<int>>();
    return *slot;
}

CXYZSearch::TriangleSlots& CXYZSearch::TriangleSlots::operator=(const TriangleSlots& other) {
    if (this == &other)
        return *this;
    size_ = other.size_;
    used_.clear();
    used_.resize(other.used_.size());
    for (size_t v = 0; v < other.used_.size(); ++v)
        if (other.used_[v])
            used_[v] = std::make_unique<std::vector<int>>(*other.used_[v]);
    return *this;
}

CXYZSearch::CXYZSearch() {
    file_.SetLayout(0, kRowBytes, 0);
}

CXYZSearch::~CXYZSearch() {
    lists_.clear();
    CloseFile();
}

CXYZSearch& CXYZSearch::operator=(const CXYZSearch& other) {
    if (this == &other)
        return *this;
    points_ = other.points_;
    lists_ = other.lists_;
    coords_ = other.coords_;
    next_ = other.next_;
    heads_ = other.heads_;
    growth_ = other.growth_;
    fileGrowth_ = other.fileGrowth_;
    stored_ = other.stored_;
    capacity_ = other.capacity_;
    return *this;
}

void CXYZSearch::Reset() {
    stored_ = 0;
    capacity_ = 0;
    lists_.clear();
    // Swapping with an empty vector gives the memory back, which clear() would not. The file is
    // left open, and with capacity_ at 0 the next new vertex sets its length anew.
    std::vector<Stored>().swap(coords_);
    std::vector<int32_t>().swap(next_);
    std::vector<int32_t>().swap(heads_);
    growth_ = kDefaultGrowth;
}

void CXYZSearch::SetGrowth(int n) {
    if (n >= 0)
        growth_ = n;
}

// At least 1, since FindOrAdd must gain room for the row it is about to write.
void CXYZSearch::SetFileGrowth(int n) {
    if (n >= 1)
        fileGrowth_ = n;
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
    // With 100 points in the TIN and 5 rows stored, the next vertex is 105. AppendStoredPoints
    // puts row r at the old size plus r, so indices already handed out hold only if the point
    // count stays unchanged until the flush.
    return PointCount() + static_cast<int>(stored_);
}

size_t CXYZSearch::Bucket(double cx, double cy, double cz) const {
    uint64_t h = Mix(std::bit_cast<uint64_t>(cx));
    h = Mix(h ^ std::bit_cast<uint64_t>(cy));
    h = Mix(h ^ std::bit_cast<uint64_t>(cz));
    // The mask replaces a modulo because Rehash keeps the size a power of two. heads_ must not be
    // empty here.
    return static_cast<size_t>(h) & (heads_.size() - 1);
}

void CXYZSearch::Rehash(size_t n) {
    size_t size = std::max<size_t>(heads_.size(), 1024);
    // At least two heads per vertex keep chains short: 513 vertices need 1026, so 1024 doubles to
    // 2048. All chains are rebuilt, because a vertex's bucket depends on the table size.
    while (size < 2 * n)
        size *= 2;
    heads_.assign(size, -1);
    for (size_t r = 0; r < coords_.size(); ++r) {
        const Stored& q = coords_[r];
        int32_t& head = heads_[Bucket(CellOf(q.x), CellOf(q.y), CellOf(q.z))];
        next_[r] = head;
        head = static_cast<int32_t>(r);
    }
}

bool CXYZSearch::Matches(const Stored& q, const CXYZTin& p, double length) const {
    if (!WithinEpsilon(q.x, p.x) || !WithinEpsilon(q.y, p.y) || !WithinEpsilon(q.z, p.z))
        return false;
    // Equal vertices are those the distance from the first stored vertex cannot tell
    // apart either.
    const Stored& f = coords_.front();
    return WithinEpsilon(CXYZ0(q.x, q.y, q.z).Distance(CXYZ0(f.x, f.y, f.z)), length);
}

int CXYZSearch::FindOrAdd(double x, double y, double z) {
    return FindOrAdd(CXYZTin(x, y, z));
}

int CXYZSearch::FindOrAdd(const CXYZTin& p) {
    try {
        if (!file_.IsMapped())
            return -1;
        const int result = GetNextIndex();
        if (stored_ > 0) {
            const Stored& f = coords_.front();
            const double length = CXYZ0(p).Distance(CXYZ0(f.x, f.y, f.z));
            // Values within DBL_EPSILON of a coordinate lie in its cell or the next.
            double cells[3][2];
            int counts[3];
            const double v[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                // At 0.3 both values fall in cell 314572 and one cell is searched; 0.5 lies on a
                // cell border, so 524287 and 524288 both are. At 1000 adding DBL_EPSILON changes
                // nothing, which again leaves one cell. The three axes together give 1 to 8
                // buckets.
                cells[a][0] = CellOf(v[a] - DBL_EPSILON);
                cells[a][1] = CellOf(v[a] + DBL_EPSILON);
                counts[a] = cells[a][1] != cells[a][0] ? 2 : 1;
            }
            // Of several matches, the one nearest the first stored vertex, then the
            // earliest.
            int best = -1;
            double bestLength = 0.0;
            for (int i = 0; i < counts[0]; ++i)
                for (int j = 0; j < counts[1]; ++j)
                    for (int k = 0; k < counts[2]; ++k) {
                        const size_t b = Bucket(cells[0][i], cells[1][j], cells[2][k]);
                        // A chain can also hold vertices of other cells that share the bucket,
                        // hence the full comparison. Two cells may share a bucket too; meeting a
                        // row twice does not change the choice.
                        for (int32_t r = heads_[b]; r >= 0; r = next_[static_cast<size_t>(r)]) {
                            const Stored& q = coords_[static_cast<size_t>(r)];
                            if (!Matches(q, p, length))
                                continue;
                            const double l = CXYZ0(q.x, q.y, q.z).Distance(CXYZ0(f.x, f.y, f.z));
                            if (best < 0 || l < bestLength || (l == bestLength && r < best))
                                best = r, bestLength = l;
                        }
                    }
            if (best >= 0)
                return PointCount() + best;
        } else {
            coords_.reserve(static_cast<size_t>(std::max(growth_, 1)));
            next_.reserve(static_cast<size_t>(std::max(growth_, 1)));
            SetTriangleListCount(fileGrowth_);
        }
        // The row is written before the vertex is entered, so a failure leaves the index
        // as it was.
        if (stored_ >= capacity_) {
            // With 1000 rows full and a growth of 500, the file goes to 1500 rows. capacity_
            // follows only after the file has grown, so a failure leaves it true to the file.
            const int64_t grown = stored_ + fileGrowth_;
            if (!file_.SetPlaneRows(static_cast<uint64_t>(grown), 0))
                return -1;
            capacity_ = grown;
            SetTriangleListCount(static_cast<int>(grown));
        }
        if (!file_.WriteRow(static_cast<uint64_t>(stored_), &p))
            return -1;
        coords_.push_back({p.x, p.y, p.z});
        next_.push_back(-1);
        // The new vertex is already in coords_, so Rehash links it along with the others;
        // otherwise it goes to the front of its chain. The first vertex always takes the Rehash
        // branch, which creates the table.
        if (coords_.size() * 2 > heads_.size()) {
            Rehash(coords_.size());
        } else {
            int32_t& head = heads_[Bucket(CellOf(p.x), CellOf(p.y), CellOf(p.z))];
            next_.back() = head;
            head = static_cast<int32_t>(coords_.size() - 1);
        }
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
    // Repeats are not filtered: adding the same triangle twice lists it twice.
    lists_.ListAt(static_cast<size_t>(v)).push_back(t);
    return true;
}

bool CXYZSearch::AppendStoredPoints() {
    if (!points_)
        return false;
    // Taken before the array grows, as it is where row 0 goes.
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
    // The copy has to precede CloseFile, which deletes the rows. The index is emptied even when
    // the copy fails, so a false result cannot be retried, and another OpenFile is needed before
    // more vertices are added.
    const bool ok = AppendStoredPoints();
    CloseFile();
    stored_ = 0;
    capacity_ = 0;
    std::vector<Stored>().swap(coords_);
    std::vector<int32_t>().swap(next_);
    std::vector<int32_t>().swap(heads_);
    return ok;
}

std::string MakeSearchIndexFileName() {
    const std::string base = platform::GetTempPath();
    if (base.empty())
        return {};
    // The folder name is appended directly, so the temp path has to end in a slash.
    const std::string folder = base + "kestra/";
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    // The result of mkdir is ignored because the folder may already exist; this test decides
    // instead. lstat does not follow links, so a symbolic link of that name is refused, as is a
    // folder owned by another user, and the caller gets an empty name.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return platform::GetTempFileName(folder, "TIN", 0);
}
