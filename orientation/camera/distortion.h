// Lens distortion of a camera. Photo coordinates and corrections in millimetres, in the photo
// frame (x right, y up, origin at the principal point). The model maps a measured point to the
// correction that makes it distortion-free: ideal = measured + Compute(measured).
#pragma once

#include <array>
#include <vector>

// Distortion models: the number stored in camera files and archives; the coefficients each
// model reads are listed at SetType.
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

    // Type 0, no coefficients, empty radial table.
    CDistortion() { Reset(); }

    // Type 0, count 0, all ten coefficients 0, both radial arrays emptied.
    void Reset();

    // Types and their coefficient counts (c0 .. c9 are the coefficients):
    //   0: none (0)
    //   1: radial c0 r^2 + c1 r^4 + c2 r^6 + c3 r^8 (4)
    //   2: radial c0 r^2 + c1 r^4, decentring p1 = c2, p2 = c3 (4)
    //   3: radial c0 r^2 + c1 r^4 + c2 r^6, decentring p1 = c3, p2 = c4 (5)
    //   4: radial c0 r^2 + c1 r^4 plus affine and quadratic terms c2 .. c7 (8)
    // Any other value becomes type 0. The coefficients are left as they are.
    void SetType(int type);
    int* GetTypePtr() { return &type_; }
    const int* GetTypePtr() const { return &type_; }
    int GetType() const { return type_; }
    int GetCoefCount() const { return count_; }

    // The correction (dx, dy) in mm at the measured photo point (x, y); (0, 0) for type 0.
    void Compute(double x, double y, double& dx, double& dy) const;

    // Finds the measured point u whose corrected position u + Compute(u) is the ideal point
    // (x, y), and gives the offset u - (x, y) that the caller adds to the ideal point. True
    // when |u + Compute(u) - (x, y)| <= tolerance; false when a grid search of at most 100
    // passes stopped short of it (the offset then belongs to the best point found).
    bool Invert(double x, double y, double tolerance, double& offsetX, double& offsetY) const;

    std::array<double, kMaxCoefficients> coef{};
    // Samples of the radial distortion curve, radius and value in mm; carried with the camera
    // file, not used by the formulas.
    std::vector<double> radii;
    std::vector<double> values;

private:
    int type_ = 0;
    int count_ = 0;
};
