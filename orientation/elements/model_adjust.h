// The registration workspace of model spaces and the simultaneous adjustment of their
// transformations.
//
// CModelChain holds the models of one registration, the control points with their weights,
// every named point of the models and the control, and the table of which point lies in
// which model. Here it carries what the adjustment reads and writes; the registration runs
// that fill it (station and successive registration, residual passes) build on it.
//
// CModelAdjust adjusts the similarity transformations of the oriented models and the common
// coordinates of their shared points at once by least squares. A model point p observes
// p - C = lambda M (P - T), with lambda = 1/s and M = R' of its model (C its centre of
// rotation); control points observe their point directly; models of kind 2-4 are held to
// scale 1 or level by constraint rows of weight 1e8.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/elements/model_space.h"
#include "orientation/rot/rotation.h"

class CModelChain {
public:
    CModelChain() { Reset(); }

    // Name emptied, all arrays emptied, offset, RMS and maximum cleared.
    void Reset();
    // Both arrays replaced; returns their count, or 0 (both emptied) for unequal lengths.
    int SetControlPoints(const std::vector<CXYZ>& points, const std::vector<CXYZ>& weights);
    // Appends the model to the source and working models; -1 for an empty or taken name.
    int AddModel(const CMdlSpace& model);
    // The points by name (models in order, then control points nobody measured), their
    // model counts, the point table and cleared point weights.
    void BuildPointTable();

    int FindControlPoint(const std::string& pointName) const;
    int FindPoint(const std::string& pointName) const;
    int FindModel(const std::string& modelName) const;
    int FindPointInModel(int model, const std::string& pointName) const;
    bool GetPoint(int index, CXYZ& point) const;
    bool GetModelPoint(int model, int index, CXYZ& point) const;
    // Table look-ups: -1 (or a count of 0) out of range.
    int GetControlIndex(int point) const;
    int GetIndexInModel(int point, int model) const;
    int GetModelCount(int point) const;
    int CountOrientedModels() const;

    // --- Registration -------------------------------------------------------------------------
    // Ready for a run once models and control are in: with no oriented model the control
    // points are reduced to the first of them, the working stations reduced alike, the point
    // table built and the solution reset; with one, the workspace is refreshed instead (the
    // oriented models carried to the new reduction, the rest set to the identity, the common
    // points and residuals recomputed). Returns 1.
    int Prepare();
    // Every model from its instrument station: level and rigid, turned by the difference of
    // its backsight angles. False without models or when the two model arrays differ.
    bool RunStationRegistration();
    // Models grouped successively by their common points, the first group in the control
    // system (or in the first model's when there is no control); the models outside it stay
    // unoriented. False without models.
    bool RunSuccessiveRegistration();
    // The simultaneous adjustment of the oriented models from their current transformations;
    // without control the block is moved back so that the first model keeps the identity.
    bool RunBlockAdjustment();
    // Residuals of one oriented model's points against the common points that more than one
    // model holds (or, for the second, against the control points), in model coordinates,
    // also stored in the model. Returns their number, 0 when the model is not oriented.
    int ComputeModelResiduals(int model, std::vector<CXYZ>& residuals, CXYZ& rms, CXYZ& max);
    int ComputeModelControlResiduals(int model, std::vector<CXYZ>& residuals, CXYZ& rms,
                                     CXYZ& max) const;
    // Each point that an oriented model holds becomes the mean of those models' points taken
    // to the common system (mark 1); the others stay.
    void ComputeCommonPoints();
    // The computed control points against their control points, per point (mark 1 where set).
    int ComputeControlResiduals();

    std::string name;
    std::vector<CMdlSpace> models;
    std::vector<CMdlSpace> sourceModels;
    std::vector<CXYZ> controlPoints;
    std::vector<CXYZ> controlWeights;
    CXYZ offset;
    std::vector<CXYZ> points;        // common coordinates; mark 0 unset, 1 computed, 2 adjusted
    std::vector<CXYZ> pointWeights;  // the control weights the adjustment uses, per point
    std::vector<CXYZ> controlResiduals;
    CXYZ controlResidualRms;
    CXYZ controlResidualMax;
    std::vector<int> pointTable;  // points x (1 + models): control index, index in each model
    std::vector<int> modelCounts;

private:
    int Columns() const { return 1 + static_cast<int>(models.size()); }
    // Offset = the first control point, subtracted from every control point.
    void ReduceControlPoints();
    // Every model to the identity and not oriented (centres kept), every point cleared, the
    // control residuals emptied.
    void ResetSolution();
    // Common points, control residuals and the residuals of every oriented model.
    void ComputeResults();
};

class CModelAdjust {
public:
    CModelAdjust() { Reset(); }

    // Lists and arrays emptied, the limits to their defaults, redundancy -1.
    void Reset();
    // Selects the oriented models and the points they share (or that are control points in
    // one of them) and counts the redundancy. False without a model, a point or redundancy.
    bool Init(CModelChain* chain);
    // Iterates to convergence and stores the adjusted transformations (oriented 2) and
    // points (mark 2). False, the registration unchanged, on a singular system or without
    // convergence within the iteration limit.
    bool Run();

    CModelChain* registration = nullptr;
    std::vector<CXYZ> translations;
    std::vector<CWPK> angles;
    std::vector<CRot> rotations;  // M, the transposes of the models' rotations
    std::vector<CXYZ> points;
    std::vector<double> inverseScales;  // lambda = 1 / s
    int maxIterations = 30;
    double relativeChangeLimit = 0.01;
    double standardErrorLimit = 1e-12;
    std::vector<int> modelList;
    std::vector<int> pointList;
    int unknownCount = 0;
    int modelCount = 0;
    int pointCount = 0;
    int firstModelColumn = 0;
    int firstPointColumn = 0;
    int redundancy = -1;
};
