// The scanner's maintenance: camera orientation files, firmware upgrade, tilt calibration.
#include "instrument/scanner/scan_maintenance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/scanner_texts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"

namespace scan_maintenance {

namespace {

// Used for results that went well and for the parameter listings; failure messages call
// platform::ShowMessage directly.
void MaintenanceInfo(const std::string& text) {
    platform::ShowMessage(text, {}, platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// Multiplying turns degrees into radians and dividing turns them back. The 128-byte record keeps
// its angles in degrees while CImage works in radians, so 90 becomes about 1.5708 on the way to a
// .ext file.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// A larger file is no orientation file; it is not read into memory.
constexpr std::streamoff kMaxOriBytes = 1 << 16;

// Cuts blanks, tabs, CR and LF from both ends and leaves those inside alone. The orientation file
// is read in binary, so a line with CRLF endings still carries its CR, which would make the
// version comparison in ParseOriText fail.
std::string Trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return std::string(s.substr(a, b - a));
}

// Three numbers at the start of a line (what follows them, the comment, is ignored).
bool ThreeNumbers(const std::string& line, double v[3]) {
    // strtod skips leading white space by itself, so any mix of blanks and tabs may separate the
    // numbers.
    const char* p = line.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        v[i] = std::strtod(p, &end);
        // strtod leaves end at its start when it converts nothing. For "1.5 2.5 // x" the third
        // pass stops here, with v[0] and v[1] already overwritten, so a caller must not use v
        // after false.
        if (end == p)
            return false;
        p = end;
    }
    return true;
}

// Fixed notation with six decimals: positions are labelled in metres elsewhere here, so the text
// keeps them to a micrometre.
void PositionLine(std::string& out, const CXYZ0& p, const char* what) {
    out += platform::Format("%.6lf %.6lf %.6lf\t// %s camera position\n", p.x, p.y, p.z, what);
}

// One line for each matrix row, top row first. Exponent notation keeps seven significant digits
// even for tiny elements: 0.00000012 is written as 1.200000e-07, where six fixed decimals would
// give 0.000000.
void MatrixLines(std::string& out, const CRot& r, const char* what) {
    const double rows[3][3] = {{r.r11, r.r12, r.r13}, {r.r21, r.r22, r.r23}, {r.r31, r.r32, r.r33}};
    for (const auto& row : rows)
        out += platform::Format("%.6le %.6le %.6le\t// %s camera matrix\n", row[0], row[1], row[2],
                                what);
}

// Writes through a table of pointers because CRot has named members and no index. The row must be
// 0 to 2; nothing checks it, and both callers loop over exactly that range.
void SetRow(CRot& r, int row, const double v[3]) {
    double* cells[3][3] = {
        {&r.r11, &r.r12, &r.r13}, {&r.r21, &r.r22, &r.r23}, {&r.r31, &r.r32, &r.r33}};
    for (int c = 0; c < 3; ++c)
        *cells[row][c] = v[c];
}

}  // namespace

// ParseOriText knows a line by its place and not by the text after the slashes, so the order of
// these calls is the file format. Changing it here means changing the indexes there. Values come
// back rounded to the printed digits, not bit for bit.
std::string FormatOriText(const CamCalib272& record) {
    std::string out = std::string(kOriVersion) + "\n";
    PositionLine(out, record.frontPosition, "front");
    MatrixLines(out, record.frontRotation, "front");
    PositionLine(out, record.backPosition, "back");
    MatrixLines(out, record.backRotation, "back");
    return out;
}

bool WriteOriFile(const std::string& path, const CamCalib272& record) {
    try {
        platform::ReplaceFileContents(path, FormatOriText(record), true);
        return true;
    } catch (const platform::FileException& e) {
        // Its caller's message has no cause, so the file and the cause are told here.
        platform::ReportError(e);
        return false;
    }
}

// Works in three stages: split the text into at most nine lines, check the version, then convert
// the eight number lines into a copy of the record. The copy is assigned back only at the end, so
// each early return leaves the caller's record as it was.
OriParse ParseOriText(std::string_view text, CamCalib272& record) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Splitting stops at nine lines, so further text is ignored. A final newline adds no empty
    // line: in "A\nB\n" the second step moves pos to 4, the size of the text, and the loop ends
    // with two lines.
    while (pos < text.size() && lines.size() < 9) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    // The version is judged before the line count, so a short file of a foreign kind is reported
    // as UnknownVersion and not as Incomplete. Empty text has no first line and counts as unknown
    // too.
    if (lines.empty() || Trimmed(lines[0]) != kOriVersion)
        return OriParse::UnknownVersion;
    if (lines.size() < 9)
        return OriParse::Incomplete;
    // Row i of v comes from line i + 1: v[0] is the front position, v[1] to v[3] the front matrix,
    // v[4] the back position and v[5] to v[7] the back matrix.
    double v[8][3];
    for (int i = 0; i < 8; ++i)
        if (!ThreeNumbers(lines[static_cast<std::size_t>(i) + 1], v[i]))
            return OriParse::Incomplete;
    // Starting from the caller's record keeps its camera fields, since the file has only positions
    // and matrices.
    CamCalib272 out = record;
    out.frontPosition = CXYZ0(v[0][0], v[0][1], v[0][2]);
    for (int r = 0; r < 3; ++r)
        SetRow(out.frontRotation, r, v[1 + r]);
    out.backPosition = CXYZ0(v[4][0], v[4][1], v[4][2]);
    for (int r = 0; r < 3; ++r)
        SetRow(out.backRotation, r, v[5 + r]);
    record = out;
    return OriParse::Ok;
}

