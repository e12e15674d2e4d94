// Image files: type detection, BMP files mapped in place, decoding into caches and their
// reuse, BMP output, reduced copies, size probes and the archive form.
#include <sys/file.h>

#include <cstring>

#include <gtest/gtest.h>

#include "image/raster/dib.h"
#include "image/raster/tests/test_pictures.h"
#include "platform/base/archive.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using image_test::MakeGreyImage;
using image_test::MakeRgbImage;

// Records progress and cancels at a chosen position.
class ProgressRecorder : public platform::ProgressSink {
public:
    // The default of -1 never cancels, because CheckCancelButton wants a limit of 0 or more.
    explicit ProgressRecorder(int cancelAt = -1) : cancelAt_(cancelAt) {}
    void SetRange(int lower, int upper) override { range = {lower, upper}; }
    void SetPos(int pos) override { last = pos; }
    void SetStatus(const std::string& text) override { status = text; }
    // The answer turns to yes once the last reported position reaches the limit. With a limit of
    // 10, positions 0 to 9 go on and position 10 stops the work, provided the worker asks again
    // after reporting it.
    bool CheckCancelButton() override { return cancelAt_ >= 0 && last >= cancelAt_; }
    std::pair<int, int> range{0, 0};
    int last = 0;
    std::string status;

private:
    int cancelAt_;
};

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper. The
// calling test carries on and then fails at its own checks.
void WriteBmpFile(const CDib& image, const std::string& path) {
    ASSERT_TRUE(image.WriteBmp(path));
}

TEST(ImageFiles, TypeByExtension) {
    struct Case {
        const char* path;
        int type;
    };
    // Only the last extension of the last path component counts, in either case. So "a.bmp/x" has
    // no extension, "x.bmp.gz" ends in gz, and both fall to type 3, as does a bare "bmp" without a
    // dot.
    const Case cases[] = {{"a/b.bmp", 0}, {"x.DIB", 0},  {"x.bm$", 0},   {"x.tmp", 0},
                          {"x.JPG", 1},   {"x.jpeg", 1}, {"x.jpe", 1},   {"x.JFIF", 1},
                          {"x.jp$", 1},   {"x.TIF", 2},  {"x.tiff", 2},  {"x.ti$", 2},
                          {"x.png", 3},   {"bmp", 3},    {"a.bmp/x", 3}, {"x.bmp.gz", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(GetImageFileType(c.path), c.type) << c.path;
}

TEST(ImageFiles, BmpFilesAreMappedInPlace) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    CDibEx rgb = MakeRgbImage(33, 17);
    const std::string path = dir.File("photo.bmp");
    WriteBmpFile(rgb, path);
    CDibEx image;
    ASSERT_TRUE(image.Load(path, {}));
    EXPECT_TRUE(image.IsMapped());
    EXPECT_EQ(image.GetPixelOwnership(), kDibBorrowed);
    EXPECT_EQ(image_test::TopDownRgb(image), image_test::TopDownRgb(rgb));
    // Pixels written go to the file.
    const uint8_t bgr[3] = {1, 2, 3};
    // MakeRgbImage puts the bytes 0, 0, 11 at this corner, so 1, 2, 3 is a visible change. It must
    // turn up in copy.bmp below.
    ASSERT_TRUE(image.SetPixel(bgr, 0, 0, kChannelBgr));
    // Saving to its own path writes nothing; to another path copies the rows.
    EXPECT_TRUE(image.WriteMappedBmp(path));
    ASSERT_TRUE(image.WriteBmp(dir.File("copy.bmp")));
    // Copying of mapped images works through their rows.
    CDibEx inMemory;
    // This copy is taken after the pixel was changed, so it serves as the expected picture for the
    // reopened copy.bmp.
    ASSERT_TRUE(inMemory.CopyFrom(&image, true, -1));
    EXPECT_FALSE(inMemory.IsMapped());
    EXPECT_FALSE(image.CopyFrom(&rgb, true, -1));  // copying into a mapped image fails
    image.Empty();
    CDibEx copy;
    ASSERT_TRUE(copy.OpenMappedBmp(dir.File("copy.bmp")));
    uint8_t p[3];
    ASSERT_TRUE(copy.GetPixel(p, 0, 0, kChannelBgr));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>({1, 2, 3}));
    EXPECT_EQ(image_test::TopDownRgb(copy), image_test::TopDownRgb(inMemory));
    EXPECT_TRUE(prompts.shown().empty());

    CDibEx created;
    // A row of 101 pixels takes 303 bytes and is padded to 304. Ten rows make 3040 bytes, and with
    // 54 bytes of headers the file has 3094.
    ASSERT_TRUE(created.CreateMappedImage(dir.File("new.bmp"), 101, 10, 24, 0, false, 77));
    EXPECT_EQ(created.GetMapFile().GetFileSize(), 3094u);
    // Made beside its name, the image takes it only when committed.
    EXPECT_FALSE(platform::PathExists(dir.File("new.bmp")));
    ASSERT_TRUE(created.CommitMappedImage());
    created.Empty();
    const std::vector<uint8_t> bytes = testsupport::ReadFileByteVector(dir.File("new.bmp"));
    ASSERT_EQ(bytes.size(), 3094u);
    // The file size field starts at byte 2. Its two low bytes are enough here, since 3094 is below
    // 65536.
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 3094);
    EXPECT_EQ(bytes[54], 77);
    // The last byte of the file is row padding (byte 303 of the last row), so the fill value
    // covers whole rows and not just the pixels.
    EXPECT_EQ(bytes[3093], 77);
}

