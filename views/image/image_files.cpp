/*
 * Derives pyramid folder, file names and level count from a model and picture size, and imports
 * measured coordinates through a temporary record.
 */
#include "views/image/image_files.h"

#include <algorithm>

#include "model/data/model_data.h"
#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

std::string GetPyramidFolder(const CModelData& model) {
    const std::string folder = model.m_modelFolder + "Pyramid/";
    CreateFolderIfMissing(folder);
    return folder;
}

std::string GetPyramidFileName(const CModelData& model, const std::string& imageFile, int level) {
    return platform::Format("%s~%s.%d.tmp", (model.m_modelFolder + "Pyramid/").c_str(),
                            SplitPath(platform::ForwardSlashes(imageFile), 1).c_str(), level);
}

// For 4000 x 3000 pixels, f runs through 1500, 750, 375, 187, 93, 46 and 23, then 11 ends the
// loop, giving 8 levels.
int PyramidLevelCount(int width, int height) {
    int n = 1;
    for (int f = std::min(width, height) / 2; f >= 15; f /= 2)
        ++n;
    return n;
}

bool ImportImageCoordinateFile(const std::string& path, CImage& target) {
    CImage read;
    if (!read.ReadPointFile(path))
        return false;
    target.imagePoints = std::move(read.imagePoints);
    target.fiducialMarks = std::move(read.fiducialMarks);
    return true;
}
