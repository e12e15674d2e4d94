/*
 * Reads a text DXF drawing into layers, points and polylines. The text is split into lines, Next
 * pairs them into groups of a code and a value, and nested readers for sections, tables and
 * entities all work on the one current group. An entity ends only where the next group 0 begins,
 * so its reader leaves that group current, and the caller must examine it before advancing. Where
 * a caller's loop starts with Next, `reprocess_` makes that call deliver the same group again. A
 * reader returns false when the groups run out before its end marker.
 */
#include "calib/sheet/dxf_io.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/file.h"

namespace lensfit {

namespace {

// Red goes into the lowest byte, the order of a Windows COLORREF: Rgb(255, 0, 0) is 0x0000FF.
constexpr unsigned Rgb(int r, int g, int b) {
    return unsigned(r) | unsigned(g) << 8 | unsigned(b) << 16;
}

// Indexed by a layer's colour number. ReadLayer limits that number to 0 to 19, so the table's
// length and that check must change together.
constexpr std::array<unsigned, 20> kPalette = {
    Rgb(255, 255, 255), Rgb(255, 0, 0),     Rgb(255, 255, 0),   Rgb(0, 255, 0),
    Rgb(0, 255, 255),   Rgb(0, 0, 255),     Rgb(255, 0, 255),   Rgb(0, 0, 0),
    Rgb(0, 0, 128),     Rgb(0, 128, 0),     Rgb(0, 128, 128),   Rgb(128, 0, 0),
    Rgb(128, 0, 128),   Rgb(128, 128, 0),   Rgb(128, 128, 128), Rgb(192, 192, 192),
    Rgb(192, 220, 192), Rgb(166, 202, 240), Rgb(255, 251, 240), Rgb(160, 160, 164),
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a]))
        ++a;
    while (b > a && IsBlank(s[b - 1]))
        --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

std::string CDxfGroup::GetTrimmed() const {
    return Trim(value);
}

// Leading blanks are skipped and trailing text is ignored, so " 12abc" gives 12. A value that does
// not start with a number gives 0.
int CDxfGroup::GetInt() const {
    int v = 0;
    return std::sscanf(value.c_str(), "%d", &v) == 1 ? v : 0;
}

double CDxfGroup::GetDouble() const {
    double v = 0.0;
    return std::sscanf(value.c_str(), "%lf", &v) == 1 ? v : 0.0;
}

// An index outside the table yields 0, the same black as entry 7, the default layer colour.
unsigned GetPaletteColor(int index) {
    return index >= 0 && index < int(kPalette.size()) ? kPalette[size_t(index)] : 0u;
}

void CDxfIO::Clear() {
    layers.clear();
    points.clear();
    polylines.clear();
    extMin = extMax = limMin = limMax = CXYZ{};
}

// Clearing before the open means that a file that cannot be opened leaves no data from an earlier
// drawing.
bool CDxfIO::Read(const std::string& path) {
    Clear();
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead))
        return false;
    std::string text;
    char buffer[65536];
    for (;;) {
        const size_t n = file.Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    // `text` must outlive this call, since the lines are views into it; ReadText drops them before
    // it returns.
    return ReadText(text);
}

// On false, whatever was read before the failure stays in the vectors, so a caller that wants all
// or nothing has to clear them.
bool CDxfIO::ReadText(std::string_view text) {
    Clear();
    lines_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Handles lines ending in CR LF, of which only the LF was used for the split.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines_.push_back(line);
        start = end + 1;
    }
    next_ = 0;
    cur_ = CDxfGroup{};
    reprocess_ = false;
    // Works in two passes. CountData first runs through the groups, and a text without any counted
    // item succeeds at once with everything empty, its header extents included. Otherwise the
    // position is rewound and the sections are read. Success then needs an EOF group; running out
    // of lines before it is a failure.
    const bool ok = [&] {
        if (CountData() <= 0)
            return true;
        next_ = 0;
        cur_ = CDxfGroup{};
        while (Next()) {
            if (Is(0, "EOF"))
                return true;
            if (Is(0, "SECTION") && !ReadSection())
                return false;
        }
        return false;
    }();
    // The views point into the caller's text and must not remain after the call.
    lines_.clear();
    return ok;
}