TEST(ImageFiles, MappedBmpRefusals) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    CDibEx image;
    // A hundred letters are more than the 54 bytes of headers, so the refusal comes from what the
    // bytes say and not from a short file.
    testsupport::WriteFileBytes(dir.File("text.bmp"), std::vector<uint8_t>(100, 'a'));
    EXPECT_FALSE(image.OpenMappedBmp(dir.File("text.bmp")));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + dir.File("text.bmp") + "'\nFailed to read file.");

    // Another program holds the file: access refused.
    const std::string path = dir.File("held.bmp");
    WriteBmpFile(MakeGreyImage(8, 8), path);
    // The exclusive handle must stay open over the next OpenMappedBmp, as it is what makes the
    // access fail.
    platform::File other(path,
                         platform::open_flags::kReadWrite | platform::open_flags::kShareExclusive);
    prompts.Clear();
    EXPECT_FALSE(image.OpenMappedBmp(path));
    ASSERT_EQ(prompts.shown().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(prompts.shown()[0].text.rfind("FileName:" + path + "\n\nFile access was refused.", 0),
              0u);
    EXPECT_TRUE(image.IsEmpty());
    other.Close();

    // Missing files, other types and cut files fail; a missing file without message.
    prompts.Clear();
    EXPECT_FALSE(image.Load(dir.File("missing.bmp"), {}));
    // The same silence is wanted when a cache path is given, where the missing file is the JPEG
    // source.
    EXPECT_FALSE(image.Load(dir.File("missing.jpg"), dir.File("cache.bmp")));
    testsupport::WriteFileBytes(dir.File("picture.png"), std::vector<uint8_t>{1, 2, 3});
    EXPECT_FALSE(image.Load(dir.File("picture.png"), {}));
    EXPECT_TRUE(prompts.shown().empty());
    std::vector<uint8_t> cut = testsupport::ReadFileByteVector(path);
    cut.resize(14 + 40 + 1024 + 10);  // one complete row of 8 bytes and a part of the next
    testsupport::WriteFileBytes(dir.File("cut.bmp"), cut);
    // Loading a cut file succeeds. The loss shows only when a pixel of a missing row is asked for.
    ASSERT_TRUE(image.Load(dir.File("cut.bmp"), {}));
    uint8_t v;
    EXPECT_TRUE(image.GetPixel(&v, 0, 7, 0));   // stored row 0 is in the file
    // Stored row 7 would begin at byte 1078 + 7 * 8 = 1134, but the file ends at 1088. Picture row
    // 0 is that row, because BMP rows are stored from the bottom up.
    EXPECT_FALSE(image.GetPixel(&v, 0, 0, 0));  // stored row 7 is not
}

