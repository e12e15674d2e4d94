// The fixture of the shared dialogs' tests: the framework's test harness with the
// program's own dialog templates and strings, and the program's unit and coordinate system
// as the test sets them.
#pragma once

#include <string>
#include <vector>

#include "dialogs/app_link.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

// The program's working unit and coordinate system as a test sets them.
struct FakeAppLink : CAppLinkHost {
    std::string GetUnitName() const override { return unitName; }
    int GetCoordinateSystem() const override { return coordinateSystem; }
    std::string unitName = "m";
    int coordinateSystem = 1;
};

class DialogsTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        platform::RegisterImageResources(set);  // pictures on the templates
        SetAppLinkHost(&appLink);
    }
    void TearDown() override {
        SetAppLinkHost(nullptr);
        UiTest::TearDown();
    }

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& p : responder().prompts())
            out.push_back(p.text);
        return out;
    }

    FakeAppLink appLink;
};
