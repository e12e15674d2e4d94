/*
 * Gives the list readers and writers their common line input, buffered output and field cutting.
 * LineReader turns file exceptions into false or 0 and hands out lines as UTF-8 or as stored
 * bytes. FileWriter encodes text as it is added, remembers the first text the code page cannot
 * hold, and decides only in Commit whether the file is replaced. Commit records the cause of a
 * failed replacement for LastCommitFailure, separately for each thread.
 */
#include "workspace/lists/list_text.h"

#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace listtext {

namespace {

using platform::FileException;

// Plain ASCII is the same in UTF-8 and CP932, so such text skips conversion. A CP932 character may
// have a second byte below 0x80, but its first byte is not, so the line still counts as non-ASCII.
bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

bool LineReader::Open(const std::string& path, bool binary) {
    using namespace platform::open_flags;
    return OpenFileWithRule(file_, path, kRead | (binary ? kBinary : kText));
}

bool LineReader::OpenQuietly(const std::string& path) {
    using namespace platform::open_flags;
    return !path.empty() && file_.Open(path, kRead | kText);
}

bool LineReader::ReadRawLine(std::string& bytes) {
    try {
        return file_.ReadString(bytes);
    } catch (const FileException&) {
        // A read error looks like the end of the file to the callers.
        return false;
    }
}

bool LineReader::ReadLine(std::string& line) {
    // Read into the caller's string: a file of a million lines then needs no allocation a
    // line.
    if (!ReadRawLine(line))
        return false;
    if (!IsAscii(line))
        line = platform::CodePageToUtf8(line);
    return true;
}

bool LineReader::SeekTo(uint64_t offset) {
    try {
        // An offset equal to the length is accepted and leaves nothing to read.
        if (offset > file_.GetLength())
            return false;
        file_.Seek(static_cast<int64_t>(offset), platform::SeekFrom::Begin);
        return true;
    } catch (const FileException&) {
        return false;
    }
}

uint64_t LineReader::Remaining() const {
    try {
        const uint64_t length = file_.GetLength(), position = file_.GetPosition();
        return length > position ? length - position : 0;
    } catch (const FileException&) {
        // 0 also stands for a length that cannot be found, which makes a caller that checks a
        // count against it stricter.
        return 0;
    }
}

std::string FileWriter::Encode(std::string_view text) {
    if (IsAscii(text))
        return std::string(text);
    // What the code page lacks would be stored as something else: the whole file is refused.
    std::string bytes, refused;
    // The encoding call comes first in the test so that `bytes` is filled even after an earlier
    // refusal; only the first refusal is kept for the message.
    if (!platform::TryEncodeCodePage(text, bytes, &refused) && !unencodable_) {
        unencodable_ = true;
        refusedText_ = text;
        refusedCharacter_ = refused;
    }
    return bytes;
}

static platform::FileException& LastFailureSlot() {
    thread_local platform::FileException failure(FileException::Cause::None, {});
    return failure;
}

const platform::FileException& LastCommitFailure() {
    return LastFailureSlot();
}

bool FileWriter::Commit(const std::string& path) const {
    // Reset first, so an empty path or an encoding refusal leaves the cause None and no older
    // failure shows through.
    LastFailureSlot() = FileException(FileException::Cause::None, {});
    if (path.empty())
        return false;
    if (unencodable_) {
        platform::ShowMessage(platform::CodePageRefusalMessage(
            path, platform::CodePageException(refusedText_, refusedCharacter_)));
        return false;
    }
    try {
        platform::ReplaceFileContents(path, bytes_, true);
        return true;
    } catch (const FileException& e) {
        if (e.cause() == FileException::Cause::AccessDenied ||
            e.cause() == FileException::Cause::SharingViolation)
            platform::ShowMessage(
                platform::FillMessage(platform::LoadString(kIdsCannotOpenFile, kPathTexts), path));
        LastFailureSlot() = e;
        return false;
    }
}

std::vector<std::string> CutFields(std::string_view line, size_t count,
                                   std::string_view separators) {
    std::vector<std::string> fields(count);
    size_t start = 0;
    // After a closing separator `start` equals the line's size and the next field is empty. "a,b"
    // cut into three gives "a", "b", ""; "a,b,c" cut into two gives "a", "b" and drops the rest.
    for (size_t i = 0; i < count && start <= line.size(); ++i) {
        const size_t comma = line.find_first_of(separators, start);
        if (comma == std::string_view::npos) {
            fields[i] = platform::Trim(line.substr(start));
            break;
        }
        fields[i] = platform::Trim(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

// The explicit length 3 keeps the zero byte in the set of refused characters; without it the
// literal would end before that byte.
bool IsNameInFolder(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace listtext
