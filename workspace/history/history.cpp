/*
 * Keeps an undo history as a list of file or folder paths, with one index for the current state
 * and one for the newest state redo can reach. Recording a step advances the index, finds or makes
 * a path for the new slot, lets the caller's writer fill it and puts everything back if that
 * fails. When the limit is reached the oldest entry drops out, and its files are deleted only once
 * the new step stands. Two derived histories keep flags or labels in step with the entries by
 * index. The limit comes from a host shared by the process behind a mutex and is read on reset.
 */
#include "workspace/history/history.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "workspace/history/history_limit.h"
#include "workspace/paths.h"

namespace {

constexpr int kDefaultLimit = 5;

// A static inside a function is built at its first use, so the lock is ready even for a caller
// that runs during static initialization.
std::mutex& LimitLock() {
    static std::mutex lock;
    return lock;
}

const HistoryLimitHost*& LimitHost() {
    static const HistoryLimitHost* host = nullptr;
    return host;
}

// Asked under the lock, so that a host being taken away is not asked meanwhile.
int LimitSetting() {
    // The host is called with the mutex held and the mutex is not recursive, so UndoRedoLimit must
    // not call SetHistoryLimitHost. A missing host or a limit below 1 gives the default of 5.
    std::lock_guard<std::mutex> guard(LimitLock());
    const int limit = LimitHost() ? LimitHost()->UndoRedoLimit() : kDefaultLimit;
    return limit < 1 ? kDefaultLimit : limit;
}

// The longest start of text of at most three bytes that ends on a UTF-8 character
// boundary: the temporary-name call keeps three bytes of its prefix.
std::string NamePrefix(const std::string& text) {
    size_t end = std::min<size_t>(text.size(), 3);
    // A byte of the form 10xxxxxx continues a character, so a cut in front of one moves back. For
    // "abé", four bytes long, the cut at 3 falls before the second byte of é and moves to 2,
    // leaving "ab". A text of three bytes or fewer is kept whole.
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The history's folder is made when its first name is made: a model that is opened, read and
// closed without an undoable edit leaves no empty folder to make and remove again.
void MakeFolderIfMissing(const std::string& folder) {
    (void)platform::CreateDirectory(folder);  // fails harmlessly where it stands already
}

// A unique name in the folder, made by creating the file and removing it again.
std::string UniqueName(const std::string& folder, const std::string& prefix) {
    MakeFolderIfMissing(folder);
    const std::string path = platform::GetTempFileName(folder, NamePrefix(prefix), 0);
    if (!path.empty()) {
        try {
            platform::File::Remove(path);
        } catch (const platform::FileException&) {
        }
    }
    // Empty if no name could be made; callers have to test for it.
    return path;
}

std::string WithoutTrailingSlash(std::string path) {
    // Folder entries end in '/', which is taken off before the file calls. The size test keeps a
    // bare "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool Rename(const std::string& from, const std::string& to) {
    try {
        platform::File::Rename(WithoutTrailingSlash(from), WithoutTrailingSlash(to));
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

void RemoveFileOrFolder(const std::string& path) {
    const std::string bare = WithoutTrailingSlash(path);
    // A link to a folder is removed as a link; descending into it would delete the tree it points
    // to.
    if (platform::IsDirectory(bare) && !platform::IsSymbolicLink(bare)) {
        platform::DeleteFolderTree(bare);
        return;
    }
    try {
        platform::File::Remove(bare);
    } catch (const platform::FileException&) {
    }
}

}  // namespace

void SetHistoryLimitHost(const HistoryLimitHost* host) {
    // Taking the lock makes the call wait for a limit query in progress, so once it returns the
    // previous host is no longer being asked and can be destroyed.
    std::lock_guard<std::mutex> guard(LimitLock());
    LimitHost() = host;
}

// ---- CHistoryFileEx

void CHistoryFileEx::Reset() {
    // The document path and the folder go too, so a caller that wants to keep them has to copy
    // them first, as KeepCurrentOnly does.
    m_current = 0;
    m_top = 0;
    m_limit = LimitSetting();
    m_documentPath.clear();
    m_folder.clear();
    m_entries.clear();
}

bool CHistoryFileEx::SetDocumentPathEntry(const std::string& path) {
    if (path.empty())
        return false;
    m_documentPath = path;
    // The slot gets a marker instead of the path, which is how FindDocumentEntry and
    // IsDocumentEntry recognize it.
    SetCurrentEntry(kHistoryDocumentMarker);
    return true;
}

bool CHistoryFileEx::SetDocumentPathAt(int index, const std::string& path) {
    if (path.empty())
        return false;
    m_documentPath = path;
    // An index outside 0 to m_limit - 1 still sets the document path and reports success; only the
    // marker is left out.
    if (index >= 0 && index < m_limit) {
        EnsureEntry(index, true);
        m_entries[static_cast<size_t>(index)] = kHistoryDocumentMarker;
    }
    return true;
}

bool CHistoryFileEx::IsDocumentEntry() const {
    return InList(m_current) && m_entries[static_cast<size_t>(m_current)] == kHistoryDocumentMarker;
}

int CHistoryFileEx::FindDocumentEntry() const {
    for (int i = 0; i < GetEntryCount(); ++i)
        if (m_entries[static_cast<size_t>(i)] == kHistoryDocumentMarker)
            return i;
    return -1;
}

std::string CHistoryFileEx::GetEntryPath(int index) const {
    // Entries above m_top belong to undone steps that a newer step has cut off. They stay in the
    // list but are not given out here, while GetEntryText returns whatever the slot holds.
    if (index > m_top || !InList(index))
        return {};
    return Resolve(m_entries[static_cast<size_t>(index)]);
}

std::string CHistoryFileEx::GetEntryText(int index) const {
    return InList(index) ? m_entries[static_cast<size_t>(index)] : std::string();
}

std::string CHistoryFileEx::GetCurrentPath() {
    // Reading can change the history: with m_current just past the end of the list, a new
    // temporary name is made and stored in that slot. An entirely empty list gives an empty path.
    if (m_current >= GetEntryCount())
        return PrepareFileEntry();
    return Resolve(m_entries[static_cast<size_t>(m_current)]);
}

std::string CHistoryFileEx::GetCurrentFolderPath() {
    if (m_current >= GetEntryCount())
        return PrepareFolderEntry();
    return Resolve(m_entries[static_cast<size_t>(m_current)]);
}

std::string CHistoryFileEx::GetLastPath() const {
    if (m_current >= GetEntryCount())
        return {};
    // Empty slots are skipped downwards: with entries a, b and an empty one, and the current index
    // at 2, the result is b.
    for (int i = m_current; i >= 0; --i)
        if (!m_entries[static_cast<size_t>(i)].empty())
            return Resolve(m_entries[static_cast<size_t>(i)]);
    return {};
}

void CHistoryFileEx::SetCurrentEntry(const std::string& path) {
    EnsureEntry(m_current, true);
    if (InList(m_current))
        m_entries[static_cast<size_t>(m_current)] = path;
}

void CHistoryFileEx::EnsureEntry(int index, bool grow) {
    // The list only ever grows here, and new slots are empty strings.
    if (grow && index >= 0 && GetEntryCount() < index + 1)
        m_entries.resize(static_cast<size_t>(index) + 1);
}

std::string CHistoryFileEx::PrepareFileEntry() {
    // A history with no entries yet has no state to step from, so no name is made until a first
    // entry has been set.
    if (m_entries.empty())
        return {};
    const std::string path = MakeTempFilePath();
    SetCurrentEntry(path);
    return path;
}

std::string CHistoryFileEx::PrepareFolderEntry() {
    if (m_entries.empty())
        return {};
    const std::string path = MakeTempFolderPath();
    SetCurrentEntry(path);
    return path;
}

std::string CHistoryFileEx::MakeTempFilePath() const {
    if (m_folder.empty() || m_documentPath.empty())
        return {};
    return UniqueName(m_folder, SplitPath(m_documentPath, 1));
}

std::string CHistoryFileEx::MakeTempFolderPath() const {
    if (m_folder.empty())
        return {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The stamp is month, day and hour, of which NamePrefix keeps three characters: 7 March at 14
    // h gives "030714" and the prefix "030". The temporary-name call makes the rest unique.
    const std::string stamp =
        platform::Format("%02d%02d%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour);
    // The name is unique among files; a folder of the same name without the extension
    // may exist already, so its placeholder file is held while the next name is tried.
    std::vector<std::string> held;
    std::string folder;
    MakeFolderIfMissing(m_folder);
    // Up to 65,536 names are tried, and failure to get any name ends the search with an empty
    // result.
    for (int tries = 0; tries < 0x10000 && folder.empty(); ++tries) {
        const std::string file = platform::GetTempFileName(m_folder, NamePrefix(stamp), 0);
        if (file.empty())
            break;
        held.push_back(file);
        const std::string candidate = m_folder + SplitPath(file, 1) + "/";
        if (!platform::PathExists(WithoutTrailingSlash(candidate)))
            folder = candidate;
    }
    // The placeholders go only after the search, since a name freed earlier could be handed out
    // again. The folder itself is not created; the caller gets just its name, with the trailing
    // '/'.
    for (const std::string& file : held)
        RemoveFileOrFolder(file);
    return folder;
}

bool CHistoryFileEx::Undo() {
    if (!CanUndo())
        return false;
    --m_current;
    return InList(m_current);
}

bool CHistoryFileEx::CanRedo() const {
    // Redo needs both a state that is still valid, below m_top, and an entry for it in the list.
    return m_current < m_top && m_current < GetEntryCount() - 1;
}

bool CHistoryFileEx::Redo() {
    if (!CanRedo())
        return false;
    ++m_current;
    return true;
}

std::string CHistoryFileEx::AdvanceKeepingFiles(bool grow) {
    // Taken before the index moves, so that the state the new step starts from can be kept from
    // deletion below.
    const std::string last = GetLastPath();
    const int old = m_current;
    // The new step becomes the top, which ends redo. Entries of undone steps remain in the list,
    // and the next step reuses their slots and paths.
    m_top = ++m_current;
    std::string doomed;
    if (m_current >= m_limit) {
        // At the limit the index stays and the list shifts instead. With a limit of 5 and
        // m_current at 4, entry 0 is erased, the others move down one, and slot 4 is free for the
        // new step.
        m_current = m_top = old;
        if (!m_entries.empty()) {
            const std::string oldest = m_entries.front();
            bool moved = false;
            // An empty entry 1 would lose the state entry 0 holds: the oldest state moves
            // up instead of being dropped.
            if (m_entries.size() >= 2 && !oldest.empty() && m_entries[1].empty()) {
                m_entries[1] = oldest;
                moved = true;
            }
            m_entries.erase(m_entries.begin());
            // The dropped path is offered for deletion unless something still needs it: a state
            // moved up to entry 1, the document, or the state the step starts from. It is returned
            // rather than deleted so that RecordWith can wait for the write to succeed.
            if (!moved && !oldest.empty() && oldest != kHistoryDocumentMarker &&
                !platform::EqualsNoCase(oldest, last) &&
                !platform::EqualsNoCase(oldest, m_documentPath))
                doomed = oldest;
        }
    }
    if (grow)
        EnsureEntry(m_current, true);
    return doomed;
}

void CHistoryFileEx::DeleteEntryFiles(const std::string& path) {
    if (!path.empty())
        RemoveFileOrFolder(path);
}

bool CHistoryFileEx::Advance(bool grow, bool deleteOldest) {
    const std::string doomed = AdvanceKeepingFiles(grow);
    if (deleteOldest)
        DeleteEntryFiles(doomed);
    return true;
}

bool CHistoryFileEx::SwapDocumentEntry() {
    // The marker changes places with the nearest filled entry at or below the current one: a, b,
    // marker with the current index at 1 becomes a, marker, b. With no marker in the list its
    // position is past the end, so the path taken out is not stored again.
    int marker = FindDocumentEntry();
    if (marker < 0)
        marker = GetEntryCount();
    int j = std::min(m_current, GetEntryCount() - 1);
    while (j >= 0 && m_entries[static_cast<size_t>(j)].empty())
        --j;
    if (j < 0)
        return false;
    const std::string held = m_entries[static_cast<size_t>(j)];
    m_entries[static_cast<size_t>(j)] = kHistoryDocumentMarker;
    if (InList(marker))
        m_entries[static_cast<size_t>(marker)] = held;
    return true;
}

void CHistoryFileEx::KeepCurrentOnly() {
    // Copies are needed because Reset clears all three.
    const std::string current = GetCurrentPath();
    const std::string document = m_documentPath;
    const std::string folder = m_folder;
    for (const std::string& entry : m_entries) {
        const std::string path = Resolve(entry);
        if (path.empty() || platform::EqualsNoCase(path, current) ||
            platform::EqualsNoCase(path, document))
            continue;
        // Folder entries stay: only files are removed here.
        platform::FileStatus status;
        if (platform::File::GetStatus(path, status) && !status.is_directory) {
            try {
                platform::File::Remove(path);
            } catch (const platform::FileException&) {
            }
        }
    }
    Reset();
    m_folder = folder;
    // Reset has put m_current at 0, so both calls write slot 0. The first is there for the
    // document path; the second leaves the kept state in the slot, so their order matters.
    SetDocumentPathEntry(document);
    SetCurrentEntry(current);
}

template <class History, class Move>
bool CHistoryFileEx::RecordWith(History& history, bool deleteOldest, bool folderEntry, Move move,
                                const HistoryStepWriter& write) {
    // History is the derived type of the caller, so this copy includes flags and labels as well as
    // the base's indexes and entries. It is taken before move() changes anything, and every
    // failure below restores it.
    const History before = history;
    const std::string doomed = move();
    // A slot left by an undone step gives its old path for reuse; a freshly grown slot is empty
    // and gets a new name below.
    std::string path = folderEntry ? history.GetCurrentFolderPath() : history.GetCurrentPath();
    if (path.empty())
        path = folderEntry ? history.PrepareFolderEntry() : history.PrepareFileEntry();
    if (path.empty()) {
        history = before;
        return false;
    }
    // What the step's path holds now (the file of an undone step, or the document) is put
    // aside, so that a failed write can bring it back.
    std::string aside;
    if (platform::PathExists(WithoutTrailingSlash(path))) {
        aside = UniqueName(SplitPath(WithoutTrailingSlash(path), 5), "old");
        if (aside.empty() || !Rename(path, aside)) {
            history = before;
            return false;
        }
    }
    // A failed write may leave part of its output, which must be removed first so that the old
    // content can be renamed back to the same path.
    if (!write(path)) {
        RemoveFileOrFolder(path);
        if (!aside.empty())
            Rename(aside, path);
        history = before;
        return false;
    }
    if (!aside.empty())
        RemoveFileOrFolder(aside);
    // The oldest state's files are deleted last, because a history restored after a failure would
    // still refer to them. The comparison protects the new step if it was written to that very
    // path.
    if (deleteOldest && !platform::EqualsNoCase(doomed, path))
        DeleteEntryFiles(doomed);
    return true;
}

bool CHistoryFileEx::RecordStep(bool grow, bool deleteOldest, bool folderEntry,
                                const HistoryStepWriter& write) {
    return RecordWith(
        *this, deleteOldest, folderEntry, [&] { return AdvanceKeepingFiles(grow); }, write);
}

// ---- CHistoryUndo

void CHistoryUndo::Reset() {
    CHistoryFileEx::Reset();
    m_flags.clear();
    m_state = 2;
}

std::string CHistoryUndo::PushKeepingFiles(bool grow) {
    // The index is saved because the base call sets it back at the limit, and the test below has
    // to repeat the base's condition to know that an entry was dropped. The first flag then goes
    // with it, so flag i still belongs to entry i.
    const int n = m_current;
    const std::string doomed = AdvanceKeepingFiles(grow);
    if (n + 1 >= m_limit && !m_flags.empty())
        m_flags.erase(m_flags.begin());
    if (grow)
        while (static_cast<int>(m_flags.size()) < m_current + 1)
            m_flags.push_back(2);
    return doomed;
}

bool CHistoryUndo::PushEntry(bool grow, bool deleteOldest) {
    const std::string doomed = PushKeepingFiles(grow);
    if (deleteOldest)
        DeleteEntryFiles(doomed);
    return true;
}

int CHistoryUndo::GetFlagAt(int index) const {
    // An index without a flag reads as 1, which differs from the 2 that a push fills in and the 0
    // that SetCurrentFlag uses to fill gaps.
    if (index < 0 || index >= static_cast<int>(m_flags.size()))
        return 1;
    return m_flags[static_cast<size_t>(index)];
}

void CHistoryUndo::SetCurrentFlag(int value) {
    if (m_current < 0)
        return;
    if (static_cast<int>(m_flags.size()) < m_current + 1)
        m_flags.resize(static_cast<size_t>(m_current) + 1, 0);
    m_flags[static_cast<size_t>(m_current)] = value;
}

bool CHistoryUndo::Undo() {
    // The index has already moved back when the flag list is checked, so a false result does not
    // mean that nothing changed.
    return CHistoryFileEx::Undo() && m_current < static_cast<int>(m_flags.size());
}

bool CHistoryUndo::RecordStep(bool grow, bool deleteOldest, bool folderEntry,
                              const HistoryStepWriter& write) {
    // The push that shifts the flags is passed in, not the base's advance, so flags and entries
    // move together and are restored together.
    return RecordWith(
        *this, deleteOldest, folderEntry, [&] { return PushKeepingFiles(grow); }, write);
}

// ---- CHistoryUndoFlag

void CHistoryUndoFlag::Reset() {
    CHistoryFileEx::Reset();
    m_flags.clear();
    m_labels.clear();
}

void CHistoryUndoFlag::EnsureEntry(int index, bool grow) {
    // Entries, flags and labels are brought to at least the same length, so one index is valid in
    // all three; new flags are 0 and new labels empty.
    CHistoryFileEx::EnsureEntry(index, grow);
    if (grow && index >= 0) {
        if (static_cast<int>(m_flags.size()) < index + 1)
            m_flags.resize(static_cast<size_t>(index) + 1, 0);
        if (static_cast<int>(m_labels.size()) < index + 1)
            m_labels.resize(static_cast<size_t>(index) + 1);
    }
}

std::string CHistoryUndoFlag::PushKeepingFiles(bool grow) {
    const int n = m_current;
    const std::string doomed = AdvanceKeepingFiles(grow);
    // At the limit the first flag and label leave with the first entry; otherwise each label would
    // describe the state next to its own.
    if (n + 1 >= m_limit && !m_flags.empty() && !m_labels.empty()) {
        m_flags.erase(m_flags.begin());
        m_labels.erase(m_labels.begin());
    }
    if (grow)
        EnsureEntry(m_current, true);
    return doomed;
}

bool CHistoryUndoFlag::PushEntry(bool grow) {
    // The dropped state's files are deleted at once, as no write follows here that could fail.
    DeleteEntryFiles(PushKeepingFiles(grow));
    return true;
}

void CHistoryUndoFlag::SetCurrentFlag(int value) {
    EnsureEntry(m_current, true);
    // EnsureEntry does nothing for a negative index, which this test catches.
    if (m_current >= 0 && m_current < static_cast<int>(m_flags.size()))
        m_flags[static_cast<size_t>(m_current)] = value;
}

void CHistoryUndoFlag::SetCurrentLabel(const std::string& text) {
    EnsureEntry(m_current, true);
    if (m_current >= 0 && m_current < static_cast<int>(m_labels.size()))
        m_labels[static_cast<size_t>(m_current)] = text;
}

int CHistoryUndoFlag::FlagAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_flags.size()))
        return 0;
    return m_flags[static_cast<size_t>(index)];
}

std::string CHistoryUndoFlag::LabelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_labels.size()))
        return {};
    return m_labels[static_cast<size_t>(index)];
}

bool CHistoryUndoFlag::CanRedo() const {
    // The label list sets the bound here where the base uses the entries.
    return m_current < m_top && m_current < static_cast<int>(m_labels.size()) - 1;
}

bool CHistoryUndoFlag::Undo() {
    if (m_current <= 0)
        return false;
    --m_current;
    // An unlabelled state reports false although the index has moved to it; only at index 0 does
    // false mean that nothing changed. Redo reports its target in the same way.
    return !LabelAt(m_current).empty();
}

bool CHistoryUndoFlag::Redo() {
    if (!CanRedo())
        return false;
    ++m_current;
    return !LabelAt(m_current).empty();
}

bool CHistoryUndoFlag::RecordStep(int flag, const std::string& label, bool folderEntry,
                                  const HistoryStepWriter& write) {
    return RecordWith(
        *this, true, folderEntry,
        [&] {
            // The push must come first because it moves m_current, the slot both setters write to.
            // Setting flag and label inside the move, before the write, lets a failed step take
            // them back too.
            const std::string doomed = PushKeepingFiles(true);
            SetCurrentFlag(flag);
            SetCurrentLabel(label);
            return doomed;
        },
        write);
}
