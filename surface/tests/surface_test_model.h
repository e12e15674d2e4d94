// A model for the surface tests: its temporary tree in the test's folder, texture files
// in its texture work folder, the TIN and texture histories behind its undo, and cloud
// points held in memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/data/model_data.h"
#include "platform/base/file.h"
#include "surface/tin_commands.h"
#include "surface/tin_histories.h"
#include "tests/support/temp_dir.h"
#include "workspace/paths.h"

namespace surface_test {

inline CModelSettings Settings(const testsupport::TempDir& dir) {
    CModelSettings s;
    s.tempFolder = dir.File("kestra");
    s.reservedLayerNames = {"TiePoint", "Control", "System"};
    return s;
}

class Model : public CModelData {
public:
    explicit Model(const testsupport::TempDir& dir) : CModelData(Settings(dir)) {
        m_modelFolder = dir.path() + "/model/";
        m_modelName = "m";
        CreateFolderIfMissing(m_modelFolder);
        m_textureTempFolder = m_tempBase + "texture_tmp/";
        CreateFolderIfMissing(m_textureTempFolder);
        BindHistories();
        tinSide.workFolder = m_tinTempFolder;
        textureSide.workFolder = m_textureTempFolder;
    }
    void DeleteTextureFile(const std::string& name) override {
        std::remove((m_textureTempFolder + name + ".jpg").c_str());
        deletedTextures.push_back(name);
    }
    int SnapshotTins(UndoStep step) override {
        return surface::RunTinHistoryStep(tinSide, *this, step);
    }
    int SnapshotTextures(UndoStep step) override {
        return surface::RunTinHistoryStep(textureSide, *this, step);
    }
    std::string TexturePath(const std::string& name) const {
        return m_textureTempFolder + name + ".jpg";
    }

    CTinHistorySide tinSide{false};
    CTinHistorySide textureSide{true};
    std::vector<std::string> deletedTextures;
};

// Cloud points in memory, each with a selection flag and a colour.
class Clouds : public CSurfaceClouds {
public:
    struct Point {
        CXYZ0 p;
        bool selected = false;
        uint32_t colour = 0xFFFFFF;
    };
    int64_t CountPoints() const override { return static_cast<int64_t>(points.size()); }
    int64_t CountSelected() const override {
        int64_t n = 0;
        for (const Point& p : points)
            n += p.selected ? 1 : 0;
        return n;
    }
    void Walk(int step, int mode,
              const std::function<void(const CXYZ0&, uint32_t&)>& visit) override {
        walks.push_back({step, mode});
        for (size_t i = 0; i < points.size(); i += static_cast<size_t>(step))
            if (mode != 2 || points[i].selected)
                visit(points[i].p, points[i].colour);
    }
    std::vector<Point> points;
    std::vector<std::pair<int, int>> walks;
};

inline CXYZ Point(double x, double y, double z, const std::string& layer = "0") {
    CXYZ p(x, y, z);
    p.layer = layer;
    return p;
}

// A triangulated grid of (n + 1) x (n + 1) vertices from (x0, y0) with spacing d at
// height z.
inline std::unique_ptr<CTin> GridTin(const std::string& name, const std::string& layer, double x0,
                                     double y0, int n, double d, double z) {
    auto tin = std::make_unique<CTin>();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            tin->AddPoint(x0 + i * d, y0 + j * d, z);
    tin->TrimPoints();
    tin->Build(0.0);
    tin->ComputeExtent();
    tin->SortTrianglesByHeight();
    tin->name = name;
    tin->layer = layer;
    return tin;
}

}  // namespace surface_test
