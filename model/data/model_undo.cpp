// Undo and redo of a model: every step stores the kinds of data it names, each kind in its
// own history, and the undo flag history records per step which kinds those were and the
// menu text. A step of several kinds stands or falls as a whole.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/tin/tin_files.h"
#include "model/data/model_data.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/paths.h"

namespace {

// Takes, undoes and redoes steps by running one slot function per kind of data and moving the flag
// history along with them. Taking a step writes the current data into the current entry of each
// kind and advances; undoing writes the current data again, steps back and loads; redoing steps
// forward and loads. When a slot fails, the slots that had already moved are put back, so the
// histories stay aligned with the flag history. The vertex history at the end is separate: it
// keeps copies of the drawn polyline in memory.
constexpr platform::StringEntry kUndoTexts[] = {
    {kIdsUndoVertices, "Undo last change of vertices(&U)\tCtrl+Z"},
    {kIdsUndoLabel, "Undo - %s(&U)\tCtrl+Z"},
    {kIdsLastChangeElevationTexts, "last change of elevation texts"},
    {kIdsLastChangePoints, "last change of points"},
    {kIdsLastChangePolylines, "last change of polylines"},
    {kIdsLastChange3DData, "last change of 3D data"},
    {kIdsLastChangeTins, "last change of TINs"},
    {kIdsLastChangeOrtho, "last change of ortho-image"},
    {kIdsLastChangeTextures, "last change of textures"},
    {kIdsLastChangeLayers, "last change of layers"},
    {kIdsLastChangeOrientation, "last change of orientation"},
    {kIdsRedoVertices, "Redo last change of vertices(&R)\tCtrl+Y"},
    {kIdsRedoLabel, "Redo - %s(&R)\tCtrl+Y"},
    {kIdsLastChangePointClouds, "last change of point clouds"},
    {kIdsUndoFailed, "Failed to update undo history.\nThis command was canceled."},
};

// The slots of a step, in the order they are stored and put back; the point clouds come
// after them.
struct UndoSlot {
    // A slot runs when it shares at least one bit with the kinds of the step.
    int mask;
    // A negative result stops the step; the exact value tells RollBack whether the history moved.
    int (CModelData::*run)(UndoStep);
};
// Layers and polylines share one slot and one file, so a step naming either stores both. The
// position here is also the index into the results arrays, whose size of 7 must follow a change in
// the number of slots.
const std::array<UndoSlot, 7> kSlots{{
    {kUndoLayers | kUndoPolylines, &CModelData::SnapshotLayers},
    {kUndoPoints, &CModelData::SnapshotPoints},
    {kUndoTins | kUndoTextures, &CModelData::SnapshotTins},
    {kUndoTins | kUndoTextures, &CModelData::SnapshotTextures},
    {kUndoElevationTexts, &CModelData::SnapshotElevationTexts},
    {kUndoOrtho, &CModelData::SnapshotOrtho},
    {kUndoOrientation, &CModelData::SnapshotOrientation},
}};

// Runs the slots of the kinds with one step until one fails; the results, 0 for a slot
// that did not run. Returns false at the first failure.
bool RunSlots(CModelData& model, int kinds, UndoStep step, std::array<int, 7>& results) {
    // After a failure the slots behind it keep 0, which tells them apart from slots that ran.
    results.fill(0);
    for (size_t i = 0; i < kSlots.size(); ++i) {
        if ((kinds & kSlots[i].mask) == 0)
            continue;
        results[i] = (model.*kSlots[i].run)(step);
        if (results[i] < 0)
            return false;
    }
    return true;
}

// Puts back every slot whose history moved; true when one of them told the user itself.
bool RollBack(CModelData& model, const std::array<int, 7>& results, UndoStep step) {
    bool quiet = false;
    for (size_t i = 0; i < kSlots.size(); ++i) {
        if (results[i] == kUndoQuiet)
            quiet = true;
        // kUndoLoadFailed counts as moved: the history had already stepped when the load failed,
        // so it needs the way back as much as a finished slot. Other results mean there is nothing
        // to put back.
        if (results[i] == kUndoDone || results[i] == kUndoLoadFailed)
            (model.*kSlots[i].run)(step);
    }
    return quiet;
}

// Ties the wait cursor to a scope, so that the early returns of the undo functions end it too.
// Copying is forbidden because each copy would end the cursor once more for a single begin.
class WaitCursor {
public:
    explicit WaitCursor(CModelData& model) : model_(model) { model_.BeginWaitCursor(); }
    ~WaitCursor() { model_.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    CModelData& model_;
};

// The point text file of an empty list holds only the count 0, which its reader refuses.
bool IsEmptyPointText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A file that cannot be opened gives false. A file of zero bytes opens, but its first read
    // hits the end, so it counts as an empty list.
    if (!in || !std::getline(in, line))
        return in.good() || in.eof();
    if (platform::Trim(line) != "0")
        return false;
    // Blank lines after the count are accepted: "0" followed by an empty line is empty, "0"
    // followed by a line with text is not.
    while (std::getline(in, line))
        if (!platform::Trim(line).empty())
            return false;
    return true;
}

using platform::IsFile;

}  // namespace

