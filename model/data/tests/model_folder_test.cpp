// The model folder: the file set a save writes and its bytes, the image list taken from the
// thumbnails, a save that fails part way, the save through the histories, the exchange of
// snapshot files and the copy of a model folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>

#include "image/raster/dib.h"
#include "model/data/tests/model_test_support.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/sandbox.h"
#include "workspace/lists/coordinate_files.h"

namespace {

// Checks what a model leaves on disk: the exact files and bytes of a save, a failed save that must
// give back the previous files, saves through the undo histories, the exchange of two files, the
// cloud list and the copy of a model folder. The fixtures build a model in a temporary directory,
// and the tests compare real folder contents with expected names and bytes. FilesIn returns the
// names as a set with a slash after each folder, so a leftover entry fails a comparison just as a
// missing one does. Failures come from a file size limit in a child process or from injected file
// errors.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    platform::FileFind find;
    for (bool more = find.FindFile(folder + "*"); more; more = find.FindNextFile())
        names.insert(find.GetFileName() + (find.IsDirectory() ? "/" : ""));
    return names;
}

// Uncompressed, 96 by 64 pixels at 24 bits take 96 * 3 * 64 = 18432 bytes, so even one tile is
// larger than the 4096-byte limit used in the failed save. EXPECT is used because ASSERT returns
// without a value and does not compile in a function that returns an image.
CDib Thumbnail() {
    CDib image;
    EXPECT_TRUE(image.CreateImage(96, 64, 24, 0, false, 128));
    return image;
}

// A small model: one camera with two images (one inside the model folder, one outside),
// a stray thumbnail, a pair, a layer with a polyline, a point, an elevation text and a
// known length.
class SmallModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The closing slash is part of the value, because file names are appended to it directly.
        folder = dir.File("Bridge") + "/";
        ASSERT_TRUE(platform::CreateDirectory(folder));
        model = std::make_unique<CModelData>(model_test::Settings(dir));
        Fill(*model, folder);
    }
    static void Fill(CModelData& m, const std::string& modelFolder) {
        m.m_modelFolder = modelFolder;
        m.m_modelName = "Bridge";
        // With undo off the save writes the lists directly; tests that need the save through the
        // histories set this back to 0.
        m.m_undoOff = 1;
        CCamera camera;
        camera.name = "camA";
        camera.focalLength = 8.5;
        // These strings tie images to the camera by file name without folder or extension: IMG1
        // finds IMG1.jpg and IMG2 finds /elsewhere/IMG2.JPG, while stray.jpg matches neither.
        camera.strings = {"IMG1", "IMG2"};
        m.m_cameras = {camera};
        m.m_imageList.AddTile(Thumbnail(), modelFolder + "IMG1.jpg");
        // The stray tile sits between the two camera images, so the image list has to skip an
        // entry in the middle and not just at the end.
        m.m_imageList.AddTile(Thumbnail(), "/elsewhere/stray.jpg");
        m.m_imageList.AddTile(Thumbnail(), "/elsewhere/IMG2.JPG");
        m.m_pairLeftNames = {"IMG1"};
        m.m_pairRightNames = {"IMG2"};
        CLayer layer;
        layer.name = "0";
        m.m_layers = {layer};
        CPolyline pl;
        pl.AddVertex(CVertex(0, 0, 0));
        pl.AddVertex(CVertex(1, 2, 3));
        m.m_polylines = {pl};
        CXYZ p("P1", 1, 2, 3);
        p.layer = "0";
        m.m_points = {p};
        m.m_elevationTexts = {CXYZ("E1", 4, 5, 6.5)};
        // P2 is not among the model's points; the length is written with the names it carries all
        // the same.
        m.m_knownLengths = {CLength{"P1", "P2", 10.0, 0.001}};
    }
    std::string FileBytes(const std::string& name) {
        return testsupport::ReadFileBytes(folder + name);
    }

    // Declared first and so destroyed last: the model, which deletes its temporary tree when it
    // goes, is destroyed while this directory still stands.
    testsupport::TempDir dir;
    std::string folder;
    std::unique_ptr<CModelData> model;
};

