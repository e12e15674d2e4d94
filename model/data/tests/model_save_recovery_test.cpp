// A save that does not finish: a save killed at any point is put back at the next open as
// one whole save, and what it left behind goes; a save on a file system without hard links
// keeps the model's files without copying its photographs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "model/data/kept_list.h"
#include "model/data/tests/model_test_support.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/sandbox.h"
#include "workspace/lists/coordinate_files.h"

namespace {

std::set<std::string> EntriesIn(const std::string& folder) {
    std::set<std::string> names;
    platform::FileFind find;
    for (bool more = find.FindFile(folder + "*"); more; more = find.FindNextFile())
        names.insert(find.GetFileName() + (find.IsDirectory() ? "/" : ""));
    return names;
}

// What a save left behind: its kept folder or a writer's side file.
std::vector<std::string> LeftBehind(const std::string& folder) {
    std::vector<std::string> left;
    for (const std::string& name : EntriesIn(folder))
        if (name.rfind(".saving~", 0) == 0 || name.find(".~") != std::string::npos)
            left.push_back(name);
    return left;
}

// A model whose saved files each carry one number, the generation of the save.
void SetGeneration(CModelData& m, int g) {
    const double v = g;
    CXYZ p("G" + std::to_string(g), v, v, v);
    p.layer = "0";
    m.m_points = {p};
    CPolyline line;
    line.AddVertex(CVertex(0, 0, v));
    line.AddVertex(CVertex(1, 1, v));
    m.m_polylines = {line};
    m.m_elevationTexts = {CXYZ("E", 1, 2, v)};
    m.m_knownLengths = {CLength{"P1", "P2", v, 0.001}};
    m.m_pairLeftNames = {"L" + std::to_string(g)};
    m.m_pairRightNames = {"R" + std::to_string(g)};
}

void FillModel(CModelData& m, const std::string& folder) {
    m.m_modelFolder = folder;
    m.m_modelName = "Bridge";
    CLayer layer;
    layer.name = "0";
    m.m_layers = {layer};
    SetGeneration(m, 0);
}

// The generation each file of the folder holds; -1 for a file that is missing or unreadable.
std::map<std::string, int> GenerationsOnDisk(const std::string& folder,
                                             const testsupport::TempDir& dir) {
    std::map<std::string, int> found;
    std::vector<CXYZ> points;
    found["point"] = ReadCsvPointList(folder + "Bridge.point", points) && points.size() == 1
                         ? std::atoi(points[0].name.c_str() + 1)
                         : -1;
    std::vector<CXYZ> texts;
    found["elevation"] = ReadPointTextFile(folder + "Bridge.elevation", texts) && texts.size() == 1
                             ? static_cast<int>(texts[0].z)
                             : -1;
    CModelData back(model_test::Settings(dir));
    found["shape"] = back.ReadLayerDataFile(folder + "Bridge.shape", false, true, false) &&
                             back.m_polylines.size() == 1
                         ? static_cast<int>(back.m_polylines[0].vertices[0].z)
                         : -1;
    const std::string pairs = testsupport::ReadFileBytes(folder + "Bridge.pairlist");
    const size_t at = pairs.find("\nL");
    found["pairlist"] = at == std::string::npos ? -1 : std::atoi(pairs.c_str() + at + 2);
    const std::string lengths = testsupport::ReadFileBytes(folder + "Bridge.length");
    found["length"] = lengths.rfind("P1,P2,", 0) == 0 ? std::atoi(lengths.c_str() + 6) : -1;
    const std::string archive = testsupport::ReadFileBytes(folder + "Bridge.swm");
    found["swm"] = archive.empty() ? -1 : std::atoi(archive.c_str());
    return found;
}

// The archive stands in for the model file: it carries the generation too.
bool WriteArchive(const std::string& folder, int g) {
    try {
        platform::ReplaceFileContents(folder + "Bridge.swm", std::to_string(g), false);
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

class SaveRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.File("Bridge") + "/";
        ASSERT_TRUE(platform::CreateDirectory(folder));
    }

    testsupport::TempDir dir;
    std::string folder;
    platform::RecordingPrompts prompts;
};

TEST_F(SaveRecoveryTest, AnOpenPutsBackTheSaveThatWasUnderWayAndSaysSo) {
    CModelData model(model_test::Settings(dir));
    FillModel(model, folder);
    ASSERT_TRUE(model.SaveModel([&] { return WriteArchive(folder, 0); }));
    const std::set<std::string> saved = EntriesIn(folder);

    // The files kept as a save of generation 1 keeps them, then that save's files written
    // with a writer's side file and a file it added, as a kill before its end leaves them.
    const std::string kept = folder + ".saving~test/";
    ASSERT_TRUE(platform::CreateDirectory(kept));
    std::string list;
    for (const std::string& name : saved) {
        ASSERT_TRUE(platform::CopyFile(folder + name, kept + name, false)) << name;
        list += name;
        list += '\0';
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(kept + ".kept", list));
    SetGeneration(model, 1);
    ASSERT_TRUE(model.SaveModel([&] { return WriteArchive(folder, 1); }));
    ASSERT_EQ(GenerationsOnDisk(folder, dir).at("point"), 1);
    for (const char* name : {"Bridge.shape.~123456", "Added.t1$"})
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + name, "half")) << name;
    // A photograph put into the folder after the crash is no file of the save: it stays.
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "IMG9.jpg", "photograph"));

    EXPECT_EQ(RecoverInterruptedSave(folder), InterruptedSave::kRestored);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "IMG9.jpg"), "photograph");
    std::remove((folder + "IMG9.jpg").c_str());
    EXPECT_EQ(EntriesIn(folder), saved);
    for (const auto& [file, generation] : GenerationsOnDisk(folder, dir))
        EXPECT_EQ(generation, 0) << file;
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "'" + folder +
                  "'\nThe last save of this model did not finish. The model was put back as it "
                  "was saved before.");

    // A kept folder without its list (the save was complete, or had not begun) and a side
    // file are only removed; a folder without either is left alone and nothing is said.
    prompts.Clear();
    ASSERT_TRUE(platform::CreateDirectory(folder + ".saving~done/"));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + ".saving~done/Bridge.point", "old"));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "Bridge.point.~42", "half"));
    EXPECT_EQ(RecoverInterruptedSave(folder), InterruptedSave::kCleaned);
    EXPECT_EQ(EntriesIn(folder), saved);
    for (const auto& [file, generation] : GenerationsOnDisk(folder, dir))
        EXPECT_EQ(generation, 0) << file;
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.shown()[0].text.find("did not finish its clean-up"), std::string::npos);
    prompts.Clear();
    EXPECT_EQ(RecoverInterruptedSave(folder), InterruptedSave::kNone);
    EXPECT_TRUE(prompts.shown().empty());
}

