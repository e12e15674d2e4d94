// Frames per second of the model view drawing 5,000,000 cloud points and a TIN of 1,000,000
// triangles under Mesa, against the same points and triangles drawn from plain vertex
// arrays by a bare GL view (the reference: what the view's frame costs beyond the drawing
// itself), both in one run. The TIN is the document's own and goes through the view's TIN
// drawing: lit, in its layer colour, with per-triangle normals. With the triangle limit
// above the TIN's size the frame draws every triangle; with the default limit (200,000) the
// frame shows the point preview and the timer adds the triangles afterwards.
// Run under xvfb-run: the frames are real X frames drawn by Mesa.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

constexpr int kPoints = 5000000;
constexpr int kTriangles = 1000000;

// A scan-like grid of points and a terrain-like TIN of triangles over it.
struct Scene {
    CGLPointArray points;
    std::vector<float> triangles;  // normal and x, y, z per corner, relative to the first point
    CTin tin;

    Scene() {
        points.Reserve(kPoints);
        const int side = 2237;  // 2237^2 > 5,000,000
        for (int i = 0; i < kPoints; ++i) {
            const double x = i % side * 0.01, y = i / side * 0.01;
            const auto g = std::uint32_t(40 + i % 200);
            points.Add(CXYZ0(1000.0 + x, 2000.0 + y, 50.0 + 0.1 * std::sin(x) * std::cos(y)),
                       g | (g << 8) | (0x80u << 16));
        }
        // 1000 x 500 cells of two triangles, counter-clockwise in plan.
        const int cols = 1000, rows = kTriangles / 2 / cols;
        tin.layer = "SURFACE";
        tin.SetPointCount(0);
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c)
                tin.AddPoint(1000.0 + c * 0.02, 2000.0 + r * 0.02, 50.5);
        auto at = [&](int c, int r) { return r * (cols + 1) + c; };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                tin.AddTriangle(at(c, r), at(c + 1, r), at(c, r + 1));
                tin.AddTriangle(at(c + 1, r), at(c + 1, r + 1), at(c, r + 1));
            }
        tin.ComputeNormals();
        triangles.reserve(size_t(kTriangles) * 18);
        for (int t = 0; t < tin.triangles.GetSize(); ++t)
            for (int k = 0; k < 3; ++k) {
                const CXYZTin& p = tin.points[tin.triangles[t].corner[k]];
                triangles.insert(triangles.end(), {0.0f, 0.0f, 1.0f, float(p.x - 1000.0),
                                                   float(p.y - 2000.0), float(p.z - 50.0)});
            }
    }

    // Lit in the reference too, so that both draw the same pixels the same way.
    void DrawTriangles() const {
        glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat green[] = {0.0f, 1.0f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT, GL_DIFFUSE, green);
        glInterleavedArrays(GL_N3F_V3F, 0, triangles.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size() / 6));
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopAttrib();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The reference: the same arrays in a bare GL view with a fixed projection.
class BareView : public platform::GLView {
public:
    int step = 1;
    void OnDraw(platform::DC&) override {
        if (!MakeCurrent())
            return;
        const platform::Size s = SurfaceSize();
        glViewport(0, 0, s.cx, s.cy);
        glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, 25.0, 0.0, 25.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        TheScene().points.SetDisplayStep(step);
        TheScene().points.Draw(CXYZ0(1000.0, 2000.0, 50.0), 2.0f);
        TheScene().DrawTriangles();
        glFinish();
        SwapBuffers();
    }
};

class FrameView : public CGLView {
protected:
    void StartTimer() override {}
    void StopTimer() override {}
};

double SecondsOf(platform::GLView& view) {
    const auto t0 = std::chrono::steady_clock::now();
    view.Render();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ModelViewFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    static int argc = 1;
    static char name[] = "bench_views_gl";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    const int step = int(state.range(0));
    const int triangleLimit = int(state.range(1));

    CModelSettings settings;
    CMensuraDoc doc(settings);
    doc.set_auto_delete(false);
    CLayer surface;
    surface.name = "SURFACE";
    surface.colour = 3;
    doc.m_layers = {surface};
    // The document owns its TINs: lend it the scene's for the run.
    doc.m_tins.emplace_back(&TheScene().tin);
    FrameView view;
    view.m_maxMovingTriangles = triangleLimit;
    doc.AddView(&view);
    view.SetCloudSet(&TheScene().points);
    view.resize(800, 600);
    view.show();
    BareView bare;
    bare.step = step;
    bare.resize(800, 600);
    bare.show();
    if (!QTest::qWaitForWindowExposed(view.surface()) ||
        !QTest::qWaitForWindowExposed(bare.surface())) {
        state.SkipWithError("the views were not shown");
        doc.RemoveView(&view);
        (void)doc.m_tins.back().release();
        return;
    }
    // Past "Loading..." and the first display, then at the step asked for.
    view.m_displayState = 2;
    view.Render();
    TheScene().points.SetDisplayStep(step);
    view.m_displayStep = step;

    double viewSeconds = 0.0, bareSeconds = 0.0;
    for (auto _ : state) {
        viewSeconds += SecondsOf(view);
        bareSeconds += SecondsOf(bare);
    }
    const double n = double(state.iterations());
    state.counters["view_fps"] = n / viewSeconds;
    state.counters["reference_fps"] = n / bareSeconds;
    state.counters["view_vs_reference"] = bareSeconds / viewSeconds;
    state.counters["points_drawn"] = double(kPoints) / double(step * step);
    state.counters["triangles_drawn"] = view.m_tinPreviewStep == 0 ? double(kTriangles) : 0.0;
    state.counters["tin_preview_points"] =
        view.m_tinPreviewStep == 0 ? 0.0 : double(kTriangles) / view.m_tinPreviewStep;
    doc.RemoveView(&view);
    (void)doc.m_tins.back().release();
}

}  // namespace

// Arguments: the point step (1 draws all 5,000,000 points; 4 is what the first display
// chooses for them) and the triangle limit (2,000,000 draws the whole TIN in the frame;
// 200,000, the default, draws its point preview).
BENCHMARK(BM_ModelViewFrame)
    ->Args({1, 2000000})
    ->Args({4, 2000000})
    ->Args({4, 200000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
