#include "workspace/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "workspace/folder_case.h"

namespace {

using platform::FileException;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

struct PathParts {
    std::string drive, dir, name, ext;
};

PathParts Split(const std::string& path) {
    PathParts p;
    std::string rest = platform::ForwardSlashes(path);
    if (platform::HasDriveLetter(rest)) {
        p.drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    size_t slash = rest.find_last_of('/');
    std::string file = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (slash != std::string::npos)
        p.dir = rest.substr(0, slash + 1);
    size_t dot = file.find_last_of('.');
    p.name = dot == std::string::npos ? file : file.substr(0, dot);
    p.ext = dot == std::string::npos ? std::string() : file.substr(dot);
    return p;
}

// Copies one file in full; false when the target exists and must be kept or the source
// is missing; raises FileException when reading or writing fails.
bool CopyLargeFile(const std::string& source, const std::string& target, bool keep_existing) {
    struct stat a {
    }, b{};
    if (::stat(source.c_str(), &a) != 0 || S_ISDIR(a.st_mode))
        return false;
    if (::stat(target.c_str(), &b) == 0) {
        if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            return !keep_existing;
        if (keep_existing)
            return false;
    }
    FileException error(FileException::Cause::None, {});
    if (!platform::CopyFile(source, target, keep_existing, &error))
        throw error;
    return true;
}

std::string CollisionName(const std::string& target) {
    std::string t = target;
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    size_t slash = t.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : t.substr(0, slash + 1);
    std::string file = t.substr(folder.size());
    size_t dot = file.find_last_of('.');
    if (dot == 0 || platform::IsDirectory(t))
        dot = std::string::npos;
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = folder + stem + " (" + std::to_string(n) + ")" + ext;
        if (!platform::PathExists(candidate) && !platform::IsSymbolicLink(candidate))
            return candidate;
    }
}

bool CopyTree(const std::string& source, const std::string& target) {
    if (!platform::IsDirectory(source))
        return CopyLargeFile(source, target, true);
    if (!platform::CreateDirectory(target))
        return false;
    if (CopyFolderContents(WithSlash(source), WithSlash(target)))
        return true;
    // A copy that is not whole is not left under the target's name.
    platform::DeleteFolderTree(target);
    return false;
}

}  // namespace

std::string SplitPath(const std::string& path, int part) {
    PathParts p = Split(path);
    switch (part) {
        case 0:
            return p.name + p.ext;
        case 1:
            return p.name;
        case 2:
            return p.ext.empty() ? std::string() : p.ext.substr(1);
        case 3:
        case 5:
            return p.drive + p.dir;
        case 4:
            return p.drive.empty() ? std::string() : p.drive.substr(0, 1);
        case 6:
        case 7: {
            if (p.dir.size() <= 1)
                return {};
            std::string dir = p.dir.substr(0, p.dir.size() - 1);
            size_t slash = dir.find_last_of('/');
            if (part == 6)
                return p.drive + (slash == std::string::npos ? dir : dir.substr(0, slash + 1));
            return slash == std::string::npos ? dir : dir.substr(slash + 1);
        }
        default:
            return {};
    }
}

int MakeAbsolutePath(const std::string& path, std::string& out, const std::string& base) {
    if (platform::IsAbsolutePath(path)) {
        out = path;
        return 0;
    }
    std::string folder = base;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    std::string rel = platform::ForwardSlashes(path);
    out = (!path.empty() && path[0] == '\\') ? folder + rel : folder + "/" + rel;
    return 1;
}

int StripPrefix(const std::string& text, std::string& out, const std::string& prefix) {
    if (text.empty())
        return -1;
    if (text.compare(0, prefix.size(), prefix) != 0) {
        out = text;
        return 0;
    }
    out = text.substr(prefix.size());
    return 1;
}

bool PathExists(const std::string& path_in, bool folder) {
    std::string path = path_in;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    if (path.empty())
        return false;
    platform::FileStatus st;
    if (!platform::File::GetStatus(platform::ForwardSlashes(path), st))
        return false;
    return st.is_directory == folder;
}

