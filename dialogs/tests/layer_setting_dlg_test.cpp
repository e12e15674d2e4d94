// The layer list driven through its buttons: the proposed name of a new layer, renames
// recorded in order, merges refused for clashing point names, and deletion that spares the
// current layer alone.
#include <gtest/gtest.h>

#include <QDialog>

#include "dialogs/layer_dlgs.h"
#include "dialogs/layer_setting_dlg.h"
#include "dialogs/option_dlgs.h"
#include "dialogs_fixture.h"
#include "platform/base/prompt.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::PromptAnswer;
using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::TypeText;

// Works the layer list through its buttons and checks what it leaves behind for the caller: the
// layers, the current layer, and the renames and deletions in the order they were made. Run opens
// the dialog, lets a lambda act on it and closes it with OK. A button may open a further box
// inside its click, so the answer to that box has to be queued before the click. AllAnswersUsed at
// the end of a test shows that the expected boxes did appear.
CLayer NamedLayer(const std::string& name) {
    CLayer l;
    l.name = name;
    return l;
}

// Name and layer are what the merge check needs, as it looks for one point name on two of the
// chosen layers.
CXYZ PointOn(const std::string& name, const std::string& layer) {
    CXYZ p;
    p.name = name;
    p.layer = layer;
    return p;
}

