#include "platform/ui/text.h"

#include "platform/base/text.h"

namespace platform {

namespace {

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

QString ToQt(const std::string& text) {
    if (IsAscii(text)) return QString::fromLatin1(text.data(), qsizetype(text.size()));
    return QString::fromStdString(CodePageToUtf8(text));
}

std::string FromQt(const QString& text) {
    std::string utf8 = text.toStdString();
    if (IsAscii(utf8)) return utf8;
    return Utf8ToCodePage(utf8);
}

}  // namespace platform
