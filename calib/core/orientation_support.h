// Small helpers shared by the orientation records: name pairing and row input.
#pragma once

#include <initializer_list>
#include <vector>

#include "calib/core/geometry.h"
#include "lsq/least_squares.h"

namespace lensfit {

// For each point of `first` in order, the first point of `second` with an equal name
// (case-sensitive, whole string) into two parallel lists; returns the pair count.
int PairFirstByName(const std::vector<CXYZ>& first, const std::vector<CXYZ>& second,
                    std::vector<CXYZ>& pairedFirst, std::vector<CXYZ>& pairedSecond);

// One observation row: the coefficients, then the constant.
void AddRow(CLeastSq& lsq, std::initializer_list<double> row);

}  // namespace lensfit
