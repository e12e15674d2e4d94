// The language file: pairs of bracketed entries, an English text followed by its
// translation, one entry a line with CR LF. An index of hashed file offsets is built
// once; translations are read from the file on demand, so the file is never held in
// memory. Not thread-safe: lookups move the file position. The file is CP932; texts in and
// out are UTF-8, escaped and unescaped as UTF-8 so that a CP932 trail byte that looks like
// a backslash never starts an escape.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CLanguageFile {
public:
    CLanguageFile();
    virtual ~CLanguageFile();
    CLanguageFile(const CLanguageFile&) = delete;
    CLanguageFile& operator=(const CLanguageFile&) = delete;

    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetPath() const { return m_path; }
    // Opens the file, builds the index and reopens it for lookups; TRUE when loaded.
    // A missing file fails silently (ReportMissingFile may report it); an index that
    // overflows or a failed reopen shows its message.
    bool Load();
    bool IsLoaded() const { return m_loaded; }

    // The translation of `text` (UTF-8), or `text` itself when the file holds none.
    std::string Translate(const std::string& text);

    static int LargestPrimeNotAbove(int n);
    int Hash(const std::string& text) const;
    static std::string EscapeText(const std::string& text);
    static std::string UnescapeEntry(const std::string& line);

    static constexpr int kCapacity = 20000;
    static constexpr int kEntryBuffer = 2048;
    static constexpr int kMaxLine = 1023;

protected:
    // Called when the file cannot be opened at all; SceneWeaver's reader says nothing
    // here (its application reports it), Lensfit's reports it.
    virtual void ReportMissingFile() {}

private:
    enum class Scan { Entry, TooLong, End };
    bool BuildIndex();
    Scan ReadEntry(std::string& text);
    int Probe(int h, int k) const;
    bool Find(const std::string& escaped);
    bool ReadLine(std::string& line);

    std::FILE* m_lookupFile = nullptr;
    std::FILE* m_scanFile = nullptr;
    int m_tableSize = 0;
    bool m_loaded = false;
    std::string m_path;
    int m_capacity = kCapacity;
    int m_entryNumber = 0;
    long m_bytesRead = 0;
    long m_entryOffset = 0;
    int m_largestSlot = 0;
    std::vector<std::int32_t> m_offsets;   // -1: empty slot
    std::vector<std::uint16_t> m_lengths;  // length of the slot's entry text
};

// The text passed through `file` when it is loaded; replaces `text` and returns it.
std::string& TranslateText(CLanguageFile& file, std::string& text);
