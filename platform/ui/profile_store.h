// The profile of one program: sections of keys in an ini file, written atomically at
// every change so that a crash never leaves half a file. Stands in for the registry
// until the platform base offers its own profile.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

class IniProfile {
public:
    // Reads `path` when it exists; a missing file is an empty profile.
    explicit IniProfile(std::string path);

    const std::string& path() const { return path_; }
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Stores and writes the file; false when the file could not be written.
    bool Set(const std::string& section, const std::string& key, const std::string& value);

private:
    bool Write() const;
    std::string path_;
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace platform
