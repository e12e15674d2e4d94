// Archived 2D and 3D points: their bytes, objects restored by class name, distances.
#include "calib/core/serial_points.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

using namespace platform::open_flags;

// Calling Serialize directly writes the bare fields: a 4-byte number and three 8-byte doubles, 4 +
// 3 * 8 = 28 bytes, with no class name and no padding. The inner block destroys the archive and
// the file before the bytes are read back.
TEST(LensfitSerialPoints, Point3DStoresNumberAndCoordinatesLittleEndian) {
    platform::ScopedTempFolder dir("lfpts");
    {
        platform::File file(dir / "p.bin", kWrite | kCreate | kBinary);
        platform::Archive ar(file, platform::Archive::Mode::Store);
        CPoint3D p(-2, 1.0, -0.5, 1e300);
        p.Serialize(ar);
        ar.Close();
    }
    const std::string bytes = testsupport::ReadFileBytes(dir / "p.bin");
    ASSERT_EQ(bytes.size(), 28u);
    // -2 is 0xFFFFFFFE in two's complement, so the low byte FE comes first. The explicit lengths
    // here and below matter: built from the literal alone, a string would end at its first zero
    // byte.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(bytes.substr(4, 8), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));  // 1.0

    platform::File file(dir / "p.bin", kRead | kBinary);
    platform::Archive ar(file, platform::Archive::Mode::Load);
    CPoint3D back;
    back.Serialize(ar);
    EXPECT_EQ(back.number, -2);
    EXPECT_EQ(back.x, 1.0);
    EXPECT_EQ(back.y, -0.5);
    // 1e300 lies far beyond the range of float, so it survives only if the value is kept as a
    // double throughout.
    EXPECT_EQ(back.z, 1e300);
}

TEST(LensfitSerialPoints, ObjectsComeBackByClassName) {
    platform::ScopedTempFolder dir("lfpts");
    {
        platform::File file(dir / "o.bin", kWrite | kCreate | kBinary);
        platform::Archive ar(file, platform::Archive::Mode::Store);
        const CPoint3D p3(101, 0.25, 0.5, 0.0);
        const CPoint2D p2(7, 10.0, 20.0, 2, 0.9);
        ar.WriteObject(&p3);
        ar.WriteObject(&p2);
        ar.Close();
    }
    platform::File file(dir / "o.bin", kRead | kBinary);
    platform::Archive ar(file, platform::Archive::Mode::Load);
    // Reads follow the order of the writes, 3D then 2D, and the test owns each returned object
    // through its unique_ptr.
    std::unique_ptr<platform::Object> a(ar.ReadObject(&CPoint3D::kClassInfo));
    std::unique_ptr<platform::Object> b(ar.ReadObject(&CPoint2D::kClassInfo));
    auto* p3 = dynamic_cast<CPoint3D*>(a.get());
    auto* p2 = dynamic_cast<CPoint2D*>(b.get());
    ASSERT_NE(p3, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p3->number, 101);
    EXPECT_EQ(p3->y, 0.5);
    // The 2D point keeps nothing in the archive: it comes back default.
    EXPECT_EQ(p2->number, 0);
    EXPECT_EQ(p2->x, 0.0);
}

TEST(LensfitSerialPoints, Point2DDistance) {
    const CPoint2D p(1, 3.0, 4.0, 0, 0.0);
    // sqrt(3 * 3 + 4 * 4) = 5.
    EXPECT_DOUBLE_EQ(p.Distance(0.0, 0.0), 5.0);
    CPoint2D copy;
    copy = p;
    EXPECT_EQ(copy.number, 1);
    EXPECT_EQ(copy.Distance(3.0, 4.0), 0.0);
}

}  // namespace
}  // namespace lensfit
