// The model's list files: name lists in their tagged CP932 form, image lists, point clouds, length
// lists, camera lists confined to the list folder, and writers that keep the old file.
#include "workspace/lists/model_lists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orientation/camera/camera.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "workspace/paths.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// "点" and "座標" in CP932, as a Japanese survey office stores them.
const std::string kTenCp932 = "\x93\x5F";

// Every test works in its own temporary folder, because the test framework builds a new fixture
// for each one, so no file passes from one test to the next. A test either calls a list writer and
// compares the bytes on disk, or lays down raw bytes and checks what the reader makes of them. The
// recorded prompts show whether a call told the user anything, which is checked apart from its
// return value. Inside a test the order of steps matters: files and output vectors are used again,
// and what an earlier call left in them is often what the next check relies on.
class ModelLists : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir_{"lists"};
    platform::RecordingPrompts prompts_;
    std::string Path(const std::string& name) const { return dir_ / name; }
};

TEST_F(ModelLists, NameListsRoundTripInTheirTaggedCp932Form) {
    const std::vector<std::string> cameras = {"Nikon D850", "点"};
    const std::vector<std::string> images = {"img/IMG_0001.JPG", "座標.jpg"};
    ASSERT_TRUE(WriteImageList(Path("m.imagelist"), cameras, images));
    // Strings are UTF-8 in memory and CP932 on disk, so whole files are compared as bytes. A round
    // trip alone would also pass if writer and reader shared the same wrong encoding.
    EXPECT_EQ(ReadFileBytes(Path("m.imagelist")),
              "IMAGELIST_1.00\r\nNikon D850,img/IMG_0001.JPG\r\n" + kTenCp932 +
                  ",\x8D\xC0\x95\x57.jpg\r\n");
    // The stale entry shows that the reader replaces what the vector held and does not append to
    // it.
    std::vector<std::string> c = {"stale"}, i;
    ASSERT_TRUE(ReadImageList(Path("m.imagelist"), c, i));
    EXPECT_EQ(c, cameras);
    EXPECT_EQ(i, images);

    ASSERT_TRUE(WriteStereoPairList(Path("m.pairlist"), {"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}));
    // The tag has 19 characters and CR LF adds two, so the first 21 bytes are exactly the tag
    // line.
    EXPECT_EQ(ReadFileBytes(Path("m.pairlist")).substr(0, 21), "STEREOPAIRLIST_1.00\r\n");
    std::vector<std::string> first, second;
    ASSERT_TRUE(ReadStereoPairList(Path("m.pairlist"), first, second));
    EXPECT_EQ(first, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(second, (std::vector<std::string>{"b.jpg", "c.jpg"}));
    // The pair reader wants its own tag.
    EXPECT_FALSE(ReadImageList(Path("m.pairlist"), c, i));
    // Both vectors still held the image list read above, so finding them empty shows that a
    // refused tag also clears the outputs.
    EXPECT_TRUE(c.empty() && i.empty());

    const std::vector<std::string> clouds = {"scan/s1.cl3", "点群.cl3"}, layers = {"0", "地形"};
    // The two rows end in 1,0 and 20,1, so a writer or reader that swapped step and flag would
    // fail the comparison.
    const std::vector<int> steps = {1, 20}, flags = {0, 1};
    ASSERT_TRUE(WritePtCldList(Path("m.cloudlist"), clouds, layers, steps, flags));
    EXPECT_EQ(ReadFileBytes(Path("m.cloudlist")), "PTCLDLIST_1.00\r\nscan/s1.cl3,0,1,0\r\n" +
                                                      kTenCp932 +
                                                      "\x8C\x51.cl3,\x92\x6E\x8C\x60,20,1\r\n");
    std::vector<std::string> rc, rl;
    std::vector<int> rs, rf;
    ASSERT_TRUE(ReadPtCldListFile(Path("m.cloudlist"), rc, rl, rs, rf));
    EXPECT_EQ(rc, clouds);
    EXPECT_EQ(rl, layers);
    EXPECT_EQ(rs, steps);
    EXPECT_EQ(rf, flags);

    // Length lists carry no tag line, and both numbers are written with six decimals: 3 becomes
    // 3.000000. The sample values need no more than six decimals, so they survive the trip through
    // text.
    const std::vector<CLength> lengths = {{"P1", "P2", 12.345678, 0.002}, {"点1", "点2", 3, 0}};
    ASSERT_TRUE(WriteLengthList(Path("m.length"), lengths));
    EXPECT_EQ(ReadFileBytes(Path("m.length")), "P1,P2,12.345678,0.002000\r\n" + kTenCp932 + "1," +
                                                   kTenCp932 + "2,3.000000,0.000000\r\n");
    std::vector<CLength> back;
    ASSERT_TRUE(ReadLengthList(Path("m.length"), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].firstName, "点1");
    EXPECT_EQ(back[1].secondName, "点2");
    EXPECT_DOUBLE_EQ(back[0].distance, 12.345678);
    EXPECT_DOUBLE_EQ(back[0].accuracy, 0.002);
    EXPECT_DOUBLE_EQ(back[1].distance, 3.0);
    // This covers the refused tag as well: a list of the wrong kind gives false without a message.
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(ModelLists, ImageListLinesAndTagsFromTheTable) {
    // The blanks and the tab around the tag are accepted here, unlike in the point cloud list
    // below, whose tag must match exactly.
    ASSERT_TRUE(WriteFileBytes(Path("a.imagelist"),
                               "  IMAGELIST_1.00 \t\r\n"
                               "CamA,\r\n"              // a camera and nothing else: no entry
                               "CamB,b.jpg,extra\r\n"   // three fields: the first two
                               "\r\n   \r\n"            // empty lines
                               ",c.jpg\r\n"             // no camera: no entry
                               "  CamD , d.jpg  \n"));  // LF alone, blanks trimmed
    std::vector<std::string> cameras, images;
    ASSERT_TRUE(ReadImageList(Path("a.imagelist"), cameras, images));
    EXPECT_EQ(cameras, (std::vector<std::string>{"CamB", "CamD"}));
    EXPECT_EQ(images, (std::vector<std::string>{"b.jpg", "d.jpg"}));

    struct TagCase {
        const char* firstLine;
        bool ok;
    };
    const TagCase cloudTags[] = {
        {"PTCLDLIST_1.00", true},  {"PTCLDLIST_1.00 ", false}, {" PTCLDLIST_1.00", false},
        {"ptcldlist_1.00", false}, {"PTCLDLIST_1.01", false},
    };
    for (const TagCase& t : cloudTags) {
        ASSERT_TRUE(WriteFileBytes(Path("c.cloudlist"), std::string(t.firstLine) + "\r\nc,l\r\n"));
        // The outputs start filled, so the size of 0 expected for a refused tag can only come from
        // the reader clearing them.
        std::vector<std::string> c = {"x"}, l = {"x"};
        std::vector<int> s = {9}, f = {9};
        EXPECT_EQ(ReadPtCldListFile(Path("c.cloudlist"), c, l, s, f), t.ok) << t.firstLine;
        // The entry "c,l" has no step or flag and still counts as one cloud once the tag is
        // accepted.
        EXPECT_EQ(c.size(), t.ok ? 1u : 0u) << t.firstLine;
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(ModelLists, PointCloudFieldsStepsAndFlags) {
    ASSERT_TRUE(WriteFileBytes(Path("c.cloudlist"),
                               "PTCLDLIST_1.00\r\n"
                               "a.cl3,L\r\n"           // name and layer only: step 0, flag 0
                               "b.cl3,L,7,1,more\r\n"  // text after the fourth field ignored
                               "c.cl3,L,x,yes\r\n"     // no number: 0; flag only for "1"
                               ",L,1,1\r\n"            // no name: skipped
                               "d.cl3,,1,1\r\n"));     // no layer: skipped
    std::vector<std::string> c, l;
    std::vector<int> s, f;
    ASSERT_TRUE(ReadPtCldListFile(Path("c.cloudlist"), c, l, s, f));
    EXPECT_EQ(c, (std::vector<std::string>{"a.cl3", "b.cl3", "c.cl3"}));
    EXPECT_EQ(s, (std::vector<int>{0, 7, 0}));
    EXPECT_EQ(f, (std::vector<int>{0, 1, 0}));

    // Lists of unequal length are refused before anything is written.
    EXPECT_FALSE(WritePtCldList(Path("n.cloudlist"), {"a", "b"}, {"0", "0"}, {1}, {0, 0}));
    EXPECT_FALSE(WriteImageList(Path("n.imagelist"), {"a", "b"}, {"a"}));
    EXPECT_FALSE(platform::PathExists(Path("n.cloudlist")));
    EXPECT_FALSE(platform::PathExists(Path("n.imagelist")));
}

TEST_F(ModelLists, LengthAndNameNumberListsReadEveryLine) {
    ASSERT_TRUE(WriteFileBytes(Path("k.len"), "A,B,1.5\r\n   \r\n\r\nC,D,x,0.01,junk\r\n"));
    std::vector<CLength> lengths;
    ASSERT_TRUE(ReadLengthList(Path("k.len"), lengths));
    ASSERT_EQ(lengths.size(), 3u);  // the line of blanks counts, the empty one does not
    EXPECT_EQ(lengths[0].firstName, "A");
    EXPECT_DOUBLE_EQ(lengths[0].distance, 1.5);
    EXPECT_DOUBLE_EQ(lengths[0].accuracy, 0.0);
    EXPECT_EQ(lengths[1].firstName, "");
    EXPECT_EQ(lengths[1].secondName, "");
    EXPECT_DOUBLE_EQ(lengths[1].distance, 0.0);
    // The "x" reads as 0 without shifting the columns: 0.01 is still taken as the accuracy, and
    // the fifth field is ignored.
    EXPECT_DOUBLE_EQ(lengths[2].distance, 0.0);
    EXPECT_DOUBLE_EQ(lengths[2].accuracy, 0.01);

    // A binary header of 37 bytes, as the TIN list has, then text entries.
    std::string bytes(36, '\0');
    bytes[0] = 'T';
    // The line feed is byte 37, so reading from offset 37 starts right at the first name. The
    // empty line is then skipped, " ,5" is kept as an empty name with number 5, and "b.t1$"
    // without a number gets 0.
    bytes += "\n" + kTenCp932 + ".t1$,3\r\n\r\n ,5\r\nb.t1$\r\n";
    ASSERT_TRUE(WriteFileBytes(Path("t.tinlist"), bytes));
    std::vector<std::string> names;
    std::vector<int> numbers;
    ASSERT_TRUE(ReadNameNumberList(Path("t.tinlist"), names, numbers, 37));
    EXPECT_EQ(names, (std::vector<std::string>{"点.t1$", "", "b.t1$"}));
    EXPECT_EQ(numbers, (std::vector<int>{3, 5, 0}));
    // An offset past the end of the file is a success with no entries, and the three names from
    // the call before are cleared. A missing file or an empty path is a failure.
    ASSERT_TRUE(ReadNameNumberList(Path("t.tinlist"), names, numbers, 1000));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(ReadNameNumberList(Path("missing"), names, numbers, 0));
    EXPECT_FALSE(ReadNameNumberList("", names, numbers, 0));
}

// Sets just the name, focal length and resolution. The name matters most to these tests, since the
// list writer forms the camera's file name from it: "D850" gives D850.cmr.
CCamera MakeCamera(const std::string& name, double focal) {
    CCamera camera;
    camera.name = name;
    camera.focalLength = focal;
    camera.resolution.Set(0.005, 0.005, 0);
    return camera;
}

TEST_F(ModelLists, CameraListWritesEachCameraBesideTheList) {
    // The name that leads out of the folder stands between two good ones, so the test also shows
    // that leaving it out does not stop the cameras after it, nor fail the call.
    const std::vector<CCamera> cameras = {MakeCamera("D850", 24.0), MakeCamera("../Outside", 50),
                                          MakeCamera("広角", 18)};
    ASSERT_TRUE(WriteCameraList(Path("m.cameralist"), cameras));
    EXPECT_EQ(ReadFileBytes(Path("m.cameralist")),
              "CAMERALIST_1.00\r\nD850.cmr\r\n\x8D\x4C\x8A\x70.cmr\r\n");
    EXPECT_TRUE(platform::PathExists(Path("D850.cmr")));
    EXPECT_TRUE(platform::PathExists(Path("広角.cmr")));
    EXPECT_FALSE(platform::PathExists(dir_.path() + "../Outside.cmr"));

    // A camera whose file cannot be written (a folder of its file's name stands in for it)
    // fails the list, which keeps what it held: the camera is never dropped in silence.
    ASSERT_TRUE(platform::CreateDirectory(Path("Blocked.cmr")));
    std::vector<CCamera> blocked = cameras;
    // Placed second, the blocked camera comes after one that can be written, so the failure arises
    // partway through the list.
    blocked.insert(blocked.begin() + 1, MakeCamera("Blocked", 35));
    EXPECT_FALSE(WriteCameraList(Path("m.cameralist"), blocked));
    EXPECT_EQ(ReadFileBytes(Path("m.cameralist")),
              "CAMERALIST_1.00\r\nD850.cmr\r\n\x8D\x4C\x8A\x70.cmr\r\n");

    std::vector<CCamera> back = {MakeCamera("stale", 1)};
    ASSERT_TRUE(ReadCameraList(Path("m.cameralist"), back));
    ASSERT_EQ(back.size(), 2u);  // the one outside the folder is not written
    EXPECT_EQ(back[0].name, "D850");
    EXPECT_DOUBLE_EQ(back[0].focalLength, 24.0);
    EXPECT_EQ(back[1].name, "広角");

    // An empty list is valid: the file holds the tag line alone and reads back as success with no
    // cameras, clearing the two that were in the vector.
    ASSERT_TRUE(WriteCameraList(Path("e.cameralist"), {}));
    EXPECT_EQ(ReadFileBytes(Path("e.cameralist")), "CAMERALIST_1.00\r\n");
    EXPECT_TRUE(ReadCameraList(Path("e.cameralist"), back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(ReadCameraList("", back));
}

TEST_F(ModelLists, CameraListEntriesOutsideTheListFolderAreNeverFollowed) {
    platform::ScopedTempFolder other("elsewhere");
    CCamera outside = MakeCamera("Far", 50);
    // The camera file really exists, so an entry that leads to it is dropped for where it points
    // and not because nothing is there.
    ASSERT_TRUE(outside.Write(other / "Far.cmr"));
    ASSERT_TRUE(platform::CreateDirectory(Path("sub")));
    CCamera nested = MakeCamera("Near", 28);
    // A folder below the list's own is refused too: an entry has to be a bare file name.
    ASSERT_TRUE(nested.Write(Path("sub/Near.cmr")));
    CCamera beside = MakeCamera("Here", 35);
    ASSERT_TRUE(beside.Write(Path("Here.cmr")));
    // The outside folder as seen from the list's folder.
    const std::string up = "../" + SplitPath(other.path(), 7);
    // The entries are an absolute path, a climb with each kind of slash, a subfolder with each
    // kind of slash, and "..". The last one, here.CMR, is accepted although the file is Here.cmr,
    // because names are matched without regard to case.
    ASSERT_TRUE(WriteFileBytes(Path("m.cameralist"), "CAMERALIST_1.00\r\n" + other.path() +
                                                         "Far.cmr\r\n" + up + "/Far.cmr\r\n" +
                                                         "..\\" + "Far.cmr\r\nsub/Near.cmr\r\n" +
                                                         "sub\\Near.cmr\r\n..\r\nhere.CMR\r\n"));
    std::vector<CCamera> cameras;
    ASSERT_TRUE(ReadCameraList(Path("m.cameralist"), cameras));
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].name, "Here");
}

TEST_F(ModelLists, WritersKeepTheOldFileWhenTheyCannotWrite) {
    ASSERT_TRUE(WriteImageList(Path("m.imagelist"), {"c"}, {"old.jpg"}));
    const std::string before = ReadFileBytes(Path("m.imagelist"));
    // A character Shift-JIS lacks: nothing is written, and the user is told.
    EXPECT_FALSE(WriteImageList(Path("m.imagelist"), {"c"}, {"\xF0\x9F\x93\xB7.jpg"}));
    EXPECT_EQ(ReadFileBytes(Path("m.imagelist")), before);
    // Stops the test here if no message was recorded, since the next checks index the first one.
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_NE(prompts_.shown()[0].text.find("m.imagelist"), std::string::npos);
    // The message names the character the code page lacks, as every code-page writer's does.
    EXPECT_NE(prompts_.shown()[0].text.find("holds \"\xF0\x9F\x93\xB7\""), std::string::npos)
        << prompts_.shown()[0].text;

    EXPECT_FALSE(WriteLengthList("", {}));
    // The writer does not create missing folders, so a path through one fails.
    EXPECT_FALSE(WriteImageList(Path("no/such/folder/x.imagelist"), {}, {}));
    // Root is not held back by permission bits, so the write would succeed and the check would
    // mean nothing.
    if (geteuid() != 0) {
        ASSERT_TRUE(platform::CreateDirectory(Path("ro")));
        ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
        // The message about the missing character is still recorded, so without this the count of
        // one below would not hold.
        prompts_.Clear();
        EXPECT_FALSE(WriteStereoPairList(Path("ro/x.pairlist"), {}, {}));
        ASSERT_EQ(prompts_.shown().size(), 1u);
        EXPECT_NE(prompts_.shown()[0].text.find("Cannot open file."), std::string::npos);
        // Removing entries from a folder needs write permission on it, so the mode is put back
        // before the temporary folder is cleaned up.
        chmod(Path("ro").c_str(), 0755);
    }
}

}  // namespace
