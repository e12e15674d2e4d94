// A model's set of clouds: slots of version histories beside the clouds, so that adding,
// removing and deleting points are undone as one step; names for new clouds; the walk
// and the counts across the shown clouds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "pointcloud/cloud_set.h"
#include "pointcloud/tests/cloud_sets.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives a CPtCldSet through adding, removing, colouring, deleting and scanning, and checks the
// cloud list and the files on disk after each step. FakeDocument answers what the set asks about
// layers, station and naming, and keeps the paths the set could not open. CloudSetModel ties that
// document and a work folder for file versions to one set. A test writes small clouds into the
// model's folder, calls the set, then compares names, counts and paths, often once more after Undo
// and Redo. Undo puts a cloud back at the end of the list, so expected orders differ before and
// after it.
class FakeDocument : public CPtCldSetDocument {
public:
    // Only the layer name decides; the station and the asking document are ignored, so at most one
    // layer is hidden at a time.
    bool IsLayerShown(const std::string& layer, std::int32_t,
                      const CPtCldSetDocument*) const override {
        return layer != hidden;
    }
    // The 7 here and the "Current" below come back as the station and name of a cloud added
    // without its own.
    std::int32_t GetCurrentStationId() const override { return 7; }
    int GetUndoDepth() const override { return 5; }
    std::string GetCurrentLayerName() const override { return "Current"; }
    void ShowCannotOpen(const std::string& path) override { refused.push_back(path); }

    // May be changed in mid-test: the set asks again on later calls, so the new value takes effect
    // without telling the set.
    std::string hidden = "Hidden";
    std::vector<std::string> refused;
};

// The member order matters. The folder strings are built from dir, so dir comes first. The set
// holds a pointer to doc, so doc is declared before it and is destroyed after it; the temporary
// directory goes last of all.
struct CloudSetModel {
    testsupport::TempDir dir;
    // Ends in a slash because File() joins by plain concatenation.
    std::string folder = dir.path() + "/";
    std::string work = dir.File("pointcloud_tmp") + "/";
    FakeDocument doc;
    CPtCldSet set;
    CloudSetModel() {
        // The tests list this folder even when the set has written nothing, and directory_iterator
        // throws on a folder that does not exist.
        std::filesystem::create_directories(work);
        set.SetDocument(&doc);
        set.SetFolder(work);
    }
    std::string File(const std::string& name) const { return folder + name; }
    // Random clouds of the given point counts, named <name>.cl3.
    std::vector<std::string> Clouds(
        const std::vector<std::pair<std::string, std::uint32_t>>& specs) {
        std::vector<std::string> paths;
        for (const auto& [name, count] : specs) {
            paths.push_back(File(name + ".cl3"));
            // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
            // After a failed write the path is still returned.
            EXPECT_TRUE(cloudtest::WriteRandomSet(paths.back(), {count}));
        }
        return paths;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < set.GetCloudCount(); ++i)
            names.push_back(set.GetCloud(i).GetName());
        return names;
    }
};

// One byte is enough: the name search is tested on which files exist, not on what they hold.
void Touch(const std::string& path) {
    testsupport::WriteFileBytes(path, "x");
}

TEST(CloudSet, RemovingTwoCloudsIsUndoneInSlotOrderWithNamesAndStations) {
    CloudSetModel m;
    const auto paths = m.Clouds({{"A", 3}, {"B", 4}, {"C", 5}, {"D", 6}});
    ASSERT_TRUE(
        m.set.AddClouds(paths, {"LA", "LB", "LC", "LD"}, {10, 20, 30, 40}, {1, 1, 1, 1}, true));
    // The indexes are given in descending order on purpose: the undo below must follow the slots,
    // not this order.
    ASSERT_TRUE(m.set.RemoveClouds({3, 1}, true));
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"LA", "LC"}));
    // A removed cloud leaves the list but keeps its slot, and that is where undo finds it again.
    EXPECT_EQ(m.set.GetSlotCount(), 4);
    EXPECT_TRUE(std::filesystem::exists(paths[1])) << "the files stay for undo";

    ASSERT_TRUE(m.set.Undo());
    // B and D are appended after the clouds that stayed, slot 1 before slot 3, although the
    // removal named 3 first.
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"LA", "LC", "LB", "LD"}));
    ASSERT_EQ(m.set.GetCloudCount(), 4);
    EXPECT_EQ(m.set.GetCloud(2).m_stationId, 20);
    EXPECT_EQ(m.set.GetCloud(3).m_stationId, 40);
    EXPECT_EQ(m.set.GetCloud(2).GetFilePath(), paths[1]);
    EXPECT_EQ(m.set.GetCloud(3).GetTotalPointCount(UINT32_MAX), 6u);
    EXPECT_EQ(m.set.GetSlotCount(), 4);

    // Redo must find B and D at their new places 2 and 3. Removing by the old indexes 1 and 3
    // would take LC and LD and leave LA and LB.
    ASSERT_TRUE(m.set.Redo());
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"LA", "LC"}));
}

