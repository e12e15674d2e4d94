// The cross-section view: the section of a hill drawn as a profile over its grid (compared
// with an expected image that was looked at), its layout arithmetic with the 32767 clamp,
// and printing to PDF on the page count of its layout, read back with pdfinfo.
#include "views/section/section_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>
#include <string>

#include "model/doc/mensura_doc.h"
#include "platform/ui/printing.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"
#include "res/resources.h"
#include "surface/tests/grid_tin.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kExpected = "views/section/tests/expected/";

class SectionHost : public CModelHost {
public:
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
        return kind == ViewKind::ModelView ||
               (kind == ViewKind::Section && dynamic_cast<const CSectionView*>(&view));
    }
};

class SectionViewTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetModelHost(&host_);
        settings_.tempFolder = temp_dir() + "kestra/";
        settings_.reservedLayerNames = {"MinorContour", "MajorContour", "CrossSection"};
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        auto tin = std::make_unique<CTin>();
        // A hill 20 m high over 100 m.
        surface_test::MakeGridTin(*tin, 20, 0.0, 0.0, 5.0, [](double x, double y) {
            const double dx = x - 50, dy = y - 50;
            return 100.0 + 20.0 * std::exp(-(dx * dx + dy * dy) / 600.0);
        });
        doc_->m_tins.push_back(std::move(tin));
        view_ = std::make_unique<CSectionView>();
        doc_->AddView(view_.get());
        view_->resize(400, 240);
        view_->OnInitialUpdate();
        // A GL view is not needed for the cut itself: the host counts this view as one.
        ASSERT_EQ(doc_->ComputeCrossSections(CXYZ(-10, 50, 0), CXYZ(110, 50, 0), 0), 1);
    }
    void TearDown() override {
        view_.reset();
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    QImage Paint() {
        view_->Invalidate(true);
        view_->UpdateWindow();
        const platform::Rect c = view_->GetClientRect();
        return view_->backing().copy(0, 0, c.Width(), c.Height());
    }

    SectionHost host_;
    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CSectionView> view_;
};

TEST_F(SectionViewTest, ProfileOfTheHillOverItsGrid) {
    const QImage image = Paint();
    EXPECT_GT(view_->m_scaleH, 0.0);
    EXPECT_EQ(view_->m_scaleH, view_->m_scaleV) << "equal scales after the fit";
    platform::testing::ExpectImageIn(kExpected, image, "section_hill.png");
}

TEST_F(SectionViewTest, FullDisplayFitsAgainAfterAScaleChange) {
    Paint();
    const double fitted = view_->m_scaleH;
    ASSERT_TRUE(view_->SetScale(fitted * 4, fitted * 4, false));
    ASSERT_TRUE(view_->OnCmdMsg(CSectionView::kIdFullDisplay, nullptr));
    Paint();
    // The same fit, less the room the zoomed view's scroll bars took from the window.
    EXPECT_NEAR(view_->m_scaleH, fitted, 0.1 * fitted);
    EXPECT_LT(view_->m_scaleH, 2 * fitted);
    EXPECT_EQ(view_->m_scaleV, view_->m_scaleH);
}

// The status bar's read-outs of the two scales, each as 1/n of its own scale.
TEST_F(SectionViewTest, ScaleReadOutsGiveEachAxisItsOwnScale) {
    struct Case {
        double h, v;
        const char* horizontal;
        const char* vertical;
    };
    const Case cases[] = {
        {1.0 / 500, 1.0 / 100, "HORZ SCALE 1/500", "VERT SCALE 1/100"},
        {2.0, 0.25, "HORZ SCALE 1/0.5", "VERT SCALE 1/4"},
        {1.0 / 1250.5, 1.0 / 1e6, "HORZ SCALE 1/1250.5", "VERT SCALE 1/1e+06"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSectionView::FormatScalePane(true, c.h), c.horizontal);
        EXPECT_EQ(CSectionView::FormatScalePane(false, c.v), c.vertical);
    }
}

// Print (Ctrl+P) and Print Preview ask for the magnification first; Cancel there prints
// nothing, OK goes on to the print dialog at the scale chosen.
TEST_F(SectionViewTest, PrintAsksForTheMagnificationFirst) {
    platform::ResourceSet set;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
    platform::RegisterResourceStrings(set);
    platform::RegisterDialogTemplates(set);
    Paint();
    for (const unsigned id : {CSectionView::kIdPrintWithScale, CSectionView::kIdPrintPreview}) {
        SCOPED_TRACE(id);
        const size_t before = responder().modal_titles().size();
        responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
        ASSERT_TRUE(view_->OnCmdMsg(id, nullptr));
        ASSERT_EQ(responder().modal_titles().size(), before + 1) << "Cancel printed";
        EXPECT_EQ(responder().modal_titles().back(), "Scale Setting ( Cross Section )");

        responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
        responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
        ASSERT_TRUE(view_->OnCmdMsg(id, nullptr));
        const std::vector<std::string>& titles = responder().modal_titles();
        ASSERT_EQ(titles.size(), before + 3) << "no print dialog after the scale";
        EXPECT_EQ(titles[before + 1], "Scale Setting ( Cross Section )");
    }
}