bool CreateFolderIfMissing(const std::string& folder) {
    if (PathExists(folder, true))
        return true;
    if (folder.empty())
        return false;
    std::string path = platform::ForwardSlashes(WithSlash(folder));
    path.pop_back();
    return platform::CreateDirectories(path);
}

void FindFilesInFolder(const std::string& folder_in, const std::string& pattern,
                       std::vector<std::string>& out, const std::string& title, bool recursive) {
    std::string folder = platform::ForwardSlashes(WithSlash(folder_in));
    std::string pattern_ext = SplitPath(pattern, 2);
    platform::FileFind find;
    if (find.FindFile(folder + pattern)) {
        while (find.FindNextFile()) {
            if (find.IsDirectory())
                continue;
            std::string name = find.GetFileName();
            if (!title.empty()) {
                if (!platform::EqualsNoCase(SplitPath(name, 1), title))
                    continue;
            } else if (pattern != "*.*") {
                if (!platform::EqualsNoCase(SplitPath(name, 2), pattern_ext))
                    continue;
            }
            out.push_back(folder + name);
        }
    }
    if (!recursive)
        return;
    if (find.FindFile(folder + "*.*")) {
        while (find.FindNextFile()) {
            std::string sub = folder + find.GetFileName();
            if (find.IsDirectory() && !platform::IsSymbolicLink(sub))
                FindFilesInFolder(sub + "/", pattern, out, title, true);
        }
    }
}

void DeleteFolderTree(const std::string& folder_in, bool remove) {
    // An empty name (what a failed temporary-folder call gives) would walk the current
    // folder; the root is never a tree to delete.
    if (folder_in.empty() || platform::IsSameFile(platform::ForwardSlashes(folder_in), "/"))
        return;
    std::string folder = platform::ForwardSlashes(WithSlash(folder_in));
    platform::FileFind find;
    if (find.FindFile(folder + "*.*")) {
        std::vector<std::string> files, folders;
        while (find.FindNextFile()) {
            std::string path = folder + find.GetFileName();
            if (find.IsDirectory() && !platform::IsSymbolicLink(path))
                folders.push_back(path + "/");
            else
                files.push_back(path);
        }
        for (const auto& f : files) {
            try {
                platform::File::Remove(f);
            } catch (const FileException&) {
                // One locked file must not stop the walk.
            }
        }
        for (const auto& d : folders)
            DeleteFolderTree(d, true);
    }
    if (remove) {
        std::string path = folder;
        if (path.size() > 1)
            path.pop_back();
        platform::RemoveDirectory(path);
    }
}

bool CopyFolderContents(const std::string& source_in, const std::string& destination_in) {
    std::string source = platform::ForwardSlashes(WithSlash(source_in));
    std::string destination = platform::ForwardSlashes(WithSlash(destination_in));
    if (!PathExists(source, true))
        return false;
    if (!PathExists(destination, true))
        platform::CreateDirectory(destination.substr(0, destination.size() - 1));
    platform::FileFind find;
    if (!find.FindFile(source + "*"))
        return true;
    bool whole = true;
    while (find.FindNextFile()) {
        std::string name = find.GetFileName();
        std::string path = source + name;
        if (platform::IsSymbolicLink(path))
            continue;
        if (find.IsDirectory()) {
            whole = CopyFolderContents(path + "/", destination + name + "/") && whole;
            continue;
        }
        try {
            CopyLargeFile(path, destination + name, false);
        } catch (const FileException& e) {
            // The walk goes on past a file that cannot be copied, which is told with its cause;
            // the copy is then not whole.
            platform::ReportError(e);
            whole = false;
        }
    }
    return whole;
}

