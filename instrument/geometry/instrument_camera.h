// The camera built into an imaging total station: its two image sizes, its interior
// orientation and where it sits on the instrument (an offset in millimetres and three
// rotation angles), read from the instrument's orientation text file.
#pragma once

#include <string>

#include "core/geometry/xyz.h"
#include "orientation/camera/camera.h"
#include "orientation/rot/rotation.h"
#include "platform/base/file.h"

class CInstrumentCamera {
public:
    static constexpr const char* kOrientFileTag = "RTS3KI_ORIENT_FILEVER1.0";
    // Lines are read into a buffer of this many bytes, its terminator included.
    static constexpr std::size_t kLineBufferBytes = 516;

    // 320 x 240 images, focal length 8 mm, principal point (1.792, 1.344) mm, pixels of
    // 0.0056 mm, no distortion, no offset and no rotation.
    CInstrumentCamera();
    CInstrumentCamera(const CInstrumentCamera&) = default;
    CInstrumentCamera& operator=(const CInstrumentCamera&) = default;

    // Reads the orientation file: the tag line (compared after trimming blanks when `check`
    // is set, skipped otherwise), the four image sizes (truncated to whole pixels), the
    // offset x, y, z and the rotation omega, phi, kappa in degrees (stored in radians). On
    // any failure it shows "%s\nFile Open Error", "%s\nInvalid File" or "%s\nFile Read
    // Error" with the path, returns 0 and leaves the record as it was.
    int ReadOrientFile(const std::string& path, int check);

    // One line without its line feed (and without a carriage return before it) into
    // `line`; returns its length in bytes, 0 at the end of the file, and -1 for a line that
    // does not fit the buffer (the rest of that line is skipped).
    static int ReadLine(platform::File& file, std::string& line);

    int width1 = 320, height1 = 240;
    int width2 = 320, height2 = 240;
    CCamera camera;
    CXYZ offset;    // millimetres from the instrument centre
    CWPK rotation;  // radians
};
