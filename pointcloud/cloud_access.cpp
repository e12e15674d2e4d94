// The walk over a cloud's points, the selection and clip flags, counts and extents.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "pointcloud/cloud.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kReaderPlane = 0;
constexpr double kClipEpsilon = 2.220446049250313e-16;

// Marks a call of the walk for as long as it runs.
class WalkScope {
public:
    explicit WalkScope(bool& walking) : m_flag(walking), m_was(walking) { m_flag = true; }
    ~WalkScope() { m_flag = m_was; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// A bit outside the set reads as clear: a growing block has no bits yet.
int BitAt(const CPtCldBits& bits, std::uint32_t i) {
    return i < bits.GetCount() && (i >> 5) < bits.WordCount() ? (bits.Word(i >> 5) >> (i & 31)) & 1u
                                                              : 0;
}

// Records without colour read in the default colour, whatever the cloud read before.
void SetRecordColor(PTCLD_POINT& point, const unsigned char* at, std::uint64_t record_size) {
    if (record_size >= kPtCldRecordSizeColor) {
        point.R = at[28];
        point.G = at[29];
        point.B = at[30];
    } else {
        point.SetColor(kPtCldDefaultColor);
    }
}

}  // namespace

// --- geometry of blocks and grid --------------------------------------------------------

std::int32_t CPtCldEx::GetBlockRowCount(std::uint32_t b) const {
    const CPtCldBlock& block = Block(b);
    if (m_layout != 1)
        return 1;
    if (m_rowCountSource == kFixedRows)
        return block.rows;
    if (m_rowCountSource == kRowsFilled)
        return block.rows_filled;
    return 0;
}

std::int32_t CPtCldEx::GetBlockColCount(std::uint32_t b) const {
    const CPtCldBlock& block = Block(b);
    return m_layout == 1 ? block.columns : static_cast<std::int32_t>(block.count);
}

void CPtCldEx::GetGridSize(std::int32_t& rows, std::int32_t& columns) const {
    if (m_layout == 1) {
        rows = m_ijFile.header().rows;
        columns = m_ijFile.header().columns;
    } else {
        rows = static_cast<std::int32_t>(GetTotalPointCount(UINT32_MAX));
        columns = 1;
    }
}

void CPtCldEx::GetBlockGridDims(std::int32_t& block_rows, std::int32_t& block_columns) const {
    if (m_layout == 1) {
        const std::int32_t bs = std::max(1, m_ijFile.header().block_size);
        block_rows =
            static_cast<std::int32_t>((std::int64_t{m_ijFile.header().rows} + bs - 1) / bs);
        block_columns =
            static_cast<std::int32_t>((std::int64_t{m_ijFile.header().columns} + bs - 1) / bs);
    } else {
        block_rows = static_cast<std::int32_t>(m_blocks.size());
        block_columns = 1;
    }
}

void CPtCldEx::GridToBlock(std::int32_t row, std::int32_t column, std::uint32_t& block,
                           std::int32_t& local_row, std::int32_t& local_column) const {
    const std::int32_t bs = std::max(1, m_ijFile.header().block_size);
    std::int32_t block_rows = 0;
    std::int32_t block_columns = 0;
    GetBlockGridDims(block_rows, block_columns);
    // A damaged header can make the product overflow: such a cell lies beyond every block.
    const std::int64_t index = std::int64_t{row / bs} * block_columns + column / bs;
    block = (index < 0 || index > UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(index);
    local_row = row % bs;
    local_column = column % bs;
}

// The members the walk calls at every cell are defined first and inline, so that the walk's
// loop holds them whole.
inline std::int32_t CPtCldEx::CellIndex(const CPtCldBlock& block, std::uint32_t b, std::int32_t row,
                                        std::int32_t column) {
    if (m_layout != 1)
        return column + 1;
    std::int32_t q = 0;
    if (m_walking) {
        if (!m_ijFile.ReadAheadCell(static_cast<std::int32_t>(b), row, column, q))
            return 0;
    } else {
        const std::int32_t* cell = m_ijFile.GetCellToRead(
            static_cast<std::int32_t>(b),
            std::uint64_t(row) * std::uint64_t(m_ijFile.header().block_size) + column,
            kReaderPlane);
        if (cell == nullptr)
            return 0;
        q = *cell;
    }
    // A damaged grid index may name a record of another block or none at all.
    return (q < 0 || static_cast<std::uint32_t>(q) > block.count) ? 0 : q;
}

inline const unsigned char* CPtCldEx::RecordBytes(const CPtCldBlock& block, std::uint64_t i) {
    // The walk reads ahead in runs; other readers map the record where it lies.
    return m_walking ? m_file.ReadAheadPoint(block.offset, i)
                     : m_file.MapPointToRead(block.offset, i, kReaderPlane);
}

namespace {

// A record's coordinates through the alignment matrix M, straight from its bytes.
[[gnu::always_inline]] inline void AlignRecordXyz(const double* M, const unsigned char* at,
                                                  PTCLD_POINT& p) {
    double x = 0;
    double y = 0;
    double z = 0;
    std::memcpy(&x, at, 8);
    std::memcpy(&y, at + 8, 8);
    std::memcpy(&z, at + 16, 8);
    p.x = M[0] * x + M[1] * y + M[2] * z + M[3];
    p.y = M[4] * x + M[5] * y + M[6] * z + M[7];
    p.z = M[8] * x + M[9] * y + M[10] * z + M[11];
}

}  // namespace

inline const PTCLD_POINT* CPtCldEx::AlignRecord(const unsigned char* at) {
    // Straight from the record's bytes: a decoded copy read back at once would wait on its
    // own stores.
    AlignRecordXyz(m_alignment.matrix, at, m_point);
    std::memcpy(&m_point.intensity, at + 24, 4);
    SetRecordColor(m_point, at, m_file.RecordSize());
    return &m_point;
}

inline const PTCLD_POINT* CPtCldEx::CellByMode(const CPtCldBlock& block, std::uint32_t b,
                                               std::int32_t row, std::int32_t column,
                                               std::uint32_t columns, int want) {
    want = want ? 1 : 0;
    const std::uint32_t bit =
        static_cast<std::uint32_t>(row) * columns + static_cast<std::uint32_t>(column);
    // Bits are tested before the point is read: they cost no file access.
    switch (m_accessMode) {
        case 1:
        case 4:
            if (BitAt(block.flags, bit) != want)
                return nullptr;
            break;
        case 2:
            if (BitAt(block.selection, bit) != want)
                return nullptr;
            break;
        default:
            break;
    }
    const std::int32_t q = CellIndex(block, b, row, column);
    if (q == 0)
        return nullptr;
    const unsigned char* at = RecordBytes(block, static_cast<std::uint64_t>(q - 1));
    if (at == nullptr)
        return nullptr;
    const PTCLD_POINT* p = AlignRecord(at);
    if ((m_accessMode == 3 || m_accessMode == 4) && (IsInClipBox(*p) ? 1 : 0) != want)
        return nullptr;
    return p;
}

std::int32_t CPtCldEx::GetPointIndex(std::uint32_t b, std::int32_t row, std::int32_t column) {
    return CellIndex(Block(b), b, row, column);
}

// --- reading points ---------------------------------------------------------------------

void CPtCldEx::SetDisplayStep(std::int32_t n) {
    // The random layout steps n x n records, which must fit the walk's 32-bit positions.
    constexpr std::int32_t kLargestStep = 46340;
    n = std::clamp(n, 1, kLargestStep);
    m_ahead.count = 0;
    m_randomStep = n * n;
    m_gridStep = n;
}

const PTCLD_POINT* CPtCldEx::ApplyAlignment(const PTCLD_POINT* record) {
    if (record == nullptr)
        return nullptr;
    const double* M = m_alignment.matrix;
    const double x = record->x;
    const double y = record->y;
    const double z = record->z;
    m_point.x = M[0] * x + M[1] * y + M[2] * z + M[3];
    m_point.y = M[4] * x + M[5] * y + M[6] * z + M[7];
    m_point.z = M[8] * x + M[9] * y + M[10] * z + M[11];
    m_point.intensity = record->intensity;
    m_point.R = record->R;
    m_point.G = record->G;
    m_point.B = record->B;
    return &m_point;
}

const PTCLD_POINT* CPtCldEx::GetRawPoint(std::uint32_t b, std::uint64_t i) {
    const unsigned char* at = RecordBytes(Block(b), i);
    if (at == nullptr)
        return nullptr;
    m_raw.DecodeFrom(at, m_file.RecordSize());
    SetRecordColor(m_raw, at, m_file.RecordSize());
    return &m_raw;
}

const PTCLD_POINT* CPtCldEx::GetTransformedPoint(std::uint32_t b, std::uint64_t i) {
    const unsigned char* at = RecordBytes(Block(b), i);
    return at == nullptr ? nullptr : AlignRecord(at);
}

const PTCLD_POINT* CPtCldEx::GetPoint(std::uint32_t b, std::int32_t row, std::int32_t column) {
    const std::int32_t q = GetPointIndex(b, row, column);
    return q == 0 ? nullptr : GetTransformedPoint(b, static_cast<std::uint64_t>(q - 1));
}

const PTCLD_POINT* CPtCldEx::GetRawPointAt(std::uint32_t b, std::int32_t row, std::int32_t column) {
    const std::int32_t q = GetPointIndex(b, row, column);
    return q == 0 ? nullptr : GetRawPoint(b, static_cast<std::uint64_t>(q - 1));
}

const PTCLD_POINT* CPtCldEx::GetPointAtGrid(std::int32_t row, std::int32_t column) {
    std::uint32_t b = 0;
    std::int32_t r = 0;
    std::int32_t c = 0;
    if (row < 0 || column < 0)
        return nullptr;
    GridToBlock(row, column, b, r, c);
    // A damaged grid header may name cells beyond the blocks there are: no point there.
    if (b >= m_blocks.size())
        return nullptr;
    return GetPoint(b, r, c);
}

bool CPtCldEx::WritePointAt(std::uint32_t b, std::uint64_t i, const PTCLD_POINT& record,
                            int plane) {
    return m_file.WritePoint(Block(b).offset, i, record, plane);
}

bool CPtCldEx::IsInClipBox(const PTCLD_POINT& p) const {
    const double e = kClipEpsilon;
    return m_clipMin.x - e <= p.x && p.x <= m_clipMax.x + e && m_clipMin.y - e <= p.y &&
           p.y <= m_clipMax.y + e && m_clipMin.z - e <= p.z && p.z <= m_clipMax.z + e;
}

int CPtCldEx::IsFlagged(std::uint32_t b, std::int32_t row, std::int32_t column) const {
    const std::uint32_t columns = static_cast<std::uint32_t>(GetBlockColCount(b));
    return BitAt(Block(b).flags,
                 static_cast<std::uint32_t>(row) * columns + static_cast<std::uint32_t>(column));
}

const PTCLD_POINT* CPtCldEx::GetPointByMode(std::uint32_t b, std::int32_t row, std::int32_t column,
                                            int want) {
    return CellByMode(Block(b), b, row, column, static_cast<std::uint32_t>(GetBlockColCount(b)),
                      want);
}

// --- the walk ---------------------------------------------------------------------------

bool CPtCldEx::BlockOutsideClip(const CPtCldBlock& block) const {
    return m_clipMin.x > block.max.x || m_clipMin.y > block.max.y || m_clipMin.z > block.max.z ||
           m_clipMax.x < block.min.x || m_clipMax.y < block.min.y || m_clipMax.z < block.min.z;
}

const PTCLD_POINT* CPtCldEx::GetFirstPoint(std::uint32_t b, int want) {
    const WalkScope walk(m_walking);
    m_ahead.count = 0;
    SettlePosition();
    const CPtCldBlock& block = Block(b);
    if (m_clipTest && BlockOutsideClip(block))
        return nullptr;
    if ((m_accessMode == 1 || m_accessMode == 3 || m_accessMode == 4) &&
        block.flags.GetSetCount() == 0)
        return nullptr;
    if (m_accessMode == 2 && block.selection.GetSetCount() == 0)
        return nullptr;
    const std::int32_t rows = GetBlockRowCount(b);
    const std::int32_t columns = GetBlockColCount(b);
    m_curBlock = b;
    m_curRow = 0;
    m_curCol = 0;
    if (m_layout == 1 && block.valid == 0)
        return nullptr;
    const std::int32_t d = Increment();
    // In 64 bits: a large step past the last row or column must not wrap round.
    for (std::int64_t row = 0; row < rows; row += d) {
        for (std::int64_t column = 0; column < columns; column += d) {
            m_curRow = static_cast<std::int32_t>(row);
            m_curCol = static_cast<std::int32_t>(column);
            if (const PTCLD_POINT* p = CellByMode(block, b, m_curRow, m_curCol,
                                                  static_cast<std::uint32_t>(columns), want))
                return p;
        }
    }
    m_curRow = 0;
    m_curCol = 0;
    return nullptr;
}

namespace {

// The colour word a record without colour reads in, as the three bytes after the intensity.
constexpr std::uint64_t kWalkDefaultColorBits = std::uint64_t{kPtCldDefaultColor} << 32;
static_assert(offsetof(PTCLD_POINT, intensity) == 24 && offsetof(PTCLD_POINT, R) == 28 &&
                  offsetof(PTCLD_POINT, G) == 29 && offsetof(PTCLD_POINT, B) == 30 &&
                  sizeof(PTCLD_POINT) == 32,
              "the walk writes a point's intensity and colour as one 8-byte word");

// One record of the walk's read-ahead through the alignment (the matrix's first two rows
// by columns in c0 .. c3, the third in m8 .. m11) into the point at to.
template <bool Colour>
struct WalkDecoder {
    double m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11;
#if defined(__SSE2__)
    __m128d c0, c1, c2, c3;
#endif
    explicit WalkDecoder(const double* M)
        : m0(M[0]),
          m1(M[1]),
          m2(M[2]),
          m3(M[3]),
          m4(M[4]),
          m5(M[5]),
          m6(M[6]),
          m7(M[7]),
          m8(M[8]),
          m9(M[9]),
          m10(M[10]),
          m11(M[11]) {
#if defined(__SSE2__)
        // x's row in the low lane.
        c0 = _mm_set_pd(m4, m0);
        c1 = _mm_set_pd(m5, m1);
        c2 = _mm_set_pd(m6, m2);
        c3 = _mm_set_pd(m7, m3);
#endif
    }
    void operator()(const unsigned char* record, PTCLD_POINT* point) const {
        double x = 0;
        double y = 0;
        double z = 0;
        std::memcpy(&x, record, 8);
        std::memcpy(&y, record + 8, 8);
        std::memcpy(&z, record + 16, 8);
        unsigned char* to = reinterpret_cast<unsigned char*>(point);
        // The same products and sums in the same order as AlignRecordXyz.
#if defined(__SSE2__)
        // x and y side by side: each lane rounds as the scalar sum does.
        const __m128d X = _mm_set1_pd(x);
        const __m128d Y = _mm_set1_pd(y);
        const __m128d Z = _mm_set1_pd(z);
        const __m128d pxy = _mm_add_pd(
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, X), _mm_mul_pd(c1, Y)), _mm_mul_pd(c2, Z)), c3);
        _mm_storeu_pd(reinterpret_cast<double*>(to), pxy);
#else
        const double px = m0 * x + m1 * y + m2 * z + m3;
        const double py = m4 * x + m5 * y + m6 * z + m7;
        std::memcpy(to, &px, 8);
        std::memcpy(to + 8, &py, 8);
#endif
        const double pz = m8 * x + m9 * y + m10 * z + m11;
        std::memcpy(to + 16, &pz, 8);
        // Intensity and colour (and the padding byte) as one word.
        std::uint32_t intensity = 0;
        std::memcpy(&intensity, record + 24, 4);
        std::uint64_t tail = intensity;
        if constexpr (Colour) {
            // The colour bytes end the record: the word before them reads nothing beyond it.
            std::uint32_t colour = 0;
            std::memcpy(&colour, record + 27, 4);
            tail |= std::uint64_t{colour >> 8} << 32;
        } else {
            tail |= kWalkDefaultColorBits;
        }
        std::memcpy(to + 24, &tail, 8);
    }
};

