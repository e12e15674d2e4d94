// The project archive: the current layout by hand, round trips, older versions and short or
// lying archives.
#include "calib/project/project_archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

// Archive bytes laid out by hand: little-endian scalars, one-byte string lengths below 255,
// 16-bit counts.
class Bytes {
public:
    // Writes the length, then the characters. A length of 255 or more goes out as 0xFF and two
    // bytes, low byte first, so 304 becomes FF 30 01. Strings must stay shorter than 65535 bytes
    // here: two bytes hold no more, and 0xFFFF itself marks a still longer form.
    Bytes& Str(const std::string& s) {
        if (s.size() < 255) {
            out_ += char(s.size());
        } else {
            out_ += '\xFF';
            out_ += char(s.size() & 0xFF);
            out_ += char(s.size() >> 8);
        }
        out_ += s;
        return *this;
    }
    // Copies the value as it lies in memory, so the result is little-endian only on a
    // little-endian host. F64 works the same way.
    Bytes& I32(int32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        out_.append(b, 4);
        return *this;
    }
    Bytes& F64(double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        out_.append(b, 8);
        return *this;
    }
    // The count takes two bytes, low byte first, and each string follows with its own length
    // prefix. An empty list is just two zero bytes.
    Bytes& List(const std::vector<std::string>& l) {
        out_ += char(l.size() & 0xFF);
        out_ += char(l.size() >> 8);
        for (const auto& s : l)
            Str(s);
        return *this;
    }
    const std::string& str() const { return out_; }

private:
    std::string out_;
};

// The set-up fields 6-18 of every version, in their stored order.
Bytes& SetupFields(Bytes& b) {
    // Appends to the caller's object and returns the same one, so tests can ignore the result.
    // Eleven doubles come first, then the pixel size mode and the result state as integers. The
    // values must match those in Sample(), or the byte comparison fails.
    return b.F64(7.4)
        .F64(3.0)
        .F64(2.25)
        .F64(0.0015)
        .F64(0.0016)
        .F64(0.0017)
        .F64(0.0018)
        .F64(6.4)
        .F64(4.8)
        .F64(2.7)  // denominator first
        .F64(1.0)
        .I32(1)
        .I32(2);
}

// Holds the same values that the hand-written layout spells out, so a change here needs the same
// change there. The four pixel sizes all differ, which makes two swapped fields show up as a
// mismatch.
ProjectArchiveData Sample() {
    ProjectArchiveData d;
    d.projectName = "Project1";
    d.sheetName = "A3";
    d.distortionModel = 1;
    d.imageCount = 6;
    d.initFocal = 7.4;
    d.principalX = 3.0;
    d.principalY = 2.25;
    d.pixelSizeX = 0.0015;
    d.pixelSizeY = 0.0016;
    d.inputPixelX = 0.0017;
    d.inputPixelY = 0.0018;
    d.sensorX = 6.4;
    d.sensorY = 4.8;
    d.inchDenominator = 2.7;
    d.inchNumerator = 1.0;
    d.pixelSizeMode = 1;
    d.resultState = 2;
    d.accuracy = {0.11, 0.12, 0.13, 0.14, 0.21, 0.22, 0.23, 0.24, 0.31};
    d.zoomCameraFiles = {"/p/Project1/zoom12.cmr", "/p/Project1/zoom35.cmr"};
    d.swcPaths = {"/p/Project1/IMG1.swc", "/p/Project1/IMG2.swc"};
    return d;
}

class ProjectArchiveTest : public ::testing::Test {
protected:
    // Writes the data through a real file and returns the bytes found on disk. The archive is
    // closed before the file beneath it, and both are closed before the file is read back.
    std::string Store(const ProjectArchiveData& d) {
        const std::string path = dir_.File("p.prj");
        platform::File file;
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite));
        platform::Archive ar(file, platform::Archive::Mode::Store);
        StoreProjectArchive(ar, d);
        ar.Close();
        file.Close();
        return testsupport::ReadFileBytes(path);
    }
    // Reads into the caller's object without resetting it first, so a test can fill d beforehand
    // and see which fields a version leaves alone. An exception from the reader passes through to
    // the caller, which the EXPECT_THROW checks rely on.
    ProjectArchiveVersion Load(const std::string& bytes, ProjectArchiveData& d) {
        const std::string path = dir_.File("in.prj");
        testsupport::WriteFileBytes(path, bytes);
        platform::File file;
        EXPECT_TRUE(file.Open(path, platform::open_flags::kRead));
        platform::Archive ar(file, platform::Archive::Mode::Load);
        return LoadProjectArchive(ar, d);
    }
    testsupport::TempDir dir_;
};

