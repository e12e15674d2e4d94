// Feeds arbitrary bytes to the list and coordinate readers: the first byte picks the reader,
// the rest is the file. Every reader must refuse or read, never touch memory it does not own
// nor size anything by a count it read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orientation/camera/camera.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"

namespace {

// Messages are answered at once and forgotten.
class QuietPrompts : public platform::PromptService {
public:
    platform::PromptAnswer Show(const platform::PromptRequest& r) override {
        return platform::FirstButton(r.buttons);
    }
};

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    try {
        platform::File file(path, platform::open_flags::kCreate | platform::open_flags::kWrite);
        file.Write(data, size);
        file.Close();
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::ScopedTempFolder dir("fuzzlists");
    if (size == 0 || dir.path().empty())
        return 0;
    const std::string path = dir / "input";
    static QuietPrompts quiet;
    platform::SetPromptService(&quiet);
    if (!WriteInput(path, data + 1, size - 1))
        return 0;
    std::vector<std::string> a, b;
    std::vector<int> s, f;
    std::vector<CLength> lengths;
    std::vector<CXYZ> points;
    std::vector<CCamera> cameras;
    double h, v;
    switch (data[0] % 11) {
        case 0:
            ReadImageList(path, a, b);
            break;
        case 1:
            ReadStereoPairList(path, a, b);
            break;
        case 2:
            ReadPtCldListFile(path, a, b, s, f);
            break;
        case 3:
            ReadCameraList(path, cameras);
            break;
        case 4:
            ReadLengthList(path, lengths);
            break;
        case 5:
            ReadNameNumberList(path, a, s, data[0] / 11);
            break;
        case 6:
            ReadCsvPointList(path, points);
            break;
        case 7:
            ReadGRecordFile(path, points);
            break;
        case 8:
            ReadSimaFile(path, points);
            break;
        case 9:
            ReadPointTextFile(path, points);
            break;
        default:
            ReadAngleFile(path, h, v);
            break;
    }
    return 0;
}
