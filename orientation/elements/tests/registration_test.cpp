// Registration of simulated scanner stations with known transformations: by their stations,
// successively through common points and by the block adjustment, with and without control.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/angles.h"
#include "orientation/elements/model_adjust.h"
#include "tests/support/scene.h"

namespace {

// A level station: ground = Rz(kappa) (p - centre) + translation.
struct Station {
    double kappa;
    CXYZ centre;       // the instrument in its own frame
    CXYZ translation;  // the instrument in the ground frame
};

const Station kStations[] = {
    {0.0, CXYZ(0, 0, 0), CXYZ(0, 0, 0)},
    {0.7, CXYZ(5, -3, 1), CXYZ(40, 10, 2)},
    {-1.9, CXYZ(-2, 4, 0.5), CXYZ(70, 45, -1)},
};

CMdlSpace TrueModel(const Station& s) {
    CMdlSpace m;
    m.kind = CMdlSpace::kLevelRigid;
    m.rotation.FromAngles(kRotXYZ, CWPK(0, 0, s.kappa));
    m.inverseRotation = m.rotation;
    m.inverseRotation.Transpose();
    m.angles = CWPK(0, 0, s.kappa);
    m.centre = s.centre;
    m.translation = s.translation;
    m.oriented = 1;
    return m;
}

// Three stations seeing overlapping thirds of a point field; the first few points are
// control when `withControl`.
struct Project {
    std::vector<CXYZ> ground = testsupport::BoxPoints(45, {0, 0, 0}, {90, 60, 10}, 7);
    CModelChain chain;

    explicit Project(bool withControl, int controls = 6) {
        if (withControl) {
            std::vector<CXYZ> control(ground.begin(), ground.begin() + controls);
            chain.SetControlPoints(control, std::vector<CXYZ>(control.size(), CXYZ(1, 1, 1)));
        }
        for (size_t k = 0; k < 3; ++k) {
            const CMdlSpace truth = TrueModel(kStations[k]);
            CMdlSpace model;
            model.name = "station" + std::to_string(k + 1);
            model.kind = CMdlSpace::kLevelRigid;
            for (size_t i = 12 * k; i < std::min(ground.size(), 12 * k + 21); ++i) {
                CXYZ p;
                truth.GroundToModel(ground[i], p);
                model.points.push_back(p);
                model.weights.push_back(CXYZ(1, 1, 1));
            }
            EXPECT_EQ(chain.AddModel(model), static_cast<int>(k));
        }
    }

    // The model's transformation against the truth, in the reduced common system.
    void ExpectRecovered(int k, const CXYZ& offset, double tolerance) const {
        SCOPED_TRACE(k);
        const CMdlSpace& m = chain.models[k];
        const CMdlSpace truth = TrueModel(kStations[k]);
        EXPECT_GE(m.oriented, 1);
        EXPECT_NEAR(m.scale, 1.0, tolerance);
        for (const CXYZ& g : ground) {
            CXYZ model, back;
            truth.GroundToModel(g, model);
            ASSERT_TRUE(m.ModelToGround(model, back));
            EXPECT_NEAR(back.x, g.x - offset.x, tolerance);
            EXPECT_NEAR(back.y, g.y - offset.y, tolerance);
            EXPECT_NEAR(back.z, g.z - offset.z, tolerance);
        }
    }
};

TEST(RegistrationTest, StationsAreRegisteredFromTheirInstrumentSetUps) {
    Project project(true);
    CModelChain& chain = project.chain;
    // The document fills the station fields: the source keeps the instrument's own frame,
    // the working model its place and backsight in the ground.
    for (size_t k = 0; k < 3; ++k) {
        const Station& s = kStations[k];
        chain.sourceModels[k].stationPoint = s.centre;
        chain.sourceModels[k].backsightAngle = 30.0;
        chain.models[k].stationPoint = s.translation;
        chain.models[k].stationPoint.z -= 1.5;
        chain.models[k].instrumentOffset.Set(0, 0, 1.5);
        chain.models[k].backsightAngle = 30.0 - s.kappa * 180.0 / kPi + (k == 2 ? 360.0 : 0.0);
    }
    ASSERT_EQ(chain.Prepare(), 1);
    const CXYZ offset = chain.offset;
    EXPECT_EQ(offset.x, project.ground[0].x);
    EXPECT_EQ(chain.controlPoints[0].x, 0.0);
    ASSERT_TRUE(chain.RunStationRegistration());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(chain.models[k].kind, CMdlSpace::kLevelRigid);
        project.ExpectRecovered(k, offset, 1e-9);
    }
    EXPECT_LT(chain.controlResidualRms.Length(), 1e-9);
    EXPECT_EQ(chain.controlResidualRms.mark, 1);

