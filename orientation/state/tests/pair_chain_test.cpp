// Relative orientation of all pairs and the successive chains on generated strips and blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "orientation/state/orientation.h"
#include "orientation/state/tests/state_scene.h"
#include "platform/base/progress.h"
#include "tests/support/scene.h"

namespace {

using testsupport::AerialBlock;
using testsupport::BlockLayout;
using testsupport::Scene;

// One generated layout per entry. The number of columns also sets how many oriented pairs the
// first test demands.
struct ChainCase {
    const char* label;
    int rows;
    int columns;
};
const ChainCase kChains[] = {
    {"strip of 4", 1, 4},
    {"strip of 8", 1, 8},
    {"block 2 x 4", 2, 4},
    {"block 3 x 4", 3, 4},
};

// The seed is a parameter so that a test can combine blocks with different contents.
Scene Block(int rows, int columns, std::uint64_t seed = 5) {
    BlockLayout layout;
    layout.rows = rows;
    layout.columns = columns;
    layout.seed = seed;
    return AerialBlock(layout);
}

// A state of the scene with every image pair in its pair list.
void LoadWithAllPairs(COrientation& state, const Scene& scene) {
    // The scene is loaded first because the pairs are built from the images already in the state.
    // No control points are given, so results can only be compared up to a similarity.
    statetest::Load(state, scene, {});
    statetest::AddAllPairs(state);
}

// A recognisable entry, to see which pairs the run left alone.
CRelOri Marker() {
    CRelOri marker;
    // The tests recognise an untouched entry by this value and the image name below.
    marker.sigma0 = 42.0;
    marker.imageNames[0] = "marker";
    return marker;
}

// Fills the results with markers before the run, so an entry that was skipped can be told from one
// that was computed. The scene's own overlap decides which pairs fall under the limit of six
// common points.
TEST(PairOrientationTest, EveryPairWithSixCommonPointsIsOrientedTheOthersKeepTheirEntries) {
    for (const ChainCase& c : kChains) {
        SCOPED_TRACE(c.label);
        const Scene scene = Block(c.rows, c.columns);
        COrientation state;
        LoadWithAllPairs(state, scene);
        // One entry per pair, in the same order: relOris[i] belongs to pairs[i], and the run has
        // to keep that match.
        state.relOris.assign(state.pairs.size(), Marker());
        ASSERT_TRUE(state.RunAllRelativeOrientations());
        ASSERT_EQ(state.relOris.size(), state.pairs.size());

        int oriented = 0, skipped = 0;
        for (size_t i = 0; i < state.pairs.size(); ++i) {
            const int a = state.FindImage(state.pairs[i].imageName0);
            const int b = state.FindImage(state.pairs[i].imageName1);
            const CRelOri& rel = state.relOris[i];
            if (state.CountCommonPoints(a, b) < 6) {
                EXPECT_EQ(rel.sigma0, 42.0) << i;
                EXPECT_EQ(rel.imageNames[0], "marker");
                ++skipped;
                continue;
            }
            ASSERT_EQ(rel.result, 1)
                << state.pairs[i].imageName0 << " - " << state.pairs[i].imageName1;
            EXPECT_EQ(rel.imageNames[0], state.pairs[i].imageName0);
            EXPECT_EQ(rel.imageNames[1], state.pairs[i].imageName1);
            // The limit follows from the pixel size, five pixels.
            EXPECT_DOUBLE_EQ(rel.sigmaLimit, 5.0 * statetest::kPixel);
            // The pair's model is the ground up to a similarity.
            EXPECT_LT(statetest::SimilarityMisfit(rel.modelPoints, scene.ground), 1e-8);
            ++oriented;
        }
        // Neighbours within a strip must at least be oriented: a strip of 4 gives 3 such pairs.
        EXPECT_GE(oriented, c.columns - 1);
        // Only the strip of 8 is long enough here to demand pairs with too little overlap.
        if (c.columns > 4) {
            EXPECT_GT(skipped, 0);
        }
    }
}

// A cancelled run returns false but does not roll back: results already computed stay, and later
// entries keep what they held before.
TEST(PairOrientationTest, NoPairsFailsAndCancelKeepsTheFinishedPairs) {
    const Scene scene = Block(1, 4);
    COrientation state;
    statetest::Load(state, scene, {});
    EXPECT_FALSE(state.RunAllRelativeOrientations());

    state.pairs = {{"img_01.jpg", "img_02.jpg", 0, 0},
                   {"img_02.jpg", "img_03.jpg", 0, 0},
                   {"img_03.jpg", "img_04.jpg", 0, 0}};
    state.relOris.assign(3, Marker());
    platform::RecordingProgress progress;
    // The first check lets pair 0 through and the second stops the run before pair 1, so entries 1
    // and 2 must still hold the marker.
    progress.CancelAtCheck(2);
    state.progress = &progress;
    EXPECT_FALSE(state.RunAllRelativeOrientations());
    EXPECT_EQ(state.relOris[0].result, 1);
    EXPECT_EQ(state.relOris[1].sigma0, 42.0);
    EXPECT_EQ(state.relOris[2].sigma0, 42.0);
    ASSERT_EQ(progress.ranges.size(), 1u);
    // One range covers the whole run, with one step for each of the three pairs.
    EXPECT_EQ(progress.ranges[0], std::make_pair(0, 3));
    EXPECT_EQ(progress.statuses.front(), "Relative Orientation...");
    EXPECT_EQ(progress.statuses[1], "Relative Orientation...  Pair:img_01.jpg - img_02.jpg");

    // With progress switched off the sink is not asked.
    state.showProgress = 0;
    progress.checks = 0;
    EXPECT_TRUE(state.RunAllRelativeOrientations());
    EXPECT_EQ(progress.checks, 0);
    EXPECT_EQ(state.relOris[2].result, 1);
}

// Runs the whole path: orient the pairs, then join their models into chains. The chains are built
// from relOris, so the order of the two calls matters.
TEST(SuccessiveChainTest, ChainReproducesStripsAndBlocksUpToASimilarity) {
    for (const ChainCase& c : kChains) {
        SCOPED_TRACE(c.label);
        const Scene scene = Block(c.rows, c.columns);
        COrientation state;
        LoadWithAllPairs(state, scene);
        ASSERT_TRUE(state.RunAllRelativeOrientations());
        ASSERT_TRUE(state.BuildSuccessiveChains());
        // A connected block is one chain from the first oriented pair.
        ASSERT_EQ(state.chains.size(), 1u);
        const CSucOri& chain = state.chains[0];
        EXPECT_EQ(chain.done, 1);
        // The chain starts at the first oriented pair, which is pair 0 in these layouts.
        EXPECT_EQ(chain.basePair, 0);
        for (size_t i = 0; i < state.relOris.size(); ++i) {
            // connected has one entry per pair of the state, including pairs that were never
            // oriented, which stay 0 and belong to no chain.
            EXPECT_EQ(chain.connected[i], state.relOris[i].result == 1 ? 1 : 0) << i;
            EXPECT_EQ(state.FindChainOfPair(static_cast<int>(i)),
                      state.relOris[i].result == 1 ? 0 : -1);
        }
        EXPECT_LT(statetest::SimilarityMisfit(chain.points, scene.ground), 1e-9);
        // Every camera of the chain sits where the similarity puts it: the shared centres
        // of connected pairs coincide.
        for (const CConneInfo& link : chain.connections) {
            // A link names two pairs of the chain and, for each, which of its two images they
            // share. Both pairs hold their own centre for that camera, already in the chain's
            // frame.
            const CXYZ& a = chain.pairs[link.firstPair].projectionCentres[link.firstImage];
            const CXYZ& b = chain.pairs[link.secondPair].projectionCentres[link.secondImage];
            EXPECT_LT(a.Distance(b), 1e-12);
            // Without noise the models fit exactly, so the points used for the join leave no
            // residual.
            EXPECT_LT(link.residualRms.Length(), 1e-9);
            EXPECT_GT(link.commonPoints, 0);
        }
    }
}

// Recomputes the merged coordinates from the chain's pairs. A pair's weight is 1 / 2^level, where
// the level counts the links from the base pair.
TEST(SuccessiveChainTest, MergedPointsWeighEachPairByHalfPerLevel) {
    // Noisy photo points, so the pairs' models disagree and the weights show.
    Scene scene = Block(1, 6, 11);
    // The seed goes up with each image, so each one gets its own disturbance.
    std::uint64_t seed = 77;
    for (auto& image : scene.images)
        image.photo = testsupport::Disturbed(image.photo, 0.002, seed++);
    COrientation state;
    statetest::Load(state, scene, {});
    // Only neighbouring images are paired: six images give five pairs in a row. Further pairs
    // would add other routes through the chain and change the levels.
    for (int k = 0; k + 1 < 6; ++k)
        state.pairs.push_back({state.images[k].fileName, state.images[k + 1].fileName, 0, 0});
    ASSERT_TRUE(state.RunAllRelativeOrientations());
    for (const CRelOri& rel : state.relOris)
        ASSERT_EQ(rel.result, 1);

    // From the middle pair the chain spreads both ways: levels 2 1 0 1 2.
    CSucOri chain;
    // Pair 2 is the middle one of the five, joining images 2 and 3.
    ASSERT_TRUE(chain.Setup(state.relOris, 2));
    ASSERT_TRUE(chain.Compute());
    const int levels[] = {2, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(chain.pairs[i].chainLevel, levels[i]);
    // Each pair except the base is attached by one link, so five pairs have four.
    ASSERT_EQ(chain.connections.size(), 4u);

    int checked = 0;
    for (const CXYZ& merged : chain.points) {
        // Weighted mean over the models that contain the point. Seen at levels 0 and 1, it is (x0
        // + 0.5 * x1) / 1.5.
        double sx = 0, sw = 0;
        int models = 0;
        for (const CRelOri& pair : chain.pairs) {
            for (const CXYZ& p : pair.modelPoints) {
                if (p.name == merged.name) {
                    const double w = 1.0 / std::pow(2.0, pair.chainLevel);
                    sx += w * p.x;
                    sw += w;
                    ++models;
                }
            }
        }
        EXPECT_NEAR(merged.x, sx / sw, 1e-12);
        // Counts only points found in more than one model. A point from a single model matches
        // whatever its weight is, so it proves nothing about the weighting.
        checked += models > 1 ? 1 : 0;
    }
    EXPECT_GT(checked, 10);
    // Still the ground within the noise.
    EXPECT_LT(statetest::SimilarityMisfit(chain.points, scene.ground), 1e-3);
}

// The pair graph falls into two parts without common points, so each part must get its own chain
// in its own frame.
TEST(SuccessiveChainTest, DisconnectedPairGraphGivesOneChainPerPart) {
    // Two strips far apart, photographed as one model.
    Scene scene = Block(1, 4, 21);
    Scene far = Block(1, 3, 22);
    // The prefix keeps equal names of the two strips from being taken for the same point. The
    // shift in x is applied to the cameras as well, so the geometry within the far strip is
    // unchanged.
    for (CXYZ& p : far.ground) {
        p.name = "F" + p.name;
        p.x += 5000.0;
    }
    for (auto& image : far.images) {
        // File names must be unique in the state, so the far images need a prefix too.
        image.name = "far_" + image.name;
        image.centre.x += 5000.0;
        scene.AddImage(image.name, image.centre, image.angles);
    }
    // The far points go behind the near ones; nearTruth below depends on this order when it cuts
    // them off the end.
    scene.ground.insert(scene.ground.end(), far.ground.begin(), far.ground.end());
    // Has to wait until all images and ground points are in place, since it makes the measurements
    // from both.
    scene.Photograph();
    COrientation state;
    LoadWithAllPairs(state, scene);
    ASSERT_TRUE(state.RunAllRelativeOrientations());
    ASSERT_TRUE(state.BuildSuccessiveChains());
    ASSERT_EQ(state.chains.size(), 2u);
    for (size_t i = 0; i < state.pairs.size(); ++i) {
        if (state.relOris[i].result != 1) {
            EXPECT_EQ(state.FindChainOfPair(static_cast<int>(i)), -1);
            continue;
        }
        // rfind with position 0 tests only the start of the name. The near images come first in
        // the scene, so their chain is number 0 and the far one number 1.
        const bool isFar = state.pairs[i].imageName0.rfind("far_", 0) == 0;
        EXPECT_EQ(state.FindChainOfPair(static_cast<int>(i)), isFar ? 1 : 0) << i;
    }
    std::vector<CXYZ> nearTruth(scene.ground.begin(), scene.ground.end() - far.ground.size());
    EXPECT_LT(statetest::SimilarityMisfit(state.chains[0].points, nearTruth), 1e-9);
    EXPECT_LT(statetest::SimilarityMisfit(state.chains[1].points, far.ground), 1e-9);
    for (const CXYZ& p : state.chains[0].points)
        EXPECT_NE(p.name[0], 'F');
}

// Setup must check its input before it changes anything: after each refusal the chain still holds
// its earlier result.
TEST(SuccessiveChainTest, ChainThatCannotStartFailsAndLeavesItsRecord) {
    const Scene scene = Block(1, 4);
    COrientation state;
    LoadWithAllPairs(state, scene);
    ASSERT_TRUE(state.RunAllRelativeOrientations());

    CSucOri chain;
    // A finished chain is needed first, so that there is a result the refused calls could damage.
    ASSERT_TRUE(chain.Setup(state.relOris, 0));
    ASSERT_TRUE(chain.Compute());
    const size_t points = chain.points.size();
    // A base pair without result, an index outside, or no pairs at all.
    int failed = -1;
    // Finds a pair that was not oriented; if there are several, the last one is used.
    for (size_t i = 0; i < state.relOris.size(); ++i) {
        if (state.relOris[i].result != 1)
            failed = static_cast<int>(i);
    }
    ASSERT_GE(failed, 0) << "the strip's first and last images share no points";
    EXPECT_FALSE(chain.Setup(state.relOris, failed));
    EXPECT_FALSE(chain.Setup(state.relOris, -1));
    EXPECT_FALSE(chain.Setup(state.relOris, static_cast<int>(state.relOris.size())));
    // Index 0 is out of range too when the list is empty.
    EXPECT_FALSE(chain.Setup({}, 0));
    EXPECT_EQ(chain.done, 1);
    EXPECT_EQ(chain.points.size(), points);
    EXPECT_EQ(chain.basePair, 0);

    // No pair oriented: no chain.
    for (CRelOri& rel : state.relOris)
        rel.result = 0;
    // With no pair to start from the call reports failure, and asking for a pair's chain gives -1.
    EXPECT_FALSE(state.BuildSuccessiveChains());
    EXPECT_TRUE(state.chains.empty());
    EXPECT_EQ(state.FindChainOfPair(0), -1);
    CSucOri empty;
    // Compute without a successful Setup has nothing to work on and returns false.
    EXPECT_FALSE(empty.Compute());
}

}  // namespace
