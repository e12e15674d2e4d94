// The orientation settings command over a bare model: the accuracies stored as entered and
// shown "Unknown" when one is 0, the question when images are oriented, the reset of the
// results, and the models whose method the sheet refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/data/model_data.h"
#include "model/orientation/model_orientation.h"
#include "platform/base/prompt.h"

namespace {

// Feeds settings edits into OnOrientationSettings and checks what reaches the model, the run and
// the prompts. The host takes the place of the settings sheet: it logs the settings and page it
// receives, lets the edit callback change the settings through the reference, and returns confirm
// as the sheet's answer. Prompt answers are queued on RecordingPrompts before the call that asks
// for them.
struct SheetHost : COrientationHost {
    bool EditOrientationSettings(COrientationSettings& s, int page) override {
        // Copied before edit runs, so shown holds what the sheet opened with, not what was
        // entered.
        shown.push_back(s);
        pages.push_back(page);
        if (edit)
            edit(s);
        return confirm;
    }
    void DestroyReportSheet() override { ++destroyed; }
    std::function<void(COrientationSettings&)> edit;
    bool confirm = true;
    std::vector<COrientationSettings> shown;
    std::vector<int> pages;
    int destroyed = 0;
};

TEST(OrientationSettings, AccuraciesWithAZeroReopenAsUnknown) {
    CModelData model;
    SheetHost host;
    CModelOrientation run(model, &host);
    platform::RecordingPrompts prompts;
    host.edit = [](COrientationSettings& s) {
        s.unknownAccuracy = false;
        s.sx = 0.005;
        // A single zero is enough: the three values are stored as entered, but the next opening
        // reports them all as unknown.
        s.sy = 0.0;
        s.sz = 0.01;
        s.controlLayer = "GCP";
        s.lengths = {CLength{"A", "B", 2.5, 0.001}};
        s.bundleType = 3;
    };
    run.OnOrientationSettings(1);
    EXPECT_DOUBLE_EQ(model.m_controlSX, 0.005);
    EXPECT_DOUBLE_EQ(model.m_controlSY, 0.0);
    EXPECT_DOUBLE_EQ(model.m_controlSZ, 0.01);
    EXPECT_EQ(model.m_controlPointLayer, "GCP");
    ASSERT_EQ(model.m_knownLengths.size(), 1u);
    EXPECT_EQ(run.m_bundleType, 3);
    EXPECT_EQ(host.destroyed, 1);
    // No oriented image: no question.
    EXPECT_TRUE(prompts.shown().empty());

    host.edit = nullptr;
    host.confirm = false;
    run.OnOrientationSettings(7);
    ASSERT_EQ(host.shown.size(), 2u);
    // sx and sz open as 0 although the model still holds 0.005 and 0.01, because the stored sy is
    // 0.
    EXPECT_TRUE(host.shown[1].unknownAccuracy);
    EXPECT_EQ(host.shown[1].sx, 0.0);
    EXPECT_EQ(host.shown[1].sz, 0.0);
    // Page 1 arrives unchanged, while 7 reaches the host as -1.
    EXPECT_EQ(host.pages, (std::vector<int>{1, -1}));
    // Cancelled: nothing changed.
    EXPECT_DOUBLE_EQ(model.m_controlSZ, 0.01);
}

TEST(OrientationSettings, OrientedImagesAskBeforeTheResultsGo) {
    CModelData model;
    SheetHost host;
    CModelOrientation run(model, &host);
    platform::RecordingPrompts prompts;
    CImage im;
    im.name = "a";
    im.fileName = "a.jpg";
    im.oriented = 1;
    model.m_orientation.images.push_back(im);
    host.edit = [](COrientationSettings& s) { s.method = kMethodDlt; };
    prompts.Answer(platform::PromptAnswer::Cancel);
    run.OnOrientationSettings(0);
    EXPECT_EQ(model.m_orientationMethod, kMethodBundle);
    EXPECT_EQ(model.m_orientation.images.size(), 1u);
    prompts.Answer(platform::PromptAnswer::Ok);
    run.OnOrientationSettings(0);
    EXPECT_EQ(model.m_orientationMethod, kMethodDlt);
    EXPECT_TRUE(model.m_orientation.images.empty());
    // One question per call, the cancelled one included.
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text, "Orientation results will be initialized.");

    // Older models (method 1) and instrument models (5): nothing is shown.
    for (int method : {kMethodRelative, kMethodInstrument}) {
        model.m_orientationMethod = method;
        run.OnOrientationSettings(0);
        // Still the two openings from the calls above, so neither refused method reached the host.
        EXPECT_EQ(host.shown.size(), 2u);
        EXPECT_EQ(model.m_orientationMethod, method);
    }
}

}  // namespace
