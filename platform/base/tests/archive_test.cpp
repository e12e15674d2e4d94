// The archive: string length prefixes, counts around 65535, little-endian scalars, code-page
// strings, object graphs with repeats, the schema of nested loads, the short and long tags at
// 0x7FFF, and truncated or damaged archives that raise.
#include "platform/base/archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/temp.h"

namespace platform {
namespace {

using namespace open_flags;
using Bytes = std::vector<unsigned char>;

// The leaf of the test graphs. Its body is one int32 and nothing else, so a stored point takes
// four bytes after its tag; the byte tables further down count on that, and a new field would
// break them.
class TestPoint : public Object {
    SW_DECLARE_SERIAL(TestPoint)
public:
    int32_t x = 0;
    void Serialize(Archive& ar) override {
        if (ar.IsStoring())
            ar << x;
        else
            ar >> x;
    }
};
// Schema 1 without kVersionableSchema means a stored record has to carry exactly 1. The "fixed
// schema differs" case stores 2 and expects BadSchema.
SW_IMPLEMENT_SERIAL(TestPoint, Object, 1)

// Holds two points, possibly the same one, and a null slot; owns what it holds.
class TestPair : public Object {
    SW_DECLARE_SERIAL(TestPair)
public:
    TestPoint* first = nullptr;
    TestPoint* second = nullptr;
    TestPoint* third = nullptr;
    // Stays null in these tests, so that storing a pair also writes a null reference.
    Object* none = nullptr;
    // Set only by a load; it stays 0 in a pair that was built in memory.
    uint32_t schema = 0;
    ~TestPair() override {
        delete first;
        // A repeated object loads as one shared pointer, so the slots are compared before each
        // delete. Without this the pair in the graph test, whose first and second are the same
        // point, would free it twice.
        if (second != first)
            delete second;
        if (third != first && third != second)
            delete third;
        delete none;
    }
    // Both branches have to name the four slots in the same order, as the archive holds only
    // references in sequence and no field names.
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar << first << second << third << none;
        } else {
            // Asked for before any member is read, so this is the plain case; TestHolder asks
            // after a nested load.
            schema = ar.GetObjectSchema();
            ar >> first >> second >> third >> none;
        }
    }
};
// With kVersionableSchema the load accepts a stored number other than 2 and leaves it to Serialize
// to look at it through GetObjectSchema.
SW_IMPLEMENT_SERIAL(TestPair, Object, kVersionableSchema | 2)

// Loads a pair and asks for its own schema only after that.
class TestHolder : public Object {
    SW_DECLARE_SERIAL(TestHolder)
public:
    TestPair* inner = nullptr;
    uint32_t schema = 0;
    ~TestHolder() override { delete inner; }
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar << inner;
        } else {
            ar >> inner;
            // By now the inner pair has been loaded with a schema of its own. The answer is right
            // only if the archive puts the holder's number back once the nested object is done.
            schema = ar.GetObjectSchema();
        }
    }
};
// 3 differs from the pair's 2 on purpose of the check: a number left over from the inner object
// would show as 2.
SW_IMPLEMENT_SERIAL(TestHolder, Object, kVersionableSchema | 3)

class ArchiveTest : public ::testing::Test {
protected:
    // Runs write on a storing archive and returns the bytes that reached the file. The path is the
    // same for each call in a test, so kCreate has to start from an empty file, or a short result
    // after a longer one would carry old bytes at its end.
    Bytes Store(const std::function<void(Archive&)>& write) {
        std::string path = dir_ / "store.bin";
        File f(path, kReadWrite | kCreate);
        Archive ar(f, Archive::Mode::Store);
        write(ar);
        // Closing comes before the length is taken, because the archive may still hold bytes that
        // the file has not received. The file itself stays open and is read back through the same
        // handle.
        ar.Close();
        Bytes bytes(f.GetLength());
        f.SeekToBegin();
        f.Read(bytes.data(), bytes.size());
        return bytes;
    }
    // Puts bytes in a file and runs read on a loading archive over it. An exception from read
    // passes through to the caller, which the tests of damaged archives depend on. The inner block
    // closes the writing handle before the file is opened again for reading.
    void Load(const Bytes& bytes, const std::function<void(Archive&)>& read) {
        std::string path = dir_ / "load.bin";
        {
            File f(path, kWrite | kCreate);
            f.Write(bytes.data(), bytes.size());
        }
        File f(path, kRead);
        Archive ar(f, Archive::Mode::Load);
        read(ar);
    }
    static Bytes Concat(std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // The characters alone, without a length prefix; the expected tables spell out the prefix
    // themselves.
    static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

    // The test framework builds a new fixture for each test, so each has its own folder, which
    // goes away with the fixture.
    ScopedTempFolder dir_{"archive"};
};

// The prefix has three widths: one byte up to 254, 0xFF and two bytes up to 65533, then 0xFF
// 0xFFFF and four bytes. 65534 already needs the longest form, because 0xFF followed by 0xFFFE is
// the marker of a UTF-16 string. As a worked case, 70000 is 0x11170, stored low byte first as 70
// 11 01 00.
TEST_F(ArchiveTest, StringLengthPrefixes) {
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'a');
        // Letters that change with the position make a lost or shifted block visible; a run of one
        // letter would hide it.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        Bytes bytes = Store([&](Archive& ar) { ar << text; });
        // Has to stop the test on failure, since the next line slices off as many bytes as the
        // prefix has.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.length;
        std::string back;
        Load(bytes, [&](Archive& ar) { ar >> back; });
        EXPECT_EQ(back, text) << c.length;
    }
}

