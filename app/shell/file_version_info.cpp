/*
 * Finds a named section in an ELF file and parses the version block it holds. Open wraps the file
 * in a ByteReader, lets FindElfSection fetch the section and hands its bytes to OpenBlock, which
 * parses into local variables and fills the object only when every check has passed. Both begin
 * with Reset, so a failure leaves no block behind. The getters answer from the stored copies
 * without going back to the file.
 */
#include "app/shell/file_version_info.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

// A block starts with these 8 bytes and a 4-byte length; the fixed record, the translation table
// and the string values follow.
constexpr char kMagic[8] = {'S', 'W', 'V', 'E', 'R', 'B', 'L', 'K'};
constexpr std::size_t kFixedSize = 52;

constexpr const char* kKeys[12] = {"CompanyName",     "FileDescription", "FileVersion",
                                   "InternalName",    "LegalCopyRight",  "OriginalFileName",
                                   "ProductName",     "ProductVersion",  "Comments",
                                   "LegalTrademarks", "PrivateBuild",    "SpecialBuild"};

// Builds an unsigned number from little-endian bytes, highest byte first: the bytes 34 12 give
// 0x12, then 0x1234. It checks no bounds, so the caller must make sure that `bytes` bytes exist at
// `at`.
std::uint64_t Le(const std::string& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + size_t(i)]);
    return v;
}

}  // namespace

