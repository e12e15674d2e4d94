// Editing and topology of a built TIN: vertex removal with hole triangulation, clean-up of
// points and triangles, neighbour linking, appending, closing against a level, face import
// through the search index, regions and boundary lines.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "core/geometry/polyline.h"
#include "core/tin/tin.h"
#include "core/tin/tin_geometry.h"
#include "orientation/rot/rotation.h"

int CTin::RemoveInvalidTriangles() {
    const int np = points.GetSize(), nt = triangles.GetSize();
    int kept = 0;
    for (int t = 0; t < nt; ++t) {
        const CTriInfo& tri = triangles[t];
        bool valid = true;
        for (int k = 0; k < 3; ++k)
            valid = valid && tri.corner[k] >= 0 && tri.corner[k] < np && tri.neighbour[k] < nt;
        if (valid)
            triangles[kept++] = tri;
    }
    triangles.SetSize(kept);
    return nt - kept;
}
