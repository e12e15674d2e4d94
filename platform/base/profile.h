// The program profile (the registry stand-in): sections of keys holding ints, strings or
// bytes, kept in an ini file per program under $XDG_CONFIG_HOME/Kestra/ (or
// ~/.config/Kestra/). Every write saves the whole file atomically (a temporary file in
// the same folder, then a rename), so a crash never leaves half a profile. Section and
// key names compare without regard to ASCII case; a section name may hold backslashes.
// Failures to save are not reported, as the programs never reported registry errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Profile {
public:
    // The profile of a program ("Scene Weaver" → <folder>/Scene Weaver.ini) in the
    // default folder, or in folder when given.
    explicit Profile(const std::string& program, const std::string& folder = {});
    // A profile at an explicit ini path (the private-profile files beside a program).
    static Profile AtPath(const std::string& path);

    // $XDG_CONFIG_HOME/Kestra/ or ~/.config/Kestra/, or what SetDefaultFolder installed.
    static std::string DefaultFolder();
    // Overrides the default folder (tests); empty restores the environment's.
    static void SetDefaultFolder(const std::string& folder);

    const std::string& path() const { return path_; }

    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback = {}) const;
    // False (and out untouched) when the key is missing or not binary.
    bool GetBinary(const std::string& section, const std::string& key,
                   std::vector<uint8_t>& out) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    // Keys of a section in file order.
    std::vector<std::string> GetKeys(const std::string& section) const;

    // Each returns whether the file was saved.
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteBinary(const std::string& section, const std::string& key,
                     const std::vector<uint8_t>& value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);

    // With auto-save off, writes stay in memory until Save.
    void SetAutoSave(bool on) { auto_save_ = on; }
    bool Save() const;
    // Re-reads the file (a missing file is an empty profile).
    void Reload();

private:
    struct Entry {
        std::string key;
        std::string value;  // stored form: decimal, "hex:..." or an escaped string
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    Profile() = default;
    const Entry* Find(const std::string& section, const std::string& key) const;
    bool Put(const std::string& section, const std::string& key, std::string stored);
    bool Changed();

    std::string path_;
    std::vector<Section> sections_;
    bool auto_save_ = true;
};

}  // namespace platform
