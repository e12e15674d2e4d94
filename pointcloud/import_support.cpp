/*
 * Reads numbers and lines out of text files and builds the status and message texts of an import
 * or export. LineReader hands out a file's lines as views, and ScanNumbers turns a text such as
 * one of these lines into doubles, with a quick digit loop first and std::from_chars for what the
 * loop refuses. ParseInt rests on ScanNumbers. A line must be used or copied before the next call
 * of Next, which reuses the buffers behind it.
 */
#include "pointcloud/import_support.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "workspace/paths.h"

namespace ptcld_import {

namespace {

constexpr platform::StringEntry kTexts[] = {
    {kIdsImporting, "Importing..."},
    {kIdsExporting, "Exporting..."},
    {kIdsInvalidZoom, "BLOCK=%d, Zoom=%d\n\nInvalid zoom position."},
    {kIdsInvalidLength, "File:%s\n\nInvalid data length (%d) in block %d"},
};

// The six characters isspace accepts in the C locale, compared directly so that neither the locale
// nor a negative char matters.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Powers of ten a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Point lines are mostly plain decimals such as "12.345678". Their digits, read as one
// integer below 2^53 and divided by an exact power of ten, give the correctly rounded double
// in a single operation, as a full conversion would. Anything else (an exponent, a hex or
// named value, more digits than that) is left to the full conversion: false, and nothing
// read. `at` points past any sign.
bool ParsePlainDecimal(const char* at, const char* end, double& value, const char*& next) {
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    const char* p = at;
    for (; p < end && IsDigit(*p); ++p, ++count) {
        // Leading zeros count as well. Eighteen digits make at most 10^18 - 1, so the integer
        // cannot wrap before it is compared with 2^53.
        if (count == 18)
            return false;
        digits = digits * 10 + std::uint64_t(*p - '0');
    }
    // Digits after the point go on into the same integer: "12.345678" gives digits 12345678 and
    // fraction 6, hence 12345678 / 1e6. Both "5." and ".5" pass.
    if (p < end && *p == '.') {
        for (++p; p < end && IsDigit(*p); ++p, ++count, ++fraction) {
            if (count == 18 || fraction == 22)
                return false;
            digits = digits * 10 + std::uint64_t(*p - '0');
        }
    }
    if (count == 0)
        return false;
    // After these characters the number may go on in a form the loop does not read, as in "1e5",
    // so the full conversion starts over from the first digit. Any other character just ends the
    // number, as the comma in "1.5,2" does.
    if (p < end) {
        switch (*p) {
            case '.':
            case 'e':
            case 'E':
            case 'p':
            case 'P':
            case 'x':
            case 'X':
                return false;
            default:
                break;
        }
    }
    // From 2^53 on a double cannot hold every integer; the dividend might be rounded already and
    // the quotient would round a second time.
    if (digits >= (std::uint64_t{1} << 53))
        return false;
    value = double(digits) / kExactTens[fraction];
    next = p;
    return true;
}

// A decimal integer of at most 18 digits, as from_chars would read it; false for anything
// longer, which the full conversion clamps.
bool ParsePlainInteger(const char* at, const char* end, long long& value, const char*& next) {
    long long v = 0;
    int count = 0;
    const char* p = at;
    for (; p < end && IsDigit(*p); ++p, ++count) {
        // Eighteen digits always fit a long long, whose limit is about 9.2 x 10^18.
        if (count == 18)
            return false;
        v = v * 10 + (*p - '0');
    }
    if (count == 0)
        return false;
    value = v;
    next = p;
    return true;
}

}  // namespace

std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

// Joined piece by piece and not through a format, so a % in the file name stays a plain character.
std::string GridStatus(const std::string& path, std::int64_t h, std::int64_t v, unsigned text) {
    return SplitPath(path, 0) + " (H : " + std::to_string(h) + "  V : " + std::to_string(v) + ") " +
           Text(text);
}

std::string PointsStatus(const std::string& path, std::int64_t points, unsigned text) {
    return SplitPath(path, 0) + " (Points : " + std::to_string(points) + ") " + Text(text);
}

std::string FileStatus(const std::string& path, unsigned text) {
    return SplitPath(path, 0) + " " + Text(text);
}

// Numbers and texts are drawn from separate lists, so only the order within each kind counts:
// "File:%s ... (%d) in block %d" takes one text and two numbers. Inserted text is not scanned
// again, and a "%d" within a path survives.
std::string FillIntegers(const std::string& text, std::initializer_list<std::int64_t> numbers,
                         std::initializer_list<std::string> texts) {
    std::string out;
    auto number = numbers.begin();
    auto word = texts.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            const char c = text[i + 1];
            if (c == 'd' && number != numbers.end()) {
                out += std::to_string(*number++);
                ++i;
                continue;
            }
            if (c == 's' && word != texts.end()) {
                out += *word++;
                ++i;
                continue;
            }
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // Also reached by a placeholder whose list is used up, by an unknown letter after % and by
        // a % at the very end; these stay in the message as they are.
        out += text[i];
    }
    return out;
}

bool Cancelled(platform::ProgressSink* progress) {
    return progress != nullptr && progress->CheckCancelButton();
}

void RemoveFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        // The try stands inside the loop so that one file that cannot be removed does not keep the
        // later ones from being tried.
        try {
            if (platform::PathExists(path))
                platform::File::Remove(path);
        } catch (const platform::FileException&) {
        }
    }
}

// No blank is needed between numbers: with kinds "dd" the text "12-5" gives 12 and -5. On a short
// count, the entries of values past that count are left untouched.
int ScanNumbers(std::string_view text, std::string_view kinds, double* values) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    int read = 0;
    for (char kind : kinds) {
        while (at < end && IsBlank(*at))
            ++at;
        if (at == end)
            return read;
        const char* from = at;
        bool negative = false;
        if (*from == '+' || *from == '-') {
            negative = *from == '-';
            ++from;
        }
        // The sign is taken off by hand because from_chars refuses a plus. It would accept a
        // minus, though, so without this test "+-5" would be read as a number.
        if (from == end || *from == '+' || *from == '-')
            return read;
        if (kind == 'd') {
            long long v = 0;
            const char* next = nullptr;
            if (!ParsePlainInteger(from, end, v, next)) {
                std::from_chars_result r = std::from_chars(from, end, v);
                next = r.ptr;
                if (next == from)
                    return read;
                // from_chars leaves v at 0 on overflow. The largest value stands in for the
                // magnitude, and the clamp below then gives INT_MAX or, after the sign, INT_MIN.
                if (r.ec == std::errc::result_out_of_range)
                    v = LLONG_MAX;
            }
            if (negative)
                v = -v;
            if (v > INT_MAX)
                v = INT_MAX;
            if (v < INT_MIN)
                v = INT_MIN;
            values[read++] = static_cast<double>(v);
            at = next;
        } else {
            double v = 0;
            const char* next = nullptr;
            if (!ParsePlainDecimal(from, end, v, next)) {
                std::from_chars_result r = std::from_chars(from, end, v);
                next = r.ptr;
                if (next == from)
                    return read;
                if (r.ec == std::errc::result_out_of_range) {
                    // strtod gives the overflowed magnitude or zero, as sscanf would store.
                    std::string copy(from, next);
                    v = std::strtod(copy.c_str(), nullptr);
                }
            }
            // The sign is applied last, to infinities and zeros too, so "-0" gives negative zero.
            values[read++] = negative ? -v : v;
            at = next;
        }
    }
    return read;
}

// Counting starts at the file's present position, so Position is an offset in the file even when
// reading begins in the middle. The buffer is never empty, as a read of no bytes would look like
// the end of the file.
LineReader::LineReader(platform::StdioFile& file) : file_(file), consumed_(file.GetPosition()) {
    // No larger than what is left of the file (a small file costs no zeroed mebibyte); a
    // file of no known length (a pipe) gets the whole piece.
    const std::uint64_t length = file.GetLength();
    const std::uint64_t left = length > consumed_ ? length - consumed_ : 0;
    piece_.resize(left == 0 ? kPiece
                            : static_cast<std::size_t>(std::min<std::uint64_t>(left + 1, kPiece)));
}

bool LineReader::Next(std::string_view& line) {
    // The last line handed out was a view into carry_, so the buffer could not be cleared before
    // this call.
    if (carry_out_) {
        carry_.clear();
        carry_out_ = false;
    }
    // The carriage return is cut only here, after joining, so a CR that ends one piece and an LF
    // that starts the next are still dropped together.
    const auto hand_out = [&](std::string_view text) {
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        line = text;
        return true;
    };
    for (;;) {
        if (at_ < end_) {
            const char* begin = piece_.data() + at_;
            const std::size_t left = end_ - at_;
            const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', left));
            if (lf != nullptr) {
                const std::size_t length = static_cast<std::size_t>(lf - begin);
                at_ += length + 1;
                consumed_ += length + 1;
                if (carry_.empty())
                    return hand_out(std::string_view(begin, length));
                carry_.append(begin, length);
                carry_out_ = true;
                return hand_out(carry_);
            }
            // No line feed is left in this piece. Its rest is saved before the read below
            // overwrites the buffer, and counted now, so that the line's end later adds only its
            // own bytes.
            carry_.append(begin, left);
            consumed_ += left;
            at_ = end_;
        }
        const std::size_t got = file_.Read(piece_.data(), piece_.size());
        at_ = 0;
        end_ = got;
        if (got == 0) {
            // A file that ends in a line feed gives no extra empty line, while an unfinished last
            // line is handed out once; the next call clears it and returns false.
            if (carry_.empty())
                return false;
            carry_out_ = true;
            return hand_out(carry_);
        }
    }
}

// Converting a double outside the float range is undefined in C++, hence the tests before the
// cast. NaN fails both comparisons and passes through as NaN.
float ToFloat(double v) {
    if (v > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// ScanNumbers has already clamped the value to int, so the cast loses nothing. Text after the
// digits is ignored: " -7x" gives -7.
int ParseInt(std::string_view text) {
    double v = 0;
    return ScanNumbers(text, "d", &v) == 1 ? static_cast<int>(v) : 0;
}

}  // namespace ptcld_import
