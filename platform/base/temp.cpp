#include "platform/base/temp.h"

#include "platform/base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/base/text.h"

namespace platform {

namespace {

bool IsPrivateFolder(const char* path) {
    struct stat st {};
    return path && *path == '/' && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string MakeFolder(const std::string& parent, const std::string& prefix) {
    std::string templ = parent + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        return {};
    return WithTrailingSlash(buf.data());
}

// The fallback folder GetTempPath made, removed with what is left in it when the process
// that made it ends (a forked child leaves it to its parent).
struct FallbackFolder {
    std::string path;
    pid_t owner = 0;
};

FallbackFolder& Fallback() {
    static FallbackFolder folder;
    return folder;
}

void RemoveFallbackFolder() {
    const FallbackFolder& f = Fallback();
    if (!f.path.empty() && f.owner == ::getpid())
        DeleteFolderTree(f.path);
}

}  // namespace

std::string GetTempPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime))
        return WithTrailingSlash(runtime);
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::string& fallback = Fallback().path;
    if (fallback.empty() || !IsPrivateFolder(fallback.substr(0, fallback.size() - 1).c_str())) {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = WithTrailingSlash(tmp && *tmp == '/' ? tmp : "/tmp");
        std::string made = MakeFolder(base, "kestra-");
        if (made.empty())
            return made;
        static std::once_flag once;
        std::call_once(once, [] { std::atexit(RemoveFallbackFolder); });
        fallback = made;
        Fallback().owner = ::getpid();
    }
    return fallback;
}

std::string MakeTempFolder(const std::string& prefix, const std::string& parent) {
    std::string base = parent.empty() ? GetTempPath() : WithTrailingSlash(parent);
    if (base.empty())
        return {};
    return MakeFolder(base, prefix);
}

namespace {

// Removes one entry of a tree being deleted, `type` its type as the folder listing gave it
// (DT_UNKNOWN where the file system gives none): the listing's type spares each entry the
// look-ups a path alone needs, which cost a model folder's save more than its writes. The
// root (by device and inode, `root`) is never entered nor removed, whatever leads to it: a
// symbolic link to it is kept, as the path-by-path check kept it.
bool DeleteTreeEntry(const std::string& path, unsigned char type, const struct stat& root) {
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_LNK) {
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && target.st_dev == root.st_dev &&
            target.st_ino == root.st_ino)
            return false;
    }
    if (type != DT_DIR)
        return ::unlink(path.c_str()) == 0;
    if (DIR* dir = ::opendir(path.c_str())) {
        struct stat st {};
        if (::fstat(::dirfd(dir), &st) == 0 && st.st_dev == root.st_dev &&
            st.st_ino == root.st_ino) {
            ::closedir(dir);
            return false;
        }
        std::vector<std::pair<std::string, unsigned char>> entries;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                entries.emplace_back(std::move(name), e->d_type);
        }
        ::closedir(dir);
        for (const auto& [name, entry_type] : entries)
            DeleteTreeEntry(path + "/" + name, entry_type, root);
    }
    return ::rmdir(path.c_str()) == 0;
}

}  // namespace

bool DeleteFolderTree(const std::string& path_in) {
    std::string path = path_in;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // "" is what a failed temporary-folder call returns: it must never mean "here". The
    // root, under any spelling, is never a tree to delete.
    struct stat root {};
    if (path.empty() || ::stat("/", &root) != 0 || IsSameFile(path, "/"))
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0;
    return DeleteTreeEntry(path, DT_DIR, root);
}

std::string GetTempFileName(const std::string& folder, const std::string& prefix, unsigned unique) {
    // The first three bytes of the prefix in the code page, never half a character.
    std::string base = WithTrailingSlash(folder) + CutToCodePageLength(prefix, 3);
    char hex[16];
    if (unique != 0) {
        std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFFu);
        return base + hex + ".tmp";
    }
    // Start from a varying number so that concurrent callers rarely collide; O_EXCL
    // settles any collision that remains.
    unsigned start = static_cast<unsigned>(::getpid()) & 0xFFFFu;
    for (unsigned i = 0; i < 0x10000u; ++i) {
        unsigned n = (start + i) & 0xFFFFu;
        if (n == 0)
            continue;
        std::snprintf(hex, sizeof hex, "%X", n);
        std::string name = base + hex + ".tmp";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

ScopedTempFolder::ScopedTempFolder(const std::string& prefix) : path_(MakeTempFolder(prefix)) {}

ScopedTempFolder::~ScopedTempFolder() {
    if (!path_.empty())
        DeleteFolderTree(path_);
}

}  // namespace platform
