// The measurement document's data: its point list, the .aut archive, the .swc file as the
// document reads and writes it (and as SceneWeaver's image reader takes it), the image
// names it accepts and the image data it saves.
#include "calib/measure/auto2d_data.h"

#include <gtest/gtest.h>

#include "calib/measure/measure_messages.h"
#include "orientation/camera/image.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using testsupport::ReadFileBytes;

// Expected prompts are looked up by message id, so the checks compare against the program's own
// texts and not against copies typed in here.
std::string Text(unsigned id) {
    return MeasureText(id);
}

// A data object with a small grey image and the points of the shared fixture.
struct Fixture {
    // The image supplies the size that the .swc checks expect, 3072 wide. The path has backslashes
    // and a blank on purpose: readers must still cut it down to the name IMG_0001.
    Fixture() {
        data.image_.CreateImage(3072, 2048, 8, 256, true, 128);
        data.imagePath_ = "C:\\LensfitSuite Projects\\Demo\\IMG_0001.JPG";
        // Added out of order: the file is written sorted by number.
        data.AddPoint(101, 700.000001, 500.5, 2, 0.0);
        // The coordinates probe the six decimals of the file: 700.000001 differs from 700 in the
        // last one, and 812.345678 uses all six. Flags 0 and 2 both occur, so a lost flag shows.
        data.AddPoint(2, 2400.125, 390.0, 2, 0.0);
        data.AddPoint(1, 512.25, 384.5, 0, 0.0);
        data.AddPoint(102, 812.345678, 501.25, 0, 0.7);
        data.AddPoint(3, 2395.5, 1800.75, 0, 0.0);
    }
    // Public, so that a test can break one entry after a good write and try again.
    CAuto2DData data;
};

// The steps build on one list, so their order matters. With 1, 2 and 4 present the first gap is 3;
// once 1 to 5 are all taken, the next mark number is 0, meaning none is left.
TEST(Auto2DPointList, FindsNumbersPositionsAndTheNextMark) {
    CAuto2DData d;
    EXPECT_EQ(d.NearestPoint(0, 0), nullptr);
    EXPECT_EQ(d.NextMarkNumber(), 1);
    EXPECT_TRUE(d.AddPoint(1, 10, 10, 0, 0));
    EXPECT_TRUE(d.AddPoint(2, 20, 10, 0, 0));
    EXPECT_TRUE(d.AddPoint(4, 30, 10, 2, 0));
    EXPECT_FALSE(d.AddPoint(4, 99, 99, 0, 0));  // the number exists: no change
    EXPECT_EQ(d.GetPointCount(), 3);
    EXPECT_EQ(d.NextMarkNumber(), 3);
    EXPECT_EQ(d.NearestPoint(15, 10)->number, 1);  // equal distances: the first
    // Positions are zero-based and follow the order of adding, so number 4, added third, is at 2.
    EXPECT_EQ(d.IndexOfPoint(4), 2);
    // Points 1 and 2 carry flag 0 and count as valid; point 4 carries flag 2 and does not.
    EXPECT_EQ(d.CountValidPoints(), 2);
    EXPECT_FALSE(d.IsPositionFree(20, 10));
    // Positions are compared without a tolerance worth speaking of: a shift of 0.0001 in y already
    // makes the place free.
    EXPECT_TRUE(d.IsPositionFree(20, 10.0001));
    d.AddPoint(3, 0, 0, 0, 0);
    d.AddPoint(5, 0, 1, 0, 0);
    EXPECT_EQ(d.NextMarkNumber(), 0);

    platform::RecordingPrompts prompts;
    // GetPoint takes a position, not a number. Five points occupy positions 0 to 4, so 5 is one
    // past the end and gives null and a prompt, although a point numbered 5 exists.
    EXPECT_EQ(d.GetPoint(5), nullptr);
    d.SetPointAt(-1, CPoint2D(9, 0, 0, 0, 0));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text, Text(kMsgNoPointInformation));
    EXPECT_EQ(prompts.shown()[1].text, Text(kMsgCannotInsertPoint));
    // A valid position replaces the whole entry, its number included: the point that was 1 becomes
    // 9.
    d.SetPointAt(0, CPoint2D(9, 1, 2, 4, 5));
    EXPECT_EQ(d.GetPoint(0)->number, 9);
    EXPECT_EQ(d.GetPoint(0)->flag, 4);
}

