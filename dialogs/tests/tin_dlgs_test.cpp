// The TIN dialogs with the program's templates: the four answers of the update-data
// question (Escape and Enter too), and the decimation step "TIN Creation" proposes.
#include "dialogs/tin_dlgs.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using namespace platform::testing;

class TinDialogsTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
    }
};

TEST_F(TinDialogsTest, UpdateDataGivesOneOfFourAnswers) {
    const struct {
        const char* how;
        std::function<void(QDialog&)> press;
        int answer;
        int result;
    } cases[] = {
        {"Yes", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdYes); }, 1, platform::kIdOk},
        {"Update All", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdUpdateAll); }, 2,
         platform::kIdOk},
        {"No", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdNo); }, 0, platform::kIdOk},
        {"Cancel", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdCancel); }, -1,
         platform::kIdCancel},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, -1,
         platform::kIdCancel},
        {"Enter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1, platform::kIdOk},
    };
    for (const auto& c : cases) {
        CUpdatePointDlg dlg;
        dlg.m_strQuestion = "TIN 'Roof.0001' already exists. Do you wish to update?";
        dlg.m_nAnswer = 7;
        std::string shown;
        responder().AnswerModal([&](QDialog& d) -> int {
            shown = ControlText(d, CUpdatePointDlg::kIdQuestion);
            c.press(d);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.how;
        EXPECT_EQ(dlg.m_nAnswer, c.answer) << c.how;
        EXPECT_EQ(shown, dlg.m_strQuestion) << c.how;
    }
}

TEST(SetTinDlg, ProposesTheSmallestStepThatKeepsTheCloudSmall) {
    const struct {
        long long points;
        int step;
    } cases[] = {{0, 1},     {9999, 1},     {10000, 2},          {39996, 2},
                 {40000, 4}, {2000000, 16}, {9999LL * 1024, 32}, {100000000, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(CSetTinDlg::ProposeStep(c.points), c.step) << c.points;
}

}  // namespace
