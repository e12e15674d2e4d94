/*
 * Keeps the open clouds of a model together with their undo history. The history lives in slots:
 * parallel arrays of file-name histories and layer names, which a cloud reaches through its owner
 * index. A slot can outlive its cloud, and that is how a removed cloud comes back. A change first
 * carries the slots one version forward, then alters the current entries; Undo and Redo step the
 * slots together and drop or reopen clouds to match. The point walk keeps its place in
 * m_walkCloud, which the recolouring of the current point also uses.
 */
#include "pointcloud/cloud_set.h"

#include <algorithm>
#include <cfloat>

#include "core/geometry/point_name.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

// Bounds the search for a free name, which may touch the disk several times a round.
constexpr int kNameRounds = 1000;
constexpr char kDefaultCloudName[] = "SCAN01";

// The current entry as it stands (the document path for the marker), "" outside the list;
// never makes a new entry name.
std::string CurrentEntry(const CHistoryFileEx& history) {
    return history.GetEntryPath(history.GetCurrentIndex());
}

}  // namespace

// ---------------------------------------------------------------- slots

CHistoryFileEx& CPtCldSet::GetHistory(PtCldHistoryKind kind, int slot) {
    // Checked while the number is still signed: after the cast below a negative slot would be a
    // huge index.
    CheckSlot(slot);
    const auto s = static_cast<std::size_t>(slot);
    switch (kind) {
        case PtCldHistoryKind::kCl3:
            return m_cl3[s];
        case PtCldHistoryKind::kIJ:
            return m_ij[s];
        case PtCldHistoryKind::kIX:
            return m_ix[s];
        case PtCldHistoryKind::kAlg:
            return m_alg[s];
        case PtCldHistoryKind::kName:
            break;
    }
    // kName leaves the switch by its break and ends here, which also gives the function a return
    // on all paths.
    return m_layer[s];
}

void CPtCldSet::CheckSlot(std::int32_t slot) const {
    if (slot < 0 || slot >= GetSlotCount())
        throw platform::InvalidArgumentException("point-cloud slot out of range");
}

// Access by index goes through here or GetCloud, so a wrong index raises instead of reading past
// the list.
const CPtCldEx& CPtCldSet::Cloud(std::int32_t cloud) const {
    if (!ValidCloud(cloud))
        throw platform::InvalidArgumentException("point-cloud index out of range");
    return *m_clouds[static_cast<std::size_t>(cloud)];
}

CPtCldEx& CPtCldSet::GetCloud(std::int32_t cloud) {
    // Reuses the range check of the const version. Casting const away is sound because this method
    // is called on a set that is not const.
    return const_cast<CPtCldEx&>(static_cast<const CPtCldSet*>(this)->Cloud(cloud));
}

std::int32_t CPtCldSet::GetStationId(std::int32_t slot) const {
    CheckSlot(slot);
    return m_stationIds[static_cast<std::size_t>(slot)];
}

std::string CPtCldSet::GetCloudCl3Path(std::int32_t cloud) {
    return GetCloud(cloud).GetHistoryCl3Path();
}

// The six arrays are indexed by the same slot number and must keep one length. resize also cuts,
// which is why ShrinkSlots can call this; what it cuts off is lost with its history.
void CPtCldSet::GrowSlots(std::size_t slots) {
    m_cl3.resize(slots);
    m_ij.resize(slots);
    m_ix.resize(slots);
    m_alg.resize(slots);
    m_stationIds.resize(slots, 0);
    m_layer.resize(slots);
}

void CPtCldSet::ShrinkSlots(std::size_t slots) {
    GrowSlots(slots);
}

void CPtCldSet::AlignSlot(std::size_t slot) {
    // A new slot has to stand on the same version as slot 0, or one undo step would lead the slots
    // to different versions. If slot 0 stands on 3, the new slot is aligned to 3; slot 0 itself
    // starts at 0.
    const int index = slot == 0 || m_cl3.empty() ? 0 : m_cl3[0].GetCurrentIndex();
    for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg, &m_layer}) {
        CHistoryFileEx& history = (*histories)[slot];
        if (m_pDoc != nullptr)
            history.SetLimit(m_pDoc->GetUndoDepth());
        history.AlignStep(index);
    }
}

