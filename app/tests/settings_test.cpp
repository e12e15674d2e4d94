// Loading and saving the program settings through an in-memory profile: the first start's
// project folder and questions, a round trip with long face names cut, and the unit factors.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/tests/memory_profile.h"

namespace {

// Settings are loaded from and saved to a profile held in memory, while folders and questions go
// through a SettingsEnvironment that a test can replace. The first test records the order in which
// loading calls that environment, the second sends settings through the profile and back, and the
// last checks the unit conversion on its own.
TEST(Settings, FirstStartAsksCoordinateSystemThenUnitAndMakesProjectFolder) {
    MemoryProfile p;
    AppSettings s;
    // The program records what loading asks of it; the folder exists once made.
    struct RecordingEnvironment : SettingsEnvironment {
        std::string GetDocumentsFolder() const override { return "/home/u/Documents"; }
        std::string GetProgramFolder() const override { return "/opt/sw/"; }
        // Fails until more than two calls are recorded, this one included: the first "cd" is call
        // 1 and fails, "mkdir" is call 2, and the repeated "cd" is call 3 and succeeds. Loading is
        // thus made to create the folder and try again.
        bool SetCurrentDirectory(const std::string& f) override {
            calls.push_back("cd " + f);
            return calls.size() > 2;
        }
        bool CreateFolder(const std::string& f) override {
            calls.push_back("mkdir " + f);
            return true;
        }
        void ChooseCoordinateSystem(AppSettings& a) override {
            calls.push_back("coord " + std::to_string(a.coordinateSystem));
        }
        void ChooseUnit(AppSettings&) override { calls.push_back("unit"); }
        std::vector<std::string> calls;
    } env;
    const std::vector<std::string>& calls = env.calls;
    LoadSettings(s, p, env);
    const std::string folder = "/home/u/Documents/SceneWeaver Projects/";
    EXPECT_EQ(s.projectDirectory, folder);
    // The coordinate question comes before the unit question, and the unset system has already
    // become 0 when it is asked.
    EXPECT_EQ(calls, (std::vector<std::string>{"cd " + folder, "mkdir " + folder, "cd " + folder,
                                               "coord 0", "unit"}));
    EXPECT_EQ(s.zenithType, -1);  // asked later, by the instrument side
    EXPECT_EQ(s.camera, "UNKNOWN");
    EXPECT_EQ(s.colors[7], 0xC0C0C0u);
    EXPECT_EQ(s.fontColors[6], 0xFFFFFFu);
    EXPECT_EQ(s.fonts[0].lfFaceName, "System");
    EXPECT_EQ(s.prismTrack[0], 5);
    EXPECT_EQ(s.prismTrack[5], 2);
}

TEST(Settings, SaveThenLoadRoundTripsAndCutsLongFaceNames) {
    MemoryProfile p;
    AppSettings s;
    s.coordinateSystem = 1;
    s.unit = 2;
    s.zenithType = -1;
    s.camera = "Cam";
    s.projectDirectory = "/p/";
    s.colors[3] = 0x123456;
    // A Windows face name has 32 characters including the closing null, so 31 of these 40 may
    // remain.
    s.fonts[8].lfFaceName = std::string(40, 'F');
    s.fonts[8].lfCharSet = 0;
    s.autoSave = 1;
    s.autoSaveTime = 17;
    s.prismTrack[2] = 33;
    SaveSettings(s, p);
    EXPECT_EQ(p.order.front(), "System/CoordinateSystem");
    EXPECT_EQ(p.order.back(), "System/ThumImgSize");
    EXPECT_EQ(p.values["FontPrintScale/FaceName"], std::string(31, 'F'));
    // The unset angle is saved as -1 and not as 0, which would count as an answer.
    EXPECT_EQ(p.values["System/ZenithType"], "-1");
    // Saving has already cut the other name, so a long one is put straight into the profile to
    // show that loading cuts too.
    p.values["FontPrintTitle/FaceName"] = std::string(40, 'G');
    AppSettings back;
    SettingsEnvironment env;
    LoadSettings(back, p, env);
    EXPECT_EQ(back.unit, 2);
    // The test sets only the unit; the name that comes back is the one for unit 2.
    EXPECT_EQ(back.unitName, "ft");
    EXPECT_EQ(back.camera, "Cam");
    EXPECT_EQ(back.colors[3], 0x123456u);
    EXPECT_EQ(back.fonts[8].lfCharSet, 0);
    EXPECT_EQ(back.fonts[7].lfFaceName, std::string(31, 'G'));
    EXPECT_EQ(back.autoSaveTime, 17);
    EXPECT_EQ(back.prismTrack[2], 33);
}

TEST(Units, FactorsAndNames) {
    // Unit 2 is the foot of 0.3048 m, and 1 / 0.3048 gives this factor. Unit 3 is the survey foot
    // of 1200/3937 m, so the two differ by two parts in a million.
    EXPECT_DOUBLE_EQ(GetUnitFactor(0, 2), 3.280839895013123);
    EXPECT_DOUBLE_EQ(GetUnitFactor(0, 3), 3.280833333333333);
    EXPECT_DOUBLE_EQ(GetUnitFactor(2, 3), 0.999998);
    EXPECT_DOUBLE_EQ(GetUnitFactor(3, 2), 1.000002000004);
    // The inch is a twelfth of unit 2, not of unit 3, hence 12 x 1.000002000004 and not exactly
    // 12.
    EXPECT_DOUBLE_EQ(GetUnitFactor(3, 4), 12.000024000048);
    EXPECT_EQ(ConvertUnitValue(2, 2, 1.5), 1.5);
    // An unknown unit leaves the value unchanged, and an unknown unit's name falls back to "m".
    EXPECT_EQ(ConvertUnitValue(7, 0, 1.5), 1.5);
    EXPECT_STREQ(GetUnitName(3), "ft");
    EXPECT_STREQ(GetUnitName(9), "m");
}

}  // namespace
