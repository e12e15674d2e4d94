// The point-cloud files on a disk that fills up or refuses to grow, and the limits their
// writers must share with their readers. A file that grows is reserved before points are
// written through its mapping, so a full disk is reported instead of killing the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "pointcloud/alg_file.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/ij_file.h"
#include "pointcloud/ix_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox.h"

namespace {

// Exit codes of the children below.
constexpr int kReported = 0;     // the growth failed and the user was told
constexpr int kNotReported = 1;  // the growth failed silently
constexpr int kGrew = 2;         // the growth "succeeded" and every write went through
constexpr int kSetUp = 3;        // the file could not even be made

bool ToldDiskFull(const platform::RecordingPrompts& prompts, const std::string& path) {
    return prompts.shown().size() == 1 && prompts.shown()[0].text == "'" + path + "'\nDisk full";
}

// Grows each file kind far beyond the room there is and writes into the new part.
int GrowCl3(const std::string& path) {
    platform::RecordingPrompts prompts;
    CPtCldFile file;
    if (!file.Create(path) || !file.WriteHeader())
        return kSetUp;
    const std::uint32_t count = 20000;  // 620 kB of records
    if (!file.GrowForBlock(count))
        return ToldDiskFull(prompts, path) ? kReported : kNotReported;
    PTCLD_POINT point;
    for (std::uint32_t i = 0; i < count; ++i)
        file.WritePoint(CL3_HEADER::kSize, i, point, 0);
    return kGrew;
}

int GrowIJ(const std::string& path) {
    platform::RecordingPrompts prompts;
    CPtCldIJFile file;
    if (!file.Create(path))
        return kSetUp;
    if (!file.InitIJHeader(400, 400))  // 640 kB of cells
        return ToldDiskFull(prompts, path) ? kReported : kNotReported;
    for (int r = 0; r < 400; ++r)
        file.SetCell(0, r, 399, 1, 0);
    return kGrew;
}

int GrowIX(const std::string& path) {
    platform::RecordingPrompts prompts;
    CPtCldIXFile file;
    if (!file.Create(path))
        return kSetUp;
    const std::int32_t n = 200000;  // 800 kB of point numbers
    if (!file.AppendEntry(n))
        return ToldDiskFull(prompts, path) ? kReported : kNotReported;
    for (std::int32_t i = 0; i < n; ++i)
        file.SetValue(0, i, i + 1);
    return kGrew;
}

struct Kind {
    const char* name;
    int (*grow)(const std::string& path);
};
const Kind kKinds[] = {{"a.cl3", GrowCl3}, {"a.ij", GrowIJ}, {"a.ix", GrowIX}};

TEST(PointCloudFullDisk, GrowthOnAFullFileSystemIsReportedNotASigbus) {
    platform::ScopedTempFolder dir("ptfull");
    const std::string mount = dir / "tiny";
    ASSERT_TRUE(platform::CreateDirectory(mount));
    for (const Kind& kind : kKinds) {
        const std::string path = mount + "/" + kind.name;
        const auto result =
            testsupport::RunOnTinyFileSystem(mount, 128 * 1024, [&] { return kind.grow(path); });
        if (!result.ran)
            GTEST_SKIP() << "no unprivileged mounts here";
        EXPECT_EQ(result.signal, 0) << kind.name << " died of signal " << result.signal;
        EXPECT_EQ(result.exit_code, kReported) << kind.name;
    }
}

TEST(PointCloudFullDisk, GrowthPastAFileSizeLimitIsReported) {
    platform::ScopedTempFolder dir("ptlimit");
    for (const Kind& kind : kKinds) {
        const std::string path = dir / kind.name;
        const auto result =
            testsupport::RunWithFileSizeLimit(128 * 1024, [&] { return kind.grow(path); });
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.signal, 0) << kind.name;
        EXPECT_EQ(result.exit_code, kReported) << kind.name;
        // The failed growth left the file as long as it was.
        platform::FileStatus st;
        ASSERT_TRUE(platform::File::GetStatus(path, st)) << kind.name;
        EXPECT_LT(st.size, 128u * 1024) << kind.name;
    }
}