// Lets the tests address rows of the list by index and answer the boxes that its buttons open.
class LayerSettingDlgTest : public DialogsTest {
protected:
    static void SelectRows(QWidget& d, std::initializer_list<int> rows) {
        platform::ListCtrl list(FindControl(d, CLayerDialog::kIdList));
        // Clears the old selection first, so a second call in the same dialog does not add to the
        // rows chosen before.
        for (int r = 0; r < list.GetItemCount(); ++r)
            list.SetSelected(r, false);
        for (int r : rows)
            list.SetSelected(r, true);
    }
    static std::vector<std::string> RowNames(QWidget& d) {
        platform::ListCtrl list(FindControl(d, CLayerDialog::kIdList));
        std::vector<std::string> names;
        // Column 0 holds the layer name, and reading it row by row gives the order as displayed.
        for (int r = 0; r < list.GetItemCount(); ++r)
            names.push_back(list.GetItemText(r, 0));
        return names;
    }
    // Runs the dialog over the layers with `drive` acting in it, then OK.
    void Run(CLayerDialog& dlg, const std::function<void(QDialog&)>& drive) {
        // Capturing by reference is sound here, because DoModal runs the lambda before this
        // function returns.
        responder().AnswerModal([&](QDialog& d) -> int {
            drive(d);
            PressOk(d);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    }
    // The layer information dialog answered with the name typed and OK.
    void AnswerInfoWithName(const std::string& name, std::string* shown = nullptr) {
        // This lambda runs after the function has returned, so it copies the name and the pointer;
        // a string passed as `shown` must live until the box has been answered.
        responder().AnswerModal([name, shown](QDialog& info) -> int {
            if (shown)
                *shown = ControlText(info, CLayerInfoDialog::kIdName);
            TypeText(info, CLayerInfoDialog::kIdName, name);
            PressOk(info);
            return info.result();
        });
    }
};

TEST_F(LayerSettingDlgTest, NewProposesTheNameAfterTheLastLayer) {
    // The trailing number of the last layer is raised until the name is free: P9 gives P10, and
    // where P10 exists already, P11. With no usable last layer the numbering starts at "0".
    const struct {
        std::vector<std::string> layers;
        const char* proposed;
    } cases[] = {
        {{"0", "P9"}, "P10"},
        {{"P9", "P10", "0"}, "1"},       // "0" is taken, so the next number
        {{"0", "TiePoint"}, "1"},        // a reserved last layer starts from "0"
        {{"TiePoint"}, "0"},             //
        {{}, "0"},                       //
        {{"Wall", "P10", "P9"}, "P11"},  // the last layer counts, not the largest
    };
    for (const auto& c : cases) {
        CLayerDialog dlg;
        for (const std::string& name : c.layers)
            dlg.m_layers.push_back(NamedLayer(name));
        // "TiePoint" is reserved only because it is listed here.
        dlg.m_reservedNames = {"TiePoint"};
        EXPECT_EQ(dlg.NextFreeLayerName(), c.proposed) << c.layers.size();
    }

    // Through the button: the proposal shown, the layer added and made current.
    CLayerDialog dlg;
    dlg.m_layers = {NamedLayer("0"), NamedLayer("P9")};
    dlg.m_strCurrentLayer = "0";
    std::string shown;
    Run(dlg, [&](QDialog& d) {
        // Queued inside the running dialog and before the click on New, which opens the
        // information box. OK without typing accepts the proposal as it stands.
        responder().AnswerModal([&](QDialog& info) -> int {
            shown = ControlText(info, CLayerInfoDialog::kIdName);
            PressOk(info);
            return info.result();
        });
        Click(d, CLayerDialog::kIdNew);
        // Both controls are read while the dialog is open, so they show that New updates the
        // display at once and not only on OK.
        EXPECT_EQ(ControlText(d, CLayerDialog::kIdCount), "3");
        EXPECT_EQ(ControlText(d, CLayerDialog::kIdCurrentLayer), "P10");
    });
    EXPECT_EQ(shown, "P10");
    ASSERT_EQ(dlg.m_layers.size(), 3u);
    EXPECT_EQ(dlg.m_layers[2].name, "P10");
    EXPECT_EQ(dlg.m_strCurrentLayer, "P10");
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(LayerSettingDlgTest, RenamesAreRecordedInOrderAndAnotherLayersNameIsRefused) {
    CLayerDialog dlg;
    dlg.m_layers = {NamedLayer("Walls"), NamedLayer("Roof")};
    dlg.m_strCurrentLayer = "Walls";
    Run(dlg, [&](QDialog& d) {
        // Two answers serve one click: the refused "Roof" brings the box back, and the second
        // answer gives it a free name.
        SelectRows(d, {0});
        AnswerInfoWithName("Roof");  // refused with 10148, the dialog opens again
        AnswerInfoWithName("Facade");
        Click(d, CLayerDialog::kIdChange);
        EXPECT_EQ(ControlText(d, CLayerDialog::kIdCurrentLayer), "Facade");
        SelectRows(d, {0});
        // "Walls" can be used again because the first rename released it.
        AnswerInfoWithName("Walls");
        Click(d, CLayerDialog::kIdChange);
        EXPECT_EQ(RowNames(d), (std::vector<std::string>{"Walls", "Roof"}));
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{"There is same layer. Please rename layer."});
    using Renames = std::vector<std::pair<std::string, std::string>>;
    // The two renames are kept as separate steps although they cancel out, and the refused name
    // leaves no entry. Replayed in order, they lead to the final names.
    EXPECT_EQ(dlg.m_renamed, (Renames{{"Walls", "Facade"}, {"Facade", "Walls"}}));
    // The current layer followed both renames, from Walls to Facade and back.
    EXPECT_EQ(dlg.m_strCurrentLayer, "Walls");
    EXPECT_TRUE(dlg.m_deleted.empty());
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(LayerSettingDlgTest, MergeIsRefusedWhenTwoLayersHoldTheSamePointName) {
    // Point 12 lies on both A and B, so these two clash. The points of A (12 and 14) and of C (13)
    // have no name in common.
    const std::vector<CXYZ> points = {PointOn("12", "A"), PointOn("12", "B"), PointOn("13", "C"),
                                      PointOn("14", "A")};
    CLayerDialog dlg;
    dlg.m_layers = {NamedLayer("A"), NamedLayer("B"), NamedLayer("C")};
    dlg.m_strCurrentLayer = "C";
    // The dialog gets a pointer to the test's own vector, which has to outlive it.
    dlg.m_pPoints = &points;
    Run(dlg, [&](QDialog& d) {
        SelectRows(d, {1});
        Click(d, CLayerDialog::kIdMerge);  // one layer: 10313
        SelectRows(d, {0, 1});
        Click(d, CLayerDialog::kIdMerge);  // point 12 on both: 10314, nothing asked
        EXPECT_EQ(RowNames(d), (std::vector<std::string>{"A", "B", "C"}));
        // A and C have no clash, so the merge goes as far as its question and the answer must be
        // waiting.
        SelectRows(d, {0, 2});
        responder().AnswerPrompt(PromptAnswer::Yes);  // "The selected layers will be merged."
        Click(d, CLayerDialog::kIdMerge);
        EXPECT_EQ(RowNames(d), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(ControlText(d, CLayerDialog::kIdCount), "2");
        // C was the current layer and is gone after the merge, so the layer that took it in
        // becomes current.
        EXPECT_EQ(ControlText(d, CLayerDialog::kIdCurrentLayer), "A");
    });
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Please select two or more layers, and retry this command.",
                  "Point '12' is overlapped in selected layers..\n\nCannot merge layers.",
                  "The selected layers will be merged."}));
    using Renames = std::vector<std::pair<std::string, std::string>>;
    // A merge is recorded twice: as a rename of C to A, which tells where its contents went, and
    // as the deletion of C.
    EXPECT_EQ(dlg.m_renamed, (Renames{{"C", "A"}}));
    EXPECT_EQ(dlg.m_deleted, std::vector<std::string>{"C"});
    EXPECT_EQ(dlg.m_strCurrentLayer, "A");
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(LayerSettingDlgTest, DeletingSparesTheCurrentLayerAloneAndAsksForUsedLayers) {
    CLayerDialog dlg;
    // One layer for each outcome: the current one, a used one confirmed, an unused one, and a used
    // one refused.
    dlg.m_layers = {NamedLayer("0"), NamedLayer("Used"), NamedLayer("Empty"), NamedLayer("Kept")};
    dlg.m_strCurrentLayer = "0";
    // "0" counts as unused here, so it is spared for being current and not for holding drawings.
    dlg.m_isLayerUsed = [](const std::string& name) { return name == "Used" || name == "Kept"; };
    // A used layer is asked about in the Delete Layer dialog: its caption, its question
    // and the button pressed.
    std::vector<std::string> asked;
    // The value 1 stands for OK and goes through PressOk; another value is taken as the id of the
    // button to click. It is captured by value because the answer runs after this helper has
    // returned.
    auto answerDeleteLayer = [&](int button) {
        responder().AnswerModal([&asked, button](QDialog& ask) -> int {
            asked.push_back(ask.windowTitle().toStdString() + ": " +
                            ControlText(ask, CSelectDelLayerDlg::kIdMessage));
            if (button == 1)
                PressOk(ask);
            else
                Click(ask, button);
            return ask.result();
        });
    };
    Run(dlg, [&](QDialog& d) {
        // The current layer is among the rows on purpose: it is reported and passed over, and the
        // others are still dealt with.
        SelectRows(d, {0, 1, 2, 3});
        responder().AnswerPrompt(PromptAnswer::Yes);   // "The selected layers will be deleted."
        responder().AnswerPrompt(PromptAnswer::Ok);    // "Layer '0' is current layer. ..."
        answerDeleteLayer(1);                          // Yes for "Used"
        answerDeleteLayer(CSelectDelLayerDlg::kIdNo);  // No for "Kept"
        // This one click uses up the four answers queued above it.
        Click(d, CLayerDialog::kIdDelete);
        EXPECT_EQ(RowNames(d), (std::vector<std::string>{"0", "Kept"}));
        EXPECT_EQ(ControlText(d, CLayerDialog::kIdCount), "2");
    });
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"The selected layers will be deleted.",
                                        "Layer '0' is current layer. It cannot be deleted."}));
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Delete Layer: All Drawings of layer 'Used' will be deleted.",
                         "Delete Layer: All Drawings of layer 'Kept' will be deleted."}));
    // "Empty" is deleted without a question of its own, and "Kept" is absent because its question
    // was answered with No.
    EXPECT_EQ(dlg.m_deleted, (std::vector<std::string>{"Used", "Empty"}));
    EXPECT_EQ(dlg.m_strCurrentLayer, "0");
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(LayerSettingDlgTest, DeleteAllStopsAskingAndCancelStopsDeleting) {
    // The same setup runs twice, first with Delete All and then with Cancel as the answer to the
    // first question.
    for (const bool cancel : {false, true}) {
        CLayerDialog dlg;
        dlg.m_layers = {NamedLayer("0"), NamedLayer("A"), NamedLayer("B"), NamedLayer("C")};
        dlg.m_strCurrentLayer = "0";
        // The three selected layers are all in use, so without an early stop the question would
        // come three times.
        dlg.m_isLayerUsed = [](const std::string& name) { return name != "0"; };
        int asked = 0;
        Run(dlg, [&](QDialog& d) {
            SelectRows(d, {1, 2, 3});
            responder().AnswerPrompt(PromptAnswer::Yes);  // "The selected layers will be deleted."
            // A single answer is queued, because either button has to end the questions for the
            // layers that remain.
            responder().AnswerModal([&](QDialog& ask) -> int {
                ++asked;
                if (cancel)
                    PressCancel(ask);
                else
                    Click(ask, CSelectDelLayerDlg::kIdDeleteAll);
                return ask.result();
            });
            Click(d, CLayerDialog::kIdDelete);
        });
        EXPECT_EQ(asked, 1) << cancel;
        // Cancel at the first question leaves even layer A in place, while Delete All takes A, B
        // and C.
        const std::vector<std::string> deleted =
            cancel ? std::vector<std::string>{} : std::vector<std::string>{"A", "B", "C"};
        EXPECT_EQ(dlg.m_deleted, deleted) << cancel;
        EXPECT_TRUE(responder().AllAnswersUsed()) << cancel;
    }
}

}  // namespace
