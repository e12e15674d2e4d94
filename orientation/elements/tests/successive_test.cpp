// Model spaces, groups of model spaces joined by absolute orientation, and the connection
// rules of successive pair chains.
#include "orientation/elements/successive.h"

#include <gtest/gtest.h>

#include "tests/support/scene.h"

namespace {

// A model space that sees the named ground points through the transformation of the given
// kind: its points are the ground points carried into its own system.
CMdlSpace ModelOf(const std::vector<CXYZ>& ground, int kind, double scale, const CWPK& angles,
                  const CXYZ& translation, const CXYZ& centre = CXYZ()) {
    // truth is a fully oriented space used only to carry the ground points backwards. The returned
    // model gets the points, kind and centre but not the scale, angles or translation, so AddModel
    // and Merge have to recover those themselves.
    CMdlSpace truth;
    truth.kind = kind;
    truth.scale = scale;
    truth.angles = angles;
    truth.rotation.FromAngles(kRotXYZ, angles);
    truth.inverseRotation = truth.rotation;
    // The transpose of a rotation is its inverse; both matrices are filled in by hand here and
    // must agree.
    truth.inverseRotation.Transpose();
    truth.translation = translation;
    truth.centre = centre;
    truth.oriented = 1;
    CMdlSpace model;
    model.kind = kind;
    model.centre = centre;
    for (const CXYZ& g : ground) {
        CXYZ p;
        truth.GroundToModel(g, p);
        model.points.push_back(p);
        // One unit weight per point keeps the two lists parallel.
        model.weights.emplace_back(1.0, 1.0, 1.0);
    }
    return model;
}

// Carries each model point back to the ground and returns the largest distance to the ground point
// of the same name. Points without a namesake are skipped, so they do not add to the result.
double WorstMisfit(const CMdlSpace& model, const std::vector<CXYZ>& ground) {
    double worst = 0.0;
    for (const CXYZ& p : model.points) {
        for (const CXYZ& g : ground) {
            if (g.name != p.name)
                continue;
            CXYZ back;
            EXPECT_TRUE(model.ModelToGround(p, back));
            worst = std::max(worst, back.Distance(g));
        }
    }
    return worst;
}

// The range is half open: Slice(ground, 5, 12) holds the seven points 5 to 11.
std::vector<CXYZ> Slice(const std::vector<CXYZ>& points, size_t from, size_t to) {
    return {points.begin() + from, points.begin() + to};
}

TEST(ModelSpaceTest, TransformsBothWaysAndKeepsNamedPoints) {
    CMdlSpace m;
    EXPECT_EQ(m.kind, CMdlSpace::kRigid);
    EXPECT_EQ(m.scale, 1.0);
    CXYZ out;
    // A space that has not been oriented refuses to transform.
    EXPECT_FALSE(m.ModelToGround(CXYZ(1, 2, 3), out));
    m.scale = 2.5;
    m.angles.Set(0.1, -0.2, 1.3);
    m.rotation.FromAngles(kRotXYZ, m.angles);
    m.inverseRotation = m.rotation;
    m.inverseRotation.Transpose();
    m.translation.Set(100, -50, 7);
    m.centre.Set(3, 4, 5);
    m.oriented = 1;
    CXYZ p("pt", 1.0, 2.0, -3.0), back;
    ASSERT_TRUE(m.ModelToGround(p, out));
    EXPECT_EQ(out.name, "pt");
    ASSERT_TRUE(m.GroundToModel(out, back));
    EXPECT_LT(back.Distance(p), 1e-12);
    // Going from ground to model has to undo the scale, which is impossible when it is zero, so
    // the call must report failure.
    m.scale = 0.0;
    EXPECT_FALSE(m.GroundToModel(out, back));

    // The unnamed point is dropped together with its weight. The lists stay aligned: "c" moves to
    // index 1 and its weight 3 moves with it.
    EXPECT_EQ(m.SetPoints({{"a", 1, 1, 1}, {"", 2, 2, 2}, {"c", 3, 3, 3}},
                          {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}),
              2);
    EXPECT_EQ(m.points[1].name, "c");
    EXPECT_EQ(m.weights[1].x, 3.0);
    // A weight list that does not match the points is refused with 0, and the two points stored
    // before stay in place.
    EXPECT_EQ(m.SetPoints({{"a", 1, 1, 1}}, {}), 0);
    EXPECT_EQ(m.points.size(), 2u);
    m.path = "kept.swm";
    // Reset clears the points and the oriented flag but keeps the path.
    m.Reset();
    EXPECT_EQ(m.path, "kept.swm");
    EXPECT_TRUE(m.points.empty());
    EXPECT_EQ(m.oriented, 0);
}

TEST(SuccessiveModelTest, ModelsJoinByTheFitTheirKindAllows) {
    const std::vector<CXYZ> ground = testsupport::BoxPoints(12, {0, 0, 0}, {50, 40, 10}, 4);
    CSucMdl group;
    EXPECT_FALSE(group.AddModel(CMdlSpace()));  // an empty model never starts a group
    // The first model needs no common points. With unit scale, zero angles and zero translation
    // its coordinates equal the ground's, so the group's system is the ground system and later
    // misfits can be measured against ground directly.
    ASSERT_TRUE(group.AddModel(ModelOf(Slice(ground, 0, 6), 1, 1, {}, {})));
    EXPECT_EQ(group.points.size(), 6u);

    struct Case {
        const char* label;
        int kind;
        double scale;
        CWPK angles;
        size_t from;  // points from..from+count of the ground; the group holds 0..5
        size_t count;
        bool joins;
    };
    // The group holds points 0 to 5. A slice from 3 shares 3, 4 and 5 with it; a slice from 4
    // shares only 4 and 5. Two points leave the rotation about the line joining them open, so the
    // kinds with free tilts need a third point. The level kinds turn only by kappa and can do with
    // two.
    const Case cases[] = {
        {"similarity, three common", 1, 0.4, {0.2, -0.1, 2.0}, 3, 6, true},
        {"rigid, three common", 2, 1.0, {-0.3, 0.05, -1.0}, 3, 6, true},
        {"level similarity, two common", 3, 2.0, {0, 0, 0.7}, 4, 5, true},
        {"level rigid, two common", 4, 1.0, {0, 0, -2.5}, 4, 5, true},
        {"similarity, two common", 1, 0.4, {0.2, -0.1, 2.0}, 4, 5, false},
        {"rigid, two common", 2, 1.0, {0.1, 0.1, 0.1}, 4, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case works on a fresh copy, so a model joined in one case cannot add common points
        // to the next.
        CSucMdl g = group;
        const std::vector<CXYZ> seen = Slice(ground, c.from, c.from + c.count);
        const CMdlSpace model = ModelOf(seen, c.kind, c.scale, c.angles, {10, -20, 3});
        ASSERT_EQ(g.AddModel(model), c.joins);
        if (!c.joins) {
            // A refused model must not remain in the group.
            EXPECT_EQ(g.models.size(), 1u);
            continue;
        }
        ASSERT_EQ(g.models.size(), 2u);
        EXPECT_EQ(g.models[1].oriented, 1);
        EXPECT_LT(WorstMisfit(g.models[1], ground), 1e-6);
        // For the first case 3 + 6 = 9: the six points already present plus the new names 6, 7 and
        // 8.
        EXPECT_EQ(g.points.size(), c.from + c.count);  // new names added once
    }

    // A station model with its own centre of rotation lands where it belongs.
    CSucMdl g = group;
    const CMdlSpace station =
        ModelOf(Slice(ground, 2, 9), 2, 1.0, {0.1, 0.2, 0.3}, {5, 5, 5}, {30, 40, 2});
    // Points 2 to 8 share four names with the group, enough for a rigid fit. The centre is an
    // input of the model, so it must come through unchanged while the rest is solved.
    ASSERT_TRUE(g.AddModel(station));
    EXPECT_EQ(g.models[1].centre.x, 30.0);
    EXPECT_LT(WorstMisfit(g.models[1], ground), 1e-6);
}

TEST(SuccessiveModelTest, GroupsMergeIntoOneSystem) {
    const std::vector<CXYZ> ground = testsupport::BoxPoints(16, {0, 0, 0}, {60, 60, 15}, 8);
    CSucMdl h;
    ASSERT_TRUE(h.AddModel(ModelOf(Slice(ground, 0, 8), 1, 1, {}, {})));
    // The other group lives in a system of its own: its first model defines it.
    CSucMdl g;
    // Point ranges overlap in a chain: h has 0 to 7, g's first model 5 to 11 and its second 9 to
    // 15. The second model joins g through 9, 10 and 11, and g joins h through 5, 6 and 7.
    ASSERT_TRUE(g.AddModel(ModelOf(Slice(ground, 5, 12), 1, 1.0, {0.1, 0.2, -0.4}, {9, 8, 7})));
    ASSERT_TRUE(g.AddModel(ModelOf(Slice(ground, 9, 16), 2, 1.0, {-0.2, 0.1, 1.0}, {1, 2, 3})));
    ASSERT_EQ(g.models.size(), 2u);
    // Group g's models were placed in g's system, which is not the ground's.
    g.models[0].oriented = 1;
    CSucMdl empty;
    // Merging an empty group is refused, even into another empty one.
    EXPECT_FALSE(empty.Merge(CSucMdl()));
    ASSERT_TRUE(h.Merge(g));
    ASSERT_EQ(h.models.size(), 3u);
    // Points 0 to 15 are each present once, although the overlapping names occur in more than one
    // model.
    EXPECT_EQ(h.points.size(), 16u);
    // Model 0 was h's own. The two others came from g, and fitting the ground shows that both were
    // carried over into h's system.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_LT(WorstMisfit(h.models[i], ground), 1e-6) << i;
    // An empty group has nothing to fit to, so it takes over the other group's models without
    // needing common points.
    EXPECT_TRUE(empty.Merge(g));
    EXPECT_EQ(empty.models.size(), 2u);
}

TEST(SuccessiveChainRulesTest, SharedImageIsFoundInTheListedOrder) {
    // Every pair made here has the same two points "p" and "q", so whether pairs connect depends
    // on the image names alone unless a test replaces the points.
    auto pair = [](const std::string& a, const std::string& b) {
        CRelOri rel;
        rel.imageNames[0] = a;
        rel.imageNames[1] = b;
        rel.result = 1;
        rel.modelPoints = {{"p", 0.1, 0.2, -2.0}, {"q", 0.5, 0.1, -2.2}};
        return rel;
    };
    struct Case {
        const char* second0;
        const char* second1;
        int firstImage;
        int secondImage;
    };
    // Image 0 of the earlier pair is tried against both images of the later one before image 1 is.
    // For the second pair (b, a) both names are shared, and the match on "a", first 0 with second
    // 1, wins over the match on "b".
    for (const Case c : {Case{"a", "b", 0, 0}, Case{"b", "a", 0, 1}, Case{"x", "a", 0, 1},
                         Case{"b", "x", 1, 0}, Case{"x", "b", 1, 1}}) {
        SCOPED_TRACE(std::string(c.second0) + c.second1);
        CSucOri chain;
        ASSERT_TRUE(chain.Setup({pair("a", "b"), pair(c.second0, c.second1)}, 0));
        ASSERT_EQ(chain.connections.size(), 1u);
        EXPECT_EQ(chain.connections[0].firstImage, c.firstImage);
        EXPECT_EQ(chain.connections[0].secondImage, c.secondImage);
        EXPECT_EQ(chain.connections[0].commonPoints, 2);
        // The lookup works with the pair indices in either order.
        EXPECT_EQ(chain.FindConnection(1, 0), 0);
    }
    // No shared image, or no common point: no connection, flags 0, no points.
    CSucOri chain;
    CRelOri lonely = pair("c", "d");
    CRelOri noCommon = pair("b", "e");
    noCommon.modelPoints = {{"z", 0, 0, -1}};
    // lonely has the common points but no shared image; noCommon shares image "b" but has only
    // point "z". Each lacks one of the two conditions, so neither connects.
    ASSERT_TRUE(chain.Setup({pair("a", "b"), lonely, noCommon}, 0));
    EXPECT_TRUE(chain.connections.empty());
    EXPECT_EQ(chain.connected, (std::vector<int>{0, 0, 0}));
    // The count goes by point names only, so it is 2 even though pairs 0 and 1 share no image.
    // Index 3 is past the last pair and gives -1.
    EXPECT_EQ(chain.CountCommonPoints(0, 1), 2);
    EXPECT_EQ(chain.CountCommonPoints(0, 3), -1);
    // A chain without connections still computes successfully and simply yields no points.
    ASSERT_TRUE(chain.Compute());
    EXPECT_TRUE(chain.points.empty());
    // A single pair is its own chain.
    ASSERT_TRUE(chain.Setup({lonely}, 0));
    EXPECT_EQ(chain.connected, std::vector<int>{1});
    ASSERT_TRUE(chain.Compute());
    EXPECT_EQ(chain.points.size(), 2u);
}

}  // namespace