TEST(PointCloudLimits, InitIJHeaderRefusesTheSidesOpenRefuses) {
    platform::ScopedTempFolder dir("ptij");
    CPtCldIJFile file;
    ASSERT_TRUE(file.Create(dir / "grid.ij"));
    const std::int32_t too_large = CPtCldIJFile::kMaxBlockSize + 1;
    const std::int32_t sides[][2] = {{too_large, 1}, {1, too_large}, {-1, 5}, {5, -1}};
    for (const auto& side : sides) {
        EXPECT_FALSE(file.InitIJHeader(side[0], side[1])) << side[0] << " x " << side[1];
        EXPECT_EQ(file.header().block_count, 0);
    }
    file.Close();
    platform::FileStatus st;
    ASSERT_TRUE(platform::File::GetStatus(dir / "grid.ij", st));
    EXPECT_EQ(st.size, PTCLD_IJ_HEADER::kSize);
    // A side within the limit is written and reopens.
    ASSERT_TRUE(file.Open(dir / "grid.ij"));
    ASSERT_TRUE(file.InitIJHeader(30, 20));
    file.Close();
    ASSERT_TRUE(file.Open(dir / "grid.ij"));
    EXPECT_EQ(file.header().block_size, 30);
}

TEST(PointCloudLimits, Cl3ColourFlagOtherThanZeroOrOneIsRefusedAtOpen) {
    platform::ScopedTempFolder dir("ptcolor");
    for (int flag : {0, 1, 2, 255}) {
        const std::string path = dir / ("c" + std::to_string(flag) + ".cl3");
        CPtCldFile file;
        ASSERT_TRUE(file.Create(path));
        CL3_HEADER header;
        header.color = static_cast<std::uint8_t>(flag);
        ASSERT_TRUE(file.WriteHeader(&header));
        file.Close();
        EXPECT_EQ(file.Open(path), flag <= 1) << flag;
        EXPECT_EQ(file.IsOpen(), flag <= 1) << flag;
        file.Close();
        std::string target = dir / ("t" + std::to_string(flag) + ".cl3");
        EXPECT_EQ(CPtCldFile::ConvertToColorRecords(path, target, true), flag <= 1) << flag;
    }
}

TEST(AlgFileReplacement, AFailedWriteKeepsTheOldAlignment) {
    platform::ScopedTempFolder dir("ptalg");
    const std::string path = dir / "cloud.alg";
    PTCLD_ALIGNMENT aligned;
    aligned.matrix[3] = 100.0;  // a translation of 100 in x
    aligned.matrix[7] = 200.0;
    std::vector<CPtCldBlock> blocks(2);
    ASSERT_TRUE(WriteAlgFile(path, aligned, blocks));
    const std::string old = testsupport::ReadFileBytes(path);

    // Many blocks make the new file larger than the limit allows.
    std::vector<CPtCldBlock> many(2000);
    const auto result = testsupport::RunWithFileSizeLimit(old.size() + 1000, [&] {
        platform::RecordingPrompts quiet;
        PTCLD_ALIGNMENT moved = aligned;
        moved.matrix[3] = 5.0;
        return WriteAlgFile(path, moved, many) ? 1 : 0;
    });
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0) << "the failed write reported success";
    EXPECT_EQ(testsupport::ReadFileBytes(path), old);
    PTCLD_ALIGNMENT back;
    ASSERT_TRUE(ReadAlgFile(path, back, blocks));
    EXPECT_EQ(back.matrix[3], 100.0);
    EXPECT_EQ(back.matrix[7], 200.0);
}

TEST(AlgFileReplacement, LinesComeFromTheReadBuffer) {
    platform::ScopedTempFolder dir("ptalgbuf");
    const std::string path = dir / "cloud.alg";
    PTCLD_ALIGNMENT record;
    ASSERT_TRUE(WriteAlgFile(path, record, std::vector<CPtCldBlock>(3)));
    CPtCldAlgFile file;
    ASSERT_TRUE(file.Open(path, platform::open_flags::kRead | platform::open_flags::kText));
    std::string line;
    ASSERT_TRUE(file.ReadBoundedLine(line));
    EXPECT_EQ(line, "CL3_ALG_0.1");
    // One read filled the buffer with the whole file, not 13 reads of one byte each.
    EXPECT_EQ(::lseek(file.Handle(), 0, SEEK_CUR), static_cast<off_t>(file.GetLength()));
    EXPECT_EQ(file.GetPosition(), 13u);
}

}  // namespace
