// The automatic save without windows: the list file, the copies a tick makes, the start
// that offers recovery and the recovery itself, and a run killed between two saves.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/tests/auto_save_fakes.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "platform/ui/resources.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "workspace/lists/model_lists.h"

// Drives the automatic save against a temporary folder, with a fake clock, host, models and
// project in place of the real ones, so a test can call a tick directly and look at the files
// afterwards. Data runs one way: a changed model is copied below the backup folder, the list file
// records the copy, and a later CAutoSave reads that list, asks, and puts the copies into the
// project. A restart is played by building a second CAutoSave over the same folder. The last test
// uses a real child process instead, because only that can be killed.
extern char** environ;

namespace {

namespace fs = std::filesystem;

class AutoSaveTest : public ::testing::Test {
protected:
    // The strings are registered first because the tests compare status lines and prompts by their
    // text. The project folder and file are made here, but the backup folder is not: a test that
    // writes a list by hand has to create it.
    void SetUp() override {
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        root = folder.path();
        backup = root + "kestra/BACKUP_PROJECT/";
        projectPath = root + "site/site.swj";
        fs::create_directories(root + "site");
        testsupport::WriteFileBytes(projectPath, "project");
        host.minutes = 3;
    }
    // Each call gives a new object over the same clock, host and folder, so what a second one
    // knows of earlier saves comes from those and not from the first object.
    CAutoSave Make() {
        CAutoSave save(clock, host);
        save.SetBackupFolder(backup);
        return save;
    }

    // Declared ahead of the paths built from it, so it is destroyed after them. SetUp appends
    // names straight to its path, which therefore has to end in a separator.
    platform::ScopedTempFolder folder{"autosave"};
    std::string root, backup, projectPath;
    FakeClock clock;
    FakeAutoSaveHost host;
    platform::RecordingPrompts prompts;
};

TEST_F(AutoSaveTest, ListFileRoundTripsAndSkipsIncompleteGroups) {
    CBackupList list;
    list.SetFilePath(root + "backuplist.bak");
    list.SetProjectPath("/p/\u3042 site.swj");
    list.Add("/b/A/A.swm", 1, "/m/A.swm");
    list.Add("/b/B/B.swm", 0, "/m/B.swm");
    ASSERT_TRUE(list.Write());
    // The bytes are compared raw to pin the format: CRLF line ends, a header, the project path,
    // then three lines for each entry (copy, child flag, model). U+3042 is stored as the two bytes
    // 82 A0, its Shift-JIS form, and not as UTF-8.
    EXPECT_EQ(testsupport::ReadFileBytes(root + "backuplist.bak"),
              "BACKUPLIST_1.00\r\n/p/\x82\xA0 site.swj\r\n/b/A/A.swm\r\n1\r\n/m/A.swm\r\n"
              "/b/B/B.swm\r\n0\r\n/m/B.swm\r\n");
    CBackupList back;
    ASSERT_TRUE(back.Read(root + "backuplist.bak"));
    EXPECT_EQ(back.GetProjectPath(), "/p/\u3042 site.swj");
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetChildFlag(0), 1);
    EXPECT_EQ(back.GetModelPath(1), "/m/B.swm");
    // Two entries have the indexes 0 and 1, so 2 is the first one out of range, and it throws
    // instead of returning an empty path.
    EXPECT_THROW(back.GetBackupPath(2), std::invalid_argument);

