/*
 * Converts named points to and from four line-based text layouts, and a pair of angles to and from
 * a two-line file. The writers gather their whole output in a listtext::FileWriter and return what
 * Commit returns, so nothing reaches the path before the last line is formatted. The point readers
 * empty the caller's array, open a listtext::LineReader and build one point from a line. The
 * G-record and SIMA readers pick lines by record code, the CSV reader takes the non-empty ones,
 * and the point text reader goes by the count on its first line.
 */
#include "workspace/lists/coordinate_files.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "platform/base/text.h"
#include "workspace/lists/list_text.h"

namespace {

// "Z00,/座標/," in CP932.
constexpr char kSimaZ00[] = "Z00,/\x8D\xC0\x95\x57/,";

// Also sizes the name buffer in ReadPointTextFile and matches the 255 in its "%255s"; the three
// must change together.
constexpr size_t kPointTextLineBytes = 255;

// The field after `start` up to the next comma; false when no comma follows it.
bool NextCommaField(std::string_view line, size_t& start, std::string& field) {
    // On failure neither `start` nor `field` changes, so a caller's default stays. In
    // "G,P1,1.5,2.5" the name and 1.5 are found, but 2.5 has no comma after it and y stays 0.
    const size_t comma = start <= line.size() ? line.find(',', start) : std::string_view::npos;
    if (comma == std::string_view::npos)
        return false;
    field = platform::Trim(line.substr(start, comma - start));
    start = comma + 1;
    return true;
}

// The code of a record line: the text before the first comma; "" without a comma.
bool RecordCode(std::string_view line, std::string_view& code, size_t& rest) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return false;
    // The code is a view into the line and lasts only until the next line is read. It is not
    // trimmed, so " G" does not match "G". Without a comma neither output is written, so callers
    // must test the result first.
    code = line.substr(0, comma);
    rest = comma + 1;
    return true;
}

double Number(const std::string& text) {
    return platform::AtoF(text.c_str());
}

}  // namespace

bool WriteCsvPointList(const std::string& path, const std::vector<CXYZ>& points) {
    listtext::FileWriter out;
    for (const CXYZ& p : points)
        out.Add(platform::Format("%s,%.6lf,%.6lf,%.6lf,%s,%d,%d,%s\n", p.name.c_str(), p.x, p.y,
                                 p.z, p.layer.c_str(), p.off, p.station, p.note.c_str()));
    return out.Commit(path);
}

bool ReadCsvPointList(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    std::string line;
    while (in.ReadLine(line)) {
        if (line.empty())
            continue;
        // CutFields returns exactly eight entries however short the line is, which is why the
        // indexes below need no check. Text after an eighth comma is dropped: a note "a,b" reads
        // back as "a".
        const std::vector<std::string> f = listtext::CutFields(line, 8);
        CXYZ p;
        p.name = f[0];
        p.x = Number(f[1]);
        p.y = Number(f[2]);
        p.z = Number(f[3]);
        p.layer = f[4];
        p.off = platform::AtoI(f[5].c_str());
        p.station = platform::AtoI(f[6].c_str());
        p.note = f[7];
        points.push_back(std::move(p));
    }
    return true;
}

// The cast matters where char is signed: bytes from 0x80 up would otherwise be subtracted. The
// result lies between 32 and 95. For the bytes "G," the sum is 71 + 44 = 115, 115 % 64 = 51, and
// 51 + 32 = 83, the letter S.
char GRecordCheckCharacter(const std::string& recordBytes) {
    uint64_t sum = 0;
    for (char c : recordBytes)
        sum += static_cast<unsigned char>(c);
    return static_cast<char>(sum % 64 + 32);
}

bool WriteGRecordFile(const std::string& path, const std::vector<CXYZ>& points) {
    listtext::FileWriter out;
    out.Add("A,01,Z,\n");
    for (const CXYZ& p : points) {
        // The check character covers the stored bytes, so it is computed after encoding.
        const std::string record =
            out.Encode(platform::Format("G,%s,%.3lf,%.3lf,%.3lf,", p.name.c_str(), p.x, p.y, p.z));
        // The record is already in the code page, so it goes in as bytes. Encode has also noted
        // any character the code page lacks, which makes Commit refuse the file.
        out.AddBytes(record);
        out.AddBytes(std::string(1, GRecordCheckCharacter(record)) + ",\n");
    }
    out.Add("Z,&,");
    return out.Commit(path);
}

bool ReadGRecordFile(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    std::string line;
    while (in.ReadLine(line)) {
        std::string_view code;
        size_t at;
        // `at` has no value until RecordCode succeeds; the order of the two tests keeps it from
        // being used before that.
        if (!RecordCode(line, code, at) || code != "G")
            continue;
        CXYZ p;
        std::string field;
        if (NextCommaField(line, at, p.name) && NextCommaField(line, at, field)) {
            p.x = Number(field);
            if (NextCommaField(line, at, field)) {
                p.y = Number(field);
                if (NextCommaField(line, at, field))
                    p.z = Number(field);
            }
        }
        // The point is kept even when the fields ran out early, so a bare "G," still adds a point
        // with default values.
        points.push_back(std::move(p));
    }
    return true;
}