TEST(Auto2DSwc, WritesTheSharedFixtureThatSceneWeaverReads) {
    Fixture f;
    testsupport::TempDir dir;
    const std::string path = dir.File("IMG_0001.swc");
    ASSERT_TRUE(f.data.WriteImageCoordinates(path));
    // Comparing bytes pins down separators, line ends, decimals and the header together; a change
    // to any of them changes what other readers of the format receive.
    EXPECT_EQ(ReadFileBytes(path),
              ReadFileBytes(testsupport::FixturePath("swc/calibration_form.swc")));
    // Writing has side effects on the document: its list is now 1, 2, 3, 101, 102. Position 4 is
    // therefore point 102, which was added with the value 0.7.
    EXPECT_EQ(f.data.Points().front().number, 1);  // sorted in the document too
    EXPECT_EQ(f.data.Points()[4].value, 0.0);      // the value is not kept

    // SceneWeaver's image record reads the file: every point, by name.
    ::CImage image;
    ASSERT_TRUE(image.ReadPointFile(path));
    EXPECT_EQ(image.name, "IMG_0001");
    EXPECT_EQ(image.width, 3072);
    ASSERT_EQ(image.imagePoints.size(), 5u);
    // Here the number has become a text name, and position 3 holds 101 because the file is sorted.
    EXPECT_EQ(image.imagePoints[3].name, "101");
    EXPECT_DOUBLE_EQ(image.imagePoints[4].x, 812.345678);

    // And the document reads it back, flags and all.
    CAuto2DData back;
    // The second argument chooses between replacing the list (false) and appending to it (true).
    ASSERT_TRUE(back.ReadImageCoordinates(path, false));
    ASSERT_EQ(back.GetPointCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.Points()[i].number, f.data.Points()[i].number);
        EXPECT_EQ(back.Points()[i].flag, f.data.Points()[i].flag);
        EXPECT_DOUBLE_EQ(back.Points()[i].x, f.data.Points()[i].x);
    }
}

