/*
 * Stores photographs taken with an instrument as model images, each with its point, orientation
 * and angle files, and replaces the photograph of an existing tile. Both paths write the files
 * first and touch the camera lists and tiles only afterwards. FindEqualCamera lets photographs
 * with the same camera values share one model camera, and new images enter the lists through
 * AddImageFile.
 */
#include "model/orientation/instrument_images.h"

#include <cstdio>
#include <fstream>

#include "core/geometry/point_name.h"
#include "image/raster/dib.h"
#include "model/data/model_data.h"
#include "model/orientation/image_commands.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/image.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "workspace/paths.h"

namespace {

constexpr unsigned kIdsCannotOpenFile = 10030;
constexpr platform::StringEntry kTexts[] = {{kIdsCannotOpenFile, "'%s'\nCannot open file."}};

void ShowCannotOpen(const std::string& path) {
    platform::ShowMessage(
        platform::FillMessage(platform::LoadString(kIdsCannotOpenFile, kTexts), path));
}

bool FindImageTitle(const CModelData& model, const std::string& title) {
    int camera = -1, position = -1;
    return FindImage(model, title, camera, position) != 0;
}

// The model camera equal to `camera`: a same-named one with other values renames `camera`
// to the next name and the walk starts again. -1 when none is equal.
int FindEqualCamera(CModelData& model, CCamera& camera) {
    // A changed name can match a camera already passed, so i is set to wrap to 0 at the next ++i.
    // The new name stays in the caller's camera: if CAM1 exists with other values, the camera is
    // added under the next name that no unequal camera holds.
    for (std::size_t i = 0; i < model.m_cameras.size(); ++i) {
        if (model.m_cameras[i].name != camera.name)
            continue;
        if (model.m_cameras[i].IsEqual(camera))
            return static_cast<int>(i);
        const std::string next = IncrementName(camera.name);
        if (next == camera.name)
            return -1;  // no further name: a camera of its own
        camera.name = next;
        i = static_cast<std::size_t>(-1);
    }
    return -1;
}

// The photograph and its two record files.
bool WritePhotoFiles(CModelData& model, const CDib& photo, CImage& record,
                     const std::string& name) {
    const std::string base = model.m_modelFolder + name;
    if (!photo.SaveJpeg(base + ".jpg", 100))
        return false;
    record.name = name;
    record.fileName = name + ".jpg";
    record.width = photo.Width();
    record.height = photo.Height();
    return record.WritePointFile(base + ".swc") && record.WriteExtFile(base + ".ext");
}

bool MakeThumbnail(const CModelData& model, const CDib& photo, CDib& thumbnail) {
    int w = 0, h = 0;
    CModelData::GetThumbnailSize(model.GetSettings().thumbnailSize, w, h);
    return thumbnail.ResampleToSize(&photo, w, h);
}

}  // namespace

int ReadImageAngleFile(const std::string& path, double& h, double& v) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        ShowCannotOpen(path);
        return 0;
    }
    // Both numbers must be read for a result of 1. A malformed file gives 0 without a prompt,
    // unlike one that cannot be opened.
    const bool read = std::fscanf(f, "%lf %lf", &h, &v) == 2;
    std::fclose(f);
    return read ? 1 : 0;
}

bool WriteImageAngleFile(const std::string& path, double h, double v) {
    return platform::ReplaceFileContentsOrReport(path, platform::Format("%lf\n%lf\n", h, v), false);
}

std::string NextInstrumentImageName(const CModelData& model) {
    // Looks at the titles in the model, not at files on disk. If IncrementName has no further
    // name, the result is one already in use, which AddInstrumentImage refuses with 0.
    std::string name = "IMAGE001";
    while (FindImageTitle(model, name)) {
        const std::string next = IncrementName(name);
        if (next == name)
            break;
        name = next;
    }
    return name;
}

int AddInstrumentImage(CModelData& model, const CDib& photo, CImage& record, CCamera& camera,
                       const std::string& name, double h, double v, int station) {
    // The name becomes four files in the model folder: one that is no plain file name
    // would write elsewhere.
    if (!IsPlainFileName(name) || FindImageTitle(model, name))
        return 0;
    // The .swc must exist before AddImageFile runs, because that function reads it back and writes
    // it again with the points in it.
    if (!WritePhotoFiles(model, photo, record, name) ||
        !WriteImageAngleFile(model.m_modelFolder + name + ".hv", h, v))
        return 0;
    CDib thumbnail;
    if (!MakeThumbnail(model, photo, thumbnail))
        return 0;
    int c = FindEqualCamera(model, camera);
    if (c < 0) {
        model.m_cameras.push_back(camera);
        // The list starts empty because AddImageFile appends the title itself.
        model.m_cameras.back().strings.clear();
        c = static_cast<int>(model.m_cameras.size()) - 1;
    }
    const int tile = AddImageFile(model, c, thumbnail, name + ".jpg", true, station);
    if (tile < 0)
        return tile;
    model.m_orientationMethod = 5;
    // Tiles count from 0, so one is added to keep 0 for failure; negative codes from AddImageFile
    // pass through above.
    return tile + 1;
}

int ReplaceInstrumentImage(CModelData& model, const CDib& photo, CImage& record, CCamera& camera,
                           int index) {
    if (index < 0 || index >= model.m_imageList.GetCount())
        return 0;
    const std::string name = ImageFileTitle(model.m_imageList.GetLabel(index));
    if (!WritePhotoFiles(model, photo, record, name))
        return 0;
    // The thumbnail first: a failure then leaves the old thumbnail and camera lists.
    CDibEx* tile = model.m_imageList.GetTile(index);
    CDib thumbnail;
    if (!tile || !MakeThumbnail(model, photo, thumbnail))
        return 0;
    // With no equal camera in the model, the title is taken out of every list before the new
    // camera receives it, so that it stays under one camera only.
    if (FindEqualCamera(model, camera) < 0) {
        for (CCamera& other : model.m_cameras)
            std::erase(other.strings, name);
        model.m_cameras.push_back(camera);
        model.m_cameras.back().strings = {name};
    }
    // Assigns only the CDib part, so what CDibEx adds to the tile is kept.
    static_cast<CDib&>(*tile) = thumbnail;
    model.m_orientationMethod = 5;
    model.SetModifiedFlag(true);
    return index + 1;
}