std::string LoadUndoText(unsigned id) {
    return platform::LoadString(id, kUndoTexts);
}

// Matches single kinds only. A combination such as TINs with textures, which deleting under filter
// 4 produces, falls to the default and gets the general text for 3D data.
std::string UndoLabelForKinds(int kinds) {
    switch (kinds) {
        case kUndoLayers:
            return LoadUndoText(kIdsLastChangeLayers);
        case kUndoPoints:
            return LoadUndoText(kIdsLastChangePoints);
        case kUndoPolylines:
            return LoadUndoText(kIdsLastChangePolylines);
        case kUndoTins:
            return LoadUndoText(kIdsLastChangeTins);
        case kUndoElevationTexts:
            return LoadUndoText(kIdsLastChangeElevationTexts);
        case kUndoTextures:
            return LoadUndoText(kIdsLastChangeTextures);
        case kUndoOrtho:
            return LoadUndoText(kIdsLastChangeOrtho);
        case kUndoOrientation:
            return LoadUndoText(kIdsLastChangeOrientation);
        case kUndoPointClouds:
            return LoadUndoText(kIdsLastChangePointClouds);
        default:
            return LoadUndoText(kIdsLastChange3DData);
    }
}

// ---------------------------------------------------------------- steps of the whole model

bool CModelData::SaveUndoState(bool take, int kinds, const std::string& label, int cloudMode) {
    // With undo off this reports success, so callers go on with their change although nothing was
    // stored.
    if (m_undoOff != 0)
        return true;
    WaitCursor wait(*this);
    std::array<int, 7> results{};
    if (!take) {
        // The kinds are read before the flag history moves, because the current entry describes
        // the step about to be undone.
        const int undone = GetUndoKinds();
        if (undone == 0)
            return true;
        m_undoFlagHistory.Undo();
        bool ok = RunSlots(*this, undone, UndoStep::Undo, results);
        // The clouds come last and have no place in results. If they fail, the slots have all run,
        // and RollBack applies each of them again.
        if (ok && (undone & kUndoPointClouds) != 0 && StorePointCloudSnapshot(0, 0) < 0)
            ok = false;
        if (!ok) {
            // The flag history goes forward again so that it names the same step as the kinds'
            // histories after Reapply.
            m_undoFlagHistory.Redo();
            if (!RollBack(*this, results, UndoStep::Reapply))
                ShowUndoFailure(false);
            return false;
        }
        DeleteUndoScratchFiles();
        // Every kind's step changed the data, whether or not its loader says so (a TIN or an
        // ortho image undone left the model unmarked, and closing then lost the change).
        SetModifiedFlag(true);
        return true;
    }

    DeleteUndoScratchFiles();
    const std::string text = label.empty() ? UndoLabelForKinds(kinds) : label;
    // Revert searches this list first, so a leftover from an earlier step would restore the wrong
    // state of a history.
    m_pendingTakes.clear();
    bool ok = RunSlots(*this, kinds, UndoStep::Take, results);
    if (ok && (kinds & kUndoPointClouds) != 0 && StorePointCloudSnapshot(1, cloudMode) < 0)
        ok = false;
    if (!ok) {
        // The data have not been changed by a Take, so cancelling restores only the histories. The
        // caller must not make its change after the false returned here.
        const bool quiet = RollBack(*this, results, UndoStep::Revert);
        m_pendingTakes.clear();
        if (!quiet)
            ShowUndoFailure(false);
        return false;
    }
    // The step stands: the entries the histories dropped at their limit can go now.
    for (const PendingTake& pending : m_pendingTakes)
        CHistoryFileEx::DeleteDroppedEntry(pending.dropped);
    m_pendingTakes.clear();
    // Pushed only after every kind is stored, so a cancelled step leaves no menu entry. The flag
    // and label belong to the new current entry and must be set after the push.
    m_undoFlagHistory.PushEntry(true);
    m_undoFlagHistory.SetCurrentFlag(kinds);
    m_undoFlagHistory.SetCurrentLabel(text);
    return true;
}

