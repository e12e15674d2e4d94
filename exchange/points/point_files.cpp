/*
 * Turns point records into the text of column, apa and sim files, and reads column files back into
 * points. The two file writers collect the whole file in a listtext::FileWriter and report only
 * what its Commit returns. The reader goes over the file twice: one pass counts the lines for the
 * progress range and the array size, the second splits and converts them by the layout. Export and
 * import number their column kinds differently, so a list made for one does not fit the other:
 * kind 4 is the TIN flag when writing and the layer when reading.
 */
#include "exchange/points/point_files.h"

#include <algorithm>
#include <cstring>

#include "dialogs/csv_layout.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/list_text.h"
#include "workspace/paths.h"

namespace pointfile {

namespace {

// "Z00,/座標/," in the code page, as the SIMA header carries it.
constexpr char kSimZ00[] = "Z00,/\x8D\xC0\x95\x57/,\n";

// Files up to this many data lines move the progress every line, larger ones every 100th.
constexpr long long kEveryLineLimit = 1000;
constexpr long long kProgressStride = 100;

void AppendField(std::string& line, const CPointFileRecord& r, int kind, char delimiter) {
    switch (kind) {
        case kOutName:
            line += r.name;
            break;
        case kOutX:
            line += platform::Format("%lf", r.x);
            break;
        case kOutY:
            line += platform::Format("%lf", r.y);
            break;
        case kOutZ:
            line += platform::Format("%lf", r.z);
            break;
        case kOutTin:
            line += platform::Format("%d", r.tinFlag);
            break;
        case kOutLayer:
            line += r.layer;
            break;
        case kOutRed:
            // Red is the low byte, then green, then blue: the colour 0xFF8040 gives 64, 128 and
            // 255.
            line += platform::Format("%d", static_cast<int>(r.colour & 0xFF));
            break;
        case kOutGreen:
            line += platform::Format("%d", static_cast<int>((r.colour >> 8) & 0xFF));
            break;
        case kOutBlue:
            line += platform::Format("%d", static_cast<int>((r.colour >> 16) & 0xFF));
            break;
        default:  // None, and kinds outside the vocabulary
            // FormatColumnLine adds its own delimiter after this one, so the columns X, None, Y
            // with a comma give "1.000000,,,2.000000".
            line += delimiter;
            break;
    }
}

// The lines the reading pass will see: every LF ends one and bytes after the last LF make
// one more. Counted over blocks, as building each line only to count it would cost as much
// as the parse itself. -1 when the file does not open or a read fails.
long long CountLines(const std::string& path) {
    using namespace platform::open_flags;
    platform::StdioFile file;
    if (path.empty() || !file.Open(path, kRead))
        return -1;
    // Read in blocks of 64 KiB, so memory use does not grow with the file.
    std::vector<char> block(1 << 16);
    long long lines = 0;
    // Starting as if after an LF makes an empty file count as 0 lines.
    char last = '\n';
    try {
        for (size_t n; (n = file.Read(block.data(), block.size())) > 0;) {
            // After an LF in the last byte, p equals end, memchr searches 0 bytes and returns
            // null, which ends the loop.
            for (const char *p = block.data(), *end = p + n;
                 (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
                ++lines;
            last = block[n - 1];
        }
    } catch (const platform::FileException&) {
        return -1;
    }
    // "a\nb" holds one LF and ends in another byte, which gives 2 lines; "a\nb\n" gives 2 as well.
    return last == '\n' ? lines : lines + 1;
}

// The field without surrounding blanks. Most names and layers have none, and Trim builds
// two strings a call.
void AssignTrimmed(std::string& out, const std::string& field) {
    // Blanks are the space and the bytes from tab to carriage return. Only the first and last byte
    // are looked at, which is enough to tell whether there is anything to trim.
    auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    if (!field.empty() && (blank(field.front()) || blank(field.back())))
        out = platform::Trim(field);
    else
        out.assign(field);
}

}  // namespace

std::string FormatColumnLine(const CPointFileRecord& record, const std::vector<int>& columns,
                             char delimiter) {
    std::string line;
    for (int kind : columns) {
        AppendField(line, record, kind, delimiter);
        line += delimiter;
    }
    // Only one delimiter goes, so an empty last field still shows: a name followed by an empty
    // layer gives "P1,". An empty column list gives just the line end.
    if (!line.empty() && line.back() == delimiter)
        line.pop_back();
    line += '\n';
    return line;
}

// Takes x before y but writes y first: P1 with x 1, y 2, z 3 gives "G,P1,2.000,1.000,3.000,".
std::string ApaRecordText(const std::string& name, double x, double y, double z) {
    return platform::Format("G,%s,%.3lf,%.3lf,%.3lf,", name.c_str(), y, x, z);
}

// The number is padded with blanks to five places, so 7 becomes "    7"; numbers above 99999 make
// the field wider.
std::string SimRecordLine(int number, const std::string& name, double x, double y, double z) {
    return platform::Format("A01,%5d,%s,%.6lf,%.6lf,%.6lf,\n", number, name.c_str(), y, x, z);
}

bool WritePointFileApa(const std::string& path, const std::vector<CPointFileRecord>& records) {
    listtext::FileWriter out;
    for (const CPointFileRecord& r : records) {
        // The check character covers the stored bytes, so it is taken after encoding.
        const std::string text = out.Encode(ApaRecordText(r.name, r.x, r.y, r.z));
        // The text is encoded already, so it goes in as bytes, exactly those the check character
        // is computed from.
        out.AddBytes(text);
        out.AddBytes(std::string(1, GRecordCheckCharacter(text)) + ",\n");
    }
    out.Add("Z,&,");
    return out.Commit(path);
}

bool WritePointFileSim(const std::string& path, const std::vector<CPointFileRecord>& records,
                       const std::string& modelName) {
    listtext::FileWriter out;
    out.Add("G00,02," + modelName + ",\n");
    // This line is held in code page bytes, unlike the UTF-8 text around it, and so must not be
    // encoded again.
    out.AddBytes(kSimZ00);
    out.Add("A00\n");
    int number = 0;
    for (const CPointFileRecord& r : records)
        out.Add(SimRecordLine(++number, r.name, r.x, r.y, r.z));
    out.Add("A99\n");
    return out.Commit(path);
}

bool ReadColumnPointFile(const std::string& path, const CCSVItemSettings& layout,
                         std::vector<CXYZ>& points, platform::ProgressSink* progress,
                         const std::string& importingText) {
    // Cleared before anything can fail, so every return of false leaves the array empty.
    points.clear();
    // The layout may claim more columns than it lists kinds, or a negative number. The clamp keeps
    // every index into m_arItemKind below within the list.
    const int columnCount =
        std::clamp(layout.m_nColumnNum, 0, static_cast<int>(layout.m_arItemKind.size()));
    const std::vector<std::string> delimiters = layout.ImportDelimiters();

    // The first pass counts the lines for the progress range and the array's size.
    const long long lineCount = CountLines(path);
    if (lineCount < 0)
        return false;
    listtext::LineReader in;
    if (!in.OpenQuietly(path))
        return false;
    const std::string fileName = SplitPath(path, 0);
    if (progress) {
        if (progress->CheckCancelButton())
            return false;
        // The progress takes int positions, so counts beyond 0x7FFFFFFF are capped here and in
        // SetPos.
        progress->SetRange(0, static_cast<int>(std::min<long long>(lineCount, 0x7FFFFFFF)));
        progress->SetStatus(platform::Format("%s (Points : %lld) %s", fileName.c_str(), lineCount,
                                             importingText.c_str()));
    }
    const long long headerLines = std::max(0, layout.m_nHeaderLines);
    std::string line;
    // Header lines are read and dropped; a file shorter than its header ends the loop early.
    for (long long i = 0; i < headerLines && in.ReadRawLine(line); ++i) {
    }
    if (progress && progress->CheckCancelButton())
        return false;
    const long long dataLines = lineCount > headerLines ? lineCount - headerLines : 0;
    points.reserve(static_cast<size_t>(dataLines));

    // One record serves all lines. A line is used only when it fills every column, so each kind in
    // the layout is overwritten every time and no value carries over from the line before.
    CXYZ record;  // kinds the columns lack keep what they had
    std::vector<std::string> fields;
    for (long long i = 0; i < dataLines; ++i) {
        // 1000 data lines give 1000 steps, 1001 lines only 11, at 0, 100 and so on up to 1000. A
        // cancel is noticed only at these steps.
        if (progress && (dataLines <= kEveryLineLimit || i % kProgressStride == 0)) {
            if (progress->CheckCancelButton()) {
                points.clear();
                return false;
            }
            progress->SetPos(static_cast<int>(std::min<long long>(i + headerLines, 0x7FFFFFFF)));
        }
        // A file that ends before the counted number of lines is no failure: the points read so
        // far are kept.
        if (!in.ReadLine(line))
            break;
        if (line.empty())
            continue;
        fields.clear();
        layout.SplitLine(line, delimiters, fields);
        if (static_cast<int>(fields.size()) != columnCount)
            continue;
        for (int c = 0; c < columnCount; ++c) {
            const std::string& f = fields[c];
            // When two columns have the same kind, the later one wins.
            switch (layout.m_arItemKind[c]) {
                case kInName:
                    AssignTrimmed(record.name, f);
                    break;
                case kInX:
                    record.x = platform::AtoF(f.c_str());
                    break;
                case kInY:
                    record.y = platform::AtoF(f.c_str());
                    break;
                case kInZ:
                    record.z = platform::AtoF(f.c_str());
                    break;
                case kInLayer:
                    AssignTrimmed(record.layer, f);
                    break;
                // "None" and kinds outside the vocabulary count as a field of the line, but their
                // content is ignored.
                default:
                    break;
            }
        }
        points.push_back(record);
    }
    return true;
}

std::string DefaultPointLayer(const std::string& path, bool replaceBlanks) {
    std::string layer = SplitPath(path, 1) + "_" + SplitPath(path, 2);
    if (!replaceBlanks)
        return layer;
    std::string out;
    // Goes by bytes, since the full-width blank takes several in UTF-8 and becomes a single "_".
    // The other bytes of multi-byte characters pass through unchanged. "site a.csv" gives
    // "site_a_csv".
    for (size_t i = 0; i < layer.size();) {
        if (layer.compare(i, platform::kIdeographicSpace.size(), platform::kIdeographicSpace) ==
            0) {
            out += '_';
            i += platform::kIdeographicSpace.size();
        } else {
            out += layer[i] == ' ' ? '_' : layer[i];
            ++i;
        }
    }
    return out;
}

}  // namespace pointfile