void CPtCldSet::SetFolder(const std::string& folder) {
    // AddClouds and AddScanCloud pass m_folder itself, to hand the folder to the slots they have
    // just made; assigning the string to itself is harmless. An empty folder stays empty, which
    // StepSet and SyncFilesWithHistory take as having no files to work on.
    m_folder = folder;
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
    for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg})
        for (CHistoryFileEx& history : *histories)
            history.SetFolder(m_folder);
}

// ---------------------------------------------------------------- counts and queries

std::uint64_t CPtCldSet::GetPointCount(std::int32_t cloud) const {
    // An index that is not valid, kAll among them, means the sum over the whole set; it is not an
    // error here.
    if (ValidCloud(cloud))
        return Cloud(cloud).GetTotalPointCount(UINT32_MAX);
    std::uint64_t n = 0;
    for (const auto& c : m_clouds)
        n += c->GetTotalPointCount(UINT32_MAX);
    return n;
}

std::uint64_t CPtCldSet::GetFlaggedCount(std::int32_t cloud, std::uint32_t block) const {
    // The block number is meant for this one cloud; without a valid cloud the same number is
    // passed to all clouds below.
    if (ValidCloud(cloud))
        return Cloud(cloud).GetFlaggedCount(block);
    std::uint64_t n = 0;
    for (const auto& c : m_clouds)
        n += c->GetFlaggedCount(block);
    return n;
}

std::uint64_t CPtCldSet::GetSelectedCount(std::int32_t cloud) const {
    // Stricter than the counts above: a negative index means the whole set, but one past the end
    // raises in Cloud().
    if (cloud >= 0)
        return Cloud(cloud).GetSelectedCount(UINT32_MAX);
    std::uint64_t n = 0;
    for (const auto& c : m_clouds)
        n += c->GetSelectedCount(UINT32_MAX);
    return n;
}

std::uint64_t CPtCldSet::GetUnflaggedCount() const {
    return GetPointCount(kAll) - GetFlaggedCount(kAll, UINT32_MAX);
}

bool CPtCldSet::IsCloudShown(std::int32_t cloud, const CPtCldSetDocument* viewer) const {
    const CPtCldEx& c = Cloud(cloud);
    // The layer test needs a document; without one, the row-count source and the cloud's own flag
    // decide alone.
    if (m_pDoc != nullptr && !m_pDoc->IsLayerShown(c.GetName(), c.m_stationId, viewer))
        return false;
    const std::int32_t source = c.GetRowCountSource();
    return (source == CPtCldEx::kFixedRows || source == CPtCldEx::kRowsFilled) && c.m_shown != 0;
}

std::int32_t CPtCldSet::GetShownFlag(std::int32_t cloud) const {
    return Cloud(cloud).m_shown;
}

void CPtCldSet::SetShownFlag(std::int32_t cloud, std::int32_t value) {
    GetCloud(cloud).m_shown = value;
}

std::uint64_t CPtCldSet::GetShownStoredCount(const CPtCldSetDocument* viewer) const {
    std::uint64_t n = 0;
    for (std::int32_t i = 0; i < GetCloudCount(); ++i)
        if (IsCloudShown(i, viewer))
            n += Cloud(i).GetTotalPointCount(UINT32_MAX);
    return n;
}

std::uint64_t CPtCldSet::GetShownPointCount(const CPtCldSetDocument* viewer) const {
    std::uint64_t n = 0;
    for (std::int32_t i = 0; i < GetCloudCount(); ++i)
        if (IsCloudShown(i, viewer))
            n += Cloud(i).GetPointCount(UINT32_MAX);
    return n;
}