TEST(CloudSet, AddingIsOneStepThatUndoTakesBackAndRedoBrings) {
    CloudSetModel m;
    const auto first = m.Clouds({{"A", 3}});
    ASSERT_TRUE(m.set.AddClouds(first, {"LA"}, {1}, {1}, true));
    const auto more = m.Clouds({{"B", 4}, {"C", 2}});
    // Without a list of names both clouds take the document's current layer name.
    ASSERT_TRUE(m.set.AddClouds(more));
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"LA", "Current", "Current"}));

    ASSERT_TRUE(m.set.Undo());
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"LA"}));
    EXPECT_EQ(m.set.GetCloud(0).GetTotalPointCount(UINT32_MAX), 3u);
    ASSERT_TRUE(m.set.Redo());
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"LA", "Current", "Current"}));
    EXPECT_EQ(m.set.GetPointCount(CPtCldSet::kAll), 9u);
}

TEST(CloudSet, ACloudThatDoesNotOpenIsReportedAndKeptHidden) {
    CloudSetModel m;
    const auto paths = m.Clouds({{"A", 3}});
    // The result is false as soon as one file does not open, yet both clouds are in the list
    // afterwards; false does not mean that nothing was added.
    ASSERT_FALSE(m.set.AddClouds({paths[0], m.File("missing.cl3")}));
    EXPECT_EQ(m.doc.refused, (std::vector<std::string>{m.File("missing.cl3")}));
    ASSERT_EQ(m.set.GetCloudCount(), 2);
    EXPECT_EQ(m.set.GetShownFlag(0), 1);
    EXPECT_EQ(m.set.GetShownFlag(1), 0);
    // A list of names that is given must match the paths: two paths with one name throw.
    EXPECT_THROW(m.set.AddClouds({paths[0], paths[0]}, {"a"}), platform::InvalidArgumentException);
}

TEST(CloudSet, DeletingSelectedPointsDropsWhollySelectedAndEmptyClouds) {
    CloudSetModel m;
    auto paths = m.Clouds({{"Full", 4}, {"Part", 6}});
    paths.push_back(m.File("Empty.cl3"));
    // No counts means a header with a block count of 0 and no block after it.
    ASSERT_TRUE(cloudtest::WriteRandomSet(paths.back(), {}));
    ASSERT_TRUE(m.set.AddClouds(paths, {"F", "P", "E"}, {}, {}, true));
    m.set.GetCloud(0).SelectAll(UINT32_MAX);
    for (std::uint32_t i : {0u, 2u, 5u})
        m.set.GetCloud(1).GetSelectionBits(0).Set(i, true);

    // All 4 points of Full and 3 of the 6 in Part are deleted. Empty adds nothing to the count but
    // leaves the list too.
    EXPECT_EQ(m.set.DeleteSelectedPoints(true), 4u + 3u);
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"P"}));
    EXPECT_EQ(m.set.GetPointCount(CPtCldSet::kAll), 3u);
    ASSERT_TRUE(m.set.Undo());
    // Part never left the list, so it stays first and only goes back to its version with 6 points;
    // the dropped clouds follow in slot order. The total is 6 + 4 + 0 = 10.
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"P", "F", "E"}));
    EXPECT_EQ(m.set.GetPointCount(CPtCldSet::kAll), 10u);
}

