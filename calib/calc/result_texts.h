// The texts of the result dialog: the judge and the state message of a result state, and
// the nine result values as the dialog shows them.
#pragma once

#include <array>
#include <string>

#include "calib/calc/result_files.h"

namespace lensfit {

struct CResultTexts {
    std::string message;
    std::string judge;
    std::array<std::string, 9> values;  // in the order of CResultValues
};

// A value with four decimals, or " -" when it is exactly -1 (not available).
std::string ResultValueText(double value);

// The texts of a result state (0 or 10 not completed, 1 OK, 2 NG); false for any other
// state, which shows no dialog.
bool MakeResultTexts(int resultState, const CResultValues& values, CResultTexts& out);

}  // namespace lensfit
