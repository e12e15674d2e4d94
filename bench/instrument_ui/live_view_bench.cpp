// The live camera view's cost per picture at the full 1280 x 1024: our JPEG decode into the
// frame and the drawing of the frame with its crosshair and a projected point, against
// OpenCV's cv::imdecode of the same JPEG in alternating rounds ("ratio" is the median of the
// rounds' ratios of our decode's CPU time over OpenCV's, each side's own peak memory beside
// it; "budget" is the frame's time over the 66.7 ms that 15 frames/s allow).
// BM_StreamFromTheStation runs the view's worker against the simulated station streaming
// 1280 x 1024 JPEG pictures and counts the pictures shown per second of real time.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <ctime>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench/bench_measure.h"
#include "instrument/total_station/net_link.h"
#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/live_view_window.h"
#include "instrument/ui/live_view_worker.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "platform/ui/device_context.h"

namespace {

const std::vector<uint8_t>& FullPicture() {
    static const std::vector<uint8_t> jpeg = live_jpeg::Scene(1280, 1024, 7, 90);
    return jpeg;
}

void BM_DecodeAndDrawAFullPicture(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = FullPicture();
    const int w = 1280, h = 1024, stride = w * 3;
    std::vector<uint8_t> frame(std::size_t(stride) * h);
    QImage screen(w + 4, h + 40, QImage::Format_RGB32);
    LiveOverlay overlay;
    overlay.crossX = 642;
    overlay.crossY = 552;
    overlay.points.push_back({700, 600, "P2", platform::Rgb(0, 255, 0), 1});
    const cv::Mat encoded(1, int(jpeg.size()), CV_8UC1, const_cast<uint8_t*>(jpeg.data()));
    cv::setNumThreads(1);
    benchmeasure::Side decode, opencv, draw;
    for (auto _ : state) {
        benchmeasure::RunRound(
            decode,
            [&] {
                benchmark::DoNotOptimize(
                    DecodeLiveJpeg(jpeg.data(), jpeg.size(), frame.data(), stride, w, h));
            },
            opencv,
            [&] {
                cv::Mat decoded = cv::imdecode(encoded, cv::IMREAD_COLOR);
                benchmark::DoNotOptimize(decoded.data);
            });
        benchmeasure::RunSide(draw, [&] {
            platform::DC dc(&screen);
            const QImage picture(frame.data(), w, h, stride, QImage::Format_BGR888);
            dc.DrawImage(platform::Rect{2, 36, 2 + w, 36 + h}, picture);
            DrawLiveOverlay(dc, overlay, screen.width(), screen.height());
        });
    }
    benchmeasure::PairCounters(state, decode, "decode", opencv, "opencv_decode");
    state.counters["draw_ms"] = benchmeasure::Median(draw.cpuMs);
    benchmeasure::MemoryCounters(state, draw, "draw");
    state.counters["budget"] =
        (benchmeasure::Median(decode.cpuMs) + benchmeasure::Median(draw.cpuMs)) / (1000.0 / 15.0);
}
BENCHMARK(BM_DecodeAndDrawAFullPicture)->Unit(benchmark::kMillisecond)->Iterations(41);

void BM_StreamFromTheStation(benchmark::State& state) {
    station_sim::SimStation sim;
    station_sim::SimInstrument instrument(sim, [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    });
    NetLinkSettings settings;
    settings.port = sim.port();
    settings.poll_slice = std::chrono::milliseconds(5);
    SetNetLinkSettings(settings);
    station_sim::CameraConfig camera;
    camera.picture = [](int w, int h) {
        // Encoded once per size: the station's encoder is not what is measured.
        static std::vector<uint8_t> last;
        static int lw = 0, lh = 0;
        if (w != lw || h != lh) {
            last = live_jpeg::Scene(w, h, 3, 90);
            lw = w;
            lh = h;
        }
        return last;
    };
    instrument.SetCamera(camera);
    CTSMeasure measure;
    measure.StartWinsock();
    int asked = 0;
    if (!measure.Connect("127.0.0.1", "", &asked)) {
        state.SkipWithError("no connection to the simulated station");
        return;
    }
    CTSLink link;
    link.Startup();
    link.Duplicate(measure.link());
    CLiveImageWorker worker(link);
    worker.SetMeasure(&measure);
    worker.SetQuality(live_view::kFine);
    worker.SetArea(1280, 1024);  // scale 1: the full picture
    worker.Start();
    while (worker.frame_count() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int64_t frames = 0;
    // The memory the streaming itself takes (station, worker and frames), its set-up left out.
    const benchmeasure::PeakGrowth growth;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int64_t before = worker.frame_count();
        while (worker.frame_count() < before + 15)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        frames += worker.frame_count() - before;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["width"] = worker.frame_width();
    state.counters["stream_peak_MB"] = growth.MiB();
    worker.Stop();
    link.Disconnect();
    measure.Disconnect();
    SetNetLinkSettings({});
}
BENCHMARK(BM_StreamFromTheStation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
