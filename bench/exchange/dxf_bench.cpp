// Reading and writing a DXF of 1,000,000 points (every tenth one named) and 100,000 faces on
// one TIN layer. References measured in the same run: for the writer, a plain writer of the
// same bytes (std::to_chars into a buffer, 1 MiB writes, the file beside the target, flushed
// to disk and renamed over it as ours is), the two files compared byte for byte, in
// alternating rounds with each side's CPU time and own peak memory; for the reader, a plain
// line-by-line read of the same bytes (the floor any DXF reader sits on) and ezdxf's readfile
// of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_measure.h"

#include "core/tin/tin.h"
#include "exchange/dxf/dxf_file.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"

namespace {

// Times a DXF writer and reader on one generated drawing, next to plain references working on the
// same data. The drawing is built once and saved once, both behind function-local statics, and
// each benchmark asks for the saved file before its loop, so neither step is timed. The write
// comparison hands the same in-memory model to both writers and reports figures only if the two
// outputs match. The read benchmarks share just the saved file, and each starts afresh in every
// iteration.
constexpr int kPoints = 1000000;
constexpr int kCellsX = 250, kCellsY = 200;  // two faces per cell: 100,000

// Callers append a bare file name to this path, so it has to end in a separator. The static keeps
// the folder object alive until the program exits.
const std::string& Folder() {
    static const platform::ScopedTempFolder folder("dxf_bench");
    return folder.path();
}

// The faces go on "Ground", which is not put in the layer list; only "Survey" is listed.
void Fill(CDxfFile& dxf) {
    CLayer survey;
    survey.name = "Survey";
    dxf.layers = {survey};
    dxf.points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        // For i = 1000 this gives x = 1, y = 998 and z = 50.23, since 1000 % 977 is 23.
        CXYZ p(0.001 * i, 1000.0 - 0.002 * i, 50.0 + (i % 977) * 0.01);
        p.layer = "Survey";
        if (i % 10 == 0)
            p.name = "P" + std::to_string(i);
        dxf.points.push_back(std::move(p));
    }
    // The height depends on the grid corner alone, so faces that meet at a corner agree on it.
    // Corner (1, 1) gives 20 % 50, a height of 2.0; the range is 0 to 4.9.
    auto z = [](int i, int j) { return 0.1 * ((i * 7 + j * 13) % 50); };
    for (int j = 0; j < kCellsY; ++j) {
        for (int i = 0; i < kCellsX; ++i) {
            // The cell is cut along the diagonal from (i, j) to (i + 1, j + 1), and both triangles
            // run counter-clockwise seen from above.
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
    // The comma expression runs Fill during the static's initialisation, so later calls return the
    // same model without filling it again.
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

// The plain writer: the groups the writer gives this drawing (layers, named points, faces;
// ASCII names), each line formatted straight into a buffer handed on in 1 MiB writes.
class PlainDxf {
public:
    // End flushes once used_ reaches kChunk, so a group always starts below that mark. The extra
    // 1024 bytes must hold one whole group, code line and value together.
    explicit PlainDxf(int fd) : fd_(fd), buffer_(kChunk + 1024) {}

    bool Write(const CDxfFile& dxf) {
        // The low bounds start at the largest double and the high bounds at its negative, so the
        // first point replaces both. DBL_MIN would not do for the latter: it is a tiny positive
        // number.
        double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        auto take = [&](double x, double y, double z) {
            const double v[3] = {x, y, z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        };
        for (const CXYZ& p : dxf.points)
            take(p.x, p.y, p.z);
        for (const CPolyline& f : dxf.faces)
            for (const CVertex& v : f.vertices)
                take(v.x, v.y, v.z);
        Text(0, "SECTION");
        Text(2, "HEADER");
        Text(9, "$EXTMIN");
        Xyz(10, lo[0], lo[1], lo[2]);
        Text(9, "$EXTMAX");
        Xyz(10, hi[0], hi[1], hi[2]);
        Text(9, "$LIMMIN");
        Number(10, lo[0]);
        Number(20, lo[1]);
        Text(9, "$LIMMAX");
        Number(10, hi[0]);
        Number(20, hi[1]);
        Text(0, "ENDSEC");
        Text(0, "SECTION");
        Text(2, "TABLES");
        Text(0, "TABLE");
        Text(2, "LAYER");
        // A copy, because the drawing is const and the name layer may have to be added.
        std::vector<CLayer> layers = dxf.layers;
        // The test is for any point at all, not for a named one.
        if (!dxf.points.empty() && std::none_of(layers.begin(), layers.end(), [](const CLayer& l) {
                return l.name == CDxfFile::kPointNameLayer;
            })) {
            layers.emplace_back();
            layers.back().name = CDxfFile::kPointNameLayer;
        }
        // Written after the name layer has been added, so that the count matches the entries that
        // follow.
        Integer(70, static_cast<int>(layers.size()));
        for (const CLayer& layer : layers) {
            Text(0, "LAYER");
            Text(2, layer.name);
            Integer(70, 64);
            Integer(62, layer.colour);
            Text(6, layer.lineType);
        }
        Text(0, "ENDTAB");
        Text(0, "ENDSEC");
        Text(0, "SECTION");
        Text(2, "BLOCKS");
        Text(0, "ENDSEC");
        Text(0, "SECTION");
        Text(2, "ENTITIES");
        // Text height is a 200th of the largest extent. Here y runs from -999.998 to 1000, which
        // gives 9.99999.
        const double height = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) / 200.0;
        for (const CXYZ& p : dxf.points) {
            if (!p.name.empty()) {
                Text(0, "TEXT");
                Text(8, CDxfFile::kPointNameLayer);
                Integer(62, 0);
                Xyz(10, p.x, p.y, p.z);
                Number(40, height);
                Number(41, 1.0);
                Text(1, p.name);
            }
            Text(0, "POINT");
            Text(8, p.layer);
            Xyz(10, p.x, p.y, p.z);
        }
        for (const CPolyline& f : dxf.faces) {
            Text(0, "3DFACE");
            Text(8, f.layer);
            // A 3DFACE has four corners, so k = 3 wraps round to vertex 0 and closes the triangle
            // under codes 13, 23 and 33. Each face needs at least three vertices.
            for (int k = 0; k < 4; ++k) {
                const CVertex& v = f.vertices[static_cast<size_t>(k % 3)];
                Number(10 + k, v.x);
                Number(20 + k, v.y);
                Number(30 + k, v.z);
            }
        }
        Text(0, "ENDSEC");
        Text(0, "EOF");
        return Flush();
    }

private:
    static constexpr size_t kChunk = 1 << 20;

    // Pads the code to three columns: 0 becomes two spaces and "0", 62 becomes one space and "62".
    void Code(int code) {
        char* p = buffer_.data() + used_;
        const char* start = p;
        if (code < 100)
            *p++ = ' ';
        if (code < 10)
            *p++ = ' ';
        p = std::to_chars(p, p + 8, code).ptr;
        *p++ = '\r';
        *p++ = '\n';
        used_ += static_cast<size_t>(p - start);
    }
    // Takes the position just past the value, ends the line and brings used_ up to date. The value
    // writers leave used_ alone until they get here.
    void End(char* p) {
        *p++ = '\r';
        *p++ = '\n';
        used_ = static_cast<size_t>(p - buffer_.data());
        if (used_ >= kChunk)
            ok_ = Flush() && ok_;
    }
    void Text(int code, std::string_view text) {
        Code(code);
        char* p = buffer_.data() + used_;
        std::memcpy(p, text.data(), text.size());
        End(p + text.size());
    }
    void Integer(int code, int v) {
        Code(code);
        char* p = buffer_.data() + used_;
        End(std::to_chars(p, p + 16, v).ptr);
    }
    // The bench's values are small: 400 bytes hold any of them.
    void Number(int code, double v) {
        Code(code);
        char* p = buffer_.data() + used_;
        // Fixed notation with six decimals, independent of the locale: 50.23 becomes "50.230000".
        End(std::to_chars(p, p + 400, v, std::chars_format::fixed, 6).ptr);
    }
    void Xyz(int code, double x, double y, double z) {
        Number(code, x);
        Number(code + 10, y);
        Number(code + 20, z);
    }
    // A short write counts as a failure. used_ is reset even then, so the buffer cannot run past
    // its slack, and ok_ carries an earlier failure through to the final result.
    bool Flush() {
        const bool wrote =
            used_ == 0 || ::write(fd_, buffer_.data(), used_) == static_cast<ssize_t>(used_);
        used_ = 0;
        return wrote && ok_;
    }

    int fd_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    bool ok_ = true;
};

bool PlainWrite(const CDxfFile& dxf, const std::string& path) {
    const std::string side = path + ".new";
    const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = PlainDxf(fd).Write(dxf);
    // The call stands to the left of && so that it runs even after a failed write; the same goes
    // for close, which therefore always releases the descriptor.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The rename comes last and only after success, so a failed write leaves the target as it was.
    return ok && std::rename(side.c_str(), path.c_str()) == 0;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_DxfWriteAgainstPlainWriter(benchmark::State& state) {
    CDxfFile& model = Model();
    ModelFile();  // the first write adds the name layer to the model's list
    const std::string ours = Folder() + "written.dxf", plain = Folder() + "plain.dxf";
    benchmeasure::Side oursSide, plainSide;
    bool okOurs = true, okPlain = true;
    // Each lambda calls its writer before looking at the flag, so one failure neither skips later
    // rounds nor gets overwritten by them.
    for (auto _ : state)
        benchmeasure::RunRound(
            oursSide, [&] { okOurs = model.Write(ours) && okOurs; }, plainSide,
            [&] { okPlain = PlainWrite(model, plain) && okPlain; });
    if (!okOurs || !okPlain) {
        state.SkipWithError("a write failed");
        return;
    }
    // Both files are read back after the loop, outside the measured rounds; they hold what the
    // last round wrote.
    const std::string a = Contents(ours), b = Contents(plain);
    if (a != b) {
        state.SkipWithError("the plain writer wrote other bytes");
        return;
    }
    benchmeasure::PairCounters(state, oursSide, "ours", plainSide, "plain");
    state.counters["MB"] = static_cast<double>(a.size()) / 1e6;
}
BENCHMARK(BM_DxfWriteAgainstPlainWriter)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_DxfRead(benchmark::State& state) {
    const std::string& path = ModelFile();
    for (auto _ : state) {
        CDxfFile dxf;
        CTinArray tins;
        // Set before Read, so that the faces arrive as triangles in tins, which the loop and the
        // counter below rely on.
        dxf.SetTinTarget(&tins);
        benchmark::DoNotOptimize(dxf.Read(path));
        // The TIN takes its vertices over as a model merge would.
        for (auto& tin : tins)
            tin->FlushSearchIndex();
        state.counters["points"] = static_cast<double>(dxf.points.size());
        // Counts the first TIN only, which is enough as all the faces share one layer.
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
    // Probes for the module before the loop; a non-zero status also covers a missing interpreter.
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) {
        state.SkipWithError("python3-ezdxf is not installed");
        return;
    }
    // The path is passed in single quotes as an argument, so it must not contain one itself.
    const std::string command =
        "/usr/bin/python3 -c 'import sys, ezdxf; ezdxf.readfile(sys.argv[1], encoding=\"cp932\")' "
        "'" +
        path + "'";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
// The work happens in a child process, whose CPU time is not part of this thread's, hence wall
// time. The figure includes starting Python and importing ezdxf.
BENCHMARK(BM_EzdxfRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
