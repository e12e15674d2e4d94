// Conversion between the program's strings (bytes in the system code page, CP932) and
// Qt's strings, at the user-interface boundary only.
#pragma once

#include <QString>

#include <string>

namespace platform {

// Decodes system-code-page bytes; invalid sequences become U+FFFD.
QString ToQt(const std::string& text);
// Encodes into the system code page; characters it lacks become '?'.
std::string FromQt(const QString& text);

}  // namespace platform
