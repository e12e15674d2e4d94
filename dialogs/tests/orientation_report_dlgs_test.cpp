// The orientation report windows over a hand-made orientation: the tabs of each report
// kind, the Result List's columns and hint, the point pages' Regist Coord and Save File
// with their questions and posted messages, Close and what it leaves behind, and the DLT dialog's
// selection by name.
#include "dialogs/orientation_report_dlgs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/app_link.h"
#include "dialogs_fixture.h"
#include "orientation/state/orientation.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

namespace rep = orientation_report;

CImage Image(const std::string& title, int fiducialFlag) {
    CImage im;
    im.name = title;
    im.fileName = title + ".jpg";
    im.pixelSize.Set(0.5, 0.5, 0);
    im.camera.focalLength = 50;
    im.camera.fiducialFlag = fiducialFlag;
    im.oriented = 1;
    return im;
}

// Pairs A-B and C-D; every image oriented at its own place.
COrientation Orientation(int fiducialFlag) {
    COrientation o;
    for (const char* t : {"A", "B", "C", "D"})
        o.images.push_back(Image(t, fiducialFlag));
    for (size_t i = 0; i < o.images.size(); ++i)
        o.images[i].center.Set(1000.0 * static_cast<double>(i), 0, 5000);
    CPair p, q;
    p.imageName0 = "A.jpg";
    p.imageName1 = "B.jpg";
    q.imageName0 = "C.jpg";
    q.imageName1 = "D.jpg";
    o.pairs = {p, q};
    o.relOris.resize(2);
    return o;
}

// The model as the report windows see it: every call recorded, every image opened.
class RecordingActions : public ReportActions {
public:
    void RunBundle() override { ++bundles; }
    void RunDlt() override { ++dlts; }
    void OpenScreens() override { ++screens; }
    void SelectOnlyImage(const std::string& image) override { selected.push_back(image); }
    bool OpenImage(int running, const std::string& image, int arrangement) override {
        opened.push_back(std::to_string(running) + " " + image + " " + std::to_string(arrangement));
        return true;
    }
    void ShowPoint(const std::string& image, const std::string& point, bool fiducial) override {
        shown.push_back(image + " " + point + (fiducial ? " mark" : ""));
    }
    void Post(unsigned message) override { posted.push_back(message); }

    int bundles = 0, dlts = 0, screens = 0;
    std::vector<std::string> selected, opened, shown;
    std::vector<unsigned> posted;
};

class ReportWindowsTest : public DialogsTest {
protected:
    std::vector<std::string> Tabs(const CReportOriSheet& sheet) {
        std::vector<std::string> out;
        QTabWidget* tabs = sheet.window()->tabs();
        for (int i = 0; i < tabs->count(); ++i)
            out.push_back(tabs->tabText(i).toStdString());
        return out;
    }
    void Flush() { QCoreApplication::processEvents(); }
};

TEST_F(ReportWindowsTest, KindTwoShowsFiducialMarkOnlyForFiducialCameras) {
    CReportOriSheet sheet;
    COrientation plain = Orientation(0);
    sheet.SetPages(2);
    sheet.SetReportOrientation(&plain);
    ASSERT_TRUE(sheet.Create(nullptr));
    EXPECT_EQ(Tabs(sheet),
              (std::vector<std::string>{"Result List", "Image Coordinates", "Camera Locations"}));
    EXPECT_EQ(sheet.window()->windowTitle().toStdString(), "Orientation Results");
    // Kind 2: no Y-Parallax column; the hint of the pair in the message column.
    auto* page = dynamic_cast<CReportOriPage1*>(sheet.FindPage(rep::kResultList));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_list.GetColumnCount(), 4);
    ASSERT_EQ(page->m_list.GetItemCount(), 2);
    EXPECT_EQ(page->m_list.GetItemText(0, 0), "A - B");
    EXPECT_EQ(page->m_list.GetItemText(0, 3),
              "Measure 3 or more tie points to connect with another pair.");

    COrientation film = Orientation(1);
    sheet.m_bFiducialPages = 1;
    sheet.SetReportOrientation(&film);
    ASSERT_TRUE(sheet.Create(nullptr));
    Flush();
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Result List", "Fiducial Mark",
                                                     "Image Coordinates", "Camera Locations"}));
    page = dynamic_cast<CReportOriPage1*>(sheet.FindPage(rep::kResultList));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_list.GetColumnCount(), 5);
    EXPECT_EQ(page->m_list.GetItemText(0, 2), "NG");

    sheet.SetPages(0);
    ASSERT_TRUE(sheet.Create(nullptr));
    EXPECT_EQ(sheet.window()->windowTitle().toStdString(), "Orientation Results ( Error )");
    EXPECT_EQ(Tabs(sheet), (std::vector<std::string>{"Result List", "Fiducial Mark", "Y-Parallax",
                                                     "Image Coordinates"}));
    sheet.DestroyWindow();
    Flush();
    EXPECT_FALSE(sheet.HasWindow());
}

