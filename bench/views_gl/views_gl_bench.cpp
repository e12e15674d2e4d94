// Frame time of the model view drawing 5,000,000 cloud points and a TIN of 1,000,000
// triangles under Mesa, against a plain program on the same GL context that draws the same
// points and triangles from one vertex buffer uploaded once (points as x, y, z and RGBA
// bytes, then the triangles as normal and vertex), with the view's own matrices and lighting:
// the reference is the cost of the primitives themselves, a floor the view cannot beat. Both
// sides run in alternating rounds; the counters are medians of the rounds' CPU time (every
// thread of the process, since Mesa rasterises on threads of its own), each side's peak
// memory, and the primitives each side had the GL generate, counted by a GL query.
// The TIN is the document's own and goes through the view's TIN drawing: lit, in its layer
// colour. With the triangle limit above the TIN's size the frame draws every triangle; with
// the default limit (200,000) the frame shows the point preview and the timer adds the
// triangles afterwards.
// Run under xvfb-run: the frames are real X frames drawn by Mesa.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_measure.h"
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

constexpr int kPoints = 5000000;
constexpr int kTriangles = 1000000;

// A scan-like grid of points and a terrain-like TIN of triangles over it.
struct Scene {
    CGLPointArray points;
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
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

class FrameView : public CGLView {
protected:
    void StartTimer() override {}
    void StopTimer() override {}
};

// The reference: one buffer, uploaded once, drawn with two glDrawArrays calls.
struct Reference {
    GLuint buffer = 0;
    GLsizei points = 0, corners = 0;
    GLintptr triangleOffset = 0;
    CXYZ0 anchor;
    int step = 1;

    Reference(FrameView& view, const Scene& scene, int pointStep) : step(pointStep) {
        view.MakeCurrent();
        const std::vector<float>& xyz = scene.points.Coordinates();
        const std::vector<std::uint32_t>& rgba = scene.points.DisplayColors();
        anchor = scene.points.Anchor();
        // Every step-th point of the list, as the view's walk takes them at that step.
        const size_t stride = size_t(step) * size_t(step);
        std::vector<std::uint8_t> data;
        for (size_t i = 0; i < rgba.size(); i += stride) {
            const size_t at = data.size();
            data.resize(at + 16);
            std::memcpy(&data[at], &xyz[3 * i], 12);
            std::memcpy(&data[at + 12], &rgba[i], 4);
            ++points;
        }
        triangleOffset = GLintptr(data.size());
        const CTin& tin = scene.tin;
        for (int t = 0; t < tin.triangles.GetSize(); ++t)
            for (int k = 0; k < 3; ++k) {
                const CXYZTin& p = tin.points.At(tin.triangles.At(t).corner[k]);
                const float v[6] = {0.0f,
                                    0.0f,
                                    1.0f,
                                    float(p.x - view.m_origin.x),
                                    float(p.y - view.m_origin.y),
                                    float(p.z - view.m_origin.z)};
                const size_t at = data.size();
                data.resize(at + sizeof v);
                std::memcpy(&data[at], v, sizeof v);
                ++corners;
            }
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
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
        glLoadMatrixd(view.m_modelView.data());
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glDisable(GL_LIGHTING);
        glPushMatrix();
        glTranslated(anchor.x - view.m_origin.x, anchor.y - view.m_origin.y,
                     anchor.z - view.m_origin.z);
        glPointSize(2.0f);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 16, nullptr);
        glColorPointer(4, GL_UNSIGNED_BYTE, 16, reinterpret_cast<const void*>(12));
        glDrawArrays(GL_POINTS, 0, points);
        glDisableClientState(GL_COLOR_ARRAY);
        glPopMatrix();
        // Lit like the view's TIN: one directional light, the layer colour as material.
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat green[] = {0.0f, 1.0f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, green);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 24, reinterpret_cast<const void*>(triangleOffset));
        glVertexPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(triangleOffset + 12));
        glDrawArrays(GL_TRIANGLES, 0, corners);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_LIGHTING);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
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

// The primitives (points, triangles, lines) the GL generated while `draw` ran on the view's
// context.
template <class Draw>
double CountPrimitives(FrameView& view, Draw&& draw) {
    view.MakeCurrent();
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    view.ReleaseCurrent();
    draw();
    view.MakeCurrent();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint64 n = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    view.ReleaseCurrent();
    return double(n);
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
    doc.m_showAxes = 0;
    doc.m_showGrid = 0;
    CLayer surface;
    surface.name = "SURFACE";
    surface.colour = 3;
    doc.m_layers = {surface};
    // The document owns its TINs: lend it the scene's for the run.
    doc.m_tins.emplace_back(&TheScene().tin);
    FrameView view;
    view.m_maxMovingTriangles = triangleLimit;
    view.m_maxMovingPoints = 1 << 30;  // the frame draws at the step asked for
    doc.AddView(&view);
    view.SetCloudSet(&TheScene().points);
    view.resize(800, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(view.surface())) {
        state.SkipWithError("the view was not shown");
        doc.RemoveView(&view);
        (void)doc.m_tins.back().release();
        return;
    }
    // Past "Loading..." and the first display, then at the step asked for.
    view.m_displayState = 2;
    view.Render();
    view.m_displayStep = step;
    view.Render();
    Reference reference(view, TheScene(), step);

    benchmeasure::Side ours, theirs;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours, [&] { view.Render(); }, theirs, [&] { reference.Draw(view); },
            benchmeasure::CpuOf::Process);
    benchmeasure::PairCounters(state, ours, "view", theirs, "reference");

    // What each side drew: all primitives, then with the TIN hidden the points alone.
    const double viewAll = CountPrimitives(view, [&] { view.Render(); });
    const double referenceAll = CountPrimitives(view, [&] { reference.Draw(view); });
    doc.m_showTins = 0;
    const double viewPoints = CountPrimitives(view, [&] { view.Render(); });
    doc.m_showTins = 1;
    state.counters["view_primitives"] = viewAll;
    state.counters["view_points_drawn"] = viewPoints;
    state.counters["view_triangles_drawn"] = viewAll - viewPoints;
    state.counters["reference_primitives"] = referenceAll;

    reference.Release(view);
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
    ->Iterations(9);