TEST_F(SectionViewTest, LayoutClampsAt32767AndFitsTheWindow) {
    CSectionLayoutInput in;
    in.xmin = 0, in.xmax = 120, in.ymin = 95, in.ymax = 125;
    in.labelWidth = 60, in.labelHeight = 30, in.labelGap = 10, in.fontHeight = -30;
    CSectionLayout layout;
    double h = 1.0 / 500, v = 1.0 / 100;
    ASSERT_TRUE(ComputeSectionLayout(in, h, v, false, layout));
    EXPECT_EQ(layout.width, 2400 + 2 * 70 + 100);
    EXPECT_EQ(layout.height, 60 + 3000 + 100 + 80);
    EXPECT_EQ(layout.originX, -50 - 70);
    EXPECT_EQ(layout.originY, 12500 + 50 + 40);
    // Too wide at 1:1: refused, or clamped by lowering the horizontal scale.
    h = 1.0;
    EXPECT_FALSE(ComputeSectionLayout(in, h, v, false, layout));
    ASSERT_TRUE(ComputeSectionLayout(in, h, v, true, layout));
    EXPECT_EQ(layout.width, 32767);
    EXPECT_NEAR(h, (32767.0 - 100 - 140) / 120 / 10000, 1e-12);
    int columns = 0;
    EXPECT_EQ(SectionPageCount(layout, 2100, 2970, &columns), 16 * 2);
    EXPECT_EQ(columns, 16);
    EXPECT_EQ(SectionPageCount(layout, 0, 2970, nullptr), 0);

    double fh = 0, fv = 0;
    // Equal scales take the smaller: here the horizontal one.
    ComputeSectionFitScales(in, 4000, 3000, true, fh, fv);
    EXPECT_EQ(fh, fv);
    EXPECT_NEAR(fh, (4000.0 - 100 - 140) / 120 / 10000, 1e-12);
    ComputeSectionFitScales(in, 4000, 3000, false, fh, fv);
    EXPECT_NEAR(fh, (4000.0 - 100 - 140) / 120 / 10000, 1e-12);
    EXPECT_NEAR(fv, (3000.0 - 100 - 60 - 80) / 30 / 10000, 1e-12);
}

TEST_F(SectionViewTest, PdfHasThePagesOfTheLayout) {
    SW_REQUIRE_IMAGE_TOOL("pdfinfo");
    testsupport::TempDir dir;
    // 1:200 across some 120 m is over 60 cm: three A4 columns or more, one row.
    view_->m_equalScales = 0;
    ASSERT_TRUE(view_->SetScale(1.0 / 200, 1.0 / 200, false));
    const std::string pdf = dir.File("section.pdf");
    const int printed = platform::PrintToPdf(*view_, pdf, 72);
    std::string info;
    ASSERT_EQ(testsupport::RunTool("pdfinfo", {pdf}, &info), 0);
    EXPECT_NE(info.find("Pages:           " + std::to_string(printed)), std::string::npos) << info;
    // (layout width / page width + 1) x (layout height / page height + 1) on A4.
    const platform::Size total = view_->GetTotalSize();
    const int expected = (total.cx / 2100 + 1) * (total.cy / 2970 + 1);
    EXPECT_EQ(printed, expected) << total.cx << " x " << total.cy;
    EXPECT_GE(printed, 3);
}

}  // namespace

// A frame that is destroyed takes its view out of the document first and deletes the view
// later: the section and the document's pointer to the view go at the first step, so that
// the cross-section dialog's buttons find no section rather than a deleted view.
TEST_F(SectionViewTest, AViewTakenOutOfItsDocumentDiscardsTheSection) {
    ASSERT_EQ(doc_->m_sectionView, view_.get());
    ASSERT_FALSE(doc_->m_sectionPolylines.empty());
    doc_->RemoveView(view_.get());
    EXPECT_EQ(doc_->m_sectionView, nullptr);
    EXPECT_TRUE(doc_->m_sectionPolylines.empty());
    view_.reset();
}
