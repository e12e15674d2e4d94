// The model's screen commands: which images they open, what they refuse and how the
// running tool ends.
#include <gtest/gtest.h>

#include <QWidget>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/command.h"
#include "platform/ui/testing/harness.h"

namespace {

using platform::PromptAnswer;

// The frame and image documents as the screen commands see them.
class ScreenHost : public CModelHost {
public:
    bool OpenImageDocument(CMensuraDoc&, const std::string& swcPath, const std::string&,
                           int mode) override {
        // The call is recorded before the result is decided, so an image that is refused still
        // counts in `opened`.
        opened.push_back({swcPath, mode});
        return swcPath.find("bad") == std::string::npos;
    }
    bool HideToolWindows() override {
        ++hides;
        // The hide is counted but answered with false, and the main screen test expects the
        // command to reset the tool and the selection all the same.
        return false;
    }
    int CountStereoDocuments(const CMensuraDoc&) const override { return 0; }
    bool OpenStereoPair(CMensuraDoc&, int pair, bool show) override {
        pairs.push_back({pair, show});
        return true;
    }
    std::vector<std::pair<std::string, int>> opened;
    std::vector<std::pair<int, bool>> pairs;
    int hides = 0;
};

class ModelScreensTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The host is set before the document is built and cleared only after TearDown has
        // destroyed it, so the document never outlives the host it works with.
        SetModelHost(&host_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        // No model is opened here, so the folder is set by hand; the .swc paths the tests expect
        // are built from it.
        doc_->m_modelFolder = temp_dir();
    }
    void TearDown() override {
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // Labels take the form "images/a.bmp", while the screen command is expected to open "a.swc" in
    // the model folder: folder and extension of the label are both replaced.
    void AddImages(std::initializer_list<const char*> names) {
        CDib tile;
        ASSERT_TRUE(tile.CreateImage(4, 4, 8, 256, true, 0));
        for (const char* n : names)
            doc_->m_imageList.AddTile(tile, std::string("images/") + n + ".bmp");
    }
    ScreenHost host_;
    std::unique_ptr<CMensuraDoc> doc_;
};

TEST_F(ModelScreensTest, OrientationScreenOpensTheSelectedImagesLastFirst) {
    AddImages({"a", "b", "c"});
    // Selecting in the order 1, 0, 2 tells reversed selection order (c, a, b) apart from reversed
    // list order (c, b, a).
    doc_->m_imageList.Select(1, 1);
    doc_->m_imageList.Select(0, 1);
    doc_->m_imageList.Select(2, 1);
    doc_->OnDisplayScreen();
    // The first selected image opens last, in arrangement mode 1.
    ASSERT_EQ(host_.opened.size(), 3u);
    EXPECT_EQ(host_.opened[0], std::make_pair(temp_dir() + "c.swc", 0));
    EXPECT_EQ(host_.opened[1], std::make_pair(temp_dir() + "a.swc", 0));
    EXPECT_EQ(host_.opened[2], std::make_pair(temp_dir() + "b.swc", 1));
    EXPECT_TRUE(responder().prompts().empty());
}

TEST_F(ModelScreensTest, OrientationScreenAsksAboveFourImagesAndRefusesNone) {
    doc_->OnDisplayScreen();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "No image is selected.");

    AddImages({"a", "b", "c", "d", "bad"});
    for (int i = 0; i < 5; ++i)
        doc_->m_imageList.Select(i, 1);
    // The answer is queued first because the prompt comes up and is answered inside
    // OnDisplayScreen.
    responder().AnswerPrompt(PromptAnswer::No);
    doc_->OnDisplayScreen();
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[1].text, "Are you sure you want to open 5 images at a time?");
    EXPECT_TRUE(host_.opened.empty());

    responder().AnswerPrompt(PromptAnswer::Yes);
    doc_->OnDisplayScreen();
    // All five are tried although "bad" is refused, so one failure does not stop the others.
    // Prompts add up over the test: 0 is the empty selection, 1 and 2 the question asked twice, 3
    // the failed image and 4 the closing summary.
    EXPECT_EQ(host_.opened.size(), 5u);
    ASSERT_EQ(responder().prompts().size(), 5u);
    EXPECT_EQ(responder().prompts()[3].text, "Failed to open file.");
    EXPECT_EQ(responder().prompts()[4].text, "There was image which cannot be opened.");
}

TEST_F(ModelScreensTest, StereoCommandsNeedPairsAndAChosenPair) {
    doc_->OnStereoScreen();
    doc_->OnOpenStereoImage();
    doc_->OnCreateAllStereoImages();
    ASSERT_EQ(responder().prompts().size(), 3u);
    EXPECT_EQ(responder().prompts()[0].text, "No stereo pair registered.");
    EXPECT_EQ(responder().prompts()[1].text, "No stereo pair registered.");
    EXPECT_EQ(responder().prompts()[2].text, "There is no stereo pair.");

    // Left and right names are parallel lists, entry i of both making pair i, so they must grow
    // together.
    doc_->m_pairLeftNames = {"a", "c"};
    doc_->m_pairRightNames = {"b", "d"};
    doc_->OnOpenStereoImage();
    ASSERT_EQ(responder().prompts().size(), 4u);
    EXPECT_EQ(responder().prompts()[3].text,
              "Please select a pair on the tree-view and retry this command.");
    EXPECT_TRUE(host_.pairs.empty());
    // Create All Stereo Images ends with pair 0 shown.
    doc_->m_pairLeftNames.push_back("e");
    // With three pairs the command opens 0, 1 and 2 unshown, then 0 again shown, which gives four
    // calls.
    doc_->m_pairRightNames.push_back("f");
    doc_->OnCreateAllStereoImages();
    EXPECT_EQ(host_.pairs,
              (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, false}, {0, true}}));

    doc_->m_orientationMethod = 0;
    // Passing a CmdUI asks for the command's state instead of running it. Three pairs are
    // registered by now, so it is orientation method 0 that disables the command.
    platform::CmdUI ui(CMensuraDoc::kIdStereoScreen);
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdStereoScreen, &ui));
    EXPECT_FALSE(ui.enabled());
    EXPECT_EQ(ui.checked(), 0);
}

TEST_F(ModelScreensTest, MainScreenEndsTheToolAndClearsTheSelection) {
    CXYZ p("P1", 0, 0, 0);
    p.selected = 1;
    doc_->m_points.push_back(p);
    CPolyline line;
    line.selected = 1;
    doc_->m_polylines.push_back(line);
    // Every state starts away from its expected end value, so a reset that is left out fails the
    // test.
    host_.SetToolMode(7);
    doc_->m_divideMode = 1;
    doc_->m_moveVertexState = 2;
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdMainScreen, nullptr));
    EXPECT_EQ(host_.GetToolMode(), 0);
    EXPECT_EQ(host_.hides, 1);
    EXPECT_EQ(doc_->m_points[0].selected, 0);
    EXPECT_EQ(doc_->m_polylines[0].selected, 0);
    EXPECT_EQ(doc_->m_divideMode, 0);
    // The move-vertex state falls back from 2 to 1, not to 0 as the divide mode does.
    EXPECT_EQ(doc_->m_moveVertexState, 1);
}

}  // namespace