TEST_F(ReportWindowsTest, CameraLocationsRegistAndSavePostTheirMessages) {
    CReportOriSheet sheet;
    COrientation o = Orientation(0);
    o.images[3].oriented = 0;
    RecordingActions actions;
    const std::vector<unsigned>& posted = actions.posted;
    sheet.SetActions(&actions);
    sheet.SetPages(3);
    sheet.SetReportOrientation(&o);
    ASSERT_TRUE(sheet.Create(nullptr));
    EXPECT_EQ(sheet.window()->windowTitle().toStdString(), "Camera Location List");
    auto* page = dynamic_cast<CReportOriPage2*>(sheet.FindPage(rep::kCameraLocations));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_list.GetItemCount(), 4);
    EXPECT_EQ(page->m_list.GetItemText(1, 1), "    1.0000");
    EXPECT_EQ(page->m_list.GetItemText(3, 1), "");  // not oriented
    // Nothing selected: the refusal, nothing posted.
    platform::testing::Click(*page, CReportPointPage::kIdRegist);
    EXPECT_TRUE(posted.empty());
    page->m_list.SetSelected(1, true);
    page->m_list.SetSelected(2, true);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    platform::testing::Click(*page, CReportPointPage::kIdRegist);
    EXPECT_EQ(posted, std::vector<unsigned>{kMsgRegisterCameraPositions});
    const std::vector<CXYZ>* records = sheet.Records(true);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ((*records)[0].selected, 0);
    EXPECT_EQ((*records)[1].selected, 1);
    EXPECT_EQ((*records)[2].selected, 1);
    EXPECT_EQ((*records)[3].mark, 0);
    EXPECT_EQ(sheet.Records(false), nullptr);
    // Save File cancelled posts nothing; confirmed posts 0x415.
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    platform::testing::Click(*page, CReportPointPage::kIdSaveFile);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    platform::testing::Click(*page, CReportPointPage::kIdSaveFile);
    EXPECT_EQ(posted,
              (std::vector<unsigned>{kMsgRegisterCameraPositions, kMsgSaveCameraPositions}));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Please select coordinates to register.",
                                        "Selected coordinates will be registered into model.",
                                        "Calculated coordinates will be saved into file.",
                                        "Calculated coordinates will be saved into file."}));
    // Close on the page ends the window.
    platform::testing::Click(*page, CReportOriPage::kIdClose);
    Flush();
    EXPECT_FALSE(sheet.HasWindow());
}

