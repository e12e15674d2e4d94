// Loads a generated scene of cameras, control and tie points into an orientation state for its
// tests.
#include "orientation/state/tests/state_scene.h"

#include <algorithm>
#include <cmath>

#include "orientation/elements/absolute_orientation.h"

namespace statetest {

// Half the format and the pixel size are both in mm: a half width of 10 mm would put the principal
// point 10 / 0.005 = 2000 pixels from the edge.
CCamera SceneCamera(const testsupport::Scene& scene) {
    CCamera camera;
    camera.name = "scene";
    camera.focalLength = scene.focalLength;
    camera.principalPoint.Set(scene.halfWidth, scene.halfHeight, 0.0);
    camera.resolution.Set(kPixel, kPixel, 0.0);
    return camera;
}

// The camera goes in first because each image is added under its index, and UpdateAll runs last,
// when images, control and lengths are all there.
void Load(COrientation& state, const testsupport::Scene& scene, const std::vector<CXYZ>& control,
          const std::vector<CLength>& lengths) {
    state.Reset();
    const CCamera camera = SceneCamera(scene);
    const int cam = state.AddCamera(camera);
    for (const testsupport::SceneImage& si : scene.images) {
        CImage image;
        image.fileName = si.name;
        // The name ends before the first dot, so img_01.jpg becomes img_01; a file name without a
        // dot is kept whole.
        image.name = si.name.substr(0, si.name.find('.'));
        for (const CXYZ& p : si.photo)
            image.imagePoints.push_back(
                testsupport::PhotoToPixel(p, camera.principalPoint, kPixel, kPixel));
        state.AddImage(cam, image);
    }
    state.SetControlPoints(control, CXYZ(0.01, 0.01, 0.02), kScale);
    for (const CLength& length : lengths)
        state.AddLength(length, kScale);
    state.UpdateAll();
}

// Four images give the six pairs 0-1, 0-2, 0-3, 1-2, 1-3 and 2-3. They are appended, so a second
// call would double them. Distance and deviation are 0, which means no known base.
void AddAllPairs(COrientation& state) {
    for (size_t a = 0; a < state.images.size(); ++a) {
        for (size_t b = a + 1; b < state.images.size(); ++b)
            state.pairs.push_back({state.images[a].fileName, state.images[b].fileName, 0.0, 0.0});
    }
}

// The origin is in scaled units, so scaling has to come before the subtraction: 2 m with an origin
// of 500 gives 2000 - 500 = 1500.
CXYZ ToState(const COrientation& state, const CXYZ& ground) {
    CXYZ p = ground;
    p *= kScale;
    p -= state.origin;
    return p;
}

void OrientFromScene(COrientation& state, const testsupport::Scene& scene) {
    for (CImage& image : state.images) {
        const testsupport::SceneImage* si = scene.FindImage(image.fileName);
        if (!si)
            continue;
        // Angles and rotation are separate fields and are set together so that they describe the
        // same attitude.
        image.center = ToState(state, si->centre);
        image.angles = si->angles;
        image.rotation = si->rotation;
        image.oriented = 1;
    }
}

double SimilarityMisfit(const std::vector<CXYZ>& model, const std::vector<CXYZ>& truth) {
    std::vector<std::pair<CXYZ, CXYZ>> matched;  // (model, truth)
    for (const CXYZ& m : model) {
        for (const CXYZ& t : truth) {
            if (t.name == m.name) {
                matched.emplace_back(m, t);
                break;
            }
        }
    }
    // The fit runs on a spread subset (its name matching grows with the square of the
    // count); the misfit is judged on every point.
    const size_t step = std::max<size_t>(1, matched.size() / 30);
    std::vector<CXYZ> fitModel, fitTruth;
    // With 100 matches the step is 3 and 34 points enter the fit; below 60 matches the step is 1
    // and all of them do.
    for (size_t i = 0; i < matched.size(); i += step) {
        fitModel.push_back(matched[i].first);
        fitTruth.push_back(matched[i].second);
    }
    CAbsOri fit;
    // Fewer than three common points do not fix a similarity, so the result is -1 without a fit.
    if (fit.MatchPointsByName(fitTruth, fitModel) < 3 || !fit.OrientSimilarityMultiStart())
        return -1.0;
    double extent = 0.0, worst = 0.0;
    for (const auto& [m, t] : matched) {
        // The extent is the distance from the first matched point to the farthest one, which is at
        // least half the largest distance between two points.
        extent = std::max(extent, t.Distance(matched[0].second));
        CXYZ g;
        fit.ModelToGround(m, g);
        worst = std::max(worst, g.Distance(t));
    }
    // If all truth points coincide the extent is 0, and -1 is returned instead of a division by
    // zero.
    return extent > 0.0 ? worst / extent : -1.0;
}

// Largest distance, in metres, between the state's image centres and the truth.
double CentreError(const COrientation& state, const testsupport::Scene& scene) {
    double worst = 0.0;
    // Images are compared whatever their oriented flag says, so callers check the flags
    // themselves. Each image needs its counterpart in the scene, because the lookup is
    // dereferenced directly.
    for (const CImage& image : state.images) {
        const CXYZ truth = ToState(state, scene.FindImage(image.fileName)->centre);
        worst = std::max(worst, image.center.Distance(truth) / kScale);
    }
    return worst;
}

double AngleError(const COrientation& state, const testsupport::Scene& scene) {
    double worst = 0.0;
    for (const CImage& image : state.images) {
        worst = std::max(worst, testsupport::MaxAngleDifference(
                                    image.angles, scene.FindImage(image.fileName)->angles));
    }
    return worst;
}

// Largest distance, in metres, of the determined object points from the truth; the count of
// determined points in `count`.
double PointError(const COrientation& state, const testsupport::Scene& scene, int* count) {
    double worst = 0.0;
    int n = 0;
    for (const CXYZ& p : state.points) {
        // Undetermined points are passed over. With none determined the error is 0, so a caller
        // that relies on it should look at the count too.
        if (p.mark <= 0)
            continue;
        worst = std::max(worst, p.Distance(ToState(state, *scene.FindGround(p.name))) / kScale);
        ++n;
    }
    if (count)
        *count = n;
    return worst;
}

}  // namespace statetest
