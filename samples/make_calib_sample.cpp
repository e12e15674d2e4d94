// Makes the Lensfit calibration sample "LensfitSheet": six photographs of the printed A1
// calibration sheet taken by one known camera from the positions of a calibration
// (square on, convergent from the four sides, rolled, from a corner), written as
// grey JPEG files whose EXIF block carries the focal length, and the true camera in
// "truth.txt" beside them. New Project over these images, Full Auto Calibration and the
// calculation recover the camera written there.
//
// With --stereo it writes instead the Lensfit project "Pair" over a stereo pair of a
// scene with relief, taken through a lens of known focal length, K1 and K2, its targets
// measured in both images; the auto-focus calibration recovers the lens from it.
//
// Usage: sw_make_calib_sample <folder>            (writes <folder>/LensfitSheet/)
//        sw_make_calib_sample --stereo <folder>   (writes <folder>/StereoPair/)
//
// The noise comes from a fixed seed and nothing reads the clock, so a second run writes
// the same bytes.
#include <cstdio>
#include <string>

#include "samples/calib_sample.h"
#include "samples/stereo_scene.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--stereo") {
        const std::string folder = std::string(argv[2]) + "/StereoPair/";
        if (!lensfit::sample::WriteStereoProject(folder)) {
            std::fprintf(stderr, "cannot write %s\n", folder.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--stereo] <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/LensfitSheet/";
    if (!lensfit::sample::WriteCalibSample(folder, lensfit::sample::CalibSampleSpec{})) {
        std::fprintf(stderr, "cannot write %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
