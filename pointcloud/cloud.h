// One point cloud of a model: its file set (.cl3 points, .ij grid index, .ix sub-blocks,
// .alg alignment and extents), the in-memory block records with their selection and clip
// bits, the walk that thins, filters and transforms points for every reader, the growth of
// a scan cloud line by line, and the reorganisation of single-block imports into blocks.
//
// Two layouts: in the grid layout the .ij file has as many blocks as the .cl3 file and
// every block is a tile of the scan grid whose cells name their points; in the random
// layout every block is a plain list of points (1 row, one column per point).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "pointcloud/alg_file.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/ij_file.h"
#include "pointcloud/ix_file.h"
#include "pointcloud/records.h"

class CHistoryFileEx;

namespace ptcld_import {
class PointRun;
}

namespace platform {
class ProgressSink;
class StdioFile;
}  // namespace platform

// The file histories a cloud keeps through its owner.
enum class PtCldHistoryKind { kCl3, kIJ, kIX, kAlg, kName };

// The set that holds a cloud and its undo histories. An index outside the owner's arrays
// raises platform::InvalidArgumentException.
class CPtCldOwner {
public:
    virtual ~CPtCldOwner() = default;
    virtual CHistoryFileEx& GetHistory(PtCldHistoryKind kind, int index) = 0;
};

// Names of a file set from a path (folder, base name) and a number n: n <= 1 gives
// "<folder><name>.ij", n > 1 "<folder><name>_<n>.ij"; likewise .ix and .alg. The point file
// is "<path>.cl3" or "<path>_<n>.cl3" of a base path without extension.
std::string MakeCl3FileName(const std::string& base_path, int n);
std::string MakeIJFileName(const std::string& path, int n);
std::string MakeIXFileName(const std::string& path, int n);
std::string MakeAlgFileName(const std::string& path, int n);

// A new entry name of the history stored as its current entry and held by an empty file,
// so that the next name made in the same folder differs; "" when none can be made. The
// writers replace the empty file; DropEmptyFile removes one that was not needed.
std::string MakeHeldEntryPath(CHistoryFileEx& history);
void DropEmptyFile(const std::string& path);

class CPtCldEx {
public:
    // Where a block's row count comes from (see GetBlockRowCount).
    enum RowCountSource : std::int32_t { kFixedRows = 0, kNoRows = 1, kRowsFilled = 2 };
    static constexpr std::uint32_t kSplitBlockPoints = 65536;
    static constexpr std::int32_t kSplitTileSize = 256;

    CPtCldEx();
    ~CPtCldEx();
    CPtCldEx(const CPtCldEx&) = delete;
    CPtCldEx& operator=(const CPtCldEx&) = delete;

    // --- life cycle ---------------------------------------------------------------------
    // A new, empty grid cloud of rows x columns for a scan, under the first free name of
    // the base path (none of the four files of number n exists). A failure removes the
    // files it made.
    bool Create(const std::string& base_path, std::int32_t rows, std::int32_t columns);
    // Opens an existing set; empty side paths are derived from the .cl3 path. fresh = false
    // reads a cloud again after its selected points were deleted from the .cl3 file,
    // keeping the clip bits of the remaining points. Missing or unreadable .alg: the
    // extents are computed and written, and that write decides the result.
    bool Open(const std::string& cl3_path, const std::string& ij_path = {},
              const std::string& ix_path = {}, const std::string& alg_path = {}, bool fresh = true);
    // Closes the files, empties the block array and resets the alignment record.
    void Close();
    // Closes the cloud and removes its .cl3, .ij and .alg files (the .ix file stays).
    void DeleteFiles();
    std::string GetFilePath() const { return m_file.GetFilePath(); }