TEST(ImageFiles, JpegCacheIsReusedWhileNewerThanItsSource) {
    testsupport::TempDir dir;
    const std::string jpeg = dir.File("photo.jpg");
    const std::string cache = dir.File("photo~cache.tmp");
    ASSERT_TRUE(MakeRgbImage(64, 40).SaveJpeg(jpeg, 90));
    // An old, fixed time for the source lets the steps below place the cache one second after it,
    // or level with it, without waiting on the clock.
    platform::File::SetModifiedTime(jpeg, 1'000'000);
    ProgressRecorder progress;
    CDibEx image;
    ASSERT_TRUE(image.Load(jpeg, cache, &progress));
    EXPECT_TRUE(image.IsMapped());
    // The range is the picture's height, one step for each of the 40 rows.
    EXPECT_EQ(progress.range, std::make_pair(0, 40));
    EXPECT_EQ(progress.status, "Intermediate file creating...");
    const std::vector<uint8_t> decoded = image_test::TopDownRgb(image);
    // Mark the cache so that its reuse shows.
    const uint8_t mark[3] = {9, 9, 9};
    ASSERT_TRUE(image.SetPixel(mark, 0, 0, kChannelBgr));
    // The mapping is let go before the time is set, so that no write through it can move the
    // cache's time afterwards.
    image.Empty();
    platform::File::SetModifiedTime(cache, 1'000'001);
    ASSERT_TRUE(image.Load(jpeg, cache));
    uint8_t p[3];
    image.GetPixel(p, 0, 0, kChannelBgr);
    // The mark can only come from the old cache, as a fresh decode would have written over it.
    EXPECT_EQ(p[0], 9);
    image.Empty();
    // A source as new as its cache makes the cache be decoded again.
    platform::File::SetModifiedTime(jpeg, 1'000'001);
    // Equal times count as out of date. The comparison with the first decode also shows that the
    // mark is gone.
    ASSERT_TRUE(image.Load(jpeg, cache));
    EXPECT_EQ(image_test::TopDownRgb(image), decoded);
    image.Empty();
    // Without cache the picture decodes into memory.
    ASSERT_TRUE(image.Load(jpeg, {}));
    EXPECT_FALSE(image.IsMapped());
    EXPECT_EQ(image_test::TopDownRgb(image), decoded);

    // Cancelling the decode leaves no cache behind.
    image.Empty();
    // The earlier cache has to go first. Otherwise it could be reused without a decode, and its
    // presence would say nothing about the cancelled one.
    platform::File::Remove(cache);
    ProgressRecorder cancel(10);
    EXPECT_FALSE(image.Load(jpeg, cache, &cancel));
    EXPECT_FALSE(platform::PathExists(cache));
    EXPECT_TRUE(image.IsEmpty());

    // A damaged JPEG leaves neither pixels nor cache.
    platform::RecordingPrompts prompts;
    // The first two bytes are a proper start-of-image marker, so the failure arises in what
    // follows it.
    testsupport::WriteFileBytes(dir.File("bad.jpg"),
                                std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
    EXPECT_FALSE(image.Load(dir.File("bad.jpg"), dir.File("bad.tmp")));
    EXPECT_EQ(prompts.shown().size(), 1u);
    EXPECT_FALSE(platform::PathExists(dir.File("bad.tmp")));
}

TEST(ImageFiles, TiffCacheKeepsTheFullWidth) {
    testsupport::TempDir dir;
    // 1001 is not a multiple of four, so each BMP row of the cache is padded to 1004 bytes. The
    // width must still come back as 1001.
    CDibEx grey = MakeGreyImage(1001, 70);
    const std::string tiff = dir.File("scan.tif");
    {
        platform::File file(tiff, platform::open_flags::kCreate | platform::open_flags::kWrite);
        ASSERT_TRUE(grey.WriteTiff(file));
    }
    const std::string cache = dir.File("scan.tmp");
    ProgressRecorder progress;
    CDibEx image;
    ASSERT_TRUE(image.Load(tiff, cache, &progress));
    EXPECT_TRUE(image.IsMapped());
    EXPECT_EQ(image.Width(), 1001);
    EXPECT_EQ(image_test::TopDownRgb(image), image_test::TopDownRgb(grey));
    EXPECT_EQ(progress.status, "Intermediate file creating...");
    image.Empty();
    // The cache is a complete BMP file.
    CDibEx bmp;
    ASSERT_TRUE(bmp.OpenMappedBmp(cache));
    EXPECT_EQ(image_test::TopDownRgb(bmp), image_test::TopDownRgb(grey));
    int w, h;
    ASSERT_TRUE(GetBmpImageSize(cache, w, h));
    EXPECT_EQ(w, 1001);
    EXPECT_EQ(h, 70);
    ASSERT_TRUE(GetTiffImageSize(tiff, w, h));
    EXPECT_EQ(w, 1001);
    bmp.Empty();

    platform::File::Remove(cache);
    // The recorder starts at position 0, so a limit of 1 cancels at the first step reported beyond
    // the start.
    ProgressRecorder cancel(1);
    EXPECT_FALSE(image.Load(tiff, cache, &cancel));
    EXPECT_FALSE(platform::PathExists(cache));

    platform::RecordingPrompts prompts;
    // The TIFF file itself is handed to the BMP probe. It must refuse with one message, which says
    // that the format of the file read is not correct.
    EXPECT_FALSE(GetBmpImageSize(tiff, w, h));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "読み込んだファイルの形式が正しくありません。");
}