bool WriteSimaFile(const std::string& path, const std::vector<CXYZ>& points,
                   const std::string& title) {
    listtext::FileWriter out;
    out.Add("G00,02," + title + ",\n");
    // The literal holds CP932 bytes, not UTF-8, so it must not pass through the encoding step that
    // the text lines need.
    out.AddBytes(std::string(kSimaZ00) + "\n");
    out.Add("A00\n");
    int number = 0;
    for (const CXYZ& p : points)
        out.Add(platform::Format("A01,%5d,%s,%.6lf,%.6lf,%.6lf,\n", ++number, p.name.c_str(), p.x,
                                 p.y, p.z));
    out.Add("A99\n");
    return out.Commit(path);
}

bool ReadSimaFile(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    std::string line;
    while (in.ReadLine(line)) {
        std::string_view code;
        size_t at;
        if (!RecordCode(line, code, at) || code != "A01")
            continue;
        // The cut starts after the record code, so f[0] is the running number: "A01,
        // 1,P1,1.0,2.0,3.0," gives "1", "P1" and the three coordinates.
        const std::vector<std::string> f =
            listtext::CutFields(std::string_view(line).substr(at), 5);
        CXYZ p;
        p.name = f[1];
        p.x = Number(f[2]);
        p.y = Number(f[3]);
        p.z = Number(f[4]);
        points.push_back(std::move(p));
    }
    return true;
}

bool WritePointTextFile(const std::string& path, const std::vector<CXYZ>& points) {
    listtext::FileWriter out;
    out.Add(platform::Format("%d\n", static_cast<int>(points.size())));
    // The constant 0.000000 fills the place that ReadPointTextFile reads as an addition to z, so z
    // comes back without a change.
    for (const CXYZ& p : points)
        out.Add(platform::Format("%s  %.6lf %.6lf %.6lf 0.000000 %d\n", p.name.c_str(), p.x, p.y,
                                 p.z, p.off));
    return out.Commit(path);
}

bool ReadPointTextFile(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    listtext::LineReader in;
    if (!in.OpenQuietly(path))
        return false;
    std::string line;
    if (!in.ReadRawLine(line))
        return false;
    const int count = platform::AtoI(line.substr(0, kPointTextLineBytes).c_str());
    if (count <= 0)
        return false;
    // Each announced point needs at least one byte and a line end; a count beyond that is
    // a damaged or hostile header, and sizing the array to it would exhaust memory.
    if (static_cast<uint64_t>(count) > in.Remaining() / 2 + 1)
        return false;
    // The test above bounds this size by the file itself: with 10 bytes left, at most 10 / 2 + 1 =
    // 6 points are allocated.
    points.resize(static_cast<size_t>(count));
    for (CXYZ& p : points) {
        if (!in.ReadRawLine(line))
            return false;
        // The cut counts stored bytes, which is why the line is read raw and the name converted
        // only after scanning.
        line.resize(std::min(line.size(), kPointTextLineBytes));
        char name[kPointTextLineBytes + 1] = "";
        double x = 0, y = 0, z = 0, addition = 0;
        int off = 0;
        // A point without a name (an elevation text) is written as five fields; read as six,
        // its x would become the name and every value would move one place.
        std::istringstream fields(line);
        std::string field;
        int fieldCount = 0;
        // Counts blank-separated fields to tell the two layouts apart: "  1.0 2.0 3.0 0.000000 1"
        // has five and leaves `name` empty.
        while (fields >> field)
            ++fieldCount;
        if (fieldCount == 5)
            platform::ScanF(line.c_str(), "%lf %lf %lf %lf %d", &x, &y, &z, &addition, &off);
        else
            platform::ScanF(line.c_str(), "%255s %lf %lf %lf %lf %d", name, &x, &y, &z, &addition,
                            &off);
        p.name = platform::CodePageToUtf8(name);
        // A z of 10 with an addition of 0.5 gives 10.5; a negative addition is ignored.
        p.Set(x, y, addition > 1e-12 ? z + addition : z);
        p.off = off;
    }
    return true;
}

bool WriteAngleFile(const std::string& path, double first, double second) {
    listtext::FileWriter out;
    // "%lf" keeps six decimals, so an angle reads back rounded to that.
    out.Add(platform::Format("%lf\n%lf\n", first, second));
    return out.Commit(path);
}

bool ReadAngleFile(const std::string& path, double& first, double& second) {
    listtext::LineReader in;
    if (!in.Open(path))
        return false;
    std::string line;
    if (!in.ReadLine(line))
        return false;
    first = Number(platform::Trim(line));
    if (!in.ReadLine(line))
        return false;
    second = Number(platform::Trim(line));
    return true;
}