TEST_F(SmallModel, SaveWritesExactlyTheFileSetWithTheListedBytes) {
    model->SaveModel();
    // The archive is stored by a separate call, and the expected set below counts it along with
    // the files of SaveModel.
    model_test::StoreFile(*model, folder + "Bridge.swm");
    const std::set<std::string> expected = {"Bridge.swm",
                                            "Bridge.cameralist",
                                            "camA.cmr",
                                            "Bridge.imagelist",
                                            "Bridge.pairlist",
                                            "Bridge.thumbnail",
                                            "Bridge.orthothumbnail",
                                            "Bridge.shape",
                                            "Bridge.point",
                                            "Bridge.elevation",
                                            "Bridge.tinlist",
                                            "Bridge.length",
                                            "Bridge.cloudlist",
                                            "Bridge.stationlist"};
    EXPECT_EQ(FilesIn(folder), expected);

    // The list holds only the names of the camera files; each camera's data goes into its own
    // file, here camA.cmr.
    EXPECT_EQ(FileBytes("Bridge.cameralist"), "CAMERALIST_1.00\r\ncamA.cmr\r\n");
    // The stray tile belongs to no camera; the image inside the folder is relative.
    EXPECT_EQ(FileBytes("Bridge.imagelist"),
              "IMAGELIST_1.00\r\ncamA,IMG1.jpg\r\ncamA,/elsewhere/IMG2.JPG\r\n");
    EXPECT_EQ(FileBytes("Bridge.pairlist"), "STEREOPAIRLIST_1.00\r\nIMG1,IMG2\r\n");
    EXPECT_EQ(FileBytes("Bridge.point"), "P1,1.000000,2.000000,3.000000,0,0,0,\r\n");
    EXPECT_EQ(FileBytes("Bridge.elevation"), "1\r\nE1  4.000000 5.000000 6.500000 0.000000 0\r\n");
    EXPECT_EQ(FileBytes("Bridge.length"), "P1,P2,10.000000,0.001000\r\n");
    EXPECT_EQ(FileBytes("Bridge.cloudlist"), "PTCLDLIST_1.00\r\n");
    EXPECT_EQ(FileBytes("Bridge.stationlist"), "STATIONLIST_FILE_1.00\r\n");
    // The 32-byte header, the count 0 and a line feed.
    EXPECT_EQ(FileBytes("Bridge.tinlist"),
              std::string("TINLIST_1.00") + std::string(24, '\0') + "\n");
    // An empty tile list: version, no tiles, five empty counted arrays.
    EXPECT_EQ(FileBytes("Bridge.orthothumbnail"),
              model_test::Bytes().Int(1).Int(0).Count(0).Count(0).Count(0).Count(0).Count(0).str());
    const std::string thumbnails = FileBytes("Bridge.thumbnail");
    // The count is 3 because the thumbnail file keeps the stray tile that the image list leaves
    // out. The first tile's bitmap follows directly after these two integers, at byte 8.
    EXPECT_EQ(thumbnails.substr(0, 8), model_test::Bytes().Int(1).Int(3).str());
    EXPECT_EQ(thumbnails.substr(8, 2), "BM");

    // A second model reads the shape file, so the values checked can only come from the disk and
    // not from the model that saved them.
    CModelData back(model_test::Settings(dir));
    ASSERT_TRUE(back.ReadLayerDataFile(folder + "Bridge.shape", false, true, false));
    ASSERT_EQ(back.m_polylines.size(), 1u);
    EXPECT_EQ(back.m_polylines[0].vertices[1].z, 3.0);
    CDibList tiles;
    ASSERT_TRUE(tiles.LoadFromFile(folder + "Bridge.thumbnail"));
    EXPECT_EQ(tiles.GetLabel(2), "/elsewhere/IMG2.JPG");
}