TEST(ImageFiles, ShrinkToBmpFileWritesTheReducedCopy) {
    testsupport::TempDir dir;
    CDibEx rgb = MakeRgbImage(50, 31);
    CDibEx expected;
    // The reduction made in memory is the reference for the one written to a file.
    ASSERT_TRUE(expected.ShrinkByInteger(&rgb, 3));
    ProgressRecorder progress;
    CDibEx reduced;
    ASSERT_TRUE(reduced.ShrinkToBmpFile(&rgb, dir.File("small.bmp"), 3, &progress));
    EXPECT_TRUE(reduced.IsMapped());
    // 31 rows reduced by 3 give 10 whole rows, and the odd row left over is dropped. Progress must
    // also end on 10.
    EXPECT_EQ(progress.range, std::make_pair(0, 10));
    EXPECT_EQ(progress.last, 10);
    EXPECT_EQ(image_test::TopDownRgb(reduced), image_test::TopDownRgb(expected));

    // 5 columns reduced by 3 leave a single column. Such a picture is refused, and no file may
    // remain under its name.
    CDibEx thin = MakeRgbImage(5, 100);
    EXPECT_FALSE(reduced.ShrinkToBmpFile(&thin, dir.File("thin.bmp"), 3));
    EXPECT_FALSE(platform::PathExists(dir.File("thin.bmp")));
    // Images of 4 bits are refused as well, although 40 by 40 is large enough to reduce by 2.
    CDib nibble;
    nibble.CreateImage(40, 40, 4, 0, false, 0);
    EXPECT_FALSE(reduced.ShrinkToBmpFile(&nibble, dir.File("nibble.bmp"), 2));
    EXPECT_FALSE(platform::PathExists(dir.File("nibble.bmp")));
    ProgressRecorder cancel(3);
    EXPECT_FALSE(reduced.ShrinkToBmpFile(&rgb, dir.File("cancel.bmp"), 3, &cancel));
    EXPECT_FALSE(platform::PathExists(dir.File("cancel.bmp")));
}

TEST(ImageFiles, ArchiveEmbedsTheBmpStream) {
    testsupport::TempDir dir;
    const std::string path = dir.File("images.arc");
    CDibEx grey = MakeGreyImage(9, 5);
    {
        platform::File file(path, platform::open_flags::kCreate | platform::open_flags::kWrite);
        platform::Archive ar(file, platform::Archive::Mode::Store);
        // The numbers before and after the image show that Serialize writes and reads exactly its
        // own bytes. One byte too many or too few would spoil the second number.
        ar << int32_t{1234};
        grey.Serialize(ar);
        ar << int32_t{5678};
        ar.Close();
    }
    const std::vector<uint8_t> bytes = testsupport::ReadFileByteVector(path);
    // The sum is the first number, the headers, a table of 256 entries of 4 bytes, five rows of 9
    // pixels padded to 12, and the last number: 1146 bytes.
    ASSERT_EQ(bytes.size(), 4u + 54 + 1024 + 12 * 5 + 4);
    EXPECT_EQ(bytes[4], 'B');
    {
        platform::File file(path, platform::open_flags::kRead);
        platform::Archive ar(file, platform::Archive::Mode::Load);
        int32_t before = 0, after = 0;
        ar >> before;
        CDibEx back;
        back.Serialize(ar);
        ar >> after;
        EXPECT_EQ(before, 1234);
        EXPECT_EQ(after, 5678);
        EXPECT_EQ(image_test::TopDownRgb(back), image_test::TopDownRgb(grey));
    }
    // A damaged stream raises instead of leaving the archive misaligned.
    std::vector<uint8_t> bad = bytes;
    // Byte 4 follows the first number and is the B of the BMP signature.
    bad[4] = 'X';
    testsupport::WriteFileBytes(path, bad);
    platform::RecordingPrompts prompts;
    platform::File file(path, platform::open_flags::kRead);
    platform::Archive ar(file, platform::Archive::Mode::Load);
    int32_t before = 0;
    // The number in front must be read first, to bring the archive to the start of the image.
    ar >> before;
    CDibEx back;
    EXPECT_THROW(back.Serialize(ar), platform::ArchiveException);
    // CDibEx has no class record of its own here and answers with that of CDib.
    EXPECT_EQ(CDibEx().GetRuntimeClass(), &CDib::kClassInfo);
    EXPECT_STREQ(CDib::kClassInfo.name, "CDib");
}

TEST(ImageFiles, TimeComparison) {
    EXPECT_TRUE(Time64IsBefore(1, 2));
    EXPECT_FALSE(Time64IsBefore(2, 2));
    EXPECT_TRUE(Time64IsBefore(-1, 0));
    // These two values lie on either side of the 32-bit limit. A comparison of the low halves
    // alone would see 0xFFFFFFFF against 0 and get both this line and the next one wrong.
    EXPECT_TRUE(Time64IsBefore(0xFFFFFFFFll, 0x100000000ll));
    EXPECT_FALSE(Time64IsBefore(0x100000000ll, 0xFFFFFFFFll));
}

}  // namespace
