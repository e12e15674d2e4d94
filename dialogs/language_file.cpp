/*
 * Translates texts through a file of bracketed entries that come in pairs, the source text
 * followed by its translation. Load scans the file once and builds a hash table with the offset
 * and length of each source entry, then keeps the file open for lookups. Translate escapes and
 * encodes a text, Find seeks to the matching line, and the next line read from that same file
 * position is the translation. Until Load succeeds, texts come back unchanged.
 */
#include "dialogs/language_file.h"

#include "platform/base/prompt.h"
#include "platform/base/text.h"

namespace {

void ShowPlain(const std::string& text) {
    platform::ShowMessage(text);
}

}  // namespace

CLanguageFile::CLanguageFile() = default;

CLanguageFile::~CLanguageFile() {
    if (m_lookupFile)
        std::fclose(m_lookupFile);
    if (m_scanFile)
        std::fclose(m_scanFile);
}

// Tries n, n-1 and so on until no divisor is found: for 10 it rejects 10, 9 and 8 and returns 7.
// Divisors can start at n/2 for each m because a prime above n/2 exists for larger n, so the
// search ends before m could be its own divisor.
int CLanguageFile::LargestPrimeNotAbove(int n) {
    for (int m = n; m >= 2; --m) {
        bool divisible = false;
        for (int d = n / 2; d >= 2; --d)
            if (m % d == 0) {
                divisible = true;
                break;
            }
        if (!divisible)
            return m;
    }
    return 2;
}

int CLanguageFile::Hash(const std::string& text) const {
    long long h = 0;
    for (char ch : text) {
        // Bytes from 0x80 up count as negative, so the remainder can be negative too and the table
        // size is added to bring it into range. With size 101, byte 0xE8 is -24 and gives 77.
        int c = static_cast<signed char>(ch);
        h = ((h * 96 + c) % m_tableSize + m_tableSize) % m_tableSize;
    }
    return int(h);
}

// Open addressing with a step that depends on the hash; the prime table size lets the step reach
// every slot. With size 7 and h 3 the step is 4, and k = 1, 2, 3 gives slots 3, 4, 1.
int CLanguageFile::Probe(int h, int k) const {
    if (k == 1)
        return h;
    long long s = h == 0 ? 1 : m_tableSize - h;
    return int((h + k * s) % m_tableSize);
}