TEST(CloudSet, UndoOffKeepsOnlyTheCurrentFiles) {
    CloudSetModel m;
    const auto paths = m.Clouds({{"A", 10}});
    ASSERT_TRUE(m.set.AddClouds(paths, {"L"}, {}, {}, true));
    for (int round = 0; round < 3; ++round) {
        // The selection is made anew in each round, since the point selected before is gone. A
        // result of 1 each time shows that no old selection is carried over, and 10 points become
        // 7.
        m.set.GetCloud(0).GetSelectionBits(0).Set(0, true);
        ASSERT_EQ(m.set.DeleteSelectedPoints(false), 1u);
    }
    // The current version and the document files remain; older versions are gone.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(m.work))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u) << "the current .cl3 and .alg";
    // The file the cloud was added from lies outside the work folder and survives, though it is no
    // longer the current version.
    EXPECT_TRUE(std::filesystem::exists(paths[0]));
    EXPECT_EQ(m.set.GetCloud(0).GetTotalPointCount(UINT32_MAX), 7u);
}

TEST(CloudSet, WithoutFolderNoVersionsAreKept) {
    testsupport::TempDir dir;
    ASSERT_TRUE(cloudtest::WriteRandomSet(dir.File("A.cl3"), {3}));
    CPtCldSet set;
    ASSERT_TRUE(set.AddClouds({dir.File("A.cl3")}));
    // With no folder set there is no history to move through: both calls return false, and the
    // sync that follows still succeeds.
    EXPECT_FALSE(set.Undo());
    EXPECT_FALSE(set.Redo());
    EXPECT_TRUE(set.SyncFilesWithHistory());
    EXPECT_EQ(set.GetCloudCount(), 1);
    EXPECT_EQ(set.GetCloud(0).GetName(), "0");
}

TEST(CloudSet, MakeUniqueCloudName) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // in the folder before
        std::string cloud;               // a cloud of the set, "" for none
        std::string proposed;
        std::string expected;
    };
    // Numbers count up in their own width, Hall_09 to Hall_10, and a number is passed over if any
    // of the set's files has it: SCAN01.ix and SCAN02.cl3 lead to SCAN03. The ten-digit name comes
    // back unchanged although its .cl3 exists, so a returned name is not proof of a free one.
    const Case cases[] = {
        {"empty set, free folder", {}, "", "", "SCAN01"},
        {"only the .alg taken", {"SCAN01.alg"}, "", "", "SCAN02"},
        {"the .ix counts too", {"SCAN01.ix", "SCAN02.cl3"}, "", "", "SCAN03"},
        {"last cloud's name is taken by itself", {}, "Hall_09", "", "Hall_10"},
        {"a proposed name is kept when free", {}, "Hall_09", "Roof", "Roof"},
        {"ten digits cannot count up", {"1234567890.cl3"}, "", "1234567890", "1234567890"},
        {"no digits: 1 appended", {"Roof.cl3"}, "", "Roof", "Roof1"},
    };
    for (const Case& test : cases) {
        // A new model for each case, so that files touched for one case do not take names in the
        // next.
        CloudSetModel m;
        for (const std::string& name : test.files)
            Touch(m.File(name));
        if (!test.cloud.empty()) {
            ASSERT_TRUE(cloudtest::WriteRandomSet(m.File("elsewhere.cl3"), {1}));
            ASSERT_TRUE(m.set.AddClouds({m.File("elsewhere.cl3")}, {}, {}, {}, true));
            // The cloud is listed under its document name; its file need not be here.
            m.set.GetCloud(0).StoreFileNamesInHistory("/other/" + test.cloud + ".cl3");
        }
        EXPECT_EQ(m.set.MakeUniqueCloudName(test.proposed, m.folder), test.expected) << test.what;
    }
}

