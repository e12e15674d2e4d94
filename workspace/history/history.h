// Undo histories of files: each recorded state of a piece of model data is a file (or a
// folder of files) in the history's own temporary folder, and the history keeps the list
// of those paths with a current index, the highest index redo may reach (top) and a limit
// on the number of entries. One entry may be the document marker, which stands for the
// owner's own document file instead of a copy.
//
// The classes manage names and indexes and delete the files they drop; the owners write
// and read the files. Indexes outside the lists are never read: every operation falls back
// to its stated default (an empty path, 0 or 1, false).
#pragma once

#include <functional>
#include <string>
#include <vector>

// The entry text that stands for the document path.
inline constexpr const char* kHistoryDocumentMarker = "**IniFilePath**";

// New histories take their limit from the host of history_limit.h.

// Stores the data of a new step at the path it is given; false when it could not.
using HistoryStepWriter = std::function<bool(const std::string& path)>;

class CHistoryFileEx {
public:
    CHistoryFileEx() { Reset(); }
    virtual ~CHistoryFileEx() = default;
    CHistoryFileEx(const CHistoryFileEx&) = default;
    CHistoryFileEx& operator=(const CHistoryFileEx&) = default;

    // Index 0, top 0, the limit from the setting, no folder, no document path, no entries.
    void Reset();
    // The folder in which new entry names are made, with a trailing '/'.
    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& GetFolder() const { return m_folder; }
    std::string GetDocumentPath() const { return m_documentPath; }

    // Stores the document path and puts the marker at the current index; false for "".
    bool SetDocumentPathEntry(const std::string& path);
    // Stores the document path and, when 0 <= index < limit, puts the marker there; false
    // for "".
    bool SetDocumentPathAt(int index, const std::string& path);
    // True when the current entry exists and is the marker.
    bool IsDocumentEntry() const;
    // Index of the first marker, -1 when there is none.
    int FindDocumentEntry() const;

    // Entry i (the document path for the marker); "" above top, below 0 or past the end.
    std::string GetEntryPath(int index) const;
    // The current entry (the document path for the marker); past the end of the list a
    // new entry name made by PrepareFileEntry (PrepareFolderEntry for the folder form).
    std::string GetCurrentPath();
    std::string GetCurrentFolderPath();
    // The nearest non-empty entry at or below the current index; "" past the end.
    std::string GetLastPath() const;
    // Stores a path (or the marker) as the current entry, making it exist.
    void SetCurrentEntry(const std::string& path);
    // With grow set, appends empty entries until index exists.
    void EnsureEntry(int index, bool grow);

    // A new entry name stored as the current entry; "" when the list is empty or no name
    // can be made.
    std::string PrepareFileEntry();
    std::string PrepareFolderEntry();
    // A unique file name in the folder, prefixed by the document's file title; "" without a
    // folder or a document path.
    std::string MakeTempFilePath() const;
    // A unique subfolder name (ending in '/') prefixed by the local month, day and hour;
    // the folder itself is not made. "" without a folder.
    std::string MakeTempFolderPath() const;

    bool CanUndo() const { return m_current > 0; }
    // One step back; true when the new current index lies within the list.
    bool Undo();
    bool CanRedo() const;
    bool Redo();

    // Records a new step: the current index and top move up by one, or, at the limit, stay
    // and the oldest entry is dropped (its file or folder deleted with deleteOldest, unless
    // it is still the last or the document path; an oldest entry is moved into an empty
    // entry 1 instead of being dropped). With grow the new current entry is made to exist,
    // empty. True.
    bool Advance(bool grow, bool deleteOldest);
    // Advance without deleting anything, for a step of several histories that may still be
    // cancelled: the path Advance would have deleted ("" for none). The owner deletes it with
    // DeleteDroppedEntry once the whole step stands, or puts back its copy of the history.
    std::string AdvanceKeepingDropped(bool grow) { return AdvanceKeepingFiles(grow); }
    static void DeleteDroppedEntry(const std::string& path) { DeleteEntryFiles(path); }
    // After the owner saved its document: the nearest non-empty entry at or below the
    // current index becomes the marker and the entry that held the marker takes its path.
    // False when there is no such entry.
    bool SwapDocumentEntry();
    // Deletes the file of every entry but the current path and the document path (folder
    // entries stay), then holds only the current path at index 0, keeping folder and
    // document path.
    void KeepCurrentOnly();

    // Records a step as Advance (grow, deleteOldest) does and stores its data in one go:
    // write gets the step's path (a new entry name when the entry is empty). When there is
    // no path or write fails, the history is as it was before the call, a file or folder
    // already at that path is back as it was, and the oldest entry keeps its files; those
    // are deleted only after the write succeeded.
    bool RecordStep(bool grow, bool deleteOldest, bool folderEntry, const HistoryStepWriter& write);

