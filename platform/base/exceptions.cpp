#include "platform/base/exceptions.h"

#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"

namespace platform {

std::string ErrorMessage(const std::exception& error) {
    if (auto* f = dynamic_cast<const FileException*>(&error)) {
        const std::string& name = f->file_name();
        using C = FileException::Cause;
        switch (f->cause()) {
            case C::NotFound:
                return name + " was not found.";
            case C::BadPath:
                return name + " contains an invalid path.";
            case C::TooManyOpenFiles:
                return name + " could not be opened because there are too many open files.";
            case C::AccessDenied:
                return "Access to " + name + " was denied.";
            case C::SharingViolation:
            case C::LockViolation:
                return "Sharing violation in accessing " + name + ".";
            case C::DiskFull:
                return "Disk full while accessing " + name + ".";
            case C::EndOfFile:
                return "An attempt was made to access " + name + " past its end.";
            case C::HardIO:
                return "A hardware I/O error was reported while accessing " + name + ".";
            default:
                return "An unexpected error occurred while accessing " + name + ".";
        }
    }
    if (auto* a = dynamic_cast<const ArchiveException*>(&error)) {
        const std::string& name = a->file_name();
        using C = ArchiveException::Cause;
        switch (a->cause()) {
            case C::EndOfFile:
                return "Unexpected end of file while reading " + name + ".";
            case C::BadClass:
            case C::BadIndex:
                return "Unexpected file format.";
            case C::BadSchema:
                return "Unable to read " + name +
                       ": it contains an unexpected version of an "
                       "object.";
            default:
                return "An unexpected error occurred while accessing " + name + ".";
        }
    }
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Out of memory.";
    if (dynamic_cast<const InvalidArgumentException*>(&error))
        return "Encountered an improper argument.";
    return "An unsupported operation was attempted.";
}

void ReportError(const std::exception& error) {
    ShowMessage(ErrorMessage(error), {}, PromptButtons::Ok, PromptIcon::Error);
}

}  // namespace platform
