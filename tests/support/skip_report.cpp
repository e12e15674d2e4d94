// Tells ctest that a test program skipped all it ran. ctest counts a test as passed unless
// its output says otherwise, and a skip regular expression marks a test skipped whatever
// its exit status, so GoogleTest's own "[  SKIPPED ]" lines cannot serve: a program whose
// cases partly fail would pass as skipped. This line comes only when nothing failed and
// nothing passed.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class SkipReport : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (unit.failed_test_count() == 0 && !unit.ad_hoc_test_result().Failed() &&
            unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) {
            std::printf("sw_tests_all_skipped: %d of %d cases skipped, none ran to the end\n",
                        unit.skipped_test_count(), unit.total_test_count());
            std::fflush(stdout);
        }
    }
};

const bool skipReportRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReport);
    return true;
}();

}  // namespace
