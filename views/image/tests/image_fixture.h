// A model folder with pictures for the image document's tests: the model document, BMP
// pictures written into it and image documents attached to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "views/image/image_doc.h"
#include "workspace/paths.h"

namespace imagetest {

// A grey picture of the given size whose pixel (x, y) is (x + 3 y) mod 256, so every
// reduced level differs from its neighbours.
inline bool WriteGreyBmp(const std::string& path, int width, int height) {
    CDib dib;
    if (!dib.CreateImage(width, height, 8, 256, true, 0))
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = uint8_t((x + 3 * y) % 256);
            dib.SetPixel(&v, x, y, 0);
        }
    return dib.WriteBmp(path);
}

inline void SetModified(const std::string& path, int64_t seconds) {
    platform::File::SetModifiedTime(path, seconds);
}

inline int64_t Modified(const std::string& path) {
    platform::FileStatus status;
    platform::File::GetStatus(path, status);
    return status.modified;
}

// The program's strings and dialog templates, as the running program has them.
inline void RegisterProgramResources() {
    platform::ResourceSet set;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
    platform::RegisterResourceStrings(set);
    platform::RegisterDialogTemplates(set);
}

class ImageDocTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterProgramResources();
        modelFolder_ = temp_dir() + "model/";
        CreateFolderIfMissing(modelFolder_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra/";
        model_ = std::make_unique<CMensuraDoc>(settings);
        model_->m_modelFolder = modelFolder_;
        model_->m_modelName = "model";
        model_->m_controlPointLayer = "GCP";
    }
    void TearDown() override {
        model_.reset();
        UiTest::TearDown();
    }

    // A new image document of the model with the picture loaded.
    std::unique_ptr<CImageDoc> NewDocWithPicture(const std::string& picture) {
        auto doc = std::make_unique<CImageDoc>();
        doc->m_pModelDoc = model_.get();
        EXPECT_TRUE(doc->LoadImage(picture, true));
        return doc;
    }

    std::string modelFolder_;
    std::unique_ptr<CMensuraDoc> model_;
};

}  // namespace imagetest