// What the walk's read-ahead works on: the block's files and shape, the read-ahead runs it
// takes cells and records from, and where the points go.
struct WalkGather {
    CPtCldIJFile& ij;
    CPtCldFile& cl3;
    const CPtCldEx& cloud;
    std::int32_t block;
    std::uint64_t offset;  // of the block in the .cl3 file
    std::uint64_t bs;      // grid block size
    std::uint64_t r;       // record size
    std::uint32_t count;   // records of the block
    int want;              // of the clip-box test
    ptcld_io::ReadAhead::Run cells;
    ptcld_io::ReadAhead::Run records;
    PTCLD_POINT* points;
    std::int32_t* rows;
    std::int32_t* columns;
};

// The records at first, first + stride, ... (n of them, of the cells of row at column,
// column + step, ...) decoded into the points from k on, with their cells; with Clip only
// those whose clip-box test gives want. Returns the new k.
template <bool Colour, bool Clip>
std::uint32_t DecodeWalkRecords(const WalkGather& g, const WalkDecoder<Colour>& by,
                                const unsigned char* first, std::uint64_t stride, std::uint32_t n,
                                std::int32_t row, std::int64_t column, std::int32_t step,
                                std::uint32_t k) {
    // A local copy: the stores of the points could otherwise alias the matrix and have it
    // read again at every point.
    const WalkDecoder<Colour> decode = by;
    PTCLD_POINT* const points = g.points;
    std::int32_t* const rows = g.rows;
    std::int32_t* const columns = g.columns;
    std::int32_t c = static_cast<std::int32_t>(column);
    for (std::uint32_t j = 0; j < n; ++j, first += stride, c += step) {
        decode(first, points + k);
        if constexpr (Clip) {
            if ((g.cloud.IsInClipBox(points[k]) ? 1 : 0) != g.want)
                continue;
        }
        rows[k] = row;
        columns[k] = c;
        ++k;
    }
    return k;
}