// Reads the scanner's record, overlays the file's mountings and sends the result in both record
// formats. The first send's failure is reported but does not hold back the second, so a return of
// 1 means both sends were tried; m_nStatus then holds the status of the second.
int UploadCameraOrientation(CScanComm& s, const std::string& path) {
    if (!s.m_hScanner)
        return 0;
    uint8_t raw[kCamCalibExBytes] = {};
    CamCalib272 record;
    // The record is read first because the file replaces only the mountings: the camera fields
    // sent back must be the scanner's own. The || decodes raw only after the call returned 0, its
    // success status.
    if ((s.m_nStatus = SCN_GetCamCalibEx(s.m_hScanner, raw)) != 0 ||
        !record.Read(raw, sizeof raw)) {
        platform::ShowMessage(
            scanner_text::Text(scanner_text::kIdsErrorFailedToReadCameraParameters));
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        platform::ReportError(
            platform::FileException(platform::FileException::Cause::NotFound, path));
        return 0;
    }
    // The size is found by seeking to the end, then the position is put back so that the read
    // starts at the first byte.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 when it fails, and this test must come before the cast below, which would
    // turn a negative size into a huge one. Both cases end without a message.
    if (size < 0 || size > kMaxOriBytes)
        return 0;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), size);
    // Only Ok goes on to the sends; record then holds the scanner's camera fields with the file's
    // mountings.
    switch (ParseOriText(text, record)) {
        case OriParse::UnknownVersion:
            platform::ShowMessage(scanner_text::Text(scanner_text::kIdsErrorUnknownFileVersion));
            return 0;
        case OriParse::Incomplete:
            return 0;
        case OriParse::Ok:
            break;
    }
    // The buffer that held the scanner's answer is filled again with the merged record.
    record.Write(raw);
    if ((s.m_nStatus = SCN_SetCamCalibEx(s.m_hScanner, raw)) != 0)
        platform::ShowMessage(
            scanner_text::Text(scanner_text::kIdsErrorFailedToSetVSR2500Parameters));
    else
        MaintenanceInfo(
            scanner_text::Text(scanner_text::kIdsVSR2500ParametersHaveBeenSetSuccessfully));
    // The 128-byte record is converted from the merged record and not read from the scanner, so
    // both formats describe the same camera and mounting.
    CamCalib128 front;
    s.ConvertCamCalibBack(record, 0, front);
    uint8_t raw128[kCamCalibBytes] = {};
    front.Write(raw128);
    if ((s.m_nStatus = SCN_SetCamCalib(s.m_hScanner, raw128)) != 0)
        platform::ShowMessage(
            scanner_text::Text(scanner_text::kIdsErrorFailedToSetVSR2000Parameters));
    else
        MaintenanceInfo(
            scanner_text::Text(scanner_text::kIdsVSR2000ParametersHaveBeenSetSuccessfully));
    // Called whatever the two sends gave, because either one may have changed what the scanner
    // holds.
    s.UpdateCamParam();
    return 1;
}

