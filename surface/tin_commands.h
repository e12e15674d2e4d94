// The model's whole-TIN operations without windows: a TIN made from the points, polylines
// and cloud points that are shown, a TIN merged from selected TINs with their overlaps
// averaged, every TIN deleted, the change states the undo steps read, and the removal of
// TIN files that the model's TIN list no longer names.
//
// One TIN per layer: a new TIN replaces the one its layer holds. The operations take the
// undo step themselves (layers, TINs and textures) and stop, changing nothing, when it
// cannot be stored. Angles are radians; lengths are in the model's ground unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/geometry/xyz.h"
#include "model/data/model_data.h"
#include "orientation/rot/rotation.h"

namespace platform {
class ProgressSink;
}

// The point clouds of the current model as the surface commands walk them. The model
// document gives its cloud set; a model without clouds gives none.
class CSurfaceClouds {
public:
    virtual ~CSurfaceClouds() = default;
    // Points of the current model's clouds, and how many of them are selected.
    virtual int64_t CountPoints() const = 0;
    virtual int64_t CountSelected() const = 0;
    // Sets every cloud's display step and access mode (0 all points, 1 flagged, 2
    // selected, 3 inside the clip box, 4 flagged inside the clip box), then visits every
    // point the walk yields; the visitor may change the point's colour (red in the low
    // byte, blue in the high one).
    virtual void Walk(int step, int mode,
                      const std::function<void(const CXYZ0& point, uint32_t& colour)>& visit) = 0;
};

// Reference planes of the triangulation.
inline constexpr int kTinPlaneXY = 0;
inline constexpr int kTinPlaneScreen = 1;

// Change states of a TIN within one command.
inline constexpr int kTinUnchanged = 2;
inline constexpr int kTinChanged = 4;

struct CTinBuildRequest {
    int referencePlane = kTinPlaneXY;
    double acuteAngle = 0.0;  // radians; 0: sharp border triangles stay
    int showMessage = 1;
    std::string layer;
    int step = 1;  // every step-th cloud point
    int includeClouds = 0;
    CRot view;  // the 3D view's rotation, used in the screen plane
};

namespace surface {

// Triangulates what is shown into the request's layer, replacing the TIN there; 1 on
// success. With two vertices or fewer message 10089 (when asked) and no TIN in the layer:
// the TIN that was replaced stays removed, as the undo step holds it.
int BuildTinFromModel(CModelData& model, const CTinBuildRequest& request, CSurfaceClouds* clouds);
// The vertices and break lines of a new TIN: shown polylines, then shown points, then
// (with clouds) every step-th cloud point; 1.
int CollectTinInput(CModelData& model, CTin& tin, int step, int includeClouds,
                    CSurfaceClouds* clouds);
int AddPolylinesToTin(CModelData& model, CTin& tin);
int AddModelPointsToTin(CModelData& model, CTin& tin);
int AddCloudPointsToTin(CModelData& model, CTin& tin, int step, CSurfaceClouds* clouds);
// The access mode that the selection filter and the clip ask of the cloud walk.
int CloudAccessMode(const CModelData& model);

// Triangulates the vertices of the selected TINs into a new TIN on the layer; 1 on
// success, 0 when the undo step failed, the overlap analysis was cancelled or fewer than
// three vertices came together (message 10089).
int MergeSelectedTins(CModelData& model, int referencePlane, const std::string& layer,
                      double acuteAngle, int averaging, double limit, const CRot& view);
int CollectMergePoints(CModelData& model, int referencePlane, CTin& target, int averaging,
                       double limit, const CRot& view);
// Moves every vertex of adjusted towards the surface's height at its place, by at most
// limit; 1, or 0 when the progress was cancelled.
int AdjustOverlapHeights(CTin& surface, CTin& adjusted, double limit,
                         platform::ProgressSink* progress);

// The part of "Delete All TINs" after its question: every TIN and its texture removed
// behind an undo step; false when the step could not be stored.
bool DeleteAllTins(CModelData& model);

// Turns every vertex of the TIN by the rotation (into a view's axes and back).
void RotateVertices(CTin& tin, const CRot& rot);

// Deletes the "*.t1$" files of the model folder that the TIN list does not name, and the
// "*.jpg" files of the texture folder (when given) whose title no entry has. A list that
// cannot be read deletes nothing.
void PurgeUnlistedTinFiles(const std::string& listPath, const std::string& modelFolder,
                           const std::string& textureFolder);

}  // namespace surface
