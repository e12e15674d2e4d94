// A model whose last save was cut off by a kill: the program opens it as that save found it,
// says so in a message, and leaves nothing of the cut-off save in the folder.
#include <chrono>
#include <filesystem>
#include <string>

#include "journeys/harness.h"
#include "tests/support/file_bytes.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;

namespace fs = std::filesystem;

class ModelSaveJourney : public Journey {};

TEST_F(ModelSaveJourney, AModelWhoseSaveWasKilledOpensAsItWasSavedBefore) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    const std::string folder = demo.model;
    const std::string points = journeys::ReadFile(folder + "Monument.point");
    const std::string shape = journeys::ReadFile(folder + "Monument.shape");
    ASSERT_NE(points.find("P9,"), std::string::npos);

    // The folder as a save killed part way leaves it: the files it kept with their list,
    // its new point file (P9 deleted), a side file of the shape file it was writing and a
    // TIN file it added.
    const std::string kept = folder + ".saving~Kx3f9Q/";
    fs::create_directories(kept);
    std::string list;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) {
            fs::create_hard_link(entry.path(), kept + entry.path().filename().string());
            list += entry.path().filename().string();
            list += '\0';
        }
    ASSERT_TRUE(testsupport::WriteFileBytes(kept + ".kept", list));
    std::string cut = points;
    const size_t p9 = cut.find("P9,");
    cut.erase(p9, cut.find('\n', p9) + 1 - p9);
    fs::remove(folder + "Monument.point");
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "Monument.point", cut));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "Monument.shape.~481516", "  0\r\nSEC"));
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "Added.t1$", "half a TIN"));

    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", folder + "Monument.swm"}));
    ASSERT_TRUE(AnswerMessageBox("interrupted_save", 60s))
        << "no message about the interrupted save";
    ASSERT_TRUE(screen().WaitForWindow("Monument", 60s)) << "the model did not open";
    // The model's view shows its courtyard TIN in the layer's pure green.
    EXPECT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) {
            return s.ShareOf(journeys::Rgb{0, 255, 0}, 30) > 0.05;
        },
        60s))
        << "the model's view did not show the model";
    Shot("opened");

    EXPECT_EQ(journeys::ReadFile(folder + "Monument.point"), points)
        << "the point file is not the one saved before";
    EXPECT_EQ(journeys::ReadFile(folder + "Monument.shape"), shape);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(folder + "Monument.shape.~481516"));
    EXPECT_FALSE(fs::exists(folder + "Added.t1$"));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".saving~", 0), std::string::npos)
            << entry.path();
}

}  // namespace