TEST_F(SmallModel, AFailedSaveLeavesTheWholeFolderAsThePreviousSaveLeftIt) {
    // This first save is the reference: its file names and bytes are recorded, and the failed save
    // must end with exactly these.
    ASSERT_TRUE(model->SaveModel());
    const std::set<std::string> files = FilesIn(folder);
    std::map<std::string, std::string> before;
    for (const std::string& f : files)
        before[f] = FileBytes(f);

    // A point line takes about 40 bytes, so 400 more make some 16 KB, and the point file too would
    // pass the 4 KiB limit. The edits below change several files, so that one left in its new
    // state differs from the recorded bytes.
    for (int i = 0; i < 400; ++i) {
        CXYZ p("Q" + std::to_string(i), i, 2 * i, 0.5);
        p.layer = "0";
        model->m_points.push_back(p);
        model->m_polylines.push_back(model->m_polylines[0]);
    }
    model->m_knownLengths[0].distance = 12.5;
    model->m_pairLeftNames[0] = "IMG2";
    // Writing stops at 4 KiB a file, as on a full disk: the small lists are written (the
    // pair list changed), the thumbnails do not fit, and every file goes back.
    const testsupport::ChildResult child = testsupport::RunWithFileSizeLimit(4096, [&] {
        // The limit applies to the child process only, so the parent keeps the same edited model
        // and can save it later without the limit. Expectations that fail in the child would not
        // reach the parent's test result, so the outcome travels back as an exit code.
        platform::RecordingPrompts prompts;
        if (model->SaveModel())
            return 1;
        // The count is tested first, because the text of the first prompt may only be read when
        // there is one.
        if (prompts.shown().size() != 1 ||
            prompts.shown()[0].text != "Disk full while accessing " + folder + "Bridge.thumbnail.")
            return 2;
        return 0;
    });
    ASSERT_TRUE(child.ran);
    EXPECT_EQ(child.exit_code, 0) << "1 reported as saved, 2 not the first failed file's message";

    EXPECT_EQ(FilesIn(folder), files);  // no side file or kept copy left behind
    for (const std::string& f : files)
        EXPECT_EQ(FileBytes(f), before[f]) << f << " is not the previous save's";

    // Where everything fits, the same save writes every file anew.
    ASSERT_TRUE(model->SaveModel());
    EXPECT_EQ(FileBytes("Bridge.length"), "P1,P2,12.500000,0.001000\r\n");
    EXPECT_EQ(FileBytes("Bridge.pairlist"), "STEREOPAIRLIST_1.00\r\nIMG2,IMG2\r\n");
    std::vector<CXYZ> points;
    ASSERT_TRUE(ReadCsvPointList(folder + "Bridge.point", points));
    // The first point and the 400 added ones.
    EXPECT_EQ(points.size(), 401u);
}

// A list that cannot be written names itself and the cause, in both save sequences, and the
// save says it failed.
TEST_F(SmallModel, AListThatCannotBeWrittenNamesTheFileAndTheCause) {
    using Op = platform::file_faults::Op;
    struct Fault {
        Op op;
        int err;
        const char* cause;
    };
    // Flush, close and rename are covered as well as write, since buffered data may reach the disk
    // only at those later steps. The wording follows the error and not the step: ENOSPC reads as a
    // full disk at write and at close, EIO as a hardware error at write, flush and rename.
    const Fault faults[] = {{Op::Write, ENOSPC, "Disk full"},
                            {Op::Write, EIO, "Hardware input/output error"},
                            {Op::Flush, EIO, "Hardware input/output error"},
                            {Op::Close, ENOSPC, "Disk full"},
                            {Op::Rename, EIO, "Hardware input/output error"}};
    for (const bool full : {false, true}) {
        // A value of 0 sends the save through the undo histories and 1 writes the files directly;
        // both ways must report a failure alike.
        model->m_undoOff = full ? 0 : 1;
        for (const char* list : {"Bridge.cameralist", "Bridge.imagelist", "Bridge.pairlist"}) {
            for (const Fault& fault : faults) {
                const std::string what = std::string(list) + ", " +
                                         platform::file_faults::Describe(fault.op, 1, fault.err) +
                                         (full ? ", full save" : "");
                platform::RecordingPrompts prompts;
                bool saved = true;
                {
                    // The faults live only in this block, so the checks after it run with normal
                    // file access.
                    testsupport::FileFaults injected;
                    // The path limits the fault to the first such operation on this one list; the
                    // other files of the save are written normally.
                    injected.FailNth(fault.op, 1, fault.err, folder + list);
                    saved = model->SaveModel();
                }
                EXPECT_FALSE(saved) << what;
                // One failed list gives one message, with no second one for the save as a whole.
                ASSERT_EQ(prompts.shown().size(), 1u) << what;
                EXPECT_EQ(prompts.shown()[0].text,
                          "'" + folder + list + "'\nFailed to save file.\n" + fault.cause)
                    << what;
            }
        }
    }
}

