// The text of the orientation's plain-text reports ("BundleResult.txt", "DltResult.txt",
// "RegistrationResult.txt"), built line by line with the report's own printf formats.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/text.h"

class CReportText {
public:
    // Appends printf-formatted text, numbers in the C locale.
    __attribute__((format(printf, 2, 3))) void Add(const char* format, ...) {
        va_list args;
        va_start(args, format);
        text += platform::FormatV(format, args);
        va_end(args);
    }
    void Line(const char* s) { text += s; }

    std::string text;
};

// A heading whose "%s" place holds the unit name ("X[%s]" with "m" gives "X[m]").
inline std::string HeadingWithUnit(const char* heading, const std::string& unit) {
    std::string s = heading;
    const size_t at = s.find("%s");
    if (at != std::string::npos)
        s.replace(at, 2, unit);
    return s;
}
