// Feeds arbitrary bytes as the list file of an orientation project set whose member files
// (control points, a camera, two image point files) lie beside it; whatever the import
// takes must export and import again to the same counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calib/core/orientation.h"
#include "tests/support/fuzz_support.h"

namespace {

void WriteMembers(const std::string& folder) {
    lensfit::COrientation o;
    lensfit::CCamera camera;
    camera.name = "Cam";
    camera.focalLength = 16.0;
    camera.resolution = lensfit::CXYZ(0.006, 0.006, 0.0);
    o.AddCamera(camera);
    for (const char* name : {"A", "B"}) {
        lensfit::CImage image;
        image.name = name;
        image.fileName = std::string(name) + ".jpg";
        image.width = 100;
        image.height = 80;
        for (int k = 0; k < 3; ++k)
            image.imagePoints.emplace_back("P" + std::to_string(k), 10.0 * k, 5.0 * k, 0.0);
        o.AddImage(0, image);
    }
    o.AddPair(0, 1);
    o.controlPoints = {lensfit::CXYZ("P0", 1.0, 2.0, 3.0)};
    o.ExportProject(folder + "seed.prj");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    static const bool members = (WriteMembers(fuzzsupport::Folder()), true);
    (void)members;
    const std::string path = fuzzsupport::AsFile(data, size, "in.prj");

    lensfit::COrientation o;
    if (!o.ImportProject(path))
        return 0;
    const std::string out = fuzzsupport::Folder() + "round.prj";
    lensfit::COrientation back;
    if (!o.ExportProject(out) || !back.ImportProject(out))
        return 0;
    if (back.cameras.size() != o.cameras.size() || back.images.size() != o.images.size() ||
        back.pairs.size() != o.pairs.size())
        std::abort();
    return 0;
}
