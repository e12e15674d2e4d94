// The framework's print cycle over a view: prepare (page count), begin, then per page
// prepare the context and print, then end; to a printer, to a PDF file or into a print
// preview, all through the view's own drawing.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "platform/ui/device_context.h"

class QPrinter;
class QWidget;

namespace platform {

struct PrintInfo {
    static constexpr int kUnknownMaxPage = 0xFFFF;
    int min_page = 1;
    int max_page = kUnknownMaxPage;
    int from_page = 1;
    int to_page = kUnknownMaxPage;
    int current_page = 1;
    int num_preview_pages = 1;
    bool continue_printing = true;
    bool preview = false;
    Rect draw_rect;  // the printable page in device pixels

    void SetMaxPage(int n) { max_page = n; }
    int GetMaxPage() const { return max_page; }
};

class View;

// The view's print cycle onto `printer`; the number of pages printed, -1 when the
// view's OnPreparePrinting refused.
int RunPrintJob(View& view, QPrinter& printer, bool preview = false);
// Prints into a PDF file at `dpi` device pixels per inch on A4 paper.
int PrintToPdf(View& view, const std::string& path, int dpi = 300);
// Print Setup: the page setup dialog over the program's printer choice (printer, paper,
// orientation, margins), which the print and preview commands then start from; false when
// the user cancels, and the choice stays as it was.
bool PrinterSetup(QWidget* parent = nullptr);
// Clears the printer choice of Print Setup (for tests and a new session).
void ResetPrinterSetup();
// The print dialog, then the job; false when the user cancels.
bool PrintWithDialog(View& view, QWidget* parent = nullptr);
// The job on the default printer without a dialog; false when there is none.
bool PrintToDefaultPrinter(View& view);
// The print preview window, run modally through the dialog service.
void PrintPreview(View& view, QWidget* parent = nullptr);
// The preview's pages as images of `paper_mm` at `dpi`: the same cycle as printing,
// with the preview flag set, each page on white.
std::vector<QImage> RenderPreviewPages(View& view, int dpi, Size paper_mm = {210, 297});
// The default printer's paper size in millimetres (A4 when there is no printer).
Size DefaultPaperSizeMm();

}  // namespace platform