// The walk's read-ahead of the cells of one row from column on at step, up to stop: the
// records they name decoded into the points from k on, with their cells. Cells that name
// the records after one another within the run of records (the common case) are decoded
// straight from the run in one loop; any other cell (a record of another run, a cell of
// another run of cells) one at a time. Returns the new k; column ends at stop.
template <bool Grid, bool Colour, bool Clip>
std::uint32_t GatherWalkRow(WalkGather& g, const WalkDecoder<Colour>& decode, std::int32_t row,
                            std::int64_t& column, std::int64_t stop, std::int32_t step,
                            std::uint32_t k) {
    // In locals, apart from the rare refills: stores of the points could alias anything else.
    const std::uint64_t r = g.r;
    const std::uint32_t count = g.count;
    const std::uint64_t ustep = static_cast<std::uint64_t>(step);
    ptcld_io::ReadAhead::Run cells = g.cells;
    ptcld_io::ReadAhead::Run records = g.records;
    std::int64_t c = column;
    std::uint64_t cell = std::uint64_t(row) * g.bs + std::uint64_t(c);
    while (c < stop) {
        std::int32_t q = static_cast<std::int32_t>(c) + 1;
        bool inCells = true;
        if constexpr (Grid) {
            if (cell - cells.first < cells.count) {
                std::memcpy(&q, cells.bytes + (cell - cells.first) * 4, 4);
            } else {
                if (!g.ij.ReadAheadCell(g.block, row, static_cast<std::int32_t>(c), q))
                    q = 0;
                cells = g.ij.ReadAheadCells(g.block);
                inCells = cell - cells.first < cells.count;
            }
        }
        // An empty cell, or one of a damaged grid index that names a record of another
        // block.
        const std::uint64_t i = static_cast<std::uint64_t>(std::int64_t{q} - 1);
        if (i >= count) {
            c += step;
            cell += ustep;
            continue;
        }
        if (i - records.first >= records.count) {
            const unsigned char* record = g.cl3.ReadAheadPoint(g.offset, i);
            records = g.cl3.ReadAheadRecords(g.offset);
            if (record != nullptr)
                k = DecodeWalkRecords<Colour, Clip>(g, decode, record, 0, 1, row, c, step, k);
            c += step;
            cell += ustep;
            continue;
        }
        // The cells from this one on that name the records i, i + step, ...: bounded by the
        // row's stop, the block's records, the run of records and the run of cells.
        const std::uint64_t toStop = static_cast<std::uint64_t>(stop - c - 1) / ustep + 1;
        const std::uint64_t recordsEnd =
            std::min<std::uint64_t>(count, records.first + records.count);
        std::uint64_t span = std::min(toStop, (recordsEnd - 1 - i) / ustep + 1);
        if constexpr (Grid) {
            if (!inCells) {
                span = 1;
            } else {
                span = std::min(span, (cells.first + cells.count - 1 - cell) / ustep + 1);
                const unsigned char* at = cells.bytes + (cell - cells.first) * 4;
                std::uint64_t j = 1;
#if defined(__SSE2__)
                // At step 1, four cells a compare (while q + j stays in 32 bits).
                if (step == 1 && std::int64_t{q} + static_cast<std::int64_t>(span) <= INT32_MAX) {
                    __m128i want4 = _mm_add_epi32(_mm_set1_epi32(q), _mm_set_epi32(4, 3, 2, 1));
                    const __m128i four = _mm_set1_epi32(4);
                    for (; j + 4 <= span; j += 4) {
                        const __m128i got =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + j * 4));
                        if (_mm_movemask_epi8(_mm_cmpeq_epi32(got, want4)) != 0xFFFF)
                            break;
                        want4 = _mm_add_epi32(want4, four);
                    }
                }
#endif
                std::int64_t expect = std::int64_t{q} + static_cast<std::int64_t>(j - 1) * step;
                for (; j < span; ++j) {
                    expect += step;
                    std::int32_t next = 0;
                    std::memcpy(&next, at + j * ustep * 4, 4);
                    if (next != expect)
                        break;
                }
                span = j;
            }
        }
        k = DecodeWalkRecords<Colour, Clip>(g, decode, records.bytes + (i - records.first) * r,
                                            ustep * r, static_cast<std::uint32_t>(span), row, c,
                                            step, k);
        c += static_cast<std::int64_t>(span) * step;
        cell += span * ustep;
    }
    column = c;
    g.cells = cells;
    g.records = records;
    return k;
}

