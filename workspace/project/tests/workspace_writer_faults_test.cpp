// A model copied into the project (its folder, file by file) while the file layer fails a
// write, a flush, a close or a rename of one of its files: the copy is whole or no folder of
// it is left, and a message names the file and the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "workspace/project/project_workspace.h"

namespace {

namespace fs = std::filesystem;

TEST(WorkspaceWriterFaults, AModelCopiedIntoTheProjectIsWholeOrNotThere) {
    testsupport::TempDir temp;
    CProjectWorkspace ws;
    ASSERT_TRUE(ws.CreateProject(temp.path() + "/", "Site"));
    const std::string source = temp.path() + "/elsewhere/Ext/";
    fs::create_directories(source);
    testsupport::WriteFileBytes(source + "Ext.swm", "model");
    testsupport::WriteFileBytes(source + "Ext.shape", "layers");
    const std::string project = ws.m_projectFolder;
    const testsupport::CopyRow row = {
        "workspace/paths.cpp:CopyLargeFile",
        {{source + "Ext.shape", "Ext/Ext.shape"}, {source + "Ext.swm", "Ext/Ext.swm"}},
        [&](const std::string& o) {
            fs::remove_all(o + "Ext");
            std::string path = source + "Ext.swm";
            return ws.CopyModelIntoProject(path) == 1 && path == o + "Ext/Ext.swm";
        },
        {},
        project + "Ext/"};
    testsupport::ExpectCopyLeavesNoPartialFile(row, project);
    // No half model folder under the model's name after any of the failures.
    EXPECT_FALSE(fs::exists(project + "Ext")) << "a partial copy of the model folder";
}

}  // namespace
