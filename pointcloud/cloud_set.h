// A model's set of point clouds: the clouds, and beside them one slot of version histories
// per cloud (its .cl3, .ij, .ix and .alg paths and its layer name), so that adding,
// removing and editing clouds is undone and redone as one step of the whole set. Slots
// only grow: a cloud that leaves the set leaves its slot behind with empty current
// entries, which undo and redo read to bring it back or take it away again.
//
// A cloud index outside the set raises platform::InvalidArgumentException unless an
// operation says that it means all clouds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pointcloud/cloud.h"
#include "workspace/history/history.h"

class CDxfFile;

// What the set asks of the model document that owns it.
class CPtCldSetDocument {
public:
    virtual ~CPtCldSetDocument() = default;
    // The layer exists, its station is shown and the layer is visible; `viewer` is the
    // document whose view asks (null: the owner itself).
    virtual bool IsLayerShown(const std::string& layer, std::int32_t station,
                              const CPtCldSetDocument* viewer) const = 0;
    virtual std::int32_t GetCurrentStationId() const = 0;
    // The number of versions a history keeps.
    virtual int GetUndoDepth() const = 0;
    virtual std::string GetCurrentLayerName() const = 0;
    // "'%s'\nCannot open file." for a cloud that does not open.
    virtual void ShowCannotOpen(const std::string& path) = 0;
};

class CPtCldSet : public CPtCldOwner {
public:
    static constexpr std::int32_t kAll = -1;

    CPtCldSet() = default;
    ~CPtCldSet() override = default;
    CPtCldSet(const CPtCldSet&) = delete;
    CPtCldSet& operator=(const CPtCldSet&) = delete;

    void SetDocument(CPtCldSetDocument* document) { m_pDoc = document; }
    // The working folder (with a trailing '/') of the set and of the four file histories
    // of every slot; empty: no versions are kept.
    void SetFolder(const std::string& folder);
    const std::string& GetFolder() const { return m_folder; }

    CHistoryFileEx& GetHistory(PtCldHistoryKind kind, int slot) override;

    std::int32_t GetCloudCount() const { return static_cast<std::int32_t>(m_clouds.size()); }
    std::int32_t GetSlotCount() const { return static_cast<std::int32_t>(m_cl3.size()); }
    CPtCldEx& GetCloud(std::int32_t cloud);
    std::int32_t GetStationId(std::int32_t slot) const;
    // The document path of the cloud's .cl3 history.
    std::string GetCloudCl3Path(std::int32_t cloud);

    // --- counts and queries (an index outside the set: all clouds, summed) ----------------
    std::uint64_t GetPointCount(std::int32_t cloud) const;
    std::uint64_t GetFlaggedCount(std::int32_t cloud, std::uint32_t block) const;
    // A negative index means all clouds; one at or above the count raises.
    std::uint64_t GetSelectedCount(std::int32_t cloud) const;
    std::uint64_t GetUnflaggedCount() const;
    bool IsCloudShown(std::int32_t cloud, const CPtCldSetDocument* viewer) const;
    std::int32_t GetShownFlag(std::int32_t cloud) const;
    void SetShownFlag(std::int32_t cloud, std::int32_t value);
    std::uint64_t GetShownStoredCount(const CPtCldSetDocument* viewer) const;
    std::uint64_t GetShownPointCount(const CPtCldSetDocument* viewer) const;
    // The corners over the shown clouds; false (outputs untouched) without points, false
    // with both corners (0, 0, 0) when no cloud is shown.
    bool GetExtent(const CPtCldSetDocument* viewer, CXYZ0& max, CXYZ0& min) const;
    void GetIntensityRange(std::int32_t cloud, float& max, float& min);
    bool GetBlockExtent(std::int32_t cloud, std::uint32_t block, CXYZ0& max, CXYZ0& min);
    const PTCLD_POINT* GetPoint(std::int32_t cloud, std::uint32_t block, std::int32_t row,
                                std::int32_t column);
    // Some cloud's .cl3 document name without extension equals the name (case ignored).
    bool HasCloudBaseName(const std::string& name);

    // --- settings and marks ---------------------------------------------------------------
    void FlagAll(std::int32_t cloud, std::uint32_t block);
    void ClearFlags(std::int32_t cloud, std::uint32_t block);
    void SelectAll();
    void ClearSelection();
    void SetDisplayStep(std::int32_t n);
    void SetAccessMode(std::int32_t mode);
    void SetClipTest(bool on);
    void SetClipBox(const CXYZ0& min, const CXYZ0& max);
    void SetBlocksDisplayFlag(std::int32_t value, std::int32_t cloud);
    // Raises for a block outside the cloud's blocks.
    void SetBlockDisplayFlag(std::int32_t cloud, std::uint32_t block, std::int32_t value);
    // The colour (0x00BBGGRR) of the point the walk has just delivered, written into the
    // cloud's point file itself; false when the file holds no colours.
    bool SetCurrentPointColor(std::uint32_t colour);

