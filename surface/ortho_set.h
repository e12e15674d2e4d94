// The model's ortho images as files under undo control. Every ortho image (an entry) has
// three histories of the same index, of its image (".bm$", BMP), world file (".bm$w") and
// geo-reference text (".or$"); an entry's versions are files in the model's temporary
// ortho folder, and an empty entry means that the image did not exist at that step. The
// set keeps the model's ortho list (its thumbnails, labelled "OrthoImg\<name>.bm$") and the
// ortho image on display in step with the versions through undo and redo, and on saving
// moves the current version of every file to its place under the model folder's
// "OrthoImg/".
#pragma once

#include <string>
#include <vector>

#include "workspace/history/history.h"

class CDibList;
class CModelData;
class COrthoImage;

// What the set asks of the model document.
class COrthoSetHost {
public:
    virtual ~COrthoSetHost() = default;
    // The ortho-list tile on display, -1 when no ortho image is shown.
    virtual int DisplayedTile() const = 0;
    // Appends a tile for the image file (its thumbnail, the label made from labelPath);
    // its index, -1 when none was added.
    virtual int AddOrthoListEntry(const std::string& labelPath, const std::string& imagePath,
                                  const std::string& extension) = 0;
    // Shows the tile's ortho image without an undo step.
    virtual void ShowOrthoImage(int tile) = 0;
    // No ortho image shown any more: the display cleared, every tile deselected, a redraw.
    virtual void ClearOrthoDisplay() = 0;
};

class COrthoImageSet {
public:
    COrthoImageSet();

    // Binds the set to a model that has been read: one entry per ortho-list tile, whose
    // document paths are the model folder + the label; step count 1.
    bool Attach(CModelData& model, COrthoSetHost& host);
    bool IsAttached() const { return model_ != nullptr; }

    // "ortho01", or the name given, counted up (IncrementName) while an ortho-list label
    // has that title or a working file of that name exists; at most 1000 tries.
    std::string MakeDefaultName(const std::string& name) const;
    // A new entry for the image file P (its world and geo files beside it), named N in the
    // model folder; earlier steps of its histories are empty. The new entry count.
    int StoreImage(const std::string& name, const std::string& imagePath);
    int GetCount() const { return static_cast<int>(images_.size()); }
    // The current image file of the entry; "" when it did not exist at this step.
    std::string GetImagePath(int entry) const;
    // The ortho image written as a new version of the entry (its three files under a new
    // name in the ortho folder); false when it cannot be saved.
    bool NewVersion(int entry, const COrthoImage& displayed);
    // Marks the entry as deleted in the current step.
    bool ClearEntry(int entry);

    // The ortho kind of the model's undo: a snapshot before an edit, undo, redo.
    bool SaveUndoStep();
    bool Undo();
    bool Redo();
    void SetLimit(int limit);
    // Every history collapsed to its current file (the undo history was cleared).
    void RestoreAll();
    // Saving: the current version of every file moved to its document path, the histories
    // brought in line so that undo goes on working. False when a file could not be moved.
    bool CommitEntry(int entry);
    bool CommitAll();
    // The model now lives in another folder (Save As): the document paths follow it, and the
    // steps that stood for the old folder's files get copies of them in the ortho work
    // folder, so that neither undo nor a save reaches into the old model. False, after a
    // message naming the saved file and the cause, when a copy fails: nothing follows then.
    bool FollowModelFolder(const std::string& oldFolder);

    // The links between ortho-list tiles and entries.
    int EntryOfTile(int tile) const;
    int TileOfEntry(int entry) const;
    void LinkTile(int tile, int entry);
    // Removes the tile from the ortho list and from the links.
    void RemoveTile(int tile);

    int GetStepCount() const { return stepCount_; }
    const CHistoryFileEx& ImageHistory(int entry) const { return images_.at(Checked(entry)); }

    static std::string MakeImagePath(const std::string& folder, const std::string& name) {
        return folder + name + ".bm$";
    }
    static std::string MakeWorldPath(const std::string& folder, const std::string& name) {
        return folder + name + ".bm$w";
    }
    static std::string MakeGeoPath(const std::string& folder, const std::string& name) {
        return folder + name + ".or$";
    }

private:
    // The index itself; platform::InvalidArgumentException outside the entries.
    size_t Checked(int entry) const;
    void AdvanceEntry(int entry);
    static void AdvanceHistory(CHistoryFileEx& history);
    static std::string CurrentPath(const CHistoryFileEx& history);
    // The entry on display (1 + index, 0 for none) recorded for position step count - 1.
    void RecordDisplayed();
    std::string RecordedPath(int position) const;
    bool Step(bool undo);
    std::string OrthoFolder() const;
    std::string ModelOrthoFolder() const;

    std::vector<CHistoryFileEx> images_;
    std::vector<CHistoryFileEx> worlds_;
    std::vector<CHistoryFileEx> geos_;
    std::vector<int> shown_;
    std::vector<int> tileEntries_;  // per ortho-list tile, its entry (-1 none)
    int stepCount_ = 0;
    CModelData* model_ = nullptr;
    COrthoSetHost* host_ = nullptr;
};