// A group takes two lines: "0", "SECTION", "2", "HEADER" gives (0, SECTION) and then (2, HEADER).
// A blank code line ends the data just as the last line does, and a code on the final line gets an
// empty value. After `reprocess_` the current group is delivered once more without consuming
// lines.
bool CDxfIO::Next() {
    if (reprocess_) {
        reprocess_ = false;
        return true;
    }
    if (next_ >= lines_.size())
        return false;
    const std::string_view codeLine = lines_[next_++];
    if (Trim(codeLine).empty())
        return false;
    int code = 0;
    // A code line that holds no number keeps the code before it.
    if (std::sscanf(std::string(codeLine).c_str(), "%d", &code) == 1)
        cur_.code = code;
    cur_.value = next_ < lines_.size() ? std::string(lines_[next_++]) : std::string();
    return true;
}

// Compares the trimmed value, because value lines may be padded with blanks.
bool CDxfIO::Is(int code, const char* value) const {
    return cur_.code == code && cur_.GetTrimmed() == value;
}

// Looks only at groups 0, in whichever section they stand, up to EOF. A LINE adds three, one
// polyline and its two vertices. ReadText uses the sum only to tell whether it is above zero.
int CDxfIO::CountData() {
    int layerCount = 0, pointCount = 0, polylineCount = 0, vertexCount = 0;
    while (Next()) {
        if (cur_.code != 0)
            continue;
        const std::string v = cur_.GetTrimmed();
        if (v == "EOF")
            break;
        if (v == "LAYER")
            ++layerCount;
        else if (v == "POINT")
            ++pointCount;
        else if (v == "POLYLINE")
            ++polylineCount;
        else if (v == "LINE")
            ++polylineCount, vertexCount += 2;
        else if (v == "VERTEX")
            ++vertexCount;
    }
    return layerCount + pointCount + polylineCount + vertexCount;
}

// The name in group 2 selects the reader. On success that reader stops on the group that closes
// the section, so the end is tested again before the next group is fetched.
bool CDxfIO::ReadSection() {
    while (Next()) {
        if (AtSectionEnd())
            return true;
        if (cur_.code != 2)
            continue;
        const std::string name = cur_.GetTrimmed();
        bool ok = true;
        if (name == "HEADER")
            ok = ReadHeader();
        else if (name == "TABLES")
            ok = ReadTables();
        else if (name == "ENTITIES")
            ok = ReadEntities();
        else
            ok = SkipSection();  // BLOCKS and every other section
        if (!ok)
            return false;
        // The group that ended the reader ends the section.
        if (AtSectionEnd())
            return true;
    }
    return false;
}

bool CDxfIO::SkipSection() {
    while (Next())
        if (AtSectionEnd())
            return true;
    return false;
}

// Group 9 names a variable and the groups after it hold its value. Variables other than these four
// are passed over.
bool CDxfIO::ReadHeader() {
    while (Next()) {
        if (AtSectionEnd())
            return true;
        if (cur_.code != 9)
            continue;
        const std::string name = cur_.GetTrimmed();
        if (name == "$EXTMIN")
            ReadHeaderPoint3(extMin);
        else if (name == "$EXTMAX")
            ReadHeaderPoint3(extMax);
        else if (name == "$LIMMIN")
            ReadHeaderPoint2(limMin);
        else if (name == "$LIMMAX")
            ReadHeaderPoint2(limMax);
    }
    return false;
}

void CDxfIO::ReadHeaderPoint3(CXYZ& point) {
    ReadHeaderPoint(point, 3);
}

void CDxfIO::ReadHeaderPoint2(CXYZ& point) {
    ReadHeaderPoint(point, 2);
}

