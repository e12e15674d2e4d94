/*
 * Keeps an ini file in memory as sections of key and value entries and writes it back whole after
 * a change. Values stay in their stored text form: getters decode on each read, and writers encode
 * before calling Put. Put and the delete methods end in Changed, which saves unless auto-save is
 * off. Only the default-folder override is shared between profiles, and a mutex guards it; a
 * profile's own entries have no lock.
 */
#include "platform/base/profile.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/file.h"
#include "platform/base/text.h"

namespace platform {

namespace {

std::mutex& FolderLock() {
    static std::mutex lock;
    return lock;
}

// Empty means no override; hold FolderLock while using the returned reference.
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

// Strings are stored between quotes with \\, \n, \r and \" escaped, so any bytes
// survive the line-based file; ints are plain decimal and binary is "hex:" + digits.
std::string EscapeString(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Undoes EscapeString. A value without surrounding quotes comes back as it stands, so GetString on
// a number written by WriteInt gives its digits.
std::string UnescapeString(const std::string& stored) {
    if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"')
        return stored;
    std::string out;
    for (size_t i = 1; i + 1 < stored.size(); ++i) {
        char c = stored[i];
        // The bound keeps the escaped character before the closing quote, so a lone backslash just
        // inside that quote is copied as is.
        if (c == '\\' && i + 2 < stored.size()) {
            char n = stored[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Profile::Profile(const std::string& program, const std::string& folder) {
    path_ = WithTrailingSlash(folder.empty() ? DefaultFolder() : folder) + program + ".ini";
    Reload();
}

Profile Profile::AtPath(const std::string& path) {
    Profile p;
    p.path_ = path;
    p.Reload();
    return p;
}

std::string Profile::DefaultFolder() {
    {
        std::lock_guard<std::mutex> guard(FolderLock());
        if (!FolderOverride().empty())
            return WithTrailingSlash(FolderOverride());
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path is accepted here; a relative or empty value falls through to HOME, and
    // without HOME to the current folder.
    if (config && *config == '/')
        return WithTrailingSlash(config) + "Kestra/";
    const char* home = std::getenv("HOME");
    return WithTrailingSlash(home && *home ? home : ".") + ".config/Kestra/";
}

void Profile::SetDefaultFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(FolderLock());
    FolderOverride() = folder;
}

// Goes on to later sections of the same name when the first lacks the key. The pointer leads into
// sections_, so a write, delete or Reload can leave it dangling.
const Profile::Entry* Profile::Find(const std::string& section, const std::string& key) const {
    for (const auto& s : sections_) {
        if (!EqualsNoCase(s.name, section))
            continue;
        for (const auto& e : s.entries)
            if (EqualsNoCase(e.key, key))
                return &e;
    }
    return nullptr;
}

int Profile::GetInt(const std::string& section, const std::string& key, int fallback) const {
    const Entry* e = Find(section, key);
    if (!e || e->value.empty())
        return fallback;
    char* end = nullptr;
    long long v = std::strtoll(e->value.c_str(), &end, 10);
    // Text without leading digits or with anything after them gives the fallback, so a quoted
    // string or hex value does not read as a number.
    if (end == e->value.c_str() || *end != '\0')
        return fallback;
    // Stored DWORDs read back as the int they were written from.
    return static_cast<int>(static_cast<uint32_t>(v));
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& fallback) const {
    const Entry* e = Find(section, key);
    return e ? UnescapeString(e->value) : fallback;
}

bool Profile::GetBinary(const std::string& section, const std::string& key,
                        std::vector<uint8_t>& out) const {
    const Entry* e = Find(section, key);
    // The prefix test comes first, so the size is at least 4 when 4 is taken from it. "hex:" alone
    // passes and gives an empty vector.
    if (!e || e->value.rfind("hex:", 0) != 0 || (e->value.size() - 4) % 2 != 0)
        return false;
    std::vector<uint8_t> bytes;
    for (size_t i = 4; i < e->value.size(); i += 2) {
        char* end = nullptr;
        // A two-character copy makes strtoul stop after one byte: "hex:0AFF" gives 10, then 255.
        std::string pair = e->value.substr(i, 2);
        unsigned long b = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0')
            return false;
        bytes.push_back(static_cast<uint8_t>(b));
    }
    out = std::move(bytes);
    return true;
}

bool Profile::HasKey(const std::string& section, const std::string& key) const {
    return Find(section, key) != nullptr;
}

std::vector<std::string> Profile::GetKeys(const std::string& section) const {
    std::vector<std::string> keys;
    for (const auto& s : sections_)
        if (EqualsNoCase(s.name, section))
            for (const auto& e : s.entries)
                keys.push_back(e.key);
    return keys;
}

// Takes text already in stored form. An existing key keeps its place and spelling, a new one goes
// last. The change stays in memory even when the save fails and the result is false.
bool Profile::Put(const std::string& section, const std::string& key, std::string stored) {
    Section* target = nullptr;
    for (auto& s : sections_)
        if (EqualsNoCase(s.name, section))
            target = &s;
    if (!target) {
        sections_.push_back({section, {}});
        target = &sections_.back();
    }
    for (auto& e : target->entries)
        if (EqualsNoCase(e.key, key)) {
            e.value = std::move(stored);
            return Changed();
        }
    target->entries.push_back({key, std::move(stored)});
    return Changed();
}

bool Profile::Changed() {
    return auto_save_ ? Save() : true;
}

bool Profile::WriteInt(const std::string& section, const std::string& key, int value) {
    return Put(section, key, std::to_string(value));
}

bool Profile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    return Put(section, key, EscapeString(value));
}

bool Profile::WriteBinary(const std::string& section, const std::string& key,
                          const std::vector<uint8_t>& value) {
    static const char* digits = "0123456789ABCDEF";
    std::string stored = "hex:";
    for (uint8_t b : value) {
        // High half first, as GetBinary reads it: 175 becomes "AF".
        stored += digits[b >> 4];
        stored += digits[b & 15];
    }
    return Put(section, key, std::move(stored));
}

bool Profile::DeleteKey(const std::string& section, const std::string& key) {
    for (auto& s : sections_) {
        if (!EqualsNoCase(s.name, section))
            continue;
        for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
            if (EqualsNoCase(it->key, key)) {
                // Erasing invalidates the iterator, so the loop is left at once. False can mean
                // either no such key or a failed save.
                s.entries.erase(it);
                return Changed();
            }
    }
    return false;
}

bool Profile::DeleteSection(const std::string& section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (EqualsNoCase(it->name, section)) {
            sections_.erase(it);
            return Changed();
        }
    return false;
}

bool Profile::Save() const {
    size_t slash = path_.find_last_of('/');
    // A bare file name means the current folder; a file directly under the root leaves folder
    // empty, with nothing to create.
    std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
    if (!folder.empty() && !CreateDirectories(folder))
        return false;
    std::string text;
    for (const auto& s : sections_) {
        text += "[" + s.name + "]\n";
        for (const auto& e : s.entries)
            text += e.key + "=" + e.value + "\n";
        text += "\n";
    }
    try {
        ReplaceFileContents(path_, text, false);
    } catch (const FileException&) {
        return false;
    }
    return true;
}

void Profile::Reload() {
    // Unsaved changes are dropped here, even when the file cannot be opened.
    sections_.clear();
    StdioFile in;
    if (!in.Open(path_, open_flags::kRead | open_flags::kText))
        return;
    std::string line;
    Section* current = nullptr;
    try {
        while (in.ReadString(line)) {
            std::string t = Trim(line);
            // Comment lines are not kept in memory, so the next Save writes the file without them.
            if (t.empty() || t[0] == ';' || t[0] == '#')
                continue;
            if (t.front() == '[' && t.back() == ']') {
                sections_.push_back({t.substr(1, t.size() - 2), {}});
                // Taken anew after each push_back, since growth may move the earlier sections.
                current = &sections_.back();
                continue;
            }
            // The first '=' ends the key, so later ones belong to the value. Spaces around it are
            // trimmed, while those inside a string's quotes survive.
            size_t eq = t.find('=');
            if (!current || eq == std::string::npos)
                continue;
            current->entries.push_back({TrimRight(t.substr(0, eq)), TrimLeft(t.substr(eq + 1))});
        }
    } catch (const FileException&) {
        // An unreadable profile counts as what was read so far.
    }
}

}  // namespace platform
