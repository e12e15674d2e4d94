// The relative-orientation and exterior-orientation files of the state, byte for byte against
// files written by hand, with the origin reduction and the modification times.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/geometry/angles.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "tests/support/near.h"

namespace {

using testsupport::Crlf;

// Returns -1 when the status cannot be read, so a missing file fails the comparison with an
// expected time.
int64_t Modified(const std::string& path) {
    platform::FileStatus status;
    return platform::File::GetStatus(path, status) ? status.modified : -1;
}

// Two images of one camera, two control points and one pair. The state starts without pair records
// or oriented images, and each test adds what it needs.
class OrientationFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CCamera camera;
        camera.name = "cam";
        camera.focalLength = 50.0;
        camera.resolution.Set(0.005, 0.005, 0.0);
        state_.AddCamera(camera);
        for (const char* name : {"left.jpg", "right.jpg"}) {
            CImage image;
            image.fileName = name;
            for (int i = 0; i < 8; ++i)
                image.imagePoints.emplace_back("p" + std::to_string(i), 100.0 * i, 50.0 * i, 0);
            state_.AddImage(0, image);
        }
        // The factor 1000 turns metres into the state's millimetres: the first point's x of 1000.5
        // becomes the origin's 1000500.
        state_.SetControlPoints({{"C1", 1000.5, 2000.25, 30.0}, {"C2", 1010, 2010, 31}}, CXYZ(),
                                1000.0);
        state_.UpdateAll();
        // The names must equal the images' file names, because reading a pair file fails when an
        // image of the pair is not in the state.
        state_.pairs.push_back({"left.jpg", "right.jpg", 0.0, 0.0});
    }

    // A pair record with round values in degrees.
    CRelOri SolvedPair() const {
        // Angles are held in radians and written in degrees, so 1.5 degrees must appear as
        // 1.500000. The first centre keeps its default, which the file shows as three zeros.
        CRelOri rel;
        rel.imageNames[0] = "left.jpg";
        rel.imageNames[1] = "right.jpg";
        rel.projectionCentres[1].Set(1.0, 0.02, -0.015);
        rel.angles[0].Set(0.0, 1.5 * kDegToRad, -2.25 * kDegToRad);
        rel.angles[1].Set(0.125 * kDegToRad, -0.75 * kDegToRad, 3.0 * kDegToRad);
        rel.result = 1;
        rel.timeStamp = 1700000000;
        return rel;
    }

    platform::RecordingPrompts prompts_;
    platform::ScopedTempFolder folder_{"relfile"};
    COrientation state_;
};

// The tag and two names, then for each image the centre x, y, z and omega, phi, kappa in degrees.
// Line ends are LF here, and Crlf() makes the form that is expected on disk.
const char kRelText[] =
    "QX3_REL_FILEVER1.0\nleft.jpg\nright.jpg\n"
    "0.000000\n0.000000\n0.000000\n0.000000\n1.500000\n-2.250000\n"
    "1.000000\n0.020000\n-0.015000\n0.125000\n-0.750000\n3.000000\n";

