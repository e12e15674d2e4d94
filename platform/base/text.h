// Text: std::string holds UTF-8 everywhere inside the programs and at the operating system.
// The system code page (CP932, Shift-JIS) lives only inside stored files whose formats
// define it; their readers decode with CodePageToUtf8 and their writers encode with
// EncodeCodePage, which refuses what the code page cannot hold. Character walks, trimming,
// searching and ASCII case folding step over UTF-8 code points; printf/scanf-style
// formatting and parsing are pinned to the C locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// ---- code pages -------------------------------------------------------------------

// The system code page of stored files: "CP932" unless changed (an iconv name).
std::string SystemCodePage();
void SetSystemCodePage(const std::string& name);

// Converts between the named encodings (iconv names). A byte sequence that cannot be
// converted becomes '?' (or U+FFFD when the target is a Unicode form) and conversion
// goes on.
std::string ConvertEncoding(std::string_view bytes, const char* from, const char* to);

// Decodes text of a stored file; bytes that are no character of the code page become
// U+FFFD, so a damaged file still reads.
std::string CodePageToUtf8(std::string_view bytes);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// A text that the system code page cannot hold: a stored file's writer refuses it and
// writes nothing.
class CodePageException : public std::runtime_error {
public:
    CodePageException(std::string text, std::string character);
    // The text refused and its first character that the code page lacks (or the first
    // byte that is no UTF-8).
    const std::string& text() const { return text_; }
    const std::string& character() const { return character_; }

private:
    std::string text_;
    std::string character_;
};

// Encodes UTF-8 text into the system code page; raises CodePageException when a
// character has no form there.
std::string EncodeCodePage(std::string_view text);
// The same without raising: false (out untouched) when refused; *refused, when given,
// receives the first character that cannot be held.
bool TryEncodeCodePage(std::string_view text, std::string& out, std::string* refused = nullptr);
// Encodes, then cuts before the first character whose bytes would pass max_bytes, for a
// fixed-width field or a byte limit of a stored file. Raises like EncodeCodePage.
std::string EncodeCodePage(std::string_view text, size_t max_bytes);

// Bytes the text takes in the system code page; a character the code page lacks counts
// as the one '?' a lenient writer would put.
size_t CodePageLength(std::string_view text);
// The longest start of the text, in whole characters, that takes at most max_bytes in the
// system code page: a stored format's byte limit applied to text held as UTF-8.
std::string CutToCodePageLength(std::string_view text, size_t max_bytes);

// The message a stored file's writer shows for a refused text: the path, the text and the
// character, and that nothing was written.
std::string CodePageRefusalMessage(const std::string& path, const CodePageException& error);

// True when c starts a double-byte character of CP932 (0x81-0x9F, 0xE0-0xFC); for
// readers and writers that walk a stored file's bytes.
bool IsCodePageLeadByte(unsigned char c);
// The position after the CP932 character at pos in a stored file's bytes (a lead byte and
// the byte after it, or one byte); for cutting bytes before they are decoded.
size_t NextCodePageChar(std::string_view bytes, size_t pos);

// ---- characters -------------------------------------------------------------------

// The ideographic (double-byte) blank U+3000 in UTF-8.
inline constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Bytes of the UTF-8 character at pos: 2 to 4 for a well-formed sequence, else 1 (a byte
// that is no UTF-8 counts as a character of its own); 0 at the end.
size_t CharLength(std::string_view text, size_t pos);
// The position of the next character after the one at pos.
size_t NextChar(std::string_view text, size_t pos);
// The start of the character that ends just before pos (0 when pos is 0).
size_t PrevChar(std::string_view text, size_t pos);

// ---- trimming, searching, case ----------------------------------------------------

// Removes leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Removes leading or trailing ASCII characters found in targets; a byte of a multibyte
// character is never taken for one.
std::string TrimLeft(std::string_view text, std::string_view targets);
std::string TrimRight(std::string_view text, std::string_view targets);
std::string Trim(std::string_view text, std::string_view targets);

// The first or last position of an ASCII character, from start on; npos when absent.
size_t Find(std::string_view text, char c, size_t start = 0);
size_t ReverseFind(std::string_view text, char c);
// The first position of sub starting on a character boundary, from start on.
size_t Find(std::string_view text, std::string_view sub, size_t start = 0);
// Replaces every occurrence of from (on character boundaries) by to.
std::string Replace(std::string_view text, std::string_view from, std::string_view to);
// The bytes of text from pos on, count of them at most; empty when pos is past the end.
std::string Mid(std::string_view text, size_t pos, size_t count = std::string_view::npos);

// ASCII case folding; multibyte characters are left as they are.
std::string MakeUpper(std::string_view text);
std::string MakeLower(std::string_view text);
// Compares with ASCII letters folded to lower case; <0, 0 or >0 like strcmp (bytes
// compared unsigned).
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

// ---- numbers in the C locale ------------------------------------------------------

// printf-style formatting in the C locale, whatever the process locale is.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

// sscanf in the C locale; returns what sscanf returns.
int ScanF(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// strtod in the C locale.
double StrToD(const char* text, char** end);
// The leading decimal number of text, 0 when none can be read (atof and atoi semantics);
// hexadecimal numbers, "inf" and "nan" read as 0.
double AtoF(const char* text);
int AtoI(const char* text);

}  // namespace platform