bool CopyFilesByExtension(const std::string& source_in, const std::string& destination_in,
                          const std::string& extension, bool replace) {
    if (!PathExists(source_in, true) || !PathExists(destination_in, true))
        return false;
    std::string source = platform::ForwardSlashes(WithSlash(source_in));
    std::string destination = platform::ForwardSlashes(WithSlash(destination_in));
    std::string pattern = "*." + (extension.empty() ? std::string("*") : extension);
    // "*.*" keeps every file, which is what an empty extension asks for.
    std::vector<std::string> list;
    if (replace) {
        FindFilesInFolder(destination, pattern, list, {}, false);
        for (const auto& f : list) {
            try {
                platform::File::Remove(f);
            } catch (const FileException&) {
            }
        }
        list.clear();
    }
    FindFilesInFolder(source, pattern, list, {}, false);
    // Only files this call made are rolled back: a target that was there before was
    // skipped, not copied, and stays.
    std::vector<std::string> created;
    for (const auto& f : list) {
        std::string target = destination + SplitPath(f, 0);
        const bool existed = platform::PathExists(target) || platform::IsSymbolicLink(target);
        try {
            if (CopyLargeFile(f, target, true))
                created.push_back(target);
        } catch (const FileException& e) {
            // A new file left half written is ours; one that appeared meanwhile (EEXIST
            // from the exclusive create) is not.
            if (!existed && e.os_error() != EEXIST && platform::PathExists(target))
                created.push_back(target);
            for (const auto& t : created) {
                try {
                    platform::File::Remove(t);
                } catch (const FileException&) {
                }
            }
            return false;
        }
    }
    return true;
}

bool CopyFileWithMessage(const std::string& source, const std::string& destination,
                         bool fail_if_exists, bool message) {
    FileException error(FileException::Cause::None, {});
    if (platform::CopyFile(platform::ForwardSlashes(source), platform::ForwardSlashes(destination),
                           fail_if_exists, &error))
        return true;
    if (!message)
        return false;
    // Every failure is shown, each with the file and its cause after the program's own text: a
    // failing device was silent before and a full disk did not say which file.
    const FileException named(
        error.cause(),
        error.file_name().empty() ? platform::ForwardSlashes(destination) : error.file_name(),
        error.os_error());
    const std::string cause = "\n" + platform::ErrorMessage(named);
    if (error.cause() == FileException::Cause::DiskFull)
        platform::ShowMessage(platform::LoadString(kIdsDiskFull, kPathTexts) + cause, {},
                              platform::PromptButtons::OkCancel, platform::PromptIcon::Warning);
    else
        platform::ShowMessage("Failed copy file.\n" + platform::ErrorMessage(named), {},
                              platform::PromptButtons::OkCancel, platform::PromptIcon::Warning);
    return false;
}

bool ShellFileOperation(int operation, std::string& source_in, std::string& target_in) {
    std::string source = platform::ForwardSlashes(source_in);
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    if (!platform::PathExists(source) && !platform::IsSymbolicLink(source))
        return false;
    if (operation == kShellDelete) {
        if (platform::IsDirectory(source) && !platform::IsSymbolicLink(source))
            return platform::DeleteFolderTree(source);
        try {
            platform::File::Remove(source);
        } catch (const FileException&) {
            return false;
        }
        return true;
    }
    if (operation != kShellMove && operation != kShellCopy && operation != kShellRename)
        return false;
    std::string target = platform::ForwardSlashes(target_in);
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    if (target.empty())
        return false;
    bool renamed = false;
    if (platform::PathExists(target) || platform::IsSymbolicLink(target)) {
        target = CollisionName(target);
        renamed = true;
    }
    size_t slash = target.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        platform::CreateDirectories(target.substr(0, slash));
    bool ok = false;
    try {
        if (operation == kShellCopy) {
            ok = CopyTree(source, target);
        } else {
            platform::File::Rename(source, target);
            ok = true;
        }
    } catch (const FileException& e) {
        // A move across file systems becomes a copy and a delete; any other failure, and a
        // copy that fails in its turn, is told with the file and the cause (and never leaves
        // this function as an exception).
        try {
            if (operation == kShellMove && e.os_error() == EXDEV) {
                if (CopyTree(source, target))
                    ok = platform::IsDirectory(source) ? platform::DeleteFolderTree(source)
                                                       : (::unlink(source.c_str()) == 0);
            } else {
                platform::ReportError(e);
            }
        } catch (const FileException& copy) {
            platform::ReportError(copy);
        }
    }
    if (ok && renamed)
        target_in = target;
    return ok;
}

bool TryOpenFile(platform::File& file, const std::string& path, unsigned flags) {
    try {
        return file.Open(path, flags, nullptr) && file.IsOpen();
    } catch (const std::exception&) {
        return false;
    }
}