// Compares the writer with bytes built independently of it. A round trip alone would not notice a
// field order changed in both the writer and the reader.
TEST_F(ProjectArchiveTest, CurrentVersionIsTheHandWrittenLayout) {
    Bytes b;
    b.Str("2.100").Str("Project1").Str("A3").I32(1).I32(6);
    SetupFields(b);
    for (double a : {0.11, 0.12, 0.13, 0.14, 0.21, 0.22, 0.23, 0.24, 0.31})
        b.F64(a);
    b.List({"/p/Project1/zoom12.cmr", "/p/Project1/zoom35.cmr"});
    b.List({"/p/Project1/IMG1.swc", "/p/Project1/IMG2.swc"});
    EXPECT_EQ(Store(Sample()), b.str());
    // 6 + 9 + 3 + 4 + 4 + 11 x 8 + 4 + 4 + 9 x 8 bytes before the two lists.
    EXPECT_EQ(b.str().substr(0, 6), std::string("\x05"
                                                "2.100"));
}

TEST_F(ProjectArchiveTest, RoundTripRestoresEveryField) {
    ProjectArchiveData in = Sample();
    in.swcPaths.push_back(std::string(300, 'x') + ".swc");  // a 0xFF + 16-bit length
    const std::string bytes = Store(in);
    ProjectArchiveData out;
    // Set before loading so that the check below can tell an untouched field from one overwritten
    // with a default.
    out.legacyValue1 = 77;
    EXPECT_EQ(Load(bytes, out), ProjectArchiveVersion::kCurrent);
    EXPECT_EQ(out.projectName, in.projectName);
    EXPECT_EQ(out.sheetName, in.sheetName);
    EXPECT_EQ(out.distortionModel, in.distortionModel);
    EXPECT_EQ(out.imageCount, in.imageCount);
    EXPECT_EQ(out.initFocal, in.initFocal);
    EXPECT_EQ(out.principalX, in.principalX);
    EXPECT_EQ(out.principalY, in.principalY);
    EXPECT_EQ(out.pixelSizeX, in.pixelSizeX);
    EXPECT_EQ(out.pixelSizeY, in.pixelSizeY);
    EXPECT_EQ(out.inputPixelX, in.inputPixelX);
    EXPECT_EQ(out.inputPixelY, in.inputPixelY);
    EXPECT_EQ(out.sensorX, in.sensorX);
    EXPECT_EQ(out.sensorY, in.sensorY);
    EXPECT_EQ(out.inchDenominator, in.inchDenominator);
    EXPECT_EQ(out.inchNumerator, in.inchNumerator);
    EXPECT_EQ(out.pixelSizeMode, in.pixelSizeMode);
    EXPECT_EQ(out.resultState, in.resultState);
    EXPECT_EQ(out.accuracy, in.accuracy);
    EXPECT_EQ(out.zoomCameraFiles, in.zoomCameraFiles);
    EXPECT_EQ(out.swcPaths, in.swcPaths);
    EXPECT_EQ(out.legacyValue1, 77);  // only archives without a version carry it
    // The 304 characters are 300 x's plus the four of ".swc". 304 is 0x0130, stored as 30 01 after
    // the 0xFF marker.
    EXPECT_NE(bytes.find(std::string("\xFF\x30\x01", 3) + "xxx"), std::string::npos);  // 304
}

