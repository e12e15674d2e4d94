// "Tie Point List" on the demonstration model: the table of its points against its three
// photographs, the model's own orientation untouched, and a double click that opens the
// photograph at the point.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "dialogs/tie_point_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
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

class TiePointListTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        SetModelHost(&host_);
        const std::string folder = temp_dir() + "Monument";
        std::filesystem::copy(testsupport::SourceDir() + "/samples/Monument", folder,
                              std::filesystem::copy_options::recursive);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        doc_ = std::make_unique<CMensuraDoc>(settings);
        ASSERT_TRUE(doc_->OnOpenDocument(folder + "/Monument.swm"));
    }
    void TearDown() override {
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }

    ImageOpeningHost host_;
    std::unique_ptr<CMensuraDoc> doc_;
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

}  // namespace
