// The decoded caches of JPEG and TIFF photographs, made as a picture is loaded with a cache
// path, while the file layer fails a write, a flush, a close or a rename of the cache. The
// cache is the program's own: the picture is still read (into memory), nothing is said,
// nothing raises, nothing torn is left under the cache's name, and the next load makes the
// cache again.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/tests/test_pictures.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Op = platform::file_faults::Op;

struct CacheRow {
    const char* site;  // the function of the tree that writes the cache
    const char* source;
    std::function<bool(const CDibEx& picture, const std::string& path)> write;
};

TEST(ImageCacheWriterFaults, AFailedCacheStillReadsThePictureAndLeavesNothingTorn) {
    const CDibEx picture = image_test::MakeRgbImage(64, 40);
    const std::vector<CacheRow> rows = {
        {"image/raster/jpeg_io.cpp:ReadJpegFile", "photo.jpg",
         [](const CDibEx& p, const std::string& path) { return p.SaveJpeg(path, 95); }},
        {"image/raster/tiff_io.cpp:ReadTiff", "photo.tif",
         [](const CDibEx& p, const std::string& path) { return p.WriteTiff(path); }},
    };
    const std::vector<std::pair<Op, int>> faults = {
        {Op::Write, ENOSPC}, {Op::Write, EIO},  {Op::Flush, EIO},
        {Op::Close, ENOSPC}, {Op::Rename, EIO},
    };
    for (const CacheRow& row : rows) {
        testsupport::TempDir dir;
        const std::string source = dir.File(row.source);
        const std::string caches = dir.File("cache") + "/";
        fs::create_directories(caches);
        const std::string cache = caches + "photo~cache.tmp";
        ASSERT_TRUE(row.write(picture, source)) << row.site;
        platform::File::SetModifiedTime(source, 1'000'000);
        std::vector<uint8_t> decoded;
        {
            CDibEx plain;
            ASSERT_TRUE(plain.Load(source, {})) << row.site;
            decoded = image_test::TopDownRgb(plain);
        }
        // The calls a cache's making makes: a writer that never closes the file it maps
        // (the TIFF cache) has no close to fail.
        int made[platform::file_faults::kOpCount] = {};
        {
            testsupport::FileFaults watch;
            watch.FailNth(Op::Write, 0, 0, caches);
            CDibEx image;
            ASSERT_TRUE(image.Load(source, cache)) << row.site;
            for (const auto& [op, err] : faults)
                made[static_cast<int>(op)] = watch.Calls(op);
        }
        ASSERT_GT(made[static_cast<int>(Op::Write)] + made[static_cast<int>(Op::Rename)], 0)
            << row.site;
        for (const auto& [op, err] : faults) {
            const std::string what =
                std::string(row.site) + ", " + platform::file_faults::Describe(op, 1, err);
            if (made[static_cast<int>(op)] == 0)
                continue;
            fs::remove(cache);
            platform::RecordingPrompts prompts;
            CDibEx image;
            bool read = false;
            {
                testsupport::FileFaults armed;
                armed.FailNth(op, 1, err, caches);
                armed.Watch();
                EXPECT_NO_THROW(read = image.Load(source, cache)) << what;
                EXPECT_GT(armed.Calls(op), 0) << what << ": the cache was never written";
            }
            EXPECT_TRUE(read) << what << ": the picture was refused for its cache";
            if (read) {
                EXPECT_EQ(image_test::TopDownRgb(image), decoded) << what;
            }
            EXPECT_TRUE(prompts.shown().empty())
                << what << ": " << (prompts.shown().empty() ? "" : prompts.shown()[0].text);
            image.Empty();
            // Nothing torn under the cache's name, no side file beside it.
            for (const auto& entry : fs::directory_iterator(caches)) {
                const std::string name = entry.path().filename().string();
                EXPECT_EQ(name.find(".~"), std::string::npos) << what << ": " << name;
                if (entry.path() == cache) {
                    CDibEx cached;
                    EXPECT_TRUE(cached.OpenMappedBmp(cache)) << what << ": a torn cache";
                    EXPECT_EQ(image_test::TopDownRgb(cached), decoded) << what;
                }
            }
            // With the disk working again the next load makes the cache.
            ASSERT_TRUE(image.Load(source, cache)) << what;
            EXPECT_TRUE(image.IsMapped()) << what;
            EXPECT_EQ(image_test::TopDownRgb(image), decoded) << what;
            image.Empty();
            EXPECT_TRUE(fs::exists(cache)) << what;
        }
    }
}

}  // namespace
