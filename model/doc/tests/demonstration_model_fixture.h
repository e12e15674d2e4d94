// A UI test over a copy of the demonstration model opened as a model document, with the
// program's resources registered and the test's model host in place.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/doc/mensura_doc.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/source_dir.h"

class DemonstrationModelTest : public platform::testing::UiTest {
protected:
    // Call from SetUp after UiTest::SetUp; the host outlives the document.
    void OpenDemonstrationModel(CModelHost& host) {
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        SetModelHost(&host);
        const std::string folder = temp_dir() + "Monument";
        std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", folder,
                              std::filesystem::copy_options::recursive);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(doc_->OnOpenDocument(folder + "/Monument.swm"));
    }
    void TearDown() override {
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }

    std::unique_ptr<CMensuraDoc> doc_;
};
