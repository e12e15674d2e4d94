// Feeds arbitrary bytes to the readers of the orientation state's files, as a relative-
// orientation file of a pair and as an exterior-orientation file of an image: each must
// refuse or read, never touch memory it does not own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"

namespace {

COrientation MakeState() {
    COrientation state;
    CCamera camera;
    camera.name = "cam";
    camera.focalLength = 35.0;
    camera.resolution.Set(0.006, 0.006, 0.0);
    state.AddCamera(camera);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        CImage image;
        image.fileName = name;
        for (int i = 0; i < 7; ++i)
            image.imagePoints.emplace_back("p" + std::to_string(i), 10.0 + 40.0 * i,
                                           30.0 + 25.0 * i * (name[0] == 'a' ? 1 : 2), 0.0);
        state.AddImage(0, image);
    }
    state.SetControlPoints({{"p1", 1, 2, 3}}, CXYZ(), 1000.0);
    state.UpdateAll();
    state.pairs.push_back({"a.jpg", "b.jpg", 0.0, 0.0});
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::RecordingPrompts prompts;
    static platform::ScopedTempFolder folder("relfuzz");
    static const COrientation base = MakeState();
    prompts.Clear();
    const std::string path = folder / "input.txt";
    {
        platform::File file(path, platform::open_flags::kWrite | platform::open_flags::kCreate);
        file.Write(data, size);
        file.Close();
    }
    COrientation state = base;
    state.ReadRelOriFile(0, path);
    state.WriteRelOriFile(0, folder / "output.rel");
    state.ReadImageOrientation(1, path);
    state.WriteExtFile(1, folder / "output.ext");
    return 0;
}
