// Layer Setting on the demonstration model, whose courtyard scan lies on the layer
// "Courtyard": a renamed layer takes its point cloud along, a deleted one asks first and
// removes the cloud.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialogs/layer_dlgs.h"
#include "dialogs/layer_setting_dlg.h"
#include "dialogs/option_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/tests/demonstration_model_fixture.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/source_dir.h"

namespace {

using namespace platform::testing;
using platform::PromptAnswer;

class LayerSettingCloudsTest : public DemonstrationModelTest {
protected:
    void SetUp() override {
        DemonstrationModelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDemonstrationModel(host_));
    }
    // The layer list with the named layer's row chosen and `act` run, then OK.
    void WithLayerChosen(const std::string& layer, const std::function<void(QDialog&)>& act) {
        responder().AnswerModal([layer, act](QDialog& d) -> int {
            platform::ListCtrl list(FindControl(d, CLayerDialog::kIdList));
            for (int r = 0; r < list.GetItemCount(); ++r)
                list.SetSelected(r, list.GetItemText(r, 0) == layer);
            act(d);
            PressOk(d);
            return d.result();
        });
    }

    CModelHost host_;
    std::string asked_;  // the question of the Delete Layer dialog
};

TEST_F(LayerSettingCloudsTest, RenamingMovesTheCloudAndDeletingRemovesIt) {
    ASSERT_EQ(doc_->m_ptCldSet.GetCloudCount(), 1);
    ASSERT_EQ(doc_->m_ptCldSet.GetCloud(0).GetName(), "Courtyard");

    WithLayerChosen("Courtyard", [this](QDialog& d) {
        responder().AnswerModal([](QDialog& info) -> int {
            TypeText(info, CLayerInfoDialog::kIdName, "Yard");
            PressOk(info);
            return info.result();
        });
        Click(d, CLayerDialog::kIdChange);
    });
    doc_->OnLayerSetting();
    EXPECT_EQ(doc_->m_ptCldSet.GetCloud(0).GetName(), "Yard");
    EXPECT_EQ(doc_->FindLayerIndex("Courtyard"), -1);

    WithLayerChosen("Yard", [this](QDialog& d) {
        responder().AnswerPrompt(PromptAnswer::Yes);  // "The selected layers will be deleted."
        // The layer's drawings (the cloud), asked about in the Delete Layer dialog.
        responder().AnswerModal([this](QDialog& ask) -> int {
            asked_ = ControlText(ask, CSelectDelLayerDlg::kIdMessage);
            PressOk(ask);
            return ask.result();
        });
        Click(d, CLayerDialog::kIdDelete);
    });
    doc_->OnLayerSetting();
    EXPECT_TRUE(responder().AllAnswersUsed());
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(asked_, "All Drawings of layer 'Yard' will be deleted.");
    EXPECT_EQ(doc_->m_ptCldSet.GetCloudCount(), 0);
    EXPECT_EQ(doc_->FindLayerIndex("Yard"), -1);
}

}  // namespace