bool OpenFileWithRule(platform::File& file, const std::string& path, unsigned flags) {
    if (path.empty())
        return false;
    FileException error(FileException::Cause::None, {});
    if (file.Open(path, flags, &error))
        return true;
    if (error.cause() == FileException::Cause::AccessDenied ||
        error.cause() == FileException::Cause::SharingViolation) {
        std::string text = platform::LoadString(kIdsCannotOpenFile, kPathTexts);
        platform::ShowMessage(platform::FillMessage(text, path), {}, platform::PromptButtons::Ok);
    }
    return false;
}

int SplitCommaFields(const std::string& line, int count, std::vector<std::string>& out) {
    std::string rest = platform::Trim(line);
    if (rest.empty() || count <= 0)
        return 0;
    out.assign(static_cast<size_t>(count), std::string());
    int filled = 0;
    while (filled < count) {
        size_t comma = platform::Find(rest, ',');
        if (comma == std::string::npos) {
            out[static_cast<size_t>(filled++)] = platform::Trim(rest);
            break;
        }
        out[static_cast<size_t>(filled++)] = platform::Trim(rest.substr(0, comma));
        rest = rest.substr(comma + 1);
    }
    return filled;
}

void SplitFields(std::string& text, std::vector<std::string>& out, int count,
                 const std::string& separators) {
    out.assign(static_cast<size_t>(std::max(count, 0)), std::string());
    for (int i = 0; i < count; ++i) {
        size_t cut = std::string::npos;
        for (size_t p = 0; p < text.size(); p = platform::NextChar(text, p)) {
            if (platform::CharLength(text, p) == 1 &&
                separators.find(text[p]) != std::string::npos) {
                cut = p;
                break;
            }
        }
        if (cut == std::string::npos) {
            out[static_cast<size_t>(i)] = platform::Trim(text);
            text.clear();
            break;
        }
        out[static_cast<size_t>(i)] = platform::Trim(text.substr(0, cut));
        text = text.substr(cut + 1);
    }
}

size_t ReadRawLine(platform::File& file, char* buffer, size_t size) {
    if (!buffer || size == 0)
        return 0;
    size_t n = 0;
    try {
        char c = 0;
        bool ended = false;
        while (n + 1 < size && file.Read(&c, 1) == 1) {
            if (c == '\n') {
                ended = true;
                break;
            }
            buffer[n++] = c;
        }
        // A full buffer right before the line feed still ends the line.
        if (!ended && n + 1 == size && file.Read(&c, 1) == 1 && c != '\n')
            file.Seek(-1, platform::SeekFrom::Current);
    } catch (const FileException&) {
        // What was read so far is the line.
    }
    buffer[n] = '\0';
    return n;
}

bool CheckFileName(const std::string& name) {
    const std::string_view blank2 = platform::kIdeographicSpace;
    if (!name.empty()) {
        if (name.front() == ' ' || name.back() == ' ')
            return false;
        if (name.starts_with(blank2))
            return false;
        // A trailing ideographic space counts only where it starts a character.
        if (name.ends_with(blank2) &&
            platform::PrevChar(name, name.size()) == name.size() - blank2.size())
            return false;
    }
    const char kBad[] = "\\/:*?\"";
    for (size_t p = 0; p < name.size(); p = platform::NextChar(name, p)) {
        if (platform::CharLength(name, p) == 1 &&
            std::string(kBad).find(name[p]) != std::string::npos) {
            std::string text = platform::LoadString(kIdsBadNameCharacters, kPathTexts);
            platform::ShowMessage(platform::FillMessage(text, kBad));
            return false;
        }
    }
    return true;
}

bool IsValidLabelText(const std::string& text) {
    if (text.empty())
        return false;
    if (text.front() == ' ' && text.back() == ' ')
        return false;
    const std::string kBad = "\\/:*?\"<>|";
    for (size_t p = 0; p < text.size(); p = platform::NextChar(text, p))
        if (platform::CharLength(text, p) == 1 && kBad.find(text[p]) != std::string::npos)
            return false;
    return true;
}