    // A list counts as read once it has the header and a project line, even an empty one; the
    // header may have blanks around it but must match in case. A group with a blank flag or
    // without its model path gives no entry, so two groups with one such fault leave one.
    struct Case {
        const char* text;
        bool read;
        int entries;
    } cases[] = {
        {"BACKUPLIST_1.00\n\n/b/A/A.swm\n  -7x \n/m/A.swm\n", true, 1},
        {"BACKUPLIST_1.00\n/p.swj\n/b/A/A.swm\n\n/m/A.swm\n/b/B/B.swm\n1\n/m/B.swm\n", true, 1},
        {"BACKUPLIST_1.00\n/p.swj\n/b/A/A.swm\n1\n/m/A.swm\n/b/B/B.swm\n1\n", true, 1},
        {"  BACKUPLIST_1.00  \r\n/p.swj\r\n", true, 0},
        {"BACKUPLIST_1.00\n", false, 0},
        {"backuplist_1.00\n/p.swj\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::WriteFileBytes(root + "case.bak", c.text);
        // A new list for each case, so that a count of 0 after a failed read cannot be hidden by
        // entries of the case before.
        CBackupList l;
        EXPECT_EQ(l.Read(root + "case.bak"), c.read);
        EXPECT_EQ(l.GetCount(), c.entries);
    }
    testsupport::WriteFileBytes(root + "case.bak",
                                "BACKUPLIST_1.00\n\n/b/A/A.swm\n  -7x \n/m/A.swm\n");
    CBackupList signedFlag;
    signedFlag.Read(root + "case.bak");
    // The flag line "  -7x " gives -7: leading blanks and whatever follows the digits are ignored,
    // and the sign is kept.
    EXPECT_EQ(signedFlag.GetChildFlag(0), -7);
    EXPECT_FALSE(CBackupList().Read(root + "missing.bak"));
}

TEST_F(AutoSaveTest, TickCopiesChangedModelsAndListsThem) {
    host.project = projectPath;
    FakeModel wall("Wall", root + "site/Wall/Wall.swm", 1);
    host.models = {&wall};
    CAutoSave save = Make();
    save.StartTimer();
    // The host gives the interval in minutes and the clock takes milliseconds, so 3 becomes
    // 180000.
    EXPECT_EQ(clock.interval, 3 * 60000);
    wall.Change("v1");
    save.OnTick();
    EXPECT_EQ(host.status,
              (std::vector<std::string>{"Auto Saving...(Wall)", "Auto Save Complete (Wall)"}));
    EXPECT_EQ(testsupport::ReadFileBytes(backup + "Wall/Wall.swm"), "v1\n");
    CBackupList list;
    ASSERT_TRUE(list.Read(backup + "backuplist.bak"));
    EXPECT_EQ(list.GetProjectPath(), projectPath);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetBackupPath(0), backup + "Wall/Wall.swm");
    EXPECT_EQ(list.GetChildFlag(0), 1);
    EXPECT_EQ(list.GetModelPath(0), root + "site/Wall/Wall.swm");
    EXPECT_TRUE(clock.running);

    // Unchanged: no new copy, the same entry written again.
    host.status.clear();
    save.OnTick();
    EXPECT_TRUE(host.status.empty());
    EXPECT_EQ(wall.copies, 1);
    ASSERT_TRUE(list.Read(backup + "backuplist.bak"));
    EXPECT_EQ(list.GetBackupPath(0), backup + "Wall/Wall.swm");

    // Changed again: the copy moves beside the old one, which then goes.
    wall.Change("v2");
    // Wall is still taken by the first copy, so the new one goes to Wall_2, and the list must name
    // that folder or a recovery would look for the deleted one.
    save.OnTick();
    EXPECT_EQ(testsupport::ReadFileBytes(backup + "Wall_2/Wall.swm"), "v2\n");
    EXPECT_FALSE(fs::exists(backup + "Wall"));
    ASSERT_TRUE(list.Read(backup + "backuplist.bak"));
    EXPECT_EQ(list.GetBackupPath(0), backup + "Wall_2/Wall.swm");
}

TEST_F(AutoSaveTest, EqualNamesBusyDialogAndNoProject) {
    // Same name, different folders: the copies would overwrite each other if the name alone chose
    // the folder, so the second gets Wall_2.
    FakeModel a("Wall", root + "one/Wall.swm"), b("Wall", root + "two/Wall.swm");
    host.models = {&a, &b};
    CAutoSave save = Make();
    a.Change("a");
    b.Change("b");
    host.busy = true;  // a progress dialog is open: nothing now, the timer goes on
    save.OnTick();
    EXPECT_EQ(a.copies, 0);
    EXPECT_TRUE(clock.running);
    host.busy = false;
    save.OnTick();
    EXPECT_EQ(testsupport::ReadFileBytes(backup + "Wall/Wall.swm"), "a\n");
    EXPECT_EQ(testsupport::ReadFileBytes(backup + "Wall_2/Wall.swm"), "b\n");
    CBackupList list;
    ASSERT_TRUE(list.Read(backup + "backuplist.bak"));
    // The host was given no project, so the list is written with an empty project line and still
    // holds both models.
    EXPECT_EQ(list.GetProjectPath(), "");
    EXPECT_EQ(list.GetCount(), 2);
    // Without a project no recovery is offered at the next start, and the folder goes.
    CAutoSave next = Make();
    EXPECT_FALSE(next.CheckAtStart());
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(fs::exists(backup));
    // No models with copies: the list file is deleted.
    host.models.clear();
    next.OnTick();
    EXPECT_FALSE(fs::exists(backup + "backuplist.bak"));
}

