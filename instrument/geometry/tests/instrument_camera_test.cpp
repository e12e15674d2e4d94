// The instrument camera's record and its orientation file: defaults, trailing blanks and sizes,
// the same reading under a comma-decimal locale, the header check, long lines and failures that
// keep the record.
#include "instrument/geometry/instrument_camera.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstring>
#include <string>

#include "core/geometry/angles.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Each Write goes to the same orient.txt, so a test must finish reading one file before it writes
// the next. The recorder lives as long as the test and keeps the messages for counting.
class OrientFile : public ::testing::Test {
protected:
    std::string Write(const std::string& text) {
        const std::string path = dir_.File("orient.txt");
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    testsupport::TempDir dir_;
    platform::RecordingPrompts prompts_;
};

// One file that exercises several rules at once: two blanks after the tag, carriage returns, sizes
// with fractions, and a line after the tenth value that must not be read.
const char kFull[] =
    "RTS3KI_ORIENT_FILEVER1.0  \r\n640.9\r\n512\r\n1280\r\n1024.99\r\n1.5\r\n-2.25\r\n30\r\n"
    "90\r\n0\r\n-90\r\nfurther lines are ignored\r\n";

// The values are compared exactly because the constructor stores the same literals without any
// arithmetic.
TEST(InstrumentCamera, Defaults) {
    const CInstrumentCamera c;
    EXPECT_EQ(c.width1, 320);
    EXPECT_EQ(c.height2, 240);
    EXPECT_EQ(c.camera.focalLength, 8.0);
    EXPECT_EQ(c.camera.principalPoint.x, 1.792);
    EXPECT_EQ(c.camera.principalPoint.y, 1.344);
    EXPECT_EQ(c.camera.resolution.y, 0.0056);
    EXPECT_EQ(c.camera.distortion.GetType(), 0);
    EXPECT_FALSE(c.offset.IsNonZero());
}

// The tag matches only after trimming. Sizes are cut and not rounded, so 1024.99 gives 1024 and
// not 1025.
TEST_F(OrientFile, ReadsTrailingBlanksAndTruncatesSizes) {
    CInstrumentCamera c;
    ASSERT_EQ(c.ReadOrientFile(Write(kFull), 1), 1);
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_EQ(c.width1, 640);
    EXPECT_EQ(c.height1, 512);
    EXPECT_EQ(c.width2, 1280);
    EXPECT_EQ(c.height2, 1024);
    EXPECT_EQ(c.offset.x, 1.5);
    EXPECT_EQ(c.offset.y, -2.25);
    EXPECT_EQ(c.offset.z, 30);
    // The angles pass through a multiplication and get a few units of tolerance; 1.5 and -2.25 are
    // exact in binary and are compared exactly.
    EXPECT_DOUBLE_EQ(c.rotation.omega, kPi / 2);
    EXPECT_EQ(c.rotation.phi, 0);
    EXPECT_DOUBLE_EQ(c.rotation.kappa, -kPi / 2);
}

TEST_F(OrientFile, SameUnderACommaDecimalLocale) {
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    // uselocale changes the locale of this thread only.
    const locale_t previous = uselocale(comma);
    CInstrumentCamera c;
    const int r = c.ReadOrientFile(Write(kFull), 1);
    // The old locale is restored before it is freed and before the first ASSERT, which would leave
    // the function early and keep the comma locale in force.
    uselocale(previous);
    freelocale(comma);
    ASSERT_EQ(r, 1);
    // A reader that followed the locale would stop at the point and store -2.
    EXPECT_EQ(c.offset.y, -2.25);
}

TEST_F(OrientFile, HeaderCheck) {
    // Only the tag is exchanged; the rest of kFull stays valid, so the tag alone decides the
    // result.
    const std::string path =
        Write(std::string("RTS3KI_ORIENT_FILEVER2.0") +
              std::string(kFull).substr(std::strlen("RTS3KI_ORIENT_FILEVER1.0")));
    // The same object is read twice: the refused read must leave the default 320, and the
    // unchecked read then stores 640.
    CInstrumentCamera c;
    EXPECT_EQ(c.ReadOrientFile(path, 1), 0);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, path + "\nInvalid File");
    EXPECT_EQ(c.width1, 320);
    // Unchecked, the first line is not a value and anything goes there.
    EXPECT_EQ(c.ReadOrientFile(path, 0), 1);
    EXPECT_EQ(c.width1, 640);
}