TEST(Auto2DSwc, TheCasesOfTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.File("case.swc");
    const std::string blanks =
        ReadFileBytes(testsupport::FixturePath("swc/calibration_form_blanks.swc"));
    // Each file is an image name, a line with width and height, a point count and then that many
    // lines of number, x, y and flag. The expected list matters for failing files too, because
    // points read before the fault stay.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        std::vector<int> numbers;  // kept in the list
        std::string message;       // empty: none
    } cases[] = {
        {"blanks read like tabs", blanks, true, {1, 2, 3, 101, 102}, ""},
        {"count 0 is an empty, valid file", "img\r\n10\t10\r\n0\r\n", true, {}, ""},
        {"a repeated number stops, the first stays",
         "img\r\n10 10\r\n3\r\n7 1 1 0\r\n7 2 2 0\r\n8 3 3 0\r\n",
         false,
         {7},
         Text(kMsgSwcSameNumber)},
        {"a missing line",
         "img\r\n10 10\r\n3\r\n1 1 1 0\r\n",
         false,
         {1},
         platform::FillMessage(Text(kMsgReadFailed), path)},
        {"an empty line, silently", "img\r\n10 10\r\n2\r\n1 1 1 0\r\n \r\n", false, {1}, ""},
        {"a point line of three fields",
         "img\r\n10 10\r\n1\r\n1 1 1\r\n",
         false,
         {},
         platform::FillMessage(Text(kMsgReadFailed), path)},
        {"a trailing blank line is ignored", "img\r\n10 10\r\n1\r\n1 1 1 0\r\n\r\n", true, {1}, ""},
    };
    // In the repeated-number case, 7 is kept, the second 7 stops the reading and 8 is not reached.
    // In the missing-line case the count promises three points, one is found, and that one
    // remains.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileBytes(path, c.bytes);
        CAuto2DData d;
        d.AddPoint(999, 0, 0, 0, 0);  // replaced, not appended
        platform::RecordingPrompts prompts;
        // The old list is not restored on failure: even the file that yields no point at all
        // leaves the list empty, without 999.
        EXPECT_EQ(d.ReadImageCoordinates(path, false), c.ok);
        std::vector<int> numbers;
        for (const CPoint2D& p : d.Points())
            numbers.push_back(p.number);
        EXPECT_EQ(numbers, c.numbers);
        if (c.message.empty()) {
            EXPECT_TRUE(prompts.shown().empty());
        } else {
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.shown()[0].text, c.message);
        }
    }
    // Appending keeps the list; a missing file and an empty path are refused.
    CAuto2DData d;
    d.AddPoint(999, 0, 0, 0, 0);
    testsupport::WriteFileBytes(path, blanks);
    EXPECT_TRUE(d.ReadImageCoordinates(path, true));
    // The earlier 999 and the five points of the blanks file make 6.
    EXPECT_EQ(d.GetPointCount(), 6);
    platform::RecordingPrompts prompts;
    EXPECT_FALSE(d.ReadImageCoordinates("", false));
    EXPECT_FALSE(d.ReadImageCoordinates(dir.File("none.swc"), false));
    ASSERT_EQ(prompts.shown().size(), 2u);
    // Prompts are recorded in order: the first belongs to the empty path, the second to the file
    // that does not exist.
    EXPECT_EQ(prompts.shown()[0].text, Text(kMsgSwcReadFailed));
    EXPECT_EQ(prompts.shown()[1].icon, platform::PromptIcon::Warning);
}

TEST(Auto2DSwc, AFailedWriteLeavesTheFileUnchanged) {
    Fixture f;
    testsupport::TempDir dir;
    const std::string path = dir.File("IMG_0001.swc");
    ASSERT_TRUE(f.data.WriteImageCoordinates(path));
    const std::string before = ReadFileBytes(path);
    platform::RecordingPrompts prompts;

    // After the first write the list is sorted, so position 0 is point 1. Renumbering it to 3
    // makes it clash with the point at position 2.
    f.data.GetPoint(0)->number = 3;  // a repeated number
    EXPECT_FALSE(f.data.WriteImageCoordinates(path));
    // Had the refused write sorted the list first, 2 would now stand ahead of 3.
    EXPECT_EQ(f.data.Points()[0].number, 3);  // the list stays as it was
    EXPECT_EQ(f.data.Points()[1].number, 2);
    // Restores unique numbers, so that the last write below can fail on nothing but its folder.
    f.data.GetPoint(0)->number = 1;

    CAuto2DData noImage;
    noImage.AddPoint(1, 1, 1, 0, 0);
    EXPECT_FALSE(noImage.WriteImageCoordinates(path));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text, Text(kMsgSwcWriteFailed));
    EXPECT_EQ(prompts.shown()[1].text, Text(kMsgNoImageData));
    // Both refusals must come without the existing file having been emptied or partly rewritten.
    EXPECT_EQ(ReadFileBytes(path), before);

    EXPECT_FALSE(f.data.WriteImageCoordinates(dir.File("no/folder.swc")));
    EXPECT_EQ(prompts.shown().back().text,
              platform::FillMessage(Text(kMsgCannotOpenFile), dir.File("no/folder.swc")));
}