TEST_F(AutoSaveTest, AStartOffersRecoveryAndRestoresTheModels) {
    host.project = projectPath;
    // The model copied has its images in its own folder; the copy has only the list.
    fs::create_directories(root + "work/Wall");
    testsupport::WriteFileBytes(root + "work/Wall/a.jpg", "image a");
    FakeModel wall("Wall", root + "work/Wall/Wall.swm", 0), roof("Roof", root + "work/Roof.swm", 1);
    host.models = {&wall, &roof};
    {
        CAutoSave save = Make();
        wall.Change("walls");
        roof.Change("roof");
        save.OnTick();
        // The copy's list names a.jpg, but the image itself lies only in work/Wall, so the
        // recovery has to fetch it from the model's original folder.
        WriteImageList(wall.GetBackupFolder() + "Wall.imagelist", {"cam"}, {"a.jpg"});
    }
    fs::create_directories(root + "site/Wall");  // a model of that name is in the project
    prompts.Answer(platform::PromptAnswer::Yes);
    CAutoSave start = Make();
    // The clock is shared with the earlier object, so it is reset here for the later checks to
    // show who started it.
    clock.running = false;
    ASSERT_TRUE(start.CheckAtStart());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text,
              "Application is not successful. Is the auto-save model recovering to the project?\n\n"
              "Project Name\n[site]\n\nModel Name\n[Wall]\n[Roof]\n");
    EXPECT_EQ(prompts.shown()[0].caption, "Auto Save");
    EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::YesNo);
    EXPECT_FALSE(clock.running);  // the recovery starts it

    FakeProject site;
    ASSERT_TRUE(start.Recover(site));
    EXPECT_EQ(site.opened, projectPath);
    ASSERT_EQ(site.added.size(), 2u);
    // site/Wall exists already, so the model goes to Wall_2 and the existing folder is left alone.
    // Roof is free and keeps its name, in a folder of its own although the original had none.
    EXPECT_EQ(site.added[0], root + "site/Wall_2/Wall.swm");
    EXPECT_EQ(site.added[1], root + "site/Roof/Roof.swm");
    EXPECT_EQ(site.childFlags, (std::vector<int>{0, 1}));
    EXPECT_EQ(testsupport::ReadFileBytes(root + "site/Wall_2/Wall.swm"), "walls\n");
    EXPECT_EQ(testsupport::ReadFileBytes(root + "site/Wall_2/a.jpg"), "image a");
    EXPECT_EQ(testsupport::ReadFileBytes(root + "site/Roof/Roof.swm"), "roof\n");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(clock.running);
}

