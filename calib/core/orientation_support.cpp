/*
 * Matches two point lists by name into parallel lists and writes the rows of a least-squares
 * system, column by column.
 */
#include "calib/core/orientation_support.h"

namespace lensfit {

int PairFirstByName(const std::vector<CXYZ>& first, const std::vector<CXYZ>& second,
                    std::vector<CXYZ>& pairedFirst, std::vector<CXYZ>& pairedSecond) {
    pairedFirst.clear();
    pairedSecond.clear();
    for (const CXYZ& a : first) {
        for (const CXYZ& b : second) {
            if (b.name == a.name) {
                pairedFirst.push_back(a);
                pairedSecond.push_back(b);
                // Stopping at the first match keeps a repeated name in second from producing
                // further pairs.
                break;
            }
        }
    }
    return static_cast<int>(pairedFirst.size());
}

void AddRow(CLeastSq& lsq, std::initializer_list<double> row) {
    int col = 0;
    for (double v : row)
        lsq.SetCoef(col++, v);
}

}  // namespace lensfit
