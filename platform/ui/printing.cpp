#include "platform/ui/printing.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

#include "platform/ui/dialogs.h"
#include "platform/ui/text.h"

namespace platform {

void Printable::OnPrepareDC(DC&, PrintInfo* info) {
    if (info && info->max_page == PrintInfo::kUnknownMaxPage && info->current_page > 1)
        info->continue_printing = false;
}

int RunPrintJob(Printable& job, QPrinter& printer, bool preview) {
    PrintInfo info;
    info.preview = preview;
    if (!job.OnPreparePrinting(info))
        return -1;
    if (printer.fromPage() > 0) {
        info.from_page = printer.fromPage();
        info.to_page = printer.toPage();
    }
    int last = std::min(info.to_page, info.max_page);
    DC dc(&printer, printer.resolution());
    dc.set_printing(true);
    info.draw_rect = Rect{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
    job.OnBeginPrinting(dc, info);
    int printed = 0;
    for (int page = std::max(info.from_page, info.min_page); page <= last; ++page) {
        info.current_page = page;
        info.continue_printing = true;
        int saved = dc.SaveDC();
        job.OnPrepareDC(dc, &info);
        if (!info.continue_printing)
            break;
        if (printed > 0)
            printer.newPage();
        job.OnPrint(dc, info);
        dc.RestoreDC(saved);
        ++printed;
    }
    job.OnEndPrinting(dc, info);
    if (preview)
        job.OnEndPrintPreview();
    return printed;
}

int PrintToPdf(Printable& job, const std::string& path, int dpi) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQt(path));
    printer.setResolution(dpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setFullPage(true);
    return RunPrintJob(job, printer);
}

bool PrintWithDialog(Printable& job, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    if (DoModal(dialog) != kIdOk)
        return false;
    return RunPrintJob(job, printer) >= 0;
}

void PrintPreview(Printable& job, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&job](QPrinter* p) { RunPrintJob(job, *p, true); });
    DoModal(dialog);
}

Size DefaultPaperSizeMm() {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    QPageSize size = info.isNull() ? QPageSize(QPageSize::A4) : info.defaultPageSize();
    QSizeF mm = size.size(QPageSize::Millimeter);
    return Size{int(std::lround(mm.width())), int(std::lround(mm.height()))};
}

}  // namespace platform
