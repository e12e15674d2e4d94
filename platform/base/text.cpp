#include "platform/base/text.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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

std::string CodePageToUtf8(std::string_view text) {
    return ConvertEncoding(text, SystemCodePage().c_str(), "UTF-8");
}

std::string Utf8ToCodePage(std::string_view text) {
    return ConvertEncoding(text, "UTF-8", SystemCodePage().c_str());
}

std::u16string CodePageToUtf16(std::string_view text) {
    return BytesToU16(ConvertEncoding(text, SystemCodePage().c_str(), "UTF-16LE"));
}

std::string Utf16ToCodePage(std::u16string_view text) {
    return ConvertEncoding(U16ToBytes(text), "UTF-16LE", SystemCodePage().c_str());
}

std::u16string Utf8ToUtf16(std::string_view text) {
    return BytesToU16(ConvertEncoding(text, "UTF-8", "UTF-16LE"));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return ConvertEncoding(U16ToBytes(text), "UTF-16LE", "UTF-8");
}

// ---- characters -------------------------------------------------------------------

bool IsLeadByte(unsigned char c) {
    // Double-byte code pages other than CP932 are not in use; their lead ranges differ.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

size_t CharLength(std::string_view text, size_t pos) {
    if (pos >= text.size())
        return 0;
    return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

size_t NextChar(std::string_view text, size_t pos) {
    return pos >= text.size() ? text.size() : pos + CharLength(text, pos);
}

size_t PrevChar(std::string_view text, size_t pos) {
    if (pos > text.size())
        pos = text.size();
    size_t p = 0, prev = 0;
    while (p < pos) {
        prev = p;
        p = NextChar(text, p);
    }
    return prev;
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
    // Walk forward: the end of the kept part is the end of the last character that is
    // not a target.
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