std::string CLanguageFile::EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string CLanguageFile::UnescapeEntry(const std::string& line) {
    std::string s = line;
    // The line is stripped from the outside in: the "]" can only be seen once the line end behind
    // it is gone.
    if (!s.empty() && s.front() == '[')
        s.erase(0, 1);
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    if (!s.empty() && s.back() == ']')
        s.pop_back();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char e = s[i + 1];
            char r = 0;
            switch (e) {
                case 'r':
                    r = '\r';
                    break;
                case 'n':
                    r = '\n';
                    break;
                case 't':
                    r = '\t';
                    break;
                case '\'':
                    r = '\'';
                    break;
                case '"':
                    r = '"';
                    break;
                case '\\':
                    r = '\\';
                    break;
            }
            // An unknown escape keeps its backslash, as does a backslash at the very end. Skipping
            // the escaped character stops the second half of a double backslash from starting
            // another escape.
            if (r) {
                out += r;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

CLanguageFile::Scan CLanguageFile::ReadEntry(std::string& text) {
    text.clear();
    int c;
    do {
        c = std::fgetc(m_scanFile);
        if (c == EOF)
            return Scan::End;
        ++m_bytesRead;
    } while (c != '[');
    bool closed = false;
    bool too_long = false;
    size_t length = 0;  // bytes appended, kept counting past the buffer
    for (;;) {
        c = std::fgetc(m_scanFile);
        if (c == EOF)
            return Scan::End;
        ++m_bytesRead;
        // Only a "]" with a line end somewhere after it closes the entry, so "[a]b]" is read as
        // "a]b". An entry cut off by the end of the file is dropped.
        if (closed && (c == '\r' || c == '\n'))
            break;
        if (c == ']')
            closed = true;
        if (text.size() < size_t(kEntryBuffer) - 1)
            text += char(c);
        else
            too_long = true;
        ++length;
    }
    if (too_long) {
        m_entryOffset = m_bytesRead - long(length) + 1 - 3;
        return Scan::TooLong;
    }
    text.pop_back();  // the "]" (or whatever came last)
    // The 3 stands for "[", "]" and the line-end byte just read. For "[OK]" at the start of the
    // file, 5 bytes are read and 5 - 2 - 3 gives offset 0.
    m_entryOffset = m_bytesRead - long(text.size()) - 3;
    return Scan::Entry;
}

bool CLanguageFile::BuildIndex() {
    m_offsets.assign(size_t(m_capacity), -1);
    m_lengths.assign(size_t(m_capacity), 0);
    m_largestSlot = 0;
    m_entryNumber = 1;
    m_entryOffset = 0;
    m_bytesRead = 0;
    m_tableSize = LargestPrimeNotAbove(m_capacity);
    std::string text;
    for (;;) {
        Scan r = ReadEntry(text);
        if (r == Scan::End)
            return true;
        // An entry too long for the buffer can never be found; it still counts, so that
        // the pairs after it keep their order.
        if (r == Scan::Entry && (m_entryNumber % 2) == 1) {
            int h = Hash(text);
            int slot = -1;
            // One probe more than there are slots is needed: at k = m_tableSize the sequence
            // returns to h, and the last new slot comes at m_tableSize + 1.
            for (int k = 1; k <= m_tableSize + 1; ++k) {
                int p = Probe(h, k);
                if (m_offsets[size_t(p)] == -1) {
                    slot = p;
                    break;
                }
            }
            if (slot < 0)
                return false;  // the table is full
            m_offsets[size_t(slot)] = std::int32_t(m_entryOffset);
            m_lengths[size_t(slot)] = std::uint16_t(text.size());
            if (slot > m_largestSlot)
                m_largestSlot = slot;
        }
        ++m_entryNumber;
    }
}

bool CLanguageFile::Load() {
    m_loaded = false;
    if (m_lookupFile) {
        std::fclose(m_lookupFile);
        m_lookupFile = nullptr;
    }
    m_scanFile = std::fopen(m_path.c_str(), "rb");
    if (!m_scanFile) {
        ReportMissingFile();
        return false;
    }
    bool indexed = BuildIndex();
    std::fclose(m_scanFile);
    m_scanFile = nullptr;
    if (!indexed) {
        ShowPlain("Language File has some errors.\n\n- " + m_path + " -");
        return false;
    }
    m_lookupFile = std::fopen(m_path.c_str(), "rb");
    if (!m_lookupFile) {
        ShowPlain("Language File open error.\n\n- " + m_path + " -");
        return false;
    }
    // Set only after both the index and the lookup file are ready, as Translate relies on this
    // flag alone.
    m_loaded = true;
    return true;
}

bool CLanguageFile::ReadLine(std::string& line) {
    char buf[kMaxLine + 1];
    if (!std::fgets(buf, sizeof buf, m_lookupFile))
        return false;
    line = buf;
    return true;
}

bool CLanguageFile::Find(const std::string& escaped) {
    int h = Hash(escaped);
    // The hash and length only narrow the search; the line itself decides. It must end in CR LF,
    // and a match leaves the file positioned at the translation.
    const std::string wanted = "[" + escaped + "]\r\n";
    for (int k = 1;; ++k) {
        // Ends the search when no free slot does; in a full table the loop would otherwise not
        // stop.
        if (k > m_largestSlot + 1)
            return false;
        int slot = Probe(h, k);
        // Slots are never freed after the index is built, so an empty one proves the text is
        // absent. Of two equal entries, the one earlier in the file is found.
        if (m_offsets[size_t(slot)] == -1)
            return false;
        if (m_lengths[size_t(slot)] == escaped.size()) {
            std::string line;
            if (std::fseek(m_lookupFile, m_offsets[size_t(slot)], SEEK_SET) == 0 &&
                ReadLine(line) && line == wanted)
                return true;
        }
    }
}

std::string CLanguageFile::Translate(const std::string& text) {
    if (!m_loaded)
        return text;
    // Escaped as UTF-8, where no byte of a multibyte character is a backslash or a quote,
    // then looked up as the file's CP932 bytes; a text CP932 cannot hold has no entry.
    std::string e;
    if (!platform::TryEncodeCodePage(EscapeText(text), e))
        return text;
    if (!Find(e)) {
        auto replace_all = [](std::string s, const std::string& from, const std::string& to) {
            for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
                s.replace(p, from.size(), to);
            return s;
        };
        // Files may hold quotes unescaped, so a miss is retried with plain single quotes, then
        // with plain double quotes as well.
        e = replace_all(e, "\\'", "'");
        if (!Find(e)) {
            e = replace_all(e, "\\\"", "\"");
            if (!Find(e))
                return text;
        }
    }
    std::string line;
    if (!ReadLine(line))
        return text;
    // Decoding comes before unescaping because the second byte of a CP932 character can be 0x5C,
    // which would be taken for a backslash.
    return UnescapeEntry(platform::CodePageToUtf8(line));
}

std::string& TranslateText(CLanguageFile& file, std::string& text) {
    text = file.Translate(text);
    return text;
}
