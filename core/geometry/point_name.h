// Numbered point names.
#pragma once

#include <string>

// The next name of a numbered series: the decimal number at the end of text plus one,
// keeping its width with leading zeros (P001 -> P002, P099 -> P100, P9 -> P10; a name
// without digits gets "1" appended). Returns text unchanged when it ends in more than
// nine digits or its number is 999999999 or more, so callers that loop until a name is
// free must stop when the name comes back unchanged.
std::string IncrementName(const std::string& text);
