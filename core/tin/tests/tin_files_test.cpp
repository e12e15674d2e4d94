// The TIN file layouts against an encoder written from their description: every version read,
// the current one written byte for byte, damaged files refused whole, TIN lists confined beside
// the list, and writers that never lose the old file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "core/tin/tests/tin_checks.h"
#include "core/tin/tin.h"
#include "core/tin/tin_files.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "workspace/paths.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// ---- An encoder of the layouts written from their description, independent of the code.

std::string I32(int32_t v) {
    // The bytes are copied in the machine's own order, so the expected files match the code's
    // output only while the code stores numbers the same way.
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string F64(double v) {
    return std::string(reinterpret_cast<const char*>(&v), 8);
}
std::string F32(float v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
// A fixed-size text field: at most size - 1 characters, then zeros to the full size, so a
// terminating zero is guaranteed. A 300-character layer in a 256-byte field keeps 255 characters
// and one zero.
std::string Field(const std::string& s, size_t size) {
    std::string f = s.substr(0, size - 1);
    f.resize(size, '\0');
    return f;
}
// Comes to 36 bytes: the tag fills 0 to 31 and the count starts at offset 32, the offset the
// damage test patches.
std::string Header(const std::string& tag, int count) {
    return Field(tag, 32) + I32(count);
}

// Plain test data from which both the expected bytes (Record) and the in-memory TIN (MakeTin) are
// built, so neither is derived from the other.
struct Shape {
    std::vector<CXYZTin> points;
    // Three corner indices into points, then three neighbour indices into triangles, where -1
    // means no neighbour on that side. This is also the order in the file.
    std::vector<std::array<int, 6>> triangles;
    std::vector<int> border;
};

// Two triangles over the square (0,0)-(2,2), split along (2,0)-(0,2).
Shape SquareShape(double z0 = 1.0) {
    Shape s;
    const double xy[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int i = 0; i < 4; ++i) {
        // Heights rise with the index, so the last point is the highest; ExpectShape relies on
        // that for its extent check.
        CXYZTin p(xy[i][0], xy[i][1], z0 + i);
        // Steps of 1/4 and 1/8 are exact in a float, so the texture coordinates can be compared
        // with plain equality after a round trip.
        p.u = 0.25f * static_cast<float>(i);
        p.v = 1.0f - 0.125f * static_cast<float>(i);
        s.points.push_back(p);
    }
    s.triangles = {{0, 1, 3, -1, -1, 1}, {1, 2, 3, 0, -1, -1}};
    s.border = {0, 1, 2, 3};
    return s;
}

// The part shared by versions 0 to 3: points, triangles and border, each led by its own count.
// Texture coordinates are left out here because only versions 2 and 3 store them, in a section of
// their own.
std::string Sections(const Shape& s) {
    std::string out = I32(static_cast<int>(s.points.size()));
    for (const auto& p : s.points)
        out += F64(p.x) + F64(p.y) + F64(p.z);
    out += I32(static_cast<int>(s.triangles.size()));
    for (const auto& t : s.triangles)
        for (int v : t)
            out += I32(v);
    out += I32(static_cast<int>(s.border.size()));
    for (int b : s.border)
        out += I32(b);
    return out;
}

// Repeats the point count before the coordinates, so a file can hold a texture count that
// disagrees with its points; the damage test makes use of that.
std::string Texture(const Shape& s) {
    std::string out = I32(static_cast<int>(s.points.size()));
    for (const auto& p : s.points)
        out += F32(p.u) + F32(p.v);
    return out;
}

// One TIN as the given version stores it. Arguments a version has no room for are ignored: version
// 0 drops layer and name, versions 1 and 2 drop the name. The caller puts Header in front for
// version 1 and up; version 0 has no header.
std::string Record(int version, const Shape& s, const std::string& layer, const std::string& name) {
    switch (version) {
        case 0:
            return Sections(s) + std::string(24, '\0');
        case 1:
            return Field(layer, 256) + I32(7) + Sections(s) + std::string(24, '\0');
        case 2:
            return Field(layer, 256) + Sections(s) + Texture(s);
        default:
            return Field(layer, 256) + Field(name, 256) + Sections(s) + Texture(s);
    }
}

// Fills in only what the layouts store. List tags and history slots keep their defaults, and tests
// that need them set them afterwards.
std::unique_ptr<CTin> MakeTin(const Shape& s, const std::string& layer, const std::string& name) {
    auto tin = std::make_unique<CTin>();
    tin->layer = layer;
    tin->name = name;
    for (const auto& p : s.points)
        tin->points.Add(p);
    for (const auto& t : s.triangles) {
        CTriInfo tri;
        for (int k = 0; k < 3; ++k) {
            tri.corner[k] = t[k];
            tri.neighbour[k] = t[3 + k];
        }
        tin->triangles.Add(tri);
    }
    tin->border = s.border;
    return tin;
}

// Compares a loaded TIN with its source shape; texture is false for versions that store no
// coordinates, which must then read as zero. The ASSERT lines leave only this helper, so the
// calling test carries on after a size mismatch.
void ExpectShape(const CTin& tin, const Shape& s, bool texture) {
    ASSERT_EQ(tin.points.GetSize(), static_cast<int>(s.points.size()));
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        EXPECT_EQ(tin.points[i].x, s.points[i].x);
        EXPECT_EQ(tin.points[i].y, s.points[i].y);
        EXPECT_EQ(tin.points[i].z, s.points[i].z);
        EXPECT_EQ(tin.points[i].u, texture ? s.points[i].u : 0.0f);
        EXPECT_EQ(tin.points[i].v, texture ? s.points[i].v : 0.0f);
    }
    ASSERT_EQ(tin.triangles.GetSize(), static_cast<int>(s.triangles.size()));
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tin.triangles[t].corner[k], s.triangles[t][k]);
            EXPECT_EQ(tin.triangles[t].neighbour[k], s.triangles[t][3 + k]);
        }
        // Neither mark nor shown is in the file, so these are the values a freshly read triangle
        // must start with.
        EXPECT_EQ(tin.triangles[t].mark, 0);
        EXPECT_EQ(tin.triangles[t].shown, 1);
    }
    // The border is compared as a whole, so both its length and its order count.
    EXPECT_EQ(tin.border, s.border);
    // Extent and height list follow every read.
    EXPECT_EQ(tin.extentMax.z, s.points.back().z);
    // One height entry per triangle, so the list has to be rebuilt from the triangles that were
    // read.
    EXPECT_EQ(tin.heightList.size(), s.triangles.size());
}

