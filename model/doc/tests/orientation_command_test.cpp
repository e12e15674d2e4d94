// "Calculate Orientation" through the model document's command map, on a copy of the
// demonstration model: the generated cameras are recovered from its coordinate files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/ui/command.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Opens a copy of the sample with no oriented images, asks whether the command is enabled, runs
// it, then compares each recovered camera centre with the one in the sample's own .ext file. A
// last step checks that the command's state depends on the orientation method.
TEST(MensuraDocOrientation, CalculateOrientationCommandRecoversTheDemonstrationCameras) {
    testsupport::TempDir dir;
    const std::string sample = testsupport::FixturePath("../../samples/Monument");
    const std::string folder = dir.File("Monument");
    // The test deletes files here and the run writes BundleResult.txt beside the model, so the
    // sample itself must stay untouched.
    std::filesystem::copy(sample, folder);
    // Without the cameras' .ext files the model opens unoriented.
    for (const char* title : {"img_1", "img_2", "img_3"})
        std::filesystem::remove(folder + "/" + title + ".ext");
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CMensuraDoc doc(settings);
    platform::RecordingPrompts prompts;
    ASSERT_TRUE(doc.OnOpenDocument(folder + "/Monument.swm"));
    EXPECT_EQ(doc.GetOrientationRun().CountOrientedImages(), 0);

    platform::CmdUI ui(CMensuraDoc::kIdCalculateOrientation);
    // With a CmdUI the call only queries the command's state; the nullptr call below executes it.
    ASSERT_TRUE(doc.OnCmdMsg(CMensuraDoc::kIdCalculateOrientation, &ui));
    EXPECT_TRUE(ui.enabled());
    ASSERT_TRUE(doc.OnCmdMsg(CMensuraDoc::kIdCalculateOrientation, nullptr));
    // The streamed text is evaluated only on failure, so front() is never reached on an empty
    // list.
    EXPECT_TRUE(prompts.shown().empty()) << prompts.shown().front().text;
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(platform::PathExists(folder + "/BundleResult.txt"));
    for (const char* title : {"img_1", "img_2", "img_3"}) {
        CImage known, recovered;
        // Read from the sample, because the copy's .ext files were removed above.
        ASSERT_TRUE(known.ReadExtFile(sample + "/" + title + ".ext"));
        ASSERT_EQ(doc.GetOrientationRun().GetImageRecord(title, recovered), 1);
        EXPECT_GE(recovered.oriented, 1) << title;
        EXPECT_LT(recovered.center.Distance(known.center), 0.01) << title;
    }

    // Method 5 leaves the command disabled, even on this model where it has just run.
    doc.m_orientationMethod = 5;
    platform::CmdUI disabled(CMensuraDoc::kIdCalculateOrientation);
    doc.OnCmdMsg(CMensuraDoc::kIdCalculateOrientation, &disabled);
    EXPECT_FALSE(disabled.enabled());
}

}  // namespace
