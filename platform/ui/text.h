// Conversion between the program's strings (UTF-8) and Qt's strings, at the user-interface
// boundary.
#pragma once

#include <QString>

#include <string>

namespace platform {

// Decodes UTF-8; bytes that are no UTF-8 become U+FFFD.
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

}  // namespace platform
