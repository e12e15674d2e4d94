#include "platform/base/text.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text_file.h"

namespace platform {

namespace {

std::mutex& CodePageLock() {
    static std::mutex lock;
    return lock;
}

std::string& CodePageName() {
    static std::string name = "CP932";
    return name;
}

// U+FFFD in the Unicode forms we convert to, '?' in a code page.
std::string ReplacementFor(const char* name) {
    if (std::strcmp(name, "UTF-8") == 0)
        return "\xEF\xBF\xBD";
    if (std::strcmp(name, "UTF-16LE") == 0)
        return std::string("\xFD\xFF", 2);
    return "?";
}

// Width of one input unit, for skipping what cannot be converted.
size_t UnitOf(const char* name) {
    if (std::strncmp(name, "UTF-16", 6) == 0 || std::strncmp(name, "UCS-2", 5) == 0)
        return 2;
    if (std::strncmp(name, "UTF-32", 6) == 0 || std::strncmp(name, "UCS-4", 5) == 0)
        return 4;
    return 1;
}

// C locale object for the *_l functions and uselocale.
locale_t CLocale() {
    static locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

class CLocaleScope {
public:
    CLocaleScope() : old_(::uselocale(CLocale())) {}
    ~CLocaleScope() { ::uselocale(old_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t old_;
};

bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string U16ToBytes(std::u16string_view text) {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

std::u16string BytesToU16(const std::string& bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

}  // namespace

std::string SystemCodePage() {
    std::lock_guard<std::mutex> guard(CodePageLock());
    return CodePageName();
}

void SetSystemCodePage(const std::string& name) {
    std::lock_guard<std::mutex> guard(CodePageLock());
    CodePageName() = name;
}

std::string ConvertEncoding(std::string_view bytes, const char* from, const char* to) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(bytes);
    std::string replacement = ReplacementFor(to);
    size_t unit = UnitOf(from);
    bool utf8_source = std::strcmp(from, "UTF-8") == 0;
    std::string out;
    out.reserve(bytes.size() * 2);
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    std::vector<char> buf(4096);
    for (;;) {
        char* dst = buf.data();
        size_t dst_left = buf.size();
        size_t r = ::iconv(cd, in_left ? &in : nullptr, &in_left, &dst, &dst_left);
        out.append(buf.data(), dst - buf.data());
        if (r != static_cast<size_t>(-1)) {
            if (in_left == 0) {
                // Flush any shift state.
                dst = buf.data();
                dst_left = buf.size();
                ::iconv(cd, nullptr, nullptr, &dst, &dst_left);
                out.append(buf.data(), dst - buf.data());
                break;
            }
            continue;
        }
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a cut sequence at the end): replace one unit and go on.
        out += replacement;
        size_t skip = std::min(unit, in_left);
        in += skip;
        in_left -= skip;
        // One replacement for a whole UTF-8 sequence the target cannot hold.
        if (utf8_source)
            while (in_left && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --in_left;
            }
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (in_left == 0)
            break;
    }
    ::iconv_close(cd);
    return out;
}

namespace {

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

namespace {

// The UTF-8 of every character of a code page of one- and two-byte characters, taken from
// iconv itself once, so that decoding by the table gives iconv's very bytes without a call
// per line. Only code pages that iconv decodes character by character qualify: every byte
// is a character, a lead byte or invalid on its own, every lead byte with any second byte
// is a character of both bytes or invalid at the lead, and no character is held back or
// lost (no shift states, nothing longer than two bytes).
class CodePageTable {
public:
    // Null when the code page does not qualify or iconv does not know it.
    static std::unique_ptr<CodePageTable> Build(const std::string& name) {
        if (UnitOf(name.c_str()) != 1)
            return nullptr;
        iconv_t cd = ::iconv_open("UTF-8", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            return nullptr;
        std::unique_ptr<CodePageTable> table(new CodePageTable);
        bool ok = true;
        int leads = 0;
        for (int b = 0; b < 256 && ok; ++b) {
            const unsigned char in[1] = {static_cast<unsigned char>(b)};
            Entry& e = table->single_[b];
            switch (Probe(cd, in, 1, e)) {
                case Outcome::Character:
                    break;
                case Outcome::Incomplete:
                    table->lead_[b] = static_cast<int16_t>(leads++);
                    break;
                case Outcome::Invalid:
                    break;
                default:
                    ok = false;
            }
        }
        if (ok) {
            table->pairs_.resize(static_cast<size_t>(leads) * 256);
            for (int b = 0; b < 256 && ok; ++b) {
                if (table->lead_[b] < 0)
                    continue;
                for (int t = 0; t < 256 && ok; ++t) {
                    const unsigned char in[2] = {static_cast<unsigned char>(b),
                                                 static_cast<unsigned char>(t)};
                    const Outcome o = Probe(cd, in, 2, table->pairs_[Slot(table->lead_[b], t)]);
                    ok = o == Outcome::Character || o == Outcome::Invalid;
                }
            }
        }
        ::iconv_close(cd);
        return ok ? std::move(table) : nullptr;
    }

    // What ConvertEncoding makes of the bytes: each character's UTF-8, U+FFFD for a byte that
    // starts no character (the bytes after it read anew). The length first, so that the
    // text holds no more memory than it needs.
    std::string Decode(std::string_view bytes) const {
        size_t length = 0;
        Walk(bytes, [&](const Entry& e) { length += e.length; });
        // Each character is copied four bytes at a time, its length then kept.
        std::string out(length + 4, '\0');
        char* dst = out.data();
        Walk(bytes, [&](const Entry& e) {
            std::memcpy(dst, e.bytes, 4);
            dst += e.length;
        });
        out.resize(length);
        return out;
    }

private:
    struct Entry {
        char bytes[4] = {0, 0, 0, 0};
        uint8_t length = 0;  // 0: no character
    };
    enum class Outcome { Character, Incomplete, Invalid, Other };

    CodePageTable() { std::fill(std::begin(lead_), std::end(lead_), int16_t{-1}); }

    static size_t Slot(int lead, int trail) { return static_cast<size_t>(lead) * 256 + trail; }

    // f(entry) for each character of the bytes in turn, U+FFFD's for a byte that starts none.
    template <class F>
    void Walk(std::string_view bytes, F&& f) const {
        static const Entry kReplacement = {{'\xEF', '\xBF', '\xBD', 0}, 3};
        const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
        const size_t n = bytes.size();
        for (size_t i = 0; i < n;) {
            const unsigned char b = in[i];
            const Entry* e = &single_[b];
            size_t used = 1;
            if (lead_[b] >= 0 && i + 1 < n) {
                e = &pairs_[Slot(lead_[b], in[i + 1])];
                used = 2;
            }
            if (e->length == 0) {
                e = &kReplacement;
                used = 1;
            }
            f(*e);
            i += used;
        }
    }

    // One conversion of n bytes from the initial state: a character when all of them make
    // one to four bytes of UTF-8, incomplete or invalid as iconv says before taking any.
    static Outcome Probe(iconv_t cd, const unsigned char* bytes, size_t n, Entry& e) {
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char buf[16];
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        size_t inLeft = n;
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
        const int error = errno;
        const size_t made = sizeof buf - dstLeft;
        if (r == static_cast<size_t>(-1)) {
            if (inLeft != n || made != 0)
                return Outcome::Other;
            return error == EINVAL   ? Outcome::Incomplete
                   : error == EILSEQ ? Outcome::Invalid
                                     : Outcome::Other;
        }
        // The end of the text: a shift state would write here.
        char* flush = dst;
        ::iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        if (dst != flush || inLeft != 0 || made == 0 || made > 4)
            return Outcome::Other;
        std::memcpy(e.bytes, buf, made);
        e.length = static_cast<uint8_t>(made);
        return Outcome::Character;
    }

    Entry single_[256];
    int16_t lead_[256];
    std::vector<Entry> pairs_;
};

// The table of a code page, built at its first use and kept; null when it has none.
const CodePageTable* TableFor(const std::string& name) {
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::unique_ptr<CodePageTable>>> tables;
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& t : tables)
        if (t.first == name)
            return t.second.get();
    tables.emplace_back(name, CodePageTable::Build(name));
    return tables.back().second.get();
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes) {
    // Every code page in use keeps ASCII as it is; most lines of stored files are ASCII.
    if (IsAscii(bytes))
        return std::string(bytes);
    const std::string name = SystemCodePage();
    if (const CodePageTable* table = TableFor(name))
        return table->Decode(bytes);
    return ConvertEncoding(bytes, name.c_str(), "UTF-8");
}

std::u16string Utf8ToUtf16(std::string_view text) {
    return BytesToU16(ConvertEncoding(text, "UTF-8", "UTF-16LE"));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return ConvertEncoding(U16ToBytes(text), "UTF-16LE", "UTF-8");
}

CodePageException::CodePageException(std::string text, std::string character)
    : std::runtime_error("The text \"" + text + "\" holds \"" + character +
                         "\", which the Shift-JIS character set (code page 932) cannot hold."),
      text_(std::move(text)),
      character_(std::move(character)) {}

bool TryEncodeCodePage(std::string_view text, std::string& out, std::string* refused) {
    if (IsAscii(text)) {
        out.assign(text);
        return true;
    }
    // iconv drops the Unicode tag characters (U+E0000-U+E007F) without an error; a writer
    // must refuse them like any other character the code page lacks, not lose them.
    for (size_t p = text.find('\xF3'); p != std::string_view::npos; p = text.find('\xF3', p + 1))
        if (p + 3 < text.size() && text[p + 1] == '\xA0' &&
            (text[p + 2] == '\x80' || text[p + 2] == '\x81') && IsContinuation(text[p + 3])) {
            if (refused)
                *refused = std::string(text.substr(p, 4));
            return false;
        }
    const std::string code_page = SystemCodePage();
    iconv_t cd = ::iconv_open(code_page.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (refused)
            *refused = code_page;
        return false;
    }
    std::string encoded;
    encoded.reserve(text.size());
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char buf[1024];
    bool ok = true;
    while (in_left > 0) {
        char* dst = buf;
        size_t dst_left = sizeof buf;
        size_t r = ::iconv(cd, &in, &in_left, &dst, &dst_left);
        encoded.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ: a character without a form in the code page, or no UTF-8 at all;
        // EINVAL: a sequence cut at the end.
        if (refused) {
            std::string_view rest(in, in_left);
            *refused = std::string(rest.substr(0, std::max<size_t>(1, CharLength(rest, 0))));
        }
        ok = false;
        break;
    }
    ::iconv_close(cd);
    if (ok)
        out = std::move(encoded);
    return ok;
}

std::string EncodeCodePage(std::string_view text) {
    std::string out, refused;
    if (!TryEncodeCodePage(text, out, &refused))
        throw CodePageException(std::string(text), refused);
    return out;
}

std::string EncodeCodePage(std::string_view text, size_t max_bytes) {
    std::string out = EncodeCodePage(text);
    size_t end = 0;
    while (end < out.size()) {
        const size_t next = NextCodePageChar(out, end);
        if (next > max_bytes)
            break;
        end = next;
    }
    out.resize(end);
    return out;
}

namespace {

// Bytes one UTF-8 character takes in the code page; 1 for one it lacks.
size_t CodePageCharLength(std::string_view character) {
    if (character.size() == 1)
        return 1;
    std::string encoded;
    return TryEncodeCodePage(character, encoded) ? std::max<size_t>(1, encoded.size()) : 1;
}

}  // namespace

size_t CodePageLength(std::string_view text) {
    if (IsAscii(text))
        return text.size();
    size_t bytes = 0;
    for (size_t p = 0; p < text.size();) {
        size_t n = CharLength(text, p);
        bytes += CodePageCharLength(text.substr(p, n));
        p += n;
    }
    return bytes;
}

std::string CutToCodePageLength(std::string_view text, size_t max_bytes) {
    size_t bytes = 0, p = 0;
    while (p < text.size()) {
        size_t n = CharLength(text, p);
        size_t b =
            static_cast<unsigned char>(text[p]) < 0x80 ? 1 : CodePageCharLength(text.substr(p, n));
        if (bytes + b > max_bytes)
            break;
        bytes += b;
        p += n;
    }
    return std::string(text.substr(0, p));
}

std::string CodePageRefusalMessage(const std::string& path, const CodePageException& error) {
    return FillMessage(LoadString(ids::kCodePageRefused, kCodePageTexts),
                       {path, error.text(), error.character()});
}

TextFileWrite WriteCodePageTextFile(const std::string& path, std::string_view text,
                                    FileException::Cause* cause) {
    std::string bytes;
    try {
        bytes = EncodeCodePage(text);
    } catch (const CodePageException& e) {
        ShowMessage(CodePageRefusalMessage(path, e));
        return TextFileWrite::Refused;
    }
    try {
        ReplaceFileContents(path, bytes, true);
    } catch (const FileException& e) {
        if (cause)
            *cause = e.cause();
        return TextFileWrite::Failed;
    }
    return TextFileWrite::Written;
}

bool IsCodePageLeadByte(unsigned char c) {
    // Double-byte code pages other than CP932 are not in use; their lead ranges differ.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

size_t NextCodePageChar(std::string_view bytes, size_t pos) {
    if (pos >= bytes.size())
        return bytes.size();
    return pos +
           (IsCodePageLeadByte(static_cast<unsigned char>(bytes[pos])) && pos + 1 < bytes.size()
                ? 2
                : 1);
}

// ---- characters -------------------------------------------------------------------

size_t CharLength(std::string_view text, size_t pos) {
    if (pos >= text.size())
        return 0;
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char c = at(0);
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (c == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 1;
    }
    if (pos + n > text.size() || at(1) < lo || at(1) > hi)
        return 1;
    for (size_t i = 2; i < n; ++i)
        if (!IsContinuation(at(i)))
            return 1;
    return n;
}

size_t NextChar(std::string_view text, size_t pos) {
    return pos >= text.size() ? text.size() : pos + CharLength(text, pos);
}

size_t PrevChar(std::string_view text, size_t pos) {
    if (pos > text.size())
        pos = text.size();
    if (pos == 0)
        return 0;
    // A well-formed sequence ending at pos starts at a byte that is no continuation byte,
    // so no character can straddle it; otherwise the byte before pos stands alone.
    for (size_t back = 2; back <= 4 && back <= pos; ++back) {
        const size_t start = pos - back;
        if (!IsContinuation(static_cast<unsigned char>(text[start]))) {
            return CharLength(text, start) == back ? start : pos - 1;
        }
    }
    return pos - 1;
}

// ---- trimming, searching, case ----------------------------------------------------

namespace {

template <class Pred>
std::string TrimLeftIf(std::string_view text, Pred is_target) {
    size_t p = 0;
    while (p < text.size() && CharLength(text, p) == 1 &&
           is_target(static_cast<unsigned char>(text[p])))
        ++p;
    return std::string(text.substr(p));
}

template <class Pred>
std::string TrimRightIf(std::string_view text, Pred is_target) {
    // An ASCII byte is a character of its own wherever it stands, so targets of ASCII at the
    // end go from the back, without walking a long line from its start.
    size_t back = text.size();
    while (back > 0 && static_cast<unsigned char>(text[back - 1]) < 0x80 &&
           is_target(static_cast<unsigned char>(text[back - 1])))
        --back;
    if (back == 0 || static_cast<unsigned char>(text[back - 1]) < 0x80 ||
        !is_target(static_cast<unsigned char>(text[back - 1])))
        return std::string(text.substr(0, back));
    text = text.substr(0, back);
    // Otherwise walk forward: the end of the kept part is the end of the last character
    // that is not a target.
    size_t keep = 0;
    for (size_t p = 0; p < text.size();) {
        size_t n = CharLength(text, p);
        if (n != 1 || !is_target(static_cast<unsigned char>(text[p])))
            keep = p + n;
        p += n;
    }
    return std::string(text.substr(0, keep));
}

}  // namespace

std::string Trim(std::string_view text) {
    return TrimLeft(TrimRight(text));
}
std::string TrimLeft(std::string_view text) {
    return TrimLeftIf(text, IsSpace);
}
std::string TrimRight(std::string_view text) {
    return TrimRightIf(text, IsSpace);
}

std::string TrimLeft(std::string_view text, std::string_view targets) {
    return TrimLeftIf(text, [&](unsigned char c) {
        return targets.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::string TrimRight(std::string_view text, std::string_view targets) {
    return TrimRightIf(text, [&](unsigned char c) {
        return targets.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::string Trim(std::string_view text, std::string_view targets) {
    return TrimLeft(TrimRight(text, targets), targets);
}

size_t Find(std::string_view text, char c, size_t start) {
    for (size_t p = 0; p < text.size(); p = NextChar(text, p))
        if (p >= start && text[p] == c && CharLength(text, p) == 1)
            return p;
    return std::string_view::npos;
}

size_t ReverseFind(std::string_view text, char c) {
    size_t found = std::string_view::npos;
    for (size_t p = 0; p < text.size(); p = NextChar(text, p))
        if (text[p] == c && CharLength(text, p) == 1)
            found = p;
    return found;
}

size_t Find(std::string_view text, std::string_view sub, size_t start) {
    if (sub.empty())
        return start <= text.size() ? start : std::string_view::npos;
    for (size_t p = 0; p < text.size(); p = NextChar(text, p))
        if (p >= start && text.substr(p, sub.size()) == sub)
            return p;
    return std::string_view::npos;
}

std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(text);
    std::string out;
    size_t p = 0;
    while (p < text.size()) {
        if (text.substr(p, from.size()) == from) {
            out.append(to);
            p += from.size();
        } else {
            size_t n = CharLength(text, p);
            out.append(text.substr(p, n));
            p += n;
        }
    }
    return out;
}

std::string Mid(std::string_view text, size_t pos, size_t count) {
    if (pos >= text.size())
        return {};
    return std::string(text.substr(pos, count));
}

std::string MakeUpper(std::string_view text) {
    std::string out(text);
    for (size_t p = 0; p < out.size(); p = NextChar(out, p))
        if (CharLength(out, p) == 1)
            out[p] = Upper(out[p]);
    return out;
}

std::string MakeLower(std::string_view text) {
    std::string out(text);
    for (size_t p = 0; p < out.size(); p = NextChar(out, p))
        if (CharLength(out, p) == 1)
            out[p] = Lower(out[p]);
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::string la = MakeLower(a), lb = MakeLower(b);
    size_t n = std::min(la.size(), lb.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(la[i]);
        unsigned char cb = static_cast<unsigned char>(lb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return la.size() == lb.size() ? 0 : (la.size() < lb.size() ? -1 : 1);
}

// ---- numbers in the C locale ------------------------------------------------------

std::string FormatV(const char* format, va_list args) {
    CLocaleScope c_locale;
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

int ScanF(const char* text, const char* format, ...) {
    CLocaleScope c_locale;
    va_list args;
    va_start(args, format);
    int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}

double StrToD(const char* text, char** end) {
    return ::strtod_l(text, end, CLocale());
}

double AtoF(const char* text) {
    if (!text)
        return 0.0;
    // Only a decimal number is read, as the C run-time's atof of the stored files' writers
    // did: strtod would also take hexadecimal ("0x10"), "inf" and "nan".
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    auto digits = [&p] {
        const char* from = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        return p > from;
    };
    bool mantissa = digits();
    if (*p == '.') {
        ++p;
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* mark = p++;
        if (*p == '+' || *p == '-')
            ++p;
        if (!digits())
            p = mark;
    }
    std::string number(start, p);
    return ::strtod_l(number.c_str(), nullptr, CLocale());
}

int AtoI(const char* text) {
    if (!text)
        return 0;
    long v = ::strtol_l(text, nullptr, 10, CLocale());
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace platform
