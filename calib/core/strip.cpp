#include "calib/core/strip.h"

namespace lensfit {

void CSucOri::Reset() {
    sourceModels.clear();
    models.clear();
    connections.clear();
    connected.clear();
    stripPoints.clear();
    baseModel = 0;
    done = 0;
}

}  // namespace lensfit
