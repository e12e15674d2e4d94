// Text in the system code page: conversion to and from UTF-8 and UTF-16, lead-byte-aware
// stepping, trimming, searching and ASCII case folding, and printf/scanf-style formatting
// and parsing pinned to the C locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// ---- code pages -------------------------------------------------------------------

// The system code page: "CP932" unless changed (an iconv name).
std::string SystemCodePage();
void SetSystemCodePage(const std::string& name);

// Converts between the named encodings (iconv names). A byte sequence that cannot be
// converted becomes '?' (or U+FFFD when the target is a Unicode form) and conversion
// goes on.
std::string ConvertEncoding(std::string_view bytes, const char* from, const char* to);

std::string CodePageToUtf8(std::string_view text);
std::string Utf8ToCodePage(std::string_view text);
std::u16string CodePageToUtf16(std::string_view text);
std::string Utf16ToCodePage(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// ---- characters -------------------------------------------------------------------

// True when c starts a double-byte character in the system code page (CP932: 0x81-0x9F
// and 0xE0-0xFC).
bool IsLeadByte(unsigned char c);
// Bytes of the character at pos: 2 for a lead byte followed by another byte, else 1.
size_t CharLength(std::string_view text, size_t pos);
// The position of the next character after the one at pos.
size_t NextChar(std::string_view text, size_t pos);
// The start of the character that ends just before pos (0 when pos is 0); walks from the
// start, since a trail byte cannot be told from a lead byte by looking back.
size_t PrevChar(std::string_view text, size_t pos);

// ---- trimming, searching, case ----------------------------------------------------

// Removes leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Removes leading or trailing single-byte characters found in targets; the trail byte
// of a double-byte character is never taken for one.
std::string TrimLeft(std::string_view text, std::string_view targets);
std::string TrimRight(std::string_view text, std::string_view targets);
std::string Trim(std::string_view text, std::string_view targets);

// The first or last position of a single-byte character that is not a trail byte, from
// start on; npos when absent.
size_t Find(std::string_view text, char c, size_t start = 0);
size_t ReverseFind(std::string_view text, char c);
// The first position of sub starting on a character boundary, from start on.
size_t Find(std::string_view text, std::string_view sub, size_t start = 0);
// Replaces every occurrence of from (on character boundaries) by to.
std::string Replace(std::string_view text, std::string_view from, std::string_view to);

// ASCII case folding; bytes of double-byte characters are left as they are.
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
