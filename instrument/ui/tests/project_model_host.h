// The model host of the scanner-service tests: a model inside a project in a test folder,
// the model settings as the test sets them, and `newModel` as the name a new model is given;
// and the model document opened in it through the model template.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "model/doc/mensura_doc.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

class ProjectModelHost : public CModelHost {
public:
    explicit ProjectModelHost(std::string newModel) : newModel_(std::move(newModel)) {}
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    int GetCurrentMode() const override { return 129; }
    bool IsProjectOpen() const override { return true; }
    bool AskNewModelName(std::string& name) override {
        name = newModel_;
        return true;
    }
    CModelSettings settings;
    std::string project;

private:
    std::string newModel_;
};

// A new model document of the project "project/" in `root`, its temporary folder "kestra"
// there; `host` becomes the program's model host and `models` keeps the template. Null when
// the document did not open.
inline CMensuraDoc* OpenProjectModel(ProjectModelHost& host, const std::filesystem::path& root,
                                     std::unique_ptr<platform::DocTemplate>& models) {
    class ModelView : public platform::View {};
    platform::RegisterStrings(
        {{129,
          "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
          "SceneWeaver Document"}});
    host.project = (root / "project/").string();
    host.settings.tempFolder = (root / "kestra").string();
    std::filesystem::create_directories(host.project);
    SetModelHost(&host);
    models = std::make_unique<platform::DocTemplate>(
        129, [] { return std::make_unique<CMensuraDoc>(); },
        [] { return new platform::MdiChildFrame; }, [] { return new ModelView; });
    auto* doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
    if (doc)
        doc->m_undoOff = 1;
    return doc;
}
