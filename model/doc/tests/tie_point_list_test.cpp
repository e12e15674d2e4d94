// "Tie Point List" on the demonstration model: the table of its points against its three
// photographs, the model's own orientation untouched, and a double click that opens the
// photograph at the point; and the model tie-point list that registration with tie points
// shows before it runs.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include <QListWidget>

#include "dialogs/registration_dlgs.h"
#include "dialogs/tie_point_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/tests/demonstration_model_fixture.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

namespace {

using namespace platform::testing;

struct ImageOpeningHost : CModelHost {
    bool OpenImageDocument(CMensuraDoc&, const std::string& swcPath, const std::string&,
                           int) override {
        opened.push_back(swcPath);
        return true;
    }
    void ShowImagePoint(CMensuraDoc&, const std::string& swcPath,
                        const std::string& pointName) override {
        shown.push_back(swcPath + "@" + pointName);
    }
    std::vector<std::string> opened, shown;
};

class TiePointListTest : public DemonstrationModelTest {
protected:
    void SetUp() override {
        DemonstrationModelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDemonstrationModel(host_));
    }

    ImageOpeningHost host_;
};

int FindRow(platform::ListCtrl& list, const std::string& name) {
    for (int r = 0; r < list.GetItemCount(); ++r)
        if (list.GetItemText(r, 1) == name)
            return r;
    return -1;
}

TEST_F(TiePointListTest, ListsTheModelsPointsAgainstItsPhotographs) {
    const size_t pointsBefore = doc_->m_orientation.points.size();
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* table = qobject_cast<QTableWidget*>(FindControl(d, CTiePtListDlg::kIdList));
        EXPECT_TRUE(table);
        if (!table)
            return 0;
        platform::ListCtrl list(table);
        EXPECT_EQ(list.GetColumnText(4), "img_1");
        EXPECT_EQ(list.GetColumnText(5), "img_2");
        EXPECT_EQ(list.GetColumnText(6), "img_3");
        EXPECT_EQ(list.GetColumnCount(), 8);
        // The first point of the first photograph leads; control points carry their mark.
        EXPECT_EQ(list.GetItemText(0, 0), "0");
        EXPECT_EQ(list.GetItemText(0, 1), "P1");
        EXPECT_EQ(list.GetItemText(0, 2), "*");
        const int t1 = FindRow(list, "T1");
        EXPECT_GE(t1, 0);
        EXPECT_EQ(list.GetItemText(t1, 2), "");
        // Each row's count is the number of its image marks.
        for (int r = 0; r < list.GetItemCount(); ++r) {
            int stars = 0;
            for (int c = 4; c < 7; ++c)
                stars += list.GetItemText(r, c) == "*" ? 1 : 0;
            EXPECT_EQ(list.GetItemText(r, 3), std::to_string(stars)) << list.GetItemText(r, 1);
        }
        // A double click on T1's img_1 cell opens that photograph at T1.
        d.show();
        const QRect cell = table->visualRect(table->model()->index(t1, 4));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdTiePointList, nullptr));
    EXPECT_TRUE(responder().AllAnswersUsed());
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(host_.opened[0]).filename(), "img_1.swc");
    ASSERT_EQ(host_.shown.size(), 1u);
    EXPECT_EQ(host_.shown[0], host_.opened[0] + "@T1");
    EXPECT_EQ(doc_->m_orientation.points.size(), pointsBefore);
}

TEST_F(TiePointListTest, RegistrationWithTiePointsShowsTheModelListFirstAndCancelChangesNothing) {
    // A second copy of the model beside it, whose points are all tie points; here the
    // first four points are.
    const std::string site = temp_dir() + "site/";
    std::filesystem::create_directories(site);
    std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", site + "Other",
                          std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::directory_iterator(site + "Other")) {
        const std::filesystem::path p = entry.path();
        if (p.stem() == "Monument")
            std::filesystem::rename(p, p.parent_path() / ("Other" + p.extension().string()));
    }
    {
        std::string points = testsupport::ReadFileBytes(site + "Other/Other.point");
        for (size_t at = points.find(",GCP,"); at != std::string::npos;
             at = points.find(",GCP,", at))
            points.replace(at, 5, ",TiePoint,");
        testsupport::WriteFileBytes(site + "Other/Other.point", points);
    }
    for (size_t i = 0; i < 4 && i < doc_->m_points.size(); ++i)
        doc_->m_points[i].layer = "TiePoint";

    std::vector<std::string> columns, names;
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* list = qobject_cast<QListWidget*>(FindControl(d, CSetRegistDlg::kIdSources));
        EXPECT_TRUE(list);
        auto* dlg = dynamic_cast<CSetRegistDlg*>(&d);
        if (dlg)
            dlg->SetPlace(site);
        if (list) {
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setSelected(list->item(i)->text().contains("Other"));
        }
        Click(d, CSetRegistDlg::kIdAdd);
        PressOk(d);
        return d.result();
    });
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "Tie Point List (Model)");
        platform::ListCtrl list(FindControl(d, CTiePtListDlg2::kIdList));
        for (int c = 4; c < list.GetColumnCount() - 1; ++c)
            columns.push_back(list.GetColumnText(c));
        for (int r = 0; r < list.GetItemCount(); ++r)
            names.push_back(list.GetItemText(r, 1) + (list.GetItemText(r, 2) == "*" ? "*" : ""));
        d.reject();
        return d.result();
    });
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdRegisterModelsTiePoints, nullptr));
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_EQ(columns, std::vector<std::string>{"Other"});
    // The other model's eleven points; the four this model holds are its control.
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], "P1*");
    EXPECT_EQ(names[4], "P5");
    // Cancelled: no station, nothing written.
    EXPECT_EQ(doc_->m_stations.GetStation(1), nullptr);
    EXPECT_FALSE(std::filesystem::exists(doc_->m_modelFolder + "RegistrationResult.txt"));
}

}  // namespace