// The rows of one block after the current position into the points, up to room of them:
// each row's cells in one call. Returns the number of points; row and column end at the
// cell visited next, end set at the block's end.
template <bool Grid, bool Colour, bool Clip>
std::uint32_t ReadAheadRows(WalkGather& g, const double* M, std::int32_t& row, std::int64_t& column,
                            std::int32_t rows, std::int32_t columns, std::int32_t step,
                            std::uint32_t room, bool& end) {
    const WalkDecoder<Colour> decode(M);
    std::uint32_t n = 0;
    while (n < room && !end) {
        // The cells of this row from the column on (its first one also when the block has no
        // columns, as the walk point by point visits it), at most those left room.
        const std::int64_t inRow = column >= columns ? 1 : (columns - 1 - column) / step + 1;
        const std::int64_t stop = column + step * std::min<std::int64_t>(inRow, room - n);
        n = GatherWalkRow<Grid, Colour, Clip>(g, decode, row, column, stop, step, n);
        if (column >= columns) {
            column = 0;
            row += step;
            end = row >= rows;
        }
    }
    return n;
}

using WalkRowsReader = std::uint32_t (*)(WalkGather&, const double*, std::int32_t&, std::int64_t&,
                                         std::int32_t, std::int32_t, std::int32_t, std::uint32_t,
                                         bool&);