TEST(CloudSet, WalkAndCountsCoverTheShownCloudsOnly) {
    CloudSetModel m;
    const auto paths = m.Clouds({{"A", 3}, {"B", 4}, {"C", 2}});
    ASSERT_TRUE(m.set.AddClouds(paths, {"L", "Hidden", "L"}, {}, {}, true));
    std::vector<double> xs;
    // Point numbers start at 0 in each file, so x runs 0, 1, 2 for A and then 0, 1 for C; B is
    // skipped.
    for (const PTCLD_POINT* p = m.set.GetFirstPoint(nullptr, 1); p != nullptr;
         p = m.set.GetNextPoint(nullptr, 1))
        xs.push_back(p->x);
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2, 0, 1}));
    EXPECT_EQ(m.set.GetShownStoredCount(nullptr), 5u);
    EXPECT_EQ(m.set.GetPointCount(CPtCldSet::kAll), 9u);
    EXPECT_EQ(m.set.GetPointCount(3), 9u) << "an index at the count means all clouds";
    EXPECT_EQ(m.set.GetFlaggedCount(3, UINT32_MAX), 9u);
    // Unlike the two counts above, this one does not take the cloud count as "all clouds".
    EXPECT_THROW(m.set.GetSelectedCount(3), platform::InvalidArgumentException);
    CXYZ0 max, min;
    EXPECT_TRUE(m.set.GetExtent(nullptr, max, min));
    // B reaches x = 3, so a maximum of 2 shows that hidden clouds do not widen the extent.
    EXPECT_DOUBLE_EQ(max.x, 2.0);

    // Now A and C are hidden by their layer. The layer "Hidden" is thereby shown again, so B has
    // to be hidden by its own flag.
    m.doc.hidden = "L";
    m.set.SetShownFlag(1, 0);
    EXPECT_FALSE(m.set.GetExtent(nullptr, max, min));
    // With nothing shown the corners are set to zero; they do not keep the 2.0 of the call before.
    EXPECT_DOUBLE_EQ(max.x, 0.0);
    EXPECT_DOUBLE_EQ(min.z, 0.0);
    EXPECT_EQ(m.set.GetFirstPoint(nullptr, 1), nullptr);
    // A walk that found no first point has nothing to go on from, so asking for the next one
    // throws instead of returning null.
    EXPECT_THROW(m.set.GetNextPoint(nullptr, 1), platform::InvalidArgumentException);
}

TEST(CloudSet, AScanCloudGrowsHiddenUntilItsFirstLineAndReopensWithoutGrid) {
    CloudSetModel m;
    ASSERT_TRUE(m.set.AddScanCloud(m.File("Scan"), 2, 3));
    ASSERT_EQ(m.set.GetCloudCount(), 1);
    EXPECT_EQ(m.set.GetCloud(0).GetName(), "Current");
    EXPECT_EQ(m.set.GetCloud(0).m_stationId, 7);
    EXPECT_FALSE(m.set.IsCloudShown(0, nullptr)) << "hidden until the first line";
    std::vector<PTCLD_POINT> line(3);
    for (int c = 0; c < 3; ++c)
        line[static_cast<std::size_t>(c)].x = c + 1;
    // A line carries 3 points, as many as the scan has columns; the second argument is the line's
    // index. Two lines make the 6 points counted below.
    ASSERT_TRUE(m.set.AddPointArray(line, 0));
    EXPECT_TRUE(m.set.IsCloudShown(0, nullptr)) << "the lines so far are shown";
    ASSERT_TRUE(m.set.AddPointArray(line, 1));
    CL3_HEADER header;
    ASSERT_TRUE(m.set.FinishLastCloud(header));
    EXPECT_EQ(m.set.GetPointCount(0), 6u);
    EXPECT_TRUE(m.set.GetCloud(0).IsGridLayout());

    ASSERT_TRUE(m.set.ReopenLastCloudAsRandom());
    ASSERT_EQ(m.set.GetCloudCount(), 1);
    EXPECT_FALSE(m.set.GetCloud(0).IsGridLayout());
    EXPECT_FALSE(std::filesystem::exists(m.File("Scan.ij")));
    EXPECT_EQ(m.set.GetPointCount(0), 6u);
    // The reopened cloud takes a slot of its own while the list still holds one cloud.
    EXPECT_EQ(m.set.GetSlotCount(), 2);
    EXPECT_EQ(m.set.GetCloud(0).GetName(), "Current");
    CPtCldSet empty;
    EXPECT_FALSE(empty.AddScanCloud(m.File("Other"), 2, 2)) << "no document";
    EXPECT_THROW(empty.AddPointArray(line, 0), platform::InvalidArgumentException);
}

