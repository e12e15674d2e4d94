// Frame time of the model view drawing a TIN of 2,000,000 triangles under Mesa, lit (smooth,
// vertex normals) and textured with its texture image, every triangle in the frame, against
// a minimal program drawing the same triangles from one vertex buffer (texture coordinates,
// normals, vertices) with the same texture, lighting and matrices on the same GL context:
// the reference is the cost of the triangles themselves. Both run in alternating rounds; the
// counters are the medians of the rounds' CPU time (every thread of the process: Mesa
// rasterises on its own) and of their wall time, and each side's peak memory.
// Run under xvfb-run: the frames are real X frames drawn by Mesa.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/bench_measure.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

constexpr int kTriangles = 2000000;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_views_gl_tins";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A rolling terrain of 1000 x 1000 cells of two triangles, texture coordinates over it.
std::unique_ptr<CTin> MakeTin() {
    auto tin = std::make_unique<CTin>();
    tin->layer = tin->name = "TERRAIN";
    const int cols = 1000, rows = kTriangles / 2 / cols;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            const double x = c * 0.05, y = r * 0.05;
            const int i = tin->AddPoint(1000.0 + x, 2000.0 + y, 50.0 + std::sin(x) * std::cos(y));
            tin->points[i].u = float(c) / float(cols);
            tin->points[i].v = float(r) / float(rows);
        }
    auto at = [&](int c, int r) { return r * (cols + 1) + c; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            tin->AddTriangle(at(c, r), at(c + 1, r), at(c, r + 1));
            tin->AddTriangle(at(c + 1, r), at(c + 1, r + 1), at(c, r + 1));
        }
    tin->ComputeNormals();
    return tin;
}

class FrameView : public CGLView {
protected:
    void StartTimer() override {}
    void StopTimer() override {}
};

struct Fixture {
    std::filesystem::path folder;
    CModelSettings settings;
    std::unique_ptr<CMensuraDoc> doc;
    std::unique_ptr<FrameView> view;
    bool ok = false;

    Fixture() {
        folder = std::filesystem::temp_directory_path() /
                 ("bench_views_gl_tins_" + std::to_string(::getpid()));
        settings.tempFolder = (folder / "tmp").string();
        doc = std::make_unique<CMensuraDoc>(settings);
        doc->set_auto_delete(false);
        doc->m_modelFolder = (folder / "model").string() + "/";
        doc->m_showAxes = 0;
        doc->m_showGrid = 0;
        const std::string textures = doc->m_textureTempFolder;
        std::filesystem::create_directories(textures);
        // A photograph-like 1024 x 1024 texture image of the terrain.
        CDib image;
        image.CreateImage(1024, 1024, 24, 0, false, 0);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x) {
                const std::uint8_t px[3] = {std::uint8_t(x / 4), std::uint8_t(128 + (x ^ y) % 64),
                                            std::uint8_t(y / 4)};
                image.SetPixel(px, x, y, 4);
            }
        image.SaveJpeg(textures + "TERRAIN.jpg", 90);
        CLayer layer;
        layer.name = "TERRAIN";
        layer.colour = 3;
        doc->m_layers = {layer};
        doc->m_tins.push_back(MakeTin());
        view = std::make_unique<FrameView>();
        view->m_maxMovingTriangles = INT_MAX / 2;  // every triangle in the frame
        doc->AddView(view.get());
        view->resize(800, 600);
        view->show();
        ok = QTest::qWaitForWindowExposed(view->surface());
        view->m_displayState = 2;
        view->Render();
        view->m_viewAngles = {-50.0, 0.0, 20.0};
        view->Render();
    }
    ~Fixture() {
        doc->RemoveView(view.get());
        view.reset();
        doc.reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

// The reference: the triangles of the TIN in one vertex buffer, drawn lit and textured with
// the view's own texture, lights and matrices.
struct Reference {
    GLuint buffer = 0;
    GLsizei count = 0;
    GLuint texture = 0;

    Reference(FrameView& view, const CTin& tin, GLuint name) : texture(name) {
        view.MakeCurrent();
        std::vector<float> data;
        data.reserve(size_t(tin.triangles.GetSize()) * 24);
        for (int t = 0; t < tin.triangles.GetSize(); ++t)
            for (int k = 0; k < 3; ++k) {
                const int c = tin.triangles.At(t).corner[k];
                const CXYZTin& p = tin.points.At(c);
                const CXYZ0F& n = tin.vertexNormals.At(c);
                data.insert(data.end(),
                            {p.u, p.v, n.x, n.y, n.z, float(p.x - view.m_origin.x),
                             float(p.y - view.m_origin.y), float(p.z - view.m_origin.z)});
            }
        count = GLsizei(data.size() / 8);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        view.ReleaseCurrent();
    }
    void Draw(FrameView& view) const {
        view.MakeCurrent();
        glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(view.m_projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat light[] = {0.0f, 0.0f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLoadMatrixd(view.m_modelView.data());
        glShadeModel(GL_SMOOTH);
        const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
        glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_TEXTURE_2D);
        glFinish();
        view.SwapBuffers();
        view.ReleaseCurrent();
    }
    void Release(FrameView& view) {
        view.MakeCurrent();
        glDeleteBuffers(1, &buffer);
        view.ReleaseCurrent();
    }
};

void BM_TinFrameLitTextured(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    App();
    Fixture f;
    const CGLView::TinTexture* texture = f.view->GetTinTexture(f.doc->m_tins[0].get());
    if (!f.ok || !texture || texture->loaded != 1) {
        state.SkipWithError("the view or the TIN's texture was not made");
        return;
    }
    Reference reference(*f.view, *f.doc->m_tins[0], GLuint(texture->name));
    benchmeasure::Side ours, theirs;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours, [&] { f.view->Render(); }, theirs, [&] { reference.Draw(*f.view); },
            benchmeasure::CpuOf::Process);
    reference.Release(*f.view);
    benchmeasure::PairCounters(state, ours, "view", theirs, "reference");
    state.counters["view_wall_ms"] = benchmeasure::Median(ours.wallMs);
    state.counters["reference_wall_ms"] = benchmeasure::Median(theirs.wallMs);
    state.counters["preview_step"] = f.view->m_tinPreviewStep;
}

}  // namespace

BENCHMARK(BM_TinFrameLitTextured)->Unit(benchmark::kMillisecond)->Iterations(9);