template <bool Grid>
WalkRowsReader PickWalkRowsReader(bool colour, bool clip) {
    return clip ? (colour ? &ReadAheadRows<Grid, true, true> : &ReadAheadRows<Grid, false, true>)
                : (colour ? &ReadAheadRows<Grid, true, false> : &ReadAheadRows<Grid, false, false>);
}

}  // namespace

bool CPtCldEx::ReadAheadPoints(const CPtCldBlock& block, std::uint32_t b, std::int32_t rows,
                               std::int32_t columns, std::int32_t step, int want) {
    const std::int32_t mode = m_accessMode;
    if (mode == 1 || mode == 2 || mode == 4)
        return false;
    want = want ? 1 : 0;
    if (!m_ahead.points) {
        m_ahead.points = std::make_unique<PTCLD_POINT[]>(WalkAhead::kPoints);
        m_ahead.rows = std::make_unique<std::int32_t[]>(WalkAhead::kPoints);
        m_ahead.columns = std::make_unique<std::int32_t[]>(WalkAhead::kPoints);
    }
    // Everything the loops need lives in locals: their stores could otherwise alias any
    // member and have every one of them read again at every point.
    const bool grid = m_layout == 1;
    const std::uint64_t r = m_file.RecordSize();
    double M[12];  // the rows the points go through; the fourth is 0 0 0 1
    std::copy_n(m_alignment.matrix, 12, M);
    WalkGather gather{m_ijFile,
                      m_file,
                      *this,
                      static_cast<std::int32_t>(b),
                      block.offset,
                      static_cast<std::uint64_t>(m_ijFile.header().block_size),
                      r,
                      block.count,
                      want,
                      m_ijFile.ReadAheadCells(static_cast<std::int32_t>(b)),
                      m_file.ReadAheadRecords(block.offset),
                      m_ahead.points.get(),
                      m_ahead.rows.get(),
                      m_ahead.columns.get()};
    // The cell visited next, after the current position.
    std::int32_t row = m_curRow;
    std::int64_t column = std::int64_t{m_curCol} + step;
    if (column >= columns) {
        column = 0;
        row += step;
    }
    bool end = row >= rows;
    // The same steps as the walk point by point (GetPointByMode at every cell): one reader a
    // layout, record size and access mode, chosen once a run rather than at each point.
    const bool colour = r >= kPtCldRecordSizeColor;
    const WalkRowsReader read = grid ? PickWalkRowsReader<true>(colour, mode == 3)
                                     : PickWalkRowsReader<false>(colour, mode == 3);
    const std::uint32_t n =
        read(gather, M, row, column, rows, columns, step, WalkAhead::kPoints, end);
    if (n == 0) {
        // The end of the block, where the walk point by point stops too: the last row.
        m_curRow = row - step;
        m_curCol = 0;
    }
    m_ahead.next = 0;
    m_ahead.count = n;
    m_ahead.block = b;
    m_ahead.want = want;
    m_ahead.cloudWant = b == m_curBlock ? want : -1;
    // The caller hands out the first of them at once.
    m_ahead.handed = n > 0;
    return true;
}