bool CPtCldSet::GetExtent(const CPtCldSetDocument* viewer, CXYZ0& max, CXYZ0& min) const {
    // This return leaves max and min as the caller passed them, whereas the case of no shown cloud
    // below sets both to zero; the result has to be looked at before the corners are used.
    if (GetPointCount(kAll) == 0)
        return false;
    // Started inside out, so that the first shown cloud replaces all six values.
    max.Set(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    min.Set(DBL_MAX, DBL_MAX, DBL_MAX);
    bool any = false;
    for (std::int32_t i = 0; i < GetCloudCount(); ++i) {
        if (!IsCloudShown(i, viewer))
            continue;
        any = true;
        const CXYZ0 a = Cloud(i).GetMaxCorner();
        const CXYZ0 b = Cloud(i).GetMinCorner();
        max.Set(std::max(max.x, a.x), std::max(max.y, a.y), std::max(max.z, a.z));
        min.Set(std::min(min.x, b.x), std::min(min.y, b.y), std::min(min.z, b.z));
    }
    if (!any) {
        max.Set(0, 0, 0);
        min.Set(0, 0, 0);
    }
    return any;
}

void CPtCldSet::GetIntensityRange(std::int32_t cloud, float& max, float& min) {
    const PTCLD_ALIGNMENT& alignment = GetCloud(cloud).alignment();
    max = alignment.max_intensity;
    min = alignment.min_intensity;
}

bool CPtCldSet::GetBlockExtent(std::int32_t cloud, std::uint32_t block, CXYZ0& max, CXYZ0& min) {
    return GetCloud(cloud).GetBlockExtent(block, max, min);
}

const PTCLD_POINT* CPtCldSet::GetPoint(std::int32_t cloud, std::uint32_t block, std::int32_t row,
                                       std::int32_t column) {
    return GetCloud(cloud).GetPoint(block, row, column);
}

bool CPtCldSet::HasCloudBaseName(const std::string& name) {
    // Compared without regard to case, so two names that differ just in case count as the same
    // cloud name.
    for (auto& cloud : m_clouds)
        if (platform::EqualsNoCase(SplitPath(cloud->GetHistoryCl3Path(), 1), name))
            return true;
    return false;
}

// ---------------------------------------------------------------- settings and marks

void CPtCldSet::FlagAll(std::int32_t cloud, std::uint32_t block) {
    if (ValidCloud(cloud))
        return GetCloud(cloud).FlagAll(block);
    for (auto& c : m_clouds)
        c->FlagAll(block);
}

void CPtCldSet::ClearFlags(std::int32_t cloud, std::uint32_t block) {
    if (ValidCloud(cloud))
        return GetCloud(cloud).ClearFlags(block);
    for (auto& c : m_clouds)
        c->ClearFlags(block);
}

void CPtCldSet::SelectAll() {
    for (auto& c : m_clouds)
        c->SelectAll(UINT32_MAX);
}

void CPtCldSet::ClearSelection() {
    // Clouds with nothing selected are left alone.
    for (auto& c : m_clouds)
        if (c->GetSelectedCount(UINT32_MAX) != 0)
            c->ClearSelection(UINT32_MAX);
}

void CPtCldSet::SetDisplayStep(std::int32_t n) {
    for (auto& c : m_clouds)
        c->SetDisplayStep(n);
}

void CPtCldSet::SetAccessMode(std::int32_t mode) {
    for (auto& c : m_clouds)
        c->SetAccessMode(mode);
}

void CPtCldSet::SetClipTest(bool on) {
    for (auto& c : m_clouds)
        c->SetClipTest(on);
}

void CPtCldSet::SetClipBox(const CXYZ0& min, const CXYZ0& max) {
    // The order turns round here: this method takes min first, the cloud takes max first.
    for (auto& c : m_clouds)
        c->SetClipBox(max, min);
}

void CPtCldSet::SetBlocksDisplayFlag(std::int32_t value, std::int32_t cloud) {
    if (ValidCloud(cloud)) {
        GetCloud(cloud).SetBlocksDisplayFlag(value);
        return;
    }
    for (auto& c : m_clouds)
        c->SetBlocksDisplayFlag(value);
}

void CPtCldSet::SetBlockDisplayFlag(std::int32_t cloud, std::uint32_t block, std::int32_t value) {
    CPtCldEx& c = GetCloud(cloud);
    // Unlike FlagAll and ClearFlags, this setter has no meaning for "all blocks", so UINT32_MAX
    // raises like any other number past the end.
    if (block >= c.GetBlockCount())
        throw platform::InvalidArgumentException("block index out of range");
    // GetBlock gives a const reference, and the flag is written straight into the cloud's own
    // block through it.
    const_cast<CPtCldBlock&>(c.GetBlock(block)).display = value;
}

bool CPtCldSet::SetCurrentPointColor(std::uint32_t colour) {
    // Works on the point where the walk stands, so GetFirstPoint or GetNextPoint must have
    // returned one before; a walk that stands on no cloud raises here.
    CPtCldEx& cloud = GetCloud(m_walkCloud);
    if (cloud.file().header().color == 0)
        return false;
    std::uint32_t block = 0;
    std::int32_t index = 0;
    if (!cloud.GetCurrentPointIndex(block, index) || index < 0)
        return false;
    // The undo step named this version's files: the first colour written copies them.
    if (!cloud.OwnPointFile())
        return false;
    // Fetched after OwnPointFile, so that the record is read from the same file it is written back
    // to.
    const PTCLD_POINT* raw = cloud.GetRawPoint(block, static_cast<std::uint64_t>(index));
    if (raw == nullptr)
        return false;
    // The whole record is copied and written back, so the fields other than the colour keep their
    // values.
    PTCLD_POINT record = *raw;
    // Red is in the lowest byte: 0xFF8040 gives R = 64, G = 128 and B = 255.
    record.R = static_cast<std::uint8_t>(colour & 0xFF);
    record.G = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    record.B = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
    return cloud.WritePointAt(block, static_cast<std::uint64_t>(index), record, 0);
}

// ---------------------------------------------------------------- the walk

const PTCLD_POINT* CPtCldSet::GetFirstPoint(const CPtCldSetDocument* viewer, int want) {
    // The member itself is the loop counter, so GetNextPoint knows which cloud to go on with.
    // Hidden clouds and clouds without a matching point are passed over; if none is left the
    // counter ends past the list, and a GetNextPoint after that raises.
    for (m_walkCloud = 0; m_walkCloud < GetCloudCount(); ++m_walkCloud) {
        if (!IsCloudShown(m_walkCloud, viewer))
            continue;
        if (const PTCLD_POINT* p = GetCloud(m_walkCloud).GetFirstCloudPoint(want))
            return p;
    }
    return nullptr;
}

const PTCLD_POINT* CPtCldSet::GetNextPoint(const CPtCldSetDocument* viewer, int want) {
    if (!ValidCloud(m_walkCloud))
        throw platform::InvalidArgumentException("the walk stands on no cloud");
    if (const PTCLD_POINT* p = GetCloud(m_walkCloud).GetNextCloudPoint(want))
        return p;
    // The present cloud is used up, so the walk starts afresh in the next shown one. viewer and
    // want should be those of GetFirstPoint, as they are not remembered.
    for (++m_walkCloud; m_walkCloud < GetCloudCount(); ++m_walkCloud) {
        if (!IsCloudShown(m_walkCloud, viewer))
            continue;
        if (const PTCLD_POINT* p = GetCloud(m_walkCloud).GetFirstCloudPoint(want))
            return p;
    }
    // Put back on the last cloud, so a further call asks that cloud again instead of raising.
    m_walkCloud = GetCloudCount() - 1;
    return nullptr;
}

// ---------------------------------------------------------------- clouds in and out

bool CPtCldSet::AddClouds(const std::vector<std::string>& paths,
                          const std::vector<std::string>& layers,
                          const std::vector<std::int32_t>& stations,
                          const std::vector<std::int32_t>& shown, bool keep_steps) {
    const std::size_t n = paths.size();
    // An empty array means the default for all clouds, while one that is given must cover all
    // paths; extra elements are ignored. The test comes before anything is changed.
    if ((!layers.empty() && layers.size() < n) || (!stations.empty() && stations.size() < n) ||
        (!shown.empty() && shown.size() < n))
        throw platform::InvalidArgumentException("cloud arrays shorter than the paths");
    // The first new cloud and the first new slot are counted separately, because slots stay when
    // clouds go: with 2 clouds and 5 slots the first new cloud has index 2 and slot 5.
    const std::size_t c = m_clouds.size();
    const std::size_t k = m_cl3.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto cloud = std::make_unique<CPtCldEx>();
        cloud->m_shown = shown.empty() ? 1 : shown[i];
        // The layer name is the given one, else the document's current layer, else "0".
        std::string name = "0";
        if (!layers.empty())
            name = layers[i];
        else if (m_pDoc != nullptr)
            name = m_pDoc->GetCurrentLayerName();
        cloud->SetName(name);
        cloud->m_stationId = stations.empty() ? 0 : stations[i];
        m_clouds.push_back(std::move(cloud));
    }
    // The order keeps the versions level. New slots are first aligned to the version slot 0 stands
    // on, then the old slots are carried forward, and the new ones follow in the loop below. Were
    // the old slots carried first, the new ones would end up one version ahead of them.
    GrowSlots(k + n);
    for (std::size_t s = k; s < k + n; ++s)
        AlignSlot(s);
    if (!keep_steps)
        for (std::size_t s = 0; s < k; ++s)
            CarrySlotForward(static_cast<std::int32_t>(s));
    SetFolder(m_folder);
    // Holds places in m_clouds, not in paths.
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < n; ++i) {
        CPtCldEx& cloud = *m_clouds[c + i];
        const auto s = static_cast<std::int32_t>(k + i);
        // The slot must be known before the file names are stored, since they go into the
        // histories of that slot.
        cloud.SetOwner(this, s);
        m_stationIds[static_cast<std::size_t>(s)] = cloud.m_stationId;
        if (!keep_steps)
            CarrySlotForward(s);
        if (cloud.Open(paths[i])) {
            cloud.StoreFileNamesInHistory(cloud.GetFilePath());
        } else {
            // Still listed under its name: the model's list keeps it.
            cloud.StoreFileNamesInHistory(paths[i]);
            failed.push_back(c + i);
            if (m_pDoc != nullptr)
                m_pDoc->ShowCannotOpen(paths[i]);
        }
    }
    // Clouds that did not open are hidden once the loop is done. The others stay added, so a false
    // result does not mean that nothing was added.
    for (std::size_t i : failed)
        m_clouds[i]->m_shown = 0;
    return failed.empty();
}

