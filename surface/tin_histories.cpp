#include "surface/tin_histories.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "workspace/paths.h"

namespace surface {

bool WriteSingleTin(const std::string& path, CTin& tin) {
    return WriteTinFileV3(path, {&tin});
}

int RunTinHistoryStep(CTinHistorySide& side, CModelData& model, UndoStep step) {
    int result = 1;
    switch (step) {
        case UndoStep::Take:
            result = side.Take(model);
            break;
        case UndoStep::Undo:
            result = side.Undo(model);
            break;
        case UndoStep::Redo:
        case UndoStep::Reapply:
            result = side.Redo(model);
            break;
        case UndoStep::Revert:
            result = side.Revert(model);
            break;
    }
    if (result == 1) {
        // The TINs put back are new objects: every view draws them from scratch.
        if (step != UndoStep::Take) {
            model.MarkDisplayDirty();
            model.Invalidate3DViewData();
            model.InvalidateGLViewData();
        }
        return kUndoDone;
    }
    return result == -1 ? kUndoNotDone : kUndoLoadFailed;
}

}  // namespace surface

namespace {

using platform::IsFile;

// A texture copy between the work folder and an undo entry that failed, shown with the
// texture and the cause.
bool ShowTextureCopyFailure(const platform::FileException& error, const std::string& to) {
    platform::ReportError(platform::FileException(error.cause(), to, error.os_error()));
    return false;
}

// The TIN of a file written by WriteSingleTin; null when it cannot be read.
std::unique_ptr<CTin> ReadSingleTin(const std::string& path) {
    CTinArray tins;
    if (!IsFile(path) || !ReadTinFileV3(path, tins) || tins.empty())
        return nullptr;
    return std::move(tins.front());
}

}  // namespace

std::string CTinHistorySide::LivePath(const CModelData& /*model*/, const CTin& tin) const {
    if (!textures_ || workFolder.empty() || !IsPlainFileName(tin.name + ".jpg"))
        return {};
    return workFolder + tin.name + ".jpg";
}

std::string CTinHistorySide::DocumentPath(const CModelData& model, const CTin& tin) const {
    if (!IsPlainFileName(tin.name + ".t1$"))
        return {};
    return textures_ ? workFolder + tin.name + ".jp$" : model.m_modelFolder + tin.name + ".t1$";
}

int CTinHistorySide::FindTin(const CModelData& model, int h) const {
    for (size_t i = 0; i < model.m_tins.size(); ++i)
        if (Slot(*model.m_tins[i]) == h)
            return static_cast<int>(i);
    return -1;
}

void CTinHistorySide::Clear() {
    histories.clear();
    depth = 0;
    firstUse = 1;
}

void CTinHistorySide::Relink(CModelData& model) {
    // A TIN put back by the TIN side's undo is a new object: it finds its texture history
    // again by its name.
    if (!textures_)
        return;
    for (auto& tin : model.m_tins) {
        if (tin->textureHistorySlot != -1)
            continue;
        for (int h = 0; h < static_cast<int>(histories.size()); ++h)
            if (FindTin(model, h) < 0 &&
                SplitPath(histories[static_cast<size_t>(h)].GetDocumentPath(), 1) == tin->name) {
                tin->textureHistorySlot = h;
                break;
            }
    }
}

bool CTinHistorySide::CreateHistories(CModelData& model) {
    if (workFolder.empty())
        return true;
    Relink(model);
    CreateFolderIfMissing(workFolder);
    for (auto& tinPtr : model.m_tins) {
        CTin& tin = *tinPtr;
        if (Slot(tin) != -1)
            continue;
        const std::string document = DocumentPath(model, tin);
        if (document.empty())
            continue;
        CHistoryUndo history;
        history.Reset();
        history.SetLimit(limit);
        history.SetFolder(workFolder);
        history.SetState(kTinStateNothing);
        // The steps before the TIN had this history, so that its entries line up.
        for (int i = 0; i < depth; ++i) {
            history.EnsureEntry(history.GetCurrentIndex(), true);
            history.SetCurrentFlag(kTinEntryPlaceholder);
            history.PushEntry(true, false);
        }
        // The registered entry is a copy of the TIN as it is now; the document file keeps
        // the state last saved, which the save alone writes.
        history.SetDocumentPathAt(-1, document);
        const std::string entry = history.MakeTempFilePath();
        if (entry.empty())
            continue;
        if (textures_) {
            const std::string live = LivePath(model, tin);
            tin.textureChanged = 0;
            if (!IsFile(live))
                continue;  // no texture, no history
            // Without its entry the step would go on and undo could not bring the texture
            // back: it went without a word.
            platform::FileException error(platform::FileException::Cause::None, entry);
            if (!platform::CopyFile(live, entry, false, &error))
                return ShowTextureCopyFailure(error, entry);
        } else if (!surface::WriteSingleTin(entry, tin)) {
            std::remove(entry.c_str());
            continue;
        }
        history.SetCurrentEntry(entry);
        history.SetCurrentFlag(kTinEntryRegistered);
        history.SetState(kTinStateNothing);
        histories.push_back(std::move(history));
        Slot(tin) = static_cast<int>(histories.size()) - 1;
        if (firstUse == 0 && tin.stateCode != 4)
            tin.stateCode = 8;
        if (textures_)
            tin.textureChanged = 1;
    }
    return true;
}

