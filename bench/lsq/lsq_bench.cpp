// Solver timings at a few sizes, each beside Eigen's factorisations of the same normal equations;
// and a bundle-sized adjustment against Eigen in alternating rounds, with each side's peak.
//   sw_lsq_bench --benchmark_filter=Against
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <random>

#include "bench/bench_measure.h"
#include "lsq/least_squares.h"

namespace {

struct Problem {
    Eigen::MatrixXd A;  // observation rows
    Eigen::VectorXd l;
    Eigen::VectorXd w;
    Eigen::MatrixXd N;  // A'WA
    Eigen::VectorXd rhs;
};

Problem MakeProblem(int nUnk, int nObs) {
    std::mt19937_64 rng(nUnk);
    std::normal_distribution<double> g(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.1, 10.0);
    Problem p;
    p.A.resize(nObs, nUnk);
    p.l.resize(nObs);
    p.w.resize(nObs);
    for (int i = 0; i < nObs; ++i) {
        for (int j = 0; j < nUnk; ++j) {
            p.A(i, j) = g(rng);
        }
        p.l(i) = g(rng);
        p.w(i) = u(rng);
    }
    p.N = p.A.transpose() * p.w.asDiagonal() * p.A;
    p.rhs = p.A.transpose() * p.w.asDiagonal() * p.l;
    return p;
}

Problem MakeProblem(int nUnk) {
    return MakeProblem(nUnk, 2 * nUnk);
}

void LoadNormals(CLeastSq& lsq, const Problem& p) {
    const int n = static_cast<int>(p.N.rows());
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            lsq.SetNormal(r, c, p.N(r, c));
        }
        lsq.SetNormal(r, n, p.rhs(r));
    }
}

void EnterRows(CLeastSq& lsq, const Problem& p) {
    lsq.Rewind();
    for (int i = 0; i < p.A.rows(); ++i) {
        for (int j = 0; j < p.A.cols(); ++j) {
            lsq.SetCoef(j, p.A(i, j));
        }
        lsq.SetCoef(static_cast<int>(p.A.cols()), p.l(i));
        lsq.SetWeight(p.w(i));
    }
}

// Factorisation and substitution: the unknowns only.
void BM_FactorSolve_LeastSq(benchmark::State& state) {
    const Problem p = MakeProblem(static_cast<int>(state.range(0)));
    CLeastSq lsq(static_cast<int>(state.range(0)));
    LoadNormals(lsq, p);
    for (auto _ : state) {
        lsq.ClearSolution();
        for (int r = 0; r < p.rhs.size(); ++r) {
            lsq.SetNormal(r, static_cast<int>(p.rhs.size()), p.rhs(r));
        }
        benchmark::DoNotOptimize(lsq.SolveOnly());
    }
}

void BM_FactorSolve_EigenLDLT(benchmark::State& state) {
    const Problem p = MakeProblem(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Eigen::LDLT<Eigen::MatrixXd> ldlt(p.N);
        Eigen::VectorXd x = ldlt.solve(p.rhs);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_FactorSolve_EigenLLT(benchmark::State& state) {
    const Problem p = MakeProblem(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Eigen::LLT<Eigen::MatrixXd> llt(p.N);
        Eigen::VectorXd x = llt.solve(p.rhs);
        benchmark::DoNotOptimize(x.data());
    }
}

// The full normals-mode solve: unknowns and the cofactor matrix N^-1.
void BM_SolveWithCofactor_LeastSq(benchmark::State& state) {
    const Problem p = MakeProblem(static_cast<int>(state.range(0)));
    CLeastSq lsq(static_cast<int>(state.range(0)));
    LoadNormals(lsq, p);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lsq.SolveNormalsTimed());
    }
}

void BM_SolveWithCofactor_EigenLDLT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Problem p = MakeProblem(n);
    for (auto _ : state) {
        Eigen::LDLT<Eigen::MatrixXd> ldlt(p.N);
        Eigen::VectorXd x = ldlt.solve(p.rhs);
        Eigen::MatrixXd q = ldlt.solve(Eigen::MatrixXd::Identity(n, n));
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(q.data());
    }
}

void BM_SolveWithCofactor_EigenLLT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Problem p = MakeProblem(n);
    for (auto _ : state) {
        Eigen::LLT<Eigen::MatrixXd> llt(p.N);
        Eigen::VectorXd x = llt.solve(p.rhs);
        Eigen::MatrixXd q = llt.solve(Eigen::MatrixXd::Identity(n, n));
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(q.data());
    }
}

// Row mode end to end with 2 n weighted rows: normals, solve, cofactors, variance factor and the
// variances of the adjusted observations.
void BM_RowMode_LeastSq(benchmark::State& state) {
    const Problem p = MakeProblem(static_cast<int>(state.range(0)));
    CLeastSq lsq(static_cast<int>(p.A.rows()), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        EnterRows(lsq, p);
        benchmark::DoNotOptimize(lsq.SolveWithTiming());
    }
}

// Forming A'WA alone, as Eigen does it.
void BM_FormNormals_Eigen(benchmark::State& state) {
    const Problem p = MakeProblem(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Eigen::MatrixXd n = p.A.transpose() * p.w.asDiagonal() * p.A;
        benchmark::DoNotOptimize(n.data());
    }
}

