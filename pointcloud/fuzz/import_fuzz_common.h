// The import fuzz targets: the new sets go to a scratch folder of the process, are opened
// and walked as the model would, and are removed after each input.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pointcloud/cloud.h"
#include "tests/support/fuzz_support.h"

namespace importfuzz {

inline std::string Scratch() {
    const std::string path = fuzzsupport::Folder() + "out/";
    std::filesystem::create_directories(path);
    return path;
}

// Opens every set, walks its points, then empties the scratch folder.
inline double OpenWalkAndClear(const std::vector<std::string>& cl3_names) {
    double sum = 0;
    for (const std::string& cl3 : cl3_names) {
        CPtCldEx cloud;
        if (!cloud.Open(cl3))
            continue;
        for (const PTCLD_POINT* p = cloud.GetFirstCloudPoint(1); p != nullptr;
             p = cloud.GetNextCloudPoint(1)) {
            sum += p->x;
        }
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Scratch(), error))
        std::filesystem::remove(entry.path(), error);
    return sum;
}

}  // namespace importfuzz
