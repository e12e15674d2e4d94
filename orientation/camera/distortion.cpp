/*
 * Evaluates the lens correction of four polynomial models and inverts it numerically. SetType
 * picks the formula and its coefficient count, and the caller fills coef separately. Compute is a
 * direct evaluation; Invert calls it repeatedly, first for a simple guess and then over a grid
 * that is re-centred on the best point found.
 */
#include "orientation/camera/distortion.h"

#include <cmath>

void CDistortion::Reset() {
    type_ = kDistNone;
    count_ = 0;
    radii.clear();
    values.clear();
    coef.fill(0.0);
}

// Keeps type_ and count_ in step; a write through GetTypePtr changes type_ alone.
void CDistortion::SetType(int type) {
    switch (type) {
        case kDistRadial4:
        case kDistRadial2Decentring:
            type_ = type;
            count_ = 4;
            break;
        case kDistRadial3Decentring:
            type_ = kDistRadial3Decentring;
            count_ = 5;
            break;
        case kDistRadial2Affine:
            type_ = kDistRadial2Affine;
            count_ = 8;
            break;
        default:
            type_ = kDistNone;
            count_ = 0;
            break;
    }
}

void CDistortion::Compute(double x, double y, double& dx, double& dy) const {
    const double r2 = x * x + y * y;
    const double r4 = r2 * r2;
    const double r6 = r2 * r4;
    const double r8 = r4 * r4;
    const double* c = coef.data();
    switch (type_) {
        case kDistRadial4: {
            // With c0 = 0.0001 and the rest 0, the point (3, 4) has r2 = 25 and radial = 0.0025,
            // so the correction is (0.0075, 0.01), pointing away from the centre.
            const double radial = c[0] * r2 + c[1] * r4 + c[2] * r6 + c[3] * r8;
            dx = x * radial;
            dy = y * radial;
            break;
        }
        case kDistRadial2Decentring: {
            const double radial = c[0] * r2 + c[1] * r4;
            // The decentring terms are not symmetric about the centre. With c2 = 0.00001 alone,
            // the point (3, 4) gets dx = 0.00001 * (25 + 18) = 0.00043 and dy = 0.00001 * 24 =
            // 0.00024.
            dx = x * radial + c[2] * (r2 + 2 * x * x) + 2 * c[3] * x * y;
            dy = y * radial + 2 * c[2] * x * y + c[3] * (r2 + 2 * y * y);
            break;
        }
        case kDistRadial3Decentring: {
            const double radial = c[0] * r2 + c[1] * r4 + c[2] * r6;
            dx = x * radial + c[3] * (r2 + 2 * x * x) + 2 * c[4] * x * y;
            dy = y * radial + 2 * c[3] * x * y + c[4] * (r2 + 2 * y * y);
            break;
        }
        case kDistRadial2Affine: {
            const double radial = c[0] * r2 + c[1] * r4;
            // The linear terms c2 and c3 act on dx alone; dy receives just the quadratic terms c6
            // and c7.
            dx = x * radial + c[2] * x + c[3] * y + c[4] * x * y + c[5] * y * y;
            dy = y * radial + c[6] * x * y + c[7] * x * x;
            break;
        }
        default:
            dx = 0.0;
            dy = 0.0;
            break;
    }
}

bool CDistortion::Invert(double x, double y, double tolerance, double& offsetX,
                         double& offsetY) const {
    // Squared distance between the corrected position of (u, v) and the ideal point.
    auto residual2 = [&](double u, double v) {
        double dx, dy;
        Compute(u, v, dx, dy);
        const double ex = u + dx - x;
        const double ey = v + dy - y;
        return ex * ex + ey * ey;
    };

    const double tol2 = tolerance * tolerance;
    double dx, dy;
    Compute(x, y, dx, dy);
    // First guess: the correction at the ideal point stands in for the one at the unknown measured
    // point. The two are close when distortion changes slowly, and then no search is needed.
    double bestX = x - dx;
    double bestY = y - dy;
    double best = residual2(bestX, bestY);
    if (best <= tol2) {
        offsetX = bestX - x;
        offsetY = bestY - y;
        return true;
    }

    // A 5 x 5 grid of half-radius steps around the best point, shrinking with the residual.
    double radius = std::sqrt(best);
    for (int pass = 0; pass < 100; ++pass) {
        // The centre is fixed for the pass, because bestX and bestY may move while the grid is
        // still being walked.
        const double centreX = bestX;
        const double centreY = bestY;
        // With radius 1 the steps are 0.5, so the offsets from the centre are -1, -0.5, 0, 0.5 and
        // 1.
        const double step = radius * 0.5;
        for (int j = 0; j < 5; ++j) {
            const double v = (centreY - radius) + j * step;
            for (int k = 0; k < 5; ++k) {
                const double u = (centreX - radius) + k * step;
                const double r = residual2(u, v);
                if (r < best) {
                    bestX = u;
                    bestY = v;
                    best = r;
                    if (r <= tol2) {
                        offsetX = u - x;
                        offsetY = v - y;
                        return true;
                    }
                }
            }
        }
        // No better point was found, so best and radius are unchanged and another pass would test
        // the same 25 positions.
        if (bestX == centreX && bestY == centreY)
            break;
        radius = std::sqrt(best);
    }
    offsetX = bestX - x;
    offsetY = bestY - y;
    return false;
}