TEST_F(SmallModel, TheThumbnailRebuildReadsNoRelativeEntryOutsideTheModelFolder) {
    // Three images: one in the model folder, one named absolutely, and one whose relative
    // entry climbs out of the model folder.
    const std::string outside = dir.File("outside") + "/";
    ASSERT_TRUE(platform::CreateDirectory(outside));
    ASSERT_TRUE(Thumbnail().WriteBmp(folder + "IMG1.bmp"));
    ASSERT_TRUE(Thumbnail().WriteBmp(outside + "x.bmp"));
    ASSERT_TRUE(Thumbnail().WriteBmp(outside + "y.bmp"));
    // The second and third entries name the same existing file, once with slashes and once with
    // backslashes, so they are dropped for where they lead and not because the file is missing.
    // The absolute path also lies outside the model folder but is accepted, as only relative
    // entries are held to it.
    const std::vector<std::string> entries = {"IMG1.bmp", "../outside/x.bmp", "..\\outside\\x.bmp",
                                              outside + "y.bmp"};
    CDibList thumbnails;
    for (const std::string& entry : entries)
        thumbnails.AddTile(Thumbnail(), entry);
    platform::RecordingPrompts prompts;
    // Leaving out entries does not make the rebuild fail. The list goes in with four tiles and
    // comes out with two, in their old order.
    ASSERT_TRUE(model->RebuildThumbnails(entries, thumbnails));
    std::vector<std::string> labels;
    for (int i = 0; i < thumbnails.GetCount(); ++i)
        labels.push_back(thumbnails.GetLabel(i));
    EXPECT_EQ(labels, (std::vector<std::string>{"IMG1.bmp", outside + "y.bmp"}));
}

TEST_F(SmallModel, SaveThroughHistoriesWritesInPlaceWhenTheDocumentIsCurrent) {
    model->m_undoOff = 0;
    // Only the point history is bound. Its current entry is the model file itself, so the save has
    // no snapshot to exchange with and the history's folder stays empty.
    model->m_pointHistory.SetFolder(model->m_pointTempFolder);
    ASSERT_TRUE(model->m_pointHistory.SetDocumentPathEntry("Bridge.point"));
    model->SaveModel();
    EXPECT_EQ(FileBytes("Bridge.point"), "P1,1.000000,2.000000,3.000000,0,0,0,\r\n");
    EXPECT_TRUE(model->m_pointHistory.IsDocumentEntry());
    EXPECT_TRUE(FilesIn(model->m_pointTempFolder).empty());
    // The unbound histories write the model's own files.
    EXPECT_TRUE(platform::PathExists(folder + "Bridge.shape"));
    EXPECT_TRUE(platform::PathExists(folder + "Bridge.elevation"));
}