    // Working and source models must pair up.
    chain.sourceModels.pop_back();
    EXPECT_FALSE(chain.RunStationRegistration());
    EXPECT_EQ(chain.CountOrientedModels(), 0);
}

TEST(RegistrationTest, SuccessiveThenBlockRecoverTheStationsOnControl) {
    Project project(true);
    CModelChain& chain = project.chain;
    chain.Prepare();
    ASSERT_TRUE(chain.RunSuccessiveRegistration());
    for (int k = 0; k < 3; ++k)
        project.ExpectRecovered(k, chain.offset, 1e-6);
    ASSERT_TRUE(chain.RunBlockAdjustment());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(chain.models[k].oriented, 2);
        project.ExpectRecovered(k, chain.offset, 1e-6);
    }
    EXPECT_LT(chain.controlResidualRms.Length(), 1e-6);

    // Residual passes for the report: shared points only, control points against control.
    std::vector<CXYZ> residuals;
    CXYZ rms, max;
    const int shared = chain.ComputeModelResiduals(1, residuals, rms, max);
    EXPECT_EQ(residuals.size(), chain.models[1].points.size());
    EXPECT_GT(shared, 0);
    EXPECT_LT(static_cast<size_t>(shared), residuals.size());  // points only this station sees
    for (size_t j = 0; j < residuals.size(); ++j) {
        EXPECT_EQ(residuals[j].name, chain.models[1].points[j].name);
        const int i = chain.FindPoint(residuals[j].name);
        EXPECT_EQ(residuals[j].mark, chain.GetModelCount(i) > 1 ? 1 : 0) << residuals[j].name;
    }
    EXPECT_LT(rms.Length(), 1e-6);
    EXPECT_EQ(chain.models[1].residualRms.Length(), rms.Length());
    EXPECT_EQ(chain.ComputeModelControlResiduals(0, residuals, rms, max), 6);
    EXPECT_EQ(chain.ComputeModelControlResiduals(1, residuals, rms, max), 0);
}

TEST(RegistrationTest, WithoutControlTheFirstStationStaysAtTheIdentity) {
    Project project(false);
    CModelChain& chain = project.chain;
    chain.Prepare();
    ASSERT_TRUE(chain.RunSuccessiveRegistration());
    ASSERT_TRUE(chain.RunBlockAdjustment());
    const CMdlSpace& first = chain.models[0];
    EXPECT_NEAR(first.scale, 1.0, 1e-12);
    EXPECT_NEAR(first.translation.Length(), 0.0, 1e-9);
    EXPECT_NEAR(first.angles.kappa, 0.0, 1e-12);
    // The first station's frame is the ground frame here, so every station comes out true.
    for (int k = 0; k < 3; ++k)
        project.ExpectRecovered(k, CXYZ(0, 0, 0), 1e-6);
}

TEST(RegistrationTest, AModelWithTooFewCommonPointsStaysUnoriented) {
    Project project(true);
    CModelChain& chain = project.chain;
    CMdlSpace lonely;
    lonely.name = "lonely";
    lonely.kind = CMdlSpace::kRigid;
    lonely.points = {CXYZ("P1", 1, 2, 3), CXYZ("far1", 4, 5, 6), CXYZ("far2", 7, 8, 9)};
    lonely.points[0].name = project.ground[30].name;
    lonely.weights.assign(3, CXYZ(1, 1, 1));
    ASSERT_EQ(chain.AddModel(lonely), 3);
    EXPECT_EQ(chain.AddModel(lonely), -1);
    chain.Prepare();
    ASSERT_TRUE(chain.RunSuccessiveRegistration());
    EXPECT_EQ(chain.models[3].oriented, 0);
    EXPECT_EQ(chain.CountOrientedModels(), 3);
    std::vector<CXYZ> residuals;
    CXYZ rms, max;
    EXPECT_EQ(chain.ComputeModelResiduals(3, residuals, rms, max), 0);

    CModelChain empty;
    EXPECT_FALSE(empty.RunSuccessiveRegistration());
    EXPECT_FALSE(empty.RunStationRegistration());
}

}  // namespace
