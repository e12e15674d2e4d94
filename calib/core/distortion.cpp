/*
 * Evaluates the lens correction polynomials, inverts them numerically and tabulates them. SetModel
 * picks the formula that Compute applies to the coefficients in k, and both Undistort and
 * BuildSampleTable work through Compute, so a new model needs its terms there and its count in
 * SetModel. The sample table is a pair of parallel vectors that must grow together.
 */
#include "calib/core/distortion.h"

#include <cmath>

namespace lensfit {

void CDistortion::Reset() {
    model_ = kDistNone;
    count_ = 0;
    k.fill(0.0);
    radius.clear();
    value.clear();
}

void CDistortion::SetModel(int model) {
    static constexpr int kCounts[] = {0, 4, 4, 5, 8};
    // The range check must come before the lookup, since model indexes kCounts.
    if (model < kDistNone || model > kDistRadial2Affine)
        model = kDistNone;
    model_ = model;
    count_ = kCounts[model];
}

void CDistortion::Compute(double x, double y, double& dx, double& dy) const {
    const double r2 = x * x + y * y;
    const double r4 = r2 * r2;
    const double r6 = r2 * r4;
    const double r8 = r2 * r6;
    switch (model_) {
        case kDistRadial4: {
            const double radial = k[0] * r2 + k[1] * r4 + k[2] * r6 + k[3] * r8;
            dx = x * radial;
            dy = y * radial;
            break;
        }
        case kDistRadial2Decentring: {
            const double radial = k[0] * r2 + k[1] * r4;
            dx = x * radial + k[2] * (r2 + 2.0 * x * x) + 2.0 * k[3] * x * y;
            dy = y * radial + 2.0 * k[2] * x * y + k[3] * (r2 + 2.0 * y * y);
            break;
        }
        case kDistRadial3Decentring: {
            const double radial = k[0] * r2 + k[1] * r4 + k[2] * r6;
            dx = x * radial + k[3] * (r2 + 2.0 * x * x) + 2.0 * k[4] * x * y;
            dy = y * radial + 2.0 * k[3] * x * y + k[4] * (r2 + 2.0 * y * y);
            break;
        }
        case kDistRadial2Affine: {
            const double radial = k[0] * r2 + k[1] * r4;
            dx = x * radial + k[2] * x + k[3] * y + k[4] * x * y + k[5] * y * y;
            dy = y * radial + k[6] * x * y + k[7] * x * x;
            break;
        }
        default:
            dx = 0.0;
            dy = 0.0;
            break;
    }
}

// Errors are compared as squares, hence the squared limit. Example with model 1, k[0] = 1e-5 and
// target (10, 0): Compute gives 0.01, the first guess is 9.99, and it misses by about 3.0e-5. That
// miss becomes the radius of the first grid if it exceeds the tolerance.
bool CDistortion::Undistort(double a, double b, double tolerance, double& dx, double& dy) const {
    const double limit = tolerance * tolerance;
    auto err = [&](double ux, double uy) {
        double cx, cy;
        Compute(ux, uy, cx, cy);
        const double ex = ux + cx - a;
        const double ey = uy + cy - b;
        return ex * ex + ey * ey;
    };

    // A fixed-point step settles the usual small distortions at once.
    double cx, cy;
    Compute(a, b, cx, cy);
    double bestX = a - cx;
    double bestY = b - cy;
    double e = err(bestX, bestY);
    if (e <= limit) {
        dx = bestX - a;
        dy = bestY - b;
        return true;
    }

    // Grid search: a 5 x 5 grid spanning the remaining error around the best point, the
    // radius shrinking to the remaining error after every pass.
    double radius = std::sqrt(e);
    double centreX = bestX;
    double centreY = bestY;
    for (int pass = 0;;) {
        // Five points at half-radius steps reach from -radius to +radius: a radius of 0.2 gives
        // offsets -0.2, -0.1, 0, 0.1 and 0.2. The origin is fixed before the loops, so a better
        // point found midway does not shift the grid of this pass.
        const double step = radius * 0.5;
        const double originX = bestX - radius;
        const double originY = bestY - radius;
        for (int j = 0; j < 5; ++j) {
            const double y = originY + j * step;
            for (int i = 0; i < 5; ++i) {
                const double x = originX + i * step;
                const double ei = err(x, y);
                if (ei < e) {
                    if (ei <= limit) {
                        dx = x - a;
                        dy = y - b;
                        return true;
                    }
                    bestX = x;
                    bestY = y;
                    e = ei;
                }
            }
        }
        // No grid point beat the centre, so another pass would repeat the same grid; stop with the
        // best point.
        if (bestX == centreX && bestY == centreY)
            break;
        radius = std::sqrt(e);
        // Bounds the search at 100 passes.
        if (++pass > 99)
            break;
        centreX = bestX;
        centreY = bestY;
    }
    dx = bestX - a;
    dy = bestY - b;
    return false;
}

// Appends to both vectors so that one index keeps addressing one sample.
int CDistortion::AddSample(double r, double v) {
    radius.push_back(r);
    value.push_back(v);
    return static_cast<int>(radius.size());
}

// A refused call keeps the old table; n = 0 empties it and succeeds. Step 5 with n = 3 samples
// radii 0, 5 and 10. At y = 0 the whole radial correction lies in dx.
bool CDistortion::BuildSampleTable(double step, int n) {
    if (model_ != kDistRadial4 || n < 0)
        return false;
    radius.assign(static_cast<size_t>(n), 0.0);
    value.assign(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double dx, dy;
        radius[i] = i * step;
        Compute(radius[i], 0.0, dx, dy);
        value[i] = dx;
    }
    return true;
}

}  // namespace lensfit