// The child saves generation after generation, each after an undo step, until it is
// killed; the parent kills it at a random moment, opens the folder as the next session
// would, and finds one whole save.
TEST_F(SaveRecoveryTest, ASaveKilledAtAnyPointIsOneWholeSaveAtTheNextOpen) {
    {
        CModelData model(model_test::Settings(dir));
        FillModel(model, folder);
        ASSERT_TRUE(model.SaveModel([&] { return WriteArchive(folder, 0); }));
    }
    constexpr int kRounds = 150;
    std::mt19937 random(20261218);
    int restored = 0, cleaned = 0, untouched = 0, oldSave = 0, newSave = 0, last = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const int first = round * 1000;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            platform::RecordingPrompts quiet;
            CModelSettings settings = model_test::Settings(dir);
            settings.tempFolder = dir.File("child" + std::to_string(round));
            CModelData model(settings);
            FillModel(model, folder);
            model.m_undoOff = 0;
            model.BindHistories();
            for (int g = first;; ++g) {
                model.SaveUndoState(
                    true, kUndoPoints | kUndoLayers | kUndoPolylines | kUndoElevationTexts, "");
                SetGeneration(model, g);
                if (g == first + 1 && ::write(ready[1], "x", 1) != 1)
                    ::_exit(3);
                if (!model.SaveModel([&] { return WriteArchive(folder, g); }))
                    ::_exit(2);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        // The child has finished a save of its own and is in the next one.
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (started)
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started) << "the child ended before its first save";
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);

        prompts.Clear();
        switch (RecoverInterruptedSave(folder)) {
            case InterruptedSave::kRestored:
                ++restored;
                break;
            case InterruptedSave::kCleaned:
                ++cleaned;
                break;
            case InterruptedSave::kNone:
                ++untouched;
                EXPECT_TRUE(prompts.shown().empty());
                break;
        }
        EXPECT_TRUE(LeftBehind(folder).empty());
        const std::map<std::string, int> generations = GenerationsOnDisk(folder, dir);
        const int g = generations.at("swm");
        for (const auto& [file, generation] : generations)
            ASSERT_EQ(generation, g) << file << " is of another save than the archive";
        // The save found is the last one before this round's or one of this round's.
        EXPECT_TRUE(g == last || g >= first) << g;
        ++(g == last ? oldSave : newSave);
        last = g;
    }
    std::printf(
        "%d rounds: %d saves put back, %d clean-ups, %d untouched; %d found the save "
        "before the round's, %d one of the round's\n",
        kRounds, restored, cleaned, untouched, oldSave, newSave);
    EXPECT_GT(restored, 0) << "no kill landed inside a save";
}

