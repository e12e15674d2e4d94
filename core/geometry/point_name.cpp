/*
 * Counts the digits at the end, adds one to their value and puts the prefix back in front.
 */
#include "core/geometry/point_name.h"

std::string IncrementName(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size()) {
        const char c = text[text.size() - 1 - digits];
        if (c < '0' || c > '9')
            break;
        ++digits;
    }
    if (digits > 9)
        return text;

    const size_t prefixLength = text.size() - digits;
    long value = 0;
    for (size_t i = prefixLength; i < text.size(); ++i)
        value = value * 10 + (text[i] - '0');
    if (value >= 999999999)
        return text;

    std::string number = std::to_string(value + 1);
    // P007 gives "8", padded to "008"; P099 gives "100", already wide enough.
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    return text.substr(0, prefixLength) + number;
}