// Returns void because the fatal assertion inside needs it; such a failure leaves this helper, not
// the calling test.
void Store(CAuto2DData& d, const std::string& path) {
    using namespace platform::open_flags;
    platform::File file;
    ASSERT_TRUE(file.Open(path, kWrite | kCreate));
    platform::Archive ar(file, platform::Archive::Mode::Store);
    d.SerializeFields(ar);
    ar.Close();
}

// The same SerializeFields serves both directions, chosen by the archive's mode. An exception
// passes through to the caller, which the truncated case relies on.
void Load(CAuto2DData& d, const std::string& path) {
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::open_flags::kRead));
    platform::Archive ar(file, platform::Archive::Mode::Load);
    d.SerializeFields(ar);
}

TEST(Auto2DArchive, RoundTripsAndReadsTheUnversionedLayout) {
    testsupport::TempDir dir;
    CAuto2DData d;
    d.imagePath_ = "/p/写真.jpg";
    d.coordinatePath_ = "/p/写真.swc";
    // The position is the mark number, so slot 0 is unused.
    d.markTemplateSize_ = {0, 13, 19, 21, 23};
    d.markSearchSize_ = {0, 38, 56, 62, 68};
    const std::string path = dir.File("a.aut");
    Store(d, path);
    const std::string bytes = ReadFileBytes(path);
    // One length byte, then five characters. The literal is split because a hex escape takes in
    // every hex digit that follows: joined, it would swallow the 2.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x05"
                                              "2.100"));
    // The 32 bytes are eight ints of four bytes: marks 1 to 4 in both size lists, without slot 0.
    // In UTF-8 each path would take 13 bytes instead of 11, so the total of 62 also checks the
    // encoding.
    EXPECT_EQ(bytes.size(), 6u + 12u + 12u + 32u);  // two CP932 paths of 11 bytes + prefix

    CAuto2DData back;
    Load(back, path);
    EXPECT_EQ(back.imagePath_, d.imagePath_);
    EXPECT_EQ(back.coordinatePath_, d.coordinatePath_);
    EXPECT_EQ(back.markTemplateSize_, d.markTemplateSize_);
    EXPECT_EQ(back.markSearchSize_, d.markSearchSize_);
    EXPECT_EQ(back.MeasureState().currentImagePath, d.imagePath_);

    // Unversioned: the image path first, four ignored ints, mark 1 from the project's values.
    std::string old = "\x06/a.bmp\x06/a.swc";
    // Sixteen bytes stand for the four ints. They are not zero, so if one were taken for a size it
    // would show up as 16843009.
    old += std::string(16, '\x01');
    testsupport::WriteFileBytes(path, old);
    CAuto2DData legacy;
    // These must be set before loading, since the old layout takes the sizes of mark 1 from them;
    // marks 2 to 4 stay 0.
    legacy.MeasureState().unversionedTemplateSize = 15;
    legacy.MeasureState().unversionedSearchSize = 44;
    Load(legacy, path);
    EXPECT_EQ(legacy.imagePath_, "/a.bmp");
    EXPECT_EQ(legacy.coordinatePath_, "/a.swc");
    EXPECT_EQ(legacy.markTemplateSize_, (std::array<int, 5>{0, 15, 0, 0, 0}));
    EXPECT_EQ(legacy.markSearchSize_, (std::array<int, 5>{0, 44, 0, 0, 0}));

    // A truncated archive raises; the framework reports the failed load.
    testsupport::WriteFileBytes(path, bytes.substr(0, 20));
    CAuto2DData cut;
    EXPECT_THROW(Load(cut, path), platform::ArchiveException);
}