TEST_F(OrientationFilesTest, RelativeOrientationFileIsTheHandWrittenLayout) {
    state_.relOris = {SolvedPair()};
    const std::string path = folder_ / "pair.rel";
    ASSERT_TRUE(state_.WriteRelOriFile(0, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), Crlf(kRelText));
    EXPECT_EQ(Modified(path), 1700000000);

    // Read back into a fresh record; a file with LF line ends reads alike.
    for (bool crlf : {true, false}) {
        SCOPED_TRACE(crlf);
        testsupport::WriteFileBytes(path, crlf ? Crlf(kRelText) : std::string(kRelText));
        // A time other than the record's 1700000000 shows that the time stamp is taken from the
        // file.
        platform::File::SetModifiedTime(path, 1600000000);
        // With no record left, reading has to create the one for pair 0 by itself.
        state_.relOris.clear();
        ASSERT_TRUE(state_.ReadRelOriFile(0, path));
        ASSERT_EQ(state_.relOris.size(), 1u);
        const CRelOri& rel = state_.relOris[0];
        const CRelOri want = SolvedPair();
        EXPECT_EQ(rel.result, 1);
        EXPECT_EQ(rel.timeStamp, 1600000000);
        EXPECT_EQ(rel.rotationModel, kRotXYZ);
        EXPECT_EQ(rel.imageNames[1], "right.jpg");
        EXPECT_EQ(rel.photoPoints[0].size(), 8u);  // set up from the images
        for (int k = 0; k < 2; ++k) {
            EXPECT_LT(rel.projectionCentres[k].Distance(want.projectionCentres[k]), 1e-12);
            EXPECT_NEAR(rel.angles[k].omega, want.angles[k].omega, 1e-12);
            EXPECT_NEAR(rel.angles[k].phi, want.angles[k].phi, 1e-12);
            EXPECT_NEAR(rel.angles[k].kappa, want.angles[k].kappa, 1e-12);
            CRot r;
            r.FromAngles(kRotXYZ, want.angles[k]);
            // The matrices are not in the file, so they must have been rebuilt from the angles.
            // The normal rotation is checked as the transpose: its r31 against r13.
            EXPECT_NEAR(rel.rotations[k].r13, r.r13, 1e-12);
            EXPECT_NEAR(rel.normalRotations[k].r31, r.r13, 1e-12);
        }
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(OrientationFilesTest, NamesAreStoredInTheSystemCodePage) {
    state_.relOris = {SolvedPair()};
    state_.relOris[0].imageNames[0] = "\xe5\x86\x99\xe7\x9c\x9f.jpg";  // "photo" in kanji
    const std::string path = folder_ / "pair.rel";
    ASSERT_TRUE(state_.WriteRelOriFile(0, path));
    const std::string bytes = testsupport::ReadFileBytes(path);
    // The six UTF-8 bytes of the two characters become four bytes in Shift-JIS. The line ends
    // around them make sure that nothing else is on the name's line.
    EXPECT_NE(bytes.find("\r\n\x8e\xca\x90\x5e.jpg\r\n"), std::string::npos);

    // A name the code page cannot hold is refused and the file on disk stays as it was.
    state_.relOris[0].imageNames[1] = "\xf0\x9f\x93\xb7.jpg";  // a camera emoji
    EXPECT_FALSE(state_.WriteRelOriFile(0, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
}

TEST_F(OrientationFilesTest, PairWithoutResultDeletesTheOldFile) {
    const std::string path = folder_ / "pair.rel";
    testsupport::WriteFileBytes(path, "old");
    // A default record has no result. There is then nothing to write, which counts as success, but
    // the stale file must go.
    state_.relOris = {CRelOri()};
    EXPECT_TRUE(state_.WriteRelOriFile(0, path));
    EXPECT_FALSE(platform::PathExists(path));
    // Index 1 lies past the single record, and an empty path names no file; both are refused.
    EXPECT_FALSE(state_.WriteRelOriFile(1, path));
    EXPECT_FALSE(state_.WriteRelOriFile(0, ""));
}

TEST_F(OrientationFilesTest, ShortFilesTagsAndMissingImages) {
    const std::string path = folder_ / "pair.rel";
    struct Case {
        const char* label;
        std::string text;
        bool read;
        const char* message;  // the start of the message shown, or null
    };
    // The tag is compared with its case but without trailing blanks. Both names are required,
    // while the numbers after them may be missing. Only a wrong tag and an empty file bring up a
    // message; a missing or blank name fails silently.
    const Case cases[] = {
        {"tag with trailing blanks", "QX3_REL_FILEVER1.0  \t\nleft.jpg\nright.jpg\n", true,
         nullptr},
        {"tag in other case", "qx3_rel_filever1.0\nleft.jpg\nright.jpg\n", false,
         "'%PATH%'\nDifferent file version."},
        {"empty file", "", false, "'%PATH%'\nFailed to read file."},
        {"no second name", "QX3_REL_FILEVER1.0\nleft.jpg\n", false, nullptr},
        {"blank second name", "QX3_REL_FILEVER1.0\nleft.jpg\n  \n1\n", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        state_.relOris = {SolvedPair()};
        // A marker value that the file does not carry: if it is still there after a failed read,
        // the record was not set up anew.
        state_.relOris[0].sigma0 = 42.0;
        // The prompts collect over the whole test, so they are cleared to count the messages of
        // one case.
        prompts_.Clear();
        testsupport::WriteFileBytes(path, c.text);
        EXPECT_EQ(state_.ReadRelOriFile(0, path), c.read);
        if (c.read) {
            // Only the names: result 1, the set-up centres and identity attitudes.
            const CRelOri& rel = state_.relOris[0];
            EXPECT_EQ(rel.result, 1);
            // The old record had a second centre of (1, 0.02, -0.015) and a kappa of 3 degrees.
            // Finding (1, 0, 0) and zero shows that a successful read starts from a fresh set-up,
            // not from the old values.
            EXPECT_EQ(rel.projectionCentres[0].Distance(CXYZ(0, 0, 0)), 0.0);
            EXPECT_EQ(rel.projectionCentres[1].Distance(CXYZ(1, 0, 0)), 0.0);
            EXPECT_EQ(rel.angles[1].kappa, 0.0);
            EXPECT_EQ(rel.rotations[1].r12, 0.0);
            EXPECT_EQ(rel.rotations[1].r11, 1.0);
        } else {
            EXPECT_EQ(state_.relOris[0].sigma0, 42.0);  // unchanged
            EXPECT_EQ(state_.relOris[0].angles[1].kappa, 3.0 * kDegToRad);
        }
        if (c.message) {
            ASSERT_EQ(prompts_.shown().size(), 1u);
            std::string want = c.message;
            // 6 is the length of the placeholder %PATH%.
            want.replace(want.find("%PATH%"), 6, path);
            EXPECT_EQ(prompts_.shown()[0].text, want);
        } else {
            EXPECT_TRUE(prompts_.shown().empty());
        }
    }

    // A file that stops inside the second image keeps what it read, the rest as set up.
    testsupport::WriteFileBytes(
        path, "QX3_REL_FILEVER1.0\nl\nr\n1\n2\n3\n10\n20\n30\n4\n5\n6\n45\n\n7\n");
    // The names l and r match no image, yet the file is read, as the images are found through the
    // pair list. The blank line after 45 ends the numbers, so the 7 behind it is not taken as phi.
    ASSERT_TRUE(state_.ReadRelOriFile(0, path));
    const CRelOri& rel = state_.relOris[0];
    EXPECT_EQ(rel.projectionCentres[0].y, 2.0);
    EXPECT_NEAR(rel.angles[0].kappa, 30 * kDegToRad, 1e-15);
    EXPECT_EQ(rel.projectionCentres[1].z, 6.0);
    EXPECT_NEAR(rel.angles[1].omega, 45 * kDegToRad, 1e-15);
    EXPECT_EQ(rel.angles[1].phi, 0.0);
    // Omega alone would give r22 = cos 45 = 0.707; the matrix is built only from a full set of
    // angles.
    EXPECT_EQ(rel.rotations[1].r22, 1.0);  // incomplete: identity

    // A pair whose image is not in the state, or outside the pair list.
    testsupport::WriteFileBytes(path, kRelText);
    // The file itself is valid again, so the failures below come from the pair's image name, the
    // index and the missing file in turn.
    state_.pairs[0].imageName1 = "gone.jpg";
    EXPECT_FALSE(state_.ReadRelOriFile(0, path));
    EXPECT_FALSE(state_.ReadRelOriFile(1, path));
    EXPECT_FALSE(state_.ReadRelOriFile(0, folder_ / "missing.rel"));
}

TEST_F(OrientationFilesTest, BatchFilesAreNamedAfterThePairsAndImages) {
    state_.relOris = {SolvedPair()};
    ASSERT_TRUE(state_.WriteAllRelOriFiles(folder_.path(), "rel"));
    const std::string relPath = folder_ / "left.jpg-right.jpg.rel";
    EXPECT_EQ(testsupport::ReadFileBytes(relPath), Crlf(kRelText));
    // The folder is passed without its closing separator and the extension is empty: the separator
    // is put in, and no dot is left at the end of the name.
    EXPECT_EQ(state_.RelOriFilePath(0, folder_.path().substr(0, folder_.path().size() - 1), ""),
              folder_ / "left.jpg-right.jpg");
    state_.relOris.clear();
    ASSERT_TRUE(state_.ReadAllRelOriFiles(folder_.path(), "rel"));
    EXPECT_EQ(state_.relOris[0].result, 1);

    // A stored name with folders is reduced to its plain file name.
    state_.images[1].fileName = "../../elsewhere/right.jpg";
    EXPECT_EQ(state_.ExtFilePath(1, folder_.path(), "ext"), folder_ / "right.jpg.ext");
    // Two dots leave no plain file name, so the path comes back empty instead of pointing to the
    // parent folder.
    state_.images[1].fileName = "..";
    EXPECT_EQ(state_.ExtFilePath(1, folder_.path(), "ext"), "");
}

TEST_F(OrientationFilesTest, ExteriorOrientationFileAddsAndSubtractsTheOrigin) {
    // The origin is the first control point in mm; the image centre is held reduced.
    ASSERT_DOUBLE_EQ(state_.origin.x, 1000500.0);
    CImage& image = state_.images[0];
    // In the file, x is (12345.678 + 1000500) / 1000 = 1012.845678 m and y is (-2250.5 + 2000250)
    // / 1000 = 1997.9995 m. No value has more than three decimals in mm, so the six decimals in
    // metres lose nothing.
    image.center.Set(12345.678, -2250.5, 100000.0);
    image.angles.Set(0.5 * kDegToRad, -1.25 * kDegToRad, 90.0 * kDegToRad);
    image.rotation.FromAngles(kRotXYZ, image.angles);
    // Only an oriented image is written.
    image.oriented = 1;
    image.timeStamp = 1650000000;
    const std::string path = folder_ / "left.ext";
    ASSERT_TRUE(state_.WriteExtFile(0, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              Crlf("QX3_EXT_FILEVER1.0\n1012.845678\n1997.999500\n130.000000\n"
                   "0.500000\n-1.250000\n90.000000\n"));
    EXPECT_EQ(Modified(path), 1650000000);

    // Reading twice gives the same centre: the origin comes off after each scaling.
    image.center.Set(0, 0, 0);
    image.oriented = 0;
    for (int pass = 0; pass < 2; ++pass) {
        CImage copy;
        ASSERT_TRUE(state_.ReadImageOrientation(0, path, &copy));
        const CImage& read = state_.images[0];
        EXPECT_TRUE(testsupport::PointNear(read.center, CXYZ0(12345.678, -2250.5, 100000.0), 1e-6));
        EXPECT_NEAR(read.angles.kappa, 90.0 * kDegToRad, 1e-12);
        // Reading marks the image 2, although it was 1 when it was written.
        EXPECT_EQ(read.oriented, 2);
        EXPECT_EQ(read.timeStamp, 1650000000);
        EXPECT_EQ(copy.center.x, read.center.x);
        // The list is sized for both images, but only the one that was read gets its 11
        // parameters.
        ASSERT_EQ(state_.dlts.size(), 2u);
        EXPECT_EQ(state_.dlts[0].parameters.size(), 11u);
        EXPECT_TRUE(state_.dlts[1].parameters.empty());
    }

    // An image that is not oriented deletes its old file and writes none.
    EXPECT_TRUE(state_.WriteExtFile(1, folder_ / "right.ext"));
    EXPECT_FALSE(platform::PathExists(folder_ / "right.ext"));
    testsupport::WriteFileBytes(folder_ / "right.ext", "old");
    ASSERT_TRUE(state_.WriteAllExtFiles(folder_.path(), "ext"));
    EXPECT_FALSE(platform::PathExists(folder_ / "right.jpg.ext"));
    EXPECT_TRUE(platform::PathExists(folder_ / "left.jpg.ext"));
    state_.images[0].oriented = 0;
    // The second image has no file in the folder. That does not fail the batch, and the image
    // stays unoriented.
    ASSERT_TRUE(state_.ReadAllExtFiles(folder_.path(), "ext"));
    EXPECT_EQ(state_.images[0].oriented, 2);
    EXPECT_EQ(state_.images[1].oriented, 0);

    // A short file changes nothing.
    testsupport::WriteFileBytes(path, Crlf("QX3_EXT_FILEVER1.0\n1\n2\n3\n4\n5\n"));
    // Five of the six numbers are not enough. Unlike the pair file, which keeps what it could
    // read, this one is refused as a whole and the centre from the last read stays.
    EXPECT_FALSE(state_.ReadImageOrientation(0, path));
    EXPECT_NEAR(state_.images[0].center.x, 12345.678, 1e-6);
    // There are two images, so index 2 is the first one out of range for reading and writing.
    EXPECT_FALSE(state_.ReadImageOrientation(2, path));
    EXPECT_FALSE(state_.WriteExtFile(2, path));
}

}  // namespace
