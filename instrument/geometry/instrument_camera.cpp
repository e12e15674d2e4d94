/*
 * Keeps the camera's default values and fills the record from an orientation text file with one
 * item per line. ReadLine cuts the bytes into lines, LeadingNumber turns a line into a finite
 * number, and PixelCount narrows the image sizes to int. ReadOrientFile runs these in a fixed line
 * order on a copy of the record and assigns the copy back only after the tenth value. Failures
 * leave through Fail, which shows the message and supplies the 0 to return.
 */
#include "instrument/geometry/instrument_camera.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/geometry/angles.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The leading decimal number of the line as "%lf" reads it, in any locale: leading blanks
// and a sign allowed, anything after the number ignored. Infinite and undefined values are
// refused, because no size, offset or angle of the camera can be one.
bool LeadingNumber(const std::string& line, double* value) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are consumed by hand
    // and a minus is applied at the end.
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    // A second sign is refused here because from_chars takes a minus itself: without this test
    // "+-5" would be read as -5.
    if (i >= line.size() || line[i] == '+' || line[i] == '-')
        return false;
    double v = 0.0;
    const auto r =
        std::from_chars(line.data() + i, line.data() + line.size(), v, std::chars_format::general);
    // A number too large for a double sets r.ec, but "inf" and "nan" parse without an error, so
    // isfinite has to catch them.
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    *value = negative ? -v : v;
    return true;
}

bool PixelCount(double value, int* out) {
    // The range is tested on the truncated value, before the cast, since casting a double outside
    // int is undefined. The negated form also refuses a NaN, which fails both comparisons.
    const double t = std::trunc(value);
    if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
        return false;
    *out = static_cast<int>(t);
    return true;
}

int Fail(const char* text, const std::string& path) {
    platform::ShowMessage(platform::FillMessage(text, path));
    return 0;
}

}  // namespace

CInstrumentCamera::CInstrumentCamera() {
    camera.focalLength = 8.0;
    // In pixels of 0.0056 mm this point is 1.792 / 0.0056 = 320 across and 1.344 / 0.0056 = 240
    // down.
    camera.principalPoint.x = 1.792;
    camera.principalPoint.y = 1.344;
    camera.resolution.x = 0.0056;
    camera.resolution.y = 0.0056;
    camera.distortion.SetType(0);
}

int CInstrumentCamera::ReadLine(platform::File& file, std::string& line) {
    line.clear();
    bool tooLong = false;
    char c = 0;
    while (file.Read(&c, 1) == 1 && c != '\n') {
        // The + 1 keeps room for the terminator, so 515 bytes fit, a carriage return among them. A
        // longer line is still read up to its line feed, so that the next call starts on a new
        // line.
        if (line.size() + 1 < kLineBufferBytes)
            line.push_back(c);
        else
            tooLong = true;
    }
    if (tooLong) {
        line.clear();
        return -1;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return static_cast<int>(line.size());
}

int CInstrumentCamera::ReadOrientFile(const std::string& path, int check) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return Fail("%s\nFile Open Error", path);
    // Everything goes into a copy first: a file that fails half-way leaves the record
    // as it was, not half old and half new.
    CInstrumentCamera read = *this;
    try {
        std::string line;
        // An empty line and the end of the file both give 0 and an overlong line gives -1, so
        // blank lines are failures and are not skipped.
        if (ReadLine(file, line) <= 0)
            return Fail("%s\nFile Read Error", path);
        if (check && Trimmed(line) != kOrientFileTag)
            return Fail("%s\nInvalid File", path);
        // The order of these pointers is the order of the lines in the file; they point into the
        // copy, not into *this.
        int* const sizes[] = {&read.width1, &read.height1, &read.width2, &read.height2};
        double* const values[] = {&read.offset.x,       &read.offset.y,     &read.offset.z,
                                  &read.rotation.omega, &read.rotation.phi, &read.rotation.kappa};
        for (int item = 0; item < 10; ++item) {
            double value = 0.0;
            if (ReadLine(file, line) <= 0 || !LeadingNumber(line, &value))
                return Fail("%s\nFile Read Error", path);
            // Items 0 to 3 are sizes, 4 to 6 the offset and 7 to 9 the angles, so -90 in the last
            // line is stored as -π/2.
            if (item < 4) {
                if (!PixelCount(value, sizes[item]))
                    return Fail("%s\nFile Read Error", path);
            } else {
                *values[item - 4] = item >= 7 ? value * kDegToRad : value;
            }
        }
    } catch (const platform::FileException&) {
        return Fail("%s\nFile Read Error", path);
    }
    *this = read;
    return 1;
}