namespace {

// Shared by both record formats, which have the same base fields. The block starts with a newline
// so that it can follow a heading directly.
std::string CalibrationBlock(const CamCalibBase& b) {
    std::string t = "\n<Camera Calibration>\n";
    t += platform::Format("Focal Length:\t%.6lf [mm]\n", b.focalLength);
    t += platform::Format("Principal Point X:\t%.6lf [mm]\n", b.principalX);
    t += platform::Format("Principal Point Y:\t%.6lf [mm]\n", b.principalY);
    t += platform::Format("Pixel Size X:\t%.6lf [mm]\n", b.pixelX);
    t += platform::Format("Pixel Size Y:\t%.6lf [mm]\n", b.pixelY);
    t += platform::Format("Distortion Type:\t%d\n", b.distortionModel);
    // Parameters are numbered from 1 on screen, so coef[0] appears as #1. Exponent notation keeps
    // small coefficients visible: 0.00000005 would show as 0.000000 with six fixed decimals.
    for (int i = 0; i < 4; ++i)
        t += platform::Format("Distortion Param #%d:\t%.6le\n", i + 1, b.coef[i]);
    return t;
}

// Shows the rotation as the matrix the 272-byte record stores; the 128-byte record has angles
// instead and is laid out by RunGetCameraParam itself.
std::string MountingBlock(const char* face, const CXYZ0& p, const CRot& r) {
    std::string t = platform::Format("\n<Camera Orientation - %s>\n", face);
    t += platform::Format("Camera Position X:\t%.6lf [m]\n", p.x);
    t += platform::Format("Camera Position Y:\t%.6lf [m]\n", p.y);
    t += platform::Format("Camera Position Z:\t%.6lf [m]\n", p.z);
    t += "Camera Matrix:\n";
    t += platform::Format("  %.6le  %.6le  %.6le\n", r.r11, r.r12, r.r13);
    t += platform::Format("  %.6le  %.6le  %.6le\n", r.r21, r.r22, r.r23);
    t += platform::Format("  %.6le  %.6le  %.6le\n", r.r31, r.r32, r.r33);
    return t;
}

// Copies a record's base fields into the CCamera that writes the .cmr file. CamCalibBaseOf
// supplies the base fields for the opposite direction, when records are sent.
CCamera CameraOf(const CamCalibBase& b) {
    CCamera camera;
    camera.fiducialFlag = 0;
    camera.focalLength = b.focalLength;
    camera.principalPoint.x = b.principalX;
    camera.principalPoint.y = b.principalY;
    camera.distortion.SetType(b.distortionModel);
    for (int i = 0; i < 4; ++i)
        camera.distortion.coef[i] = b.coef[i];
    camera.resolution.x = b.pixelX;
    camera.resolution.y = b.pixelY;
    return camera;
}

}  // namespace