bool CModelData::RedoSnapshots() {
    if (m_undoOff != 0)
        return true;
    WaitCursor wait(*this);
    // The opposite order to undo: the flag history moves first, then the kinds are read. With
    // entry 1 current, undo reads entry 1 and goes to 0, while redo goes to 2 and reads entry 2.
    m_undoFlagHistory.Redo();
    const int kinds = m_undoFlagHistory.GetCurrentFlag();
    std::array<int, 7> results{};
    if (RunSlots(*this, kinds, UndoStep::Redo, results)) {
        // Reached only when all slots succeeded, so a failed redo leaves the clouds alone.
        if ((kinds & kUndoPointClouds) != 0)
            DiscardPointCloudSnapshot(0);
        DeleteUndoScratchFiles();
        SetModifiedFlag(true);
        return true;
    }
    // No Take is pending during a redo, so Revert takes its second path here: it steps each moved
    // history back and loads that entry.
    const bool quiet = RollBack(*this, results, UndoStep::Revert);
    m_undoFlagHistory.Undo();
    if (!quiet)
        ShowUndoFailure(true);
    return false;
}

int CModelData::GetUndoKinds() const {
    // The first entry has nothing below it, even when it kept the kinds of a step that
    // the limit dropped.
    if (m_undoFlagHistory.GetEntryCount() == 0 || m_undoFlagHistory.GetCurrentIndex() <= 0)
        return 0;
    return m_undoFlagHistory.GetCurrentFlag();
}

// Uses the same test as GetUndoKinds, so there is a label exactly when there are kinds to undo.
std::string CModelData::GetUndoLabel() const {
    return GetUndoKinds() != 0 ? m_undoFlagHistory.GetCurrentLabel() : std::string();
}

// As with undo, 0 means that there is no step to offer.
int CModelData::GetRedoKinds() const {
    return m_undoFlagHistory.CanRedo() ? m_undoFlagHistory.GetRedoFlag() : 0;
}

std::string CModelData::GetRedoLabel() const {
    return m_undoFlagHistory.CanRedo() ? m_undoFlagHistory.GetRedoLabel() : std::string();
}

void CModelData::ShowUndoFailure(bool withCancel) {
    platform::ShowMessage(
        LoadUndoText(kIdsUndoFailed), {},
        withCancel ? platform::PromptButtons::OkCancel : platform::PromptButtons::Ok,
        platform::PromptIcon::Warning);
}