TEST_F(SmallModel, SaveThroughHistoriesExchangesWithTheCurrentSnapshot) {
    model->m_undoOff = 0;
    CHistoryFileEx& history = model->m_elevationHistory;
    history.SetFolder(model->m_elevationTempFolder);
    ASSERT_TRUE(history.SetDocumentPathEntry("Bridge.elevation"));
    // The model file and the snapshot get different made-up texts, so that the checks can tell
    // which contents ended up where.
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "Bridge.elevation", "old model file"));
    // Moves the history on from the document entry, so the entry prepared next is a snapshot and
    // the model file becomes the older state. Without this step the save would write in place, as
    // in the test before.
    history.Advance(true, true);
    const std::string snapshot = history.PrepareFileEntry();
    ASSERT_FALSE(snapshot.empty());
    ASSERT_TRUE(testsupport::WriteFileBytes(snapshot, "the current state"));

    // Before the save the model file holds the old text and the snapshot the current state.
    // Afterwards the snapshot holds the old text and the model file the elevation text from
    // memory, so the made-up current state is in neither.
    ASSERT_TRUE(model->SaveModel());
    // The model file holds the data as they are; the state it held before moves into the
    // snapshot, which the step below the marker now names.
    EXPECT_EQ(FileBytes("Bridge.elevation"), "1\r\nE1  4.000000 5.000000 6.500000 0.000000 0\r\n");
    EXPECT_EQ(testsupport::ReadFileBytes(snapshot), "old model file");
    EXPECT_TRUE(history.IsDocumentEntry());
    EXPECT_EQ(history.GetEntryPath(0), snapshot);
}

TEST(SwapFiles, ExchangesContentsAndRefusesAMissingDocument) {
    testsupport::TempDir dir;
    const std::string a = dir.File("a.point"), b = dir.File("snap/b.tmp");
    ASSERT_TRUE(testsupport::WriteFileBytes(a, "document"));
    // Exchanging a file with itself succeeds and changes nothing: the file still holds its text
    // when it is moved below.
    EXPECT_TRUE(SwapFiles(a, a, ""));
    EXPECT_FALSE(SwapFiles(dir.File("none"), b, ""));
    EXPECT_FALSE(SwapFiles("", b, ""));

    // A missing snapshot folder is made; the document moves into the snapshot's name.
    EXPECT_TRUE(SwapFiles(a, b, ""));
    EXPECT_EQ(testsupport::ReadFileBytes(b), "document");
    EXPECT_FALSE(platform::PathExists(a));

    // The move above took the document away, so it is written again; now both files exist and a
    // true exchange takes place.
    ASSERT_TRUE(testsupport::WriteFileBytes(a, "second"));
    EXPECT_TRUE(SwapFiles(a, b, ""));
    EXPECT_EQ(testsupport::ReadFileBytes(a), "document");
    EXPECT_EQ(testsupport::ReadFileBytes(b), "second");

    // With a keep name the snapshot's contents go there and the keep file's are replaced.
    const std::string k = dir.File("k.point");
    ASSERT_TRUE(testsupport::WriteFileBytes(k, "keep"));
    // Before the call a holds "document", b "second" and k "keep". Afterwards b holds "document",
    // k holds "second", a is gone and "keep" is lost.
    EXPECT_TRUE(SwapFiles(a, b, k));
    EXPECT_EQ(testsupport::ReadFileBytes(k), "second");
    EXPECT_EQ(testsupport::ReadFileBytes(b), "document");
    EXPECT_FALSE(platform::PathExists(a));
    // No intermediate file of the exchanges may stay beside the snapshot.
    EXPECT_EQ(FilesIn(dir.path() + "/snap/"), std::set<std::string>{"b.tmp"});
}

TEST(SwapFiles, FailureLeavesBothFilesAsTheyWere) {
    testsupport::TempDir dir;
    const std::string a = dir.File("a.point");
    ASSERT_TRUE(testsupport::WriteFileBytes(a, "document"));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("file"), "x"));
    // The snapshot's folder cannot be made under a file.
    EXPECT_FALSE(SwapFiles(a, dir.File("file/b.tmp"), ""));
    EXPECT_EQ(testsupport::ReadFileBytes(a), "document");
}