int CTinHistorySide::PrepareSnapshot(CModelData& model) {
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        const int kind = history.GetCurrentFlag();
        if (kind == kTinEntryRegistered || kind == kTinEntryPlaceholder)
            continue;
        history.SetCurrentEntry("");
        const int t = FindTin(model, h);
        if (t < 0)
            continue;
        if ((kind == kTinEntryUnchanged && model.m_tins[static_cast<size_t>(t)]->stateCode == 4) ||
            kind == kTinEntryChanged)
            history.PrepareFileEntry();
    }
    return 1;
}

void CTinHistorySide::MarkChanged(CModelData& model) {
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        history.SetState(kTinStateNothing);
        const int t = FindTin(model, h);
        if (t < 0 || history.GetEntryPath(history.GetCurrentIndex()).empty())
            continue;
        const int state = model.m_tins[static_cast<size_t>(t)]->stateCode;
        if (state == 4 || state == 8 || history.GetCurrentFlag() == kTinEntryChanged)
            history.SetState(kTinStateSnapshot);
    }
}

int CTinHistorySide::PushEntries(CModelData& model) {
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        history.PushEntry(true, true);
        const int t = FindTin(model, h);
        history.SetCurrentFlag(t >= 0 && model.m_tins[static_cast<size_t>(t)]->stateCode == 4
                                   ? kTinEntryChanged
                                   : kTinEntryUnchanged);
    }
    return 1;
}

int CTinHistorySide::PrepareUndo(CModelData& model) {
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        if (history.GetCurrentFlag() != kTinEntryChanged)
            continue;
        if (FindTin(model, h) < 0)
            history.SetCurrentEntry("");
        else if (history.GetEntryPath(history.GetCurrentIndex()).empty())
            history.PrepareFileEntry();
    }
    return 1;
}

void CTinHistorySide::MarkForUndo(CModelData& model, int mask) {
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        history.SetState(kTinStateNothing);
        if (FindTin(model, h) >= 0 && !history.GetEntryPath(history.GetCurrentIndex()).empty() &&
            (mask & history.GetCurrentFlag()) != 0)
            history.SetState(kTinStateSnapshot);
    }
}

void CTinHistorySide::SetStepState(CModelData& model, int h, int kind) {
    CHistoryUndo& history = histories[static_cast<size_t>(h)];
    if (kind != kTinEntryChanged && kind != kTinEntryRegistered) {
        history.SetState(kTinStateNothing);
        return;
    }
    const bool held = !history.GetEntryPath(history.GetCurrentIndex()).empty();
    if (!textures_ && FindTin(model, h) < 0)
        history.SetState(held ? kTinStateReadd : kTinStateNothing);
    else
        history.SetState(held ? kTinStateRestore : kTinStateDelete);
}

int CTinHistorySide::StepBack(CModelData& model) {
    if (!histories.empty() && !histories.front().CanUndo())
        return -1;
    for (CHistoryUndo& history : histories)
        if (!history.Undo())
            return -2;
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        const CHistoryUndo& history = histories[static_cast<size_t>(h)];
        SetStepState(model, h, history.GetFlagAt(history.GetCurrentIndex() + 1));
    }
    return 1;
}

int CTinHistorySide::StepForward(CModelData& model) {
    if (histories.empty())
        return 1;
    if (!histories.front().CanRedo())
        return -1;
    for (CHistoryUndo& history : histories)
        if (!history.Redo())
            return -2;
    for (int h = 0; h < static_cast<int>(histories.size()); ++h)
        SetStepState(model, h, histories[static_cast<size_t>(h)].GetCurrentFlag());
    return 1;
}

bool CTinHistorySide::CopyMarkedIntoEntries(CModelData& model) {
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        if (history.GetState() != kTinStateSnapshot)
            continue;
        history.SetState(kTinStateNothing);
        const int t = FindTin(model, h);
        std::string entry = history.GetEntryPath(history.GetCurrentIndex());
        if (t < 0 || entry.empty())
            continue;
        CTin& tin = *model.m_tins[static_cast<size_t>(t)];
        if (!textures_) {
            surface::WriteSingleTin(entry, tin);
            continue;
        }
        // A TIN without a texture leaves no file: restoring the entry removes the texture.
        const std::string live = LivePath(model, tin);
        if (!IsFile(live))
            std::remove(entry.c_str());
        else if (platform::FileException error(platform::FileException::Cause::None, entry);
                 !platform::CopyFile(live, entry, false, &error))
            return ShowTextureCopyFailure(error, entry);
    }
    return true;
}