    // --- the walk across all shown clouds -------------------------------------------------
    const PTCLD_POINT* GetFirstPoint(const CPtCldSetDocument* viewer, int want);
    // Only after a GetFirstPoint that returned a point.
    const PTCLD_POINT* GetNextPoint(const CPtCldSetDocument* viewer, int want);
    std::int32_t GetWalkCloud() const { return m_walkCloud; }

    // --- clouds in and out ------------------------------------------------------------------
    // Opens the clouds of the paths (.cl3) as new slots. The optional arrays (empty: not
    // given) must be as long as the paths. keep_steps = false gives every slot a new
    // step first, so that the addition is one undo step. A cloud that does not open is
    // reported, kept with shown flag 0, and the result is false.
    bool AddClouds(const std::vector<std::string>& paths,
                   const std::vector<std::string>& layers = {},
                   const std::vector<std::int32_t>& stations = {},
                   const std::vector<std::int32_t>& shown = {}, bool keep_steps = false);
    // The cloud leaves the set (files removed with delete_files); slot untouched. False
    // for an index outside the set.
    bool RemoveCloud(std::int32_t cloud, bool delete_files);
    // As one step: the clouds leave the set, their files and slots stay for undo.
    bool RemoveClouds(std::vector<std::int32_t> clouds, bool undo_on);
    // New versions of every cloud without its selected points; a cloud whose points are
    // all selected (or that is empty) leaves the set. The number of points deleted; a
    // cloud whose new version cannot be written stays on its previous one and
    // `failed` is set.
    std::uint64_t DeleteSelectedPoints(bool undo_on, bool* failed = nullptr);
    // A free cloud name in the folder (ending in '/'): none of the four files exists and
    // no cloud of the set has it.
    std::string MakeUniqueCloudName(const std::string& proposed, const std::string& folder);

    // --- scanning (the last cloud is the one being scanned; an empty set raises) -----------
    // A new grid cloud under the first free name of the base path, hidden until its first
    // line; false without a document or when its files cannot be made (slot given back).
    bool AddScanCloud(const std::string& base_path, std::int32_t rows, std::int32_t columns);
    bool AddRawPoints(const SCAN_BLOCK_INFO* raw, std::int32_t row, std::int32_t count);
    bool AddPointArray(const std::vector<PTCLD_POINT>& points, std::int32_t row);
    bool AddOnePoint(const PTCLD_POINT& point, std::int32_t row, std::int32_t column);
    bool FinishLastCloud(CL3_HEADER& header);
    // A scan whose points form no grid: the last cloud opened again without its grid index,
    // in a new slot.
    bool ReopenLastCloudAsRandom();

    // --- versions ---------------------------------------------------------------------------
    bool SaveHistorySnapshots();
    // The cloud's current files copied into new entries of its histories (the cloud then
    // works on the copies), so that an edit in place leaves the previous version intact.
    bool SaveFileSet(std::int32_t cloud);
    bool CarrySlotForward(std::int32_t slot);
    bool CarryAllSlotsForward();
    bool Undo();
    bool Redo();
    bool SyncFilesWithHistory();
    // Only the current files remain in the four file histories of every slot.
    void ResetHistoryEntries();
    std::int32_t SetHistoryLimit(int n);

    // --- export -----------------------------------------------------------------------------
    // The points of the (shown) clouds as POINT entities, one layer per cloud named after its
    // file. Built in sw_pointcloud_dxf, above the DXF writer.
    bool ExportDxf(const std::string& path, bool shown_only, std::int32_t access_mode,
                   std::int32_t display_step, const CPtCldSetDocument* viewer);

private:
    bool ValidCloud(std::int32_t cloud) const {
        return cloud >= 0 && cloud < static_cast<std::int32_t>(m_clouds.size());
    }
    const CPtCldEx& Cloud(std::int32_t cloud) const;
    CPtCldEx& LastCloud();
    void CheckSlot(std::int32_t slot) const;
    void GrowSlots(std::size_t slots);
    void ShrinkSlots(std::size_t slots);
    // New slot histories take the limit and the step of slot 0.
    void AlignSlot(std::size_t slot);
    // The cloud leaves the array; its slot's current entries become empty.
    void LeaveSet(std::int32_t cloud);
    bool StepSet(bool forward);

    std::string m_folder;
    std::vector<std::unique_ptr<CPtCldEx>> m_clouds;
    std::vector<CHistoryFileEx> m_cl3;
    std::vector<CHistoryFileEx> m_ij;
    std::vector<CHistoryFileEx> m_ix;
    std::vector<CHistoryFileEx> m_alg;
    std::vector<std::int32_t> m_stationIds;
    std::vector<CHistoryFileEx> m_layer;
    CPtCldSetDocument* m_pDoc = nullptr;
    std::int32_t m_walkCloud = 0;
};
