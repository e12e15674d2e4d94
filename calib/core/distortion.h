// Lens distortion of a camera: a model number, up to ten coefficients and an optional table
// of radial samples. Photo coordinates in millimetres relative to the principal point.
// The distortion is stored as a correction: measured + Compute(measured) = corrected.
#pragma once

#include <array>
#include <vector>

namespace lensfit {

// Distortion models: the number stored in camera files and archives; the coefficients each
// model reads are listed at SetModel.
enum DistortionModel : int {
    kDistNone = 0,
    kDistRadial4 = 1,            // radial r^2 .. r^8
    kDistRadial2Decentring = 2,  // radial r^2, r^4 and decentring p1, p2
    kDistRadial3Decentring = 3,  // radial r^2 .. r^6 and decentring p1, p2
    kDistRadial2Affine = 4,      // radial r^2, r^4 and affine and quadratic terms
};

class CDistortion {
public:
    static constexpr int kMaxCoefficients = 10;

    // Model 0, no coefficients, empty sample tables.
    CDistortion() { Reset(); }

    void Reset();

    // Models and their coefficient counts:
    //   0: none (0)
    //   1: radial k0 r^2 + k1 r^4 + k2 r^6 + k3 r^8 (4)
    //   2: radial k0 r^2 + k1 r^4, decentring p1 = k2, p2 = k3 (4)
    //   3: radial k0 r^2 + k1 r^4 + k2 r^6, decentring p1 = k3, p2 = k4 (5)
    //   4: radial k0 r^2 + k1 r^4 and the affine-like terms k2 .. k7 (8)
    // Any other value sets model 0. The coefficients are left as they are.
    void SetModel(int model);
    int GetModel() const { return model_; }
    int GetCount() const { return count_; }

    // The correction (dx, dy) at photo point (x, y).
    void Compute(double x, double y, double& dx, double& dy) const;

    // For p = (x, y) searches u with u + Compute(u) = p and gives (dx, dy) = u - p. Returns
    // true when |u + Compute(u) - p| <= tolerance was met; false when the search stopped
    // without (dx, dy then belong to the best point found).
    bool Undistort(double x, double y, double tolerance, double& dx, double& dy) const;

    // Appends a radial sample; returns the new table length.
    int AddSample(double radius, double value);
    // Model 1 only: n samples radius[i] = i * step, value[i] = dx of Compute(radius[i], 0).
    bool BuildSampleTable(double step, int n);
    // Fits value ~ r (c0 r^2 + c1 r^4 + c2 r^6 + c3 r^8), the model-1 correction at (r, 0),
    // over at least four samples of equal table lengths by least squares and makes c0 .. c3
    // the coefficients of model 1 (the count is kept). False, nothing changed, for short or unequal
    // tables or a singular fit.
    bool FitInverse();

    std::array<double, kMaxCoefficients> k{};
    std::vector<double> radius;
    std::vector<double> value;

private:
    int model_ = 0;
    int count_ = 0;
};

}  // namespace lensfit