bool CPtCldSet::RemoveCloud(std::int32_t cloud, bool delete_files) {
    if (!ValidCloud(cloud))
        return false;
    if (delete_files)
        GetCloud(cloud).DeleteFiles();
    // The slot and its entries stay as they are, unlike in LeaveSet; the indices of later clouds
    // drop by one.
    m_clouds.erase(m_clouds.begin() + cloud);
    return true;
}

void CPtCldSet::LeaveSet(std::int32_t cloud) {
    const std::int32_t slot = GetCloud(cloud).GetOwnerIndex();
    CheckSlot(slot);
    const auto s = static_cast<std::size_t>(slot);
    // Empties just the current version, so an earlier one still names the files and Undo can
    // reopen the cloud. The slots must have been carried forward before, or the names needed for
    // that would be overwritten.
    for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg, &m_layer})
        (*histories)[s].SetCurrentEntry("");
    m_clouds.erase(m_clouds.begin() + cloud);
}

bool CPtCldSet::RemoveClouds(std::vector<std::int32_t> clouds, bool undo_on) {
    CarryAllSlotsForward();
    for (std::int32_t i = 0; i < GetCloudCount();) {
        // The indices refer to the list as it was on entry. Numbers that fit no cloud are not
        // found and have no effect.
        const auto at = std::find(clouds.begin(), clouds.end(), i);
        if (at == clouds.end()) {
            ++i;
            continue;
        }
        clouds.erase(at);
        LeaveSet(i);
        // Later clouds have moved down by one, so their numbers follow: for 1 and 3, cloud 1
        // leaves, 3 becomes 2, and i stays at 1 to look at the cloud that moved up.
        for (std::int32_t& later : clouds)
            if (later > i)
                --later;
    }
    // Without undo, the version just made becomes the only one.
    if (!undo_on)
        ResetHistoryEntries();
    return true;
}

