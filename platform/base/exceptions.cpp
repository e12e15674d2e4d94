/*
 * Turns a caught exception into the text a user sees and shows it. ErrorMessage tests the dynamic
 * type in turn (file, archive, memory, argument) and maps the cause to a string-table number;
 * LoadString fetches the text and FillMessage puts the file's name in. ReportError passes the
 * result to ShowMessage, and ReplaceFileContentsOrReport joins a file replacement to that report.
 */
#include "platform/base/exceptions.h"

#include "platform/base/archive.h"
#include "platform/base/error_texts.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace platform {

namespace {

std::string ErrorText(unsigned id, const std::string& name) {
    return FillMessage(LoadString(id, kErrorTexts), name);
}

}  // namespace

std::string ErrorMessage(const std::exception& error) {
    if (auto* f = dynamic_cast<const FileException*>(&error)) {
        const std::string& name = f->file_name();
        using C = FileException::Cause;
        switch (f->cause()) {
            case C::NotFound:
                return ErrorText(ids::kErrFileNotFound, name);
            case C::BadPath:
                return ErrorText(ids::kErrFileBadPath, name);
            case C::TooManyOpenFiles:
                return ErrorText(ids::kErrFileTooManyOpen, name);
            case C::AccessDenied:
                return ErrorText(ids::kErrFileAccessDenied, name);
            // A lock held elsewhere reads the same to a user whichever of the two causes was
            // raised.
            case C::SharingViolation:
            case C::LockViolation:
                return ErrorText(ids::kErrFileSharing, name);
            case C::DiskFull:
                return ErrorText(ids::kErrFileDiskFull, name);
            case C::EndOfFile:
                return ErrorText(ids::kErrFileEndOfFile, name);
            case C::HardIO:
                return ErrorText(ids::kErrFileHardIO, name);
            default:
                return ErrorText(ids::kErrFileUnexpected, name);
        }
    }
    if (auto* a = dynamic_cast<const ArchiveException*>(&error)) {
        const std::string& name = a->file_name();
        using C = ArchiveException::Cause;
        switch (a->cause()) {
            case C::EndOfFile:
                return ErrorText(ids::kErrArchiveEndOfFile, name);
            // This text has no %s, so it is loaded without the file's name.
            case C::BadClass:
            case C::BadIndex:
                return LoadString(ids::kErrArchiveBadFormat, kErrorTexts);
            case C::BadSchema:
                return ErrorText(ids::kErrArchiveBadSchema, name);
            // Generic, ReadOnly, WriteOnly and None have no text of their own here and share the
            // unexpected-error one.
            default:
                return ErrorText(ids::kErrFileUnexpected, name);
        }
    }
    // MemoryException derives from std::bad_alloc, so it is caught by this test too.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return LoadString(ids::kErrOutOfMemory, kErrorTexts);
    // A plain std::invalid_argument is not matched and gets the unsupported-operation text below.
    if (dynamic_cast<const InvalidArgumentException*>(&error))
        return LoadString(ids::kErrInvalidArgument, kErrorTexts);
    return LoadString(ids::kErrUnsupported, kErrorTexts);
}

void ReportError(const std::exception& error) {
    ShowMessage(ErrorMessage(error), {}, PromptButtons::Ok, PromptIcon::Error);
}

bool ReplaceFileContentsOrReport(const std::string& path, std::string_view contents, bool text) {
    try {
        ReplaceFileContents(path, contents, text);
        return true;
    } catch (const FileException& e) {
        // Other exceptions, such as std::bad_alloc, pass through to the caller.
        ReportError(e);
        return false;
    }
}

}  // namespace platform
