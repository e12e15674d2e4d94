// Generated image pairs for the matchers' tests and benchmarks: a smooth random texture on
// a surface, seen by two cameras whose mapping between the images is known exactly.
//
// The texture is value noise: random grey values on two lattices (spacings 4 and 9 pixels)
// blended with smooth-step weights, so it is continuous with a continuous gradient and
// sub-pixel positions are well defined. Grey values stay within 30..225.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "image/raster/dib.h"

namespace synth {

class Texture {
public:
    explicit Texture(unsigned seed = 7, int extent = 4200) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> grey(-1.0, 1.0);
        for (Lattice* l : {&fine_, &coarse_}) {
            l->side = extent / l->spacing + 3;
            l->values.resize(static_cast<size_t>(l->side) * l->side);
            for (double& v : l->values)
                v = grey(rng);
        }
    }
    // Grey value at texture coordinates (x, y) (pixels; -spacing <= x, y < extent).
    double operator()(double x, double y) const {
        return 127.5 + 60.0 * fine_.At(x, y) + 35.0 * coarse_.At(x, y);
    }

private:
    struct Lattice {
        explicit Lattice(double s) : spacing(s) {}
        double spacing;
        int side = 0;
        std::vector<double> values;
        double At(double x, double y) const {
            double gx = x / spacing + 1.0;
            double gy = y / spacing + 1.0;
            int ix = static_cast<int>(std::floor(gx));
            int iy = static_cast<int>(std::floor(gy));
            ix = ix < 0 ? 0 : ix > side - 2 ? side - 2 : ix;
            iy = iy < 0 ? 0 : iy > side - 2 ? side - 2 : iy;
            double fx = Smooth(gx - ix);
            double fy = Smooth(gy - iy);
            const double* v = values.data() + static_cast<size_t>(iy) * side + ix;
            return (1 - fx) * (1 - fy) * v[0] + fx * (1 - fy) * v[1] + (1 - fx) * fy * v[side] +
                   fx * fy * v[side + 1];
        }
        static double Smooth(double t) {
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            return t * t * (3 - 2 * t);
        }
    };
    Lattice fine_{4.0};
    Lattice coarse_{9.0};
};

// A grey buffer (row-major, top row first).
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    Grey() = default;
    Grey(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    const uint8_t* data() const { return pixels.data(); }
};

inline uint8_t ToGrey(double v) {
    v = std::round(v);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The image of the texture under the camera mapping f (image pixel -> texture position).
template <typename F>
Grey Render(int width, int height, const Texture& texture, F toTexture) {
    Grey g(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double tx = 0.0;
            double ty = 0.0;
            toTexture(x, y, tx, ty);
            g.at(x, y) = ToGrey(texture(tx, ty));
        }
    return g;
}

// The second camera of an affine pair: a texture point t appears at A t + shift.
struct Affine {
    double a11 = 1, a12 = 0, a21 = 0, a22 = 1, sx = 0, sy = 0;
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = a11 * x + a12 * y + sx;
        oy = a21 * x + a22 * y + sy;
    }
    void Invert(double x, double y, double& ox, double& oy) const {
        const double det = a11 * a22 - a12 * a21;
        const double dx = x - sx;
        const double dy = y - sy;
        ox = (a22 * dx - a12 * dy) / det;
        oy = (-a21 * dx + a11 * dy) / det;
    }
};

// An epipolar (normal-case) pair of a smooth surface: the left camera sees texture point
// (x, y) at (x, y); the right one at (x - parallax(x, y), y). Right images are rendered by
// solving x - parallax(x, y) = column for x (the parallax changes slowly).
template <typename P>
void RenderEpipolarPair(int width, int height, const Texture& texture, P parallax, Grey& left,
                        Grey& right) {
    left = Render(width, height, texture, [](int x, int y, double& tx, double& ty) {
        tx = x;
        ty = y;
    });
    right = Render(width, height, texture, [&](int x, int y, double& tx, double& ty) {
        double u = x + parallax(double(x), double(y));
        for (int n = 0; n < 6; ++n)
            u = x + parallax(u, double(y));
        tx = u;
        ty = y;
    });
}

// An 8-bit grey bitmap of a grey buffer.
inline CDibEx ToDib(const Grey& g) {
    CDibEx dib;
    dib.CreateImage(g.width, g.height, 8, 256, true, 0);
    for (int y = 0; y < g.height; ++y) {
        uint8_t* row = dib.GetStoredRow(g.height - 1 - y);
        for (int x = 0; x < g.width; ++x)
            row[x] = g.at(x, y);
    }
    return dib;
}

}  // namespace synth
