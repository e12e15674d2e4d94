/*
 * Copies text between UTF-8 std::string and QString; zero bytes inside survive both ways.
 */
#include "platform/ui/text.h"

namespace platform {

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string FromQt(const QString& text) {
    return text.toStdString();
}

}  // namespace platform