// Reads and shows both records before asking about saving, so the user decides with the values
// seen. The two reads are independent: haveOld and haveEx remember which worked, and each decides
// alone whether its pair of files is written.
void RunGetCameraParam(CScanComm& s, const std::string& folder) {
    uint8_t raw128[kCamCalibBytes] = {};
    uint8_t raw272[kCamCalibExBytes] = {};
    CamCalib128 old;
    CamCalib272 ex;
    // The && keeps Read from decoding a buffer the scanner did not fill. The local name old stands
    // for the 128-byte record and ex for the 272-byte one.
    const bool haveOld =
        SCN_GetCamCalib(s.m_hScanner, raw128) == 0 && old.Read(raw128, sizeof raw128);
    if (!haveOld) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsWarningFailedToReadVSR2000));
    } else {
        std::string t = "[VSR-2000 Camera Parameters]\n" + CalibrationBlock(old.base);
        t += "\n<Camera Orientation>\n";
        t += platform::Format("Camera Position X:\t%.6lf [m]\n", old.position.x);
        t += platform::Format("Camera Position Y:\t%.6lf [m]\n", old.position.y);
        t += platform::Format("Camera Position Z:\t%.6lf [m]\n", old.position.z);
        t += platform::Format("Camera Rotation X:\t%.6lf [deg]\n", old.anglesDeg.omega);
        t += platform::Format("Camera Rotation Y:\t%.6lf [deg]\n", old.anglesDeg.phi);
        t += platform::Format("Camera Rotation Z:\t%.6lf [deg]\n", old.anglesDeg.kappa);
        MaintenanceInfo(t);
    }
    const bool haveEx =
        SCN_GetCamCalibEx(s.m_hScanner, raw272) == 0 && ex.Read(raw272, sizeof raw272);
    if (!haveEx) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsWarningFailedToReadVSR2500));
    } else {
        MaintenanceInfo("[VSR-2500 Camera Parameters(1/2)]\n" + CalibrationBlock(ex.base));
        MaintenanceInfo("[VSR-2500 Camera Parameters(2/2)]\n" +
                        MountingBlock("Front", ex.frontPosition, ex.frontRotation) +
                        MountingBlock("Back", ex.backPosition, ex.backRotation));
    }
    if (platform::ShowMessage(scanner_text::Text(scanner_text::kIdsSaveFiles), {},
                              platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return;
    std::vector<std::string> saved;
    // An empty folder must stay empty here: a slash added to it would point the files at the root
    // directory.
    const std::string base = folder.empty() ? std::string() : platform::WithTrailingSlash(folder);
    // Takes the file name and a writer that returns true on success. With an empty base the &&
    // skips the writer, so nothing lands in the current directory and the failure message appears
    // instead. One failed file does not stop the others.
    auto save = [&](const std::string& name, auto&& write) {
        const std::string path = base + name;
        if (!base.empty() && write(path))
            saved.push_back(name);
        else
            platform::ShowMessage(platform::Format("Failed to save file:\n%s", path.c_str()));
    };
    if (haveOld) {
        save("VSR2000.cmr",
             [&](const std::string& path) { return CameraOf(old.base).Write(path); });
        save("VSR2000.ext", [&](const std::string& path) {
            CImage image;
            image.center.x = old.position.x;
            image.center.y = old.position.y;
            image.center.z = old.position.z;
            // The record's degrees become radians before the matrix is built from them, with the
            // same kRotXYZ order WriteRecord128 uses to get angles back out of a matrix. A
            // different order in one place would turn the same three angles into another pose.
            image.angles.Set(old.anglesDeg.omega * kDegToRad, old.anglesDeg.phi * kDegToRad,
                             old.anglesDeg.kappa * kDegToRad);
            image.rotation.FromAngles(kRotXYZ, image.angles);
            return image.WriteExtFile(path);
        });
    }
    if (haveEx) {
        save("VSR2500.cmr", [&](const std::string& path) { return CameraOf(ex.base).Write(path); });
        save("VSR2500.ori", [&](const std::string& path) { return WriteOriFile(path, ex); });
    }
    // Only names whose writer returned true are listed, without the folder.
    std::string t = "Following files have been saved.\n\n";
    for (const std::string& name : saved)
        t += name + "\n";
    MaintenanceInfo(t);
}

namespace {

// The camera's nominal head angle, -78.5 degrees.
constexpr double kNominalMirrorAngle = -1.3700834628155485;

// For files whose readers answer only true or false, so the message can name the path but no
// cause.
void ShowFileUnread(const std::string& path) {
    platform::ShowMessage(platform::Format("'%s'\nFailed to read file.", path.c_str()));
}

// The 128-byte record of an image record's camera and pose (before the mirror).
bool WriteRecord128(CScanComm& s, const CImage& image) {
    CamCalib128 old;
    old.base = CScanComm::CamCalibBaseOf(image);
    old.position = CXYZ0(image.center.x, image.center.y, image.center.z);
    CWPK angles;
    // The pose arrives as a matrix, but this record stores three angles in degrees: an omega of
    // 1.5708 radians is stored as about 90.
    image.rotation.ToAngles(kRotXYZ, angles);
    old.anglesDeg.Set(angles.omega / kDegToRad, angles.phi / kDegToRad, angles.kappa / kDegToRad);
    uint8_t raw[kCamCalibBytes] = {};
    old.Write(raw);
    return (s.m_nStatus = SCN_SetCamCalib(s.m_hScanner, raw)) == 0;
}

// The 272-byte record: camera fields from the front record, each face's pose from its own.
bool WriteRecord272(CScanComm& s, const CImage& front, const CImage& back) {
    CamCalib272 ex;
    ex.base = CScanComm::CamCalibBaseOf(front);
    ex.frontPosition = CXYZ0(front.center.x, front.center.y, front.center.z);
    ex.frontRotation = front.rotation;
    ex.backPosition = CXYZ0(back.center.x, back.center.y, back.center.z);
    ex.backRotation = back.rotation;
    uint8_t raw[kCamCalibExBytes] = {};
    ex.Write(raw);
    return (s.m_nStatus = SCN_SetCamCalibEx(s.m_hScanner, raw)) == 0;
}

// Said when a procedure stops after the 128-byte record went to the scanner, which then
// holds a mounting the 272-byte record does not share.
void ShowOnlyOldRecordSet() {
    platform::ShowMessage(scanner_text::Text(scanner_text::kIdsTheVSR2000ParametersHaveBeen));
}

// Gives the text after the last dot in lower case, without the dot: "/data/Cam.ORI" gives "ori". A
// name that ends in a dot gives an empty string.
std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "/v1.2/cam" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace

// Both records are filled on either path, so callers can change just the camera or just the pose
// and send the rest back. The fallback is silent: callers cannot tell a default model from the
// scanner's own.
void LoadCameraRecords(CScanComm& s, CImage records[2]) {
    if (s.LoadInstrumentCameraParams(records[0], records[1]))
        return;
    s.BuildCameraModel(records[0]);
    records[1] = records[0];
}

KinFile ReadKinBytes(std::string_view bytes, ScanKinematics& record) {
    if (bytes.empty())
        return KinFile::Empty;
    // A shorter file would leave the rest of the record undefined.
    if (bytes.size() < static_cast<std::size_t>(kKinematicsBytes))
        return KinFile::Short;
    // Decoding goes into a local record so that a failed Read cannot leave the caller's half
    // changed.
    ScanKinematics read;
    if (!read.Read(reinterpret_cast<const uint8_t*>(bytes.data()), kKinematicsBytes))
        return KinFile::Short;
    record = read;
    return KinFile::Ok;
}

KinFile ReadKinFile(const std::string& path, ScanKinematics& record) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return KinFile::Unopened;
    // Asks for one record's bytes at most, so a longer file costs no more memory.
    std::string bytes(kKinematicsBytes, '\0');
    in.read(bytes.data(), kKinematicsBytes);
    // The string was made at full size and filled with zeros. Cutting it to the count really read
    // lets ReadKinBytes see an empty or short file; without this the zero padding would pass for
    // data.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ReadKinBytes(bytes, record);
}

// Writes the 26 words byte by byte, lowest byte first, so the file does not depend on the
// machine's byte order. A word of 0x01020304 becomes 04 03 02 01, and word 2 starts at offset 8.
bool WriteKinFile(const std::string& path, const ScanKinematics& record) {
    std::string bytes(kKinematicsBytes, '\0');
    for (int i = 0; i < 26; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[static_cast<std::size_t>(4 * i + b)] =
                static_cast<char>(static_cast<uint32_t>(record.words[i]) >> (8 * b));
    try {
        platform::ReplaceFileContents(path, bytes, false);
        return true;
    } catch (const platform::FileException& e) {
        // Its caller takes no answer, so the failure is told here, with the file and the cause.
        platform::ReportError(e);
        return false;
    }
}

// Keeps the poses the scanner holds and replaces only the camera. The file is read once into the
// front record and copied to the back, so both faces go out with the same camera.
int RunSetCameraCalibration(CScanComm& s, const std::string& cameraPath) {
    if (!s.m_hScanner)
        return 0;
    CImage records[2];
    LoadCameraRecords(s, records);
    if (!records[0].camera.Read(cameraPath)) {
        ShowFileUnread(cameraPath);
        return 0;
    }
    records[1].camera = records[0].camera;
    // Filled in by WriteCamCalib; on failure it selects which of the two messages the user gets.
    bool extWritten = false;
    if (!s.WriteCamCalib(records[0], records[1], &extWritten)) {
        platform::ShowMessage(
            extWritten ? scanner_text::Text(scanner_text::kIdsFailedToSetCameraParametersThe)
                       : scanner_text::Text(scanner_text::kIdsFailedToSetCameraParameters));
        return 0;
    }
    MaintenanceInfo(scanner_text::Text(scanner_text::kIdsCameraCalibrationParametersHaveBeenSet));
    return 1;
}

int SetCameraOrientationFromExt(CScanComm& s, const std::string& extPath) {
    if (!s.m_hScanner)
        return 0;
    // The loaded records supply the camera fields that WriteRecord128 and WriteRecord272 send
    // along with the new pose.
    CImage records[2];
    LoadCameraRecords(s, records);
    // The kinematic record is fetched before anything is sent, so a failure here leaves both
    // calibration records in the scanner unchanged.
    uint8_t raw[kKinematicsBytes] = {};
    ScanKinematics kinematics;
    if ((s.m_nStatus = SCN_GetKinematics(s.m_hScanner, raw)) != 0 ||
        !kinematics.Read(raw, sizeof raw)) {
        platform::ShowMessage(
            scanner_text::Text(scanner_text::kIdsErrorFailedToReadKinematicParameters));
        return 0;
    }
    bool oldWritten = false;
    // The same file is read once for each face because MirrorCamera changes the record in place:
    // the second face has to start from the unmirrored pose again.
    for (int f = 0; f < 2; ++f) {
        if (!records[f].ReadExtFile(extPath)) {
            ShowFileUnread(extPath);
            if (oldWritten)
                ShowOnlyOldRecordSet();
            return 0;
        }
        // The 128-byte record must go out between reading and mirroring, as it holds the pose
        // before the mirror. If this send fails, the user is told and the 272-byte record is still
        // tried.
        if (f == 0) {
            oldWritten = WriteRecord128(s, records[0]);
            if (!oldWritten)
                platform::ShowMessage(
                    scanner_text::Text(scanner_text::kIdsFailedToSetVSR2000Parameters));
        }
        CScanComm::MirrorCamera(kinematics, kNominalMirrorAngle, records[f]);
    }
    // Sent only after both faces are mirrored, since this one record holds both poses.
    const bool exWritten = WriteRecord272(s, records[0], records[1]);
    if (!exWritten)
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsFailedToSetVSR2500Parameters));
    if (oldWritten && exWritten)
        MaintenanceInfo(
            scanner_text::Text(scanner_text::kIdsCameraOrientationParametersHaveBeenSet));
    s.UpdateCamParam();
    return 0;
}

