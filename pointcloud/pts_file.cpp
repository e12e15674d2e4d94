// Point text without a grid: PTS (segments of a count line and that many point lines) and
// delimited text of chosen columns. The imports write one random-layout .cl3 file with all
// points in one block; the .alg file is computed when the set is first opened.
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "pointcloud/cloud.h"
#include "pointcloud/import_support.h"

using namespace ptcld_import;

namespace {

// Records added when a segment holds more points than its block has room for.
constexpr std::uint32_t kInitialRecords = 10000;

// The first m from `from` on for which none of the four files of the base path exists.
int FreeSetNumber(const std::string& base, int from) {
    // Numbers start at 1 and have no upper end. Testing all four names keeps a new .cl3 file from
    // being paired with a leftover companion: when set 1 exists and only an .alg file is there for
    // 2, the result is 3.
    for (int m = std::max(1, from);; ++m) {
        if (!platform::PathExists(MakeCl3FileName(base, m)) &&
            !platform::PathExists(MakeIJFileName(base, m)) &&
            !platform::PathExists(MakeIXFileName(base, m)) &&
            !platform::PathExists(MakeAlgFileName(base, m))) {
            return m;
        }
    }
}

// Splits at any of the delimiters; consecutive delimiters give empty fields.
void SplitFields(std::string_view line, std::string_view delimiters,
                 std::vector<std::string_view>& fields) {
    // The fields are views into the line and hold only while its text is unchanged. There is at
    // least one field for any line: "1,,3" split at "," gives "1", an empty field and "3", and an
    // empty line gives one empty field.
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find_first_of(delimiters, start);
        if (at == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

// Counts the points first, then writes them in one of three walks: in the order of the .ix table,
// block by block, or across the grid by row and column. The walks share the put lambda, which
// formats a point and buffers the text. A cancel or file error returns false and does not take
// back text already written.
bool CPtCldEx::ExportPts(platform::StdioFile& file, bool pts_marker, std::int32_t step,
                         std::int32_t mode, const std::vector<int>& codes, char separator,
                         bool exchange_xy, platform::ProgressSink* progress) {
    if (!pts_marker && codes.empty())
        return false;
    const std::int32_t n = std::max(1, step);
    const std::string& path = file.GetFilePath();
    if (progress != nullptr)
        progress->SetStatus(FileStatus(path, kIdsExporting));
    std::vector<std::pair<std::int32_t, std::int32_t>> order;  // block, point; 1-based
    if (!IsGridLayout() && !GetIXPath().empty()) {
        if (!ReadIXMapping(GetIXPath(), static_cast<std::int64_t>(GetTotalPointCount(UINT32_MAX)),
                           order)) {
            // A failed table does not end the export: with order empty, the walk below goes block
            // by block.
            order.clear();
        }
    }
    constexpr std::uint32_t kAll = UINT32_MAX;
    // The PTS form opens with the number of points, so the count is needed before any point line
    // is written. At step 1 the modes 0, 2 and 1 get it from a single call; other cases walk the
    // points.
    std::uint64_t count = 0;
    // Set ahead of the counts and walks, which are not handed the mode themselves.
    SetAccessMode(mode);
    if (n == 1 && mode == 0) {
        count = GetTotalPointCount(kAll);
    } else if (n == 1 && mode == 2) {
        count = GetSelectedCount(kAll);
    } else if (n == 1 && mode == 1) {
        count = GetFlaggedCount(kAll);
    } else {
        SetDisplayStep(n);
        for (const PTCLD_POINT* p = GetFirstCloudPoint(1); p != nullptr; p = GetNextCloudPoint(1))
            ++count;
    }
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    GetGridSize(rows, columns);
    if (progress != nullptr) {
        progress->SetStatus(PointsStatus(path, static_cast<std::int64_t>(count), kIdsExporting));
        // The range is in units of the walk chosen below: .ix entries, grid rows or blocks.
        const std::size_t range = !order.empty()   ? order.size()
                                  : IsGridLayout() ? std::size_t(rows)
                                                   : m_blocks.size();
        progress->SetRange(0, static_cast<int>(std::min<std::size_t>(range, INT32_MAX)));
    }
    std::string out;
    char buffer[256];
    const auto put = [&](const PTCLD_POINT& p) {
        if (pts_marker) {
            // The PTS form has fixed columns; codes, separator and exchange_xy play no part in it.
            std::snprintf(buffer, sizeof buffer, "%.6lf %.6lf %.6lf %f %d %d %d\n", p.x, p.y, p.z,
                          static_cast<double>(p.intensity), int{p.R}, int{p.G}, int{p.B});
            out += buffer;
        } else if (exchange_xy) {
            PTCLD_POINT q = p;
            std::swap(q.x, q.y);
            out += FormatPointLine(q, codes, separator);
        } else {
            out += FormatPointLine(p, codes, separator);
        }
        // Text goes out in pieces of about 65536 bytes, so memory does not grow with the cloud;
        // the last piece is written after the walks.
        if (out.size() >= (1u << 16)) {
            file.WriteString(out);
            out.clear();
        }
    };
    // In a grid, step n thins both rows and columns and keeps about one point in n * n. The square
    // gives lists the same density: step 3 takes indexes 0, 9, 18. It is formed in 64 bits because
    // 46341 squared no longer fits an int32.
    const std::uint64_t nn = std::uint64_t(n) * std::uint64_t(n);
    try {
        if (pts_marker)
            file.WriteString(std::to_string(count) + "\n");
        if (!order.empty()) {
            for (std::size_t k = 0; k < order.size(); ++k) {
                if (k % 100 == 0) {
                    if (Cancelled(progress))
                        return false;
                    if (progress != nullptr)
                        progress->SetPos(static_cast<int>(std::min<std::size_t>(k + 1, INT32_MAX)));
                }
                const auto [block, point] = order[k];
                // Both numbers count from 1 and are tested before 1 is subtracted. The step
                // applies to the position within the sub-block, not to the overall order: at step
                // 2 the positions 1, 5 and 9 pass.
                if (block <= 0 || point <= 0 ||
                    static_cast<std::uint32_t>(block) > m_blocks.size() ||
                    (std::uint64_t(point) - 1) % nn != 0) {
                    continue;
                }
                const std::uint32_t b = static_cast<std::uint32_t>(block - 1);
                // An entry beyond its block's count is left out without failing the export.
                if (static_cast<std::uint32_t>(point) > m_blocks[b].count)
                    continue;
                if (const PTCLD_POINT* p = GetPointByMode(b, 0, point - 1, 1))
                    put(*p);
            }
        } else if (!IsGridLayout()) {
            for (std::uint32_t b = 0; b < m_blocks.size(); ++b) {
                if (progress != nullptr)
                    progress->SetPos(static_cast<int>(b + 1));
                for (std::uint32_t j = 0; j < m_blocks[b].count; ++j) {
                    // Tested before the step, so skipped points still let a cancel through every
                    // 100 indexes. After the step test, step 3 would meet it only at multiples of
                    // 900.
                    if (j % 100 == 0 && Cancelled(progress))
                        return false;
                    if (j % nn != 0)
                        continue;
                    if (const PTCLD_POINT* p =
                            GetPointByMode(b, 0, static_cast<std::int32_t>(j), 1)) {
                        put(*p);
                    }
                }
            }
        } else {
            // Kept at 1 or more because the row and column numbers are divided by it below.
            const std::int32_t bs = std::max(1, m_ijFile.header().block_size);
            std::int32_t block_rows = 0;
            std::int32_t block_columns = 0;
            GetBlockGridDims(block_rows, block_columns);
            // Rows are written across all blocks, so each cell needs its block found by position;
            // this table maps block row and column to a block.
            std::vector<std::uint32_t> table(std::size_t(block_rows) * std::size_t(block_columns),
                                             0);
            for (std::uint32_t b = 0; b < m_blocks.size(); ++b) {
                const CPtCldBlock& block = m_blocks[b];
                // Entries hold the block index plus 1, leaving 0 for a position without a block.
                // With 4 block columns, block index 8 at I 1, J 2 puts 9 into element 6. Blocks
                // outside the grid are left out.
                if (block.I >= 0 && block.I < block_rows && block.J >= 0 && block.J < block_columns)
                    table[std::size_t(block.I) * std::size_t(block_columns) +
                          std::size_t(block.J)] = b + 1;
            }
            for (std::int32_t r = 0; r < rows; ++r) {
                if (Cancelled(progress))
                    return false;
                if (progress != nullptr)
                    progress->SetPos(r + 1);
                // The step starts afresh in each block: block size 10 and step 4 take rows 0, 4,
                // 8, 10, 14, 18.
                if ((r % bs) % n != 0)
                    continue;
                for (std::int32_t c = 0; c < columns; ++c) {
                    if ((c % bs) % n != 0)
                        continue;
                    // With block size 10, cell (23, 17) belongs to block row 2 and block column 1,
                    // and is asked for there as row 3, column 7.
                    const std::uint32_t entry =
                        table[std::size_t(r / bs) * std::size_t(block_columns) +
                              std::size_t(c / bs)];
                    if (entry == 0)
                        continue;
                    if (const PTCLD_POINT* p = GetPointByMode(entry - 1, r % bs, c % bs, 1))
                        put(*p);
                }
            }
        }
        file.WriteString(out);
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// Makes one .cl3 file per segment and adds its name to cl3_names. Each segment takes the same
// path: a free number, a new file with one block, points streamed through a PointRun, the final
// count, the header, then Close. Reaching the end of the text where a count line would stand is
// success, even when no segment was read. A failure or cancel undoes all segments of this call,
// not just the current one.
bool CPtCldEx::BuildFromPointsText(const std::string& pts_path, const std::string& base_path,
                                   std::vector<std::string>& cl3_names,
                                   platform::ProgressSink* progress) {
    platform::StdioFile file;
    if (!file.Open(pts_path, platform::open_flags::kRead | platform::open_flags::kText))
        return false;
    // Names listed before the call belong to the caller; fail cuts the list back to this length
    // and removes only files added after it.
    const std::size_t listed = cl3_names.size();
    std::string cl3;
    // The current file is not in the list yet, so it is removed through cl3. Close comes first,
    // since that file may still be open.
    const auto fail = [&] {
        Close();
        RemoveFiles({cl3});
        for (std::size_t k = listed; k < cl3_names.size(); ++k)
            RemoveFiles({cl3_names[k]});
        cl3_names.resize(listed);
        return false;
    };
    int m = 1;
    LineReader reader(file);
    std::string_view line;
    try {
        for (;;) {
            if (!reader.Next(line))
                return true;
            // A negative count is taken as 0. Such a segment reads no point lines but still goes
            // on to make its file.
            const std::int64_t N = std::max(0, ParseInt(Trim(line)));
            if (progress != nullptr) {
                progress->SetRange(0, static_cast<int>(N));
                progress->SetStatus(PointsStatus(pts_path, N, kIdsImporting));
            }
            // The search resumes at the last number used; that file now exists, so the next
            // segment gets a higher one.
            m = FreeSetNumber(base_path, m);
            cl3 = MakeCl3FileName(base_path, m);
            Close();
            if (!m_file.Create(cl3)) {
                // With cl3 emptied, fail leaves alone any file of that name.
                cl3.clear();
                return fail();
            }
            m_layout = 0;
            // A point line takes at least six bytes ("1 2 3" and its line end): a count the
            // rest of the file cannot hold reserves no more than the file can.
            const std::uint64_t left =
                file.GetLength() - std::min(file.GetLength(), reader.Position());
            // A count line of 1000000 with 600 bytes left reserves 600 / 6 + 1 = 101 records. The
            // extra one covers a last line without a line end.
            std::uint32_t capacity = static_cast<std::uint32_t>(std::min<std::int64_t>(
                {N, static_cast<std::int64_t>(left / 6 + 1), std::int64_t{UINT32_MAX - 1}}));
            if (!AddBlock(capacity))
                return fail();
            const std::uint64_t offset = m_blocks[0].offset;
            PointRun run(m_file, offset);
            // Up to 1000 lines, cancel and progress are handled at each line; above that, at every
            // 100th.
            const std::int64_t u = N > 1000 ? 100 : 1;
            std::uint32_t p = 0;
            for (std::int64_t h = 0; h < N; ++h) {
                if (h % u == 0) {
                    if (Cancelled(progress))
                        return fail();
                    if (progress != nullptr)
                        progress->SetPos(static_cast<int>(h));
                }
                // A text that ends early is no error: the points read so far make the file.
                if (!reader.Next(line))
                    break;
                // Empty and unusable lines still use up one of the N lines, so the next count line
                // is found by counting lines, not points.
                if (line.empty())
                    continue;
                // A line with only x, y and z keeps zeros for the rest, giving intensity 0 and
                // black, not the default point colour.
                double v[7] = {0, 0, 0, 0, 0, 0, 0};
                if (ScanNumbers(line, "ffffddd", v) < 3)
                    continue;
                PTCLD_POINT point;
                point.x = v[0];
                point.y = v[1];
                point.z = v[2];
                point.intensity = ToFloat(v[3]);
                // Only the low byte is kept: 256 becomes 0 and -1 becomes 255.
                point.R = static_cast<std::uint8_t>(static_cast<int>(v[4]) & 0xFF);
                point.G = static_cast<std::uint8_t>(static_cast<int>(v[5]) & 0xFF);
                point.B = static_cast<std::uint8_t>(static_cast<int>(v[6]) & 0xFF);
                if (!IsValidCloudPoint(&point))
                    continue;
                // Here p is at most h, and h is below N, so capacity is below N and the new value
                // is larger. A capacity of 101 grows to 10202, or to N if that is less.
                if (p == capacity) {
                    capacity = static_cast<std::uint32_t>(
                        std::min<std::int64_t>(N, std::int64_t{capacity} * 2 + kInitialRecords));
                    // Buffered points are flushed before the file's length is changed.
                    if (!run.Flush() || !m_file.EnsureLength(offset, capacity))
                        return fail();
                    m_blocks[0].count = capacity;
                }
                if (!run.Add(point))
                    return fail();
                ++p;
            }
            // The flush hands over the last buffered points; EnsureLength then gets p, the points
            // kept, in place of the estimated capacity.
            if (!run.Flush() || !m_file.EnsureLength(offset, p))
                return fail();
            // The header is written last, so a segment that failed on the way never gets its block
            // count.
            CL3_HEADER header;
            header.block_count = 1;
            if (!m_file.WriteHeader(&header))
                return fail();
            Close();
            // From here the list keeps track of the finished file; emptying cl3 stops fail from
            // removing it a second time.
            cl3_names.push_back(cl3);
            cl3.clear();
        }
    } catch (const platform::FileException&) {
        return fail();
    }
}

bool CPtCldEx::ImportPointListB(const std::string& text_path, const std::string& cl3_path,
                                const DelimitedColumns& columns, bool exchange_xy,
                                platform::ProgressSink* progress) {
    PointLineRules rules;
    rules.delimiters = columns.delimiters.empty() ? "," : columns.delimiters;
    rules.codes = columns.codes;
    rules.header_lines = columns.header_lines;
    // A line with more or fewer fields than codes is skipped.
    rules.exact_fields = true;
    rules.exchange_xy = exchange_xy;
    return ReadPointLines(text_path, cl3_path, rules, progress);
}

bool CPtCldEx::ImportPointListA(int xy_mode, double unit_factor, const std::string& text_path,
                                const std::string& cl3_path, platform::ProgressSink* progress) {
    PointLineRules rules;
    rules.delimiters = ",";
    // Code 7 is outside the range ReadPointLines stores, so the name only uses up its field. As
    // exact_fields is false, more fields may follow: "P1,10,20,30,note" gives (10, 20, 30).
    rules.codes = {7, 0, 1, 2};  // the point's name, then x, y and z
    rules.exact_fields = false;
    rules.fine_cancel = true;
    rules.exchange_xy = xy_mode == 1;
    rules.unit_factor = unit_factor;
    return ReadPointLines(text_path, cl3_path, rules, progress);
}

// Reads the text twice: once to count its lines, which sizes the block and the progress range, and
// once to parse them into a single block. Both point list imports end here and differ only in
// their rules. Unusable lines are skipped, while a cancel or file error after the file is made
// removes it.
bool CPtCldEx::ReadPointLines(const std::string& text_path, const std::string& cl3_path,
                              const PointLineRules& rules, platform::ProgressSink* progress) {
    platform::StdioFile file;
    if (!file.Open(text_path, platform::open_flags::kRead | platform::open_flags::kText))
        return false;
    // Set only once Create has succeeded, so fail does not remove a file this call did not make.
    bool made = false;
    const auto fail = [&] {
        Close();
        if (made)
            RemoveFiles({cl3_path});
        return false;
    };
    try {
        if (progress != nullptr)
            progress->SetStatus(FileStatus(text_path, kIdsImporting));
        std::string line;
        std::int64_t L = 0;
        while (file.ReadString(line))
            ++L;
        file.SeekToBegin();
        if (Cancelled(progress))
            return false;
        if (progress != nullptr) {
            progress->SetRange(0, static_cast<int>(std::min<std::int64_t>(L, INT32_MAX)));
            progress->SetStatus(PointsStatus(text_path, L, kIdsImporting));
        }
        // Held between 0 and the line count: 5 header lines in a 3-line text leave N at 0 and no
        // points.
        const std::int64_t skip = std::min<std::int64_t>(std::max(0, rules.header_lines), L);
        for (std::int64_t k = 0; k < skip; ++k)
            file.ReadString(line);
        const std::int64_t N = L - skip;
        if (Cancelled(progress))
            return false;
        // Until here a failed open or a cancel leaves the cloud that is currently open as it was.
        Close();
        if (!m_file.Create(cl3_path))
            return false;
        made = true;
        m_layout = 0;
        // The lines were counted, so N is what the file holds (capped at a block's count).
        const auto capacity = static_cast<std::uint32_t>(std::min<std::int64_t>(N, UINT32_MAX - 1));
        if (!AddBlock(capacity))
            return fail();
        // Without fine_cancel the interval is a hundredth of the lines: 50000 lines give 500, and
        // 2000000 lines give the upper limit of 10000.
        const std::int64_t u =
            rules.fine_cancel ? (N > 1000 ? 100 : 1) : std::clamp<std::int64_t>(N / 100, 1, 10000);
        std::uint32_t p = 0;
        PointRun run(m_file, m_blocks[0].offset);
        std::vector<std::string_view> fields;
        const std::size_t wanted = rules.codes.size();
        for (std::int64_t h = 0; h < N; ++h) {
            if (h % u == 0) {
                if (Cancelled(progress))
                    return fail();
                if (progress != nullptr)
                    progress->SetPos(static_cast<int>(std::min<std::int64_t>(h, INT32_MAX)));
            }
            if (!file.ReadString(line))
                break;
            if (line.empty())
                continue;
            SplitFields(line, rules.delimiters, fields);
            // Either test leaves at least as many fields as codes, which keeps fields[i] in range
            // below.
            if (rules.exact_fields ? fields.size() != wanted : fields.size() < wanted)
                continue;
            PTCLD_POINT point;
            // Without an intensity or colour column, the point keeps 0 and the default colour.
            point.intensity = 0;
            double v = 0;
            for (std::size_t i = 0; i < wanted; ++i) {
                const int code = rules.codes[i];
                if (code < 0 || code > 6)
                    continue;
                // A field that is not a number counts as 0 and does not drop the line: "abc,2,3"
                // read as x, y, z becomes (0, 2, 3).
                const bool number = ScanNumbers(fields[i], code <= 3 ? "f" : "d", &v) == 1;
                const double value = number ? v : 0.0;
                switch (code) {
                    case 0:
                        point.x = value;
                        break;
                    case 1:
                        point.y = value;
                        break;
                    case 2:
                        point.z = value;
                        break;
                    case 3:
                        point.intensity = ToFloat(value);
                        break;
                    case 4:
                        point.R = static_cast<std::uint8_t>(static_cast<int>(value) & 0xFF);
                        break;
                    case 5:
                        point.G = static_cast<std::uint8_t>(static_cast<int>(value) & 0xFF);
                        break;
                    default:
                        point.B = static_cast<std::uint8_t>(static_cast<int>(value) & 0xFF);
                        break;
                }
            }
            // Tested before the unit factor is applied, so the coordinate limit holds for the
            // numbers as written in the text.
            if (!IsValidCloudPoint(&point))
                continue;
            if (rules.exchange_xy)
                std::swap(point.x, point.y);
            if (rules.unit_factor != 1.0) {
                point.x *= rules.unit_factor;
                point.y *= rules.unit_factor;
                point.z *= rules.unit_factor;
            }
            // Capacity equals N up to its cap, so it can run out only after 4294967294 stored
            // points; the import then fails as a whole.
            if (p >= capacity || !run.Add(point))
                return fail();
            ++p;
        }
        // Skipped lines leave p below capacity: of 1000 lines with 40 unusable, EnsureLength gets
        // 960.
        if (!run.Flush() || !m_file.EnsureLength(m_blocks[0].offset, p))
            return fail();
        CL3_HEADER header;
        header.block_count = 1;
        if (!m_file.WriteHeader(&header))
            return fail();
        Close();
        return true;
    } catch (const platform::FileException&) {
        return fail();
    }
}
