// Random least-squares problems for the reference tests: observation rows of coefficients and
// a constant, with weights, entered into a solver as they stand.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "lsq/least_squares.h"

namespace lsq_test {

struct Problem {
    int nObs = 0;
    int nUnk = 0;
    std::vector<double> a;  // nObs rows of nUnk + 1 values, the constant last
    std::vector<double> w;
    double At(int row, int col) const {
        return a[static_cast<std::size_t>(row) * (nUnk + 1) + col];
    }
};

inline Problem RandomProblem(int nObs, int nUnk, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> coef(0.0, 1.0);
    std::uniform_real_distribution<double> weight(0.1, 10.0);
    Problem p;
    p.nObs = nObs;
    p.nUnk = nUnk;
    p.a.resize(static_cast<std::size_t>(nObs) * (nUnk + 1));
    for (double& v : p.a) {
        v = coef(rng);
    }
    for (int i = 0; i < nObs; ++i) {
        p.w.push_back(weight(rng));
    }
    return p;
}

// Rows that touch a window of `band` neighbouring unknowns, sliding along the first
// nUnk - dense of them, and the last `dense` unknowns (as images of a strip couple with their
// neighbours and all with the camera); every third row also touches a second window further on,
// so the normals hold zeros inside their envelope as well as before it.
inline Problem BandedProblem(int nUnk, int band, int dense, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> coef(0.0, 1.0);
    std::uniform_real_distribution<double> weight(0.1, 10.0);
    Problem p;
    p.nUnk = nUnk;
    const int sliding = nUnk - dense;
    const int starts = sliding - band + 1;
    p.nObs = 3 * starts + 2 * dense + 1;
    p.a.assign(static_cast<std::size_t>(p.nObs) * (nUnk + 1), 0.0);
    for (int k = 0; k < p.nObs; ++k) {
        double* row = p.a.data() + static_cast<std::size_t>(k) * (nUnk + 1);
        const int c = (k / 3) % starts;
        for (int j = c; j < c + band; ++j) {
            row[j] = coef(rng);
        }
        if (k % 3 == 2 && c + 2 * band < starts) {
            const int far = c + 2 * band;
            for (int j = far; j < far + band; ++j) {
                row[j] = coef(rng);
            }
        }
        for (int j = sliding; j < nUnk; ++j) {
            row[j] = coef(rng);
        }
        row[nUnk] = coef(rng);
        p.w.push_back(weight(rng));
    }
    return p;
}

inline void Enter(CLeastSq& lsq, const Problem& p) {
    for (int i = 0; i < p.nObs; ++i) {
        for (int c = 0; c <= p.nUnk; ++c) {
            ASSERT_TRUE(lsq.SetCoef(c, p.At(i, c)));
        }
        ASSERT_TRUE(lsq.SetWeight(p.w[i]));
    }
}

}  // namespace lsq_test
