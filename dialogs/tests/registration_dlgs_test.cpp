// The registration dialog: the model files found under the chosen place without the open
// model and the registered ones, and the two buttons that move models between the lists.
#include "dialogs/registration_dlgs.h"

#include <gtest/gtest.h>
#include <QListWidget>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include "dialogs_fixture.h"
#include "orientation/elements/model_adjust.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::FindControl;

class RegistrationDlgTest : public DialogsTest {};

QListWidget* ListOf(QWidget& d, int id) {
    return qobject_cast<QListWidget*>(FindControl(d, id));
}

std::vector<std::string> Rows(QWidget& d, int id) {
    std::vector<std::string> out;
    QListWidget* l = ListOf(d, id);
    for (int i = 0; l && i < l->count(); ++i)
        out.push_back(l->item(i)->text().toStdString());
    return out;
}

TEST_F(RegistrationDlgTest, TheListsOfferTheOtherModelsAndMoveThemBothWays) {
    const std::string place =
        std::filesystem::path(temp_dir() + "/models/").lexically_normal().string();
    for (const char* title : {"Target", "A", "B", "C"}) {
        std::filesystem::create_directories(place + title);
        std::ofstream(place + title + "/" + title + ".swm") << "m";
    }
    std::ofstream(place + "A/notes.txt") << "x";
    const std::string a = place + "A/A.swm", b = place + "B/B.swm", c = place + "C/C.swm";
    EXPECT_EQ(FindModelFiles(place),
              (std::vector<std::string>{a, b, c, place + "Target/Target.swm"}));

    CSetRegistDlg dlg;
    dlg.m_strCurrentModel = "Target";
    dlg.m_strCurrentModelPath = place + "Target/Target.swm";
    dlg.m_registered = {b};
    responder().AnswerFileDialog(c);
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(ControlText(d, CSetRegistDlg::kIdCurrent), "Target");
        // "..." over a model file lists the models beside its folder.
        Click(d, CSetRegistDlg::kIdBrowse);
        EXPECT_EQ(ControlText(d, CSetRegistDlg::kIdPlace), place);
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdSources), (std::vector<std::string>{a, c}));
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdRegistered), std::vector<std::string>{b});
        // C over, then B back.
        ListOf(d, CSetRegistDlg::kIdSources)->item(1)->setSelected(true);
        Click(d, CSetRegistDlg::kIdAdd);
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdRegistered), (std::vector<std::string>{b, c}));
        ListOf(d, CSetRegistDlg::kIdRegistered)->item(0)->setSelected(true);
        Click(d, CSetRegistDlg::kIdRemove);
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdSources), (std::vector<std::string>{a, b}));
        platform::testing::PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_registered, std::vector<std::string>{c});
}

}  // namespace

namespace {

TEST_F(RegistrationDlgTest, TheResultSheetListsEveryModelAndChangesNothing) {
    CModelChain chain;
    CMdlSpace a;
    a.name = "A";
    a.translation.Set(1, 2, 3);
    a.oriented = 1;
    CMdlSpace b;
    b.name = "B";
    chain.AddModel(a);
    chain.AddModel(b);
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "Registration Results");
        auto* t = qobject_cast<QTableWidget*>(FindControl(d, CReportRegistPage3::kIdList));
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_EQ(t->rowCount(), 2);
            EXPECT_EQ(t->horizontalHeaderItem(4)->text().toStdString(), "X0[m]");
            EXPECT_EQ(t->item(0, 4)->text().toStdString(), "    1.0000");
            EXPECT_EQ(t->item(1, 0)->text().toStdString(), "B");
            EXPECT_TRUE(t->item(1, 4) == nullptr || t->item(1, 4)->text().isEmpty());
        }
        platform::testing::PressOk(d);
        return d.result();
    });
    EXPECT_TRUE(RunRegistrationResults(chain, false, nullptr, false));
    EXPECT_EQ(chain.models[0].translation.x, 1.0);
}

}  // namespace