TEST_F(OrientFile, FailuresKeepTheRecord) {
    // Each text fails at a different place: too few lines, no lines, a blank line, a word, a size
    // beyond int, and an undefined value. 1e40 is a valid double and is stopped by PixelCount,
    // while nan parses and is stopped by the test for finite values.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        // Only six lines: both sizes and offset x would have been stored.
        {"RTS3KI_ORIENT_FILEVER1.0\n640\n512\n640\n512\n7.5\n", "\nFile Read Error"},
        {"", "\nFile Read Error"},
        {"RTS3KI_ORIENT_FILEVER1.0\n640\n\n640\n512\n1\n2\n3\n4\n5\n6\n", "\nFile Read Error"},
        {"RTS3KI_ORIENT_FILEVER1.0\n640\nwide\n640\n512\n1\n2\n3\n4\n5\n6\n", "\nFile Read Error"},
        {"RTS3KI_ORIENT_FILEVER1.0\n1e40\n512\n640\n512\n1\n2\n3\n4\n5\n6\n", "\nFile Read Error"},
        {"RTS3KI_ORIENT_FILEVER1.0\n640\n512\n640\n512\nnan\n2\n3\n4\n5\n6\n", "\nFile Read Error"},
    };
    for (const Case& k : cases) {
        // Clearing for each case lets the count below prove that one failure shows exactly one
        // message.
        prompts_.Clear();
        CInstrumentCamera c;
        const std::string path = Write(k.text);
        EXPECT_EQ(c.ReadOrientFile(path, 1), 0) << k.text;
        ASSERT_EQ(prompts_.shown().size(), 1u) << k.text;
        EXPECT_EQ(prompts_.shown()[0].text, path + k.message);
        EXPECT_EQ(c.width1, 320) << k.text;
        // In the first case 512 and 7.5 were read before the file ended, so the defaults here show
        // that they went only into the copy.
        EXPECT_EQ(c.height1, 240);
        EXPECT_EQ(c.offset.x, 0);
    }
    prompts_.Clear();
    CInstrumentCamera c;
    // A missing file fails on opening, before any line is read, and has its own message.
    EXPECT_EQ(c.ReadOrientFile(dir_.File("missing.txt"), 1), 0);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, dir_.File("missing.txt") + "\nFile Open Error");
}

// The number stands at the end of the line, so a line that was cut instead of refused would lose
// digits. 513 blanks and "640" make 516 bytes; 511 blanks and "1000" make 515. The nine lines
// after it are valid, so only the length can cause the failure.
TEST_F(OrientFile, LongLineIsRefused) {
    CInstrumentCamera c;
    const std::string path = Write("RTS3KI_ORIENT_FILEVER1.0\n" + std::string(513, ' ') +
                                   "640\n1\n1\n1\n1\n1\n1\n1\n1\n1\n");
    EXPECT_EQ(c.ReadOrientFile(path, 1), 0);
    EXPECT_EQ(c.width1, 320);
    // 516 bytes do not fit the buffer with its terminator; 515 do.
    const std::string fits = Write("RTS3KI_ORIENT_FILEVER1.0\n" + std::string(511, ' ') +
                                   "1000\n1\n1\n1\n1\n1\n1\n1\n1\n1\n");
    EXPECT_EQ(c.ReadOrientFile(fits, 1), 1);
    EXPECT_EQ(c.width1, 1000);
}

// ReadOrientFile relies on this copying in both directions, once to start its working copy and
// once to store it. Here b starts with the defaults, so each value checked from the file must have
// come across with the assignment.
TEST_F(OrientFile, CopyIsMemberWise) {
    CInstrumentCamera a;
    ASSERT_EQ(a.ReadOrientFile(Write(kFull), 1), 1);
    CInstrumentCamera b;
    b = a;
    EXPECT_EQ(b.width2, 1280);
    EXPECT_EQ(b.offset.y, -2.25);
    EXPECT_EQ(b.rotation.kappa, a.rotation.kappa);
    EXPECT_TRUE(b.camera.IsEqual(a.camera));
}

}  // namespace
