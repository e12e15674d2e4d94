// Writes "2Dchart.dxf", the chart the sheet print mode prints: the standard marks, the side
// marks and the grid targets of the A0 sheet in millimetres, drawn where the calculation
// expects them (chart x = control X, chart y = control Y + ten rows, so that the grid lies on
// the page below and right of its origin; a shift changes nothing for the calibration).
// The reader knows lines but no fills, so every mark is hatched with lines closer than the
// pen's width. The marks look as the calibration sample's photographs show them.
//
//   lensfit_chart OUTPUT
#include <cmath>
#include <cstdio>
#include <string>

#include "calib/project/sheet_setup.h"

namespace {

constexpr double kDiscRadius = 7.0 / 0.7073170731707317;  // mm at A0 (7 mm on the A1 sheet)
constexpr double kSideMark = 8.0 / 0.7073170731707317;    // side of the square
constexpr double kHatch = 0.15;                           // mm, under the 0.2 mm pen

struct Writer {
    std::FILE* f;
    int lines = 0;

    void Group(int code, const char* value) { std::fprintf(f, "%3d\n%s\n", code, value); }
    void Number(int code, double v) { std::fprintf(f, "%3d\n%.4f\n", code, v); }
    void Line(const char* layer, double x1, double y1, double x2, double y2) {
        Group(0, "LINE");
        Group(8, layer);
        Number(10, x1);
        Number(20, y1);
        Number(30, 0.0);
        Number(11, x2);
        Number(21, y2);
        Number(31, 0.0);
        ++lines;
    }
    void Layer(const char* name, int colour) {
        Group(0, "LAYER");
        Group(2, name);
        Group(70, "0");
        std::fprintf(f, " 62\n%d\n", colour);
        Group(6, "CONTINUOUS");
    }
};

// Hatched across chart x with lines spread evenly over the diameter, so that the ink is as
// symmetric as the disc.
void Disc(Writer& w, const char* layer, double cx, double cy) {
    const int n = int(std::ceil(2 * kDiscRadius / kHatch));
    const double step = 2 * kDiscRadius / n;
    for (int k = 0; k < n; ++k) {
        const double t = -kDiscRadius + (k + 0.5) * step;
        const double half = std::sqrt(kDiscRadius * kDiscRadius - t * t);
        w.Line(layer, cx + t, cy - half, cx + t, cy + half);
    }
}

// A square whose white wedge runs from its centre to the edge facing (dx, dy), the direction
// of its standard mark; hatched along that direction with lines from its back edge, the
// outer two on its sides, so that the ink spans the square alike at both ends and both
// sides and the square's centre is the control point. (Lines across it stopped short of
// the front edge by most of a hatch step and of the back edge by half of one.) Each line
// ends where the wedge begins.
void SideMark(Writer& w, double cx, double cy, double dx, double dy) {
    const double half = kSideMark / 2;
    const double px = -dy, py = dx;
    auto at = [&](double u, double v, double& x, double& y) {
        x = cx + u * dx + v * px;
        y = cy + u * dy + v * py;
    };
    const int n = int(std::ceil(kSideMark / kHatch));
    for (int k = 0; k <= n; ++k) {
        const double v = -half + k * kSideMark / n;
        double x1, y1, x2, y2;
        at(-half, v, x1, y1);
        at(std::fabs(v), v, x2, y2);
        w.Line("SideMarks", x1, y1, x2, y2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lensfit_chart OUTPUT\n");
        return 2;
    }
    const lensfit::SheetSize& a0 = *lensfit::FindSheetSize("A0");
    const double shiftY = 10 * a0.dy * 1000.0;
    const std::string tmp = std::string(argv[1]) + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    Writer w{f};
    w.Group(0, "SECTION");
    w.Group(2, "HEADER");
    w.Group(9, "$ACADVER");
    w.Group(1, "AC1009");
    w.Group(0, "ENDSEC");
    w.Group(0, "SECTION");
    w.Group(2, "TABLES");
    w.Group(0, "TABLE");
    w.Group(2, "LAYER");
    w.Group(70, "3");
    w.Layer("Marks", 7);
    w.Layer("SideMarks", 7);
    w.Layer("Targets", 7);
    w.Group(0, "ENDTAB");
    w.Group(0, "ENDSEC");
    w.Group(0, "SECTION");
    w.Group(2, "ENTITIES");
    for (const lensfit::CPoint3D& p : lensfit::MakeSheetControlPoints(a0)) {
        const double x = p.x * 1000.0, y = p.y * 1000.0 + shiftY;
        if (p.number >= 1 && p.number <= 5) {
            Disc(w, "Marks", x, y);
        } else if (p.number > 0) {
            Disc(w, "Targets", x, y);
        } else {
            // -(10 j + k): j = 1 right of mark k, 2 left, 3 above, 4 below.
            static constexpr double kTowardsMark[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            const int j = -p.number / 10;
            SideMark(w, x, y, kTowardsMark[j - 1][0], kTowardsMark[j - 1][1]);
        }
    }
    w.Group(0, "ENDSEC");
    w.Group(0, "EOF");
    const bool ok = std::fclose(f) == 0;
    if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
