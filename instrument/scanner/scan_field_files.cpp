// The scanner's field files and the image records of its photographs.
#include "instrument/scanner/scan_field_files.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/raster/dib.h"
#include "instrument/scanner/cam_calib.h"
#include "instrument/scanner/scanner_texts.h"
#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace scan_field {

namespace {

// Turns the small files a scanner leaves in the field into values in memory. Most formats come as
// a pair: a reader loads at most a fixed number of bytes and hands them to a parser that touches
// no files, so parsing can be used on data from elsewhere. The camera record built from the
// calibration is the starting point for the record of a single photograph, which copies its pose
// and turns it by the head angles. Raw pictures take a separate path, decoded into a 24-bit image
// and saved as JPEG. The functions share no mutable state.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Larger text files are no station or target files; they are not read into memory.
constexpr std::size_t kMaxTextBytes = 1 << 16;

// The search ends at the first match that is not a directory, so a subfolder called "old.jpg" does
// not count as a picture.
bool FolderHas(const std::string& folder, const char* pattern) {
    platform::FileFind find;
    bool more = find.FindFile(platform::WithTrailingSlash(folder) + pattern);
    while (more) {
        if (!find.IsDirectory())
            return true;
        more = find.FindNextFile();
    }
    return false;
}

// Up to `limit` bytes of the file; false (reported with the file error when `report`) when
// it cannot be opened.
bool ReadBytes(const std::string& path, std::size_t limit, std::vector<uint8_t>& out, bool report) {
    // A file shorter than the limit still succeeds, with `out` cut to what was read, so callers
    // needing an exact size must check it. After a false return `out` may hold a partly filled
    // buffer and must not be used.
    out.clear();
    platform::File file;
    platform::FileException error(platform::FileException::Cause::None, {});
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary, &error)) {
        if (report)
            platform::ReportError(error);
        return false;
    }
    try {
        out.resize(limit);
        std::size_t got = 0;
        // One read may deliver fewer bytes than asked for; only a count of 0 marks the end of the
        // file.
        while (got < limit) {
            const std::size_t n = file.Read(out.data() + got, limit - got);
            if (n == 0)
                break;
            got += n;
        }
        out.resize(got);
        file.Close();
    } catch (const platform::FileException& e) {
        if (report)
            platform::ReportError(e);
        return false;
    }
    return true;
}

// A text file whole, decoded from the code page; false when it cannot be opened or is
// larger than any file of its kind.
bool ReadText(const std::string& path, std::string& text) {
    std::vector<uint8_t> bytes;
    // The extra byte tells a full file from an oversized one: 65,536 bytes pass, while a longer
    // file yields 65,537 and is refused without a message.
    if (!ReadBytes(path, kMaxTextBytes + 1, bytes, true) || bytes.size() > kMaxTextBytes)
        return false;
    text = platform::CodePageToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

// The lines of a text, each trimmed; a last line without its line feed counts.
std::vector<std::string> TrimmedLines(std::string_view text, std::size_t most) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Empty lines inside the text are kept, because callers address lines by position: "a\n\nb"
    // gives three entries, "a\n" only one. Stopping at `most` leaves trailing text unread.
    while (pos < text.size() && lines.size() < most) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(platform::Trim(text.substr(pos, end - pos)));
        pos = end + 1;
    }
    return lines;
}

// Assembles the value from its highest byte down, so the stored order is little-endian whatever
// the host uses. The copy through memcpy avoids alignment and aliasing trouble; `p` must have 8
// readable bytes.
double ReadDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(platform::GetLE32(p));
}

// Works on its own copy, so the caller's matrix stays as it was.
CRot Transposed(CRot r) {
    r.Transpose();
    return r;
}

// Position R p and matrix (R M^T)^T, the angles decomposed again.
void TurnPose(const CRot& r, CImage& image) {
    // Separate locals keep the old centre intact while the new one is computed from it.
    double x = 0, y = 0, z = 0;
    r.Transform(image.center.x, image.center.y, image.center.z, x, y, z);
    image.center.x = x, image.center.y = y, image.center.z = z;
    CRot m;
    // The result equals M R^T, so turning by R1 and then by R2 is the same as one turn by R2 R1.
    r.Multiply(Transposed(image.rotation), m);
    m.Transpose();
    image.rotation = m;
    // The angles are derived from the new matrix so that the two descriptions of the pose agree.
    image.rotation.ToAngles(kRotXYZ, image.angles);
}

}  // namespace

