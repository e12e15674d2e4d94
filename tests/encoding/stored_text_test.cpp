// Every stored format with text in the system code page, over the CP932 fixtures of
// tests/fixtures/cp932: the reader gives the Japanese texts as UTF-8, the writer gives back
// the fixture's bytes, and a text CP932 cannot hold ("Jürgen") is refused with a message
// while the old file stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calib/core/camera.h"
#include "calib/core/image_record.h"
#include "calib/project/project_files.h"
#include "core/tin/tin_files.h"
#include "dialogs/language_file.h"
#include "exchange/station/station.h"
#include "exchange/station/station_point_data.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/camera_archive.h"
#include "orientation/camera/image.h"
#include "orientation/elements/image_rectifier.h"
#include "platform/base/archive.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "pointcloud/alg_file.h"
#include "tests/support/file_bytes.h"

namespace {

using testsupport::FixturePath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
using Texts = std::vector<std::string>;

// The UTF-8 bytes C3 BC are the one character that makes this text unstorable; its other letters
// are plain ASCII. The writers below therefore refuse it because of that character alone.
const std::string kJurgen = "J\xC3\xBCrgen";  // CP932 has no "ü"

// The UTF-8 of the fixtures' Japanese texts.
const std::string kHyoHidariUe = "\xE8\xA1\xA8\xE5\xB7\xA6\xE4\xB8\x8A";  // 表左上
const std::string kShihyoA = "\xE6\x8C\x87\xE6\xA8\x99\xEF\xBC\xA1";      // 指標Ａ
// The literal is split before the 1 because a hex escape takes every hex digit that follows:
// unsplit, \x991 would be one out-of-range escape instead of the byte 99 and the digit.
const std::string kShihyo1 =
    "\xE6\x8C\x87\xE6\xA8\x99"
    "1";  // 指標1
const std::string kKijunten1 =
    "\xE5\x9F\xBA\xE6\xBA\x96\xE7\x82\xB9"
    "1";                                               // 基準点1
const std::string kSoNo = "\xE3\x82\xBD\xE8\x83\xBD";  // ソ能
// Ends in a slash so that file names can be appended directly. The folder name holds a full-width
// space (E3 80 80), which a reader must not treat as an ASCII blank.
const std::string kSiteFolder =                        // /データ/現場　表/
    "/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/\xE7\x8F\xBE\xE5\xA0\xB4\xE3\x80\x80\xE8\xA1\xA8/";
const std::string kHyoMigiShita = "\xE8\xA1\xA8\xE5\x8F\xB3\xE4\xB8\x8B";              // 表右下
const std::string kTenHyo = "\xE7\x82\xB9\xE8\xA1\xA8";                                // 点表
const std::string kTerrain = "\xE5\x9C\xB0\xE5\xBD\xA2\xE8\xA1\xA8";                   // 地形表
const std::string kSurfaceLayer = "\xE5\x9C\xB0\xE8\xA1\xA8\xE3\x80\x80\xE9\x9D\xA2";  // 地表　面
const std::string kPointInfo = "\xE8\xA1\xA8\xE7\x82\xB9\xE3\x80\x80\xEF\xBC\x91";  // 表点　１

// One row of the table that the first two tests walk through. The two functions hide the record
// type of a format, so the tests need only paths and texts. An empty write_unstorable leaves the
// format out of the refusal test.
struct Format {
    const char* name;
    const char* fixture;  // under tests/fixtures/cp932/
    // Compared as a whole vector, so the order and the count must match what round_trip collects:
    // for the image points that is the file name, then the points, then the fiducial marks.
    Texts texts;          // what the reader must give, in UTF-8
    // Reads `in` into a record, collects its texts, and writes the record to `out`.
    std::function<bool(const std::string& in, const std::string& out, Texts& texts)> round_trip;
    // Writes a record holding kJurgen to `out`; false when refused.
    std::function<bool(const std::string& out)> write_unstorable;
};

CXYZ Mark(const std::string& name) {
    CXYZ m;
    m.name = name;
    return m;
}

// The lensfit namespace has its own CXYZ, so its records cannot take the marks that Mark makes.
lensfit::CXYZ LensfitMark(const std::string& name) {
    lensfit::CXYZ m;
    m.name = name;
    return m;
}

// Builds the table anew on each call. The lambdas capture nothing and create their own records, so
// no state passes from one format or test to the next. To add a format, append a row and put its
// fixture under cp932.
std::vector<Format> Formats() {
    std::vector<Format> formats;
    formats.push_back({"camera",
                       "camera.cmr",
                       {kHyoHidariUe, kShihyoA},
                       [](const std::string& in, const std::string& out, Texts& texts) {
                           // The same record is read and then written, so the output can match the
                           // fixture only if the reader kept everything the file holds, not just
                           // the texts collected here.
                           CCamera cam;
                           if (!cam.Read(in))
                               return false;
                           for (const CXYZ& m : cam.fiducialMarks)
                               texts.push_back(m.name);
                           return cam.Write(out);
                       },
                       [](const std::string& out) {
                           CCamera cam;
                           cam.fiducialMarks.push_back(Mark(kJurgen));
                           return cam.Write(out);
                       }});
    // In the expected path the literal is split before 01.jpg, since 0 and 1 are hex digits and
    // would otherwise join the escape \x9F.
    formats.push_back({"image points",
                       "image_points.swc",
                       {kSiteFolder + "\xE5\x86\x99\xE7\x9C\x9F"
                                      "01.jpg",
                        kKijunten1, kSoNo, kShihyo1},
                       [](const std::string& in, const std::string& out, Texts& texts) {
                           CImage image;
                           if (!image.ReadPointFile(in))
                               return false;
                           texts.push_back(image.fileName);
                           for (const CXYZ& p : image.imagePoints)
                               texts.push_back(p.name);
                           for (const CXYZ& m : image.fiducialMarks)
                               texts.push_back(m.name);
                           return image.WritePointFile(out);
                       },
                       [](const std::string& out) {
                           CImage image;
                           // The path is the only text set in this record, so the refusal can come
                           // from nothing but the name in its middle.
                           image.fileName = "/data/" + kJurgen + ".jpg";
                           image.width = image.height = 1;
                           return image.WritePointFile(out);
                       }});
    formats.push_back({"rectification",
                       "rectification.inf",
                       {kSiteFolder + "\xE8\xA3\x9C\xE6\xAD\xA3.bmp"},
                       [](const std::string& in, const std::string& out, Texts& texts) {
                           CImageRectifier rect;
                           if (!rect.ReadInfo(in))
                               return false;
                           texts.push_back(rect.image.fileName);
                           return rect.WriteInfo(out);
                       },
                       [](const std::string& out) {
                           CImageRectifier rect;
                           rect.image.fileName = kJurgen + ".bmp";
                           return rect.WriteInfo(out);
                       }});
    formats.push_back({"Lensfit camera",
                       "lensfit_camera.cmr",
                       {kHyoMigiShita},
                       [](const std::string& in, const std::string& out, Texts& texts) {
                           lensfit::CCamera cam;
                           if (!cam.Read(in))
                               return false;
                           for (const lensfit::CXYZ& m : cam.fiducialMarks)
                               texts.push_back(m.name);
                           return cam.Write(out);
                       },
                       [](const std::string& out) {
                           lensfit::CCamera cam;
                           cam.fiducialMarks.push_back(LensfitMark(kJurgen));
                           return cam.Write(out);
                       }});
    // The expected path mixes real backslash separators with a character whose second CP932 byte
    // is also 5C, directly before the underscore. A reader that works byte by byte would see one
    // separator too many.
    formats.push_back(
        {"Lensfit image points",
         "lensfit_points.swc",
         {"C:\\LensfitSuite Projects\\\xE6\xA0\xA1\xE6\xAD\xA3\\\xE8\xA1\xA8_0001.JPG", kTenHyo,
          kShihyoA},
         [](const std::string& in, const std::string& out, Texts& texts) {
             lensfit::CImage image;
             // Output argument that the reader requires; its value plays no part in this check.
             int kept = 0;
             if (!image.ReadPointFile(in, kept))
                 return false;
             texts.push_back(image.fileName);
             for (const lensfit::CXYZ& p : image.imagePoints)
                 texts.push_back(p.name);
             for (const lensfit::CXYZ& m : image.fiducialMarks)
                 texts.push_back(m.name);
             return image.WritePointFile(out);
         },
         [](const std::string& out) {
             lensfit::CImage image;
             // Here the unstorable text is a point name, not the file name, so the refusal has to
             // come from the point records.
             image.imagePoints.push_back(LensfitMark(kJurgen));
             return image.WritePointFile(out);
         }});
    formats.push_back({"TIN list",
                       "terrain.tls",
                       {kTerrain, kSurfaceLayer},
                       [](const std::string& in, const std::string& out, Texts& texts) {
                           CTinArray tins;
                           // The fixture lists one TIN. The count is checked before tins[0] is
                           // used, as indexing an empty array would be undefined.
                           if (!ReadTinList(in, tins, nullptr, nullptr) || tins.size() != 1)
                               return false;
                           texts.push_back(tins[0]->name);
                           texts.push_back(tins[0]->layer);
                           // The TIN file beside the list has the TIN's name, in UTF-8 on this
                           // system.
                           const std::string folder = out.substr(0, out.find_last_of('/') + 1);
                           // The list is written first, and only if that succeeds is the TIN file
                           // beside it compared with its fixture. For an output /tmp/x/terrain.tls
                           // the folder is /tmp/x/, with the slash kept. The raw pointer is only
                           // lent; tins still owns the TIN.
                           return WriteTinList(out, {tins[0].get()}, nullptr) &&
                                  ReadFileBytes(folder + kTerrain + ".t1$") ==
                                      ReadFileBytes(FixturePath("cp932/" + kTerrain + ".t1$"));
                       },
                       [](const std::string& out) {
                           CTinArray tins;
                           ReadTinList(FixturePath("cp932/terrain.tls"), tins, nullptr, nullptr);
                           // Returning true counts as "not refused" and fails the test, so a
                           // fixture that cannot be loaded is not mistaken for the refusal being
                           // tested.
                           if (tins.size() != 1)
                               return true;
                           // Only the layer is changed; the TIN keeps its storable name, so the
                           // layer text must cause the refusal.
                           tins[0]->layer = kJurgen;
                           return WriteTinList(out, {tins[0].get()}, nullptr);
                       }});
    formats.push_back({"archive",
                       "point_info.bin",
                       {kPointInfo},
                       [](const std::string& in, const std::string& out, Texts& texts) {
                           using namespace platform::open_flags;
                           platform::File from(in, kRead);
                           platform::Archive load(from, platform::Archive::Mode::Load);
                           // The caller owns the object that ReadObject returns, and the
                           // unique_ptr frees it on every way out of the lambda.
                           std::unique_ptr<platform::Object> object(load.ReadObject());
                           // Gives null both for a null object and for an object of another class,
                           // so the one test below covers both.
                           auto* point = dynamic_cast<C2DPointInfo*>(object.get());
                           if (!point)
                               return false;
                           texts.push_back(point->name);
                           platform::File to(out, kWrite | kCreate);
                           platform::Archive store(to, platform::Archive::Mode::Store);
                           store.WriteObject(point);
                           store.Close();
                           // Success is reported without a check of its own; wrong output shows up
                           // when the caller compares the bytes. By then the archive and its file
                           // have been destroyed, the archive first because it is declared last.
                           return true;
                       },
                       nullptr});
    return formats;
}

// Google Test makes a new fixture object for each test, so every test starts with its own folder
// and an empty list of messages.
class StoredTextTest : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir_{"cp932"};
    // The writers are never handed this object, yet their messages turn up in shown(). It has to
    // be alive while they run, which being a member ensures.
    platform::RecordingPrompts prompts_;
};

