// Reading and writing a DXF of 1,000,000 points (every tenth one named) and 100,000 faces on
// one TIN layer. References measured in the same run: a plain line-by-line read of the same
// bytes (the floor any DXF reader sits on) and ezdxf's readfile of the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"

namespace {

constexpr int kPoints = 1000000;
constexpr int kCellsX = 250, kCellsY = 200;  // two faces per cell: 100,000

const std::string& Folder() {
    static const platform::ScopedTempFolder folder("dxf_bench");
    return folder.path();
}

void Fill(CDxfFile& dxf) {
    CLayer survey;
    survey.name = "Survey";
    dxf.layers = {survey};
    dxf.points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        CXYZ p(0.001 * i, 1000.0 - 0.002 * i, 50.0 + (i % 977) * 0.01);
        p.layer = "Survey";
        if (i % 10 == 0)
            p.name = "P" + std::to_string(i);
        dxf.points.push_back(std::move(p));
    }
    auto z = [](int i, int j) { return 0.1 * ((i * 7 + j * 13) % 50); };
    for (int j = 0; j < kCellsY; ++j) {
        for (int i = 0; i < kCellsX; ++i) {
            CPolyline a, b;
            a.layer = b.layer = "Ground";
            a.AddVertex(CVertex(i, j, z(i, j)));
            a.AddVertex(CVertex(i + 1, j, z(i + 1, j)));
            a.AddVertex(CVertex(i + 1, j + 1, z(i + 1, j + 1)));
            b.AddVertex(CVertex(i, j, z(i, j)));
            b.AddVertex(CVertex(i + 1, j + 1, z(i + 1, j + 1)));
            b.AddVertex(CVertex(i, j + 1, z(i, j + 1)));
            dxf.faces.push_back(std::move(a));
            dxf.faces.push_back(std::move(b));
        }
    }
}

CDxfFile& Model() {
    static CDxfFile model;
    static const bool filled = (Fill(model), true);
    (void)filled;
    return model;
}

const std::string& ModelFile() {
    static const std::string path = [] {
        const std::string p = Folder() + "model.dxf";
        Model().Write(p);
        return p;
    }();
    return path;
}

void BM_DxfWrite(benchmark::State& state) {
    CDxfFile& model = Model();
    const std::string path = Folder() + "written.dxf";
    for (auto _ : state)
        benchmark::DoNotOptimize(model.Write(path));
    platform::FileStatus st;
    platform::File::GetStatus(path, st);
    state.counters["MB"] = static_cast<double>(st.size) / 1e6;
}
BENCHMARK(BM_DxfWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DxfRead(benchmark::State& state) {
    const std::string& path = ModelFile();
    for (auto _ : state) {
        CDxfFile dxf;
        CTinArray tins;
        dxf.SetTinTarget(&tins);
        benchmark::DoNotOptimize(dxf.Read(path));
        // The TIN takes its vertices over as a model merge would.
        for (auto& tin : tins)
            tin->FlushSearchIndex();
        state.counters["points"] = static_cast<double>(dxf.points.size());
        state.counters["triangles"] = tins.empty() ? 0 : tins[0]->triangles.GetSize();
    }
}
BENCHMARK(BM_DxfRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: every line of the same file read once, nothing parsed.
void BM_PlainLineRead(benchmark::State& state) {
    const std::string& path = ModelFile();
    for (auto _ : state) {
        platform::StdioFile file(path, platform::open_flags::kRead | platform::open_flags::kText);
        std::string line;
        size_t lines = 0;
        while (file.ReadString(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_PlainLineRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: ezdxf reads the same file (python3-ezdxf; skipped when it is missing).
void BM_EzdxfRead(benchmark::State& state) {
    const std::string& path = ModelFile();
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) {
        state.SkipWithError("python3-ezdxf is not installed");
        return;
    }
    const std::string command =
        "/usr/bin/python3 -c 'import sys, ezdxf; ezdxf.readfile(sys.argv[1], encoding=\"cp932\")' "
        "'" +
        path + "'";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_EzdxfRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
