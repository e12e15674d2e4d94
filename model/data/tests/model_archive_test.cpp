// The model archive (.swm): its bytes, the versions it reads and damaged files.
#include <gtest/gtest.h>

#include "model/data/tests/model_test_support.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"

namespace {

using model_test::Bytes;

// Checks the model archive at byte level: a header filled with known values is stored, compared
// with separately built bytes and read back, and hand-made archives of other versions and lengths
// are loaded into fresh models. HeaderBytes has to list the fields in stored order with the values
// FillHeader sets, because the layout test compares the two. The last test turns to the temporary
// folder tree that a model owns from construction to destruction.
void FillHeader(CModelData& m) {
    m.m_unit = 1;
    m.m_orientationMethod = 5;
    m.m_zenithType = 1;
    m.m_stereoImageRange = 0;
    m.m_controlPointLayer = "GCP";
    m.m_controlSX = 0.005;
    m.m_controlSY = 0.25;
    m.m_controlSZ = -1.5;
    m.m_stationObservations = 1;
}

// Stops before the station flag, so callers append Int(1) themselves: a version 2 archive ends
// with the flag, a version 1 archive ends after the three doubles.
Bytes HeaderBytes(int32_t version) {
    Bytes b;
    b.Int(version).Int(1).Int(5).Int(1).Int(0).Str("GCP").Double(0.005).Double(0.25).Double(-1.5);
    return b;
}

TEST(ModelArchive, WrittenBytesFollowTheLayoutFieldByField) {
    testsupport::TempDir dir;
    CModelData model(model_test::Settings(dir));
    FillHeader(model);
    model_test::StoreFile(model, dir.File("Bridge.swm"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("Bridge.swm")), HeaderBytes(2).Int(1).str());

    CModelData back(model_test::Settings(dir));
    ASSERT_TRUE(model_test::LoadFile(back, dir.File("Bridge.swm")));
    EXPECT_EQ(back.m_unit, 1);
    EXPECT_EQ(back.m_orientationMethod, 5);
    EXPECT_EQ(back.m_zenithType, 1);
    EXPECT_EQ(back.m_stereoImageRange, 0);
    EXPECT_EQ(back.m_controlPointLayer, "GCP");
    EXPECT_EQ(back.m_controlSX, 0.005);
    EXPECT_EQ(back.m_controlSY, 0.25);
    EXPECT_EQ(back.m_controlSZ, -1.5);
    EXPECT_EQ(back.m_stationObservations, 1);
}

TEST(ModelArchive, VersionOneOpensWithoutTheStationFlag) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("old.swm"), HeaderBytes(1).str()));
    CModelData model(model_test::Settings(dir));
    ASSERT_TRUE(model_test::LoadFile(model, dir.File("old.swm")));
    EXPECT_EQ(model.m_controlPointLayer, "GCP");
    EXPECT_EQ(model.m_orientationMethod, 5);
    // The version 1 bytes hold no flag, so the model keeps the 0 it started with and the load
    // still succeeds.
    EXPECT_EQ(model.m_stationObservations, 0);
}

TEST(ModelArchive, UnknownVersionIsShownOnceAndTheHeaderStays) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("new.swm"), HeaderBytes(3).Int(1).str()));
    platform::RecordingPrompts prompts;
    CModelData model(model_test::Settings(dir));
    // An unknown version is no failed load: the prompt is the only sign of it, and the values
    // checked below are those of a fresh model, not the 5, 0 and GCP in the file.
    ASSERT_TRUE(model_test::LoadFile(model, dir.File("new.swm")));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Unknown File Version.");
    EXPECT_EQ(prompts.shown()[0].buttons, platform::PromptButtons::Ok);
    EXPECT_EQ(model.m_orientationMethod, 2);
    EXPECT_EQ(model.m_stereoImageRange, 1);
    EXPECT_EQ(model.m_controlPointLayer, "");
}

TEST(ModelArchive, ShortArchiveIsRefusedAndLeavesTheHeaderAsItWas) {
    testsupport::TempDir dir;
    const std::string full = HeaderBytes(2).Int(1).str();
    // With four-byte integers the cuts leave nothing, part of the version, one byte of the fifth
    // integer (16 + 1) and all but the last byte. The last cut still holds every header field
    // whole, so it shows that fields already read are not kept when the load fails.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{17}, full.size() - 1}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("cut.swm"), full.substr(0, cut)));
        CModelData model(model_test::Settings(dir));
        EXPECT_FALSE(model_test::LoadFile(model, dir.File("cut.swm"))) << cut;
        EXPECT_EQ(model.m_orientationMethod, 2);
        EXPECT_EQ(model.m_controlPointLayer, "");
        EXPECT_EQ(model.m_stationObservations, 0);
    }
}

TEST(ModelArchive, StoringOnAQxwFileStoresNothing) {
    testsupport::TempDir dir;
    platform::RecordingPrompts prompts;
    CModelData model(model_test::Settings(dir));
    // The extension is in capitals, so recognising the file type must not depend on case.
    model_test::StoreFile(model, dir.File("pair.QXW"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("pair.QXW")), "");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Saving qxw file is not supported.");
}

TEST(ModelData, TemporaryTreeIsOwnedPerModelAndGoesWithIt) {
    testsupport::TempDir dir;
    // Declared outside the block so that the paths can still be checked after both models are
    // destroyed.
    std::string first, second;
    {
        CModelData a(model_test::Settings(dir));
        CModelData b(model_test::Settings(dir));
        first = a.m_tempBase;
        second = b.m_tempBase;
        ASSERT_FALSE(first.empty());
        // Both models have the same settings and live at the same time, so the base folder cannot
        // depend on the settings alone.
        EXPECT_NE(first, second);
        for (const char* sub : {"texture_tmp/", "pointcloud_tmp/", "ortho_tmp/"})
            EXPECT_TRUE(platform::IsDirectory(first + sub)) << sub;
        // The undo histories' folders are named now and made with their first stored step.
        for (const char* sub :
             {"point_tmp/", "pline_layer_tmp/", "height_tmp/", "tin_tmp/", "orientation_tmp/"})
            EXPECT_FALSE(platform::PathExists(first + sub)) << sub;
        EXPECT_EQ(a.m_tempNameStem, "QX1");
        EXPECT_EQ(a.m_pointTempFolder, first + "point_tmp/");
        // Destroying a model whose tree is already gone does no harm.
        platform::DeleteFolderTree(second);
    }
    EXPECT_FALSE(platform::PathExists(first));
    // Only the models' own trees go; this folder outlives them.
    EXPECT_TRUE(platform::IsDirectory(dir.File("kestra")));
}

}  // namespace