bool CTinHistorySide::RestoreFromEntries(CModelData& model) {
    bool ok = true;
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        const int state = history.GetState();
        history.SetState(kTinStateNothing);
        if (state != kTinStateRestore && state != kTinStateReadd && state != kTinStateDelete)
            continue;
        const std::string entry = history.GetEntryPath(history.GetCurrentIndex());
        const int t = FindTin(model, h);
        if (textures_) {
            // The live texture lies beside the document path, whether or not its TIN is
            // there at the moment (the TIN side may just have removed or re-added it).
            const std::string document = history.GetDocumentPath();
            const std::string live = SplitPath(document, 5) + SplitPath(document, 1) + ".jpg";
            if (document.empty())
                continue;
            if (state != kTinStateDelete && IsFile(entry)) {
                platform::FileException error(platform::FileException::Cause::None, live);
                if (!platform::CopyFile(entry, live, false, &error))
                    ok = ShowTextureCopyFailure(error, live);
            } else
                std::remove(live.c_str());
            if (t >= 0)
                model.m_tins[static_cast<size_t>(t)]->textureChanged = 1;
            continue;
        }
        if (state == kTinStateDelete) {
            if (t >= 0)
                model.m_tins.erase(model.m_tins.begin() + t);
            continue;
        }
        std::unique_ptr<CTin> read = ReadSingleTin(entry);
        if (!read) {
            ok = false;
            continue;
        }
        read->fileHistorySlot = h;
        if (t >= 0) {
            read->textureHistorySlot = model.m_tins[static_cast<size_t>(t)]->textureHistorySlot;
            model.m_tins[static_cast<size_t>(t)] = std::move(read);
        } else {
            model.m_tins.push_back(std::move(read));
        }
    }
    return ok;
}

int CTinHistorySide::Take(CModelData& model) {
    // Commands that do not say which TINs they change (none has state 4) may change any:
    // every TIN is then taken as changed, which costs copies but never loses a state.
    const bool told = std::any_of(model.m_tins.begin(), model.m_tins.end(),
                                  [](const auto& tin) { return tin->stateCode == 4; });
    if (!told)
        for (auto& tin : model.m_tins)
            tin->stateCode = 4;
    if (!CreateHistories(model))
        return -2;
    firstUse = 0;
    PrepareSnapshot(model);
    if (depth > 0 && !workFolder.empty()) {
        MarkChanged(model);
        if (!CopyMarkedIntoEntries(model))
            return -2;
    }
    PushEntries(model);
    if (depth < limit - 1)
        ++depth;
    // The texture side runs last in a step: the states are spent, so that a later command
    // that sets none is not read by them.
    if (textures_)
        for (auto& tin : model.m_tins)
            tin->stateCode = 2;
    return 1;
}

int CTinHistorySide::Undo(CModelData& model) {
    if (!CreateHistories(model))
        return -2;
    firstUse = 0;
    if (workFolder.empty() || depth == 0)
        return -1;
    PrepareUndo(model);
    MarkForUndo(model, kTinEntryChanged | kTinEntryRegistered);
    // The state undone must stay reachable by redo before the step goes back.
    if (!CopyMarkedIntoEntries(model))
        return -2;
    const int result = StepBack(model);
    if (result != 1)
        return result;
    if (!RestoreFromEntries(model))
        return -2;
    --depth;
    return 1;
}

int CTinHistorySide::Redo(CModelData& model) {
    if (!CreateHistories(model))
        return -2;
    firstUse = 0;
    const int result = StepForward(model);
    if (result != 1)
        return result;
    if (!RestoreFromEntries(model))
        return -2;
    if (depth < limit - 1)
        ++depth;
    return 1;
}

int CTinHistorySide::Revert(CModelData& model) {
    Relink(model);
    const int result = StepBack(model);
    if (result != 1)
        return result;
    if (!RestoreFromEntries(model))
        return -2;
    if (depth > 0)
        --depth;
    return 1;
}

void CTinHistorySide::FinishTinFiles(CModelData& model) {
    // The entries are copies of their own, never the document file, so the save's writing
    // of every TIN's document file leaves them intact; only the document path has to follow
    // a TIN whose name changed.
    for (int h = 0; h < static_cast<int>(histories.size()); ++h) {
        const int t = FindTin(model, h);
        if (t < 0)
            continue;
        const std::string document = DocumentPath(model, *model.m_tins[static_cast<size_t>(t)]);
        CHistoryUndo& history = histories[static_cast<size_t>(h)];
        if (!document.empty() && history.GetDocumentPath() != document)
            history.SetDocumentPathAt(-1, document);
    }
}
