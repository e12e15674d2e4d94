// The model's images, cameras and stereo pairs without windows: the copy title in a folder
// that holds the name already, titles refused in another case, deleting a camera with its
// tiles and pairs but no file, pairs from the selection order and the combined thumbnail
// compared pixel for pixel with one built here.
#include "model/orientation/image_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

// The size check is EXPECT, not ASSERT, because a fatal assertion returns without a value and
// cannot stand in a function that returns a CDib. The bytes go in as blue, green, red to match
// kChannelBgr.
CDib FilledThumbnail(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    CDib dib;
    EXPECT_TRUE(dib.CreateImage(w, h, 24, 0, false, 0));
    const uint8_t px[3] = {b, g, r};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib.SetPixel(px, x, y, kChannelBgr);
    return dib;
}

// Keeps the order in which the messages were shown, so one comparison in a test checks their
// number, order and wording together.
std::vector<std::string> ShownImageCommandTexts(const platform::RecordingPrompts& prompts) {
    std::vector<std::string> out;
    for (const platform::PromptRequest& r : prompts.shown())
        out.push_back(r.text);
    return out;
}

// The plain title wins while its file is free, even if a numbered one exists: B stays B beside
// B-0.jpg. For A the numbers start at 1, since the free A-0 is not taken, and A-1 is held, which
// leaves A-2. The extension counts too, so A is free as a tif.
TEST(ImageCommands, CopyTitleSkipsNamesTheFolderHolds) {
    const std::set<std::string> files = {"/m/A.jpg", "/m/A-1.jpg", "/m/B-0.jpg"};
    auto exists = [&](const std::string& p) { return files.count(p) > 0; };
    EXPECT_EQ(CopyTitleInFolder("/m/", "A", "jpg", exists), "A-2");
    EXPECT_EQ(CopyTitleInFolder("/m/", "B", "jpg", exists), "B");
    EXPECT_EQ(CopyTitleInFolder("/m/", "A", "tif", exists), "A");
}

TEST(ImageCommands, AddImageFileRefusesATitleInAnotherCase) {
    testsupport::TempDir dir;
    CModelData model;
    model.m_modelFolder = dir.path() + "/";
    // Passed to no call, yet it collects their messages, so it has to exist before the first
    // command runs.
    platform::RecordingPrompts prompts;
    const CDib thumb = FilledThumbnail(4, 4, 1, 2, 3);
    EXPECT_EQ(AddImageFile(model, 0, thumb, "abc.jpg", false, 0), -1);  // no camera
    model.m_cameras.resize(2);
    // With two cameras the valid indexes are 0 and 1, so 2 tests the first one past the end.
    EXPECT_EQ(AddImageFile(model, 2, thumb, "abc.jpg", false, 0), -1);
    EXPECT_EQ(AddImageFile(model, 0, thumb, "abc.jpg", true, 7), 0);
    EXPECT_EQ(model.m_imageList.GetMark(0), 7);
    EXPECT_TRUE(platform::PathExists(dir.File("abc.swc")));
    // The clash is found across cameras: abc belongs to camera 0 and the new file is meant for
    // camera 1. The folder and extension are stripped before the titles are compared without case.
    EXPECT_EQ(AddImageFile(model, 1, thumb, "/photos/ABC.jpg", false, 0), -2);
    EXPECT_EQ(model.m_cameras[0].strings, std::vector<std::string>{"abc"});
    EXPECT_TRUE(model.m_cameras[1].strings.empty());
    EXPECT_EQ(ShownImageCommandTexts(prompts),
              (std::vector<std::string>{"There is no camera.", "Selection of camera is incorrect.",
                                        "Image 'ABC' already exists."}));
    int camera = -1, position = -1;
    EXPECT_EQ(FindImage(model, "ABC", camera, position), 1);
    EXPECT_EQ(camera, 0);
    // The failed search has to reset the camera index, which still holds 0 from the successful
    // search above.
    EXPECT_EQ(FindImage(model, "x", camera, position), 0);
    EXPECT_EQ(camera, -1);
}