const PTCLD_POINT* CPtCldEx::NextPoint(std::uint32_t b, int want) {
    const WalkScope walk(m_walking);
    SettlePosition();
    const CPtCldBlock& block = Block(b);
    const std::int32_t rows = GetBlockRowCount(b);
    const std::int32_t columns = GetBlockColCount(b);
    const std::int32_t d = Increment();
    if (ReadAheadPoints(block, b, rows, columns, d, want))
        return m_ahead.count > 0 ? HandOut() : nullptr;
    for (;;) {
        if (std::int64_t{m_curCol} + d < columns) {
            m_curCol += d;
        } else {
            m_curCol = 0;
            if (std::int64_t{m_curRow} + d >= rows)
                return nullptr;
            m_curRow += d;
        }
        if (const PTCLD_POINT* p =
                CellByMode(block, b, m_curRow, m_curCol, static_cast<std::uint32_t>(columns), want))
            return p;
    }
}

const PTCLD_POINT* CPtCldEx::GetFirstCloudPoint(int want) {
    // A new walk reads the files afresh, whoever wrote them since the last one.
    m_file.DropReadAhead();
    m_ijFile.DropReadAhead();
    m_curBlock = 0;
    for (std::uint32_t b = 0; b < m_blocks.size(); ++b) {
        if (const PTCLD_POINT* p = GetFirstPoint(b, want))
            return p;
    }
    m_curBlock = 0;
    return nullptr;
}

