// The binary fixtures of the survey database tests, written by a script from the file
// layout (tests/make_survey_fixtures.py) into a private folder once per test program.
#pragma once

#include <gtest/gtest.h>
#include "tests/support/file_bytes.h"

#include <string>

#include "tests/support/temp_dir.h"

inline const std::string& SurveyFixtures() {
    // A static object, so that the folder is removed when the test program ends.
    static testsupport::TempDir dir;
    static const std::string path = [] {
        std::string output;
        const int status = testsupport::RunCapture(
            {"/usr/bin/python3",
             testsupport::SourceDir() + "/exchange/survey_db/tests/make_survey_fixtures.py",
             dir.path()},
            output);
        EXPECT_EQ(status, 0) << "the fixture script failed: " << output;
        return dir.path() + "/";
    }();
    return path;
}
