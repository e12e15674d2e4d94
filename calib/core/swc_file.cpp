#include "calib/core/swc_file.h"

#include <charconv>

#include "calib/core/text_io.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace lensfit {

namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Splits a line into its fields at any run of white space.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsWhite(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsWhite(line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A number at the start of a field, as "%d" and "%lf" take it: a leading '+' is allowed
// and anything after the number is not read. An int out of range is refused.
template <class T>
bool ParseLeading(std::string_view field, T& value) {
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end != field.data();
}

// The measurement truncates positions to int pixels; a value outside that range (NaN and
// the infinities included) is no position and must not reach the conversion.
bool IsPixel(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

}  // namespace

SwcReadStatus ReadCalibrationSwc(const std::string& path, SwcContents& contents) {
    using namespace platform::open_flags;
    using Cause = platform::FileException::Cause;
    platform::StdioFile file;
    platform::FileException error(Cause::None, path);
    if (!file.Open(path, kRead | kText, &error)) {
        return error.cause() == Cause::AccessDenied || error.cause() == Cause::SharingViolation
                   ? SwcReadStatus::Refused
                   : SwcReadStatus::OpenFailed;
    }
    try {
        std::string line;
        if (!ReadTextLine(file, line))
            return SwcReadStatus::MissingLine;
        contents.imagePath = line;

        auto next = [&](std::vector<std::string_view>& fields, std::string& storage) {
            if (!ReadTextLine(file, storage))
                return SwcReadStatus::MissingLine;
            fields = Fields(storage);
            return fields.empty() ? SwcReadStatus::EmptyLine : SwcReadStatus::Ok;
        };
        std::vector<std::string_view> f;
        if (SwcReadStatus s = next(f, line); s != SwcReadStatus::Ok)
            return s;
        if (f.size() < 2 || !ParseLeading(f[0], contents.width) ||
            !ParseLeading(f[1], contents.height)) {
            return SwcReadStatus::BadLine;
        }
        int count = 0;
        if (SwcReadStatus s = next(f, line); s != SwcReadStatus::Ok)
            return s;
        if (!ParseLeading(f[0], count))
            return SwcReadStatus::BadLine;
        for (int i = 0; i < count; ++i) {
            if (SwcReadStatus s = next(f, line); s != SwcReadStatus::Ok)
                return s;
            SwcPoint p;
            // Writers always write four fields; a line with fewer is not a point.
            if (f.size() < 4 || !ParseLeading(f[0], p.number) || !ParseLeading(f[1], p.x) ||
                !ParseLeading(f[2], p.y) || !ParseLeading(f[3], p.flag) || !IsPixel(p.x) ||
                !IsPixel(p.y)) {
                return SwcReadStatus::BadLine;
            }
            contents.points.push_back(p);
        }
        return SwcReadStatus::Ok;
    } catch (const platform::FileException&) {
        return SwcReadStatus::MissingLine;
    }
}

std::string FormatCalibrationSwc(const SwcContents& contents) {
    std::string text = contents.imagePath + "\n";
    text += FormatText("%d\t%d\n", contents.width, contents.height);
    text += FormatText("%d\n", static_cast<int>(contents.points.size()));
    for (const SwcPoint& p : contents.points)
        text += FormatText("%d\t\t%lf\t%lf\t%d\n", p.number, p.x, p.y, p.flag);
    return text;
}

SwcWriteStatus WriteCalibrationSwc(const std::string& path, const SwcContents& contents,
                                   platform::FileException* error) {
    using Cause = platform::FileException::Cause;
    std::string bytes;
    if (!platform::TryEncodeCodePage(FormatCalibrationSwc(contents), bytes))
        return SwcWriteStatus::CodePage;
    try {
        platform::ReplaceFileContents(path, bytes, true);
    } catch (const platform::FileException& e) {
        if (error)
            *error = e;
        return e.cause() == Cause::AccessDenied || e.cause() == Cause::SharingViolation
                   ? SwcWriteStatus::Refused
                   : SwcWriteStatus::Failed;
    }
    return SwcWriteStatus::Ok;
}

}  // namespace lensfit
