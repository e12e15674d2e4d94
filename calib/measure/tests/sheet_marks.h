// The measurement tests' common start: the generated sheet photograph after its four standard
// marks were clicked at their true places and the targets projected from them.
#pragma once

#include <gtest/gtest.h>

#include "calib/measure/tests/sheet_photo.h"

namespace lensfit::testing {

// Failures are reported as test failures of the caller.
inline void ProjectFromClickedMarks(CAuto2DData& d, const SheetPhoto& photo,
                                    SheetProject& project) {
    d.SetProject(&project);
    d.image_ = photo.image;
    for (int k = 1; k <= 4; ++k) {
        const auto [x, y] = photo.truth.at(k);
        double cx = 0, cy = 0;
        ASSERT_TRUE(d.FindTargetCentre(x, y, cx, cy));
        ASSERT_TRUE(d.AddPoint(k, cx, cy, kFlagValid, 0));
        d.SetMarkTemplateSize(k);
    }
    ASSERT_EQ(d.ProjectFromStandardMarks(), 1);
}

}  // namespace lensfit::testing
