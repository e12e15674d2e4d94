// Records of successive orientation: a connection between two relative models and a strip
// of models carried into the base model's system.
#pragma once

#include <vector>

#include "calib/core/geometry.h"
#include "calib/core/relative_orientation.h"

namespace lensfit {

// One connection: model B attached to model A, which is already in the strip system,
// through an image they share.
class CConneInfo {
public:
    int modelA = 0;
    int modelB = 0;
    // Which image of each model is the shared one: 0 first (left), 1 second (right).
    int imageA = 0;
    int imageB = 0;
    // RMS of the common-point differences after the attachment, scaled to the image plane.
    CXYZ residualRms;
    int commonCount = 0;
};

class CSucOri {
public:
    CSucOri() { Reset(); }

    void Reset();

    std::vector<CRelOri> sourceModels;
    std::vector<CRelOri> models;
    std::vector<CConneInfo> connections;
    std::vector<int> connected;
    std::vector<CXYZ> stripPoints;
    int baseModel = 0;
    int done = 0;
};

}  // namespace lensfit
