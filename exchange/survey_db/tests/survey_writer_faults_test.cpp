// The survey database saved under another name while the file layer fails a write, a
// flush, a close or a rename: the file it would replace stays byte for byte, the message
// names the file and the cause, and the save says it failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/survey_db/survey_db.h"
#include "exchange/survey_db/tests/survey_fixtures.h"
#include "platform/base/temp.h"
#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_faults.h"

namespace {

TEST(SurveyWriterFaults, SaveAsKeepsTheOldFileAndNamesTheFileAndTheCause) {
    testsupport::TempDir temp;
    const std::string out = temp.path() + "/out/";
    std::filesystem::create_directories(out);
    // The database opened lies outside the folder that fails.
    const std::string opened = temp.File("three.dbs");
    ASSERT_TRUE(testsupport::WriteFileBytes(
        opened, testsupport::ReadFileBytes(SurveyFixtures() + "three.dbs")));
    const testsupport::WriterRow row = {
        "exchange/survey_db/survey_file.cpp:SaveAs", {"copy.dbs"}, [&](const std::string& o) {
            CSurveyDB db(0, false, {temp.path() + "/", nullptr});
            if (db.Open(opened, true) < 0)
                return false;
            const std::string target = o + "copy.dbs";
            return db.Save(&target) >= 0;
        }};
    testsupport::ExpectWriterKeepsOldFiles(row, out);
}

// An interrupted replace repaired at the next start while the work folder lies on another
// file system than the database (the rename cannot move it, the database is copied): the
// copy is whole or not there, the message names it and the cause, and a failed copy leaves
// the work file and the pending journal for the next start.
TEST(SurveyWriterFaults, TheRepairOfAnInterruptedReplaceCopiesTheDatabaseWholeOrNotAtAll) {
    testsupport::TempDir temp;
    const std::string out = temp.path() + "/out/";
    std::filesystem::create_directories(out);
    const std::string work = platform::MakeTempFolder("surveywork", "/dev/shm");
    if (work.empty())
        GTEST_SKIP() << "no /dev/shm here";
    const std::string bytes = testsupport::ReadFileBytes(SurveyFixtures() + "three.dbs");
    const std::string saved = work + "saved.dbs";  // what the work file holds
    ASSERT_TRUE(testsupport::WriteFileBytes(saved, bytes));
    const CSDBPlace place{work, nullptr};
    const std::string workFile = CSFile(place).WorkFile();
    const testsupport::CopyRow row = {
        "exchange/survey_db/survey_file.cpp:Rename",
        {{saved, "db.dbs"}},
        [&](const std::string& o) {
            // The replace stopped after the old file was moved away and before the work
            // file took its name.
            EXPECT_TRUE(testsupport::WriteFileBytes(workFile, bytes));
            {
                CSDBLog journal(true, place);
                EXPECT_EQ(journal.Begin(kSurveyOpReplaceFile, o + "db.dbs", 1, 2, ""), 0);
            }
            // The question whether to repair is answered Yes (its first button).
            CSurveyDB db(0, true, place);
            const bool whole = db.GetRepairResult() == 0 && std::filesystem::exists(o + "db.dbs");
            if (whole) {
                EXPECT_FALSE(std::filesystem::exists(workFile)) << "the work file was left";
            } else {
                EXPECT_EQ(testsupport::ReadFileBytes(workFile), bytes) << "the work file was lost";
                EXPECT_NE(CSDBLog(true, place).IsPending(), 0) << "the repair was given up";
            }
            return whole;
        },
        {},
        {},
        false};  // the repair says it is done
    testsupport::ExpectCopyLeavesNoPartialFile(row, out);
    platform::DeleteFolderTree(work);
}

}  // namespace