// The extension alone picks the route; the file's content is checked by the function called, which
// also tells the user the outcome.
void RunSetCameraOrientation(CScanComm& s, const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == "ori")
        UploadCameraOrientation(s, path);
    else if (ext == "ext")
        SetCameraOrientationFromExt(s, path);
    else
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsUnknownFileType));
}

// Works face by face: read the pose, send the front one unmirrored as the 128-byte record, then
// mirror it with that mosaic's own kinematic record. The 272-byte record follows once both faces
// are done, so a bad back file can stop the procedure after the 128-byte record was already set.
int SetOrientationFromMosaics(CScanComm& s, const std::string& frontExt,
                              const std::string& backExt) {
    if (!s.m_hScanner)
        return 0;
    CImage records[2];
    LoadCameraRecords(s, records);
    bool oldWritten = false;
    // Common exit for file errors. It captures oldWritten by reference and so sees the value at
    // the moment of the failure, warning only if the 128-byte record had really been set.
    auto stop = [&] {
        if (oldWritten)
            ShowOnlyOldRecordSet();
        return 0;
    };
    const std::string* paths[2] = {&frontExt, &backExt};
    for (int f = 0; f < 2; ++f) {
        const std::string& path = *paths[f];
        if (!records[f].ReadExtFile(path)) {
            ShowFileUnread(path);
            return stop();
        }
        if (f == 0) {
            oldWritten = WriteRecord128(s, records[0]);
            if (!oldWritten)
                platform::ShowMessage(
                    scanner_text::Text(scanner_text::kIdsFailedToSetVSR2000Parameters));
        }
        const std::size_t dot = path.rfind('.');
        const std::size_t slash = path.find_last_of('/');
        // Replaces the extension, or appends one when the name has none: "/job/front.ext" gives
        // "/job/front.kin" and "/job.1/front" gives "/job.1/front.kin". The slash test keeps a dot
        // in a folder name from cutting the path short.
        const std::string kinPath =
            (dot == std::string::npos || (slash != std::string::npos && dot < slash)
                 ? path
                 : path.substr(0, dot)) +
            ".kin";
        ScanKinematics kinematics;
        switch (ReadKinFile(kinPath, kinematics)) {
            case KinFile::Unopened:
                platform::ReportError(
                    platform::FileException(platform::FileException::Cause::NotFound, kinPath));
                return stop();
            case KinFile::Empty:
            case KinFile::Short:
                platform::ShowMessage(scanner_text::Text(scanner_text::kIdsFailedToReadKinparFile));
                return stop();
            case KinFile::Ok:
                break;
        }
        // Reached only with a complete kinematic record, as each other result has returned above.
        CScanComm::MirrorCamera(kinematics, kNominalMirrorAngle, records[f]);
    }
    const bool exWritten = WriteRecord272(s, records[0], records[1]);
    if (!exWritten)
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsFailedToSetVSR2500Parameters));
    if (oldWritten && exWritten)
        MaintenanceInfo(
            scanner_text::Text(scanner_text::kIdsCameraOrientationParametersHaveBeenSet));
    s.UpdateCamParam();
    // Both sends must have worked for 1; a failed 128-byte send does not stop the loop, so it
    // still has to be counted here.
    return oldWritten && exWritten ? 1 : 0;
}