// A window ended by its page's Close leaves no widget behind: on the next turn of the event
// loop, or with the sheet when no turn comes (the program's end, after its loop), also when
// its owner window went first and the sheet's pages are all that is left of it.
TEST_F(ReportWindowsTest, AnEndedWindowLeavesNoWidgetBehind) {
    struct Case {
        const char* name;
        bool owned;       // made over an owner window
        bool ownerFirst;  // the owner goes before the sheet
        bool loopTurns;   // the event loop runs after Close
    };
    const Case cases[] = {{"unowned, the sheet goes at once", false, false, false},
                          {"unowned, a turn of the loop", false, false, true},
                          {"owned, the owner goes first", true, true, false},
                          {"owned, the sheet goes first", true, false, false}};
    COrientation o = Orientation(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = QApplication::allWidgets().size();
        {
            auto owner = c.owned ? std::make_unique<QWidget>() : nullptr;
            CReportOriSheet sheet;
            sheet.m_bFiducialPages = 1;
            sheet.SetPages(2);
            sheet.SetReportOrientation(&o);
            ASSERT_TRUE(sheet.Create(owner.get()));
            ASSERT_GT(QApplication::allWidgets().size(), before);
            auto* page = sheet.FindPage(rep::kResultList);
            ASSERT_NE(page, nullptr);
            platform::testing::Click(*page, CReportOriPage::kIdClose);
            EXPECT_FALSE(sheet.HasWindow());
            if (c.loopTurns) {
                Flush();
                EXPECT_EQ(QApplication::allWidgets().size(), before);
            }
            if (c.ownerFirst)
                owner.reset();
        }
        EXPECT_EQ(QApplication::allWidgets().size(), before);
        // No delete left for a later turn touches what has gone.
        Flush();
        EXPECT_EQ(QApplication::allWidgets().size(), before);
    }
}

// Image Coordinates over six points measured in image A: five selected rows are refused
// with 10295 and open nothing; four open their images with the running numbers 0-3 and
// then move each document to its point.
TEST_F(ReportWindowsTest, ImageCoordinatesRemeasureTakesFourPointsAtMost) {
    COrientation o = Orientation(0);
    for (int k = 1; k <= 6; ++k)
        o.images[0].photoPoints.push_back(CXYZ("P" + std::to_string(k), 0.1 * k, 0, 0));
    ASSERT_TRUE(o.BuildPointTable());
    CReportOriSheet sheet;
    RecordingActions actions;
    const std::vector<std::string>&opened = actions.opened, &shown = actions.shown;
    sheet.SetActions(&actions);
    sheet.SetPages(2);
    sheet.SetReportOrientation(&o);
    ASSERT_TRUE(sheet.Create(nullptr));
    sheet.window()->tabs()->setCurrentIndex(1);
    Flush();
    auto* page = dynamic_cast<CReportOriPage11*>(sheet.FindPage(rep::kImageCoordinates));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_list.GetItemCount(), 6);
    // Points never computed: listed with empty dxy and judge.
    EXPECT_EQ(page->m_list.GetItemText(0, 0), "A");
    EXPECT_EQ(page->m_list.GetItemText(0, 2), "");

    for (int r = 0; r < 5; ++r)
        page->m_list.SetSelected(r, true);
    platform::testing::Click(*page, CReportOriPage::kIdRemeasure);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please select 4 or less point."});
    EXPECT_TRUE(opened.empty());

    page->m_list.SetSelected(0, false);
    platform::testing::Click(*page, CReportOriPage::kIdRemeasure);
    EXPECT_EQ(opened, (std::vector<std::string>{"0 A 2", "1 A 2", "2 A 2", "3 A 2"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"A P2", "A P3", "A P4", "A P5"}));
    EXPECT_EQ(actions.screens, 2);
    EXPECT_EQ(Messages().size(), 1u);
    sheet.DestroyWindow();
    Flush();
}

