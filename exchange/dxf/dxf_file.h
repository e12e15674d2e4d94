// The drawing exchange file (DXF group-code text): layers, points with names, polylines and
// lines, triangle faces and texts. CDxfFile is a plain in-memory container: a caller fills
// its lists and calls Write, or calls Read and takes the lists over. Merging what was read
// into a model is the caller's job.
//
// The writer produces a small fixed subset (HEADER, TABLES with one LAYER table, an empty
// BLOCKS section, ENTITIES, EOF) with CR LF line ends; the reader is tolerant: it takes what
// it understands from any section and skips the rest. Texts in the file are in the system
// code page (CP932); the lists hold UTF-8, converted at this edge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/geometry/layer.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "core/tin/tin_files.h"
#include "image/raster/mapped_image_file.h"

namespace platform {
class File;
class ProgressSink;
class StdioFile;
}  // namespace platform

// Message and status numbers of the string table used here.
inline constexpr unsigned kIdsDxfReadFailed = 10028;        // "'%s'\nFailed to read file."
inline constexpr unsigned kIdsDxfReadFailedAtLine = 10257;  // "Failed to read file. (Line:%d)"
inline constexpr unsigned kIdsDxfFailedToSave = 10080;      // "'%s'\nFailed to save file."
inline constexpr unsigned kIdsDxfChecking = 17188;          // "Checking file..."
inline constexpr unsigned kIdsDxfLoading = 17189;           // "Loading..."
inline constexpr unsigned kIdsDxfSaving = 17190;            // "Saving..."

// Output of groups: bytes formatted straight into a buffer and handed to the file in pieces
// of about 1 MiB, with CR LF line ends.
class CDxfWriter {
public:
    explicit CDxfWriter(platform::File& file);
    // Adds one line and its CR LF.
    void Line(std::string_view text);
    // One group: the code line ("%3d") and the value line ("%d", "%lf" or the bytes as
    // they stand).
    void Group(int code, std::string_view value);
    void Group(int code, int value);
    void Group(int code, double value);
    void Flush();

private:
    // Room for n more bytes at the end of the buffer, flushing first when needed.
    char* Room(size_t n);
    // The code line at p; returns the end.
    static char* PutCode(char* p, int code);
    // Ends a line at p and hands a full buffer on.
    void EndLine(char* p);

    platform::File& file_;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// One group of the file: a code line and a value line.
class CDxfGroup {
public:
    // Trims blanks on both sides of the value, in place, and returns it.
    const std::string& GetTrimmed();
    // The value converted as scanf's "%d" and "%lf" do; 0 when it holds no number.
    int GetInt() const;
    double GetDouble() const;

    // Reads one group, adding 1 to *lineCounter before each of its two lines. Fails at the
    // end of the file and on a code line that is empty or only blanks; a code line without
    // a leading number keeps the previous code.
    bool Read(platform::StdioFile& file, int* lineCounter);
    // Code line "%3d", then the value: "%d", "%lf" (six decimals, never an exponent) or the
    // string (bytes in the system code page) as it stands.
    static void WriteInt(CDxfWriter& out, int code, int value);
    static void WriteDouble(CDxfWriter& out, int code, double value);
    static void WriteString(CDxfWriter& out, int code, std::string_view value);

    int code = -1;      // -1 until a group was read
    std::string value;  // bytes as read, in the system code page

private:
    std::string line_;  // reused line buffer
};

// A text entity: the insertion point (its layer is the text's layer, its name the text)
// with alignment, height and an offset added to x and y when written.
struct CDxfText : CXYZ {
    int horizontalAlignment = 0;
    int verticalAlignment = 0;
    double height = 0.0;
    double xOffset = 0.0;
    double yOffset = 0.0;
};

class CDxfFile {
public:
    // Rows of the point store: x, y, z doubles at 0, 8, 16, the layer as a zero-terminated
    // char[64] (UTF-8, cut on a character boundary) at 24; little-endian, packed.
    static constexpr uint64_t kStoreRowBytes = 88;
    static constexpr size_t kStoreLayerBytes = 64;
    // Layer of the name texts that stand before named points.
    static constexpr const char* kPointNameLayer = "POINT_NAME";

    CDxfFile();
    ~CDxfFile();
    CDxfFile(const CDxfFile&) = delete;
    CDxfFile& operator=(const CDxfFile&) = delete;

    void SetTinTarget(CTinArray* target) { tinTarget_ = target; }
    bool HasTinTarget() const { return tinTarget_ != nullptr; }

