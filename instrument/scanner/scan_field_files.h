// The files a laser scanner leaves per station in the field, and the image records of its
// photographs, without windows:
//   station text (.sta)   three lines: station point name, backsight point name, instrument
//                         height; text in the system code page;
//   "camcal.bin"          the camera's 128-byte calibration record;
//   angle file (.ang)     8 bytes: the horizontal and vertical head angle words;
//   rotation file (.tor)  72 bytes: nine doubles, row by row into a CRot;
//   target file (.trg)    "TARGET_VERSION_1.00", name, x, y, z, the direction's three values,
//                         a value and five ellipse values, one a line;
//   raw picture (.565)    960,000 bytes: 600 x 800 pixels, line by line, big-endian 5-6-5.
// Readers open read-only, read no more than those sizes (text files at most 64 KiB) and
// return 1 on success, 0 on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/geometry/xyz.h"
#include "orientation/camera/image.h"
#include "orientation/rot/rotation.h"

class CDib;

namespace scan_field {

inline constexpr const char* kTargetVersion = "TARGET_VERSION_1.00";
inline constexpr int kAngBytes = 8;
inline constexpr int kRotationBytes = 72;
// The raw picture: lines of 600 pixels, 800 of them.
inline constexpr int k565Width = 600, k565Height = 800;
inline constexpr std::size_t k565Bytes = 960000;

// True when the folder holds at least one plain file "*.clr", "*.jpg" or "*.trg".
bool FolderHasClrFiles(const std::string& folder);
bool FolderHasJpgFiles(const std::string& folder);
bool FolderHasTrgFiles(const std::string& folder);

// ---- station text
int ParseStationText(std::string_view text, std::string& station, std::string& backsight,
                     double& height);
// A file that cannot be opened is reported with the file error; a missing line gives 0
// silently.
int ReadStationTextFile(const std::string& path, std::string& station, std::string& backsight,
                        double& height);

// ---- camera calibration
// The camera record of up to 128 bytes (missing fields 0; none at all gives 0): camera
// "VSR2000" in pixel mode, 1200 x 1600, the mounting before the mirror. Pixel sizes of the
// first cameras (0.0059 both) are the sensor's: the camera takes half, the image keeps them.
int ParseCamCalib(const uint8_t* data, std::size_t size, CImage& record);
int ReadCamCalibFile(const std::string& path, CImage& record);

// The record of a photograph taken at head angles H, V (degrees) of `width` x `height`
// pixels, from the camera record: its pose turned by -V about X and -H about Z, and the
// camera named by the size against the camera's own ("VSR2000_Fine", "_Normal" at half size
// with twice the pixel, "_Low" at a quarter with four times, else "_Custom").
int MakeScannerImageRecord(const CImage& camera, double h, double v, int width, int height,
                           CImage& out);
// The pose turned by R (position R p, matrix (R M^T)^T); returns 1.
int RotateImageRecord(const CRot& rotation, CImage& image);

// ---- angle and rotation files
int ParseAngRecord(const uint8_t* data, std::size_t size, int32_t& h, int32_t& v);
// A refused open shows 10030 with the path; every other failure is silent.
int ReadAngFile(const std::string& path, int32_t& h, int32_t& v);
// R is reset first; a missing file gives 0 with R as reset.
int ParseRotationRecord(const uint8_t* data, std::size_t size, CRot& rotation);
int ReadRotationFile(const std::string& path, CRot& rotation);

// ---- target file
struct ScanTarget {
    CXYZ point;                        // name and coordinates
    double h = 0.0, v = 0.0, d = 0.0;  // direction from the station, degrees, and distance
    double value = 0.0;
    double ellipse[5] = {0, 0, 0, 0, 0};
};
enum class TargetParse { Ok, UnknownVersion, NoName, Incomplete };
TargetParse ParseTargetText(std::string_view text, ScanTarget& target);
// "Unknown file version : %s" (the path) and "Invalid target name" are shown; a short file
// gives 0 silently.
int ReadTargetFile(const std::string& path, ScanTarget& target);

// ---- raw pictures
// The 24-bit picture of exactly k565Bytes: red = p0 & 0xF8, green = (p0 & 7) << 5 |
// (p1 >> 3) & 0x1C, blue = p1 << 3 (p0, p1 the two bytes of a pixel). False for any other
// size or when the image cannot be made.
bool Decode565(const uint8_t* data, std::size_t size, CDib& image);
// Writes the picture beside the file as title.jpg (quality 100); false when the file
// cannot be read whole or the JPEG not written.
bool Convert565ToJpg(const std::string& path);

// The photograph turned by 90 degrees counter-clockwise: the W x H picture becomes H x W,
// the new pixel (column j, row i) being the old one at column W - 1 - i, row j.
bool TurnCounterClockwise(const CDib& photo, CDib& turned);

}  // namespace scan_field
