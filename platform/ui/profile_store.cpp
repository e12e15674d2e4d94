/*
 * Keeps an ini file in memory as a map of sections and writes it back whole on each change. The
 * constructor reads the file once and unescapes it; Get answers from memory alone, and Set changes
 * the map and calls Write. Comment lines are skipped on reading and therefore do not survive the
 * next write.
 */
#include "platform/ui/profile_store.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Keys and values may hold any byte but line ends; these are escaped.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The backslash itself is doubled so that a stored backslash followed by the letter n is
        // not read back as a line end.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept; an escaped character
        // other than n or r stands for itself.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

IniProfile::IniProfile(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        // Carriage returns inside stored text are escaped, so a raw one here belongs to a CRLF
        // line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Unescape(line.substr(1, line.size() - 2));
            continue;
        }
        // The line splits at its first '=', so `a=b=c` gives key `a` and value `b=c`. A key that
        // occurs twice in a section keeps its last value.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        sections_[section][Unescape(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
    }
}

std::optional<std::string> IniProfile::Get(const std::string& section,
                                           const std::string& key) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

bool IniProfile::Set(const std::string& section, const std::string& key,
                     const std::string& value) {
    // Memory changes before the write, so after a failed write Get returns the new value and the
    // next Set tries to save it as well.
    sections_[section][key] = value;
    return Write();
}

bool IniProfile::Write() const {
    std::error_code ec;
    std::filesystem::path target(path_);
    // The error code is not checked here: if the directory is missing, opening the temporary file
    // below fails.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::ostringstream text;
    for (const auto& [section, keys] : sections_) {
        text << '[' << Escape(section) << "]\n";
        for (const auto& [key, value] : keys) text << Escape(key) << '=' << Escape(value) << '\n';
        text << '\n';
    }
    // The temporary file lies beside the target so that the rename stays within one file system
    // and replaces the old file in one step. The process id keeps two programs from writing the
    // same temporary file.
    std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text.str();
        // Flushing forces buffered data out, so a write error such as a full disk shows in the
        // check below; the enclosing block closes the file before the rename.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    std::filesystem::rename(tmp, target, ec);
    if (ec) std::remove(tmp.c_str());
    return !ec;
}

}  // namespace platform