    // --- growing ------------------------------------------------------------------------
    bool AddBlock(std::uint32_t count);
    // Appends one scan line (raw records, odd rows reversed) or points to the last block.
    // column < 0: item k goes to column k. Raises platform::InvalidArgumentException
    // without blocks; false without source.
    bool AddPoints(const SCAN_BLOCK_INFO* raw, std::int32_t raw_count,
                   const std::vector<PTCLD_POINT>* points, std::int32_t row, std::int32_t column);
    bool AddPointArray(const std::vector<PTCLD_POINT>& points, std::int32_t row);
    bool AddOnePoint(const PTCLD_POINT& point, std::int32_t row, std::int32_t column);
    bool AddRawPoints(const SCAN_BLOCK_INFO* raw, std::int32_t row, std::int32_t count);
    // Cuts the growing last block to its points, writes the header and the .alg file.
    bool FinishLastBlock(CL3_HEADER& header);

    // --- owner and histories (no effect, "" or false without owner) ----------------------
    void SetOwner(CPtCldOwner* owner, std::int32_t index) {
        m_owner = owner;
        m_ownerIndex = index;
    }
    CHistoryFileEx* GetCl3History() { return History(PtCldHistoryKind::kCl3); }
    CHistoryFileEx* GetIJHistory() { return History(PtCldHistoryKind::kIJ); }
    CHistoryFileEx* GetIXHistory() { return History(PtCldHistoryKind::kIX); }
    CHistoryFileEx* GetAlgHistory() { return History(PtCldHistoryKind::kAlg); }
    CHistoryFileEx* GetNameHistory() { return History(PtCldHistoryKind::kName); }
    std::string GetHistoryCl3Path() { return HistoryPath(PtCldHistoryKind::kCl3); }
    std::string GetHistoryIJPath() { return HistoryPath(PtCldHistoryKind::kIJ); }
    std::string GetHistoryIXPath() { return HistoryPath(PtCldHistoryKind::kIX); }
    std::string GetHistoryAlgPath() { return HistoryPath(PtCldHistoryKind::kAlg); }
    void StoreFileNamesInHistory(const std::string& cl3_path);
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    std::int32_t GetOwnerIndex() const { return m_ownerIndex; }

    // --- versions of the file set (false at once without owner) -------------------------
    // The cloud without its selected points as a new version: new entry names in the four
    // file histories (the grid layout keeps its .cl3 file), the files written there and the
    // cloud reopened on them with the clip bits of the remaining points. When a file
    // cannot be written the new files are removed, the histories and the cloud stay on
    // the previous version (selection included) and the result is false.
    bool DeleteSelectedPoints();
    // Writes the version without the selected points into the given files: the random
    // layout a new .cl3 file (and .ix when the cloud has one), the grid layout a new .ij
    // file; both a new .alg file. The cloud's block records are not changed (reopening
    // with fresh = false matches them to the new files). False when a file cannot be
    // created or written.
    bool WriteWithoutSelected(const std::string& cl3_path, const std::string& ij_path,
                              const std::string& ix_path, const std::string& alg_path);
    // One step back or forward in the five histories, then ReloadFromHistory.
    bool UndoFiles();
    bool RedoFiles();
    // Reopens the cloud on the current entries of its histories unless it is open on them.
    bool ReloadFromHistory();
    // Copies the file set: with an empty folder into the current entries of the histories,
    // the cloud then working on the copies; with a folder into "<folder><base>.cl3" and its
    // side files, the cloud staying on its own files.
    bool SaveFileSet(const std::string& folder);
    // Brings the current version under the document names (each file exchanged with the
    // document file) and reopens the cloud there.
    bool SyncFilesWithHistory();
    // A new step in the five histories, the name stored as the new current name.
    bool SaveHistorySnapshots();
    // Before an edit in place: a file the cloud's current version shares with another
    // version (an undo step named it) gets a new entry of its own first, so that the other
    // versions keep theirs and a step that edits nothing copies nothing. The alignment takes only
    // the new name (its writer fills it), the point file is copied there. False when no entry can
    // be made (the cloud then stays on its files and the edit must not be made).
    bool OwnAlignmentFile();
    bool OwnPointFile();

