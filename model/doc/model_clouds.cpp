// The model's point clouds: the set loaded from the model's cloud list and written back
// to it, the clouds' undo steps inside the model's steps, and the selection of cloud
// points.
#include <algorithm>
#include <cstdint>

#include "exchange/clouds/cloud_exchange.h"
#include "model/data/model_messages.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/disk_space.h"
#include "platform/base/file.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

bool CMensuraDoc::CloudSetHost::IsLayerShown(const std::string& layer, std::int32_t station,
                                             const CPtCldSetDocument* /*viewer*/) const {
    return doc_.IsLayerShown(layer, station);
}

std::int32_t CMensuraDoc::CloudSetHost::GetCurrentStationId() const {
    return doc_.m_stations.currentId;
}

int CMensuraDoc::CloudSetHost::GetUndoDepth() const {
    return doc_.m_undoLimit;
}

std::string CMensuraDoc::CloudSetHost::GetCurrentLayerName() const {
    return doc_.m_currentLayer;
}

void CMensuraDoc::CloudSetHost::ShowCannotOpen(const std::string& path) {
    // A listed cloud whose files are gone is left out quietly, as the model view leaves it
    // out; it stays listed, so a drive that comes back brings it back.
    if (platform::PathExists(path))
        model_text::Show(kIdsCannotOpenFile, path);
}

bool CMensuraDoc::BindCloudSets() {
    for (CPtCldSet* set : {&m_ptCldSet, &m_devicePtCldSet}) {
        set->SetDocument(&m_cloudSetHost);
        set->SetFolder(m_pointCloudTempFolder);
    }
    return true;
}

void CMensuraDoc::RefreshAfterClouds() {
    InvalidateGLViewData();
    Invalidate3DViewData();
    RedrawViews();
}

bool CMensuraDoc::LoadCloudList(const std::string& path) {
    std::vector<std::string> names, layers;
    std::vector<int> stations, shown;
    if (!ReadPtCldListFile(path, names, layers, stations, shown) || names.empty())
        return false;
    for (std::string& name : names)
        if (!name.empty() && name[0] != '/')
            name = m_modelFolder + name;
    m_ptCldSet.AddClouds(names, layers, std::vector<std::int32_t>(stations.begin(), stations.end()),
                         std::vector<std::int32_t>(shown.begin(), shown.end()), true);
    RefreshAfterClouds();
    return true;
}

std::vector<CModelCloudEntry> CMensuraDoc::GetCloudEntries() const {
    // The set hands out its clouds only to a caller that may change them.
    CPtCldSet& set = const_cast<CPtCldSet&>(m_ptCldSet);
    std::vector<CModelCloudEntry> entries;
    for (std::int32_t i = 0; i < set.GetCloudCount(); ++i) {
        CPtCldEx& cloud = set.GetCloud(i);
        entries.push_back({set.GetCloudCl3Path(i), cloud.GetName(), cloud.m_stationId,
                           cloud.m_shown != 0 ? 1 : 0});
    }
    return entries;
}

void CMensuraDoc::PruneCloudHistories() {
    m_ptCldSet.SyncFilesWithHistory();
}

bool CMensuraDoc::CopyCloudFiles(int cloud, const std::string& folder) {
    if (cloud < 0 || cloud >= m_ptCldSet.GetCloudCount())
        return false;
    return m_ptCldSet.GetCloud(cloud).SaveFileSet(folder);
}

