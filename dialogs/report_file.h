// Report files of the result dialogs: free numbered names, the report texts and the
// export steps (choose a name, write the file), without any window: the dialogs pass
// the save dialog and the message box in.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class FileException;
}

// The next name after `name` by its trailing decimal number, keeping its width:
// REPORT001 -> REPORT002, REPORT999 -> REPORT1000, REPORT -> REPORT1. Names with more
// than nine trailing digits, or a number of 999999999 or more, come back unchanged.
std::string NextNumberedName(const std::string& name);

// The time line of a report: "\t\t%04d.%02d.%02d   %02d:%02d:%02d\n\n".
std::string ReportTimeLine(const std::tm& local);

std::string PolygonalAreaReportText(const std::string& area, const std::string& unit,
                                    int polyline_index, const std::string& rotation,
                                    const std::tm& local);
std::string SurfaceAreaReportText(const std::string& area, const std::string& unit,
                                  const std::string& tin_name, const std::tm& local);

// `base` + ".txt", or the first numbered successor of `base` whose file does not exist
// in `folder` (with a trailing '/'). When the numbering cannot advance, the last name
// tried is offered (the save dialog then asks before replacing it).
std::string FirstFreeReportName(const std::string& folder, const std::string& base,
                                const std::function<bool(const std::string&)>& exists);

// What exporting asks of the user interface.
class ReportExportUi {
public:
    virtual ~ReportExportUi() = default;
    // The save dialog: proposed file name, filter, initial folder; nullopt on cancel.
    virtual std::optional<std::string> AskPath(const std::string& name, const std::string& filter,
                                               const std::string& folder) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
};

// The export steps of every result report: the current directory becomes `folder`
// (no trailing '/'), the first free name is offered, an empty answer gets message
// 10207 and the dialog again, a path whose extension is not "txt" gets ".txt", and the
// text is written in the system code page with CR LF line ends. A text the code page
// cannot hold is refused with a message and nothing is written. A file that cannot be
// opened for lack of access gets message 10030, any other failure (a full disk, an I/O
// error, a missing folder) the framework's text naming the file and the cause; the old
// file is kept. True when the file was written.
bool ExportReport(const std::string& folder, const std::string& base, const std::string& text,
                  ReportExportUi& ui);

// Writes the bytes of `text` in text mode (every "\n" as CR LF) beside the file and renames
// them over it, so that a failure keeps the old file. On failure returns false with `error`
// naming the file and the cause.
bool WriteTextModeFile(const std::string& path, const std::string& text,
                       platform::FileException* error);