bool FolderHasClrFiles(const std::string& folder) {
    return FolderHas(folder, "*.clr");
}
bool FolderHasJpgFiles(const std::string& folder) {
    return FolderHas(folder, "*.jpg");
}
bool FolderHasTrgFiles(const std::string& folder) {
    return FolderHas(folder, "*.trg");
}

// ---------------------------------------------------------------- station text

int ParseStationText(std::string_view text, std::string& station, std::string& backsight,
                     double& height) {
    const std::vector<std::string> lines = TrimmedLines(text, 3);
    // The outputs are written only once all three lines are present; an empty name line still
    // counts as a line.
    if (lines.size() < 3)
        return 0;
    station = lines[0];
    backsight = lines[1];
    // Text that is no number becomes 0, and so do "inf" and "nan", which atof accepts.
    height = std::atof(lines[2].c_str());
    if (!std::isfinite(height))
        height = 0.0;
    return 1;
}

int ReadStationTextFile(const std::string& path, std::string& station, std::string& backsight,
                        double& height) {
    std::string text;
    if (!ReadText(path, text))
        return 0;
    return ParseStationText(text, station, backsight, height);
}

// ---------------------------------------------------------------- camera calibration

int ParseCamCalib(const uint8_t* data, std::size_t size, CImage& record) {
    if (size == 0)
        return 0;
    // The decoder is always given a full record; zeros fill whatever a short file lacks.
    uint8_t bytes[kCamCalibBytes] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    CamCalib128 calib;
    calib.Read(bytes, sizeof bytes);
    const CamCalibBase& b = calib.base;
    record.Reset();
    CCamera& camera = record.camera;
    camera.name = "VSR2000";
    camera.fiducialFlag = 0;
    camera.focalLength = b.focalLength;
    camera.principalPoint.x = b.principalX;
    camera.principalPoint.y = b.principalY;
    camera.distortion.SetType(b.distortionModel);
    for (int i = 0; i < 4; ++i)
        camera.distortion.coef[i] = b.coef[i];
    camera.resolution.x = b.pixelX;
    camera.resolution.y = b.pixelY;
    record.center.x = calib.position.x;
    record.center.y = calib.position.y;
    record.center.z = calib.position.z;
    record.angles.Set(calib.anglesDeg.omega * kDegToRad, calib.anglesDeg.phi * kDegToRad,
                      calib.anglesDeg.kappa * kDegToRad);
    record.rotation.FromAngles(kRotXYZ, record.angles);
    // The comparison needs a tolerance because the stored sizes are floating-point. With 0.0059
    // the camera resolution becomes 0.00295, while the image's pixel size below is taken from the
    // unhalved value.
    if (std::fabs(b.pixelX - 0.0059) <= 1e-6 && std::fabs(b.pixelY - 0.0059) <= 1e-6) {
        camera.resolution.x /= 2.0;
        camera.resolution.y /= 2.0;
    }
    // These are the full dimensions against which MakeScannerImageRecord compares a photograph's
    // size.
    record.width = 1200;
    record.height = 1600;
    record.pixelSize.x = b.pixelX;
    record.pixelSize.y = b.pixelY;
    return 1;
}

int ReadCamCalibFile(const std::string& path, CImage& record) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, kCamCalibBytes, bytes, true))
        return 0;
    return ParseCamCalib(bytes.data(), bytes.size(), record);
}

