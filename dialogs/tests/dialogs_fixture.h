// The fixture of the shared dialogs' tests: the framework's test harness with the
// program's own dialog templates and strings.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

class DialogsTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
    }

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& p : responder().prompts())
            out.push_back(p.text);
        return out;
    }
};