void CModelData::SetUndoLimit(int limit) {
    m_undoLimit = limit;
    // The flag history has a type of its own; the cast gives all list elements the one pointer
    // type that a braced list in a range loop needs.
    for (CHistoryFileEx* history :
         {static_cast<CHistoryFileEx*>(&m_undoFlagHistory), &m_pointHistory,
          &m_polylineLayerHistory, &m_elevationHistory, &m_orientationHistory, &m_tinHistory})
        history->SetLimit(limit);
    SetOtherUndoLimits(limit);
}

void CModelData::DeleteUndoScratchFiles() {
    // With either part empty the path would be incomplete and could name files outside the model's
    // temporary place.
    if (m_tempBase.empty() || m_tempNameStem.empty())
        return;
    for (const char* extension : {".tinlist", ".gc$", ".elevation", ".bm$", ".bm$w", ".or$"}) {
        const std::string path = m_tempBase + "~" + m_tempNameStem + extension;
        if (IsFile(path))
            std::remove(path.c_str());
    }
}

void CModelData::ClearUndoHistory() {
    for (const std::string* folder :
         {&m_polylineLayerTempFolder, &m_pointTempFolder, &m_elevationTempFolder,
          &m_orientationTempFolder, &m_orthoTempFolder, &m_tinTempFolder})
        if (!folder->empty() && platform::IsDirectory(*folder))
            DeleteFolderTree(*folder, false);
    // Texture images stay: the TINs' textures may be kept there.
    if (!m_textureTempFolder.empty() && platform::IsDirectory(m_textureTempFolder)) {
        // Names are collected first and deleted afterwards, so the folder does not change while it
        // is being searched.
        platform::FileFind find;
        std::vector<std::string> doomed;
        for (bool more = find.FindFile(m_textureTempFolder + "*") && find.FindNextFile(); more;
             more = find.FindNextFile()) {
            const std::string name = find.GetFileName();
            if (find.IsDirectory() || SplitPath(name, 2) != "jpg")
                doomed.push_back(m_textureTempFolder + name);
        }
        for (const std::string& path : doomed) {
            if (platform::IsDirectory(path))
                DeleteFolderTree(path, true);
            else
                std::remove(path.c_str());
        }
    }

    // The current data become each history's only entry. They go into a fresh snapshot,
    // never into the model's saved files: those keep the state the user saved.
    struct Kind {
        CHistoryFileEx* history;
        // True when an entry is a folder of several files, as for the orientation; it then has to
        // be created before writing.
        bool folder;
        SnapshotWriter write;
    };
    for (const Kind& kind : {Kind{&m_polylineLayerHistory, false, &CModelData::WriteShape},
                             Kind{&m_pointHistory, false, &CModelData::WritePoints},
                             Kind{&m_elevationHistory, false, &CModelData::WriteElevations},
                             Kind{&m_orientationHistory, true, &CModelData::WriteOrientation}}) {
        CHistoryFileEx& history = *kind.history;
        // Comes after the folders were emptied, otherwise the new snapshots would be deleted with
        // the old ones.
        const std::string path =
            kind.folder ? history.MakeTempFolderPath() : history.MakeTempFilePath();
        // The entry is redirected only after the snapshot was written completely. If a part fails,
        // the current entry keeps its path.
        if (!path.empty() && (!kind.folder || CreateFolderIfMissing(path)) &&
            (this->*kind.write)(path)) {
            history.EnsureEntry(history.GetCurrentIndex(), true);
            history.SetCurrentEntry(path);
        }
        history.KeepCurrentOnly();
    }

    ClearOtherUndoHistories();
    m_undoFlagHistory.Reset();
    // Folder and document path are read before the reset and set again after it. SnapshotFiles
    // refuses a history whose folder is empty, so TIN steps depend on this.
    const std::string tinFolder = m_tinHistory.GetFolder();
    const std::string tinDocument = m_tinHistory.GetDocumentPath();
    m_tinHistory.Reset();
    m_tinHistory.SetFolder(tinFolder);
    m_tinHistory.SetDocumentPathAt(-1, tinDocument);
    for (auto& tin : m_tins) {
        // The slot numbers belonged to the history just reset, so no TIN may keep one.
        tin->fileHistorySlot = -1;
        tin->textureHistorySlot = -1;
    }
    // A pending take holds a full copy of its history; restoring one now would bring back the
    // dropped entries.
    m_pendingTakes.clear();
    // Gives the limit to the histories that were reset as well.
    SetUndoLimit(m_undoLimit);
}

