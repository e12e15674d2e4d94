// The edge between list and exchange files in the system code page and the UTF-8 text
// inside the program: a line reader that converts each line as it is read, a writer that
// encodes everything first and stores the file in one step, and the field cutting the
// formats share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file.h"

namespace listtext {

// Reads a text file line by line. Lines come without their line end, converted from the
// system code page to UTF-8.
class LineReader {
public:
    // Opens under the open-failure rule (an empty path fails silently; access denied and
    // sharing violations show message 10030). In binary mode a CR before the LF is kept.
    bool Open(const std::string& path, bool binary = false);
    // Opens without any message; false when the file cannot be opened.
    bool OpenQuietly(const std::string& path);
    // False at the end of the file.
    bool ReadLine(std::string& line);
    // The same, without conversion: the stored bytes.
    bool ReadRawLine(std::string& bytes);
    // Moves to a byte offset from the start; false when the file is shorter.
    bool SeekTo(uint64_t offset);
    // Bytes from the current position to the end of the file.
    uint64_t Remaining() const;

private:
    platform::StdioFile file_;
};

// Collects a file's text and stores it in the system code page, replacing the file in one
// step so that a failed write keeps the old one.
// The failure of the last FileWriter::Commit on this thread that could not write its file
// (cause None after a success), so that a caller's own message can say why: a full disk, a
// failing device.
const platform::FileException& LastCommitFailure();

class FileWriter {
public:
    // Appends UTF-8 text; "\n" ends a line (CR LF in the file).
    void Add(std::string_view text) { bytes_ += Encode(text); }
    // Appends bytes already in the system code page.
    void AddBytes(std::string_view bytes) { bytes_ += bytes; }
    // The code-page bytes of a text. A text the code page cannot hold marks the whole file
    // as not writable.
    std::string Encode(std::string_view text);
    // Stores the file: false for an empty path, for text the code page cannot hold (a
    // message names the file, the text and its character, and nothing is written) and when the file
    // cannot be written (message 10030 for access denied and sharing violations; any failure
    // is kept for LastCommitFailure).
    bool Commit(const std::string& path) const;

private:
    std::string bytes_;
    bool unencodable_ = false;
    // The first text refused and its first character the code page lacks, for the message.
    std::string refusedText_, refusedCharacter_;
};

// Cuts UTF-8 text into exactly count fields, each trimmed: a field ends at the first byte
// of the separator set; fields the text does not reach are empty and text after the
// count-th field's separator is dropped. (Works on bytes: no byte of a UTF-8 multibyte
// character is an ASCII separator.)
std::vector<std::string> CutFields(std::string_view line, size_t count,
                                   std::string_view separators = ",");

// True when the name can be joined to a folder without leaving it: not empty, not "." or
// "..", and without '/', '\\' or NUL bytes.
bool IsNameInFolder(const std::string& name);

}  // namespace listtext
