// The OBJ export of one TIN of 2,000,000 triangles (a 1000 x 1000 grid of cells, 1,002,001
// vertices with their normals), against assimp's OBJ exporter writing the same mesh,
// in alternating rounds of the same run (Debian's libassimp-dev, for reference only).
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <assimp/Exporter.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "core/tin/tin.h"
#include "exchange/mesh/mesh_files.h"
#include "platform/base/temp.h"

namespace {

constexpr int kCells = 1000;

const std::string& Folder() {
    static const platform::ScopedTempFolder folder("mesh_bench");
    return folder.path();
}

CTin& Surface() {
    static CTin tin;
    static const bool made = [] {
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i)
                tin.AddPoint(i * 0.5, j * 0.5, 0.01 * ((i * 7 + j * 13) % 500));
        tin.TrimPoints();
        auto at = [](int i, int j) { return j * (kCells + 1) + i; };
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                tin.AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                tin.AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
        tin.LinkNeighbours();
        tin.name = "Ground.0001";
        tin.layer = "Ground";
        tin.ComputeNormals();
        return true;
    }();
    (void)made;
    return tin;
}

// The same mesh as assimp holds it: positions, normals and triangles.
aiScene* MakeScene(const CTin& tin) {
    auto* scene = new aiScene;
    scene->mRootNode = new aiNode;
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial };
    scene->mNumMaterials = 1;
    scene->mMeshes = new aiMesh* [1] { new aiMesh };
    scene->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    scene->mRootNode->mNumMeshes = 1;
    aiMesh* mesh = scene->mMeshes[0];
    mesh->mName = tin.name;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    const unsigned n = static_cast<unsigned>(tin.points.GetSize());
    mesh->mNumVertices = n;
    mesh->mVertices = new aiVector3D[n];
    mesh->mNormals = new aiVector3D[n];
    for (unsigned i = 0; i < n; ++i) {
        const CXYZTin& p = tin.points.At(static_cast<int>(i));
        mesh->mVertices[i] = aiVector3D(p.x, p.y, p.z);
        const CXYZ0F& v = tin.vertexNormals.At(static_cast<int>(i));
        mesh->mNormals[i] = aiVector3D(v.x, v.y, v.z);
    }
    const unsigned m = static_cast<unsigned>(tin.triangles.GetSize());
    mesh->mNumFaces = m;
    mesh->mFaces = new aiFace[m];
    for (unsigned t = 0; t < m; ++t) {
        const CTriInfo& tri = tin.triangles.At(static_cast<int>(t));
        mesh->mFaces[t].mNumIndices = 3;
        mesh->mFaces[t].mIndices = new unsigned[3]{static_cast<unsigned>(tri.corner[0]),
                                                   static_cast<unsigned>(tri.corner[1]),
                                                   static_cast<unsigned>(tri.corner[2])};
    }
    return scene;
}

// Both in alternating rounds, each into its own file: medians of the CPU times and of their
// ratios, each side's own peak memory (assimp's scene is built before its clock, as our TIN
// is), and the bytes each wrote.
void BM_ObjExportAgainstAssimp(benchmark::State& state) {
    CTin& tin = Surface();
    std::unique_ptr<aiScene> scene(MakeScene(tin));
    std::vector<CLayer> layers(1);
    layers[0].name = "Ground";
    std::vector<CTin*> tins = {&tin};
    const std::string ours = Folder() + "model.obj", theirs = Folder() + "assimp.obj";
    Assimp::Exporter exporter;
    benchmeasure::Side oursSide, assimpSide;
    bool ok = true;
    for (auto _ : state)
        benchmeasure::RunRound(
            oursSide,
            [&] {
                COBJFile writer;
                writer.SetData(&layers, &tins);
                ok = writer.Write(ours, false, Folder()) && ok;
            },
            assimpSide,
            [&] { ok = exporter.Export(scene.get(), "obj", theirs) == aiReturn_SUCCESS && ok; });
    if (!ok) {
        state.SkipWithError("an export failed");
        return;
    }
    benchmeasure::PairCounters(state, oursSide, "ours", assimpSide, "assimp");
    state.counters["ours_MB"] = static_cast<double>(std::filesystem::file_size(ours)) / 1e6;
    state.counters["assimp_MB"] = static_cast<double>(std::filesystem::file_size(theirs)) / 1e6;
}
BENCHMARK(BM_ObjExportAgainstAssimp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