// An adjustment the size of a bundle block: 600 unknowns, 3000 weighted rows, entered as rows,
// formed into normals and solved. The two paths of the solver against Eigen forming A'WA and
// factoring it by LLT, as a caller of Eigen would, in alternating rounds. CPU time is the
// solve's; our peak memory is the growth over making the solver, entering its rows and the
// solve (the solver keeps its own copy of the rows), Eigen's the growth over its work.
constexpr int kBlockUnknowns = 600;
constexpr int kBlockRows = 3000;

using benchmeasure::Side;

// One round of ours: the solver made and its rows entered outside the clock, inside the peak.
template <class Solve>
void OursRound(Side& side, const Problem& p, Solve&& solve, bool& ok) {
    const benchmeasure::PeakGrowth growth(side.cpuMs.empty());
    CLeastSq lsq(kBlockRows, kBlockUnknowns);
    EnterRows(lsq, p);
    const double c0 = benchmeasure::ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ok = solve(lsq);
    side.wallMs.push_back(1e3 * benchmeasure::Seconds(std::chrono::steady_clock::now() - t0));
    side.cpuMs.push_back(1e3 * (benchmeasure::ThreadCpuSeconds() - c0));
    side.peakMiB = std::max(side.peakMiB, growth.MiB());
}

// Both sides in alternating rounds; the unknowns of both compared after each round.
template <class OurSolve, class EigenSolve>
void AgainstEigen(benchmark::State& state, OurSolve&& ourSolve, EigenSolve&& eigenSolve) {
    const Problem p = MakeProblem(kBlockUnknowns, kBlockRows);
    Side ours, theirs;
    double largest = 0.0;
    for (auto _ : state) {
        bool ok = false;
        Eigen::VectorXd x, y(kBlockUnknowns);
        auto oursWork = [&] {
            OursRound(
                ours, p,
                [&](CLeastSq& lsq) {
                    const bool solved = ourSolve(lsq);
                    for (int i = 0; i < kBlockUnknowns; ++i)
                        y(i) = lsq.GetSolution(i);
                    return solved;
                },
                ok);
        };
        auto theirsWork = [&] { benchmeasure::RunSide(theirs, [&] { x = eigenSolve(p); }); };
        if (ours.cpuMs.size() % 2 == 0) {
            oursWork();
            theirsWork();
        } else {
            theirsWork();
            oursWork();
        }
        if (!ok) {
            state.SkipWithError("the solver failed");
            return;
        }
        largest = std::max(largest, (x - y).cwiseAbs().maxCoeff());
    }
    benchmeasure::PairCounters(state, ours, "ours", theirs, "eigen");
    state.counters["largest_difference"] = largest;
}

// Normals and the unknowns (no cofactor matrix): the reciprocal-pivot path.
void BM_NormalsAndSolveAgainstEigenLLT(benchmark::State& state) {
    AgainstEigen(
        state, [](CLeastSq& lsq) { return lsq.SolveReciprocalPivotTimed(); },
        [](const Problem& p) {
            Eigen::MatrixXd n = p.A.transpose() * p.w.asDiagonal() * p.A;
            Eigen::VectorXd rhs = p.A.transpose() * p.w.asDiagonal() * p.l;
            Eigen::LLT<Eigen::MatrixXd> llt(n);
            Eigen::VectorXd x = llt.solve(rhs);
            return x;
        });
}

// The normal path: normals, LDL' solve, cofactor matrix, variance factor and observation
// variances.
void BM_NormalsSolveCofactorAgainstEigenLLT(benchmark::State& state) {
    AgainstEigen(
        state, [](CLeastSq& lsq) { return lsq.SolveWithTiming(); },
        [](const Problem& p) {
            Eigen::MatrixXd n = p.A.transpose() * p.w.asDiagonal() * p.A;
            Eigen::VectorXd rhs = p.A.transpose() * p.w.asDiagonal() * p.l;
            Eigen::LLT<Eigen::MatrixXd> llt(n);
            Eigen::VectorXd x = llt.solve(rhs);
            Eigen::MatrixXd q =
                llt.solve(Eigen::MatrixXd::Identity(kBlockUnknowns, kBlockUnknowns));
            Eigen::VectorXd v = p.l - p.A * x;
            const double factor = v.dot(p.w.asDiagonal() * v) / (kBlockRows - kBlockUnknowns);
            q *= factor;
            Eigen::VectorXd obsVariance = ((p.A * q).cwiseProduct(p.A)).rowwise().sum();
            benchmark::DoNotOptimize(obsVariance.data());
            return x;
        });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(20)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FactorSolve_LeastSq)->Apply(Sizes);
BENCHMARK(BM_FactorSolve_EigenLDLT)->Apply(Sizes);
BENCHMARK(BM_FactorSolve_EigenLLT)->Apply(Sizes);
BENCHMARK(BM_SolveWithCofactor_LeastSq)->Apply(Sizes);
BENCHMARK(BM_SolveWithCofactor_EigenLDLT)->Apply(Sizes);
BENCHMARK(BM_SolveWithCofactor_EigenLLT)->Apply(Sizes);
BENCHMARK(BM_RowMode_LeastSq)->Apply(Sizes);
BENCHMARK(BM_FormNormals_Eigen)->Apply(Sizes);
BENCHMARK(BM_NormalsAndSolveAgainstEigenLLT)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_NormalsSolveCofactorAgainstEigenLLT)->Unit(benchmark::kMillisecond)->Iterations(11);

}  // namespace
