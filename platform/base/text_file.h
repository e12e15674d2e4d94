// Text files stored in the system code page, written whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/file.h"
#include "platform/base/strings.h"

namespace platform {

namespace ids {
// "'%s'\nThe text \"%s\" holds \"%s\", ...\nNothing was written; ...": path, text, character.
inline constexpr unsigned kCodePageRefused = 61449;
}  // namespace ids
// The English text of that number (platform::LoadString), the message of
// CodePageRefusalMessage.
inline constexpr StringEntry kCodePageTexts[] = {
    {ids::kCodePageRefused,
     "'%s'\nThe text \"%s\" holds \"%s\", which the Shift-JIS character set (code page 932) "
     "cannot hold.\nNothing was written; the file is unchanged."},
};

enum class TextFileWrite { Written, Refused, Failed };
// Replaces a text file with the text in the system code page and CR LF line ends, in one
// step (ReplaceFileContents). A text the code page cannot hold shows CodePageRefusalMessage
// and gives Refused with the file untouched; a file that cannot be written gives Failed,
// with *cause filled when given, for the caller's own message (the old file is kept).
TextFileWrite WriteCodePageTextFile(const std::string& path, std::string_view text,
                                    FileException::Cause* cause = nullptr);

}  // namespace platform