// Waits for codes 10, 20 and 30 in that order and passes over others, so a 20 ahead of the 10 is
// not used. If the variable ends early, the coordinates read so far stay and the rest are 0: a
// lone 10 with 5.0 gives (5, 0, 0).
void CDxfIO::ReadHeaderPoint(CXYZ& point, int coordinates) {
    point = CXYZ{};
    double* values[] = {&point.x, &point.y, &point.z};
    const int codes[] = {10, 20, 30};
    for (int i = 0; i < coordinates; ++i) {
        for (;;) {
            if (!Next())
                return;
            if (cur_.code == 0 || cur_.code == 9) {
                // The next variable or the section's end: dispatched by the caller.
                reprocess_ = true;
                if (i == 0)
                    point = CXYZ{};
                return;
            }
            if (cur_.code == codes[i]) {
                *values[i] = cur_.GetDouble();
                break;
            }
        }
    }
}

bool CDxfIO::ReadTables() {
    while (Next()) {
        if (AtSectionEnd())
            return true;
        if (Is(2, "LAYER") && !ReadLayerTable())
            return false;
        // The layer table can end on the section's end instead of ENDTAB. After ENDTAB the loop
        // goes on to the tables that follow.
        if (AtSectionEnd())
            return true;
    }
    return false;
}

// The first definition of a name wins within one drawing, and nameless layers are dropped.
// SheetChart::Merge does the opposite between drawings, where the newer layer replaces the held
// one.
bool CDxfIO::IsNewLayerName(const std::string& name) const {
    if (name.empty())
        return false;
    for (const CLayer& layer : layers)
        if (layer.name == name)
            return false;
    return true;
}

// The first Next moves off the group that named the table. From then on each pass examines the
// current group before fetching another.
bool CDxfIO::ReadLayerTable() {
    if (!Next())
        return false;
    for (;;) {
        if (Is(0, "ENDTAB") || AtSectionEnd())
            return true;
        if (Is(0, "LAYER")) {
            CLayer layer;
            const bool more = ReadLayer(layer);
            // Done before `more` is tested, so a layer cut off by the end of the data is still
            // kept.
            if (IsNewLayerName(layer.name))
                layers.push_back(layer);
            if (!more)
                return false;
            continue;  // the group 0 that ended the entry
        }
        if (!Next())
            return false;
    }
}

// Only name, line type and colour are read; visibility and width keep their defaults.
bool CDxfIO::ReadLayer(CLayer& layer) {
    layer.SetDefault();
    while (Next()) {
        switch (cur_.code) {
            case 0:
                return true;
            case 2:
                layer.name = cur_.GetTrimmed();
                break;
            case 6:
                layer.lineType = cur_.GetTrimmed();
                break;
            case 62: {
                const int colour = cur_.GetInt();
                // A colour outside the palette becomes 7, so both 30 and -3 turn black.
                layer.colour = colour >= 0 && colour <= 19 ? colour : 7;
                break;
            }
            default:
                break;
        }
    }
    return false;
}

// The three entity readers stop on a group that has not been handled yet, so Next is called only
// when nothing was read. Calling it after an entity as well would skip the start of the next one.
// An entity cut short is stored before the failure is returned.
bool CDxfIO::ReadEntities() {
    if (!Next())
        return false;
    for (;;) {
        if (AtSectionEnd())
            return true;
        bool more = true;
        bool read = true;
        if (Is(0, "POINT")) {
            CXYZ point;
            more = ReadPoint(point);
            points.push_back(point);
        } else if (Is(0, "POLYLINE")) {
            CPolyline polyline;
            more = ReadPolyline(polyline);
            polylines.push_back(polyline);
        } else if (Is(0, "LINE")) {
            CPolyline polyline;
            more = ReadLine(polyline);
            polylines.push_back(polyline);
        } else {
            read = false;  // passed over, 3DFACE included
        }
        if (!more)
            return false;
        if (!read && !Next())
            return false;
    }
}