// The writers take raw pointers. These own nothing and are valid only while the array still holds
// the same TINs.
std::vector<CTin*> Pointers(const CTinArray& tins) {
    std::vector<CTin*> out;
    for (const auto& t : tins)
        out.push_back(t.get());
    return out;
}

// GoogleTest builds a new fixture for each test, so folder and recorded prompts start fresh and
// tests may reuse file names.
class TinFiles : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir{"tinfiles"};
    platform::RecordingPrompts prompts;
};

// A history at its first entry with the given path, document path and state.
CHistoryUndo MakeHistory(const std::string& current, const std::string& document, int state) {
    CHistoryUndo h;
    // An empty document path leaves that entry unset, which differs from setting it to an empty
    // string.
    if (!document.empty())
        h.SetDocumentPathEntry(document);
    h.SetCurrentEntry(current);
    h.SetState(state);
    return h;
}

}  // namespace

// Kind 2 is a list and kind 1 a TIN file. Anything of at least 32 bytes without a known tag counts
// as version 0, which has no header, so its count is reported as -1.
TEST_F(TinFiles, ProbeTellsTheLayoutsApart) {
    struct Case {
        std::string bytes;
        bool ok;
        int kind, version, count;
    };
    const std::string filler(40, 'x');
    const Case cases[] = {
        {Header("TINLIST_1.00", 3) + "\n", true, 2, 1, 3},
        {Header("TIN_1.00", 2), true, 1, 1, 2},
        {Header("TIN_2.00", 5), true, 1, 2, 5},
        {Header("TIN_3.00", 1), true, 1, 3, 1},
        {Header("TIN_4.00", 0), true, 1, 4, 0},
        {filler, true, 1, 0, -1},
        {Field("TIN_3.00x", 32) + I32(1), true, 1, 0, -1},  // not the tag as a whole string
        {std::string(31, 'x'), false, -1, -1, -1},
        {Field("TIN_3.00", 32) + "ab", false, 1, 3, -1},  // tag without its count
    };
    for (const Case& c : cases) {
        const std::string path = dir / "probe.bin";
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        int kind, version, count;
        EXPECT_EQ(ProbeTinFile(path, kind, version, count), c.ok) << c.bytes.substr(0, 12);
        // The out values are compared only after a successful probe; for the failing rows the
        // result alone is checked.
        if (c.ok) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(version, c.version);
            EXPECT_EQ(count, c.count);
        }
    }
    int kind, version, count;
    EXPECT_FALSE(ProbeTinFile(dir / "missing.bin", kind, version, count));
    // A file that cannot be opened still sets kind, so a caller never sees an uninitialised value
    // there.
    EXPECT_EQ(kind, -1);
}