// ---------------------------------------------------------------- one kind kept as files

int CModelData::SnapshotFiles(CHistoryFileEx& history, UndoStep step, bool folderEntries,
                              SnapshotWriter write, SnapshotLoader load) {
    // A history without a folder has no place for its entries, so the step is refused before
    // anything moves.
    if (history.GetFolder().empty())
        return kUndoNotDone;
    const auto absolute = [this](const std::string& path) {
        std::string full;
        MakeAbsoluteInModelFolder(path, full);
        return full;
    };
    // Stores the current data in the current entry; the model's own files (the document
    // entry) are never written here.
    const auto store = [&]() {
        // Reports success, so a step can start from the document entry: its file already stands
        // for that state.
        if (history.IsDocumentEntry())
            return true;
        std::string path =
            folderEntries ? history.GetCurrentFolderPath() : history.GetCurrentPath();
        // An entry that already has a path is overwritten. Only a new one gets a path, and this
        // changes the history, which is why callers keep a copy before calling store.
        if (path.empty()) {
            history.EnsureEntry(history.GetCurrentIndex(), true);
            path = folderEntries ? history.PrepareFolderEntry() : history.PrepareFileEntry();
        }
        if (path.empty())
            return false;
        path = absolute(path);
        if (folderEntries && !CreateFolderIfMissing(path))
            return false;
        return (this->*write)(path);
    };
    // Loads the new current entry; a missing file leaves the data as they are.
    const auto loadCurrent = [&]() {
        const std::string entry = history.GetEntryPath(history.GetCurrentIndex());
        // The history has already moved here, and this result makes RollBack move it back.
        if (entry.empty())
            return kUndoLoadFailed;
        const std::string path = absolute(entry);
        if (!platform::PathExists(path))
            return kUndoDone;
        return (this->*load)(path);
    };

    switch (step) {
        case UndoStep::Take: {
            // Copied before store, so that both a failure below and a later Revert can return to
            // the untouched history.
            PendingTake pending{&history, history, {}};
            if (!store()) {
                history = pending.before;
                return kUndoNotDone;
            }
            // The new current entry holds no data until the next Take or Undo stores into it. An
            // entry pushed out by the limit is only noted, since its files are needed again if
            // another slot fails.
            pending.dropped = history.AdvanceKeepingDropped(true);
            m_pendingTakes.push_back(std::move(pending));
            return kUndoDone;
        }
        case UndoStep::Undo: {
            if (!history.CanUndo())
                return kUndoNotDone;
            const CHistoryFileEx before = history;
            // Without this store a redo would have nothing to load. Example: Take writes A to
            // entry 0 and moves to 1, the data become B, Undo writes B to entry 1 and loads A from
            // 0, and Redo loads B from 1.
            if (!store()) {
                history = before;
                return kUndoNotDone;
            }
            if (!history.Undo())
                return kUndoLoadFailed;
            return loadCurrent();
        }
        case UndoStep::Revert: {
            // A Take of the step being cancelled: the history goes back exactly as it was
            // (the data did not change, so nothing is loaded).
            for (auto it = m_pendingTakes.rbegin(); it != m_pendingTakes.rend(); ++it)
                if (it->history == &history) {
                    history = it->before;
                    // A reverse iterator's base lies one element further on, so the next one's
                    // base is the very element that it refers to.
                    m_pendingTakes.erase(std::next(it).base());
                    return kUndoDone;
                }
            // No Take is pending, so a redo is being taken back. The data were replaced by it and
            // have to be loaded again.
            if (!history.CanUndo())
                return kUndoNotDone;
            if (!history.Undo())
                return kUndoLoadFailed;
            return loadCurrent();
        }
        // Neither stores first: the entry being left was written when the undo passed over it, and
        // the entry ahead holds the data to load.
        case UndoStep::Redo:
        case UndoStep::Reapply:
            if (!history.CanRedo())
                return kUndoNotDone;
            history.Redo();
            return loadCurrent();
    }
    return kUndoNotDone;
}

