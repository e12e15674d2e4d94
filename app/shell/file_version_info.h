// The version block of a program file: the fixed version record, the first language and
// code page of its translation table and its string values. The block is embedded in the
// program at build time (section "sw_version" of the ELF file, written by
// version_block.cpp.in) and read from the file as any other reader would.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The fixed version record (52 bytes, thirteen 32-bit values).
struct VersionFixedInfo {
    std::uint32_t signature = 0, structVersion = 0;
    std::uint32_t fileVersionMS = 0, fileVersionLS = 0;
    std::uint32_t productVersionMS = 0, productVersionLS = 0;
    std::uint32_t flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0;
    std::uint32_t dateMS = 0, dateLS = 0;
};

inline constexpr std::uint32_t kVersionSignature = 0xFEEF04BD;
inline constexpr char kVersionSectionName[] = "sw_version";
// A block is never larger than this; a bigger section is not a version block.
inline constexpr std::size_t kMaxVersionBlock = 64 * 1024;

// Reads `size` bytes at `offset` of a file into `out`; false when the file is shorter.
using ByteReader = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;
// The contents of the ELF section `name` through `read`, or none when the file is no
// 64-bit little-endian ELF file, has no such section or the section is too large.
std::optional<std::string> FindElfSection(const ByteReader& read, const std::string& name,
                                          std::size_t maxSize = kMaxVersionBlock);

class CFileVersionInfo {
public:
    // Discards any earlier block and reads the block of the program file `path`; false
    // when the file has none, or it lacks the fixed record or the translation.
    bool Open(const std::string& path);
    // The same on a block's bytes (as the section holds them).
    bool OpenBlock(const std::string& path, const std::string& block);

    // The string value of key `index` (0 "CompanyName" ... 11 "SpecialBuild") in the
    // block's language and code page; "" for an index above 11, no block or no value.
    std::string GetString(int index) const;
    // "%d.%d.%d.%d" of the product version, most significant part first; "" without a
    // block.
    std::string GetProductVersionText() const;

    bool HasBlock() const { return !m_block.empty(); }
    const std::string& GetPath() const { return m_path; }
    const VersionFixedInfo& GetFixedInfo() const { return m_fixed; }
    std::uint16_t GetLanguage() const { return m_translation[0]; }
    std::uint16_t GetCodePage() const { return m_translation[1]; }

    static const char* KeyName(int index);

private:
    void Reset();
    // The value stored under "\StringFileInfo\<lang><codepage>\<key>".
    std::optional<std::string> QueryValue(const std::string& subBlock) const;

    std::string m_path;
    std::string m_block;
    std::uint16_t m_translation[2] = {0, 0};
    VersionFixedInfo m_fixed;
    std::vector<std::pair<std::string, std::string>> m_values;
};

// The running program's own file.
std::string CurrentProgramFile();