// A model with point clouds, one inside its folder and one outside.
class CloudModel : public CModelData {
public:
    using CModelData::CModelData;
    // The three overrides stand in for real clouds: the entries come from a plain vector that a
    // test fills, and the other two calls are only recorded.
    std::vector<CModelCloudEntry> GetCloudEntries() const override { return clouds; }
    void PruneCloudHistories() override { ++pruned; }
    bool CopyCloudFiles(int cloud, const std::string& folder) override {
        // Copies nothing and notes the cloud's index and target folder, such as "0>" followed by
        // the folder, so a test sees which clouds were chosen and where they were to go.
        copied.push_back(std::to_string(cloud) + ">" + folder);
        return true;
    }
    std::vector<CModelCloudEntry> clouds;
    std::vector<std::string> copied;
    int pruned = 0;
};

TEST(ModelFolder, CloudListIsRelativeInsideTheBaseFolderOnly) {
    testsupport::TempDir dir;
    CloudModel model(model_test::Settings(dir));
    model.m_modelFolder = dir.path() + "/";
    // One cloud lies inside the model folder, one outside it, and one has no path; the last is
    // left out of the list without failing the call.
    model.clouds = {{model.m_modelFolder + "scan/a.cl3", "L1", 2, 1},
                    {"/data/b.cl3", "L2", 1, 0},
                    {"", "L3", 1, 0}};
    // An empty base means the model folder, so scan/a.cl3 is written relative to it and
    // /data/b.cl3 in full. The flag asks for the cloud histories to be pruned, which raises the
    // counter to 1.
    ASSERT_TRUE(model.AppendCloudList(dir.File("x.cloudlist"), true, ""));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("x.cloudlist")),
              "PTCLDLIST_1.00\r\nscan/a.cl3,L1,2,1\r\n/data/b.cl3,L2,1,0\r\n");
    EXPECT_EQ(model.pruned, 1);
    // With /data/ as the base the roles change: b.cl3 becomes relative and the scan keeps its full
    // path. The flag is off, so the counter stays at 1.
    ASSERT_TRUE(model.AppendCloudList(dir.File("y.cloudlist"), false, "/data/"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("y.cloudlist")),
              "PTCLDLIST_1.00\r\n" + model.m_modelFolder + "scan/a.cl3,L1,2,1\r\nb.cl3,L2,1,0\r\n");
    EXPECT_EQ(model.pruned, 1);
}

// The source folder mixes the model's own files with entries that lead out of it, so the copy has
// to tell them apart. The target folder exists and is empty, so whatever is found there was made
// by the copy.
class CopyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        from = dir.File("Old") + "/";
        to = dir.File("New") + "/";
        ASSERT_TRUE(platform::CreateDirectory(from));
        ASSERT_TRUE(platform::CreateDirectory(to));
        model = std::make_unique<CloudModel>(model_test::Settings(dir));
        model->m_modelFolder = from;
        model->m_modelName = "M";
        CCamera camera;
        camera.name = "cam";
        camera.strings = {"IMG1", "IMG2"};
        model->m_cameras = {camera};
        // The first line names the photograph. IMG1.jpg lies in the model folder and is copied
        // with the model; IMG2 names an absolute path elsewhere, so only its .swc file goes along.
        Put("IMG1.swc", "IMG1.jpg\r\n10 10\r\n0\r\n");
        Put("IMG1.ext", "ext");
        Put("IMG1.hv", "1.0\r\n2.0\r\n");
        Put("IMG1.jpg", "jpeg bytes");
        Put("IMG2.swc", "/elsewhere/IMG2.jpg\r\n10 10\r\n0\r\n");
        ASSERT_TRUE(platform::CreateDirectories(from + "GCP_Image"));
        Put("GCP_Image/g1.jpg", "gcp");
        ASSERT_TRUE(platform::CreateDirectories(from + "texture"));
        Put("texture/T1.jpg", "texture");
        ASSERT_TRUE(platform::CreateDirectories(from + "OrthoImg"));
        // Only o1.bm$ is named by a thumbnail label; the two files beside it share its name and
        // must follow it into the copy.
        Put("OrthoImg/o1.bm$", "ortho");
        Put("OrthoImg/o1.bm$w", "world");
        Put("OrthoImg/o1.or$", "geo");
        // The backslash in the label must still lead to the file in the OrthoImg folder. The next
        // two labels, one climbing out and one absolute, lie outside the model and bring nothing
        // into the copy.
        model->m_orthoThumbnails.AddTile(Thumbnail(), "OrthoImg\\o1.bm$");
        model->m_orthoThumbnails.AddTile(Thumbnail(), "../../outside.bm$");
        model->m_orthoThumbnails.AddTile(Thumbnail(), "/elsewhere/o2.bm$");
        // The index of each entry is what the copy reports: 0 lies in the model folder, 1 outside,
        // 2 in a sub-folder, and 3 climbs out by a relative path. Only 0 and 2 are to be copied.
        model->clouds = {{from + "c.cl3", "L", 1, 0},
                         {"/elsewhere/d.cl3", "L", 1, 0},
                         {from + "scanner/s.cl3", "L", 1, 0},
                         {"../up.cl3", "L", 1, 0}};
    }
    void Put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(testsupport::WriteFileBytes(from + name, bytes));
    }
    testsupport::TempDir dir;
    std::string from, to;
    std::unique_ptr<CloudModel> model;
};