// A step of the whole set only names the versions the clouds are on: nothing is copied
// until a cloud is written, and then only the file written.
std::size_t WrittenFilesIn(const std::string& folder) {
    // Files of length 0 are left out, so only files with content count as copies.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file() && e.file_size() > 0 ? 1 : 0;
    return files;
}

TEST(CloudSet, AStepNamesTheVersionsAndTheFirstColourWrittenCopiesOnlyThePointFile) {
    CloudSetModel m;
    const std::string path = m.File("A.cl3");
    {
        CPtCldFile file;
        ASSERT_TRUE(file.Create(path));
        CL3_HEADER header;
        header.block_count = 1;
        header.color = 1;
        ASSERT_TRUE(file.WriteHeader(&header));
        // Taken before growing: the new block starts at the old end of the file, and GrowForBlock
        // moves that end.
        const std::uint64_t offset = file.GetLength();
        ASSERT_TRUE(file.GrowForBlock(3));
        ASSERT_TRUE(file.WriteBlockCount(offset, 3));
        for (std::uint32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(file.WritePoint(offset, i, cloudtest::ListPoint(i), 0));
    }
    ASSERT_TRUE(m.set.AddClouds({path}, {"L"}, {}, {}, true));
    const std::string saved = testsupport::ReadFileBytes(path);
    const std::string alg = m.set.GetCloud(0).GetAlgPath();

    // A step that changes no cloud: no file is made or touched.
    ASSERT_TRUE(m.set.CarryAllSlotsForward());
    EXPECT_EQ(WrittenFilesIn(m.work), 0u);
    ASSERT_TRUE(m.set.Undo());
    ASSERT_TRUE(m.set.Redo());
    EXPECT_EQ(m.set.GetCloud(0).GetFilePath(), path);

    // A step whose command then colours a point: the point file is copied once.
    ASSERT_TRUE(m.set.CarryAllSlotsForward());
    // SetCurrentPointColor colours the point the walk last returned, so the walk must have started
    // before it is called.
    ASSERT_NE(m.set.GetFirstPoint(nullptr, 1), nullptr);
    ASSERT_TRUE(m.set.SetCurrentPointColor(0x0000FF));
    const std::string copy = m.set.GetCloud(0).GetFilePath();
    EXPECT_NE(copy, path);
    ASSERT_NE(m.set.GetNextPoint(nullptr, 1), nullptr) << "the walk goes on over the copy";
    ASSERT_TRUE(m.set.SetCurrentPointColor(0x00FF00));
    EXPECT_EQ(m.set.GetCloud(0).GetFilePath(), copy) << "a version of its own is written in place";
    EXPECT_EQ(WrittenFilesIn(m.work), 1u) << "only the point file";
    EXPECT_EQ(m.set.GetCloud(0).GetAlgPath(), alg);
    EXPECT_EQ(testsupport::ReadFileBytes(path), saved) << "the previous version keeps its colours";
    EXPECT_EQ(m.set.GetCloud(0).GetRawPoint(0, 0)->GetColor(), 0x0000FFu);

    ASSERT_TRUE(m.set.Undo());
    // The path goes back to the first file, and with it the colour of point 1; redo finds the copy
    // with both colours still in it.
    EXPECT_EQ(m.set.GetCloud(0).GetFilePath(), path);
    EXPECT_EQ(m.set.GetCloud(0).GetRawPoint(0, 1)->GetColor(), cloudtest::ListPoint(1).GetColor());
    ASSERT_TRUE(m.set.Redo());
    EXPECT_EQ(m.set.GetCloud(0).GetFilePath(), copy);
    EXPECT_EQ(m.set.GetCloud(0).GetRawPoint(0, 1)->GetColor(), 0x00FF00u);
}

}  // namespace