std::uint64_t CPtCldSet::DeleteSelectedPoints(bool undo_on, bool* failed) {
    // Done before the first deletion, so that the previous version goes on naming the files as
    // they were.
    CarryAllSlotsForward();
    std::uint64_t deleted = 0;
    for (std::int32_t i = 0; i < GetCloudCount();) {
        CPtCldEx& cloud = GetCloud(i);
        if (cloud.GetFilePath().empty()) {
            ++i;  // a cloud that did not open is no empty cloud
            continue;
        }
        const std::uint64_t total = cloud.GetTotalPointCount(UINT32_MAX);
        const std::uint64_t selected = cloud.GetSelectedCount(UINT32_MAX);
        // A cloud that would end up empty leaves the set instead of having its points deleted, and
        // so does one that was already empty. The index is not moved on, as the next cloud now
        // stands at i.
        if (total == 0 || selected == total) {
            LeaveSet(i);
            deleted += selected;
            continue;
        }
        if (selected > 0) {
            // A failure does not stop the loop. Its points are not counted, and *failed is only
            // ever set to true, so the caller has to clear it beforehand.
            if (cloud.DeleteSelectedPoints())
                deleted += selected;
            else if (failed != nullptr)
                *failed = true;
        }
        ++i;
    }
    if (!undo_on)
        ResetHistoryEntries();
    return deleted;
}