// A count takes two bytes up to 0xFFFE. The value 0xFFFF in those two bytes announces a four-byte
// count, so 0xFFFF itself can only be stored in the six-byte form.
TEST_F(ArchiveTest, CountsAroundSixtyFiveThousand) {
    struct Case {
        uint64_t count;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes bytes = Store([&](Archive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, c.bytes) << c.count;
        uint64_t back = 0;
        Load(bytes, [&](Archive& ar) { back = ar.ReadCount(); });
        EXPECT_EQ(back, c.count);
    }
    // A string array is a count followed by the strings.
    std::vector<std::string> list = {"A1", "", "xyz"};
    // Ten bytes are expected: 03 00 for the count, 02 and "A1", a single 00 for the empty string,
    // then 03 and "xyz". The count has a two-byte prefix while each string has its own one-byte
    // length.
    Bytes bytes = Store([&](Archive& ar) { ar << list; });
    EXPECT_EQ(bytes, Concat({{0x03, 0x00, 0x02}, Text("A1"), {0x00, 0x03}, Text("xyz")}));
}

TEST_F(ArchiveTest, ScalarsAreLittleEndian) {
    // -2 becomes FE FF FF FF and 0x1234 becomes 34 12. The double 1.0 has the bits
    // 0x3FF0000000000000, so its two non-zero bytes come last. The bool takes one byte, and the
    // literal is stored as a string with its length 5 in front.
    Bytes bytes =
        Store([](Archive& ar) { ar << int32_t{-2} << uint16_t{0x1234} << 1.0 << true << "2.100"; });
    EXPECT_EQ(bytes, Concat({{0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12},
                             {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
                             {0x01, 0x05},
                             Text("2.100")}));
}

TEST_F(ArchiveTest, ReadsTheUtf16MarkerForm) {
    // 0xFF 0xFFFE, then the length in units: "A" and U+65E5 ("日").
    Bytes bytes = {0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00, 0xE5, 0x65, 0x01, 'z'};
    std::string wide, narrow;
    // The second string shows where the first one ended. Its length 2 counts units, hence four
    // bytes; taken as a byte count it would leave 0xE5 to be read as the prefix of narrow.
    Load(bytes, [&](Archive& ar) { ar >> wide >> narrow; });
    EXPECT_EQ(wide, "A\xE6\x97\xA5");  // UTF-8 inside
    EXPECT_EQ(narrow, "z");
}

TEST_F(ArchiveTest, StringsAreCodePageBytesInTheArchiveAndUtf8Inside) {
    // "日本 表" in CP932 (7 bytes: the length prefix counts them) and in UTF-8.
    const Bytes stored = {0x07, 0x93, 0xFA, 0x96, 0x7B, ' ', 0x95, 0x5C};
    // Ten bytes in memory against seven in the archive, so the prefix can only be worked out after
    // the conversion. The last stored byte, 0x5C, is the second half of a character although it
    // has the value of a backslash.
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC \xE8\xA1\xA8";
    std::string read;
    Load(stored, [&](Archive& ar) { ar >> read; });
    EXPECT_EQ(read, utf8);
    EXPECT_EQ(Store([&](Archive& ar) { ar << read; }), stored);

    // A text the code page cannot hold is refused before any byte of it is written.
    Bytes written = Store([&](Archive& ar) {
        // Written first so that the check below sees both things: these four bytes survive, and
        // not even a length prefix follows them from the refused string.
        ar << int32_t{7};
        EXPECT_THROW(ar << std::string("J\xC3\xBCrgen"), CodePageException);
    });
    EXPECT_EQ(written, (Bytes{7, 0, 0, 0}));
}

// The graph: a pair holding one point twice, another point of the same class, a null,
// and the pair itself written a second time.
Bytes GraphBytes() {
    // A new class starts with 0xFFFF, its schema, the length of its name and the name. Classes and
    // objects draw their numbers from one sequence that starts at 1: pair class 1, pair 2, point
    // class 3, first point 4, second point 5.
    Bytes out = {0xFF, 0xFF, 0x02, 0x00, 0x08, 0x00};
    for (char c : std::string("TestPair"))
        out.push_back(static_cast<unsigned char>(c));
    for (unsigned char b : {0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00})
        out.push_back(b);
    for (char c : std::string("TestPoint"))
        out.push_back(static_cast<unsigned char>(c));
    // References are 16-bit and low byte first. The high bit marks a class, so 03 80 is 0x8003, a
    // new object of class 3, while 04 00 is object 4 itself and brings no body with it.
    for (unsigned char b : {0x07, 0x00, 0x00, 0x00,  // first point, x = 7 (class 3, object 4)
                            0x04, 0x00,              // the same point again
                            0x03, 0x80,              // class 3 again: a new point
                            0xFF, 0xFF, 0xFF, 0xFF,  // x = -1 (object 5)
                            0x00, 0x00,              // null
                            0x02, 0x00})             // the pair again (object 2)
        out.push_back(b);
    return out;
}

TEST_F(ArchiveTest, ObjectGraphWithRepeatsAndTwoClasses) {
    auto pair = std::make_unique<TestPair>();
    // One point in two slots: the second slot has to be stored as a reference, not as a second
    // copy.
    pair->first = pair->second = new TestPoint;
    pair->first->x = 7;
    pair->third = new TestPoint;
    pair->third->x = -1;
    Bytes bytes = Store([&](Archive& ar) { ar << pair.get() << pair.get(); });
    EXPECT_EQ(bytes, GraphBytes());

    TestPair* a = nullptr;
    TestPair* b = nullptr;
    // Loads the table written by hand and not the stored result, so the reader is checked even if
    // the writer is wrong.
    Load(GraphBytes(), [&](Archive& ar) { ar >> a >> b; });
    // Takes ownership before the assertions that can leave the test early. b is the same object
    // and must not be deleted as well.
    std::unique_ptr<TestPair> owned(a);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->schema, 2u);
    ASSERT_NE(a->first, nullptr);
    EXPECT_EQ(a->first, a->second);
    EXPECT_EQ(a->first->x, 7);
    ASSERT_NE(a->third, nullptr);
    EXPECT_NE(a->third, a->first);
    EXPECT_EQ(a->third->x, -1);
    EXPECT_EQ(a->none, nullptr);
    EXPECT_TRUE(a->first->IsKindOf(&TestPoint::kClassInfo));
    EXPECT_FALSE(a->first->IsKindOf(&TestPair::kClassInfo));
}

TEST_F(ArchiveTest, TruncatedOrDamagedArchivesRaise) {
    Bytes full = GraphBytes();
    // The last two bytes are the second reference to the pair, which a single read never reaches.
    // Of the 45 bytes, 43 therefore make a complete pair, and each length from 0 to 42 has to end
    // in EndOfFile.
    for (size_t n = 0; n < full.size() - 2; ++n) {
        Bytes cut(full.begin(), full.begin() + n);
        try {
            Load(cut, [&](Archive& ar) {
                TestPair* p = nullptr;
                ar >> p;
                delete p;
            });
            ADD_FAILURE() << "no exception at length " << n;
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::Cause::EndOfFile) << n;
        }
    }
    using C = ArchiveException::Cause;
    // Gives None when nothing was raised, so a missing error shows up as a wrong cause. Other
    // kinds of exception are not caught here and fail the test.
    auto cause_of = [&](const Bytes& bytes, const std::function<void(Archive&)>& read) {
        try {
            Load(bytes, read);
        } catch (const ArchiveException& e) {
            return e.cause();
        }
        return C::None;
    };
    // Reads one object and deletes it if the load succeeds after all. Only the "wrong kind" case
    // asks for a particular class; the other users pass null.
    auto object_of = [](const ClassInfo* kind) {
        return [kind](Archive& ar) { delete ar.ReadObject(kind); };
    };
    // Builds the header of a new class. Just the low bytes of the schema and the name length are
    // filled in, so both have to stay below 256.
    auto with_class = [](const std::string& name, uint16_t schema) {
        Bytes b = {0xFF,
                   0xFF,
                   static_cast<unsigned char>(schema),
                   0x00,
                   static_cast<unsigned char>(name.size()),
                   0x00};
        for (char c : name)
            b.push_back(static_cast<unsigned char>(c));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(Archive&)> read;
        C cause;
    };
    // Both index cases use 5 in an archive that has registered nothing yet, once as an object and
    // once with the class bit, 0x8005. The last case claims 0x7FFFFFFF bytes and supplies none:
    // the reader has to report the end of the file, and an allocation failure would not count.
    const Case cases[] = {
        {"unknown class", with_class("NoSuchClass", 0), object_of(nullptr), C::BadClass},
        {"fixed schema differs", with_class("TestPoint", 2), object_of(nullptr), C::BadSchema},
        {"wrong kind", Concat({with_class("TestPoint", 1), {1, 0, 0, 0}}),
         object_of(&TestPair::kClassInfo), C::BadClass},
        {"object index out of range", {0x05, 0x00}, object_of(nullptr), C::BadIndex},
        {"class index out of range", {0x05, 0x80}, object_of(nullptr), C::BadIndex},
        {"name too long", with_class(std::string(64, 'N'), 0), object_of(nullptr), C::BadClass},
        {"string length past the end",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         [](Archive& ar) {
             std::string s;
             ar >> s;
         },
         C::EndOfFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cause_of(c.bytes, c.read), c.cause) << c.what;
    // A versionable class accepts any stored schema and reports it.
    TestPair* p = nullptr;
    // The eight zero bytes are the four member slots, each a two-byte null. The stored schema 5 is
    // higher than the declared 2.
    Load(Concat({with_class("TestPair", 5), {0, 0, 0, 0, 0, 0, 0, 0}}),
         [&](Archive& ar) { ar >> p; });
    std::unique_ptr<TestPair> owned(p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->schema, 5u);
}

TEST_F(ArchiveTest, IndexesFromTheBigTagOn) {
    // Enough points to push the indexes past what a short tag can hold: above 0x7FFF the high bit
    // would be read as the class mark.
    std::vector<std::unique_ptr<TestPoint>> points(0x8000);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = std::make_unique<TestPoint>();
        points[i]->x = static_cast<int32_t>(i);
    }
    Bytes bytes = Store([&](Archive& ar) {
        for (auto& p : points)
            ar << p.get();
        ar << points.back().get() << points.front().get();
    });
    // Index 1 is the class; point i has index i + 2, so the last is 0x8001.
    Bytes tail(bytes.end() - 8, bytes.end());
    // The last point is written as the escape 0x7FFF followed by the four-byte index 0x8001; the
    // first one, index 2, still fits in two bytes.
    EXPECT_EQ(tail, (Bytes{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00, 0x02, 0x00}));
    std::vector<TestPoint*> back;
    Load(bytes, [&](Archive& ar) {
        // Two more reads than there are points, for the two references at the end.
        for (size_t i = 0; i < points.size() + 2; ++i) {
            TestPoint* p = nullptr;
            ar >> p;
            back.push_back(p);
        }
    });
    EXPECT_EQ(back[back.size() - 2], back[points.size() - 1]);
    EXPECT_EQ(back.back(), back.front());
    EXPECT_EQ(back[points.size() - 1]->x, 0x7FFF);
    // The last two entries repeat earlier pointers, so only the first 0x8000 are deleted.
    for (size_t i = 0; i < points.size(); ++i)
        delete back[i];
}