const PTCLD_POINT* CPtCldEx::NextCloudPoint(int want) {
    if (m_curBlock >= m_blocks.size())
        return nullptr;
    if (const PTCLD_POINT* p = GetNextPoint(m_curBlock, want))
        return p;
    for (std::uint32_t b = m_curBlock + 1; b < m_blocks.size(); ++b) {
        m_curBlock = b;
        if (const PTCLD_POINT* p = GetFirstPoint(b, want))
            return p;
    }
    return nullptr;
}

void CPtCldEx::GetCurrentPosition(std::uint32_t& block, std::int32_t& row,
                                  std::int32_t& column) const {
    block = m_curBlock;
    row = m_ahead.handed ? m_ahead.rows[m_ahead.next - 1] : m_curRow;
    column = m_ahead.handed ? m_ahead.columns[m_ahead.next - 1] : m_curCol;
}

bool CPtCldEx::GetCurrentPointIndex(std::uint32_t& block, std::int32_t& index) {
    if (m_curBlock >= m_blocks.size())
        return false;
    std::uint32_t b = 0;
    std::int32_t row = 0;
    std::int32_t column = 0;
    GetCurrentPosition(b, row, column);
    const std::int32_t q = GetPointIndex(m_curBlock, row, column);
    if (q == 0)
        return false;
    block = m_curBlock;
    index = q - 1;
    return true;
}

// --- selection and clip flags -----------------------------------------------------------

namespace {

template <class Blocks, class Fn>
void ForBlocks(Blocks& blocks, std::uint32_t b, Fn fn) {
    if (b < blocks.size()) {
        fn(b, blocks[b]);
        return;
    }
    for (std::uint32_t i = 0; i < blocks.size(); ++i)
        fn(i, blocks[i]);
}

}  // namespace

