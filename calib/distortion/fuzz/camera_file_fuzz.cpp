// Feeds arbitrary bytes to the camera-file reading of the lens-distortion display and
// samples the distortion plot of whatever was read: no value of a file may make the plot
// divide by zero, overflow an int or run away.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calib/distortion/distortion_plot.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.cmr");
    lensfit::DistortionCamera camera;
    if (lensfit::ReadDistortionCamera(path, camera) != lensfit::CameraFileStatus::Ok)
        return 0;
    lensfit::PlotSize plot;
    if (!lensfit::PlotSizeOf(camera, 120, plot))
        return 0;
    lensfit::DistortionMaxima maxima;
    std::vector<lensfit::PlotPixel> pixels;
    for (double scale : {4.0, -20.0})
        lensfit::SampleDistortedGrid(camera, scale, plot, maxima, &pixels);
    lensfit::GridLinePositions(plot.w);
    lensfit::MarkerCentre(plot);
    return 0;
}
