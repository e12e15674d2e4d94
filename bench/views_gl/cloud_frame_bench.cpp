// Frame time of the model view drawing 5,000,000 and 20,000,000 cloud points under Mesa, at
// full step (every point in the frame), against a minimal program drawing the same points
// from one vertex buffer on the same GL context (the reference: the cost of the points
// themselves), both in alternating rounds of one run: the medians of the rounds' CPU time
// (every thread of the process: Mesa rasterises on its own) and wall time, each side's peak
// memory. Then the view as the user meets it, menu step 1
// with the default limit of 200,000 points while moving, and with the 2,000,000 a user may
// choose in Preview Settings: the time of the first frame (drawn at the automatic step) and
// of each timer tick that refines it, pass by pass: the longest tick in wall and CPU time and
// the median tick (a tick is to hold the program 50 ms at most).
// Run under xvfb-run: the frames are real X frames drawn by Mesa.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "bench/bench_measure.h"
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

// A scan-like grid of points over a gentle terrain, coloured like a photograph.
CGLPointArray& Cloud(int points) {
    static std::map<int, std::unique_ptr<CGLPointArray>> clouds;
    auto& c = clouds[points];
    if (!c) {
        c = std::make_unique<CGLPointArray>();
        c->Reserve(size_t(points));
        const int side = int(std::ceil(std::sqrt(double(points))));
        c->BeginCloud("SCAN");
        for (int i = 0; i < points; ++i) {
            const double x = i % side * 0.005, y = i / side * 0.005;
            PTCLD_POINT p;
            p.x = 1000.0 + x;
            p.y = 2000.0 + y;
            p.z = 50.0 + 0.5 * std::sin(x) * std::cos(y);
            p.intensity = float(i % 1000);
            const auto g = std::uint32_t(40 + i % 200);
            p.SetColor(g | (g << 8) | (0x80u << 16));
            c->Add(p);
        }
    }
    return *c;
}

class FrameView : public CGLView {
public:
    using CGLView::OnTimer;

protected:
    void StartTimer() override {}
    void StopTimer() override {}
};

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_views_gl_clouds";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Fixture {
    CModelSettings settings;
    std::unique_ptr<CMensuraDoc> doc;
    std::unique_ptr<FrameView> view;
    bool ok = false;

    explicit Fixture(CGLPointArray& cloud) {
        doc = std::make_unique<CMensuraDoc>(settings);
        doc->set_auto_delete(false);
        view = std::make_unique<FrameView>();
        doc->AddView(view.get());
        view->SetCloudSet(&cloud);
        view->resize(800, 600);
        view->show();
        ok = QTest::qWaitForWindowExposed(view->surface());
        // Past "Loading..." and the first display.
        view->m_displayState = 2;
        view->Render();
    }
    ~Fixture() { doc->RemoveView(view.get()); }
};

// The reference: one vertex buffer of x, y, z floats and RGBA bytes, drawn with the view's
// own projection and modelview on its context, into its back buffer, then shown.
struct Reference {
    GLuint buffer = 0;
    GLsizei count = 0;
    CXYZ0 anchor;

    Reference(FrameView& view, const CGLPointArray& cloud) {
        view.MakeCurrent();
        const std::vector<float>& xyz = cloud.Coordinates();
        const std::vector<std::uint32_t>& rgba = cloud.DisplayColors();
        count = GLsizei(rgba.size());
        std::vector<std::uint8_t> data(size_t(count) * 16);
        for (size_t i = 0; i < size_t(count); ++i) {
            std::memcpy(&data[16 * i], &xyz[3 * i], 12);
            std::memcpy(&data[16 * i + 12], &rgba[i], 4);
        }
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        anchor = cloud.Anchor();
        view.ReleaseCurrent();
    }
    void Draw(FrameView& view) const {
        view.MakeCurrent();
        glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(view.m_projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(view.m_modelView.data());
        glTranslated(anchor.x - view.m_origin.x, anchor.y - view.m_origin.y,
                     anchor.z - view.m_origin.z);
        glPointSize(2.0f);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 16, nullptr);
        glColorPointer(4, GL_UNSIGNED_BYTE, 16, reinterpret_cast<const void*>(12));
        glDrawArrays(GL_POINTS, 0, count);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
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

void BM_CloudFrameFullStep(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    App();
    CGLPointArray& cloud = Cloud(int(state.range(0)));
    Fixture f(cloud);
    if (!f.ok) {
        state.SkipWithError("the view was not shown");
        return;
    }
    // Every point in the frame, as the capture for printing asks.
    f.view->m_displayStep = 1;
    f.view->m_maxMovingPoints = INT_MAX;
    f.view->Render();
    Reference reference(*f.view, cloud);
    benchmeasure::Side ours, theirs;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours, [&] { f.view->Render(); }, theirs, [&] { reference.Draw(*f.view); },
            benchmeasure::CpuOf::Process);
    reference.Release(*f.view);
    benchmeasure::PairCounters(state, ours, "view", theirs, "reference");
    state.counters["view_wall_ms"] = benchmeasure::Median(ours.wallMs);
    state.counters["reference_wall_ms"] = benchmeasure::Median(theirs.wallMs);
    state.counters["frame_step"] = f.view->m_paintStep;
}

void BM_CloudFirstFrameAndRefinement(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    App();
    CGLPointArray& cloud = Cloud(int(state.range(0)));
    Fixture f(cloud);
    if (!f.ok) {
        state.SkipWithError("the view was not shown");
        return;
    }
    f.view->m_maxMovingPoints = int(state.range(1));
    double first = 0.0, longestTick = 0.0, longestTickCpu = 0.0, refine = 0.0, ticks = 0.0;
    std::vector<double> tickMs;
    for (auto _ : state) {
        f.view->m_displayStep = 1;
        auto t0 = std::chrono::steady_clock::now();
        f.view->Render();
        first += Seconds(t0);
        state.counters["frame_step"] = f.view->m_paintStep;
        // The first idle tick only settles the still state; then one batch a tick.
        f.view->OnTimer(CGLView::kTimerId);
        const auto r0 = std::chrono::steady_clock::now();
        int n = 0;
        while (f.view->m_bRefining && n < 100000) {
            const double c0 = benchmeasure::ProcessCpuSeconds();
            t0 = std::chrono::steady_clock::now();
            f.view->OnTimer(CGLView::kTimerId);
            const double wall = Seconds(t0);
            longestTick = std::max(longestTick, wall);
            longestTickCpu = std::max(longestTickCpu, benchmeasure::ProcessCpuSeconds() - c0);
            tickMs.push_back(1000.0 * wall);
            ++n;
        }
        refine += Seconds(r0);
        ticks += n;
    }
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = 1000.0 * first / n;
    // Wall time includes the waits of a shared machine; the CPU time of every thread (Mesa
    // rasterises on its own) is the work of the tick.
    state.counters["longest_tick_ms"] = 1000.0 * longestTick;
    state.counters["longest_tick_cpu_ms"] = 1000.0 * longestTickCpu;
    state.counters["median_tick_ms"] = benchmeasure::Median(tickMs);
    state.counters["refinement_ms"] = 1000.0 * refine / n;
    state.counters["ticks"] = ticks / n;
}

}  // namespace

BENCHMARK(BM_CloudFrameFullStep)
    ->Arg(5000000)
    ->Arg(20000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_CloudFirstFrameAndRefinement)
    ->Args({5000000, 200000})
    ->Args({20000000, 200000})
    ->Args({20000000, 2000000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
