// Helpers of the orientation text files (camera, exterior-orientation and image point files):
// their messages, opening with the message for a refused file, whole-file line reading,
// file names of stored paths and the strict number reading of the readers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/strings.h"

namespace orientation {

inline constexpr unsigned kMsgFailedToReadFile = 10028;      // "'%s'\nFailed to read file."
inline constexpr unsigned kMsgCannotOpenFile = 10030;        // "'%s'\nCannot open file."
inline constexpr unsigned kMsgDifferentFileVersion = 10344;  // "'%s'\nDifferent file version."

// The English texts of those numbers (platform::LoadString).
inline constexpr platform::StringEntry kTexts[] = {
    {kMsgFailedToReadFile, "'%s'\nFailed to read file."},
    {kMsgCannotOpenFile, "'%s'\nCannot open file."},
    {kMsgDifferentFileVersion, "'%s'\nDifferent file version."},
};

// Shows the message of the number with the path in a message box.
void ShowPathMessage(unsigned id, const std::string& path);

// Opens a text file (CR LF line ends) for reading; files are written through WriteTextFile,
// never in place. A refusal because access is denied or the file is locked shows message
// 10030 with the path; other failures are silent.
bool OpenTextFile(platform::StdioFile& file, const std::string& path);

// Every line of an open text file, without line ends, decoded from the system code page
// into UTF-8. False on a read error.
bool ReadAllLines(platform::StdioFile& file, std::vector<std::string>& lines);

// Replaces the text file at path with the text (UTF-8, stored in the system code page with
// CR LF line ends) so that a failed write keeps the old file. A text the code page cannot
// hold is refused with a message and nothing is written. A refused open (access denied,
// file in use) shows the cannot-open message with the path; other failures are silent.
// False on any failure.
bool WriteTextFile(const std::string& path, const std::string& text);

// True when the line holds nothing but white space.
bool IsBlankLine(const std::string& line);

// The lines of a file read one after the other. Each Read* takes the next line and fails
// when the file has ended, the line is blank or it does not start with what is asked for;
// numbers must be finite.
class LineCursor {
public:
    explicit LineCursor(const std::vector<std::string>& lines) : lines_(lines) {}

    bool AtEnd() const { return next_ >= lines_.size(); }
    // The next line as it stands; false at the end.
    bool ReadLine(std::string& line);
    // A number at the start of the line; the rest of the line (a comment) is ignored.
    bool ReadDouble(double& value);
    bool ReadInt(int& value);
    // A count: an integer of at least 0 at the start of the line.
    bool ReadCount(int& value);
    // A count alone on its line (white space around it allowed).
    bool ReadBareCount(int& value);
    // Two integers and nothing else on the line.
    bool ReadTwoBareInts(int& a, int& b);
    // A name token of at most 255 bytes in the file's code page, then up to `wanted` numbers after
    // it; gives how many numbers were read (the rest of the line is ignored). False when there is
    // no name.
    bool ReadNameAndNumbers(std::string& name, double* numbers, int wanted, int& read);
    // An optional count line: when the next line holds an integer at its start (alone on
    // the line when `bare`), takes it as `value`; otherwise takes nothing and gives 0, so
    // a file may end there or go on with lines that are not read. False for a negative
    // count.
    bool ReadOptionalCount(int& value, bool bare);

private:
    const std::vector<std::string>& lines_;
    size_t next_ = 0;
};

}  // namespace orientation
