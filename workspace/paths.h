// Path and file utilities: taking paths apart, testing, creating, listing, copying and
// deleting files and folders, and cutting text lines into fields. Paths and texts are
// UTF-8, passed to the system as they are; character walks step over UTF-8 code points, so
// a byte of a multibyte character is never taken for a separator or a blank. Inside the
// program paths use '/' and folders end in '/'; paths read
// from stored files may hold backslashes and a drive letter, which the splitting
// functions accept as well. No function here lets a file exception escape.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/strings.h"

// Message numbers of the string table used here.
inline constexpr unsigned kIdsCannotOpenFile = 10030;     // "'%s'\nCannot open file."
inline constexpr unsigned kIdsBadNameCharacters = 10350;  // "Cannot use any of ...\n%s"
inline constexpr unsigned kIdsDiskFull = 10390;           // "Disk free space is insufficient."
// The English texts of those numbers (platform::LoadString).
inline constexpr platform::StringEntry kPathTexts[] = {
    {kIdsCannotOpenFile, "'%s'\nCannot open file."},
    {kIdsBadNameCharacters, "Cannot use any of the following characters:\n%s"},
    {kIdsDiskFull, "Disk free space is insufficient."},
};

// One part of a path ('\\' and '/' both separate; folders come back ending in '/'):
// 0 name with extension, 1 name without extension, 2 extension without its dot,
// 3 and 5 drive and folder, 4 drive letter, 6 drive and parent folder, 7 last folder's
// name; any other part gives "".
std::string SplitPath(const std::string& path, int part);

// Sets out to path and returns 0 when path is absolute (a drive letter or a leading '/').
// Otherwise joins base (one trailing separator dropped) and path, with backslashes turned
// into '/', and returns 1; a path with a leading backslash is joined without a second
// separator.
int MakeAbsolutePath(const std::string& path, std::string& out, const std::string& base);

// -1 (out untouched) for an empty text; 0 and out = text when text does not begin with
// prefix (case-sensitive); 1 and out = the rest otherwise. An empty prefix is present.
int StripPrefix(const std::string& text, std::string& out, const std::string& prefix);

// True when the path exists and is a folder (folder set) or is not one (folder clear).
// Trailing separators are removed first, except from a path that is only one.
bool PathExists(const std::string& path, bool folder);

// True when the folder exists or was made together with every missing parent.
bool CreateFolderIfMissing(const std::string& folder);

// Appends to out the full paths of the files (never folders) in folder that match
// pattern; with a title only files whose name without extension equals it (ASCII case
// folded), else with a pattern other than "*.*" only files whose extension equals the
// pattern's. With recursive, subfolders follow depth first.
void FindFilesInFolder(const std::string& folder, const std::string& pattern,
                       std::vector<std::string>& out, const std::string& title, bool recursive);

// Deletes every file in the folder and every subfolder with its contents, and the folder
// itself when remove is set. Single failures are ignored; symbolic links are deleted,
// never followed. An empty folder name and the root folder are refused: nothing is deleted.
void DeleteFolderTree(const std::string& folder, bool remove);

// Copies the whole content of source into destination (made one level deep when
// missing); false only when source is not a folder. Single failures are ignored.
bool CopyFolderContents(const std::string& source, const std::string& destination);

// Copies the files with an extension ("" = every file) from one existing folder to
// another; with replace the destination's files of that extension are deleted first.
// A target that exists already is skipped. When a copy fails with a file error every
// target made by this call is deleted again and the result is false.
bool CopyFilesByExtension(const std::string& source, const std::string& destination,
                          const std::string& extension, bool replace);

// Copies one file; true on success. With message set, failures show "Failed copy file.\n"
// or, for a full disk, message 10390 (warning icon, OK and Cancel).
bool CopyFileWithMessage(const std::string& source, const std::string& destination,
                         bool fail_if_exists, bool message);

// The shell's single-path file operations.
enum ShellOperation { kShellMove = 1, kShellCopy = 2, kShellDelete = 3, kShellRename = 4 };
// Runs one operation without confirmation, making missing target folders. A target that
// exists already is not overwritten: the file or folder gets the name "name (2).ext"
// (then (3), ...) and target receives that path. Delete removes a file or a whole folder.
bool ShellFileOperation(int operation, std::string& source, std::string& target);

// Opens without letting an exception escape; true when the file is open.
bool TryOpenFile(platform::File& file, const std::string& path, unsigned flags);

// Opens a list or exchange file under the open-failure rule: an empty path fails at once;
// a failure for access denied or a sharing violation shows message 10030 with the path;
// any other failure is silent. True when the file is open.
bool OpenFileWithRule(platform::File& file, const std::string& path, unsigned flags);

// Trims the line; "" gives 0 and leaves out untouched. Otherwise out gets count fields
// cut at commas, each trimmed (text after the count-th field is dropped); returns the
// number of fields filled.
int SplitCommaFields(const std::string& line, int count, std::vector<std::string>& out);

// Cuts up to count fields off the front of text (consumed) at characters of separators,
// each trimmed; out is resized to count, fields without text stay empty.
void SplitFields(std::string& text, std::vector<std::string>& out, int count,
                 const std::string& separators);

// Reads one line byte by byte up to and including a line feed (a CR before it stays).
// The line feed is dropped; returns the line's length, 0 at the end of the file. At most
// size - 1 bytes are stored and the buffer is always terminated; a longer line is
// returned in pieces.
size_t ReadRawLine(platform::File& file, char* buffer, size_t size);

// Whether a new model, project, layer or camera-file name may be used: refused without a
// message when it begins or ends with a blank (space or the ideographic space); refused
// with message 10350 when it holds \ / : * ? "; otherwise accepted (also when empty).
bool CheckFileName(const std::string& name);

// Whether an edited tree label may be kept: not empty, not both beginning and ending with
// a space, and none of \ / : * ? " < > |.
bool IsValidLabelText(const std::string& text);

// Reduces a name that comes from a file, a peer or a dialog to a plain file name: false
// when it is empty, ".", "..", or holds a separator or a NUL byte.
bool IsPlainFileName(const std::string& name);

// Whether a relative path ('/' separated) stays inside its base folder: every component is
// a plain file name (no "..", no "."), and it is neither empty nor absolute.
bool StaysInsideFolder(const std::string& relative);

// Turns backslashes into '/'. When the path does not exist as written, each component
// that is missing is looked up in its folder without regard to ASCII case; returns the
// path found, or the normalised path when nothing matches.
std::string ResolvePathCase(const std::string& path);
