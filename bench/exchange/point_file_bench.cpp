// Importing a CSV point file of 1,000,000 points ("name,x,y,z,layer") through the column
// layout, against the floor any such import sits on, measured in the same run: one
// buffered read of the same file with every line cut at its commas and its three numbers
// converted (fgets and strtod), in alternating rounds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "dialogs/csv_layout.h"
#include "exchange/points/point_files.h"
#include "platform/base/temp.h"

namespace {

constexpr int kPoints = 1000000;

const std::string& PointFile() {
    static const platform::ScopedTempFolder folder("point_file_bench");
    static const std::string path = [] {
        const std::string p = folder.path() + "points.csv";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        for (int i = 0; f && i < kPoints; ++i)
            std::fprintf(f, "P%d,%.6f,%.6f,%.6f,Survey\r\n", i, 1000.0 + 0.001 * i,
                         2000.0 - 0.002 * i, 50.0 + (i % 977) * 0.01);
        if (f)
            std::fclose(f);
        return p;
    }();
    return path;
}

// Reference: fgets and strtod into the same point records.
size_t PlainBufferedParse(const std::string& path) {
    std::vector<CXYZ> points;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    char line[512];
    while (f && std::fgets(line, sizeof line, f)) {
        char* fields[5] = {line};
        int n = 1;
        for (char* c = line; *c && n < 5; ++c)
            if (*c == ',') {
                *c = 0;
                fields[n++] = c + 1;
            }
        if (n < 5)
            continue;
        CXYZ p(fields[0], std::strtod(fields[1], nullptr), std::strtod(fields[2], nullptr),
               std::strtod(fields[3], nullptr));
        p.layer.assign(fields[4], std::strcspn(fields[4], "\r\n"));
        points.push_back(std::move(p));
    }
    if (f)
        std::fclose(f);
    benchmark::DoNotOptimize(points.data());
    return points.size();
}

// Both in alternating rounds: medians of the CPU times and of their ratios, each side's own
// peak memory, and the points each read.
void BM_ColumnPointImportAgainstPlainParse(benchmark::State& state) {
    const std::string& path = PointFile();
    CCSVItemSettings layout;
    layout.m_nSettingKind = kCsv3DImport;
    layout.m_arItemKind = {pointfile::kInName, pointfile::kInX, pointfile::kInY, pointfile::kInZ,
                           pointfile::kInLayer};
    layout.m_nColumnNum = 5;
    benchmeasure::Side ours, plain;
    size_t oursPoints = 0, plainPoints = 0;
    for (auto _ : state)
        benchmeasure::RunRound(
            ours,
            [&] {
                std::vector<CXYZ> points;
                benchmark::DoNotOptimize(pointfile::ReadColumnPointFile(path, layout, points));
                oursPoints = points.size();
            },
            plain, [&] { plainPoints = PlainBufferedParse(path); });
    benchmeasure::PairCounters(state, ours, "ours", plain, "plain");
    state.counters["ours_points"] = static_cast<double>(oursPoints);
    state.counters["plain_points"] = static_cast<double>(plainPoints);
}
BENCHMARK(BM_ColumnPointImportAgainstPlainParse)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