// A save ended at its last step, as a kill ends it, after it moved a new version of an
// ortho image into the ortho folder and added another: the next open puts the sub-folder
// back with the rest.
TEST_F(SaveRecoveryTest, TheOrthoFolderComesBackWithTheSaveBeforeTheKill) {
    CModelData model(model_test::Settings(dir));
    FillModel(model, folder);
    ASSERT_TRUE(model.SaveModel([&] { return WriteArchive(folder, 0); }));
    ASSERT_TRUE(platform::CreateDirectory(folder + "OrthoImg"));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "OrthoImg/front.bm$", "old ortho"));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "OrthoImg/front.or$", "old geo"));
    const std::set<std::string> ortho = EntriesIn(folder + "OrthoImg/");

    SetGeneration(model, 1);
    const testsupport::ChildResult child = testsupport::RunInChild([&] {
        platform::RecordingPrompts quiet;
        model.SaveModel([&] {
            const std::vector<std::string> kept = LeftBehind(folder);
            if (kept.size() != 1 || !platform::IsFile(folder + kept[0] + "OrthoImg/front.bm$"))
                ::_exit(3);
            std::remove((folder + "OrthoImg/front.bm$").c_str());
            testsupport::WriteFileBytes(folder + "OrthoImg/front.bm$", "new ortho");
            testsupport::WriteFileBytes(folder + "OrthoImg/added.bm$", "added");
            WriteArchive(folder, 1);
            ::_exit(0);
            return true;
        });
        return 2;
    });
    ASSERT_TRUE(child.ran);
    ASSERT_EQ(child.exit_code, 0) << "3: the ortho folder's files were not kept";
    ASSERT_EQ(GenerationsOnDisk(folder, dir).at("swm"), 1);

    EXPECT_EQ(RecoverInterruptedSave(folder), InterruptedSave::kRestored);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "OrthoImg/front.bm$"), "old ortho");
    EXPECT_EQ(EntriesIn(folder + "OrthoImg/"), ortho);
    for (const auto& [file, generation] : GenerationsOnDisk(folder, dir))
        EXPECT_EQ(generation, 0) << file;
    EXPECT_TRUE(LeftBehind(folder).empty());
}

TEST(KeptList, HoldsPlainNamesAndOneSubFolderDeepOnly) {
    const std::set<std::string> names = {"Bridge.point", "OrthoImg/front.bm$", ".hidden"};
    EXPECT_EQ(ReadKeptList(MakeKeptList(names)), names);
    using namespace std::string_literals;
    EXPECT_EQ(ReadKeptList("a\0\0../up\0/abs\0sub/deeper/x\0sub/../x\0./b\0last"s),
              (std::set<std::string>{"a", "last"}));
    EXPECT_TRUE(ReadKeptList("").empty());
}

TEST_F(SaveRecoveryTest, WithoutHardLinksTheSaveKeepsTheModelFilesButCopiesNoPhotograph) {
    CModelData model(model_test::Settings(dir));
    FillModel(model, folder);
    model.m_undoOff = 0;
    model.BindHistories();
    ASSERT_TRUE(model.SaveModel([&] { return WriteArchive(folder, 0); }));
    const std::string photo(1 << 20, 'p');
    for (const char* name : {"IMG1.jpg", "IMG2.bmp", "IMG3.TIF"})
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + name, photo));
    const std::set<std::string> saved = EntriesIn(folder);

    testsupport::FileFaults faults;
    faults.FailAlways(testsupport::FileFaults::Op::Link, EPERM);
    model.SaveUndoState(true, kUndoPoints, "");
    SetGeneration(model, 1);
    std::set<std::string> keptWhileSaving;
    ASSERT_TRUE(model.SaveModel([&] {
        for (const std::string& name : LeftBehind(folder))
            for (const std::string& kept : EntriesIn(folder + name))
                keptWhileSaving.insert(kept);
        return WriteArchive(folder, 1);
    }));
    EXPECT_TRUE(keptWhileSaving.count("Bridge.point")) << "the model's files are kept";
    EXPECT_TRUE(keptWhileSaving.count("Bridge.swm"));
    for (const char* name : {"IMG1.jpg", "IMG2.bmp", "IMG3.TIF"})
        EXPECT_EQ(keptWhileSaving.count(name), 0u) << name << " was copied";
    for (const auto& [file, generation] : GenerationsOnDisk(folder, dir))
        EXPECT_EQ(generation, 1) << file;
    EXPECT_EQ(EntriesIn(folder), saved);

    // A save that fails still puts the model's files back, and the photographs stay.
    SetGeneration(model, 2);
    EXPECT_FALSE(model.SaveModel([] { return false; }));
    for (const auto& [file, generation] : GenerationsOnDisk(folder, dir))
        EXPECT_EQ(generation, 1) << file;
    EXPECT_EQ(EntriesIn(folder), saved);
    for (const char* name : {"IMG1.jpg", "IMG2.bmp", "IMG3.TIF"})
        EXPECT_EQ(testsupport::ReadFileBytes(folder + name), photo) << name;
}

}  // namespace