int MakeScannerImageRecord(const CImage& camera, double h, double v, int width, int height,
                           CImage& out) {
    // `out` must be a different object from `camera`, since it is cleared before the camera's
    // values are copied.
    out.Reset();
    CRot r1;
    r1.FromAngles(kRotZYX, CWPK(-v * kDegToRad, 0.0, -h * kDegToRad));
    out.center = camera.center;
    out.rotation = camera.rotation;
    // Needs centre and rotation already copied, as it turns the pose in place.
    TurnPose(r1, out);
    out.camera = camera.camera;
    out.width = width;
    out.height = height;
    const int w = camera.width, hc = camera.height;
    double factor = 1.0;
    // Multiplying the photograph's size avoids the rounding of a division: against 1200 x 1600,
    // 600 x 800 is half and 300 x 400 a quarter, but 599 x 800 is neither. Both sides must match;
    // a custom size keeps factor 1.
    if (width == w && height == hc) {
        out.camera.name = "VSR2000_Fine";
    } else if (2 * width == w && 2 * height == hc) {
        out.camera.name = "VSR2000_Normal";
        factor = 2.0;
    } else if (4 * width == w && 4 * height == hc) {
        out.camera.name = "VSR2000_Low";
        factor = 4.0;
    } else {
        out.camera.name = "VSR2000_Custom";
    }
    // Fewer pixels across the same sensor area means larger ones: 0.00295 at half size becomes
    // 0.0059. The image's pixel size follows the camera's here.
    out.camera.resolution.x = camera.camera.resolution.x * factor;
    out.camera.resolution.y = camera.camera.resolution.y * factor;
    out.pixelSize.x = out.camera.resolution.x;
    out.pixelSize.y = out.camera.resolution.y;
    return 1;
}

int RotateImageRecord(const CRot& rotation, CImage& image) {
    TurnPose(rotation, image);
    return 1;
}

// ---------------------------------------------------------------- angle and rotation files

int ParseAngRecord(const uint8_t* data, std::size_t size, int32_t& h, int32_t& v) {
    // A longer buffer is accepted and its first 8 bytes used. The words are passed on unscaled,
    // whereas MakeScannerImageRecord expects degrees.
    if (size < static_cast<std::size_t>(kAngBytes))
        return 0;
    h = ReadInt32(data);
    v = ReadInt32(data + 4);
    return 1;
}

int ReadAngFile(const std::string& path, int32_t& h, int32_t& v) {
    platform::File file;
    if (!OpenFileWithRule(file, path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return 0;
    uint8_t bytes[kAngBytes];
    std::size_t got = 0;
    try {
        while (got < sizeof bytes) {
            const std::size_t n = file.Read(bytes + got, sizeof bytes - got);
            if (n == 0)
                break;
            got += n;
        }
        file.Close();
    } catch (const platform::FileException&) {
        return 0;
    }
    // A file that ended early is refused here through `got`, leaving `h` and `v` unchanged.
    return ParseAngRecord(bytes, got, h, v);
}

int ParseRotationRecord(const uint8_t* data, std::size_t size, CRot& rotation) {
    rotation.SetIdentity();
    if (size == 0)
        return 0;
    // The loop below reads all 72 bytes, so the buffer is zeroed before a possibly shorter record
    // is copied in.
    uint8_t bytes[kRotationBytes] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    double* cells[9] = {&rotation.r11, &rotation.r12, &rotation.r13, &rotation.r21, &rotation.r22,
                        &rotation.r23, &rotation.r31, &rotation.r32, &rotation.r33};
    for (int i = 0; i < 9; ++i)
        *cells[i] = ReadDouble(bytes + 8 * i);
    return 1;
}

int ReadRotationFile(const std::string& path, CRot& rotation) {
    // Also reset here, because the early returns below never reach the parser.
    rotation.SetIdentity();
    // Checked first so that a missing file stays silent, while one that exists but cannot be
    // opened is reported by ReadBytes.
    if (!platform::IsFile(path))
        return 0;
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, kRotationBytes, bytes, true))
        return 0;
    return ParseRotationRecord(bytes.data(), bytes.size(), rotation);
}

// ---------------------------------------------------------------- target file