int CModelData::SnapshotLayers(UndoStep step) {
    return SnapshotFiles(m_polylineLayerHistory, step, false, &CModelData::WriteShape,
                         &CModelData::LoadShape);
}

int CModelData::SnapshotPoints(UndoStep step) {
    return SnapshotFiles(m_pointHistory, step, false, &CModelData::WritePoints,
                         &CModelData::LoadPoints);
}

int CModelData::SnapshotElevationTexts(UndoStep step) {
    return SnapshotFiles(m_elevationHistory, step, false, &CModelData::WriteElevations,
                         &CModelData::LoadElevations);
}

int CModelData::SnapshotOrientation(UndoStep step) {
    return SnapshotFiles(m_orientationHistory, step, true, &CModelData::WriteOrientation,
                         &CModelData::LoadOrientation);
}

int CModelData::SnapshotTins(UndoStep step) {
    return SnapshotFiles(m_tinHistory, step, false, &CModelData::WriteTinSnapshot,
                         &CModelData::LoadTinSnapshot);
}

int CModelData::SnapshotTextures(UndoStep /*step*/) {
    return kUndoDone;
}

int CModelData::SnapshotOrtho(UndoStep /*step*/) {
    return kUndoDone;
}

// ---------------------------------------------------------------- loads of the file kinds

int CModelData::LoadShape(const std::string& path) {
    // The reader fills the model's own lists, so these are emptied first and copies are kept for
    // the failure path.
    std::vector<CLayer> layers = m_layers;
    std::vector<CPolyline> polylines = m_polylines;
    const std::string currentLayer = m_currentLayer;
    m_layers.clear();
    m_polylines.clear();
    // Layer 0 is made before reading, so the current layer names an existing layer even if the
    // file brings none.
    EnsureLayer("0");
    m_currentLayer.assign(1, '0');  // not from a literal: gcc 12 warns wrongly there
    if (!ReadLayerDataFile(path, false, false, false)) {
        // A file that cannot be read keeps the data as they were.
        m_layers = std::move(layers);
        m_polylines = std::move(polylines);
        m_currentLayer = currentLayer;
        return kUndoLoadFailed;
    }
    SetModifiedFlag(true);
    Invalidate3DViewData();
    RefillLayerCombo();
    return kUndoDone;
}

int CModelData::LoadPoints(const std::string& path) {
    // Read into a local list and swapped in only on success, so a bad file leaves the model's
    // points untouched.
    std::vector<CXYZ> points;
    if (!ReadCsvPointList(path, points))
        return kUndoLoadFailed;
    m_points.swap(points);
    SetModifiedFlag(true);
    Invalidate3DViewData();
    return kUndoDone;
}

int CModelData::LoadElevations(const std::string& path) {
    std::vector<CXYZ> texts;
    // The second test tells a valid empty list from a damaged file. Without it, undoing back to a
    // state with no elevation texts would fail.
    if (!ReadPointTextFile(path, texts) && !IsEmptyPointText(path))
        return kUndoLoadFailed;
    m_elevationTexts.swap(texts);
    SetModifiedFlag(true);
    Invalidate3DViewData();
    return kUndoDone;
}

bool CModelData::WriteOrientation(const std::string& folder) {
    return SaveOrientationFiles(folder);
}

int CModelData::LoadOrientation(const std::string& folder) {
    // This load reports success in every case, so a step is not rolled back because of the
    // orientation.
    RefreshOrientation(folder);
    SetModifiedFlag(true);
    return kUndoDone;
}