// Works in three reads: the 64-byte file header, the section header table, and the section that
// holds the names. Only then can the sections be compared by name and the wanted one be read.
std::optional<std::string> FindElfSection(const ByteReader& read, const std::string& name,
                                          std::size_t maxSize) {
    std::string header;
    if (!read(0, 64, header) || header.size() < 64 ||
        header.compare(0, 4,
                       "\x7f"
                       "ELF") != 0 ||
        header[4] != 2 /* 64-bit */ || header[5] != 1 /* little-endian */)
        return std::nullopt;
    const std::uint64_t shoff = Le(header, 0x28, 8);
    const std::uint64_t shentsize = Le(header, 0x3A, 2);
    const std::uint64_t shnum = Le(header, 0x3C, 2);
    const std::uint64_t shstrndx = Le(header, 0x3E, 2);
    // Nothing read from the file is trusted: every count, size and offset is checked
    // before it is used.
    if (shentsize < 64 || shnum == 0 || shnum > 4096 || shstrndx >= shnum)
        return std::nullopt;
    std::string table;
    // The product is at most 4096 * 65535 and cannot overflow; the first test keeps the table's
    // end from wrapping past 64 bits.
    if (shoff > UINT64_MAX - shnum * shentsize || !read(shoff, size_t(shnum * shentsize), table) ||
        table.size() != shnum * shentsize)
        return std::nullopt;
    auto sectionAt = [&](std::uint64_t i, std::uint64_t& offset, std::uint64_t& size,
                         std::uint64_t& nameAt) {
        // A 64-bit section header holds the name's offset at byte 0, the file offset at 0x18 and
        // the size at 0x20.
        const std::size_t at = size_t(i * shentsize);
        nameAt = Le(table, at, 4);
        offset = Le(table, at + 0x18, 8);
        size = Le(table, at + 0x20, 8);
    };
    std::uint64_t strOffset = 0, strSize = 0, unused = 0;
    sectionAt(shstrndx, strOffset, strSize, unused);
    constexpr std::uint64_t kMaxNames = 1 << 20;
    std::string names;
    if (strSize == 0 || strSize > kMaxNames || !read(strOffset, size_t(strSize), names) ||
        names.size() != strSize)
        return std::nullopt;
    for (std::uint64_t i = 0; i < shnum; ++i) {
        std::uint64_t offset = 0, size = 0, nameAt = 0;
        sectionAt(i, offset, size, nameAt);
        if (nameAt >= names.size())
            continue;
        // Names end with a zero byte; one that runs to the end of the table without it is skipped.
        const std::size_t end = names.find('\0', size_t(nameAt));
        if (end == std::string::npos || names.compare(size_t(nameAt), end - nameAt, name) != 0 ||
            end - nameAt != name.size())
            continue;
        std::string out;
        // The first section of this name decides: if it is too large or unreadable, no later one
        // is tried. The size is tested before the read, so that no oversized buffer is requested.
        if (size > maxSize || !read(offset, size_t(size), out) || out.size() != size)
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

void CFileVersionInfo::Reset() {
    m_path.clear();
    m_block.clear();
    m_translation[0] = m_translation[1] = 0;
    m_fixed = {};
    m_values.clear();
}

bool CFileVersionInfo::Open(const std::string& path) {
    Reset();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const ByteReader read = [&file](std::uint64_t offset, std::size_t size, std::string& out) {
        out.assign(size, '\0');
        // A read that ran past the end leaves the stream in a failed state, in which seekg would
        // fail too; clearing it makes each read independent of the one before.
        file.clear();
        file.seekg(std::streamoff(offset));
        if (!file || offset > std::uint64_t(std::numeric_limits<std::streamoff>::max()))
            return false;
        file.read(out.data(), std::streamsize(size));
        out.resize(size_t(file.gcount()));
        return out.size() == size;
    };
    const std::optional<std::string> block = FindElfSection(read, kVersionSectionName);
    return block && OpenBlock(path, *block);
}

bool CFileVersionInfo::OpenBlock(const std::string& path, const std::string& block) {
    Reset();
    constexpr std::size_t kHead = sizeof kMagic + 4;
    if (block.size() < kHead || block.size() > kMaxVersionBlock ||
        std::memcmp(block.data(), kMagic, sizeof kMagic) != 0)
        return false;
    // The declared length includes the 12-byte head. Section bytes beyond it are cut off, so they
    // are not parsed as values.
    const std::uint64_t declared = Le(block, 8, 4);
    if (declared < kHead || declared > block.size())
        return false;
    const std::string data = block.substr(0, size_t(declared));
    // The fixed record.
    if (data.size() < kHead + kFixedSize)
        return false;
    std::uint32_t fixed[13];
    for (int i = 0; i < 13; ++i)
        fixed[i] = std::uint32_t(Le(data, kHead + 4 * size_t(i), 4));
    if (fixed[0] != kVersionSignature)
        return false;
    VersionFixedInfo info;
    // The copy relies on VersionFixedInfo holding thirteen 32-bit fields in the record's order;
    // adding or moving a field breaks it.
    std::memcpy(&info, fixed, sizeof fixed);
    // The translation table: a count, then language and code page pairs.
    std::size_t at = kHead + kFixedSize;
    if (data.size() < at + 2)
        return false;
    const std::uint64_t pairs = Le(data, at, 2);
    at += 2;
    if (pairs == 0 || data.size() < at + 4 * pairs)
        return false;
    // Only the first pair is kept, but the whole table must be present because the values start
    // behind it: two pairs move `at` by 8.
    const std::uint16_t language = std::uint16_t(Le(data, at, 2));
    const std::uint16_t codePage = std::uint16_t(Le(data, at + 2, 2));
    at += size_t(4 * pairs);
    // The values: "sub-block\0value\0" pairs up to the end (or an empty sub-block name).
    std::vector<std::pair<std::string, std::string>> values;
    while (at < data.size()) {
        const std::size_t keyEnd = data.find('\0', at);
        if (keyEnd == std::string::npos || keyEnd == at)
            break;
        // A name without a complete value ends the list; the pairs read before it are kept.
        const std::size_t valueEnd = data.find('\0', keyEnd + 1);
        if (valueEnd == std::string::npos)
            break;
        values.emplace_back(data.substr(at, keyEnd - at),
                            data.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        at = valueEnd + 1;
    }
    m_path = path;
    m_block = data;
    m_fixed = info;
    m_translation[0] = language;
    m_translation[1] = codePage;
    m_values = std::move(values);
    return true;
}

const char* CFileVersionInfo::KeyName(int index) {
    return index >= 0 && index < 12 ? kKeys[index] : nullptr;
}

std::optional<std::string> CFileVersionInfo::QueryValue(const std::string& subBlock) const {
    // The comparison is exact, so the case of the hexadecimal digits and of the key name matters.
    for (const auto& [key, value] : m_values)
        if (key == subBlock)
            return value;
    return std::nullopt;
}

std::string CFileVersionInfo::GetString(int index) const {
    const char* key = KeyName(index);
    if (!key || m_block.empty())
        return {};
    char subBlock[96];
    // The digits come out in lower case: language 0x0409 and code page 0x04B0 give "040904b0".
    std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\%s", m_translation[0],
                  m_translation[1], key);
    return QueryValue(subBlock).value_or(std::string());
}

std::string CFileVersionInfo::GetProductVersionText() const {
    if (m_block.empty())
        return {};
    char text[64];
    // Each 32-bit half packs two 16-bit parts: a productVersionMS of 0x00020005 prints as "2.5".
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", m_fixed.productVersionMS >> 16,
                  m_fixed.productVersionMS & 0xFFFF, m_fixed.productVersionLS >> 16,
                  m_fixed.productVersionLS & 0xFFFF);
    return text;
}

std::string CurrentProgramFile() {
    char buffer[PATH_MAX];
    // readlink writes no closing zero, so the string is built from the returned length; a failure
    // gives "".
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}