TEST_F(ArchiveTest, ObjectSchemaSurvivesANestedLoad) {
    TestHolder holder;
    // An empty pair is enough, as only its class record with schema 2 matters here. The holder
    // owns it and frees it.
    holder.inner = new TestPair;
    Bytes bytes = Store([&](Archive& ar) { ar << &holder; });
    TestHolder* back = nullptr;
    Load(bytes, [&](Archive& ar) { ar >> back; });
    std::unique_ptr<TestHolder> owned(back);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->inner, nullptr);
    EXPECT_EQ(back->inner->schema, 2u);
    EXPECT_EQ(back->schema, 3u);
}

// The last index of the short tags and the first of the long ones, for an object and for a
// class, written and read back. Index 1 is the point class, point i has index i + 2; then
// comes the pair class, two pairs (their members null) and back-references to the last
// point, the first pair and the pair class.
TEST_F(ArchiveTest, ShortAndLongTagsMeetAt0x7FFF) {
    auto le16 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; };
    auto le32 = [](uint32_t v) {
        return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // The expected encoding of a reference. Index 0x7FFE is the last short one: as a class it
    // gives 0xFFFE. At 0x7FFF the short form would collide, for an object with the escape and for
    // a class with the new-class tag 0xFFFF, so the index moves to four bytes and the class mark
    // to bit 31.
    auto tag = [&](uint32_t index, bool is_class) {
        return index < 0x7FFF
                   ? le16(is_class ? 0x8000 | index : index)
                   : Concat({le16(0x7FFF), le32(is_class ? 0x80000000u | index : index)});
    };
    const Bytes nulls(8, 0);
    // points: the count that puts the pair class at 0x7FFE (object at 0x7FFF) or 0x7FFF.
    for (size_t points : {size_t(0x7FFC), size_t(0x7FFD)}) {
        SCOPED_TRACE(points);
        // Points take 2 to points + 1, so the class comes next. With 0x7FFC points it gets 0x7FFE,
        // short, and the first pair 0x7FFF, long. With one point more the class gets 0x7FFF and is
        // long too, while the last point at 0x7FFE stays short.
        const uint32_t pair_class = static_cast<uint32_t>(points + 2);
        const uint32_t last_point = pair_class - 1;
        std::vector<std::unique_ptr<TestPoint>> pts(points);
        for (size_t i = 0; i < points; ++i) {
            pts[i] = std::make_unique<TestPoint>();
            pts[i]->x = static_cast<int32_t>(i);
        }
        TestPair a, b;
        Bytes bytes = Store([&](Archive& ar) {
            for (auto& p : pts)
                ar << p.get();
            // The first pair writes the class name in full, so it takes the second one to produce
            // a reference to the class. The pairs' indexes are pair_class + 1 and pair_class + 2.
            ar << &a << &b << pts.back().get() << &a;
        });
        // The second pair refers to its class by index, then the two back-references.
        const Bytes want = Concat(
            {tag(pair_class, true), nulls, tag(last_point, false), tag(pair_class + 1, false)});
        // Keeps the iterator arithmetic below inside the buffer.
        ASSERT_GE(bytes.size(), want.size());
        EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(want.size()), bytes.end()), want);

        std::vector<Object*> back;
        Load(bytes, [&](Archive& ar) {
            // The points, the two pairs and the two references to earlier objects.
            for (size_t i = 0; i < points + 4; ++i) {
                Object* o = nullptr;
                ar >> o;
                back.push_back(o);
            }
        });
        ASSERT_EQ(back.size(), points + 4);
        EXPECT_EQ(back[points + 2], back[points - 1]);
        EXPECT_EQ(back[points + 3], back[points]);
        EXPECT_NE(back[points], back[points + 1]);
        EXPECT_TRUE(back[points + 1]->IsKindOf(&TestPair::kClassInfo));
        EXPECT_EQ(static_cast<TestPoint*>(back[points - 1])->x, static_cast<int32_t>(points - 1));
        // Distinct objects only: the two references at the end share their pointers with entries
        // already in this range.
        for (size_t i = 0; i < points + 2; ++i)
            delete back[i];
    }
}

