/*
 * Turns a finished report text into a .txt file on disk. ExportReport drives the steps:
 * FirstFreeReportName proposes a name, the answer comes back through ReportExportUi, the text is
 * encoded, and WriteTextModeFile stores the bytes. Encoding has to come before writing, because
 * the writer takes bytes and not the original text. The two report builders stand apart from this
 * path: they join strings that are already formatted and touch no file.
 */
#include "dialogs/report_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

std::string NextNumberedName(const std::string& name) {
    size_t n = 0;
    while (n < name.size() && name[name.size() - 1 - n] >= '0' && name[name.size() - 1 - n] <= '9')
        ++n;
    // Nine digits at most, so the value fits even a 32-bit long.
    if (n > 9)
        return name;
    const std::string prefix = name.substr(0, name.size() - n);
    // Without trailing digits the count starts at 0, so the first successor ends in 1.
    const long value = n ? std::strtol(name.c_str() + prefix.size(), nullptr, 10) : 0;
    if (value >= 999999999)
        return name;
    std::string number = std::to_string(value + 1);
    // Restores leading zeros: for REPORT009 n is 3 and the number "10", so one zero gives
    // REPORT010. The size test also keeps the unsigned subtraction from wrapping when 999 grows to
    // 1000.
    if (number.size() < n)
        number.insert(0, n - number.size(), '0');
    return prefix + number;
}

std::string ReportTimeLine(const std::tm& t) {
    char buf[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
    // 2024.01.
    std::snprintf(buf, sizeof buf, "\t\t%04d.%02d.%02d   %02d:%02d:%02d\n\n", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string PolygonalAreaReportText(const std::string& area, const std::string& unit,
                                    int polyline_index, const std::string& rotation,
                                    const std::tm& local) {
    std::string s = "KESTRA Scene Weaver Polygonal Area Report\n\n";
    s += ReportTimeLine(local);
    s += "AREA:\n=========\n";
    // The "2" after the unit marks the square: unit "m" prints as "(m2)".
    s += "   Polygonal Area:    " + area + " (" + unit + "2)\n\n";
    s += "   Polyline Index:    " + std::to_string(polyline_index) + "\n";
    s += "\n   Rotation Angle: " + rotation + "\n";
    return s;
}

std::string SurfaceAreaReportText(const std::string& area, const std::string& unit,
                                  const std::string& tin_name, const std::tm& local) {
    std::string s = "KESTRA Scene Weaver Surface Area Report\n\n";
    s += ReportTimeLine(local);
    s += "AREA:\n=========\n";
    s += "   Surface Area:    " + area + " (" + unit + "2)\n\n";
    s += "   TIN: " + tin_name + "\n\n";
    return s;
}

std::string FirstFreeReportName(const std::string& folder, const std::string& base,
                                const std::function<bool(const std::string&)>& exists) {
    std::string name = base;
    // `folder` is joined as it stands, so it must end in '/'. With REPORT001.txt and REPORT002.txt
    // present, base REPORT001 yields REPORT003.txt.
    while (exists(folder + name + ".txt")) {
        std::string next = NextNumberedName(name);
        // An unchanged name is how NextNumberedName says it cannot go on; without this test the
        // loop would never end.
        if (next == name)
            break;  // cannot advance: offer it, the dialog asks before replacing
        name = next;
    }
    return name + ".txt";
}

bool WriteTextModeFile(const std::string& path, const std::string& text,
                       platform::FileException* error) {
    // Only FileException becomes a false result; other exceptions pass through to the caller.
    try {
        platform::ReplaceFileContents(path, text, true);
        return true;
    } catch (const platform::FileException& e) {
        // `error` may be null when the caller needs only the result.
        if (error)
            *error = e;
        return false;
    }
}

namespace {

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/report" has no extension, while
    // "a/REPORT.TXT" gives "txt".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool ExportReport(const std::string& folder, const std::string& base, const std::string& text,
                  ReportExportUi& ui) {
    const std::string filter = platform::LoadTranslatedString(17402) + "|";
    std::error_code ec;
    // The error_code form does not throw when the folder cannot be entered; the export goes on,
    // and the dialog is given `folder` explicitly.
    std::filesystem::current_path(folder, ec);
    const std::string dir = folder + "/";
    const std::string proposed = FirstFreeReportName(dir, base, [](const std::string& p) {
        std::error_code e;
        return std::filesystem::exists(p, e);
    });
    std::string path;
    // Ends only on cancel or a non-empty path; each repeat offers the same proposed name.
    for (;;) {
        std::optional<std::string> chosen = ui.AskPath(proposed, filter, folder);
        if (!chosen)
            return false;
        if (!chosen->empty()) {
            path = *chosen;
            break;
        }
        ui.ShowMessage(platform::FillMessage(platform::LoadTranslatedString(10207), ""));
    }
    // The suffix is added, not swapped in: "run.log" becomes "run.log.txt", while "run.TXT" stays
    // as it is.
    if (LowerExtension(path) != "txt")
        path += ".txt";
    // Reports are stored in the system code page; a text it cannot hold is refused before
    // the file is touched.
    std::string bytes;
    try {
        bytes = platform::EncodeCodePage(text);
    } catch (const platform::CodePageException& e) {
        ui.ShowMessage(platform::CodePageRefusalMessage(path, e));
        return false;
    }
    // Starts without a cause; WriteTextModeFile fills it in, and the cause then selects the
    // message.
    platform::FileException error(platform::FileException::Cause::None, {});
    if (WriteTextModeFile(path, bytes, &error))
        return true;
    // Every failure is shown, the full disk and the failing device as much as a locked folder.
    if (error.cause() == platform::FileException::Cause::AccessDenied)
        ui.ShowMessage(platform::FillMessage(platform::LoadTranslatedString(10030), path));
    else
        ui.ShowMessage(platform::ErrorMessage(error));
    return false;
}
