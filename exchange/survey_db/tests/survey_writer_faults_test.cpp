// The survey database saved under another name while the file layer fails a write, a
// flush, a close or a rename: the file it would replace stays byte for byte, the message
// names the file and the cause, and the save says it failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/survey_db/survey_db.h"
#include "exchange/survey_db/tests/survey_fixtures.h"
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

}  // namespace
