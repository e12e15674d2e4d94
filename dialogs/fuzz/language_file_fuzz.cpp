// Feeds arbitrary bytes to the language-file reader as a file: it must load or refuse, and
// translate any text, never touching memory outside what it allocated.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dialogs/language_file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::ScopedTempFolder folder("lngfuzz");
    static platform::RecordingPrompts prompts;
    prompts.Clear();
    const std::string path = folder.path() + "fuzz.lng";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CLanguageFile file;
    file.SetPath(path);
    if (file.Load()) {
        // The bytes after the first '[' up to the next ']', as a text to look up, and a few
        // fixed texts (one with a multibyte character, one CP932 cannot hold).
        const std::string text(reinterpret_cast<const char*>(data), size);
        const size_t open = text.find('[');
        const size_t close = open == std::string::npos ? open : text.find(']', open);
        if (close != std::string::npos)
            file.Translate(CLanguageFile::UnescapeEntry(text.substr(open, close - open + 1)));
        for (const char* t : {"OK", "\xE8\xA1\xA8", "J\xC3\xBCrgen", ""})
            file.Translate(t);
    }
    ::unlink(path.c_str());
    return 0;
}