    int GetCurrentIndex() const { return m_current; }
    int GetTopIndex() const { return m_top; }
    // A history that joins others of one step: the current index becomes index (at least
    // 0), and the top index too when it lay below.
    void AlignStep(int index) {
        m_current = index < 0 ? 0 : index;
        if (m_top < m_current)
            m_top = m_current;
    }
    int GetLimit() const { return m_limit; }
    // Limits below 1 count as 1.
    void SetLimit(int limit) { m_limit = limit < 1 ? 1 : limit; }
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    // The stored text of entry i (the marker as it stands); "" out of range.
    std::string GetEntryText(int index) const;

protected:
    // Advance without deleting anything: the path that Advance would delete, or "".
    std::string AdvanceKeepingFiles(bool grow);
    // Deletes a dropped entry's file, or its folder with everything in it.
    static void DeleteEntryFiles(const std::string& path);
    // The transaction behind RecordStep: `move` advances history and returns the path to
    // delete after a successful write.
    template <class History, class Move>
    static bool RecordWith(History& history, bool deleteOldest, bool folderEntry, Move move,
                           const HistoryStepWriter& write);

    bool InList(int index) const { return index >= 0 && index < GetEntryCount(); }
    std::string Resolve(const std::string& entry) const {
        return entry == kHistoryDocumentMarker ? m_documentPath : entry;
    }

    std::string m_folder;
    std::vector<std::string> m_entries;
    std::string m_documentPath;
    int m_current = 0;
    int m_top = 0;
    int m_limit = 5;
};

// A history with one integer per entry (the owner's kind code; slots added by PushEntry
// get 2, slots added by SetCurrentFlag 0) and a state integer (2 after Reset).
class CHistoryUndo : public CHistoryFileEx {
public:
    CHistoryUndo() { Reset(); }

    void Reset();
    // Advance (grow, deleteOldest); at the limit the first flag goes too; with grow, flags
    // of 2 up to the new current index. True.
    bool PushEntry(bool grow, bool deleteOldest);
    // The flag at the current index or at index; 1 when there is none.
    int GetCurrentFlag() const { return GetFlagAt(m_current); }
    int GetFlagAt(int index) const;
    // Grows the flags (new slots 0) to the current index and stores the value there.
    void SetCurrentFlag(int value);
    int GetState() const { return m_state; }
    void SetState(int value) { m_state = value; }
    // The base Undo, true only when the new current index also has a flag.
    bool Undo();
    bool Redo() { return CHistoryFileEx::Redo(); }
    // RecordStep with PushEntry's bookkeeping of the flags.
    bool RecordStep(bool grow, bool deleteOldest, bool folderEntry, const HistoryStepWriter& write);

private:
    std::string PushKeepingFiles(bool grow);

    std::vector<int> m_flags;
    int m_state = 2;
};

// A history with an integer and a label per entry (the model's kinds of data a step
// touched and the step's name for the Undo and Redo menus); both grow and shrink with the
// entries.
class CHistoryUndoFlag : public CHistoryFileEx {
public:
    CHistoryUndoFlag() { Reset(); }

    void Reset();
    // The base operation, with grow also for flags (0) and labels ("").
    void EnsureEntry(int index, bool grow);
    // Advance (grow, delete); at the limit the first flag and label go too; with grow,
    // flags and labels up to the new current index. True.
    bool PushEntry(bool grow);
    void SetCurrentFlag(int value);
    void SetCurrentLabel(const std::string& text);
    // 0 out of range.
    int GetCurrentFlag() const { return FlagAt(m_current); }
    // The flag of the step redo would reach; 0 when there is none.
    int GetRedoFlag() const { return m_current >= m_top ? 0 : FlagAt(m_current + 1); }
    std::string GetCurrentLabel() const { return LabelAt(m_current); }
    std::string GetRedoLabel() const { return m_current < m_top ? LabelAt(m_current + 1) : ""; }
    bool CanRedo() const;
    // One step back (forward); true when the label there is not empty.
    bool Undo();
    bool Redo();
    // Records a step (PushEntry with grow) with its flag and label, in one go as
    // CHistoryFileEx::RecordStep does.
    bool RecordStep(int flag, const std::string& label, bool folderEntry,
                    const HistoryStepWriter& write);

private:
    int FlagAt(int index) const;
    std::string LabelAt(int index) const;
    std::string PushKeepingFiles(bool grow);

    std::vector<int> m_flags;
    std::vector<std::string> m_labels;
};