TEST_F(ArchiveTest, FlushHandsTheFilePositionBack) {
    std::string path = dir_ / "mixed.bin";
    {
        File f(path, kWrite | kCreate);
        Archive ar(f, Archive::Mode::Store);
        ar << int32_t{42};
        // Sends the archive's bytes to the file first; still held back, they would land after
        // "RAW".
        ar.Flush();
        f.Write("RAW", 3);  // written directly after the archive's bytes
        ar << int32_t{43};
        ar.Close();
    }
    File f(path, kRead);
    Archive ar(f, Archive::Mode::Load);
    int32_t a = 0, b = 0;
    ar >> a;
    // While loading, Flush sets the file position to just behind what was extracted, here 4,
    // however far the archive had read ahead. The direct read below depends on that.
    ar.Flush();
    EXPECT_EQ(f.GetPosition(), 4u);
    char raw[3];
    ASSERT_EQ(f.Read(raw, 3), 3u);
    EXPECT_EQ(std::string(raw, 3), "RAW");
    ar >> b;
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 43);
    // An archive works in one direction only, so storing into a loading one raises. The next line
    // raises for another reason: all 4 + 3 + 4 bytes of the file are used up.
    EXPECT_THROW(ar << int32_t{1}, ArchiveException);
    EXPECT_THROW(ar >> a, ArchiveException);
}

}  // namespace
}  // namespace platform