void CPtCldEx::SelectAll(std::uint32_t block) {
    ForBlocks(m_blocks, block, [this](std::uint32_t b, CPtCldBlock& record) {
        const std::int32_t rows = GetBlockRowCount(b);
        const std::int32_t columns = GetBlockColCount(b);
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t c = 0; c < columns; ++c) {
                if (GetPointIndex(b, r, c) != 0)
                    record.selection.Set(static_cast<std::uint32_t>(r) * columns + c, true);
            }
        }
    });
}

void CPtCldEx::ClearSelection(std::uint32_t block) {
    ForBlocks(m_blocks, block,
              [](std::uint32_t, CPtCldBlock& record) { record.selection.Clear(); });
}

std::uint64_t CPtCldEx::GetSelectedCount(std::uint32_t block) const {
    std::uint64_t n = 0;
    ForBlocks(m_blocks, block, [&n](std::uint32_t, const CPtCldBlock& record) {
        n += record.selection.GetSetCount();
    });
    return n;
}

void CPtCldEx::FlagAll(std::uint32_t block) {
    ForBlocks(m_blocks, block, [this](std::uint32_t b, CPtCldBlock& record) {
        const std::int32_t rows = GetBlockRowCount(b);
        const std::int32_t columns = GetBlockColCount(b);
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t c = 0; c < columns; ++c) {
                if (GetPointIndex(b, r, c) != 0)
                    record.flags.Set(static_cast<std::uint32_t>(r) * columns + c, true);
            }
        }
    });
}

void CPtCldEx::ClearFlags(std::uint32_t block) {
    ForBlocks(m_blocks, block, [](std::uint32_t, CPtCldBlock& record) { record.flags.Clear(); });
}

std::uint64_t CPtCldEx::GetFlaggedCount(std::uint32_t block) const {
    std::uint64_t n = 0;
    ForBlocks(m_blocks, block,
              [&n](std::uint32_t, const CPtCldBlock& record) { n += record.flags.GetSetCount(); });
    return n;
}

// --- counts and extents -----------------------------------------------------------------

std::uint64_t CPtCldEx::GetTotalPointCount(std::uint32_t block) const {
    std::uint64_t n = 0;
    ForBlocks(m_blocks, block, [&n, this](std::uint32_t, const CPtCldBlock& record) {
        n += m_layout == 1 ? static_cast<std::uint64_t>(std::max(0, record.valid)) : record.count;
    });
    return n;
}

std::uint64_t CPtCldEx::GetPointCount(std::uint32_t block) const {
    std::uint64_t n = 0;
    ForBlocks(m_blocks, block, [&n, this](std::uint32_t, const CPtCldBlock& record) {
        if (m_clipTest && BlockOutsideClip(record))
            return;
        if (m_accessMode == 1 || m_accessMode == 3 || m_accessMode == 4) {
            n += record.flags.GetSetCount();
        } else {
            n += record.count;
        }
    });
    return n;
}

namespace {

bool AtStart(double v, double start) {
    return std::fabs(v - start) <= 2.220446e-16;
}

}  // namespace

CXYZ0 CPtCldEx::GetMaxCorner() const {
    CXYZ0 m(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (const auto& block : m_blocks) {
        if ((m_layout == 1 ? block.valid > 0 : block.count > 0)) {
            m.Set(std::max(m.x, block.max.x), std::max(m.y, block.max.y),
                  std::max(m.z, block.max.z));
        }
    }
    if (AtStart(m.x, -DBL_MAX) || AtStart(m.y, -DBL_MAX) || AtStart(m.z, -DBL_MAX))
        return CXYZ0(0, 0, 0);
    return m;
}

CXYZ0 CPtCldEx::GetMinCorner() const {
    CXYZ0 m(DBL_MAX, DBL_MAX, DBL_MAX);
    for (const auto& block : m_blocks) {
        if ((m_layout == 1 ? block.valid > 0 : block.count > 0)) {
            m.Set(std::min(m.x, block.min.x), std::min(m.y, block.min.y),
                  std::min(m.z, block.min.z));
        }
    }
    if (AtStart(m.x, DBL_MAX) || AtStart(m.y, DBL_MAX) || AtStart(m.z, DBL_MAX))
        return CXYZ0(0, 0, 0);
    return m;
}
