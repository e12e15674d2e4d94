// Successive model formation: independently oriented models chained into one coordinate
// system one connection at a time.
//
// CSucOri chains the models of relatively oriented image pairs. Two pairs connect when they
// share an image and have common model points; the attached pair's model is turned through
// the shared image's attitude, scaled by the ratio of the common points' distances from the
// shared projection centre and shifted onto it. Connections spread from a base pair level by
// level, and the merged points weigh each pair's model by 1 / 2^level, so the far end of a
// long chain, which has gathered the most error, counts least.
//
// CSucMdl is a group of model spaces in one system; a model joins, or two groups merge, by an
// absolute orientation between common named points in the variant the model kind allows.
#pragma once

#include <cstddef>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/elements/absolute_orientation.h"
#include "orientation/elements/model_space.h"
#include "orientation/elements/relative_orientation.h"

// One connection of a chain: the pair already chained, the pair attached to it and which
// image (0 or 1) of each is the shared one.
struct CConneInfo {
    int firstPair = 0;
    int secondPair = 0;
    int firstImage = 0;
    int secondImage = 0;
    CXYZ residualRms;  // per axis, in photo units at the shared camera
    int commonPoints = 0;
};

class CSucOri {
public:
    CSucOri() { Reset(); }

    // All arrays emptied, base pair 0, not done.
    void Reset();

    // Copies the pairs into the given and the working arrays and builds the connections from
    // the base pair. False, nothing changed, without pairs, with a base index out of range or
    // when the base pair's relative orientation did not succeed.
    bool Setup(const std::vector<CRelOri>& relOris, int basePairIndex);
    // Transforms the working pairs along the connections into the base pair's system and
    // merges their points; done afterwards. False only without pairs. Transforms again when
    // called twice: call Setup before each Compute.
    bool Compute();

    // Index of the connection between the two pairs in either order, or -1.
    int FindConnection(int a, int b) const;
    // Number of (model point of a, model point of b) combinations of equal name; -1 for an
    // index out of range.
    int CountCommonPoints(int a, int b) const;

    std::vector<CRelOri> givenPairs;
    std::vector<CRelOri> pairs;  // working copies, in the chain's system after Compute
    std::vector<CConneInfo> connections;
    std::vector<int> connected;  // per pair 1 when part of a connection (or the only pair)
    std::vector<CXYZ> points;    // merged model points
    int basePair = 0;
    int done = 0;

private:
    int SearchConnections(int from, int level);
    void Connect(size_t index);
    void MergePoints();
};

class CSucMdl {
public:
    CSucMdl() = default;

    // Both arrays emptied.
    void Reset();
    // Appends each point whose name is not yet among the group's points.
    void AddPoints(const std::vector<CXYZ>& newPoints);
    // An empty group takes a model with points unchanged; otherwise the model is connected
    // (ConnectModel) and joins with its new transformation, its transformed points adding new
    // names. True when it joined.
    bool AddModel(const CMdlSpace& model);
    // Carries every model of the other group into this one's system through a fit of its
    // points; an empty group takes the other as it is. True when the other joined.
    bool Merge(const CSucMdl& other);
    // Fits the model onto the group's points by the absolute orientation of its kind (kind 4
    // planar rigid and 3 planar similarity need 2 common points, kind 2 3D rigid and kind 1 3D
    // similarity need 3) and stores the transformation into the model (oriented 1); the centre
    // stays. False, oriented 0, with too few common points or a failed fit. The workspace
    // keeps the fit and the transformed points.
    bool ConnectModel(CAbsOri& workspace, CMdlSpace& model) const;

    std::vector<CMdlSpace> models;
    std::vector<CXYZ> points;  // union by name of the group's points in its system
};
