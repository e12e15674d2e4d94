// Records of successive orientation: a connection between two relative models and a strip
// of models carried into the base model's system.
#pragma once

#include <string>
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

    // The working lists from the models with the base model's index; false for an empty
    // list, a base outside it or a base model not computed. Links the models (one model is
    // connected on its own).
    bool Setup(const std::vector<CRelOri>& list, int base);
    // Links the models breadth first from the base: every computed model that shares an
    // image and a point name with a linked one, through the first such partner.
    bool BuildConnections();
    // Links every free model to model a at level + 1; returns how many.
    int ConnectModel(int a, int level);
    // The connection between a and b either way round, or -1.
    int FindConnection(int a, int b) const;
    // Pairs of equal-named model points of the two working models (every pair counts); -1
    // for an index outside the models.
    int CountCommonModelPoints(int a, int b) const;
    // Carries every linked model into the base model's system and merges the points. Setup
    // again before another Run: the working copies are transformed in place.
    bool Run();
    void RotateModel(const CConneInfo& c);
    void ScaleModel(const CConneInfo& c);
    void TranslateModel(const CConneInfo& c);
    void ConnectionResiduals(CConneInfo& c) const;
    void CollectPoints();
    // The weighted mean over the connected models of the point of that name: weight
    // 1 / 2^level, so the base model counts most.
    CXYZ MeanPoint(const std::string& name) const;
    static int FindModelPoint(const std::string& name, const std::vector<CXYZ>& list);

    // Between model a's photo or normal-case points and strip coordinates; false for an
    // index outside the models or a model not connected.
    bool IntersectToStrip(int a, const CXYZ& left, const CXYZ& right, CXYZ& strip,
                          double& yParallax) const;
    bool ParallaxToStrip(int a, const CXYZ& left, const CXYZ& right, CXYZ& strip,
                         double& yParallax) const;
    bool StripToPhotoPair(int a, const CXYZ& strip, CXYZ& left, CXYZ& right) const;
    bool StripToNormal(int a, const CXYZ& strip, CXYZ& left, CXYZ& right) const;

    std::vector<CRelOri> sourceModels;
    std::vector<CRelOri> models;
    std::vector<CConneInfo> connections;
    std::vector<int> connected;
    std::vector<CXYZ> stripPoints;
    int baseModel = 0;
    int done = 0;
};

}  // namespace lensfit