// An image whose coordinate file cannot be written is not added: listed without it, the
// image would be lost at the next open. The old file stays and the message says why.
TEST(ImageCommands, AddImageFileWhoseCoordinateFileFailsAddsNothing) {
    using Op = platform::file_faults::Op;
    struct Fault {
        Op op;
        int err;
        const char* cause;
    };
    // One fault for each stage of saving: write, flush, close and rename. Write fails with two
    // different errors so that the message is seen to follow the error code and not the stage.
    // Every round gets a new folder and model, so nothing carries over.
    for (const Fault& fault : {Fault{Op::Write, ENOSPC, "disk full"}, Fault{Op::Write, EIO, "i/o"},
                               Fault{Op::Flush, EIO, "i/o"}, Fault{Op::Close, ENOSPC, "disk full"},
                               Fault{Op::Rename, EIO, "i/o"}}) {
        const std::string what = platform::file_faults::Describe(fault.op, 1, fault.err);
        testsupport::TempDir dir;
        CModelData model;
        model.m_modelFolder = dir.path() + "/";
        model.m_cameras.resize(1);
        const std::string swc = dir.File("abc.swc");
        // An earlier coordinate file under the same name. Finding these exact bytes afterwards
        // shows that a failed save neither truncates nor replaces it.
        const std::string old = "abc.jpg\n0 0\n0\n0\n";
        ASSERT_TRUE(testsupport::WriteFileBytes(swc, old));
        platform::RecordingPrompts prompts;
        int added = 0;
        {
            // The faults live in this inner block so that they are gone before the file is read
            // back below; `added` is declared outside to outlast it.
            testsupport::FileFaults faults;
            faults.FailNth(fault.op, 1, fault.err, dir.path());
            added = AddImageFile(model, 0, FilledThumbnail(4, 4, 1, 2, 3), "abc.jpg", false, 0);
        }
        EXPECT_EQ(added, -3) << what;
        // The title, the tile and the change flag must all be untouched, since a partly added
        // image would leave the camera's titles and the image list out of step.
        EXPECT_TRUE(model.m_cameras[0].strings.empty()) << what;
        EXPECT_EQ(model.m_imageList.GetCount(), 0) << what;
        EXPECT_EQ(model.m_changedSinceBackup, 0) << what;
        EXPECT_EQ(testsupport::ReadFileBytes(swc), old) << what;
        ASSERT_EQ(prompts.shown().size(), 1u) << what;
        const std::string& text = prompts.shown()[0].text;
        std::string lower = text;
        // The cause is compared without case, but the path is searched in the original text
        // because its case matters. The cast to unsigned char is needed since tolower is undefined
        // for negative values other than EOF.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(text.find(swc), std::string::npos) << what << ": " << text;
        EXPECT_NE(lower.find(fault.cause), std::string::npos) << what << ": " << text;
    }
}

TEST(ImageCommands, DeleteCameraRemovesItsTilesAndPairsButNoFile) {
    testsupport::TempDir dir;
    CModelData model;
    model.m_modelFolder = dir.path() + "/";
    model.m_cameras.resize(2);
    platform::RecordingPrompts prompts;
    const CDib thumb = FilledThumbnail(4, 4, 0, 0, 0);
    for (const char* name : {"P.jpg", "Q.jpg", "R.jpg"})
        AddImageFile(model, 0, thumb, name, false, 0);
    AddImageFile(model, 1, thumb, "S.jpg", false, 0);
    // Pairs P-Q, R-S and S-S, with P, Q and R on camera 0 and S on camera 1. One deleted side is
    // enough to drop a pair, so R-S goes as well and S-S alone remains. Names and stereo tiles
    // match by index and must shrink together.
    model.m_pairLeftNames = {"P", "R", "S"};
    model.m_pairRightNames = {"Q", "S", "S"};
    for (int i = 0; i < 3; ++i)
        model.m_stereoImageList.AddTile(thumb,
                                        model.m_pairLeftNames[i] + "-" + model.m_pairRightNames[i]);
    // Selects S, the tile that survives, so the empty selection checked later cannot come merely
    // from its tile being removed.
    model.m_imageList.Select(3, 1);
    ASSERT_TRUE(DeleteCameraImages(model, 0));
    ASSERT_EQ(model.m_imageList.GetCount(), 1);
    EXPECT_EQ(model.m_imageList.GetLabel(0), "S.jpg");
    EXPECT_EQ(model.m_imageList.GetFirstSelected(), -1);
    EXPECT_EQ(model.m_pairLeftNames, std::vector<std::string>{"S"});
    EXPECT_EQ(model.m_pairRightNames, std::vector<std::string>{"S"});
    ASSERT_EQ(model.m_stereoImageList.GetCount(), 1);
    EXPECT_EQ(model.m_stereoImageList.GetLabel(0), "S-S");
    ASSERT_EQ(model.m_cameras.size(), 1u);
    EXPECT_TRUE(platform::PathExists(dir.File("P.swc")));
    // One camera is left by now, so index 3 is out of range and the call reports false.
    EXPECT_FALSE(DeleteCameraImages(model, 3));
}