// The Image Coordinates list comes largest dxy first; a click on the dxy header turns the
// order, a click on the point-name header sorts by the names.
TEST_F(ReportWindowsTest, ImageCoordinatesSortByTheClickedHeader) {
    COrientation o = Orientation(0);
    // Image A looks straight down; its points are measured 0, 2 and 0.5 pixels off the
    // projections of their ground points.
    o.images[0].center.Set(0, 0, 10000);
    const double offsets[] = {0.0, 2.0, 0.5};
    for (int k = 0; k < 3; ++k)
        o.images[0].photoPoints.push_back(CXYZ("Q" + std::to_string(k + 1), 0, 0, 0));
    ASSERT_TRUE(o.BuildPointTable());
    for (int k = 0; k < 3; ++k) {
        CXYZ& p = o.points[o.FindPoint("Q" + std::to_string(k + 1))];
        p.Set(100.0 * k, 0, 0);
        p.mark = 1;
        CXYZ photo;
        ASSERT_TRUE(o.ProjectToImage(0, p, photo));
        o.images[0].photoPoints[k].Set(photo.x + offsets[k] * 0.5, photo.y, 0);  // 0.5 mm a pixel
    }
    CReportOriSheet sheet;
    sheet.SetPages(2);
    sheet.SetReportOrientation(&o);
    ASSERT_TRUE(sheet.Create(nullptr));
    sheet.window()->tabs()->setCurrentIndex(1);
    Flush();
    auto* page = dynamic_cast<CReportOriPage11*>(sheet.FindPage(rep::kImageCoordinates));
    ASSERT_NE(page, nullptr);
    const auto names = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < page->m_list.GetItemCount(); ++r)
            out.push_back(page->m_list.GetItemText(r, 1));
        return out;
    };
    ASSERT_EQ(names(), (std::vector<std::string>{"Q2", "Q3", "Q1"}));
    EXPECT_EQ(page->m_list.GetItemText(0, 2), "      2.00");
    QHeaderView* header = page->m_list.table()->horizontalHeader();
    emit header->sectionClicked(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"Q1", "Q3", "Q2"}));
    emit header->sectionClicked(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"Q2", "Q3", "Q1"}));
    emit header->sectionClicked(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Q1", "Q2", "Q3"}));
    sheet.DestroyWindow();
    Flush();
}

TEST_F(ReportWindowsTest, DltDialogSelectsTheImageIgnoringCase) {
    COrientation o = Orientation(0);
    o.dlts.resize(4);
    o.dlts[1].groundPoints.resize(8);
    o.dlts[1].methodText = "3D DLT";
    CReportDltDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.SetOrientation(&o);
    ASSERT_EQ(dlg.m_resultList.GetItemCount(), 4);
    EXPECT_EQ(dlg.m_resultList.GetItemText(1, 1), "OK");
    dlg.SelectImageByName("b");
    EXPECT_TRUE(dlg.m_resultList.IsSelected(1));
    EXPECT_EQ(dlg.m_resultList.GetSelectedCount(), 1);
    EXPECT_EQ(dlg.m_nCurrentRow, 1);
    // Two rows selected: Remeasure refuses.
    RecordingActions actions;
    dlg.SetActions(&actions);
    dlg.m_resultList.SetSelected(2, true);
    dlg.OnRemeasure();
    EXPECT_TRUE(actions.opened.empty());
    EXPECT_TRUE(actions.selected.empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Multiple images are selected."});
    dlg.DestroyWindow();
}

TEST_F(ReportWindowsTest, ShootingHeightIsInTheWorkingUnitWithinItsRange) {
    const struct {
        const char* typed;
        bool closes;
    } cases[] = {{"9999999.9999", true}, {"-9999999.9999", true}, {"12.5", true},
                 {"10000000", false},    {"-10000000", false},    {"high", false}};
    for (const auto& c : cases) {
        CInputHeightDlg dlg;
        const size_t before = Messages().size();
        std::string opened, unit;
        bool closed = false;
        responder().AnswerModal([&](QDialog& d) {
            opened = platform::testing::ControlText(d, CInputHeightDlg::kIdHeight);
            unit = platform::testing::ControlText(d, CInputHeightDlg::kIdUnit);
            platform::testing::TypeText(d, CInputHeightDlg::kIdHeight, c.typed);
            platform::testing::PressOk(d);
            closed = !d.isVisible();
            if (!closed)
                platform::testing::PressCancel(d);
            return d.result();
        });
        const int result = dlg.DoModal();
        EXPECT_EQ(opened, "0");
        EXPECT_EQ(unit, "[" + CurrentUnitName() + "]");
        EXPECT_EQ(closed, c.closes) << c.typed;
        EXPECT_EQ(result == platform::kIdOk, c.closes) << c.typed;
        EXPECT_EQ(Messages().size() - before, c.closes ? 0u : 1u) << c.typed;
        if (c.closes) {
            EXPECT_EQ(dlg.m_dHeight, std::strtod(c.typed, nullptr)) << c.typed;
        }
    }
}

}  // namespace
