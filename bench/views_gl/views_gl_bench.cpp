// Frames per second of the model view drawing 5,000,000 cloud points and 1,000,000
// triangles under Mesa, against the same vertex arrays drawn by a bare GL view (the
// reference: what the view's frame costs beyond the drawing itself), both in one run.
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

// A scan-like grid of points and a terrain-like strip of triangles over it.
struct Scene {
    CGLPointArray points;
    std::vector<float> triangles;  // x, y, z per corner, relative to the first point

    Scene() {
        points.Reserve(kPoints);
        const int side = 2237;  // 2237^2 > 5,000,000
        for (int i = 0; i < kPoints; ++i) {
            const double x = i % side * 0.01, y = i / side * 0.01;
            const auto g = std::uint32_t(40 + i % 200);
            points.Add(CXYZ0(1000.0 + x, 2000.0 + y, 50.0 + 0.1 * std::sin(x) * std::cos(y)),
                       g | (g << 8) | (0x80u << 16));
        }
        triangles.reserve(size_t(kTriangles) * 9);
        const int cols = 1000;
        for (int t = 0; t < kTriangles; ++t) {
            const int q = t / 2, cx = q % cols, cy = q / cols;
            const float x0 = float(cx) * 0.02f, y0 = float(cy) * 0.02f, s = 0.02f;
            const float corners[2][9] = {
                {x0, y0, 0.5f, x0 + s, y0, 0.5f, x0, y0 + s, 0.5f},
                {x0 + s, y0, 0.5f, x0 + s, y0 + s, 0.5f, x0, y0 + s, 0.5f}};
            triangles.insert(triangles.end(), corners[t % 2], corners[t % 2] + 9);
        }
    }

    // Flat and unlit in both views, so that the two draw the same pixels the same way.
    void DrawTriangles() const {
        glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
        glDisable(GL_LIGHTING);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, triangles.data());
        glColor3ub(90, 140, 90);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopAttrib();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The view's clouds: the points, and the triangles drawn in the same pass.
class SceneSet : public CGLCloudSet {
public:
    std::uint64_t CountPoints() const override { return TheScene().points.CountPoints(); }
    void SetDisplayStep(int step) override { TheScene().points.SetDisplayStep(step); }
    int GetDisplayStep() const override { return TheScene().points.GetDisplayStep(); }
    bool GetExtent(CXYZ0& min, CXYZ0& max) const override {
        return TheScene().points.GetExtent(min, max);
    }
    void Draw(const CXYZ0& origin, float pointSize) const override {
        TheScene().points.Draw(origin, pointSize);
        glPushMatrix();
        glTranslated(1000.0 - origin.x, 2000.0 - origin.y, 50.0 - origin.z);
        TheScene().DrawTriangles();
        glPopMatrix();
    }
};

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

    CModelSettings settings;
    CMensuraDoc doc(settings);
    doc.set_auto_delete(false);
    SceneSet set;
    FrameView view;
    doc.AddView(&view);
    view.SetCloudSet(&set);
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
    doc.RemoveView(&view);
}

}  // namespace

// Step 1 draws all 5,000,000 points; step 4 is what the first display chooses for them.
BENCHMARK(BM_ModelViewFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);
