// What merging layers would break: two points of one name ending up on the merged layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/geometry/xyz.h"

// The name of the first point (in point order) whose name another point shares while both
// lie on layers of `selected`, the points' layers taken after the renames recorded so far
// (each (from, to) applied in order); empty when no name clashes. Points without a name
// never clash.
std::string FindMergeOverlap(const std::vector<CXYZ>& points,
                             const std::vector<std::pair<std::string, std::string>>& renamed,
                             const std::vector<std::string>& selected);