TEST_F(ProjectArchiveTest, OlderVersionsReadTheirOwnFields) {
    ProjectArchiveData kept;
    // Marker values that the archives below do not contain, so a field that keeps them was not
    // read.
    kept.accuracy.fill(-1.0);
    kept.zoomCameraFiles = {"/keep/z.cmr"};
    // These two versions share one layout: nine accuracy values, then a single list, which must
    // land in swcPaths and not in zoomCameraFiles. The last accuracy value is 0.5 + 8 = 8.5.
    for (const char* v : {"2.000", "2.010"}) {
        Bytes b;
        b.Str(v).Str("Old").Str("B5").I32(2).I32(5);
        SetupFields(b);
        for (int i = 0; i < 9; ++i)
            b.F64(0.5 + i);
        b.List({"/o/a.swc"});
        ProjectArchiveData d = kept;
        EXPECT_EQ(Load(b.str(), d), ProjectArchiveVersion::kAccuracy) << v;
        EXPECT_EQ(d.sheetName, "B5");
        EXPECT_EQ(d.accuracy[8], 8.5);
        EXPECT_EQ(d.zoomCameraFiles, kept.zoomCameraFiles);  // no list in these versions
        EXPECT_EQ(d.swcPaths, std::vector<std::string>{"/o/a.swc"});
    }
    // The list follows the set-up fields directly, with no accuracy values between. A reader that
    // expected them would take list bytes for doubles.
    for (const char* v : {"1.100", "1.200", "1.010"}) {
        Bytes b;
        b.Str(v).Str("Older").Str("A4").I32(2).I32(5);
        SetupFields(b);
        b.List({"/o/b.swc", "/o/c.swc"});
        ProjectArchiveData d = kept;
        EXPECT_EQ(Load(b.str(), d), ProjectArchiveVersion::kFirst) << v;
        EXPECT_EQ(d.projectName, "Older");
        EXPECT_EQ(d.pixelSizeMode, 1);
        EXPECT_EQ(d.resultState, 2);
        EXPECT_EQ(d.accuracy, kept.accuracy);  // still -1.0: not computed
        EXPECT_EQ(d.zoomCameraFiles, kept.zoomCameraFiles);
        EXPECT_EQ(d.swcPaths.size(), 2u);
    }
}

TEST_F(ProjectArchiveTest, UnknownFirstStringIsTheNameOfAnUnversionedArchive) {
    Bytes b;
    // "2.1" is no version text: the layout without one follows.
    b.Str("2.1").Str("A0").I32(1).I32(7).I32(31).I32(15);
    SetupFields(b);
    b.List({"/u/x.swc"});
    ProjectArchiveData d;
    EXPECT_EQ(Load(b.str(), d), ProjectArchiveVersion::kUnversioned);
    EXPECT_EQ(d.projectName, "2.1");
    EXPECT_EQ(d.sheetName, "A0");
    EXPECT_EQ(d.distortionModel, 1);
    EXPECT_EQ(d.imageCount, 7);
    EXPECT_EQ(d.legacyValue1, 31);
    EXPECT_EQ(d.legacyValue2, 15);
    EXPECT_EQ(d.initFocal, 7.4);
    EXPECT_EQ(d.inchDenominator, 2.7);
    EXPECT_EQ(d.inchNumerator, 1.0);
    EXPECT_EQ(d.swcPaths, std::vector<std::string>{"/u/x.swc"});
}

TEST_F(ProjectArchiveTest, ShortOrLyingArchivesRaise) {
    const std::string whole = Store(Sample());
    // Every cut of the current layout ends in the archive's end-of-file error.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), whole.size() / 2, whole.size() - 1}) {
        ProjectArchiveData d;
        EXPECT_THROW(Load(whole.substr(0, cut), d), platform::ArchiveException) << cut;
    }
    // A list count of 65,000 strings followed by four bytes, and a string of 0xFFFFFFF0
    // bytes: the reader meets the end of the file, it does not believe the numbers.
    Bytes b;
    b.Str("1.200").Str("n").Str("A1").I32(2).I32(5);
    SetupFields(b);
    // E8 FD is 0xFDE8, or 65,000, low byte first. The four bytes after it form the strings "a" and
    // "b", so the third string finds no data. The literals are split because a and b are hex
    // digits and would join the escape.
    std::string lying = b.str() + std::string("\xE8\xFD", 2) +
                        "\x01"
                        "a\x01"
                        "b";
    ProjectArchiveData d;
    EXPECT_THROW(Load(lying, d), platform::ArchiveException);
    // The long length stands where the project name belongs: 0xFF, then 0xFFFF, then the 32-bit
    // length, low byte first. Only "abc" follows it.
    std::string hugeString = std::string(
                                 "\x05"
                                 "2.100") +
                             "\xFF\xFF\xFF\xF0\xFF\xFF\xFF"
                             "abc";
    EXPECT_THROW(Load(hugeString, d), platform::ArchiveException);
}

}  // namespace
}  // namespace lensfit
