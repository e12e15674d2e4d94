/*
 * Drives a view's print hooks page by page against a page target, which is either a QPrinter or a
 * series of images. The entry points set up the printer or the image size, let the view refuse
 * through OnPreparePrinting, and then hand view, target and PrintInfo to RunCycle. PrintInfo
 * carries the page range to the view and the view's wish to stop back to the loop. The Print Setup
 * choice is shared by the whole process and applied before a dialog opens or a default-printer job
 * starts; PDF output and image rendering do not use it.
 */
#include "platform/ui/printing.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <deque>
#include <optional>

#include "platform/ui/dialogs.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"

namespace platform {

namespace {

// What Print Setup chose; nothing until it is used.
struct PrinterChoice {
    QString printer;
    QPageLayout layout;
};

// The optional is a function-local static, so it is created on first use, and an empty value means
// Print Setup has not been confirmed since the start or the last reset.
std::optional<PrinterChoice>& ChosenPrinter() {
    static std::optional<PrinterChoice> choice;
    return choice;
}

// A printer of a print or preview starts from the choice of Print Setup.
void ApplyPrinterChoice(QPrinter& printer) {
    const std::optional<PrinterChoice>& choice = ChosenPrinter();
    if (!choice)
        return;
    // An empty name leaves the printer as constructed, while the layout is still applied.
    if (!choice->printer.isEmpty())
        printer.setPrinterName(choice->printer);
    printer.setPageLayout(choice->layout);
}

// Where the pages go: one context across the job; `NextPage` starts a page after
// the first.
class PageTarget {
public:
    virtual ~PageTarget() = default;
    virtual DC& dc() = 0;
    virtual void NextPage() = 0;
};

class PrinterTarget : public PageTarget {
public:
    explicit PrinterTarget(QPrinter& printer)
        : printer_(printer), dc_(&printer, printer.resolution()) {}
    DC& dc() override { return dc_; }
    // QPrinter opens its first page when painting begins, so this may be called only from the
    // second page on.
    void NextPage() override { printer_.newPage(); }

private:
    QPrinter& printer_;
    DC dc_;
};

// A context that moves to a fresh image for each page, keeping its objects and modes.
class PageImagesDC : public DC {
public:
    // The base context starts without a device; AddPage then gives it the first image, so a page
    // is ready before the view draws anything.
    PageImagesDC(QSize page, int dpi) : DC(nullptr, dpi), page_(page), dpi_(dpi) { AddPage(); }
    void AddPage() {
        // Painting on the previous image must end before the context can begin on the next one.
        End();
        QImage img(page_, QImage::Format_RGB32);
        img.fill(Qt::white);
        // Resolution is stored in dots per metre: 300 dpi is 300 / 0.0254 = 11811.02, rounded to
        // 11811.
        img.setDotsPerMeterX(int(std::lround(dpi_ / 0.0254)));
        img.setDotsPerMeterY(int(std::lround(dpi_ / 0.0254)));
        pages_.push_back(std::move(img));
        Begin(&pages_.back());
    }
    std::vector<QImage> Take() {
        // Painting ends first, so the images are complete and no longer held by a painter when
        // they are copied out.
        End();
        return std::vector<QImage>(pages_.begin(), pages_.end());
    }

private:
    QSize page_;
    int dpi_;
    std::deque<QImage> pages_;  // stable addresses: the painter holds the last one
};

class ImagesTarget : public PageTarget {
public:
    ImagesTarget(QSize page, int dpi) : dc_(page, dpi) {}
    DC& dc() override { return dc_; }
    void NextPage() override { dc_.AddPage(); }
    std::vector<QImage> Take() { return dc_.Take(); }

private:
    PageImagesDC dc_;
};

// Runs begin, pages and end for a view that has already accepted the job, and returns how many
// pages OnPrint was called for. OnEndPrinting runs even when that count is 0, so whatever the view
// sets up in OnBeginPrinting can be released there.
int RunCycle(View& view, PageTarget& target, PrintInfo& info) {
    DC& dc = target.dc();
    dc.set_printing(true);
    info.draw_rect = Rect{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
    view.OnBeginPrinting(dc, info);
    // The requested range is clipped to the view's own: from 2 to 5 with max_page 3 prints pages 2
    // and 3 and returns 2. If the view leaves max_page at kUnknownMaxPage, it has to end the job
    // by clearing continue_printing.
    const int last = std::min(info.to_page, info.max_page);
    int printed = 0;
    for (int page = std::max(info.from_page, info.min_page); page <= last; ++page) {
        info.current_page = page;
        info.continue_printing = true;
        // The state is saved before OnPrepareDC and restored on both ways out, so one page's
        // mapping or selected objects do not leak into the next page or into OnEndPrinting.
        const int saved = dc.SaveDC();
        view.OnPrepareDC(dc, &info);
        if (!info.continue_printing) {
            dc.RestoreDC(saved);
            break;
        }
        // A page is started only after OnPrepareDC has agreed to go on; starting it earlier would
        // leave a blank sheet when the view stops the job there.
        if (printed > 0)
            target.NextPage();
        view.OnPrint(dc, info);
        dc.RestoreDC(saved);
        ++printed;
    }
    view.OnEndPrinting(dc, info);
    if (info.preview)
        view.OnEndPrintPreview();
    return printed;
}

}  // namespace

int RunPrintJob(View& view, QPrinter& printer, bool preview) {
    PrintInfo info;
    info.preview = preview;
    // The view is asked before a context is created on the printer, so a refused job starts no
    // drawing.
    if (!view.OnPreparePrinting(info))
        return -1;
    // QPrinter reports 0 when no range was set; the view's range then stays in force.
    if (printer.fromPage() > 0) {
        info.from_page = printer.fromPage();
        info.to_page = printer.toPage();
    }
    PrinterTarget target(printer);
    return RunCycle(view, target, info);
}

// Uses no printer, so paper size and resolution come from the caller alone. A view that refuses
// gives an empty vector, as does one that prints no page.
std::vector<QImage> RenderPreviewPages(View& view, int dpi, Size paper_mm) {
    PrintInfo info;
    info.preview = true;
    if (!view.OnPreparePrinting(info))
        return {};
    // Whole pixels covering the paper, as a printer's raster does.
    const QSize page(int(std::ceil(paper_mm.cx * dpi / 25.4)),
                     int(std::ceil(paper_mm.cy * dpi / 25.4)));
    ImagesTarget target(page, dpi);
    const int printed = RunCycle(view, target, info);
    std::vector<QImage> pages = target.Take();
    pages.resize(size_t(printed));  // a page started but not printed goes
    return pages;
}

int PrintToPdf(View& view, const std::string& path, int dpi) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQt(path));
    printer.setResolution(dpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setFullPage(true);
    return RunPrintJob(view, printer);
}

bool PrinterSetup(QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterChoice(printer);
    QPageSetupDialog dialog(&printer, parent);
    if (DoModal(dialog) != kIdOk)
        return false;
    // The choice is replaced only after the dialog was accepted, and it takes the name and layout
    // as the dialog left them in `printer`.
    ChosenPrinter() = PrinterChoice{printer.printerName(), printer.pageLayout()};
    return true;
}

void ResetPrinterSetup() {
    ChosenPrinter().reset();
}

bool PrintWithDialog(View& view, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterChoice(printer);
    QPrintDialog dialog(&printer, parent);
    if (DoModal(dialog) != kIdOk)
        return false;
    // A refusal by the view (-1) also gives false, while a job that ran with 0 pages counts as
    // success.
    return RunPrintJob(view, printer) >= 0;
}

bool PrintToDefaultPrinter(View& view) {
    if (QPrinterInfo::defaultPrinter().isNull())
        return false;
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    // A Print Setup choice, if there is one, replaces the default printer's name and layout here.
    ApplyPrinterChoice(printer);
    return RunPrintJob(view, printer) >= 0;
}

void PrintPreview(View& view, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterChoice(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    // The dialog asks for its pages through this signal and may do so again, for example after a
    // layout change, so each request runs a complete cycle on the printer it passes. `view` is
    // captured by reference and has to outlive the modal dialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&view](QPrinter* p) { RunPrintJob(view, *p, true); });
    DoModal(dialog);
}

Size DefaultPaperSizeMm() {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    QPageSize size = info.isNull() ? QPageSize(QPageSize::A4) : info.defaultPageSize();
    QSizeF mm = size.size(QPageSize::Millimeter);
    // Rounded to whole millimetres, so Letter paper, 215.9 by 279.4, is reported as 216 by 279.
    return Size{int(std::lround(mm.width())), int(std::lround(mm.height()))};
}

}  // namespace platform