// The default model is built before the question but sent only after a Yes; any other answer
// leaves the scanner's records alone. The same record serves both faces.
int RunInitializeCameraParam(CScanComm& s) {
    if (!s.m_hScanner)
        return 0;
    CImage record;
    s.BuildCameraModel(record);
    if (platform::ShowMessage(scanner_text::Text(scanner_text::kIdsAreYouSureYouWantTo), {},
                              platform::PromptButtons::YesNo,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Yes)
        return 0;
    bool extWritten = false;
    if (!s.WriteCamCalib(record, record, &extWritten)) {
        platform::ShowMessage(
            extWritten ? scanner_text::Text(scanner_text::kIdsFailedToSetCameraParametersThe)
                       : scanner_text::Text(scanner_text::kIdsFailedToSetCameraParameters));
        return 0;
    }
    MaintenanceInfo(scanner_text::Text(scanner_text::kIdsCameraParametersHaveBeenInitialized));
    return 1;
}

namespace {

void RestoreAfterFirmware(CScanComm& s, SCN_HANDLE connected) {
    // The order of these tests matters: connected is followed as a pointer only once it is known
    // to equal the current, non-null handle. After a disconnect or a new connection nothing is
    // restored, because the changed settings belonged to the earlier handle.
    if (!s.m_hScanner || s.m_hScanner != connected || connected->link_lost)
        return;  // a lost link answers nothing: every later operation fails at once
    // Only a TCP link gets its time-outs set back; the recalibration state below is switched on
    // again for each kind of link.
    if (connected->transport == SCN_TRANSPORT_TCP) {
        SCN_SetScannerTimeout(s.m_hScanner, CScanComm::kScannerTimeoutSeconds);
        SCN_SetAPITimeout(s.m_hScanner, CScanComm::kApiTimeoutSeconds);
    }
    s.SetRecalState(1);
}

}  // namespace

// Each turn of the outer loop chooses, confirms and sends one file, until the user stops or a
// check fails. The changes to time-outs, status timer and recalibration state are made once,
// before the first send, and undone after the loop.
int RunFirmwareUpgrade(CScanComm& s, ScanMaintenanceUi& ui) {
    if (!s.m_hScanner)
        return 0;
    // The scanner the user connected to: every pass goes to this handle, and a pass whose
    // connection changed meanwhile ends the procedure.
    const SCN_HANDLE connected = s.m_hScanner;
    int upgraded = 0;
    // Stays true until a file is confirmed, so leaving before that touches neither the link nor
    // the timer, and the code after the loop knows there is nothing to restore.
    bool first = true;
    for (;;) {
        ui.HideStatus();
        std::string path;
        int kind = -1;
        // Asks again while the dialog is accepted with an empty name. Cancelling clears the path,
        // which is how the test after this loop tells a cancel from a choice.
        for (;;) {
            if (!ui.ChooseFirmwareFile(path, kind)) {
                path.clear();
                break;
            }
            if (!path.empty())
                break;
            platform::ShowMessage(platform::Format("'%s'\nInvalid file name.", path.c_str()));
        }
        if (path.empty())
            break;
        // The kind indexes kKinds below, which has six entries, so this test has to come first. It
        // also catches the initial -1 when the dialog sets no kind.
        if (kind < 0 || kind > 5) {
            platform::ShowMessage(scanner_text::Text(scanner_text::kIdsUnknownFileType));
            break;
        }
        // Dialogs may have been open for a long time, so the connection is compared again before
        // this pass goes on.
        if (s.m_hScanner != connected)
            break;
        // Firmware changes what the scanner runs: the user confirms the file and its kind
        // before a byte is sent.
        static constexpr const char* kKinds[6] = {"FPGA Base",      "FPGA Turret",
                                                  "Firmware Base",  "Firmware Turret",
                                                  "Firmware Servo", "Firmware Laser"};
        if (platform::ShowMessage(platform::Format("Send this file to the scanner as %s?\n\n%s",
                                                   kKinds[kind], path.c_str()),
                                  {}, platform::PromptButtons::YesNo,
                                  platform::PromptIcon::Question) != platform::PromptAnswer::Yes)
            break;
        if (first) {
            first = false;
            ui.StopStatusTimer();
            SCN_SetScannerTimeout(s.m_hScanner, 0);
            // A long bound instead of none: an install may take minutes, but a scanner that
            // never answers must not hold the program for good.
            SCN_SetAPITimeout(s.m_hScanner, s.m_nFirmwareTimeoutSeconds);
            s.SetRecalState(0);
        }
        ui.ShowStatus(scanner_text::Text(scanner_text::kIdsNowUpgrading));
        // The result decides only the count and the message; after a failure the user may still go
        // on with another file.
        const int ok = s.UpgradeFirmware(kind, path);
        ui.HideStatus();
        if (ok) {
            ++upgraded;
            MaintenanceInfo(
                scanner_text::Text(scanner_text::kIdsFirmwareHasBeenUpgradedSuccessfully));
        } else {
            platform::ShowMessage(
                platform::FillMessage(scanner_text::Text(scanner_text::kIdsFailedToUpgradeFirmware),
                                      {std::to_string(s.m_nStatus), path}));
        }
        // Fetched after each pass, failed ones included, and before the next question.
        s.PullDeviceLog();
        if (platform::ShowMessage(
                scanner_text::Text(scanner_text::kIdsDoYouContinueUpgradingFirmware), {},
                platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
            break;
    }
    ui.HideStatus();
    if (!first) {
        // Whatever the passes gave, the link gets its time-outs back and the sheet its status
        // timer, or the next silent reply hangs and no battery or tilt warning comes again.
        RestoreAfterFirmware(s, connected);
        ui.StartStatusTimer();
    }
    // Comes after the restore step, which needs the handle still connected. One successful pass is
    // enough, even if later ones failed.
    if (upgraded > 0) {
        platform::ShowMessage(scanner_text::Text(scanner_text::kIdsPleaseRebootScanner));
        ui.Disconnect();
    }
    return upgraded;
}

// Moves the head to two positions and runs three calibration commands. After BeginWait there is no
// early return: a failure ends the chain of steps but still passes through the closing lines,
// which bring back the recalibration state, the status timer and the normal cursor state of the
// interface.
bool RunTiltCalibration(CScanComm& s, ScanMaintenanceUi& ui) {
    if (!s.m_hScanner)
        return false;
    if (platform::ShowMessage(scanner_text::Text(scanner_text::kIdsStartTiltCalibration), {},
                              platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return false;
    ui.BeginWait();
    ui.StopStatusTimer();
    s.SetRecalState(0);
    const auto at = [](double h, double v) {
        return platform::FillNumbers(
            scanner_text::Text(scanner_text::kIdsCalibratingTiltSensorAtAngles), {h, v});
    };
    // Moves the head, waits, then reads the angles back. The status shows the requested angles
    // during the move and the measured ones afterwards; the measured ones are displayed but not
    // compared with the request.
    auto position = [&](double h, double v, std::string& result) {
        ui.ShowStatus(at(h, v));
        if (!s.SetAngles(h, v)) {
            result = scanner_text::Text(scanner_text::kIdsTiltSetAnglesFailed);
            return false;
        }
        // Ten seconds for the head to settle before its angles are read and a calibration command
        // follows.
        ui.Wait(10000);
        double rh = 0, rv = 0;
        if (!s.GetAngles(rh, rv)) {
            result = scanner_text::Text(scanner_text::kIdsTiltGetAnglesFailed);
            return false;
        }
        ui.ShowStatus(at(rh, rv));
        return true;
    };
    // Runs calibration command n at the current head position. The failure argument picks the text
    // that reports the status.
    auto step = [&](int n, unsigned failure, std::string& result) {
        if ((s.m_nStatus = SCN_TiltCalibrate(s.m_hScanner, n)) == 0)
            return true;
        result = scanner_text::StatusText(failure, s.m_nStatus);
        return false;
    };
    using scanner_text::kIdsCommand1ReturnedStatus;
    using scanner_text::kIdsCommand3ReturnedStatus;
    std::string result;
    // The && chain fixes the order and stops at the first failure, so result holds that step's
    // text. Command 1 runs at (0, 0); commands 2 and 3 both run at (180, 0), with no move between
    // them.
    const bool ok = position(0, 0, result) && step(1, kIdsCommand1ReturnedStatus, result) &&
                    position(180, 0, result) && step(2, kIdsCommand3ReturnedStatus, result) &&
                    step(3, kIdsCommand3ReturnedStatus, result);
    if (ok)
        MaintenanceInfo(scanner_text::Text(scanner_text::kIdsTiltCalibrationCompletedSuccessfully));
    else
        platform::ShowMessage(result);
    ui.HideStatus();
    s.SetRecalState(1);
    ui.StartStatusTimer();
    ui.EndWait();
    return ok;
}

}  // namespace scan_maintenance
