// Printing to PDF: a two-page view rendered by pdftoppm matches its expected pages, and an unknown
// page count or a refusal prints one page or none.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_compare.h"
#include "platform/ui/printing.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view.h"

namespace platform {
namespace {

// Two pages drawn at 0.1 mm: page 1 a frame, a filled disc and a title; page 2 a
// hatched block, a thick diagonal and its title.
class TwoPages : public View {
public:
    std::vector<std::string> calls;

    bool OnPreparePrinting(PrintInfo& info) override {
        info.SetMaxPage(2);
        calls.push_back("prepare");
        return true;
    }
    void OnBeginPrinting(DC& dc, PrintInfo&) override {
        calls.push_back(dc.IsPrinting() ? "begin printing" : "begin");
    }
    void OnPrepareDC(DC& dc, PrintInfo* info) override {
        View::OnPrepareDC(dc, info);
        dc.SetMapMode(MM_LOMETRIC);
    }
    void OnPrint(DC& dc, PrintInfo& info) override {
        calls.push_back("page " + std::to_string(info.current_page));
        Font title;
        title.height = -100;  // 1 cm
        title.weight = 700;
        title.face = "DejaVu Sans";
        dc.SelectObject(title);
        dc.SetBkMode(TRANSPARENT);
        if (info.current_page == 1) {
            dc.SelectObject(Pen(PS_SOLID, 10, Rgb(0, 0, 0)));
            dc.SelectObject(Brush::MakeHollow());
            dc.Rectangle(100, -100, 2000, -2870);
            dc.SelectObject(Pen(PS_NULL, 0, 0));
            dc.SelectObject(Brush::MakeSolid(Rgb(0, 0, 200)));
            dc.Ellipse(400, -800, 1700, -2100);
            dc.TextOut(300, -300, "Page 1");
        } else {
            dc.SetBkMode(OPAQUE);
            dc.SetBkColor(Rgb(255, 255, 200));
            dc.SelectObject(Pen(PS_SOLID, 0, Rgb(200, 0, 0)));
            dc.SelectObject(Brush::MakeHatch(HS_DIAGCROSS, Rgb(200, 0, 0)));
            dc.Rectangle(300, -600, 1800, -1600);
            dc.SelectObject(Pen(PS_SOLID, 20, Rgb(0, 120, 0)));
            dc.MoveTo(200, -2000);
            dc.LineTo(1900, -2800);
            dc.SetBkMode(TRANSPARENT);
            dc.TextOut(300, -300, "Page 2");
        }
    }
    void OnEndPrinting(DC&, PrintInfo&) override { calls.push_back("end"); }
};

class PrintingTest : public testing::UiTest {};

TEST_F(PrintingTest, TwoPagePdfMatchesTheExpectedPages) {
    TwoPages job;
    const std::string pdf = temp_dir() + "two.pdf";
    ASSERT_EQ(PrintToPdf(job, pdf, 300), 2);
    EXPECT_EQ(job.calls,
              (std::vector<std::string>{"prepare", "begin printing", "page 1", "page 2", "end"}));
    const std::string prefix = temp_dir() + "page";
    const std::string cmd = "pdftoppm -r 20 -png '" + pdf + "' '" + prefix + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (int page = 1; page <= 2; ++page) {
        QImage img(QString::fromStdString(prefix + "-" + std::to_string(page) + ".png"));
        ASSERT_FALSE(img.isNull()) << "page " << page;
        EXPECT_EQ(img.width(), 166);  // A4 (210 mm) at 20 dpi, rounded up
        // Font rasterisation may differ a little between systems.
        testing::ExpectImage(img, "print_page" + std::to_string(page) + ".png", 60,
                             img.width() * img.height() / 100);
    }
    EXPECT_FALSE(std::filesystem::exists(prefix + "-3.png"));
}

class OnePageUnknownCount : public View {
public:
    int printed = 0;
    void OnPrint(DC&, PrintInfo&) override { ++printed; }
};

class Refusing : public View {
public:
    bool OnPreparePrinting(PrintInfo&) override { return false; }
    void OnPrint(DC&, PrintInfo&) override { ADD_FAILURE() << "printed after a refusal"; }
};

TEST_F(PrintingTest, UnknownPageCountPrintsOnePageAndARefusalPrintsNone) {
    OnePageUnknownCount one;
    EXPECT_EQ(PrintToPdf(one, temp_dir() + "one.pdf"), 1);
    EXPECT_EQ(one.printed, 1);
    Refusing none;
    EXPECT_EQ(PrintToPdf(none, temp_dir() + "none.pdf"), -1);
    EXPECT_FALSE(std::filesystem::exists(temp_dir() + "none.pdf"));
}

// Print Setup's choice is where the print dialog starts; Cancel keeps the choice before it.
TEST_F(PrintingTest, PrintStartsFromTheChoiceOfPrintSetup) {
    ResetPrinterSetup();
    const auto orientationOfPrint = [this] {
        QPageLayout::Orientation seen = QPageLayout::Portrait;
        responder().AnswerModal([&](QDialog& d) {
            if (auto* print = dynamic_cast<QPrintDialog*>(&d))
                seen = print->printer()->pageLayout().orientation();
            else
                ADD_FAILURE() << "not the print dialog";
            d.reject();
            return d.result();
        });
        OnePageUnknownCount view;
        EXPECT_FALSE(PrintWithDialog(view));
        return seen;
    };
    const auto setup = [this](QPageLayout::Orientation orientation, bool ok) {
        bool shown = false;
        responder().AnswerModal([&](QDialog& d) {
            auto* page = dynamic_cast<QPageSetupDialog*>(&d);
            shown = page != nullptr;
            if (page)
                page->printer()->setPageOrientation(orientation);
            ok ? d.accept() : d.reject();
            return d.result();
        });
        EXPECT_EQ(PrinterSetup(), ok);
        EXPECT_TRUE(shown) << "Print Setup showed no page setup dialog";
    };
    EXPECT_EQ(orientationOfPrint(), QPageLayout::Portrait);
    setup(QPageLayout::Landscape, true);
    EXPECT_EQ(orientationOfPrint(), QPageLayout::Landscape);
    setup(QPageLayout::Portrait, false);
    EXPECT_EQ(orientationOfPrint(), QPageLayout::Landscape);
    ResetPrinterSetup();
}

}  // namespace
}  // namespace platform
