// The program's copies into a project (the photographs of a model the automatic save
// recovers) while the file layer fails a write, a flush, a close or a rename of them: a copy
// is whole or not there, and a message names the file and the cause.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/tests/auto_save_fakes.h"
#include "app/ws_instrument_data.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "platform/ui/resources.h"
#include "res/resources.h"
#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/writer_faults.h"
#include "workspace/lists/model_lists.h"

namespace {

namespace fs = std::filesystem;

TEST(AppWriterFaults, ARecoveredModelsPhotographsAreCopiedWholeOrNotAtAll) {
    platform::ResourceSet set;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
    platform::RegisterResourceStrings(set);
    platform::ScopedTempFolder folder{"appfaults"};
    const std::string root = folder.path();
    const std::string backup = root + "kestra/BACKUP_PROJECT/";
    const std::string project = root + "site/site.swj";
    fs::create_directories(root + "site");
    testsupport::WriteFileBytes(project, "project");
    // The model copied has its photographs in its own folder; the copy has only their list.
    fs::create_directories(root + "work/Wall");
    testsupport::WriteFileBytes(root + "work/Wall/a.jpg", "image a");
    testsupport::WriteFileBytes(root + "work/Wall/b.jpg", "image b");
    const std::string recovered = root + "site/Wall/";

    const testsupport::CopyRow row = {
        "app/auto_save.cpp:Recover",
        {{root + "work/Wall/a.jpg", "a.jpg"}, {root + "work/Wall/b.jpg", "b.jpg"}},
        [&](const std::string& out) {
            // A run that left a copy of the model behind, then a start that recovers it.
            fs::remove_all(recovered);
            FakeClock clock;
            FakeAutoSaveHost host;
            host.project = project;
            FakeModel wall("Wall", root + "work/Wall/Wall.swm", 0);
            host.models = {&wall};
            {
                CAutoSave save(clock, host);
                save.SetBackupFolder(backup);
                wall.Change("walls");
                save.OnTick();
                WriteImageList(wall.GetBackupFolder() + "Wall.imagelist", {"cam", "cam"},
                               {"a.jpg", "b.jpg"});
            }
            CAutoSave start(clock, host);
            start.SetBackupFolder(backup);
            clock.running = false;
            FakeProject site;
            // The question whether to recover is answered Yes (its first button).
            return start.CheckAtStart() && start.Recover(site) && fs::exists(out + "a.jpg") &&
                   fs::exists(out + "b.jpg");
        },
        {},
        recovered + ""};
    testsupport::ExpectCopyLeavesNoPartialFile(row, recovered);
}

// A station image's side files copied into the station model: each is whole or not there,
// and the message names the copy and the cause.
TEST(AppWriterFaults, AStationImagesSideFilesAreCopiedWholeOrNotAtAll) {
    platform::ResourceSet set;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
    platform::RegisterResourceStrings(set);
    platform::ScopedTempFolder folder{"appside"};
    const std::string root = folder.path();
    fs::create_directories(root + "job");
    fs::create_directories(root + "model");
    testsupport::WriteFileBytes(root + "job/IMG1.ext", "orientation of IMG1\r\n");
    testsupport::WriteFileBytes(root + "job/IMG1.hv", "angles of IMG1\r\n");
    const testsupport::CopyRow row = {
        "app/ws_instrument_data.cpp:CopyBeside",
        {{root + "job/IMG1.ext", "IMG1.ext"}, {root + "job/IMG1.hv", "IMG1.hv"}},
        [&](const std::string& out) {
            // As the import copies them: the second only after the first.
            bool copied = true;
            for (const char* ext : {".ext", ".hv"})
                copied = copied && ws_instrument_data::CopyBeside(root + "job/IMG1" + ext,
                                                                  out + "IMG1" + ext);
            return copied;
        }};
    testsupport::ExpectCopyLeavesNoPartialFile(row, root + "model/");
    // A station imported again replaces the older side files only by whole copies.
    const testsupport::WriterRow again = {row.site, {"IMG1.ext", "IMG1.hv"}, row.copy};
    testsupport::ExpectWriterKeepsOldFiles(again, root + "model/");
}

// A model whose copy can be neither moved nor copied into the project is not lost with the
// backup folder: its copy stays there, the user is told where, and the project gets no
// half folder.
TEST(AppWriterFaults, AModelThatCannotBeRecoveredKeepsItsCopyAndSaysWhere) {
    platform::ResourceSet set;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
    platform::RegisterResourceStrings(set);
    platform::ScopedTempFolder folder{"appkeep"};
    const std::string root = folder.path();
    const std::string backup = root + "kestra/BACKUP_PROJECT/";
    const std::string project = root + "site/site.swj";
    fs::create_directories(root + "site");
    testsupport::WriteFileBytes(project, "project");
    FakeClock clock;
    FakeAutoSaveHost host;
    host.project = project;
    FakeModel wall("Wall", root + "work/Wall/Wall.swm", 0);
    host.models = {&wall};
    std::string copy;
    {
        CAutoSave save(clock, host);
        save.SetBackupFolder(backup);
        wall.Change("walls");
        save.OnTick();
        copy = wall.GetBackupFolder();
    }
    ASSERT_TRUE(fs::is_directory(copy));
    const std::string copied = testsupport::ReadFileBytes(copy + "Wall.swm");
    CAutoSave start(clock, host);
    start.SetBackupFolder(backup);
    clock.running = false;
    FakeProject site;
    // The question whether to recover is answered Yes (its first button).
    platform::RecordingPrompts prompts;
    ASSERT_TRUE(start.CheckAtStart());
    {
        // Another file system (the move cannot rename) that is full.
        testsupport::FileFaults faults;
        faults.FailAlways(platform::file_faults::Op::Rename, EXDEV, root)
            .FailAlways(platform::file_faults::Op::Write, ENOSPC, root + "site/");
        start.Recover(site);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(copy + "Wall.swm"), copied) << "the copy was lost";
    EXPECT_FALSE(fs::exists(root + "site/Wall")) << "a half folder was left in the project";
    bool told = false;
    for (const platform::PromptRequest& shown : prompts.shown())
        told = told || shown.text.find(copy) != std::string::npos;
    EXPECT_TRUE(told) << "the user was not told where the copy is";
}

}  // namespace