TEST_F(TinFiles, EveryVersionIsRead) {
    const Shape a = SquareShape(1.0), b = SquareShape(10.0);
    // Version 0 is a bare record holding one TIN. The others get two, with different heights,
    // layers and names, so that a reader which mixes up or repeats records is noticed.
    for (int version = 0; version <= 3; ++version) {
        std::string bytes;
        if (version == 0)
            bytes = Record(0, a, "", "");
        else
            bytes = Header("TIN_" + std::to_string(version) + ".00", 2) +
                    Record(version, a, "ground", "first") + Record(version, b, "roof", "second");
        const std::string path = dir / ("v" + std::to_string(version) + ".tin");
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        CTinArray tins;
        tins.push_back(std::make_unique<CTin>());  // kept: readers append
        tins.front()->name = "before";
        ASSERT_TRUE(LoadTinFile(path, tins, nullptr, nullptr)) << "version " << version;
        // The TIN put in beforehand plus one for version 0, or plus two for the rest.
        ASSERT_EQ(tins.size(), version == 0 ? 2u : 3u);
        EXPECT_EQ(tins[0]->name, "before");
        const bool texture = version >= 2;
        ExpectShape(*tins[1], a, texture);
        switch (version) {
            case 0:
                // Version 0 stores neither text, so the reader supplies layer "0" and leaves the
                // name empty.
                EXPECT_EQ(tins[1]->layer, "0");
                EXPECT_EQ(tins[1]->name, "");
                break;
            case 1:
            case 2:
                // Versions 1 and 2 store a layer but no name, and the reader uses the layer for
                // both. The name "first" passed to Record never reached the file.
                EXPECT_EQ(tins[1]->layer, "ground");
                EXPECT_EQ(tins[1]->name, "ground");
                break;
            default:
                EXPECT_EQ(tins[1]->layer, "ground");
                EXPECT_EQ(tins[1]->name, "first");
        }
        if (version > 0) {
            ExpectShape(*tins[2], b, texture);
            EXPECT_EQ(tins[2]->layer, "roof");
        }
    }
    // Checked once after the loop: successful loads of the four versions must not show a prompt.
    EXPECT_TRUE(prompts.shown().empty());

    // "TIN_4.00" is known and loads nothing.
    ASSERT_TRUE(WriteFileBytes(dir / "v4.tin", Header("TIN_4.00", 1) + Record(3, a, "l", "n")));
    CTinArray tins;
    // Success with an empty result, even though the header announces one TIN and a record follows
    // it.
    EXPECT_TRUE(LoadTinFile(dir / "v4.tin", tins, nullptr, nullptr));
    EXPECT_TRUE(tins.empty());
}

TEST_F(TinFiles, CurrentVersionIsWrittenAsLaidOutAndReadBackByteForByte) {
    const Shape a = SquareShape(1.0), b = SquareShape(5.0);
    CTinArray tins;
    tins.push_back(MakeTin(a, "ground", "first"));
    tins.push_back(MakeTin(b, std::string(300, 'L'), "second"));  // cut to 255
    const std::string path = dir / "model.t1$";
    ASSERT_TRUE(WriteTinFile(path, Pointers(tins), 3));
    const std::string expected = Header("TIN_3.00", 2) + Record(3, a, "ground", "first") +
                                 Record(3, b, std::string(300, 'L'), "second");
    const std::string written = ReadFileBytes(path);
    EXPECT_EQ(written, expected);
    // Spelled out per TIN: 528 is two 256-byte texts plus four 4-byte counts, a point takes 24
    // bytes and 8 for texture, a triangle 24, a border index 4. That makes 528 + 128 + 48 + 16 =
    // 720, and 36 + 2 * 720 = 1476 for the file.
    EXPECT_EQ(written.size(), 36 + 2 * (528 + 32 * 4 + 24 * 2 + 4 * 4));
    EXPECT_EQ(tins[0]->GetV3RecordSize(), 528u + 32 * 4 + 24 * 2 + 4 * 4);

    CTinArray back;
    ASSERT_TRUE(LoadTinFile(path, back, nullptr, nullptr));
    ASSERT_EQ(back.size(), 2u);
    ExpectShape(*back[0], a, true);
    EXPECT_EQ(back[1]->layer, std::string(255, 'L'));
    // Writing what was read must give the same bytes, which shows that reading loses nothing the
    // layout stores. The layer cut to 255 characters is stable on the second pass.
    const std::string again = dir / "again.t1$";
    ASSERT_TRUE(WriteTinFile(again, Pointers(back), 3));
    EXPECT_EQ(ReadFileBytes(again), written);
}