TEST(Auto2DImage, AcceptsOnlyTheSixExtensions) {
    // The last name shows that the ending decides, with no dot needed before it.
    for (const char* ok : {"a.JPG", "a.jpg", "a.BMP", "a.bmp", "a.TIF", "a.tif", "/x/a.tiftif"})
        EXPECT_TRUE(CAuto2DData::IsSupportedImageFile(ok)) << ok;
    // Mixed case is refused, and names shorter than an extension must be handled too.
    for (const char* no : {"photo.Jpg", "a.png", "a.jpeg", "jp", ""})
        EXPECT_FALSE(CAuto2DData::IsSupportedImageFile(no)) << no;
    platform::RecordingPrompts prompts;
    CAuto2DData d;
    EXPECT_FALSE(d.OpenImage("/tmp/photo.Jpg"));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].icon, platform::PromptIcon::Warning);
}

TEST(Auto2DImage, SavesBmpAndJpegThatImageMagickOpens) {
    SW_REQUIRE_IMAGE_TOOL("identify");
    testsupport::TempDir dir;
    CAuto2DData d;
    d.image_.CreateImage(64, 48, 24, 0, false, 0);
    std::vector<uint8_t> channel(64 * 48);
    // Red is 4 times the column, green 5 times the row and blue a constant 90. The largest values,
    // 252 and 235, fit a byte, so nothing wraps.
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = static_cast<uint8_t>((i % 64) * 4 * (c == 0) + (i / 64) * 5 * (c == 1) +
                                              90 * (c == 2));
        d.image_.SetRect(channel.data(), {0, 0, 64, 48}, c);
    }
    bool retry = false;
    platform::RecordingPrompts prompts;
    ASSERT_TRUE(d.SaveImageData(dir.File("out.bmp"), retry));
    ASSERT_TRUE(d.SaveImageData(dir.File("x.Bmp"), retry));  // only BMP and bmp select BMP
    // Refusal sets retry, which tells the caller that asking for another name makes sense.
    EXPECT_FALSE(d.SaveImageData(dir.File("t.tif"), retry));
    EXPECT_TRUE(retry);
    EXPECT_EQ(prompts.shown().back().text, Text(kMsgTiffNotSupported));

    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(testsupport::MagickRgb(dir.File("out.bmp"), w, h, rgb));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // Pixel (10, 20): red 40, green 100, blue 90, exactly in BMP.
    const size_t at = (20 * 64 + 10) * 3;
    // The values also prove orientation and channel order: an upside-down image would give green
    // 27 * 5 = 135 here, and swapped channels would give red 90.
    EXPECT_EQ(rgb[at], 40);
    EXPECT_EQ(rgb[at + 1], 100);
    EXPECT_EQ(rgb[at + 2], 90);
    ASSERT_TRUE(testsupport::MagickRgb(dir.File("x.jpg"), w, h, rgb));
    EXPECT_EQ(w, 64);
    // JPEG is lossy, so a margin is allowed, yet 88 to 112 still excludes the 135 of a flipped
    // image.
    EXPECT_NEAR(rgb[at + 1], 100, 12);
    // The extension was replaced by jpg, so no file keeps the name that was asked for.
    EXPECT_FALSE(platform::PathExists(dir.File("x.Bmp")));
}

TEST(Auto2DImage, ProposesTheSaveNameAndRebasesMovedProjects) {
    CAuto2DData d;
    d.imagePath_ = "/old/place/P0012.jpg";
    d.coordinatePath_ = "/old/place/P0012.swc";
    EXPECT_EQ(d.DefaultImageDataName(true), "P0012-Calib.jpg");
    EXPECT_EQ(d.DefaultImageDataName(false), "P0012.jpg");
    // The folder ends in a slash and must be set before rebasing, which swaps the folder and keeps
    // the file name.
    d.MeasureState().projectFolder = "/new/folder/";
    d.RebasePaths();
    EXPECT_EQ(d.imagePath_, "/new/folder/P0012.jpg");
    EXPECT_EQ(d.coordinatePath_, "/new/folder/P0012.swc");
    EXPECT_EQ(d.MeasureState().currentImagePath, "/new/folder/P0012.jpg");
}

}  // namespace
}  // namespace lensfit