bool IsPlainFileName(const std::string& name) {
    // '/' and NUL are tested byte by byte: that is how the file system reads the name,
    // whatever a double-byte walk would make of the byte before them.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return false;
    for (size_t p = 0; p < name.size(); p = platform::NextChar(name, p)) {
        char c = name[p];
        if (platform::CharLength(name, p) == 1 && (c == '/' || c == '\\' || c == '\0'))
            return false;
    }
    return name.find('\0') == std::string::npos;
}

bool StaysInsideFolder(const std::string& relative) {
    if (relative.empty() || relative.front() == '/')
        return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (!IsPlainFileName(relative.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

namespace {

// The entry of the folder whose name equals `part` but for case and that exists: of several,
// the first by name. Names only, without a status of every entry: a folder of thousands of
// photographs is read once per name looked up, not stat-ed file by file, and an entry that
// cannot match costs no allocation (a damaged list of many names looks the folder up for each).
// Whether the entry `name` of the folder matches `part` better than `best` does.
bool BetterMatchNoCase(std::string_view name, const std::string& part, const std::string& best,
                       const std::string& folder) {
    // Case folding keeps the length: a name of another length cannot match.
    return name.size() == part.size() && platform::EqualsNoCase(name, part) &&
           (best.empty() || name < best) && platform::PathExists(folder + std::string(name));
}

std::string EntryNamedNoCase(const std::string& folder, const std::string& part) {
    std::string best;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != ".." && BetterMatchNoCase(name, part, best, folder))
            best = name;
    }
    ::closedir(dir);
    return best;
}

}  // namespace

std::string ResolvePathCase(const std::string& path_in) {
    std::string path = platform::ForwardSlashes(path_in);
    if (path.empty() || platform::PathExists(path))
        return path;
    // The folder exists as given (a name read from a list beside it, the common case): then
    // so does every folder above it, and only the name needs its case resolved.
    const size_t last = path.find_last_of('/');
    if (last != std::string::npos && last > 0 && last + 1 < path.size() &&
        path.find("//") == std::string::npos && platform::PathExists(path.substr(0, last))) {
        const std::string folder = path.substr(0, last + 1);
        const std::string name = EntryNamedNoCase(folder, path.substr(last + 1));
        return name.empty() ? path : folder + name;
    }
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t pos = path[0] == '/' ? 1 : 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part =
            path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty()) {
            std::string candidate = resolved + part;
            if (!platform::PathExists(candidate)) {
                const std::string name = EntryNamedNoCase(resolved, part);
                if (name.empty())
                    return path;
                candidate = resolved + name;
            }
            resolved = candidate;
            if (slash != std::string::npos)
                resolved += '/';
        }
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return resolved;
}

FolderCase::FolderCase(std::string folder) : folder_(std::move(folder)) {}

std::string FolderCase::Resolve(const std::string& name) {
    const std::string path = folder_ + name;
    // Only a plain name in a folder written with single forward slashes takes the shortcut;
    // anything else goes the whole way.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || folder_.size() < 2 ||
        folder_.back() != '/' || folder_.find('\\') != std::string::npos ||
        folder_.find("//") != std::string::npos)
        return ResolvePathCase(path);
    // Once the folder is read, a name that no entry spells in any case resolves to itself
    // whether or not it exists by now: a damaged list's thousands of such names then cost
    // no look-up each.
    if (listed_ && readable_ &&
        std::none_of(names_.begin(), names_.end(), [&](const std::string& entry) {
            return entry.size() == name.size() && platform::EqualsNoCase(entry, name);
        }))
        return path;
    if (platform::PathExists(path))
        return path;
    if (!listed_) {
        listed_ = true;
        if (DIR* dir = ::opendir(folder_.c_str())) {
            readable_ = true;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view entry_name(entry->d_name);
                if (entry_name != "." && entry_name != "..")
                    names_.emplace_back(entry_name);
            }
            ::closedir(dir);
        }
    }
    if (!readable_)
        return ResolvePathCase(path);
    std::string best;
    for (const std::string& entry : names_)
        if (BetterMatchNoCase(entry, name, best, folder_))
            best = entry;
    return best.empty() ? path : folder_ + best;
}