TEST_F(TinFiles, OlderVersionsRoundTrip) {
    const Shape a = SquareShape(2.0), b = SquareShape(3.0);
    for (int version = 0; version <= 2; ++version) {
        CTinArray tins;
        tins.push_back(MakeTin(a, "ground", "first"));
        tins.push_back(MakeTin(b, "roof", "second"));
        const std::string path = dir / ("old" + std::to_string(version) + ".tin");
        // The 1 after the pointers asks for a single TIN file, the same number the probe reports
        // as kind; 2 would write a list.
        ASSERT_TRUE(SaveTinFiles(path, Pointers(tins), 1, nullptr, version, 1));
        std::string expected;
        if (version == 0)  // only the last TIN
            expected = Record(0, b, "", "");
        else
            expected = Header("TIN_" + std::to_string(version) + ".00", 2) +
                       Record(version, a, "ground", "") + Record(version, b, "roof", "");
        EXPECT_EQ(ReadFileBytes(path), expected) << "version " << version;
        // The save itself changes the names of the TINs in memory, so a caller that saves as
        // version 1 sees its own objects renamed.
        if (version == 1) {  // version-1 TINs are named by their layer
            EXPECT_EQ(tins[0]->name, "ground");
            EXPECT_EQ(tins[1]->name, "roof");
        }
        CTinArray back;
        ASSERT_TRUE(LoadTinFile(path, back, nullptr, nullptr));
        ASSERT_EQ(back.size(), version == 0 ? 1u : 2u);
        // The last TIN is b in each case: the only one in version 0, the second in versions 1 and
        // 2. Of these versions only 2 brings texture coordinates back.
        ExpectShape(*back.back(), b, version == 2);
    }
    CTinArray tins;
    // Version 0 stores the last TIN, so an empty list gives it nothing to write and is refused.
    EXPECT_FALSE(WriteTinFile(dir / "x.tin", Pointers(tins), 0));
    tins.push_back(MakeTin(a, "l", "n"));
    EXPECT_FALSE(WriteTinFile(dir / "x.tin", Pointers(tins), 4));
    // Version 3 is valid, but 3 is not a kind of file to save. The three refusals here leave a
    // single prompt in total.
    EXPECT_FALSE(SaveTinFiles(dir / "x.tin", Pointers(tins), 3, nullptr, 3, 1));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "'" + (dir / "x.tin") + "'\nFailed to save file.");
}