std::string CPtCldSet::MakeUniqueCloudName(const std::string& proposed, const std::string& folder) {
    std::string name = proposed;
    // With no proposal the search starts from the last cloud's name, which is taken and is
    // therefore counted up in the first round.
    if (name.empty())
        name = m_clouds.empty() ? kDefaultCloudName
                                : SplitPath(m_clouds.back()->GetHistoryCl3Path(), 1);
    for (int round = 0; round < kNameRounds; ++round) {
        bool taken = HasCloudBaseName(name);
        if (!taken) {
            // The folder is put in front as it is, so it must already end with its separator. The
            // companion files are tested as well, because a free .cl3 name could still have such
            // files beside it that belong to something else.
            const std::string p = folder + name + ".cl3";
            taken = platform::PathExists(p) || platform::PathExists(MakeIJFileName(p, 0)) ||
                    platform::PathExists(MakeAlgFileName(p, 0)) ||
                    platform::PathExists(MakeIXFileName(p, 0));
            if (!taken)
                return name;
        }
        const std::string next = IncrementName(name);
        // A name that can't be counted up would be tested again and again, so the search ends with
        // it.
        if (platform::EqualsNoCase(next, name))
            return name;
        name = next;
    }
    return kDefaultCloudName;
}

// ---------------------------------------------------------------- scanning

CPtCldEx& CPtCldSet::LastCloud() {
    // The scan calls find their cloud just by its place at the end of the list, so no other cloud
    // may be added behind it while points still come in.
    if (m_clouds.empty())
        throw platform::InvalidArgumentException("no cloud is being scanned");
    return *m_clouds.back();
}

bool CPtCldSet::AddScanCloud(const std::string& base_path, std::int32_t rows,
                             std::int32_t columns) {
    // The station and the layer of a scan come from the document, so there is no scan without one.
    if (m_pDoc == nullptr)
        return false;
    const std::size_t s = m_cl3.size();
    // The slot is made before the cloud, which is then tied to it. No slot is carried forward
    // here, unlike in AddClouds: the names go into the version the set stands on.
    GrowSlots(s + 1);
    m_stationIds[s] = m_pDoc->GetCurrentStationId();
    AlignSlot(s);
    auto cloud = std::make_unique<CPtCldEx>();
    cloud->SetOwner(this, static_cast<std::int32_t>(s));
    cloud->SetName(m_pDoc->GetCurrentLayerName());
    cloud->m_stationId = m_stationIds[s];
    m_clouds.push_back(std::move(cloud));
    SetFolder(m_folder);
    CPtCldEx& added = *m_clouds.back();
    if (added.Create(base_path, rows, columns)) {
        added.StoreFileNamesInHistory(added.GetFilePath());
        return true;
    }
    // The cloud goes before its slot, because it refers to the slot by number. Cloud list and slot
    // count are then as they were before the call.
    m_clouds.pop_back();
    ShrinkSlots(s);
    return false;
}

bool CPtCldSet::AddRawPoints(const SCAN_BLOCK_INFO* raw, std::int32_t row, std::int32_t count) {
    return LastCloud().AddRawPoints(raw, row, count);
}

bool CPtCldSet::AddPointArray(const std::vector<PTCLD_POINT>& points, std::int32_t row) {
    return LastCloud().AddPointArray(points, row);
}

bool CPtCldSet::AddOnePoint(const PTCLD_POINT& point, std::int32_t row, std::int32_t column) {
    return LastCloud().AddOnePoint(point, row, column);
}

bool CPtCldSet::FinishLastCloud(CL3_HEADER& header) {
    return LastCloud().FinishLastBlock(header);
}

bool CPtCldSet::ReopenLastCloudAsRandom() {
    if (m_clouds.empty())
        return false;
    CPtCldEx& last = LastCloud();
    // Copied by value, because RemoveCloud destroys the cloud they come from.
    const std::string ij = last.GetHistoryIJPath();
    const std::string cl3 = last.GetHistoryCl3Path();
    const std::int32_t station = last.m_stationId;
    const std::string name = last.GetName();
    if (!RemoveCloud(GetCloudCount() - 1, false))
        return false;
    try {
        // The index file has to go so that the cloud is opened without it. If it can't be removed,
        // the error is passed over and the cloud is reopened all the same.
        if (!ij.empty() && platform::PathExists(ij))
            platform::File::Remove(ij);
    } catch (const platform::FileException&) {
    }
    // The cloud gets a new slot, and all slots move one version on; the old slot stays without a
    // cloud.
    return AddClouds({cl3}, {name}, {station}, {1}, false);
}