TEST(ImageCommands, RearrangePutsTheSelectionFirstAndClearsIt) {
    CModelData model;
    const CDib thumb = FilledThumbnail(4, 4, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        model.m_imageList.AddTile(thumb, "T" + std::to_string(i) + ".jpg", 10 + i);
    EXPECT_FALSE(RearrangeImages(model));  // nothing selected keeps the order
    // Tile 3 is selected before tile 1 to tell selection order from list order: the result starts
    // T3, T1, and the unselected T0 and T2 follow in their old order.
    model.m_imageList.Select(3, 1);
    model.m_imageList.Select(1, 1);
    ASSERT_TRUE(RearrangeImages(model));
    std::vector<std::string> labels;
    for (int i = 0; i < 4; ++i)
        labels.push_back(model.m_imageList.GetLabel(i));
    EXPECT_EQ(labels, (std::vector<std::string>{"T3.jpg", "T1.jpg", "T0.jpg", "T2.jpg"}));
    EXPECT_EQ(model.m_imageList.GetFirstSelected(), -1);
    EXPECT_EQ(model.m_imageList.GetMark(0), 13);  // the station tag stays with its tile
}

TEST(ImageCommands, PairsFollowTheSelectionOrder) {
    CModelData model;
    const CDib thumb = FilledThumbnail(4, 4, 0, 0, 0);
    for (const char* name : {"P.jpg", "Q.jpg", "R.jpg"})
        model.m_imageList.AddTile(thumb, name);
    platform::RecordingPrompts prompts;
    model.m_imageList.Select(0, 1);
    model.m_imageList.Select(1, 1);
    model.m_imageList.Select(2, 1);
    // Neighbours in the selection form the pairs, so three images give two: P-Q and Q-R. The
    // selection is cleared afterwards, which lets the next round start its own order.
    EXPECT_EQ(AddStereoPairsFromSelection(model), 2);
    EXPECT_EQ(model.m_pairLeftNames, (std::vector<std::string>{"P", "Q"}));
    EXPECT_EQ(model.m_pairRightNames, (std::vector<std::string>{"Q", "R"}));
    EXPECT_EQ(model.m_imageList.GetFirstSelected(), -1);
    // R, Q, P: the reversed pairs are new; q-r again is refused.
    model.m_imageList.Select(2, 1);
    model.m_imageList.Select(1, 1);
    model.m_imageList.Select(0, 1);
    EXPECT_EQ(AddStereoPairsFromSelection(model), 2);
    // Q-R exists from the first round, and the lower case names still match it. The message
    // repeats the names as they were passed in.
    EXPECT_EQ(AddStereoPair(model, "q", "r"), -1);
    EXPECT_EQ(model.m_pairLeftNames, (std::vector<std::string>{"P", "Q", "R", "Q"}));
    // A single image has no neighbour to pair with, so nothing is added and the user is asked to
    // select again.
    model.m_imageList.Select(0, 1);
    EXPECT_EQ(AddStereoPairsFromSelection(model), 0);
    EXPECT_EQ(ShownImageCommandTexts(prompts),
              (std::vector<std::string>{
                  "Pair 'q - r' already exists.",
                  "Please select image in order of left to right, and retry this command."}));
}

TEST(ImageCommands, StereoThumbnailEqualsTheImageBuiltHere) {
    const int w = 6, h = 4;
    CDibEx left, right;
    // The left image is larger than the thumbnail half, 9 by 5 against 6 by 4, so the comparison
    // shows that it is cropped from pixel 0,0 and not scaled.
    ASSERT_TRUE(left.CreateImage(w + 3, h + 1, 24, 0, false, 0));
    ASSERT_TRUE(right.CreateImage(w, h, 24, 0, false, 0));
    for (int y = 0; y < h + 1; ++y)
        for (int x = 0; x < w + 3; ++x) {
            // Colours change with x and y so that a shifted or swapped copy fails. The constant
            // bytes, 200 here and 90 on the right, tell the two images apart.
            const uint8_t a[3] = {uint8_t(10 + x), uint8_t(20 + y), 200};
            left.SetPixel(a, x, y, kChannelBgr);
            if (x < w && y < h) {
                const uint8_t b[3] = {90, uint8_t(x * y), uint8_t(5 * x)};
                right.SetPixel(b, x, y, kChannelBgr);
            }
        }
    CDib out;
    ASSERT_TRUE(MakeStereoThumbnail(&left, &right, w, h, out));
    ASSERT_EQ(out.Width(), 2 * w + 2);
    ASSERT_EQ(out.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 2 * w + 2; ++x) {
            // Black is the default and remains for the two columns between the halves. With w = 6
            // the left image fills columns 0 to 5, the gap is 6 and 7, and the right image starts
            // at 8. Column 9 in row 3 gives rx = 1 and so the bytes 90, 3, 5.
            uint8_t expected[3] = {0, 0, 0};
            if (x < w) {
                expected[0] = uint8_t(10 + x);
                expected[1] = uint8_t(20 + y);
                expected[2] = 200;
            } else if (x >= w + 2) {
                const int rx = x - w - 2;
                expected[0] = 90;
                expected[1] = uint8_t(rx * y);
                expected[2] = uint8_t(5 * rx);
            }
            uint8_t got[3];
            ASSERT_TRUE(out.GetPixel(got, x, y, kChannelBgr));
            EXPECT_EQ(std::vector<uint8_t>(got, got + 3),
                      std::vector<uint8_t>(expected, expected + 3))
                << x << "," << y;
        }
    // Without the left image the thumbnail stays black.
    ASSERT_TRUE(MakeStereoThumbnail(nullptr, &right, w, h, out));
    uint8_t got[3];
    // Column 9 lies in the right half, where the first call put 90, 1, 5. Black here shows that
    // the right image is not drawn alone and that the reused output was cleared.
    ASSERT_TRUE(out.GetPixel(got, w + 3, 1, kChannelBgr));
    EXPECT_EQ(got[0] + got[1] + got[2], 0);
}

}  // namespace
