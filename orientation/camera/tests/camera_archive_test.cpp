// The camera, point, parameter and image records in the archive encoding, against bytes built by
// hand so the member order is pinned; classes are created by name.
#include "orientation/camera/camera_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

using testsupport::ReadFileBytes;

// Bytes in the archive's encoding, built by hand so the tests pin the member order.
struct Bytes {
    std::string data;
    // The value's bytes go in unchanged in the machine's byte order, a double as 8 bytes. Like the
    // other appenders it returns the struct, so an expected record reads as one chain in archive
    // order.
    Bytes& D(double v) { return Raw(&v, 8); }
    Bytes& I(int32_t v) { return Raw(&v, 4); }
    // Element counts of lists take 2 bytes, not the 4 of an int32_t member.
    Bytes& Count(uint16_t v) { return Raw(&v, 2); }
    // A string is one length byte followed by its characters without a terminator: "F1" gives 02
    // 46 31. The length must fit that single byte, which the short names here do.
    Bytes& S(const std::string& s) {
        data += static_cast<char>(s.size());
        data += s;
        return *this;
    }
    Bytes& Raw(const void* p, size_t n) {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
};

class CameraArchiveTest : public ::testing::Test {
protected:
    // Serialises the object alone and gives the archive's bytes.
    std::string Store(platform::Object& object) {
        const std::string path = dir_ / "store.bin";
        {
            // The inner block destroys the archive and then the file before the bytes are read
            // back, so nothing is left in a buffer or held open.
            platform::File file(path, platform::open_flags::kWrite | platform::open_flags::kCreate);
            platform::Archive ar(file, platform::Archive::Mode::Store);
            object.Serialize(ar);
            ar.Close();
        }
        return ReadFileBytes(path);
    }
    void Load(const std::string& bytes, platform::Object& object) {
        const std::string path = dir_ / "load.bin";
        testsupport::WriteFileBytes(path, bytes);
        platform::File file(path, platform::open_flags::kRead);
        platform::Archive ar(file, platform::Archive::Mode::Load);
        // The object reads its members directly, with no class record before them, which matches
        // what Store writes.
        object.Serialize(ar);
    }