TEST_F(AutoSaveTest, NoQuestionWithoutCopiesAndNoRecoveryWithoutProject) {
    host.project = projectPath;
    CBackupList list;
    list.SetFilePath(backup + "backuplist.bak");
    list.SetProjectPath(projectPath);
    // The list names a copy that was never made. With nothing to bring back, the start asks no
    // question and clears the folder.
    list.Add(backup + "Gone/Gone.swm", 0, root + "Gone.swm");
    fs::create_directories(backup);
    ASSERT_TRUE(list.Write());
    CAutoSave save = Make();
    EXPECT_FALSE(save.CheckAtStart());
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(fs::exists(backup));

    // "No" keeps nothing; with AutoSave off the folder goes without reading the list.
    FakeModel wall("Wall", root + "Wall.swm");
    host.models = {&wall};
    wall.Change("x");
    Make().OnTick();
    prompts.Answer(platform::PromptAnswer::No);
    EXPECT_FALSE(Make().CheckAtStart());
    // The count covers the whole test: the start above asked nothing, so this one question belongs
    // to the "No".
    EXPECT_EQ(prompts.shown().size(), 1u);
    EXPECT_FALSE(fs::exists(backup));

    // A project that does not open: no model comes back, the folder is deleted.
    wall.Change("y");
    CAutoSave again = Make();
    again.OnTick();
    // CheckAtStart is left out here, so the test loads the list itself before Recover uses it.
    ASSERT_TRUE(again.GetBackupList().Read());
    FakeProject broken;
    broken.openable = false;
    EXPECT_FALSE(again.Recover(broken));
    EXPECT_TRUE(broken.added.empty());
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(AutoSaveTest, ListEntriesOutsideTheBackupFolderAreNotMoved) {
    // The list is a file anyone could edit: a copy path elsewhere is never moved away.
    fs::create_directories(root + "elsewhere/Data");
    testsupport::WriteFileBytes(root + "elsewhere/Data/Data.swm", "keep");
    CBackupList list;
    list.SetFilePath(backup + "backuplist.bak");
    list.SetProjectPath(projectPath);
    list.Add(root + "elsewhere/Data/Data.swm", 0, root + "Data.swm");
    fs::create_directories(backup);
    ASSERT_TRUE(list.Write());
    CAutoSave save = Make();
    ASSERT_TRUE(save.GetBackupList().Read());
    FakeProject site;
    // The project opens, so the recovery as a whole succeeds; the entry outside the backup folder
    // is just passed over.
    EXPECT_TRUE(save.Recover(site));
    EXPECT_TRUE(site.added.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(root + "elsewhere/Data/Data.swm"), "keep");
}

TEST_F(AutoSaveTest, SwitchingTheSettingStopsOrStartsTheTimer) {
    CAutoSave save = Make();
    // The arguments are the old value and then the new one: false to true starts the timer, true
    // to false stops it.
    save.OnSettingChanged(false, true);
    EXPECT_TRUE(clock.running);
    save.OnSettingChanged(true, false);
    EXPECT_FALSE(clock.running);
    EXPECT_FALSE(fs::exists(backup));
    // With the setting off in the host, a direct StartTimer leaves the clock stopped too.
    host.enabled = false;
    save.StartTimer();
    EXPECT_FALSE(clock.running);
}

// The program killed with SIGKILL after two saves and some unsaved work: the next start
// recovers exactly the model of the last save.
TEST_F(AutoSaveTest, AKilledRunLosesOnlyTheWorkSinceTheLastSave) {
    // One pipe carries commands to the child's standard input, the other brings its replies back
    // from standard output.
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The child must not keep the parent's ends: holding the write end of its own input, it would
    // never see that input close.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::string program = SW_AUTOSAVE_CHILD, model = root + "work/Wall.swm";
    char* argv[] = {program.data(), backup.data(), model.data(), projectPath.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends as well. With fromChild[1] still open here, fgets would
    // wait forever if the child died, instead of reporting the end of the file.
    close(toChild[0]);
    close(fromChild[1]);
    FILE* out = fdopen(toChild[1], "w");
    FILE* in = fdopen(fromChild[0], "r");
    // Each command waits for its "ok", so the child has finished one before the next is sent, and
    // the kill comes at a known point. The flush is needed because a stream on a pipe is buffered:
    // without it both sides would wait for each other.
    auto say = [&](const char* line) {
        std::fprintf(out, "%s\n", line);
        std::fflush(out);
        char reply[16] = {};
        ASSERT_NE(std::fgets(reply, sizeof reply, in), nullptr);
        EXPECT_STREQ(reply, "ok\n");
    };
    // The second "t" comes after "m 4", so 4 is the last value saved, while 5 and 6 exist only in
    // the child's memory.
    for (const char* line : {"m 1", "m 2", "t", "m 3", "m 4", "t", "m 5", "m 6"})
        say(line);
    // SIGKILL cannot be caught, so the child gets no chance to tidy up or save. waitpid then makes
    // sure it is gone before its files are read.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::fclose(out);
    std::fclose(in);

    prompts.Answer(platform::PromptAnswer::Yes);
    // This process never saved anything and its host has no models or project, so all that is
    // recovered comes from the files the child left.
    CAutoSave start = Make();
    ASSERT_TRUE(start.CheckAtStart());
    FakeProject site;
    ASSERT_TRUE(start.Recover(site));
    ASSERT_EQ(site.added.size(), 1u);
    EXPECT_EQ(testsupport::ReadFileBytes(site.added[0]), "4\n");
}

}  // namespace
