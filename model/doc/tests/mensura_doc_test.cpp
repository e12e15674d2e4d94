// The model document's small overrides: title, recent files, modified flags, the archive.
#include <gtest/gtest.h>

#include "model/doc/mensura_doc.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MensuraDoc, TitleIsTheModelNameWhateverThePathProposes) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CMensuraDoc doc(settings);
    doc.m_modelName = "Bridge";
    doc.SetPathName(dir.File("Other.swm"));
    EXPECT_EQ(doc.GetTitle(), "Bridge");
    doc.SetTitle("Untitled");
    EXPECT_EQ(doc.GetTitle(), "Bridge");
}

TEST(MensuraDoc, ModifiedAlsoMeansChangedSinceBackup) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CMensuraDoc doc(settings);
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_changedSinceBackup, 1);
    // The backup copy clears only its own flag.
    doc.m_changedSinceBackup = 0;
    EXPECT_TRUE(doc.IsModified());
}

TEST(MensuraDoc, SerializeWritesTheModelArchive) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CMensuraDoc doc(settings);
    doc.m_unit = 2;
    const std::string path = dir.File("m.swm");
    {
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite));
        platform::Archive ar(file, platform::Archive::Mode::Store);
        doc.Serialize(ar);
        ar.Close();
    }
    CMensuraDoc back(settings);
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::open_flags::kRead));
    platform::Archive ar(file, platform::Archive::Mode::Load);
    back.Serialize(ar);
    EXPECT_EQ(back.m_unit, 2);
}

TEST(MensuraDoc, DamagedArchiveIsRefusedWithTheFrameworksOpenMessage) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    // Version 2, then the file ends inside the unit.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("cut.swm"), std::string("\x02\0\0\0\x01", 5)));
    platform::RecordingPrompts prompts;
    CMensuraDoc doc(settings);
    EXPECT_FALSE(doc.OnOpenDocument(dir.File("cut.swm")));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Failed to open document.\n'" + dir.File("cut.swm") + "'");
    EXPECT_EQ(doc.m_orientationMethod, 2);
}

}  // namespace