// Groups may come in any order, and a coordinate that is absent stays at its default.
bool CDxfIO::ReadPoint(CXYZ& point) {
    point = CXYZ{};
    while (Next()) {
        switch (cur_.code) {
            case 0:
                return true;
            case 8:
                point.layer = cur_.GetTrimmed();
                break;
            case 10:
                point.x = cur_.GetDouble();
                break;
            case 20:
                point.y = cur_.GetDouble();
                break;
            case 30:
                point.z = cur_.GetDouble();
                break;
            default:
                break;
        }
    }
    return false;
}

bool CDxfIO::ReadVertex(CVertex& vertex) {
    vertex = CVertex(0);
    // Emptied so that only a group 8 fills it; a vertex without one does not take over its
    // polyline's layer.
    vertex.layer.clear();
    while (Next()) {
        switch (cur_.code) {
            case 0:
                return true;
            case 8:
                vertex.layer = cur_.GetTrimmed();
                break;
            case 10:
                vertex.x = cur_.GetDouble();
                break;
            case 20:
                vertex.y = cur_.GetDouble();
                break;
            case 30:
                vertex.z = cur_.GetDouble();
                break;
            case 70:
                vertex.flags = cur_.GetInt();
                break;
            default:
                break;
        }
    }
    return false;
}

// Collects vertices until SEQEND or the section's end. Codes are read as the polyline's own as
// long as no VERTEX is being read, which is why each vertex is consumed whole by ReadVertex.
// Another group 0 is passed over.
bool CDxfIO::ReadPolyline(CPolyline& polyline) {
    polyline = CPolyline{};
    while (Next()) {
        if (cur_.code == 0) {
            if (Is(0, "SEQEND") || AtSectionEnd())
                return true;  // the group stays current for the entities
            if (Is(0, "VERTEX")) {
                CVertex vertex;
                const bool more = ReadVertex(vertex);
                polyline.AddVertex(vertex);
                if (!more)
                    return false;
                // The loop's Next must see this group again. Otherwise a directly following VERTEX
                // would be missed and its layer and flags would overwrite those of the polyline.
                reprocess_ = true;  // the group 0 that ended the vertex
            }
            continue;
        }
        switch (cur_.code) {
            case 8:
                polyline.layer = cur_.GetTrimmed();
                break;
            case 30:
                polyline.elevation = cur_.GetDouble();
                break;
            case 70:
                polyline.flags = cur_.GetInt();
                break;
            case 75:
                // Stored as it stands, without SetSmoothKind; GetSmoothKind sorts out other
                // numbers when the kind is used.
                polyline.smoothKind = cur_.GetInt();
                break;
            default:
                break;
        }
    }
    return false;
}

// Turns a LINE into an open polyline of two vertices, so that later code handles one kind of path.
// Codes 10, 20 and 30 fill the first end, 11, 21 and 31 the second.
bool CDxfIO::ReadLine(CPolyline& polyline) {
    polyline = CPolyline{};
    CVertex a(kVertexLine), b(kVertexLine);
    bool ok = false;
    while (Next()) {
        if (cur_.code == 0) {
            ok = true;
            break;
        }
        switch (cur_.code) {
            case 8:
                polyline.layer = a.layer = b.layer = cur_.GetTrimmed();
                break;
            case 10:
                a.x = cur_.GetDouble();
                break;
            case 20:
                a.y = cur_.GetDouble();
                break;
            case 30:
                a.z = cur_.GetDouble();
                break;
            case 11:
                b.x = cur_.GetDouble();
                break;
            case 21:
                b.y = cur_.GetDouble();
                break;
            case 31:
                b.z = cur_.GetDouble();
                break;
            default:
                break;
        }
    }
    // Both ends are added even when the data ran out, so the polyline always has two vertices; the
    // return value alone tells of the early end.
    polyline.AddVertex(a);
    polyline.AddVertex(b);
    return ok;
}

}  // namespace lensfit
