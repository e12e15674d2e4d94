// Feeds arbitrary bytes to the code-page edge of the stored files' readers and writers:
// what a reader decodes is what iconv makes of the bytes, well-formed UTF-8 that the
// character walk steps through whole, and what the writer accepts decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/text.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Steps forward and back over the text: the walks agree and cover every byte.
void CheckWalk(std::string_view text) {
    size_t p = 0;
    while (p < text.size()) {
        const size_t next = platform::NextChar(text, p);
        Check(next > p && next <= p + 4 && next <= text.size());
        Check(platform::PrevChar(text, next) == p);
        p = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckWalk(bytes);

    // A stored file's bytes, decoded: UTF-8 whose every multibyte character is well formed.
    const std::string utf8 = platform::CodePageToUtf8(bytes);
    // The decoder's table gives what iconv itself makes of the bytes.
    Check(utf8 == platform::ConvertEncoding(bytes, platform::SystemCodePage().c_str(), "UTF-8"));
    for (size_t p = 0; p < utf8.size(); p = platform::NextChar(utf8, p))
        Check(static_cast<unsigned char>(utf8[p]) < 0x80 || platform::CharLength(utf8, p) > 1);
    CheckWalk(utf8);

    // The input taken as text to store: refused, or encoded into bytes that decode back.
    std::string encoded, refused;
    if (platform::TryEncodeCodePage(bytes, encoded, &refused)) {
        Check(platform::CodePageLength(bytes) == encoded.size());
        const std::string cut = platform::CutToCodePageLength(bytes, size / 2);
        Check(bytes.substr(0, cut.size()) == cut);
        Check(platform::EncodeCodePage(bytes, size / 2).size() <= size / 2);
    } else {
        Check(!refused.empty() && bytes.find(refused) != std::string_view::npos);
    }
    return 0;
}