int CMensuraDoc::StorePointCloudSnapshot(int flag, int mode) {
    if (flag == 0) {
        m_ptCldSet.Undo();
        RefreshAfterClouds();
        return kUndoDone;
    }
    switch (mode) {
        case 0:
        case 1: {
            // The step names the versions the clouds are on, so that undo finds them again;
            // nothing is copied here. A command that then edits a cloud's file gives that
            // cloud its own copy first (OwnPointFile, OwnAlignmentFile), so a step costs
            // what it changes, and a step that changes no cloud leaves their files alone.
            bool open = false;
            for (std::int32_t i = 0; i < m_ptCldSet.GetCloudCount() && !open; ++i)
                open = !m_ptCldSet.GetCloud(i).GetFilePath().empty();
            // Without a work folder no version could be kept.
            if (open && m_ptCldSet.GetFolder().empty())
                return kUndoNotDone;
            m_ptCldSet.CarryAllSlotsForward();
            return kUndoDone;
        }
        case 2: {
            // The deletion writes what it keeps of every cloud into the work folder.
            const std::uint64_t points = m_ptCldSet.GetPointCount(CPtCldSet::kAll);
            if (points == 0)
                return kUndoDone;
            double bytes = 0;
            for (std::int32_t i = 0; i < m_ptCldSet.GetCloudCount(); ++i) {
                CPtCldEx& cloud = m_ptCldSet.GetCloud(i);
                bytes += static_cast<double>(cloud.file().GetLength());
                if (cloud.IsGridLayout())
                    bytes += static_cast<double>(cloud.ij_file().GetLength());
            }
            std::uint64_t free = 0;
            if (platform::GetFreeDiskSpace(m_ptCldSet.GetFolder(), free) &&
                cloudfile::LacksSpaceForRewrite(bytes, points,
                                                m_ptCldSet.GetSelectedCount(CPtCldSet::kAll), free))
                return kUndoNotDone;
            return kUndoDone;
        }
        case 3:
            m_ptCldSet.CarryAllSlotsForward();
            return kUndoDone;
        default:
            return kUndoDone;
    }
}

int CMensuraDoc::DiscardPointCloudSnapshot(int flag) {
    if (flag == 0) {
        m_ptCldSet.Redo();
        RefreshAfterClouds();
    }
    return kUndoDone;
}

void CMensuraDoc::ClearCloudSelection() {
    m_ptCldSet.ClearSelection();
}

void CMensuraDoc::SelectAllCloudPoints() {
    for (std::int32_t i = 0; i < m_ptCldSet.GetCloudCount(); ++i)
        if (m_ptCldSet.IsCloudShown(i, nullptr))
            m_ptCldSet.GetCloud(i).SelectAll(UINT32_MAX);
}

int CMensuraDoc::DeleteSelectedCloudPoints(bool keepForUndo) {
    const std::uint64_t deleted = m_ptCldSet.DeleteSelectedPoints(keepForUndo);
    if (deleted > 0)
        RefreshAfterClouds();
    return static_cast<int>(std::min<std::uint64_t>(deleted, INT32_MAX));
}

int64_t CMensuraDoc::CloudColours::CountPoints() const {
    return static_cast<int64_t>(doc_.m_ptCldSet.GetShownPointCount(&doc_.m_cloudSetHost));
}

int64_t CMensuraDoc::CloudColours::CountSelected() const {
    return static_cast<int64_t>(doc_.m_ptCldSet.GetSelectedCount(CPtCldSet::kAll));
}

void CMensuraDoc::CloudColours::Walk(
    int step, int mode, const std::function<void(const CXYZ0& point, uint32_t& colour)>& visit) {
    CPtCldSet& set = doc_.m_ptCldSet;
    // The views walk the clouds in their own modes: theirs come back after this walk.
    std::vector<std::int32_t> modes;
    for (std::int32_t i = 0; i < set.GetCloudCount(); ++i)
        modes.push_back(set.GetCloud(i).GetAccessMode());
    set.SetDisplayStep(step);
    set.SetAccessMode(mode);
    for (const PTCLD_POINT* p = set.GetFirstPoint(&doc_.m_cloudSetHost, 1); p != nullptr;
         p = set.GetNextPoint(&doc_.m_cloudSetHost, 1)) {
        const uint32_t before = uint32_t(p->R) | uint32_t(p->G) << 8 | uint32_t(p->B) << 16;
        uint32_t colour = before;
        visit(CXYZ0(p->x, p->y, p->z), colour);
        if (colour != before)
            set.SetCurrentPointColor(colour);
    }
    for (std::int32_t i = 0; i < set.GetCloudCount() && i < std::int32_t(modes.size()); ++i)
        set.GetCloud(i).SetAccessMode(modes[size_t(i)]);
}