TEST_F(TinFiles, Version3DropsInvalidTrianglesAndRelinksTheRest) {
    // A fan of four triangles around the centre of a square; triangle 1 names a point
    // past the points, triangle 3 a neighbour past the triangles.
    Shape s;
    // Five points, so valid corners are 0 to 4 and the corner 9 in triangle 1 is out of range.
    for (const auto& xy : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 2.0}, {0.0, 2.0}, {1.0, 1.0}})
        s.points.push_back(CXYZTin(xy.first, xy.second, 1.0));
    // With four triangles, neighbours may run from -1 to 3, so the 7 in triangle 3 is out of range
    // although its corners are fine. Triangles 0 and 2 are valid themselves but link to both bad
    // ones.
    s.triangles = {
        {4, 0, 1, 3, -1, 1}, {4, 1, 9, 0, -1, 2}, {4, 2, 3, 1, -1, 3}, {4, 3, 0, 2, -1, 7}};
    s.border = {0, 1, 2, 3};
    const std::string path = dir / "fan.t1$";
    ASSERT_TRUE(WriteFileBytes(path, Header("TIN_3.00", 1) + Record(3, s, "L", "fan")));
    CTinArray tins;
    ASSERT_TRUE(LoadTinFile(path, tins, nullptr, nullptr));
    ASSERT_EQ(tins.size(), 1u);
    const CTin& tin = *tins[0];
    ASSERT_EQ(tin.triangles.GetSize(), 2);
    // The kept ones are the old 0 and 2, now 0 and 1; links to the dropped ones are
    // border edges, and nothing points past the two.
    const int expected[2][6] = {{4, 0, 1, -1, -1, -1}, {4, 2, 3, -1, -1, -1}};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tin.triangles[t].corner[k], expected[t][k]) << t << k;
            EXPECT_EQ(tin.triangles[t].neighbour[k], expected[t][3 + k]) << t << k;
        }
    // The height list has to match the two kept triangles, not the four in the file.
    EXPECT_EQ(tin.heightList.size(), 2u);
    // Dropping triangles counts as a successful load and is not reported to the user.
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(TinFiles, Version3FilesLoadWithoutWriteAccess) {
    CTinArray tins;
    tins.push_back(MakeTin(SquareShape(), "L", "sq"));
    const std::string path = dir / "sq.t1$";
    ASSERT_TRUE(WriteTinFile(path, Pointers(tins), 3));
    // Another program reading the file holds a shared lock on it, which refuses writers.
    platform::File reader;
    // While this lock is held, an open that asks for write access is refused. The read below can
    // succeed only if the reader opens the file for reading alone.
    ASSERT_TRUE(reader.Open(path, platform::open_flags::kRead |
                                      platform::open_flags::kShareDenyWrite |
                                      platform::open_flags::kBinary));
    CTinArray back;
    EXPECT_TRUE(ReadTinFileV3(path, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->triangles.GetSize(), 2);
    // Releases the lock so that the next check depends on the file permissions and nothing else.
    reader.Close();
    // Without write permission (the owner's permission does not bind the superuser).
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() != 0) {
        CTinArray readOnly;
        EXPECT_TRUE(ReadTinFileV3(path, readOnly));
        EXPECT_EQ(readOnly.size(), 1u);
    }
    ::chmod(path.c_str(), 0644);
}

TEST_F(TinFiles, ListThatCannotBeOpenedFailsTheLoad) {
    CTinArray tins;
    // Called directly instead of through LoadTinFile, so the failure comes from opening the list
    // itself.
    EXPECT_FALSE(ReadTinListEntries(dir / "missing.lst", tins));
    EXPECT_TRUE(tins.empty());
    // A list probed fine but gone (or unreadable) by the time its entries are read.
    const std::string path = dir / "gone.lst";
    ASSERT_TRUE(WriteFileBytes(path, Header("TINLIST_1.00", 0) + "\n"));
    ASSERT_TRUE(std::filesystem::remove(path));
    EXPECT_FALSE(ReadTinListEntries(path, tins));
}

