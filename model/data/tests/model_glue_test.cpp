// The glue between the model and its views: the name of a picked elevation text, the
// height colour table, the tilt test of a rotation and Data Information without an ortho
// image.
#include <gtest/gtest.h>

#include <cmath>

#include "model/data/tests/model_test_support.h"

namespace {

// Checks small parts of the model that its views rely on: naming a new elevation text, the height
// colour table, the test for a tilted rotation and the information text of a model without an
// ortho image. The methods are called directly, with no view involved, and each model lives in a
// fresh temporary directory. Named makes a point that carries only a name.
CXYZ Named(const std::string& name) {
    CXYZ p;
    p.name = name;
    return p;
}

TEST(ModelGlue, APickedElevationTextTakesTheLowestFreeNumber) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    model.m_undoOff = 1;
    model.m_elevationTexts = {Named("0"), Named("1"), Named("3")};
    EXPECT_EQ(model.NextElevationTextName(), "2");
    model.m_elevationTexts = {Named("0"), Named("01")};
    EXPECT_EQ(model.NextElevationTextName(), "1") << "names are compared as text";
    // Both flags start opposite to the expected values, so the pick itself has to change them.
    model.m_showElevationTexts = 0;
    model.m_lastVertexValid = 1;
    CXYZ picked;
    picked.z = 12.5;
    model.OnElevationTextPicked(picked);
    ASSERT_EQ(model.m_elevationTexts.size(), 3u);
    EXPECT_EQ(model.m_elevationTexts.back().name, "1");
    EXPECT_EQ(model.m_showElevationTexts, 1);
    EXPECT_EQ(model.m_lastVertexValid, 0);
}

TEST(ModelGlue, TheHeightColoursRunFromRedThroughYellowAndCyanToBlue) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    // Three bands of 256 entries; each band starts with the colour that ended the one before, so
    // 255 and 256 are both yellow.
    ASSERT_EQ(model.m_heightColours.size(), 768u);
    // 0x00BBGGRR.
    const std::pair<int, std::uint32_t> table[] = {
        {0, 0x0000FFu},   {255, 0x00FFFFu}, {256, 0x00FFFFu},
        {511, 0xFFFF00u}, {512, 0xFFFF00u}, {767, 0xFF0000u},
    };
    for (const auto& [index, colour] : table)
        EXPECT_EQ(model.m_heightColours[size_t(index)], colour) << "entry " << index;
    model.BuildHeightColourTable();
    EXPECT_EQ(model.m_heightColours.size(), 768u) << "built again, not appended";
}

TEST(ModelGlue, OnlyATiltOfTheZAxisCountsAsInclined) {
    // The arc cosine of 0 is a quarter turn in radians. A turn about Z alone, such as 1.2 below,
    // leaves the Z axis upright and does not count.
    const double quarter = std::acos(0.0);
    EXPECT_EQ(CModelData::IsInclined(0, 0, 0), 0);
    EXPECT_EQ(CModelData::IsInclined(quarter, 0, 0), 1);
    EXPECT_EQ(CModelData::IsInclined(0, 0.01, 0), 1);
    EXPECT_EQ(CModelData::IsInclined(0, 0, 1.2), 0);
}

TEST(ModelGlue, DataInformationWithoutAnOrthoImageShowsZerosAndNoColourMode) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    const std::string text = model.FormatDataInformation("m", 0);
    EXPECT_NE(text.find("Width           \t:0 [pixels]\nHeight          \t:0 [pixels]\n"),
              std::string::npos);
    EXPECT_NE(text.find("Pixels          \t:0 [pixels]\n"), std::string::npos);
    // The label stays and only its value is empty.
    EXPECT_NE(text.find("Color Mode\t:\n"), std::string::npos);
    EXPECT_NE(text.find("X Range\t:0.0000 - 0.0000 [m]\n"), std::string::npos);
}

}  // namespace
