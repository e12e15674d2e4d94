#include "core/geometry/layer_merge.h"

#include <algorithm>
#include <unordered_map>

std::string FindMergeOverlap(const std::vector<CXYZ>& points,
                             const std::vector<std::pair<std::string, std::string>>& renamed,
                             const std::vector<std::string>& selected) {
    auto inSelection = [&](std::string layer) {
        for (const auto& [from, to] : renamed)
            if (layer == from)
                layer = to;
        return std::find(selected.begin(), selected.end(), layer) != selected.end();
    };
    // Counting first finds the same point as comparing every pair in order, without the
    // quadratic walk over a large point set.
    std::vector<const CXYZ*> candidates;
    std::unordered_map<std::string, int> counts;
    for (const CXYZ& p : points) {
        if (p.name.empty() || !inSelection(p.layer))
            continue;
        candidates.push_back(&p);
        ++counts[p.name];
    }
    for (const CXYZ* p : candidates)
        if (counts[p->name] > 1)
            return p->name;
    return {};
}
