// The framework's print cycle: prepare (page count), begin, then per page prepare the
// context and print, then end; to a printer, to a PDF file or into a print preview.
#pragma once

#include <string>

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

// What a printable view overrides; the defaults print one page of nothing.
class Printable {
public:
    virtual ~Printable() = default;
    // False cancels the job. The default accepts.
    virtual bool OnPreparePrinting(PrintInfo&) { return true; }
    virtual void OnBeginPrinting(DC&, PrintInfo&) {}
    // Per page before OnPrint; the default stops after page 1 when the page count is
    // unknown.
    virtual void OnPrepareDC(DC& dc, PrintInfo* info);
    virtual void OnPrint(DC& dc, PrintInfo& info) = 0;
    virtual void OnEndPrinting(DC&, PrintInfo&) {}
    virtual void OnEndPrintPreview() {}
};

// Runs the cycle onto `printer`; the number of pages printed, -1 when prepare refused.
int RunPrintJob(Printable& job, QPrinter& printer, bool preview = false);
// Prints into a PDF file at `dpi` device pixels per inch on A4 paper.
int PrintToPdf(Printable& job, const std::string& path, int dpi = 300);
// The print dialog, then the job; false when the user cancels.
bool PrintWithDialog(Printable& job, QWidget* parent = nullptr);
// The print preview window, run modally through the dialog service.
void PrintPreview(Printable& job, QWidget* parent = nullptr);
// The default printer's paper size in millimetres (A4 when there is no printer).
Size DefaultPaperSizeMm();

}  // namespace platform