bool CModelData::WriteTinSnapshot(const std::string& path) {
    // Plain pointers for the writer only; m_tins remains the owner.
    std::vector<CTin*> tins;
    for (auto& tin : m_tins)
        tins.push_back(tin.get());
    if (tins.empty()) {
        // No TIN: an empty file stands for it.
        platform::File file;
        return file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite);
    }
    return WriteTinFile(path, tins, 3);
}

int CModelData::LoadTinSnapshot(const std::string& path) {
    CTinArray tins;
    platform::FileStatus status;
    if (!platform::File::GetStatus(path, status))
        return kUndoLoadFailed;
    // Size 0 is the form WriteTinSnapshot gives a model without TINs. The reader is skipped then
    // and the list stays empty.
    if (status.size > 0 && !ReadTinFileV3(path, tins))
        return kUndoLoadFailed;
    // Replaces all TINs by new objects, so pointers or references to the former ones must not be
    // used after a load.
    m_tins = std::move(tins);
    for (auto& tin : m_tins)
        tin->rebuildDisplay = 1;
    SetModifiedFlag(true);
    Invalidate3DViewData();
    InvalidateGLViewData();
    return kUndoDone;
}

// ---------------------------------------------------------------- the vertex history

bool CModelData::CanUndoVertex() const {
    // The index may equal the size, which means that the line's present state is not stored yet.
    // Undo needs a state below it, hence an index above 0.
    return !m_vertexHistory.empty() && m_vertexHistoryIndex > 0;
}

bool CModelData::CanRedoVertex() const {
    // With three stored states only index 0 or 1 can redo; 2 is the newest state and 3 lies beyond
    // it.
    return !m_vertexHistory.empty() && m_vertexHistoryIndex + 1 < int(m_vertexHistory.size());
}

void CModelData::ClearVertexHistory() {
    m_vertexHistory.clear();
    m_vertexHistoryIndex = 0;
}

void CModelData::ApplyUndoEntry(int type) {
    // The history applies to the polyline being drawn; without a valid index there is nothing to
    // record or restore.
    if (m_drawnPolyline < 0 || m_drawnPolyline >= int(m_polylines.size()))
        return;
    CPolyline& polyline = m_polylines[size_t(m_drawnPolyline)];
    const int count = int(m_vertexHistory.size());
    switch (type) {
        case 0:
            // Recording cuts off the states that could still be redone. With A, B, C stored, index
            // 1 and the line at B, only A is kept, B is appended and the index becomes 2.
            m_vertexHistory.resize(size_t(std::clamp(m_vertexHistoryIndex, 0, count)));
            m_vertexHistory.push_back(polyline);
            m_vertexHistoryIndex = int(m_vertexHistory.size());
            return;
        case 1:
            if (!CanUndoVertex() || m_vertexHistoryIndex > count)
                return;
            // The present state is kept for redo before the line is overwritten. With A, B stored,
            // index 2 and the line at C, C is appended, the line becomes B and the index 1; a
            // second undo writes B to slot 1 and restores A.
            if (m_vertexHistoryIndex < count)
                m_vertexHistory[size_t(m_vertexHistoryIndex)] = polyline;
            else
                m_vertexHistory.push_back(polyline);
            polyline = m_vertexHistory[size_t(m_vertexHistoryIndex - 1)];
            --m_vertexHistoryIndex;
            break;
        case 2:
            if (!CanRedoVertex())
                return;
            // The present line is not stored here; the state ahead was saved by the undo that left
            // it.
            polyline = m_vertexHistory[size_t(m_vertexHistoryIndex + 1)];
            ++m_vertexHistoryIndex;
            break;
        default:
            return;
    }
    // Undo and redo arrive here, while recording has returned because it leaves the line as it is.
    // The remembered last vertex must follow the restored line; for an empty line it is only
    // marked invalid.
    m_lastVertexValid = polyline.GetCount() > 0 ? 1 : 0;
    if (m_lastVertexValid)
        m_lastVertex = polyline.vertices.back();
    SetModifiedFlag(true);
    Invalidate3DViewData();
}