    // --- blocks -------------------------------------------------------------------------
    std::size_t SetBlocksDisplayFlag(std::int32_t value);
    // Raises platform::InvalidArgumentException for a block outside the array.
    bool GetBlockExtent(std::uint32_t block, CXYZ0& max, CXYZ0& min) const;
    std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>(m_blocks.size()); }
    const CPtCldBlock& GetBlock(std::uint32_t block) const { return Block(block); }

    // --- alignment file -----------------------------------------------------------------
    // Empty path: the stored .alg path, which becomes the file's path.
    bool ReadAlgFile(const std::string& path = {});
    bool WriteAlgFile(const std::string& path = {});
    // Every block's corners and the intensity range from the points, through the walk in
    // mode 0 at step 1 (which stay set).
    void ComputeExtents();

    // --- geometry of blocks and grid ----------------------------------------------------
    std::int32_t GetBlockRowCount(std::uint32_t block) const;
    std::int32_t GetBlockColCount(std::uint32_t block) const;
    void GetGridSize(std::int32_t& rows, std::int32_t& columns) const;
    void GetBlockGridDims(std::int32_t& block_rows, std::int32_t& block_columns) const;
    void GridToBlock(std::int32_t row, std::int32_t column, std::uint32_t& block,
                     std::int32_t& local_row, std::int32_t& local_column) const;
    // 1-based point index of the cell, 0 when empty (also for an index that names no
    // record of the block).
    std::int32_t GetPointIndex(std::uint32_t block, std::int32_t row, std::int32_t column);

    // --- reading points -----------------------------------------------------------------
    void SetDisplayStep(std::int32_t n);
    const PTCLD_POINT* GetTransformedPoint(std::uint32_t block, std::uint64_t i);
    const PTCLD_POINT* ApplyAlignment(const PTCLD_POINT* record);
    // The stored record, decoded into a buffer of the cloud (untransformed).
    const PTCLD_POINT* GetRawPoint(std::uint32_t block, std::uint64_t i);
    const PTCLD_POINT* GetPoint(std::uint32_t block, std::int32_t row, std::int32_t column);
    const PTCLD_POINT* GetRawPointAt(std::uint32_t block, std::int32_t row, std::int32_t column);
    // Null also for a cell outside the grid's blocks.
    const PTCLD_POINT* GetPointAtGrid(std::int32_t row, std::int32_t column);
    bool WritePointAt(std::uint32_t block, std::uint64_t i, const PTCLD_POINT& record, int plane);
    const PTCLD_POINT* GetPointByMode(std::uint32_t block, std::int32_t row, std::int32_t column,
                                      int want);
    bool IsInClipBox(const PTCLD_POINT& point) const;
    int IsFlagged(std::uint32_t block, std::int32_t row, std::int32_t column) const;

    // --- the walk -----------------------------------------------------------------------
    // In access modes 0 and 3 the walk reads the points after the current one in runs of
    // up to WalkAhead::kPoints (cells that name consecutive records decoded straight from
    // the run of records, one loop a record size) and hands them out one a call; a write
    // through the cloud's files, a new setting or a non-const alignment() drops them, so the
    // walk meets what it would have read point by point.
    const PTCLD_POINT* GetFirstPoint(std::uint32_t block, int want);
    const PTCLD_POINT* GetNextPoint(std::uint32_t block, int want) {
        return AheadHolds(block, want) ? HandOut() : NextPoint(block, want);
    }
    const PTCLD_POINT* GetFirstCloudPoint(int want);
    const PTCLD_POINT* GetNextCloudPoint(int want) {
        return CloudAheadHolds(want) ? HandOut() : NextCloudPoint(want);
    }
    void GetCurrentPosition(std::uint32_t& block, std::int32_t& row, std::int32_t& column) const;
    bool GetCurrentPointIndex(std::uint32_t& block, std::int32_t& index);

    // --- selection and clip flags (block outside the array: all blocks) -----------------
    void SelectAll(std::uint32_t block);
    void ClearSelection(std::uint32_t block);
    std::uint64_t GetSelectedCount(std::uint32_t block) const;
    void FlagAll(std::uint32_t block);
    void ClearFlags(std::uint32_t block);
    std::uint64_t GetFlaggedCount(std::uint32_t block) const;
    CPtCldBits& GetSelectionBits(std::uint32_t block) { return Block(block).selection; }
    CPtCldBits& GetFlagBits(std::uint32_t block) { return Block(block).flags; }

    // --- counts and extents -------------------------------------------------------------
    std::uint64_t GetTotalPointCount(std::uint32_t block) const;
    std::uint64_t GetPointCount(std::uint32_t block) const;
    CXYZ0 GetMaxCorner() const;
    CXYZ0 GetMinCorner() const;

    // --- reorganisation -----------------------------------------------------------------
    // 0 failed or cancelled (the set unchanged), 1 reorganised or already several blocks,
    // 2 small enough. The .ix and .alg paths are filled in when empty.
    int OpenAndSplitBlocks(const std::string& work_folder, const std::string& cl3_path,
                           const std::string& ij_path, std::string& ix_path, std::string& alg_path,
                           bool delete_old, platform::ProgressSink* progress = nullptr);
    int SplitGridBlocks(const std::string& work_folder, const std::string& cl3_path,
                        const std::string& ij_path, const std::string& alg_path, bool delete_old,
                        platform::ProgressSink* progress = nullptr);
    int SplitRandomBlocks(const std::string& work_folder, const std::string& cl3_path,
                          const std::string& ix_path, const std::string& alg_path, bool delete_old,
                          platform::ProgressSink* progress = nullptr);

    // --- helpers ------------------------------------------------------------------------
    // Direction from station to target in degrees: horizontal in [0, 360) from +x towards
    // +y, zenith from the station raised by height. Always true.
    static bool DirectionAngles(const CXYZ0& station, const CXYZ0& target, double height,
                                double& zenith, double& horizontal);
    // Only the point's coordinates change. Always true.
    static bool PolarToXYZ(PTCLD_POINT& point, double horizontal, double zenith, double distance,
                           double x0, double y0, double z0);
    // One delimited text line of the point: codes 0-2 x, y, z ("%lf"), 3 intensity ("%f"),
    // 4-6 R, G, B ("%d"), 7 an empty column; ends in a line feed.
    static std::string FormatPointLine(const PTCLD_POINT& point, const std::vector<int>& codes,
                                       char separator);

    // --- import and export of files ----------------------------------------------------
    // Every import uses this object as its workspace and leaves it closed; the names of the
    // file sets it completed are appended to the arrays. A cancel or a failure removes
    // every file the call made and returns false. The progress sink may be null.
    //
    // Instrument scan files of kind 0 (coordinates) and 1 (directions only); kind 2 goes to
    // ImportZoomScanFile. One grid set per block of the file.
    bool ImportScanFile(const std::string& scan_path, const std::string& base_path,
                        std::vector<std::string>& cl3_names, std::vector<std::string>& ij_names,
                        std::vector<std::string>& alg_names,
                        platform::ProgressSink* progress = nullptr);
    bool ImportZoomScanFile(const std::string& scan_path, const std::string& base_path,
                            std::vector<std::string>& cl3_names, std::vector<std::string>& ij_names,
                            std::vector<std::string>& alg_names,
                            platform::ProgressSink* progress = nullptr);
    // One grid cloud as one PTX scan (stored coordinates, the alignment in the header) on a
    // text file the caller opened; step n >= 1; crop = true writes only the rows and
    // columns that hold points passing the access mode. False for a cloud not in the grid
    // layout (nothing written) or a write error; a cancel keeps what was written, true.
    bool ExportPtx(platform::StdioFile& file, std::int32_t step, bool crop, std::int32_t mode,
                   platform::ProgressSink* progress = nullptr);
    // One grid set per scan of the PTX file.
    bool ImportPtxText(const std::string& ptx_path, const std::string& base_path,
                       std::vector<std::string>& cl3_names, std::vector<std::string>& ij_names,
                       std::vector<std::string>& alg_names,
                       platform::ProgressSink* progress = nullptr);
    // PTS (marker on: a count line, then "x y z intensity R G B" in model coordinates) or
    // delimited text of the column codes of FormatPointLine; exchange_xy swaps x and y of
    // delimited lines. False without marker and columns, on a write error and on cancel.
    bool ExportPts(platform::StdioFile& file, bool pts_marker, std::int32_t step, std::int32_t mode,
                   const std::vector<int>& codes, char separator, bool exchange_xy,
                   platform::ProgressSink* progress = nullptr);
    // One random-layout .cl3 file (all points in one block) per count line of a PTS file.
    bool BuildFromPointsText(const std::string& pts_path, const std::string& base_path,
                             std::vector<std::string>& cl3_names,
                             platform::ProgressSink* progress = nullptr);
    // Delimited text with the columns the caller chose: header lines skipped, a line used
    // only when it has exactly as many fields as there are codes.
    struct DelimitedColumns {
        std::string delimiters = ",";  // any of ',', ' ', '\t'
        std::vector<int> codes;        // FormatPointLine codes, one per field
        std::int32_t header_lines = 0;
    };
    bool ImportPointListB(const std::string& text_path, const std::string& cl3_path,
                          const DelimitedColumns& columns, bool exchange_xy,
                          platform::ProgressSink* progress = nullptr);
    // A list of named points, "name,x,y,z" a line (further fields ignored): x and y exchanged
    // when xy_mode is 1, then every coordinate times unit_factor (the file's length unit in
    // the application's).
    bool ImportPointListA(int xy_mode, double unit_factor, const std::string& text_path,
                          const std::string& cl3_path, platform::ProgressSink* progress = nullptr);
    // Resampling of random-layout clouds into a new single-block grid set, seen from the
    // station: cells of step_h x step_v degrees, one point per cell by the method (0 mean,
    // 1 polar medians, 2 point nearest the medians, 3 median distance).
    bool RandomToIJ(const std::vector<CPtCldEx*>& clouds, const std::string& cl3_path,
                    const std::string& ij_path, const CXYZ0& station, double step_h, double step_v,
                    int method);
    bool MakeIJMatrix(const std::vector<CPtCldEx*>& clouds, const std::string& cl3_path,
                      const std::string& ij_path, const CXYZ0& station, double min_h, double max_h,
                      double centre_h, double min_v, double max_v, double centre_v, double step_h,
                      double step_v, int method);
    // The POINT entities of a drawing, one random-layout .cl3 file per layer (case
    // ignored), coloured by the layer; the work folder takes the reader's point store.
    // Built in sw_pointcloud_dxf, above the DXF reader.
    bool ImportDxfPoints(const std::string& dxf_path, const std::string& work_folder,
                         const std::string& base_path, std::vector<std::string>& cl3_names,
                         platform::ProgressSink* progress = nullptr);

    // --- settings -----------------------------------------------------------------------
    // A walk under way reads its points afresh after this.
    void SetAccessMode(std::int32_t mode) {
        m_accessMode = mode;
        m_ahead.count = 0;
    }
    std::int32_t GetAccessMode() const { return m_accessMode; }
    void SetClipBox(const CXYZ0& max, const CXYZ0& min) {
        m_clipMax = max;
        m_clipMin = min;
        m_ahead.count = 0;
    }
    void SetClipTest(bool on) { m_clipTest = on ? 1 : 0; }
    bool IsGridLayout() const { return m_layout == 1; }
    std::int32_t GetRowCountSource() const { return m_rowCountSource; }
    // For changes between walks: a walk under way reads its points afresh after this.
    PTCLD_ALIGNMENT& alignment() {
        m_ahead.count = 0;
        return m_alignment;
    }
    const PTCLD_ALIGNMENT& alignment() const { return m_alignment; }
    const std::string& GetAlgPath() const { return m_algPath; }
    const std::string& GetIXPath() const { return m_ixFile.path(); }
    CPtCldFile& file() { return m_file; }
    CPtCldIJFile& ij_file() { return m_ijFile; }
    PTCLD_TARGET& target() { return m_target; }
    std::int32_t m_stationId = 0;
    std::int32_t m_shown = 1;