TEST_F(TinFiles, DamagedFilesAreRefusedWithoutCrashOrPartialResult) {
    const Shape a = SquareShape(1.0);
    // Takes the bytes by value, so each call changes a copy and the good file can be patched again
    // for the next case.
    auto patch = [](std::string bytes, size_t at, int32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    struct Case {
        std::string what;
        int version;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (int version = 0; version <= 3; ++version) {
        const std::string head =
            version == 0 ? "" : Header("TIN_" + std::to_string(version) + ".00", 2);
        const std::string rec = Record(version, a, "ground", "first");
        // Two equal records from version 1 up. The patches below hit the first one, while many of
        // the cuts fall in the second, after a complete TIN has already been read.
        const std::string good = head + rec + (version == 0 ? "" : rec);
        // Bytes of a record ahead of its point count: none, 256 + 4, 256, or 2 * 256.
        const size_t fields = version == 0 ? 0 : version == 1 ? 260 : version == 2 ? 256 : 512;
        // For version 3 the offsets come to: point count 36 + 512 = 548, triangle count 548 + 4 +
        // 96 = 648, corner 680, neighbour 688, texture count 720.
        const size_t points = head.size() + fields;   // point count
        const size_t tris = points + 4 + 4 * 24;      // triangle count
        const size_t corner = tris + 4 + 24 + 4;      // triangle 1, corner 1
        const size_t neighbour = tris + 4 + 24 + 12;  // triangle 1, neighbour 0
        const size_t texture = tris + 4 + 2 * 24 + 4 + 4 * 4;
        // Every cut of the file short of its end.
        for (size_t cut = 0; cut < good.size(); ++cut)
            cases.push_back({"cut at " + std::to_string(cut), version, good.substr(0, cut)});
        // The counts must be checked against the bytes left before they size anything. 0x10000000
        // triangles of 24 bytes, for example, come to 0x180000000, which no longer fits in 32
        // bits.
        cases.push_back({"huge point count", version, patch(good, points, 0x7fffffff)});
        cases.push_back({"negative point count", version, patch(good, points, -4)});
        cases.push_back({"huge triangle count", version, patch(good, tris, 0x10000000)});
        // Version 3 drops such triangles instead (see below).
        if (version < 3) {
            // The values sit just outside the ranges: four points allow corners 0 to 3, and two
            // triangles allow neighbours -1 to 1.
            cases.push_back({"corner past the points", version, patch(good, corner, 4)});
            cases.push_back({"negative corner", version, patch(good, corner, -1)});
            cases.push_back({"neighbour past the triangles", version, patch(good, neighbour, 2)});
            cases.push_back({"neighbour below -1", version, patch(good, neighbour, -2)});
        }
        // The shape has four points, so 5 is one more than there are points to receive
        // coordinates.
        if (version >= 2)
            cases.push_back({"texture count above points", version, patch(good, texture, 5)});
        // Offset 32 is the TIN count behind the tag. The file says three but holds two, so the
        // load fails at the missing third and must give up the two it could read.
        if (version >= 1)
            cases.push_back({"count larger than the file", version, patch(good, 32, 3)});
        if (version >= 1)
            cases.push_back({"negative TIN count", version, patch(good, 32, -1)});
    }
    for (const Case& c : cases) {
        const std::string path = dir / "bad.tin";
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        CTinArray tins;
        // Stands for a model that is already loaded; after a refusal it has to be the only entry
        // left.
        tins.push_back(std::make_unique<CTin>());
        // One fixture serves the whole loop, so without this the prompts of earlier cases would be
        // counted again.
        prompts.Clear();
        EXPECT_FALSE(LoadTinFile(path, tins, nullptr, nullptr))
            << "version " << c.version << ": " << c.what;
        EXPECT_EQ(tins.size(), 1u) << "version " << c.version << ": " << c.what;
        // Files too short for the probe fail silently; every other refusal is reported.
        const bool probed = c.bytes.size() >= 32 && (c.version == 0 || c.bytes.size() >= 36);
        // The probe needs the 32-byte tag, and from version 1 up also the 4-byte count. A
        // version-3 file cut at 34 fails silently; cut at 36 it passes the probe and its failure
        // is reported.
        ASSERT_EQ(prompts.shown().size(), probed ? 1u : 0u) << c.what;
        if (probed) {
            EXPECT_EQ(prompts.shown()[0].text, "'" + path + "'\nFailed to read file.");
        }
    }
}

TEST_F(TinFiles, ListRoundTrip) {
    CTinArray tins;
    tins.push_back(MakeTin(SquareShape(1.0), "ground", "terrain"));
    tins.push_back(MakeTin(SquareShape(4.0), "roof", "roof top"));
    // A positive and a negative tag, since the list stores them as text and the sign must survive.
    tins[0]->listTag = 3;
    tins[1]->listTag = -2;
    const std::string list = dir / "tins.lst";
    ASSERT_TRUE(SaveTinFiles(list, Pointers(tins), 2, nullptr, 3, 1));
    // The header is followed by a line break and then one "file,tag" line per TIN. The file name
    // is the TIN's name plus ".t1$", and a space in it is kept.
    EXPECT_EQ(ReadFileBytes(list),
              Header("TINLIST_1.00", 2) + "\nterrain.t1$,3\nroof top.t1$,-2\n");
    // Each listed file is an ordinary version-3 file with a count of one.
    EXPECT_EQ(ReadFileBytes(dir / "terrain.t1$"),
              Header("TIN_3.00", 1) + Record(3, SquareShape(1.0), "ground", "terrain"));
    EXPECT_EQ(ReadFileBytes(dir / "roof top.t1$"),
              Header("TIN_3.00", 1) + Record(3, SquareShape(4.0), "roof", "roof top"));

    CTinArray back;
    ASSERT_TRUE(LoadTinFile(list, back, nullptr, nullptr));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->name, "terrain");
    EXPECT_EQ(back[0]->listTag, 3);
    EXPECT_EQ(back[1]->name, "roof top");
    EXPECT_EQ(back[1]->listTag, -2);
    ExpectShape(*back[1], SquareShape(4.0), true);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(TinFiles, ListEntriesReachOnlyPlainFilesBesideTheList) {
    // A TIN file outside the list's folder that the crafted entries aim at.
    platform::ScopedTempFolder outside("tinoutside");
    // The same TIN goes into the outside, nested and good files, so the result can be told apart
    // only by its list tag.
    CTinArray bait;
    bait.push_back(MakeTin(SquareShape(9.0), "bait", "bait"));
    ASSERT_TRUE(WriteTinFile(outside / "bait.t1$", Pointers(bait), 3));
    ASSERT_TRUE(WriteTinFile(dir / "good.t1$", Pointers(bait), 3));
    const std::string sub = dir.path() + "sub/";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    ASSERT_TRUE(WriteTinFile(sub + "nested.t1$", Pointers(bait), 3));

    // The entries try an absolute path, a parent path, a subfolder with either slash, a blank
    // line, a missing file and "..". Only good.t1$ is a plain name beside the list, and the spaces
    // around its name and tag must be trimmed. Skipped entries do not fail the load.
    const std::string list = Header("TINLIST_1.00", 6) + "\n" + outside.path() + "bait.t1$,1\n" +
                             "../" + SplitPath(outside.path(), 7) + "/bait.t1$,2\n" +
                             "sub/nested.t1$,3\n" + "sub\\nested.t1$,4\n" + "  \n" +
                             "missing.t1$,5\n" + " good.t1$ , 6 \n" + "..,7\n";
    ASSERT_TRUE(WriteFileBytes(dir / "list.lst", list));
    CTinArray tins;
    ASSERT_TRUE(LoadTinFile(dir / "list.lst", tins, nullptr, nullptr));
    ASSERT_EQ(tins.size(), 1u);
    EXPECT_EQ(tins[0]->listTag, 6);
}

// A list from a system that ignores case names its files in another case than they have
// here; a name no file spells stays missing beside them.
TEST_F(TinFiles, ListEntriesFindTheirFilesWhateverTheCase) {
    CTinArray tins;
    tins.push_back(MakeTin(SquareShape(1.0), "ground", "terrain"));
    ASSERT_TRUE(WriteTinFile(dir / "terrain.t1$", Pointers(tins), 3));
    ASSERT_TRUE(WriteTinFile(dir / "Roof.T1$", Pointers(tins), 3));
    // The case differs in both directions: upper case in the list for a lower-case file, and lower
    // case for a mixed one.
    const std::string list =
        Header("TINLIST_1.00", 3) + "\nmissing.t1$,1\nTERRAIN.T1$,2\nroof.t1$,3\n";
    ASSERT_TRUE(WriteFileBytes(dir / "list.lst", list));
    CTinArray back;
    ASSERT_TRUE(LoadTinFile(dir / "list.lst", back, nullptr, nullptr));
    // The missing first entry is skipped without stopping the others, and the rest keep the order
    // of the list.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->listTag, 2);
    EXPECT_EQ(back[1]->listTag, 3);
}

TEST_F(TinFiles, WritersRefuseUnsafeNamesAndNeverLoseTheOldFile) {
    CTinArray tins;
    tins.push_back(MakeTin(SquareShape(1.0), "ground", "ok"));
    tins.push_back(MakeTin(SquareShape(1.0), "ground", "x"));
    const std::string list = dir / "tins.lst";
    // Names become file names and list lines. A slash or backslash could lead out of the folder,
    // while a comma or line break would split the entry.
    for (const std::string name : {"../escape", "/tmp/abs", "a/b", "a\\b", "a,b", "a\nb"}) {
        tins[1]->name = name;
        EXPECT_FALSE(WriteTinList(list, Pointers(tins), nullptr)) << name;
        EXPECT_FALSE(PathExists(list, false));
        // The TIN named "ok" comes first, so its file would exist if names were checked one at a
        // time while writing. The whole set must be checked before the first file is created.
        EXPECT_FALSE(PathExists(dir / "ok.t1$", false));
    }

    // A write that fails half-way leaves the old file as it was and no stray file.
    const std::string path = dir / "keep.tin";
    const std::string old = "old content that must survive";
    for (int version = 1; version <= 3; ++version) {
        ASSERT_TRUE(WriteFileBytes(path, old));
        // The valid first TIN lets the write begin and the null second one makes it fail. Version
        // 0 is not in the loop because it writes only the last TIN.
        std::vector<CTin*> broken = {tins[0].get(), nullptr};
        EXPECT_FALSE(WriteTinFile(path, broken, version));
        EXPECT_EQ(ReadFileBytes(path), old);
    }
    ASSERT_TRUE(WriteFileBytes(path, old));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Replacing the file must keep its 0640 permissions, not give it those of a newly created
    // file.
    ASSERT_TRUE(WriteTinFile(path, {tins[0].get()}, 3));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Lists the whole folder, so a temporary file left by a failed or a successful write would
    // show up here.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"keep.tin"});
}

TEST_F(TinFiles, ListAndUndoHistory) {
    CTinArray tins;
    tins.push_back(MakeTin(SquareShape(1.0), "g", "saved"));
    tins.push_back(MakeTin(SquareShape(2.0), "g", "unsaved"));
    tins.push_back(MakeTin(SquareShape(3.0), "g", "noslot"));
    tins[0]->fileHistorySlot = 0;
    tins[1]->fileHistorySlot = 1;
    // Given a history, the writer looks up the record in each TIN's slot: state 16 gets its file
    // written, state 4 does not, and neither does a TIN without a slot.
    const CTinFileHistory history = {MakeHistory("/h/saved", "", 16),
                                     MakeHistory("/h/unsaved", "", 4)};
    const std::string list = dir / "tins.lst";
    ASSERT_TRUE(WriteTinList(list, Pointers(tins), &history));
    EXPECT_TRUE(PathExists(dir / "saved.t1$", false));
    EXPECT_FALSE(PathExists(dir / "unsaved.t1$", false));
    EXPECT_FALSE(PathExists(dir / "noslot.t1$", false));
    // The list still names the three TINs, including the two whose files were not written. The
    // tags are the default 0.
    EXPECT_EQ(ReadFileBytes(list),
              Header("TINLIST_1.00", 3) + "\nsaved.t1$,0\nunsaved.t1$,0\nnoslot.t1$,0\n");

    // Restoring: record 0 adds "a", record 1 replaces the TIN of slot 1, record 2 removes
    // the TIN of slot 2, record 3 names a missing file.
    CTinArray files;
    files.push_back(MakeTin(SquareShape(5.0), "g", "a"));
    ASSERT_TRUE(WriteTinFile(dir / "a.t1$", Pointers(files), 3));
    files[0] = MakeTin(SquareShape(6.0), "g", "b");
    ASSERT_TRUE(WriteTinFile(dir / "b.t1$", Pointers(files), 3));
    // An entry's index is the slot number. Record 1 finds a TIN with slot 1 and replaces it,
    // record 0 finds none and adds one, and the empty path in record 2 removes.
    const CTinFileHistory restore = {MakeHistory(dir / "a.t1$", "", 4),
                                     MakeHistory(dir / "b.t1$", "", 15), MakeHistory("", "", 8),
                                     MakeHistory(dir / "none.t1$", "", 4)};
    // Only the second path matches the added TIN "a" by its base name, so the expected slot is 1
    // and not simply the first.
    const CTinFileHistory textures = {MakeHistory("", "/t/x.bmp", 0),
                                      MakeHistory("", "/t/a.bmp", 0)};
    CTinArray model;
    model.push_back(MakeTin(SquareShape(7.0), "g", "old"));
    model[0]->fileHistorySlot = 1;
    model[0]->textureHistorySlot = 9;
    model.push_back(MakeTin(SquareShape(8.0), "g", "gone"));
    model[1]->fileHistorySlot = 2;
    // An empty list, so the changes to the model can come only from the history.
    ASSERT_TRUE(WriteFileBytes(dir / "h.lst", Header("TINLIST_1.00", 0) + "\n"));
    ASSERT_TRUE(LoadTinFile(dir / "h.lst", model, &restore, &textures));
    // Two at the start, one replaced in place, one removed and one appended leave two; the missing
    // file of record 3 adds nothing and does not fail the load.
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0]->name, "b");
    EXPECT_EQ(model[0]->fileHistorySlot, 1);
    // The replacement takes over the texture slot of the TIN it replaces, even though 9 lies past
    // the two texture records given here.
    EXPECT_EQ(model[0]->textureHistorySlot, 9);
    EXPECT_EQ(model[1]->name, "a");
    EXPECT_EQ(model[1]->fileHistorySlot, 0);
    EXPECT_EQ(model[1]->textureHistorySlot, 1);
}
