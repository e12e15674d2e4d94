/*
 * Keeps the undo history of a model's ortho images and brings the current versions to their places
 * in the model folder. Each image is an entry with three histories at the same index (image, world
 * file, geo-reference) that must move together. Thumbnail tiles are numbered separately and tied
 * to entries by tileEntries_, because tiles vanish and return while entries stay. Attach comes
 * first; SaveUndoStep must precede an edit, since NewVersion and ClearEntry overwrite the current
 * state. Undo and Redo then move all histories at once, and CommitAll renames the current files to
 * their document paths.
 */
#include "surface/ortho_set.h"

#include <cstdio>

#include "core/geometry/point_name.h"
#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "surface/ortho_image.h"
#include "workspace/paths.h"

namespace {

std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// The folder and title of a path with another extension.
std::string WithExtension(const std::string& path, const std::string& extension) {
    return SplitPath(path, 5) + SplitPath(path, 1) + extension;
}

// A POSIX rename replaces an existing target and fails between file systems; callers only learn
// that it failed.
bool Move(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

COrthoImageSet::COrthoImageSet() {
    RestoreAll();
}

// Every public entry number that indexes the arrays directly passes through here, so a bad one
// throws before any history is touched.
size_t COrthoImageSet::Checked(int entry) const {
    if (entry < 0 || entry >= GetCount())
        throw platform::InvalidArgumentException("ortho image index out of range");
    return static_cast<size_t>(entry);
}

std::string COrthoImageSet::OrthoFolder() const {
    return model_ != nullptr ? model_->m_orthoTempFolder : std::string();
}

std::string COrthoImageSet::ModelOrthoFolder() const {
    return model_ != nullptr ? model_->m_modelFolder + model_->m_orthoFolderName : std::string();
}

bool COrthoImageSet::Attach(CModelData& model, COrthoSetHost& host) {
    model_ = &model;
    host_ = &host;
    const CDibList& list = model.m_orthoThumbnails;
    const int tiles = list.GetCount();
    // The arrays get one slot per tile, even for tiles refused below, so that tile i and entry i
    // agree right after attaching.
    images_.assign(tiles, CHistoryFileEx());
    worlds_.assign(tiles, CHistoryFileEx());
    geos_.assign(tiles, CHistoryFileEx());
    tileEntries_.clear();
    shown_.clear();
    CreateFolderIfMissing(OrthoFolder());
    for (int i = 0; i < tiles; ++i) {
        for (CHistoryFileEx* h : {&images_[i], &worlds_[i], &geos_[i]})
            h->SetFolder(OrthoFolder());
        // The label names where a save moves the edited image: one that leaves the model
        // folder would have the save replace a file elsewhere, so its tile gets no entry.
        std::string relative = Slashed(list.GetLabel(i));
        const bool absolute = !relative.empty() && relative.front() == '/';
        // A label inside the model folder is cut down to its relative part: with folder "/m/a/",
        // "/m/a/ortho/x.bmp" becomes "ortho/x.bmp". Any other absolute label is emptied.
        if (absolute && relative.rfind(model.m_modelFolder, 0) == 0)
            relative = relative.substr(model.m_modelFolder.size());
        else if (absolute)
            relative.clear();
        if (!StaysInsideFolder(relative)) {
            // The -1 keeps tileEntries_ aligned with the thumbnail list; the unused slot in the
            // history arrays stays without a document path.
            tileEntries_.push_back(-1);
            continue;
        }
        const std::string path = model.m_modelFolder + relative;
        images_[i].SetDocumentPathEntry(path);
        worlds_[i].SetDocumentPathEntry(WithExtension(path, ".bm$w"));
        geos_[i].SetDocumentPathEntry(WithExtension(path, ".or$"));
        tileEntries_.push_back(i);
    }
    stepCount_ = 1;
    SetLimit(model.m_undoLimit);
    return true;
}

std::string COrthoImageSet::MakeDefaultName(const std::string& given) const {
    std::string name = given.empty() ? "ortho01" : given;
    const std::string folder = OrthoFolder();
    for (int tries = 0; tries < 1000; ++tries) {
        bool used = false;
        if (model_ != nullptr) {
            const CDibList& list = model_->m_orthoThumbnails;
            for (int i = 0; i < list.GetCount() && !used; ++i)
                used = platform::EqualsNoCase(SplitPath(list.GetLabel(i), 1), name);
        }
        // All three files are tested because a save writes all three, and a leftover world or
        // geo-reference file of the same title would be overwritten.
        used = used || platform::PathExists(MakeImagePath(folder, name)) ||
               platform::PathExists(MakeWorldPath(folder, name)) ||
               platform::PathExists(MakeGeoPath(folder, name));
        if (!used)
            return name;
        const std::string next = IncrementName(name);
        // An unchanged name means there is nothing further to try, and repeating the tests would
        // give the same answer.
        if (next == name)
            return name;
        name = next;
    }
    return name;
}

// Appends one history to each array, so the new entry is the last one. No tile is tied to it here;
// that takes a call of LinkTile.
int COrthoImageSet::StoreImage(const std::string& name, const std::string& imagePath) {
    const std::string documents = ModelOrthoFolder();
    const int limit = model_ != nullptr ? model_->m_undoLimit : 5;
    const std::string paths[3] = {imagePath, WithExtension(imagePath, ".bm$w"),
                                  WithExtension(imagePath, ".or$")};
    const std::string documentPaths[3] = {MakeImagePath(documents, name),
                                          MakeWorldPath(documents, name),
                                          MakeGeoPath(documents, name)};
    std::vector<CHistoryFileEx>* arrays[3] = {&images_, &worlds_, &geos_};
    for (int k = 0; k < 3; ++k) {
        CHistoryFileEx h;
        h.SetFolder(OrthoFolder());
        h.SetLimit(limit);
        // The image did not exist at the earlier steps: their entries stay empty.
        const int current = std::min(stepCount_, h.GetLimit()) - 1;
        h.EnsureEntry(0, true);
        for (int i = 0; i < current; ++i)
            h.Advance(true, false);
        h.SetDocumentPathEntry(documentPaths[k]);
        h.SetCurrentEntry(paths[k]);
        arrays[k]->push_back(h);
    }
    return GetCount();
}

std::string COrthoImageSet::CurrentPath(const CHistoryFileEx& history) {
    return history.GetEntryPath(history.GetCurrentIndex());
}

std::string COrthoImageSet::GetImagePath(int entry) const {
    return CurrentPath(images_[Checked(entry)]);
}

bool COrthoImageSet::NewVersion(int entry, const COrthoImage& displayed) {
    const size_t e = Checked(entry);
    const std::string next = images_[e].MakeTempFilePath();
    const std::string name = MakeDefaultName(SplitPath(next, 1));
    const std::string folder = OrthoFolder();
    // The histories are changed only after the save succeeded, so a failed one leaves them on the
    // previous version. The displayed image writes its world file as the image path plus "w".
    if (!displayed.SaveWithGeoReference(MakeImagePath(folder, name), "or$"))
        return false;
    images_[e].SetCurrentEntry(MakeImagePath(folder, name));
    worlds_[e].SetCurrentEntry(MakeWorldPath(folder, name));
    geos_[e].SetCurrentEntry(MakeGeoPath(folder, name));
    return true;
}

// An empty current entry marks the image as deleted in this step. No file is removed and earlier
// entries keep their paths, so undo can bring the image back.
bool COrthoImageSet::ClearEntry(int entry) {
    const size_t e = Checked(entry);
    images_[e].SetCurrentEntry("");
    worlds_[e].SetCurrentEntry("");
    geos_[e].SetCurrentEntry("");
    return true;
}

void COrthoImageSet::AdvanceHistory(CHistoryFileEx& history) {
    // Read before the advance, which moves the current index; the new step then starts with the
    // same version as the old one.
    const std::string current = CurrentPath(history);
    // The oldest file may also be a later entry (an unchanged version carried along);
    // then it is still in use and must survive the step.
    bool inUse = false;
    const std::string first = history.GetEntryPath(0);
    if (!first.empty() && platform::PathExists(first))
        for (int i = 1; i < history.GetEntryCount() && !inUse; ++i)
            inUse = platform::EqualsNoCase(history.GetEntryPath(i), first);
    history.Advance(true, !inUse);
    // A version that is the document itself is stored as the marker instead of as a path, so the
    // entry keeps meaning the document when the document's path changes.
    history.SetCurrentEntry(!current.empty() &&
                                    platform::EqualsNoCase(current, history.GetDocumentPath())
                                ? std::string(kHistoryDocumentMarker)
                                : current);
}

void COrthoImageSet::AdvanceEntry(int entry) {
    const size_t e = Checked(entry);
    AdvanceHistory(images_[e]);
    AdvanceHistory(worlds_[e]);
    AdvanceHistory(geos_[e]);
}

void COrthoImageSet::RecordDisplayed() {
    const int position = stepCount_ - 1;
    if (position < 0)
        return;
    if (static_cast<int>(shown_.size()) <= position)
        shown_.resize(position + 1, 0);
    const int tile = host_ != nullptr ? host_->DisplayedTile() : -1;
    const int entry = EntryOfTile(tile);
    // Stored as entry + 1 so that the 0 filled in by resize means no image: entry 2 is kept as 3,
    // and RecordedPath subtracts the 1 again.
    shown_[position] = entry >= 0 ? entry + 1 : 0;
}

std::string COrthoImageSet::RecordedPath(int position) const {
    if (position < 0 || position >= static_cast<int>(shown_.size()) || shown_[position] == 0)
        return {};
    const int entry = shown_[position] - 1;
    return entry < GetCount() ? GetImagePath(entry) : std::string();
}

bool COrthoImageSet::SaveUndoStep() {
    for (int e = 0; e < GetCount(); ++e)
        AdvanceEntry(e);
    // The display is recorded before the count goes up, so it belongs to the step being left and
    // not to the new one.
    RecordDisplayed();
    ++stepCount_;
    // With undo switched off the step is still carried through, then the histories are cut back to
    // their current versions and the count returns to 1.
    if (model_ != nullptr && model_->m_undoOff != 0)
        RestoreAll();
    return true;
}

bool COrthoImageSet::Step(bool undo) {
    std::string before;
    if (undo) {
        // Only undo records the display of the state it leaves, so that a later redo can show it
        // again. The path is taken before the histories move, because RecordedPath resolves an
        // entry through its current version.
        RecordDisplayed();
        before = RecordedPath(stepCount_ - 1);
    } else {
        before = RecordedPath(stepCount_ - 1);
    }
    for (int j = 0; j < GetCount(); ++j) {
        const std::string old = GetImagePath(j);
        for (CHistoryFileEx* h : {&images_[j], &worlds_[j], &geos_[j]})
            undo ? h->Undo() : h->Redo();
        const std::string now = GetImagePath(j);
        // Looked up afresh for each entry, since removing a tile in an earlier round shifts the
        // numbers of the tiles behind it.
        const int tile = TileOfEntry(j);
        if (now.empty() && tile >= 0) {
            RemoveTile(tile);
        } else if (!now.empty() && old.empty() && host_ != nullptr) {
            // A deleted (or undone) image comes back with a fresh thumbnail.
            const int added = host_->AddOrthoListEntry(images_[j].GetDocumentPath(), now, "or$");
            if (added >= 0)
                LinkTile(added, j);
        }
    }
    stepCount_ += undo ? -1 : 1;
    if (stepCount_ < 1)
        stepCount_ = 1;
    const std::string after = RecordedPath(stepCount_ - 1);
    // Paths are compared rather than entries, so the display is also renewed when the same image
    // is shown in another version.
    if (host_ == nullptr || before == after)
        return true;
    // The tile is searched after the loop above, when removals and additions have settled the
    // numbering. A recorded file that no longer exists leaves the display cleared.
    int tile = -1;
    if (!after.empty() && platform::PathExists(after))
        for (int j = 0; j < GetCount() && tile < 0; ++j)
            if (GetImagePath(j) == after)
                tile = TileOfEntry(j);
    host_->ClearOrthoDisplay();
    if (tile >= 0)
        host_->ShowOrthoImage(tile);
    return true;
}

bool COrthoImageSet::Undo() {
    return Step(true);
}

bool COrthoImageSet::Redo() {
    return Step(false);
}

void COrthoImageSet::SetLimit(int limit) {
    for (auto* array : {&images_, &worlds_, &geos_})
        for (CHistoryFileEx& h : *array)
            h.SetLimit(limit);
}

void COrthoImageSet::RestoreAll() {
    for (auto* array : {&images_, &worlds_, &geos_})
        for (CHistoryFileEx& h : *array)
            h.KeepCurrentOnly();
    shown_.clear();
    if (stepCount_ > 1)
        stepCount_ = 1;
}

// Each of the three files is committed by itself: a failure is remembered in the result, but the
// remaining files are still tried.
bool COrthoImageSet::CommitEntry(int entry) {
    const size_t e = Checked(entry);
    bool ok = true;
    for (CHistoryFileEx* h : {&images_[e], &worlds_[e], &geos_[e]}) {
        const std::string current = CurrentPath(*h);
        const std::string document = h->GetDocumentPath();
        // A deleted image has an empty current entry and is skipped, which leaves its document
        // file in place. A current version that already is the document needs no move.
        if (current.empty() || document.empty() || platform::EqualsNoCase(current, document))
            continue;
        CreateFolderIfMissing(SplitPath(document, 5));
        if (platform::PathExists(document)) {
            // The two files swap names, so the document path holds the current version
            // and the working name the version saved before, which undo may still need.
            const std::string temp =
                platform::GetTempFileName(h->GetFolder(), SplitPath(document, 1), 0);
            if (temp.empty() || !Move(document, temp)) {
                ok = false;
                continue;
            }
            if (!Move(current, document)) {
                // The saved version goes back to the document path, so a failed second move leaves
                // both files under their old names.
                Move(temp, document);
                ok = false;
                continue;
            }
            Move(temp, current);
        } else if (!Move(current, document)) {
            ok = false;
            continue;
        }
        // Done only after the renames succeeded, so that the history's names again match the files
        // on disk.
        h->SwapDocumentEntry();
    }
    return ok;
}

bool COrthoImageSet::CommitAll() {
    bool ok = true;
    for (int e = 0; e < GetCount(); ++e)
        ok = CommitEntry(e) && ok;
    return ok;
}

// Expects m_modelFolder to hold the new folder already, with the previous one passed in. Only
// document paths that begin with the old folder are changed; others stay.
bool COrthoImageSet::FollowModelFolder(const std::string& oldFolder) {
    if (model_ == nullptr || oldFolder.empty() || oldFolder == model_->m_modelFolder)
        return true;
    const auto followed = [&](const CHistoryFileEx& h) {
        const std::string& document = h.GetDocumentPath();
        return !document.empty() && document.rfind(oldFolder, 0) == 0;
    };
    // Every saved state is copied before any path follows: a state left as the document's
    // entry would have undo reach the new folder's image instead.
    for (auto* array : {&images_, &worlds_, &geos_})
        for (CHistoryFileEx& h : *array) {
            const std::string document = h.GetDocumentPath();
            const int marker = h.FindDocumentEntry();
            // A history whose current state is the document needs no copy, because that state is
            // meant to follow to the new folder. Only a document kept as an earlier or later state
            // is copied.
            if (!followed(h) || marker < 0 || marker == h.GetCurrentIndex() ||
                !platform::PathExists(document))
                continue;
            const std::string copy =
                platform::GetTempFileName(h.GetFolder(), SplitPath(document, 1), 0);
            platform::FileException error(platform::FileException::Cause::None, document);
            if (copy.empty() || !platform::CopyFile(document, copy, false, &error)) {
                platform::ReportError(
                    platform::FileException(error.cause(), document, error.os_error()));
                // The second loop has not run at this point, so no document path has changed,
                // though histories handled before may already name their copies.
                return false;
            }
            ReplaceHistoryDocumentEntries(h, copy);
        }
    for (auto* array : {&images_, &worlds_, &geos_})
        for (CHistoryFileEx& h : *array)
            if (followed(h))
                h.SetDocumentPathAt(
                    -1, model_->m_modelFolder + h.GetDocumentPath().substr(oldFolder.size()));
    return true;
}

int COrthoImageSet::EntryOfTile(int tile) const {
    if (tile < 0 || tile >= static_cast<int>(tileEntries_.size()))
        return -1;
    return tileEntries_[tile];
}

// Expects an entry of 0 or more, since -1 would match a tile that has no entry.
int COrthoImageSet::TileOfEntry(int entry) const {
    for (size_t t = 0; t < tileEntries_.size(); ++t)
        if (tileEntries_[t] == entry)
            return static_cast<int>(t);
    return -1;
}

void COrthoImageSet::LinkTile(int tile, int entry) {
    if (tile < 0)
        return;
    if (static_cast<int>(tileEntries_.size()) <= tile)
        tileEntries_.resize(tile + 1, -1);
    tileEntries_[tile] = entry;
}

void COrthoImageSet::RemoveTile(int tile) {
    if (model_ == nullptr || tile < 0)
        return;
    CDibList& list = model_->m_orthoThumbnails;
    if (tile < list.GetCount()) {
        // RemoveSelected takes whatever is selected, so an existing selection is cleared before
        // this tile alone is chosen.
        list.ClearSelection();
        list.Select(tile, 1);
        list.RemoveSelected();
    }
    if (tile < static_cast<int>(tileEntries_.size()))
        tileEntries_.erase(tileEntries_.begin() + tile);
}