private:
    // How the point-list imports read their lines.
    struct PointLineRules {
        std::string delimiters = ",";
        std::vector<int> codes;
        std::int32_t header_lines = 0;
        bool exact_fields = true;  // else at least as many fields as codes
        bool fine_cancel = false;  // Cancel looked at every line, every 100th from 1000 lines
        bool exchange_xy = false;
        double unit_factor = 1.0;
    };
    bool ReadPointLines(const std::string& text_path, const std::string& cl3_path,
                        const PointLineRules& rules, platform::ProgressSink* progress);
    // The points the walk read ahead of the caller: those of cells after the current
    // position of one block, each with its cell, and the settings they were read under. A
    // drop of either file's read-ahead run, a new setting or a new block of the walk sets
    // count to 0. While handed is set the walk's position is the cell of the last point
    // handed out, not m_curRow and m_curCol.
    struct WalkAhead {
        // Enough for several rows of a grid block: the setup of a run is paid rarely. The
        // arrays are on the heap, made at the first run.
        static constexpr std::uint32_t kPoints = 4096;
        std::unique_ptr<PTCLD_POINT[]> points;
        std::unique_ptr<std::int32_t[]> rows;
        std::unique_ptr<std::int32_t[]> columns;
        std::uint32_t next = 0;
        std::uint32_t count = 0;
        std::uint32_t block = 0;
        int want = 0;
        // want when the points are of the walk's block m_curBlock, else -1: the cloud walk's
        // one test beside the count (m_curBlock changes only where count is set to 0).
        int cloudWant = -1;
        bool handed = false;
    };
    bool AheadHolds(std::uint32_t block, int want) const {
        return m_ahead.next < m_ahead.count && m_ahead.block == block &&
               m_ahead.want == (want ? 1 : 0);
    }
    bool CloudAheadHolds(int want) const {
        return m_ahead.next < m_ahead.count && m_ahead.cloudWant == (want ? 1 : 0);
    }
    // The position follows from next (see WalkAhead::handed): nothing else is stored a point.
    const PTCLD_POINT* HandOut() { return &m_ahead.points[m_ahead.next++]; }
    // Makes m_curRow and m_curCol the walk's position again, before the walk moves on from it.
    void SettlePosition() {
        if (m_ahead.handed) {
            m_curRow = m_ahead.rows[m_ahead.next - 1];
            m_curCol = m_ahead.columns[m_ahead.next - 1];
            m_ahead.handed = false;
        }
    }
    // GetNextPoint and GetNextCloudPoint when nothing read ahead serves them.
    const PTCLD_POINT* NextPoint(std::uint32_t block, int want);
    const PTCLD_POINT* NextCloudPoint(int want);
    // Reads the points of block b after the current position into m_ahead; false when the
    // access mode tests bits (they may change between calls, so those walks go point by point).
    bool ReadAheadPoints(const CPtCldBlock& block, std::uint32_t b, std::int32_t rows,
                         std::int32_t columns, std::int32_t step, int want);

    // Inline: the walk asks for its block at every point.
    CPtCldBlock& Block(std::uint32_t block) {
        if (block >= m_blocks.size())
            BlockOutOfRange();
        return m_blocks[block];
    }
    const CPtCldBlock& Block(std::uint32_t block) const {
        if (block >= m_blocks.size())
            BlockOutOfRange();
        return m_blocks[block];
    }
    [[noreturn]] static void BlockOutOfRange();
    CHistoryFileEx* History(PtCldHistoryKind kind);
    std::string HistoryPath(PtCldHistoryKind kind);

    // A version of the file set that the cloud has left, as a fresh open of its files gives
    // it (no point selected, every point flagged): undo and redo come back to it without
    // reading every block header and alignment line again. A version is not edited once
    // left; the kept ones are dropped whenever the entries of the histories change.
    struct KeptVersion {
        std::string cl3, ij, ix, alg;
        std::int32_t layout = 0;
        std::vector<CPtCldBlock> blocks;
        PTCLD_ALIGNMENT alignment;
    };
    static constexpr std::size_t kKeptVersions = 8;
    // The version the cloud is on, its block records moved out, before it goes to another.
    void KeepCurrentVersion();
    void KeepVersion(KeptVersion version);
    // The cloud on the kept version of these files (empty side paths as Open derives them);
    // false when none is kept or the files do not match it (the cloud must then be opened).
    bool RestoreKeptVersion(const std::string& cl3_path, const std::string& ij_path,
                            const std::string& ix_path, const std::string& alg_path);
    // The entries of the four file histories, which the kept versions belong to.
    std::string VersionListing();
    std::vector<KeptVersion> m_kept;
    std::string m_keptListing;
    bool BlockOutsideClip(const CPtCldBlock& block) const;
    std::int32_t Increment() const { return m_layout == 1 ? m_gridStep : m_randomStep; }
    // The pieces of a point's reading, for callers that hold the block already (the walk
    // visits every cell through them): the cell's 1-based point index (GetPointIndex), the
    // record's bytes, the record through the alignment into m_point, and the point the
    // access mode lets through at a cell of a block that many columns wide (GetPointByMode).
    std::int32_t CellIndex(const CPtCldBlock& block, std::uint32_t b, std::int32_t row,
                           std::int32_t column);
    const unsigned char* RecordBytes(const CPtCldBlock& block, std::uint64_t i);
    const PTCLD_POINT* AlignRecord(const unsigned char* at);
    const PTCLD_POINT* CellByMode(const CPtCldBlock& block, std::uint32_t b, std::int32_t row,
                                  std::int32_t column, std::uint32_t columns, int want);
    void WidenIntensity(float intensity);

    // Grid imports: the point of a cell goes to the run as record `written`, its cell
    // value into the line's cells, and the corners and the intensity range widen.
    bool StoreGridPoint(const PTCLD_POINT& p, std::int32_t& cell, std::uint32_t& written,
                        ptcld_import::PointRun& run, CXYZ0& max, CXYZ0& min);
    // The cells of one grid row of the single block, written in one call.
    bool WriteGridRow(std::int32_t row, const std::vector<std::int32_t>& cells);
    // Closes a single-block grid import: block length, header, ij count, .alg file.
    bool FinishGridImport(CL3_HEADER& header, std::uint32_t written, const CXYZ0& max,
                          const CXYZ0& min);

    std::string m_name;
    PTCLD_TARGET m_target;
    std::int32_t m_accessMode = 0;
    CXYZ0 m_clipMax;
    CXYZ0 m_clipMin;
    std::int32_t m_clipTest = 0;
    std::uint32_t m_curBlock = 0;
    std::int32_t m_curRow = 0;
    std::int32_t m_curCol = 0;
    // Set while the walk reads: its points come through the file's read-ahead runs.
    bool m_walking = false;
    std::int32_t m_rowCountSource = kFixedRows;
    CPtCldOwner* m_owner = nullptr;
    std::int32_t m_ownerIndex = 0;
    CPtCldFile m_file;
    std::vector<CPtCldBlock> m_blocks;
    CPtCldIJFile m_ijFile;
    std::int32_t m_layout = 0;
    CPtCldIXFile m_ixFile;
    PTCLD_ALIGNMENT m_alignment;
    std::string m_algPath;
    PTCLD_POINT m_point;
    PTCLD_POINT m_raw;
    WalkAhead m_ahead;
    std::int32_t m_randomStep = 1;
    std::int32_t m_gridStep = 1;
};