// ---------------------------------------------------------------- versions

bool CPtCldSet::SaveHistorySnapshots() {
    for (auto& c : m_clouds)
        c->SaveHistorySnapshots();
    return true;
}

bool CPtCldSet::SaveFileSet(std::int32_t cloud) {
    CPtCldEx& c = GetCloud(cloud);
    CHistoryFileEx* histories[4] = {c.GetCl3History(), c.GetIJHistory(), c.GetIXHistory(),
                                    c.GetAlgHistory()};
    std::vector<CHistoryFileEx> before;
    // Whole copies of the histories, so that restore can bring back all entries and not just the
    // current one.
    for (CHistoryFileEx* history : histories)
        before.push_back(*history);
    const auto restore = [&] {
        for (std::size_t k = 0; k < 4; ++k)
            *histories[k] = before[k];
    };
    // New names for the copies: the previous version keeps the files the cloud had.
    std::vector<std::string> made;
    // Removes what was written under the new names first and then puts the old names back, so
    // neither stray files nor entries for them remain.
    const auto fail = [&] {
        for (const std::string& path : made)
            if (platform::PathExists(path))
                platform::File::Remove(path);
        restore();
        return false;
    };
    for (CHistoryFileEx* history : histories) {
        made.push_back(MakeHeldEntryPath(*history));
        if (made.back().empty())
            return fail();
    }
    if (c.SaveFileSet(""))
        return true;
    // Removing a file can throw before fail gets to its restore; the handler then puts the
    // histories back, so the old names return in either case.
    try {
        return fail();
    } catch (const platform::FileException&) {
        restore();
        return false;
    }
}

bool CPtCldSet::CarrySlotForward(std::int32_t slot) {
    CheckSlot(slot);
    const auto s = static_cast<std::size_t>(slot);
    for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg}) {
        CHistoryFileEx& history = (*histories)[s];
        // The document file keeps the marker, so that the exchange of names at the next
        // save moves every version that names it.
        std::string p = history.GetEntryText(history.GetCurrentIndex());
        // Compared as stored text, because the marker and the document path can stand for the same
        // file.
        if (!p.empty() && p == history.GetDocumentPath())
            p = kHistoryDocumentMarker;
        // The oldest file stays when a later version still names it. The point files of
        // dropped versions go as well: each deletion leaves a whole copy of the points.
        bool deleteOldest = true;
        const int last = history.GetTopIndex();
        const std::string first = history.GetEntryPath(0);
        if (last >= 1 && !first.empty() && platform::PathExists(first)) {
            for (int i = 1; i < last && deleteOldest; ++i)
                if (history.GetEntryText(i) == history.GetEntryText(0))
                    deleteOldest = false;
        }
        // The version is advanced first and the name entered afterwards, so the earlier entry
        // keeps its own name and the new version starts out with the same file.
        history.Advance(true, deleteOldest);
        history.SetCurrentEntry(p);
    }
    CHistoryFileEx& layer = m_layer[s];
    const std::string name = layer.GetEntryText(layer.GetCurrentIndex());
    // Entries here are layer names, not files, so nothing is to be deleted with the oldest one.
    layer.Advance(true, false);
    layer.SetCurrentEntry(name);
    return true;
}

bool CPtCldSet::CarryAllSlotsForward() {
    // Slots without a cloud are carried as well; otherwise they would fall behind and the next
    // undo step would take them to another version than the rest.
    for (std::int32_t s = 0; s < GetSlotCount(); ++s)
        CarrySlotForward(s);
    return true;
}