    platform::ScopedTempFolder dir_{"arc"};
};

// Type 2 uses four coefficients, so the remaining six stay 0. The two marks and two strings let
// the tests check list order as well as list length.
CCamera ArchivedCamera() {
    CCamera c;
    c.name = "nikon";
    c.focalLength = 24.5;
    c.principalPoint.Set(0.125, -0.25, 0.0);
    c.resolution.Set(0.006, 0.0065, 0.0);
    c.distortion.SetType(2);
    c.distortion.coef = {1e-4, -2e-7, 3e-6, -4e-6, 0, 0, 0, 0, 0, 0};
    c.fiducialMarks = {CXYZ("F1", -50.0, 50.0, 0.0), CXYZ("F2", 50.0, -50.0, 0.0)};
    c.fiducialFlag = 1;
    c.strings = {"IMG_0001", "IMG_0002"};
    return c;
}

TEST_F(CameraArchiveTest, CameraStoresInItsArchiveOrder) {
    CCamera cam = ArchivedCamera();
    // One mark and one string keep the expected byte chain short while still covering the count in
    // front of each list.
    cam.fiducialMarks.resize(1);
    cam.strings.resize(1);
    CCamera0 form;
    form.SetFromCamera(cam);
    Bytes want;
    // The resolution pair comes before the focal length and principal point, and each list is
    // preceded by its count. Of the camera's ten coefficient slots only the four that type 2 uses
    // are stored, hence Count(4).
    want.S("nikon.cmr").D(0.006).D(0.0065).I(1).Count(1).S("IMG_0001.swc");
    want.D(24.5).D(0.125).D(-0.25).D(0.0).D(0.0).I(2);
    want.Count(4).D(1e-4).D(-2e-7).D(3e-6).D(-4e-6);
    want.Count(1).S("F1").D(-50.0).D(50.0).D(0.0).D(0.0).D(0.0).D(0.0).I(1).I(0);
    EXPECT_EQ(Store(form), want.data);

    CCamera0 loaded;
    // Loading starts from the handmade bytes, not from Store's output, so a swap made alike in
    // both directions could not cancel out.
    Load(want.data, loaded);
    EXPECT_EQ(loaded.name, "nikon.cmr");
    EXPECT_EQ(loaded.imageFiles, std::vector<std::string>{"IMG_0001.swc"});
    EXPECT_EQ(loaded.inner.coefficients.size(), 4u);
    ASSERT_EQ(loaded.fiducialMarks.size(), 1u);
    EXPECT_EQ(loaded.fiducialMarks[0].name, "F1");
}

TEST_F(CameraArchiveTest, CameraComesBackFromItsArchiveForm) {
    // The archive form appends ".cmr" without looking for an existing extension, and the way back
    // removes just one. So "nikon.cmr" is stored as "nikon.cmr.cmr" and returns as "nikon.cmr";
    // stripping repeatedly would turn it into "nikon".
    const struct {
        const char* label;
        const char* name;
        const char* storedName;
        const char* restoredName;
    } cases[] = {
        {"plain name", "nikon", "nikon.cmr", "nikon"},
        {"name with the extension", "nikon.cmr", "nikon.cmr.cmr", "nikon.cmr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CCamera cam = ArchivedCamera();
        cam.name = c.name;
        CCamera0 form;
        form.SetFromCamera(cam);
        EXPECT_EQ(form.name, c.storedName);
        EXPECT_EQ(form.imageFiles, (std::vector<std::string>{"IMG_0001.swc", "IMG_0002.swc"}));
        CCamera0 loaded;
        Load(Store(form), loaded);
        CCamera back;
        loaded.ApplyToCamera(back);
        // IsEqual covers the interior orientation only, so the name, strings, flag and marks need
        // their own checks below.
        EXPECT_TRUE(back.IsEqual(cam));
        EXPECT_EQ(back.name, c.restoredName);
        EXPECT_EQ(back.strings, cam.strings);
        EXPECT_EQ(back.fiducialFlag, 1);
        EXPECT_EQ(back.distortion.GetCoefCount(), 4);
        ASSERT_EQ(back.fiducialMarks.size(), 2u);
        EXPECT_EQ(back.fiducialMarks[1].name, "F2");
        EXPECT_EQ(back.fiducialMarks[1].y, -50.0);
    }
}

// The archive form holds a list of free length, the camera a fixed array of ten. Values 1 to 12 go
// in, all twelve survive the archive, and ApplyToCamera passes on 1 to 10 and drops 11 and 12.
TEST_F(CameraArchiveTest, AtMostTenCoefficientsReachTheCamera) {
    CCamera0 form;
    form.inner.distortionModel = 4;
    for (int i = 0; i < 12; ++i)
        form.inner.coefficients.push_back(i + 1.0);
    CCamera0 loaded;
    Load(Store(form), loaded);
    EXPECT_EQ(loaded.inner.coefficients.size(), 12u);
    CCamera cam;
    loaded.ApplyToCamera(cam);
    EXPECT_EQ(cam.distortion.GetType(), 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cam.distortion.coef[i], i + 1.0);
}

TEST_F(CameraArchiveTest, PointAndParameterRecordsKeepTheirArchivedMembers) {
    // Each member gets a different value, so two members exchanged in the archive order show up as
    // a difference in the bytes.
    C3DPointInfo p;
    p.name = "P1";
    p.x = 1;
    p.y = 2;
    p.d1 = 3;
    p.d2 = 4;
    p.d3 = 5;
    p.d4 = 6;
    p.e1 = 7;
    p.e2 = 8;
    p.e3 = 9;
    p.e4 = 10;
    p.i1 = 11;
    p.i2 = 12;
    p.i3 = 13;
    Bytes want;
    // The archive order is not the order of the names: after x and y come e1, d3, d4, e3, d1, d2,
    // e2, then i1 and i2, and e4 last. i3 has no place in it.
    want.S("P1").D(1).D(2).D(7).D(5).D(6).D(9).D(3).D(4).D(8).I(11).I(12).D(10);
    EXPECT_EQ(Store(p), want.data);
    C3DPointInfo q;
    Load(want.data, q);
    EXPECT_EQ(q.name, "P1");
    EXPECT_EQ(q.e4, 10.0);
    EXPECT_EQ(q.d2, 4.0);
    EXPECT_EQ(q.i2, 12);
    // i3 was 13 in the stored object; as it is not archived, the fresh object keeps 0.
    EXPECT_EQ(q.i3, 0);

    CExtPara e;
    for (int i = 0; i < 6; ++i) {
        e.a[i] = i + 1;
        e.b[i] = 100 + i;
    }
    for (int i = 0; i < 9; ++i)
        e.m[i] = 10 + i;
    // 15 doubles are the six of a and the nine of m. The six of b are left out, which is why they
    // are filled with 100 and up before storing and must read as 0 afterwards.
    EXPECT_EQ(Store(e).size(), 15u * 8);
    CExtPara f;
    Load(Store(e), f);
    EXPECT_EQ(f.a, e.a);
    EXPECT_EQ(f.m, e.m);
    for (double b : f.b)
        EXPECT_EQ(b, 0.0);

    C3DPoint xyz;
    xyz.x = 1.5;
    xyz.y = 2.5;
    xyz.z = 3.5;
    EXPECT_EQ(Store(xyz), Bytes().D(1.5).D(2.5).D(3.5).data);
}

TEST_F(CameraArchiveTest, ImageRecordArchivesNameXyPointsAndExterior) {
    // secondName and flag get values unlike those of a new record, so the checks below can tell
    // that neither travels through the archive: the flag comes back as 1, not 5.
    CImage0 img;
    img.imageName = "IMG_0001";
    img.secondName = "not archived";
    img.flag = 5;
    C2DPointInfo p;
    p.name = "101";
    p.x = 10.5;
    p.y = 20.5;
    img.points = {p};
    img.exterior.a[0] = 1.0;
    img.exterior.m[8] = 1.0;
    CImage0 back;
    Load(Store(img), back);
    EXPECT_EQ(back.imageName, "IMG_0001");
    EXPECT_EQ(back.secondName, "");
    EXPECT_EQ(back.flag, 1);
    ASSERT_EQ(back.points.size(), 1u);
    EXPECT_EQ(back.points[0].x, 10.5);
    EXPECT_EQ(back.exterior.a[0], 1.0);
    EXPECT_EQ(back.exterior.m[8], 1.0);
}

TEST_F(CameraArchiveTest, ClassesAreCreatedByName) {
    for (const char* name : {"C2DPoint", "C3DPoint", "C2DPointInfo", "C3DPointInfo", "CExtPara",
                             "CInnPara", "CCamera0", "CImage0"}) {
        const platform::ClassInfo* cls = platform::FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->schema, 0u) << name;
        // create() hands over a new object, which the unique_ptr deletes at the end of each round.
        std::unique_ptr<platform::Object> object(cls->create());
        EXPECT_STREQ(object->GetRuntimeClass()->name, name);
    }
    EXPECT_TRUE(C3DPointInfo::kClassInfo.IsDerivedFrom(&C2DPoint::kClassInfo));

    // Written as an object with its class record, read back through the registry.
    CCamera0 form;
    form.SetFromCamera(ArchivedCamera());
    const std::string path = dir_ / "object.bin";
    {
        platform::File file(path, platform::open_flags::kWrite | platform::open_flags::kCreate);
        platform::Archive ar(file, platform::Archive::Mode::Store);
        // Writing through a pointer puts the class record in front of the members, unlike the
        // direct Serialize call in Store.
        ar << &form;
        ar.Close();
    }
    platform::File file(path, platform::open_flags::kRead);
    platform::Archive ar(file, platform::Archive::Mode::Load);
    CCamera0* loaded = nullptr;
    ar >> loaded;
    // Reading through a pointer creates the object, and the caller owns it. Ownership is taken
    // before the assertion, so a failing check cannot leak it.
    std::unique_ptr<CCamera0> owner(loaded);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "nikon.cmr");
}

}  // namespace
