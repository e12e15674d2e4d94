// Undo and redo of TINs and of their texture images file by file: every TIN has a history
// of its TIN file and one of its texture image, whose entries move in step with the model's
// undo depth. The operations decide history by history what the file steps do and leave a
// state code in each history; the file steps then copy files into or out of the entries.
//
// TIN side: the live data is the TIN in memory; an entry holds it as a TIN file, and the
// document path is the model folder's "<name>.t1$". Texture side: the live file is
// "<name>.jpg" in the texture work folder and the document path "<name>.jp$" beside it.
#pragma once

#include <string>
#include <vector>

#include "core/tin/tin_files.h"
#include "model/data/model_data.h"

// Kinds of history entries.
inline constexpr int kTinEntryPlaceholder = 1;  // the step happened before the history
inline constexpr int kTinEntryUnchanged = 2;
inline constexpr int kTinEntryChanged = 4;
inline constexpr int kTinEntryRegistered = 8;  // the TIN's file when the history was made

// State codes the file steps carry out.
inline constexpr int kTinStateNothing = 2;
inline constexpr int kTinStateSnapshot = 16;  // live data into the current entry
inline constexpr int kTinStateRestore = 15;   // the current entry back to the live data
inline constexpr int kTinStateReadd = 4;      // as 15 for a history no TIN refers to
inline constexpr int kTinStateDelete = 8;     // the live data removed

class CTinHistorySide {
public:
    explicit CTinHistorySide(bool textures) : textures_(textures) {}

    CTinFileHistory histories;
    int firstUse = 1;
    int depth = 0;
    int limit = 5;
    std::string workFolder;  // "tin_tmp/" or the texture work folder

    bool IsTextureSide() const { return textures_; }

    // ---- the decisions, history by history
    // False, after a message naming the texture and the cause, when a texture could not be
    // copied into its first entry: the step that needs it is not taken.
    bool CreateHistories(CModelData& model);
    // Texture side: TINs without a texture history take the one named after them.
    void Relink(CModelData& model);
    int PrepareSnapshot(CModelData& model);
    void MarkChanged(CModelData& model);
    int PushEntries(CModelData& model);
    int PrepareUndo(CModelData& model);
    void MarkForUndo(CModelData& model, int mask);
    // 1; -1 nothing to undo (redo); -2 a history failed.
    int StepBack(CModelData& model);
    int StepForward(CModelData& model);

    // ---- the file steps
    // Writes the live data of every history in state 16 into its current entry; false, after
    // a message naming the texture and the cause, when a texture could not be copied.
    bool CopyMarkedIntoEntries(CModelData& model);
    // Carries out states 15, 4 and 8; false when an entry could not be read (or a texture
    // not put back, with a message naming it and the cause).
    bool RestoreFromEntries(CModelData& model);

    // ---- the model's undo for this side: the calling orders of one step
    // Take: 1. Undo and Redo: 1, -1 (nothing to do) or -2 (failed). Revert steps back and
    // restores without storing first (it cancels a Take or a Redo).
    int Take(CModelData& model);
    int Undo(CModelData& model);
    int Redo(CModelData& model);
    int Revert(CModelData& model);

    // The index of the first TIN that refers to history h, -1 for none.
    int FindTin(const CModelData& model, int h) const;
    // Keeps the TIN side in step with a save that writes every TIN's document file: the
    // state saved last moves from the document file into an entry of its own, so that undo
    // after the save still finds it, and a TIN's document path follows its name.
    void FinishTinFiles(CModelData& model);
    void Clear();

private:
    int& Slot(CTin& tin) const { return textures_ ? tin.textureHistorySlot : tin.fileHistorySlot; }
    int Slot(const CTin& tin) const {
        return textures_ ? tin.textureHistorySlot : tin.fileHistorySlot;
    }
    // The state rule of a step back or forward for history h with entry kind k.
    void SetStepState(CModelData& model, int h, int kind);
    std::string LivePath(const CModelData& model, const CTin& tin) const;
    std::string DocumentPath(const CModelData& model, const CTin& tin) const;

    bool textures_;
};

namespace surface {

// One undo step of a side as the model's undo runs it: kUndoDone, kUndoNotDone when
// there is nothing to undo or redo, kUndoLoadFailed when an entry could not be read.
int RunTinHistoryStep(CTinHistorySide& side, CModelData& model, UndoStep step);

// Writes one TIN into a file of its own (version 3), replacing it.
bool WriteSingleTin(const std::string& path, CTin& tin);

}  // namespace surface
