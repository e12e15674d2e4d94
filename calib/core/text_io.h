// Helpers of the core's text files: C-locale formatting, opening with the core's message
// for a refused file, file titles of stored paths and white-space trimming.
#pragma once

#include <string>

#include "platform/base/file.h"
#include "platform/base/prompt.h"

namespace lensfit {

// printf into a string; the programs keep LC_NUMERIC at "C", so numbers use '.'.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens a text file for reading (files are written through WriteTextFile, never in place).
// When the open is refused because access is denied or the file is locked, shows the
// message of the number with the path in a plain box; other failures are silent.
bool OpenTextFile(platform::StdioFile& file, const std::string& path, unsigned refusedMessage);

// The next line of a text file without its line end, decoded from the system code page
// into UTF-8; false at the end. Raises FileException on a read error.
bool ReadTextLine(platform::StdioFile& file, std::string& line);

// Replaces the text file at path with the text (UTF-8, stored in the system code page with
// CR LF line ends) so that a failed write keeps the old file. A text the code page cannot
// hold is refused with a message and nothing is written. A refused open (access denied, file in
// use) shows the message of the number with the path and the icon; other failures are silent.
// False on any failure.
bool WriteTextFile(const std::string& path, const std::string& text, unsigned refusedMessage,
                   platform::PromptIcon icon = platform::PromptIcon::None);

// The file name without folder and extension; both '/' and '\' separate folders and a
// drive prefix ("C:") is dropped, as stored paths may come from Windows.
std::string FileTitle(const std::string& path);

// The text without white space (blank, tab, CR, LF, FF, VT) at either end.
std::string TrimWhite(const std::string& text);

// True when the line holds nothing but white space.
bool IsBlank(const std::string& line);

}  // namespace lensfit
