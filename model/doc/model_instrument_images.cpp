// Photographs of an instrument's camera stored as model images: the picture, its point and
// exterior-orientation files and its angle file in the model folder, a thumbnail, and the
// camera found among the model's cameras or added (renamed while a same-named camera
// differs).
#include <cstdio>

#include "core/geometry/point_name.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"

namespace {

// The model camera equal to `camera` (which may be renamed on the way), or -1 when none is.
int FindOrNameCamera(CModelData& model, CCamera& camera) {
    for (std::size_t i = 0; i < model.m_cameras.size();) {
        if (model.m_cameras[i].name == camera.name) {
            if (model.m_cameras[i].IsEqual(camera))
                return static_cast<int>(i);
            const std::string next = IncrementName(camera.name);
            if (next == camera.name)
                return -1;
            camera.name = next;
            i = 0;
            continue;
        }
        ++i;
    }
    return -1;
}

bool WriteFiles(CModelData& model, const CDib& picture, CImage& record, const std::string& name) {
    const std::string base = model.m_modelFolder + name;
    if (!picture.SaveJpeg(base + ".jpg", 100))
        return false;
    record.name = name;
    record.fileName = name + ".jpg";
    record.width = picture.Width();
    record.height = picture.Height();
    return record.WritePointFile(base + ".swc") && record.WriteExtFile(base + ".ext");
}

bool MakeThumbnail(const CModelData& model, const CDib& picture, CDib& thumbnail) {
    int w = 0, h = 0;
    CModelData::GetThumbnailSize(model.GetSettings().thumbnailSize, w, h);
    return thumbnail.ResampleToSize(&picture, w, h);
}

}  // namespace

int CMensuraDoc::AddInstrumentImage(const CDib& picture, CImage& record, CCamera& camera,
                                    const std::string& name, double h, double v) {
    int cam = -1, position = -1;
    if (name.empty() || CModelData::FindImage(name, cam, position))
        return 0;
    if (!WriteFiles(*this, picture, record, name))
        return 0;
    const std::string hv = m_modelFolder + name + ".hv";
    std::FILE* f = std::fopen(hv.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fprintf(f, "%lf\n%lf\n", h, v) > 0;
    if (std::fclose(f) != 0 || !written)
        return 0;
    CDib thumbnail;
    if (!MakeThumbnail(*this, picture, thumbnail))
        return 0;
    int index = FindOrNameCamera(*this, camera);
    if (index < 0) {
        camera.strings.clear();
        m_cameras.push_back(camera);
        index = static_cast<int>(m_cameras.size()) - 1;
    }
    const int tile =
        AddImageFile(*this, index, thumbnail, record.fileName, true, m_stations.currentId);
    if (tile < 0)
        return tile;
    m_orientationMethod = 5;
    return tile + 1;
}

int CMensuraDoc::ReplaceInstrumentImage(const CDib& picture, CImage& record, CCamera& camera,
                                        int index) {
    if (index < 0 || index >= m_imageList.GetCount())
        return 0;
    const std::string name = ImageFileTitle(m_imageList.GetLabel(index));
    if (!WriteFiles(*this, picture, record, name))
        return 0;
    CDib thumbnail;
    if (!MakeThumbnail(*this, picture, thumbnail))
        return 0;
    if (FindOrNameCamera(*this, camera) < 0) {
        for (CCamera& c : m_cameras)
            for (std::size_t i = 0; i < c.strings.size();)
                c.strings[i] == name ? (void)c.strings.erase(c.strings.begin() + long(i))
                                     : (void)++i;
        camera.strings.assign(1, name);
        m_cameras.push_back(camera);
    }
    if (!m_imageList.ReplaceTile(index, thumbnail))
        return 0;
    m_orientationMethod = 5;
    return index + 1;
}
