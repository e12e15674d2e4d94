#include "platform/ui/text.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

constexpr const char* kSystemCodePage = "CP932";

// Converts with iconv; on an unconvertible input byte sequence emits `replacement`
// and skips one byte, so a damaged text still shows.
std::string Convert(const char* to, const char* from, const std::string& in,
                    const std::string& replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), dst - buf.data());
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            out += replacement;
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return out;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

QString ToQt(const std::string& text) {
    if (IsAscii(text)) return QString::fromLatin1(text.data(), qsizetype(text.size()));
    return QString::fromStdString(Convert("UTF-8", kSystemCodePage, text, "\xEF\xBF\xBD"));
}

std::string FromQt(const QString& text) {
    std::string utf8 = text.toStdString();
    if (IsAscii(utf8)) return utf8;
    return Convert(kSystemCodePage, "UTF-8", utf8, "?");
}

}  // namespace platform
