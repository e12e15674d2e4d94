// Every case of a test program starts in the folder the program started in. CI runs all the
// cases of a program in one process, and a case whose code enters a folder that the case then
// removes must not leave the next case without a working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

class WorkingFolderGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ignored;
        if (std::filesystem::current_path(ignored) != start_)
            std::filesystem::current_path(start_, ignored);
    }

private:
    std::filesystem::path start_ = std::filesystem::current_path();
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WorkingFolderGuard);
    return true;
}();

}  // namespace