    // Reads the file into the lists (emptied first; faces, texts and the TIN target's earlier
    // contents are not kept in them: 3DFACE entities become triangles of the target, one TIN
    // per face layer). True when the file was read to its EOF group or held nothing to
    // count. An unopenable file or a missing TIN target gives false without a message; a
    // group that cannot be read shows "Failed to read file. (Line:%d)". Cancel gives false
    // without a message. What was read before a failure stays in the lists.
    bool Read(const std::string& path, platform::ProgressSink* progress = nullptr);
    // Writes the lists. The file is written beside the target and takes its place only when
    // complete, so a failure or Cancel keeps an existing file. False when the file cannot be
    // made or written, when a text cannot be stored in the system code page or holds a line
    // break (with a message in those cases), or on Cancel.
    bool Write(const std::string& path, platform::ProgressSink* progress = nullptr);

    // Bounding box of everything Write would write (points or store, polyline and face
    // vertices). False, and all six 0, when there is no data.
    bool GetExtents(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                    double& zmax);

    // The point store's record n: coordinates and layer. False outside the store.
    bool GetStorePoint(uint64_t n, CXYZ& point);
    bool SetStorePoint(uint64_t n, const CXYZ& point);

    std::vector<CLayer> layers;
    std::vector<CXYZ> points;
    std::vector<CPolyline> polylines;  // the POLYLINE and LINE entities
    // Triangles written as 3DFACE (the first three vertices of each).
    std::vector<CPolyline> faces;
    CXYZ extentMin, extentMax;  // from the HEADER's $EXTMIN and $EXTMAX
    CXYZ limitsMin, limitsMax;  // from $LIMMIN and $LIMMAX (x and y)
    std::vector<CDxfText> texts;
    // Used instead of the points list when usePointStore is 1. The caller opens it on a
    // temporary file of its own; CDxfFile sizes it to the number of points.
    CMappedImageFile pointStore;
    int usePointStore = 0;
    // 1: the writer adds the application groups (layer visibility and width, polyline
    // station ids).
    int writeApplicationData = 0;

    // What the last Read took in.
    int layersRead = 0;
    int pointsRead = 0;
    int polylinesRead = 0;
    int facesRead = 0;
    int tinsCreated = 0;
    // Lines of the loading pass read so far: where reading stopped.
    int lineCounter = 0;
    bool cancelled = false;

private:
    enum class Step { kOk, kFail, kStop };

    void Reset();
    int CountData();
    bool ReadGroup();
    bool IsKeyword(const char* keyword);
    bool IsCode0(const char* keyword) { return group_.code == 0 && IsKeyword(keyword); }
    bool ReadSection();
    bool ReadHeader();
    bool ReadHeaderPoint(CXYZ& point, bool withZ);
    bool ReadTables();
    bool ReadLayerTable();
    bool ReadLayer();
    bool IsNewLayer(const std::string& name) const;
    bool ReadBlocks();
    // ENTITIES (inBlock false) or one block (inBlock true).
    bool ReadEntityList(bool inBlock);
    bool ReadText(std::string& pendingName);
    bool ReadPoint(std::string& pendingName);
    bool ReadStorePoint();
    bool ReadPolyline();
    bool ReadVertex(CPolyline& polyline);
    bool ReadLine();
    Step ReadFace();
    CTin* FindTin(const std::string& layer);
    bool AddTin(const std::string& layer, int growth);
    bool StoreRows(uint64_t rows);

    void StartProgress(int total, unsigned status, bool forRead);
    // One unit of work; false when the user pressed Cancel.
    bool Tick();

    // A text and its bytes in the system code page, kept across entities: most share their
    // layer with the one before.
    struct EncodedText {
        std::string text, bytes;
        bool valid = false;
    };

    bool WriteAll(CDxfWriter& out);
    void WriteHeader(CDxfWriter& out, bool any, const double (&extents)[6]);
    bool WriteTables(CDxfWriter& out);
    void WriteBlocks(CDxfWriter& out);
    bool WriteEntities(CDxfWriter& out);
    bool WritePoints(CDxfWriter& out);
    bool WritePolylines(CDxfWriter& out);
    bool WriteFaces(CDxfWriter& out);
    bool WriteTexts(CDxfWriter& out);
    // The text in the system code page; false (and the text remembered for the message)
    // when it cannot be stored there or holds a line break.
    bool Encode(const std::string& text, std::string& bytes);
    // Encode, reusing the bytes when the text is the one encoded last.
    bool Encode(const std::string& text, EncodedText& encoded);

    CTinArray* tinTarget_ = nullptr;
    platform::StdioFile* in_ = nullptr;
    CDxfGroup group_;
    platform::ProgressSink* progress_ = nullptr;
    int progressCount_ = 0;
    int progressDivisor_ = 1;
    int progressStep_ = 1;
    int progressUpper_ = 0;
    std::unordered_set<std::string> layerNames_;     // layers read, for IsNewLayer
    std::unordered_map<std::string, int> tinIndex_;  // face layer -> TIN of the target
    std::string unstorable_;
    double nameHeight_ = 0.1;  // of the name texts, from the extents of a write
};