bool CPtCldSet::StepSet(bool forward) {
    if (m_folder.empty())
        return false;
    // Marks the slots that a cloud has already stepped, so that the second loop does not step them
    // twice.
    std::vector<bool> done(m_cl3.size(), false);
    for (std::int32_t i = 0; i < GetCloudCount();) {
        CPtCldEx& cloud = GetCloud(i);
        forward ? cloud.RedoFiles() : cloud.UndoFiles();
        const std::int32_t slot = cloud.GetOwnerIndex();
        CheckSlot(slot);
        // Marked before the cloud may be erased, as its slot has been stepped in either case.
        done[static_cast<std::size_t>(slot)] = true;
        // No point file in this version means that the cloud did not exist in it. The cloud goes,
        // but its slot stays for a step the other way.
        if (CurrentEntry(m_cl3[static_cast<std::size_t>(slot)]).empty()) {
            m_clouds.erase(m_clouds.begin() + i);
            continue;
        }
        ++i;
    }
    for (std::size_t s = 0; s < m_cl3.size(); ++s) {
        if (done[s])
            continue;
        // Read before the step, because a cloud comes back just where the slot goes from empty to
        // named. Say a cloud left the set in version 4: entry 3 names its files and entry 4 is
        // empty, so Undo finds an empty slot, steps to 3 and reopens the cloud.
        const bool wasEmpty = CurrentEntry(m_cl3[s]).empty() && CurrentEntry(m_ij[s]).empty() &&
                              CurrentEntry(m_alg[s]).empty();
        for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg, &m_layer})
            forward ? (*histories)[s].Redo() : (*histories)[s].Undo();
        const std::string cl3 = CurrentEntry(m_cl3[s]);
        const std::string alg = CurrentEntry(m_alg[s]);
        if (!wasEmpty || cl3.empty() || alg.empty())
            continue;
        // Companion files that are gone are passed as an empty path. The point file is passed by
        // its name even if it is missing.
        const auto existing = [](const std::string& path) {
            return !path.empty() && platform::PathExists(path) ? path : std::string();
        };
        auto cloud = std::make_unique<CPtCldEx>();
        // The layer history has been stepped too, so the name is the one the cloud had in this
        // version.
        cloud->SetName(m_layer[s].GetEntryText(m_layer[s].GetCurrentIndex()));
        if (!cloud->Open(cl3, existing(CurrentEntry(m_ij[s])), existing(CurrentEntry(m_ix[s])),
                         existing(alg)))
            continue;  // left out without a message
        cloud->SetOwner(this, static_cast<std::int32_t>(s));
        cloud->m_stationId = m_stationIds[s];
        // Added at the end, so a cloud that comes back can have another index than before; its
        // slot number is what stays the same.
        m_clouds.push_back(std::move(cloud));
    }
    return true;
}

bool CPtCldSet::Undo() {
    return StepSet(false);
}

bool CPtCldSet::Redo() {
    return StepSet(true);
}

bool CPtCldSet::SyncFilesWithHistory() {
    if (m_folder.empty())
        return true;
    // As in StepSet, the slots served by their cloud are marked, and the rest are handled
    // directly. A slot number out of range is passed over here instead of raising.
    std::vector<bool> done(m_cl3.size(), false);
    for (auto& cloud : m_clouds) {
        cloud->SyncFilesWithHistory();
        const std::int32_t slot = cloud->GetOwnerIndex();
        if (slot >= 0 && slot < GetSlotCount())
            done[static_cast<std::size_t>(slot)] = true;
    }
    for (std::size_t s = 0; s < m_cl3.size(); ++s) {
        if (done[s])
            continue;
        // Slots without a cloud may still name the document file in some version, so their entries
        // are exchanged too.
        for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg})
            (*histories)[s].SwapDocumentEntry();
    }
    return true;
}

void CPtCldSet::ResetHistoryEntries() {
    for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg}) {
        for (CHistoryFileEx& history : *histories) {
            // After this there is no earlier version to go back to, so it is called once the
            // current entries are final.
            history.KeepCurrentOnly();
            // The document file as the only version is the marker again, not its name.
            if (!history.GetDocumentPath().empty() &&
                history.GetEntryText(0) == history.GetDocumentPath())
                history.SetCurrentEntry(kHistoryDocumentMarker);
        }
    }
}

std::int32_t CPtCldSet::SetHistoryLimit(int n) {
    // Reaches the slots that exist now; slots added later take their limit from the document in
    // AlignSlot.
    for (std::vector<CHistoryFileEx>* histories : {&m_cl3, &m_ij, &m_ix, &m_alg})
        for (CHistoryFileEx& history : *histories)
            history.SetLimit(n);
    return GetSlotCount();
}