TargetParse ParseTargetText(std::string_view text, ScanTarget& target) {
    // Fourteen lines are the version, the name and twelve numbers; anything after them is ignored.
    const std::vector<std::string> lines = TrimmedLines(text, 14);
    // The version is tested before the length, so a foreign file is reported as such however short
    // it is.
    if (lines.empty() || lines[0] != kTargetVersion)
        return TargetParse::UnknownVersion;
    // An empty name line gives NoName even if the numbers are missing too; no name line at all
    // gives Incomplete.
    if (lines.size() < 2 || lines[1].empty())
        return lines.size() < 2 ? TargetParse::Incomplete : TargetParse::NoName;
    if (lines.size() < 14)
        return TargetParse::Incomplete;
    double v[12];
    for (int i = 0; i < 12; ++i) {
        v[i] = std::atof(lines[static_cast<std::size_t>(i) + 2].c_str());
        if (!std::isfinite(v[i]))
            v[i] = 0.0;
    }
    // Filled separately and assigned at the end, so `target` changes only when the result is Ok.
    ScanTarget out;
    out.point.name = lines[1];
    out.point.x = v[0], out.point.y = v[1], out.point.z = v[2];
    // For the vertical angle, a stored -22.5 gives 45 degrees.
    out.h = v[3];
    // The file holds half the negated angle.
    out.v = -2.0 * v[4];
    out.d = v[5];
    out.value = v[6];
    for (int i = 0; i < 5; ++i)
        out.ellipse[i] = v[7 + i];
    target = out;
    return TargetParse::Ok;
}

int ReadTargetFile(const std::string& path, ScanTarget& target) {
    std::string text;
    if (!ReadText(path, text))
        return 0;
    switch (ParseTargetText(text, target)) {
        case TargetParse::Ok:
            return 1;
        case TargetParse::UnknownVersion:
            platform::ShowMessage(platform::FillMessage("Unknown file version : %s", path));
            return 0;
        case TargetParse::NoName:
            platform::ShowMessage(scanner_text::Text(scanner_text::kIdsInvalidTargetName));
            return 0;
        case TargetParse::Incomplete:
            break;
    }
    return 0;
}

// ---------------------------------------------------------------- raw pictures

bool Decode565(const uint8_t* data, std::size_t size, CDib& image) {
    // The exact size, 600 * 800 * 2, keeps the pointer below inside the data; the image is not
    // created for any other size.
    if (size != k565Bytes || !image.CreateImage(k565Width, k565Height, 24, 0, false, 0))
        return false;
    const uint8_t* p = data;
    for (int y = 0; y < k565Height; ++y)
        for (int x = 0; x < k565Width; ++x, p += 2) {
            // Green straddles the two bytes: its upper three bits come from p0, its lower three
            // from p1. The bytes 07 E0 give green 0xE0 | 0x1C = 252, with red and blue 0; the cast
            // drops the green bits shifted out of blue.
            const uint8_t p0 = p[0], p1 = p[1];
            const uint8_t bgr[3] = {static_cast<uint8_t>(p1 << 3),
                                    static_cast<uint8_t>((p0 & 7) << 5 | ((p1 >> 3) & 0x1C)),
                                    static_cast<uint8_t>(p0 & 0xF8)};
            image.SetPixel(bgr, x, y, kChannelBgr);
        }
    return true;
}

bool Convert565ToJpg(const std::string& path) {
    std::vector<uint8_t> bytes;
    // Reading stops at the picture's size, so extra bytes at the end of a file are ignored, while
    // a short file fails in Decode565.
    if (!ReadBytes(path, k565Bytes, bytes, false))
        return false;
    CDib image;
    if (!Decode565(bytes.data(), bytes.size(), image))
        return false;
    return image.SaveJpeg(SplitPath(path, 5) + SplitPath(path, 1) + ".jpg", 100);
}

bool TurnCounterClockwise(const CDib& photo, CDib& turned) {
    int w = 0, h = 0;
    photo.GetDimensions(w, h);
    // Width and height are swapped for the new image, which must not be the same object as
    // `photo`.
    if (w <= 0 || h <= 0 || !turned.CreateImage(h, w, 24, 0, false, 0))
        return false;
    uint8_t bgr[3];
    // Here `i` is the new row and `j` the new column. For a 3 x 2 picture, old pixel (2, 0) lands
    // at (0, 0) and old (0, 0) at column 0, row 2. A pixel that cannot be read is skipped.
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            if (photo.GetPixel(bgr, w - 1 - i, j, kChannelBgr))
                turned.SetPixel(bgr, j, i, kChannelBgr);
    return true;
}

}  // namespace scan_field