TEST_F(StoredTextTest, ReadersGiveUtf8AndWritersGiveTheFixturesBytesBack) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        const std::string fixture = FixturePath(std::string("cp932/") + f.fixture);
        // No separator is added, so the file lands inside the folder only if path() ends with a
        // slash.
        const std::string out = dir_.path() + f.fixture;
        Texts texts;
        // A failure ends the whole test, not just this format, because the comparisons below would
        // have nothing valid to compare.
        ASSERT_TRUE(f.round_trip(fixture, out, texts));
        EXPECT_EQ(texts, f.texts);
        // Comparing raw bytes also catches changes that the text comparison cannot see, such as
        // other line ends or a different number format.
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(fixture));
        // The messages are not cleared between formats, so one that is shown early fails this
        // check for each later format as well.
        EXPECT_TRUE(prompts_.shown().empty());
    }
}

TEST_F(StoredTextTest, WritersRefuseWhatCp932CannotHoldAndKeepTheOldFile) {
    for (const Format& f : Formats()) {
        if (!f.write_unstorable)
            continue;  // an archive refuses by raising; the document keeps its file
        SCOPED_TRACE(f.name);
        // Each format gets a folder of its own, so the entry count at the end of the loop sees
        // only what this writer left.
        const std::string folder = dir_.path() + f.fixture + ".d/";
        std::filesystem::create_directory(folder);
        const std::string out = folder + f.fixture;
        ASSERT_TRUE(WriteFileBytes(out, "old contents\r\n"));
        // The messages add up over the formats; without this the count of exactly one would fail
        // from the second format on.
        prompts_.Clear();
        EXPECT_FALSE(f.write_unstorable(out));
        EXPECT_EQ(ReadFileBytes(out), "old contents\r\n");
        // Must be an ASSERT, since the next line takes the first message and would read past an
        // empty list.
        ASSERT_EQ(prompts_.shown().size(), 1u);
        const std::string& message = prompts_.shown()[0].text;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the quoted path and a line break.
        EXPECT_EQ(message.rfind("'" + out + "'\n", 0), 0u) << message;
        // The message quotes the single character that does not fit, not the whole name.
        EXPECT_NE(message.find("\"\xC3\xBC\", which the Shift-JIS character set (code page 932) "
                               "cannot hold"),
                  std::string::npos)
            << message;
        // Nothing was left beside it either (a TIN list writes no TIN file).
        const auto entries = std::distance(std::filesystem::directory_iterator(folder), {});
        // The directory iterator skips the dot entries, so 1 is the old file alone. A leftover
        // temporary file or a TIN file would make it 2.
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(StoredTextTest, TheAlignmentFilesVersionLineIsCodePageText) {
    // The version line must be the tag to be read; a Japanese one decodes, and is refused.
    const std::string path = dir_.path() + "/cloud.alg";
    // 95 5C is one CP932 character. The literal is split after it because the C of CL3 is a hex
    // digit and would extend the escape \x5C.
    ASSERT_TRUE(WriteFileBytes(path,
                               "\x95\x5C"
                               "CL3\r\n1 0 0 0\r\n0 1 0 0\r\n0 0 1 0\r\n0 0 0 1\r\n"));
    PTCLD_ALIGNMENT record;
    std::vector<CPtCldBlock> blocks;
    EXPECT_FALSE(ReadAlgFile(path, record, blocks));
    // The version is filled in although the read fails, which is how the test sees that the line
    // was decoded before it was refused.
    EXPECT_EQ(record.version,
              "\xE8\xA1\xA8"
              "CL3");  // "表CL3"

    PTCLD_ALIGNMENT good;
    // A default record carries the valid tag, and writing it replaces the Japanese file at the
    // same path. This becomes the old file that the refused write further down must leave alone.
    ASSERT_TRUE(WriteAlgFile(path, good, blocks));
    const std::string written = ReadFileBytes(path);
    EXPECT_EQ(written.rfind("CL3_ALG_0.1\r\n", 0), 0u);
    good.version = kJurgen;
    EXPECT_FALSE(WriteAlgFile(path, good, blocks));
    EXPECT_EQ(ReadFileBytes(path), written);
    // Nothing is cleared in this test, so a count of one also proves that the refused read and the
    // good write showed no message.
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_NE(prompts_.shown()[0].text.find(kJurgen), std::string::npos);
}

TEST_F(StoredTextTest, TheLanguageFileTranslatesUtf8ThroughCp932Entries) {
    CLanguageFile file;
    file.SetPath(FixturePath("cp932/SceneWeaver.lng"));
    ASSERT_TRUE(file.Load());
    // The key is plain ASCII and the translation comes back as UTF-8, with the mnemonic (&F)
    // intact.
    EXPECT_EQ(file.Translate("File(&F)"), "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB(&F)");
    EXPECT_EQ(file.Translate("Display"), "\xE8\xA1\xA8\xE7\xA4\xBA");  // 表示
    // A CP932 table cannot contain this key, so the lookup must miss and hand the text back
    // unchanged instead of failing on the conversion.
    EXPECT_EQ(file.Translate(kJurgen), kJurgen);
}

// Paths of Japanese names whose second code-page byte is a backslash (0x5C): "ソ" 83 5C,
// "能" 94 5C, "表" 95 5C. Each format that stores a path gives it back whole, and where the
// reader turns the writer's backslashes into slashes, only the separators turn.
TEST_F(StoredTextTest, PathsWithABackslashAsSecondByteComeBackWhole) {
    const std::string so = "\xE3\x82\xBD", no = "\xE8\x83\xBD", hyo = "\xE8\xA1\xA8";
    // In CP932 the folder is 2F 95 5C 94 5C 2F 83 5C 2F: three 5C bytes that belong to characters,
    // two of them directly before a real separator.
    const std::string folder = "/" + hyo + no + "/" + so + "/";
    struct PathFormat {
        const char* name;
        // Writes `stored` into `path` and reads it back into `read`.
        std::function<bool(const std::string& path, const std::string& stored, std::string& read)>
            round_trip;
        bool backslashesTurn;  // the reader stores '/' for the writer's '\\'
    };
    const PathFormat formats[] = {
        {"station model path",
         [](const std::string& path, const std::string& stored, std::string& read) {
             CStation s;
             s.modelPath = stored;
             CStation back;
             // Reading happens only after a successful write, and into a second object, so the
             // text can have come only from the file.
             if (!s.Write(path) || !back.Read(path))
                 return false;
             read = back.modelPath;
             return true;
         },
         true},
        {"station point data image",
         [](const std::string& path, const std::string& stored, std::string& read) {
             POINT_DATA record;
             record.point.name = "P1";
             record.imageFile = stored;
             CStationObservationSet set;
             if (!WriteStationPointData(path, {record}) || !set.Read(path) ||
                 set.observations.size() != 1)
                 return false;
             read = set.observations[0].imageFile;
             return true;
         },
         false},
        {"image points",
         [](const std::string& path, const std::string& stored, std::string& read) {
             CImage image, back;
             image.fileName = stored;
             image.width = image.height = 1;
             if (!image.WritePointFile(path) || !back.ReadPointFile(path))
                 return false;
             read = back.fileName;
             return true;
         },
         false},
        {"rectification",
         [](const std::string& path, const std::string& stored, std::string& read) {
             CImageRectifier rect, back;
             rect.image.fileName = stored;
             if (!rect.WriteInfo(path) || !back.ReadInfo(path))
                 return false;
             read = back.image.fileName;
             return true;
         },
         false},
        {"Lensfit image points",
         [](const std::string& path, const std::string& stored, std::string& read) {
             lensfit::CImage image, back;
             image.fileName = stored;
             int kept = 0;
             if (!image.WritePointFile(path) || !back.ReadPointFile(path, kept))
                 return false;
             read = back.fileName;
             return true;
         },
         false},
        {"Lensfit image list",
         [](const std::string& path, const std::string& stored, std::string& read) {
             // The image list functions work on text in memory, so this row does the file writing
             // and reading itself.
             if (!WriteFileBytes(path, lensfit::FormatImageList({stored})))
                 return false;
             const lensfit::ImageListContents list = lensfit::ParseImageList(ReadFileBytes(path));
             if (list.status != lensfit::ImageListContents::kOk || list.paths.size() != 1)
                 return false;
             read = list.paths[0];
             return true;
         },
         false},
    };
    // The 5C byte falls before the dot, twice in a row, and as the very last byte of the path,
    // where it could pass for a trailing separator. With six formats and two path styles this
    // makes 36 round trips.
    const std::string names[] = {so + ".swm", no + hyo + ".jpg", "A" + so + "B" + hyo};
    for (const PathFormat& f : formats) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(f.name) + " " + name);
            // The second style puts a real backslash straight after a 5C trail byte: the folder
            // part is 43 3A 5C 83 5C 5C in CP932, where only the first and last 5C are separators.
            for (const std::string& stored :
                 {folder + name, std::string("C:\\") + so + "\\" + name}) {
                std::string read;
                ASSERT_TRUE(f.round_trip(dir_.path() + "/path.txt", stored, read));
                std::string expected = stored;
                // Replacing on the UTF-8 text is exact, because there every byte of a multi-byte
                // character is 80 or above and 5C can only be a real backslash. The C: path
                // expects C:/ in front and both Japanese names untouched.
                if (f.backslashesTurn)
                    std::replace(expected.begin(), expected.end(), '\\', '/');
                EXPECT_EQ(read, expected);
            }
        }
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

}  // namespace