TEST_F(CopyFolder, CopiesTheModelsOwnFilesAndNothingOutsideIt) {
    // The folders are taken from the two archive paths. The source holds no M.swm, and the
    // expected set has none either, so the archive itself is not part of this copy.
    ASSERT_TRUE(model->CopyModelFolder(from + "M.swm", to + "M.swm", true));
    // The source has no cam.cmr, so the camera file is written from the camera in memory. The
    // scanner folder is made by the copy itself, since the recorded cloud call creates nothing.
    EXPECT_EQ(FilesIn(to), (std::set<std::string>{"cam.cmr", "IMG1.swc", "IMG1.ext", "IMG1.hv",
                                                  "IMG1.jpg", "IMG2.swc", "GCP_Image/", "texture/",
                                                  "OrthoImg/", "scanner/"}));
    EXPECT_EQ(testsupport::ReadFileBytes(to + "IMG1.jpg"), "jpeg bytes");
    EXPECT_EQ(FilesIn(to + "GCP_Image/"), std::set<std::string>{"g1.jpg"});
    EXPECT_EQ(FilesIn(to + "texture/"), std::set<std::string>{"T1.jpg"});
    EXPECT_EQ(FilesIn(to + "OrthoImg/"), (std::set<std::string>{"o1.bm$", "o1.bm$w", "o1.or$"}));
    // Two levels up from OrthoImg in the new folder is the test directory, so this is where the
    // climbing label would have put a file.
    EXPECT_FALSE(platform::PathExists(dir.File("outside.bm$")));
    // A scan lands in its own folder of the copy; one outside the model is not copied.
    EXPECT_EQ(model->copied, (std::vector<std::string>{"0>" + to, "2>" + to + "scanner/"}));
}

TEST_F(CopyFolder, WithoutImagesTheImageFilesStayAndIntoItselfNothingIsEmptied) {
    // Without images the photograph stays behind, but the .swc file that belongs to it is still
    // copied.
    ASSERT_TRUE(model->CopyModelFolder(from + "M.swm", to + "M.swm", false));
    EXPECT_FALSE(platform::PathExists(to + "IMG1.jpg"));
    EXPECT_TRUE(platform::PathExists(to + "IMG1.swc"));

    // Source and target are the same folder here. Clearing the target's sub-folders before copying
    // would destroy the very files to be copied.
    ASSERT_TRUE(model->CopyModelFolder(from + "M.swm", from + "Copy.swm", true));
    EXPECT_EQ(testsupport::ReadFileBytes(from + "texture/T1.jpg"), "texture");
    EXPECT_EQ(testsupport::ReadFileBytes(from + "GCP_Image/g1.jpg"), "gcp");
}

TEST_F(CopyFolder, ACameraFileThatCannotBeWrittenFailsTheCopy) {
    // The folder "missing" is never made, so the camera file has nowhere to go and the copy must
    // report failure.
    ASSERT_TRUE(model->CopyModelFolder(from + "M.swm", dir.File("missing/M.swm"), true) == false);
}

}  // namespace
