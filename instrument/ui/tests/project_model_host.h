// The model host of the scanner-service tests: a model inside a project in a test folder,
// the model settings as the test sets them, and `newModel` as the name a new model is given.
#pragma once

#include <string>
#include <utility>

#include "model/doc/mensura_doc.h"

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
