/*
 * Fits the scroll range to the tiles whenever a device context is prepared, and brackets a print
 * job with m_bPrinting. Printouts and previews both end in LeavePrintMode, printouts by way of
 * OnEndPrinting and previews once the preview call returns.
 */
#include "calib/views/thumbnail_list_view.h"

#include <algorithm>

#include "calib/app/bundle_app.h"
#include "platform/ui/document.h"

namespace lensfit {

CThumbnailListView::CThumbnailListView() {
    EnablePrintCommands();
}

void CThumbnailListView::OnPrepareDC(platform::DC& dc, platform::PrintInfo* info) {
    if (CDibList* tiles = Thumbnails()) {
        const DibRect box = tiles->GetBoundingRect();
        // Both sides are at least 1, so an empty box never gives a zero or negative width; a
        // bottom of 300 with labels 20 high gives a height of 320.
        const platform::Size total{std::max(box.right, 1),
                                   std::max(box.bottom + tiles->GetLabelHeight(), 1)};
        // Set only on a change: setting the sizes lays the scroll bars out again.
        if (total != GetTotalSize())
            SetScrollSizes(platform::MM_TEXT, total);
    }
    ScrollView::OnPrepareDC(dc, info);
}

bool CThumbnailListView::OnPreparePrinting(platform::PrintInfo& info) {
    if (!ScrollView::OnPreparePrinting(info))
        return false;
    // Set only once the base class has accepted the job; a refused one leaves the flag as it was.
    m_bPrinting = 1;
    return true;
}

void CThumbnailListView::OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) {
    if (!info.continue_printing && !info.preview)
        LeavePrintMode();
    m_bPrinting = 0;
    Invalidate();
    ScrollView::OnEndPrinting(dc, info);
}

void CThumbnailListView::PreviewDistortionPage() {
    OnFilePrintPreview();
    // OnEndPrinting skips this step for a preview, so it is done here.
    LeavePrintMode();
}

void CThumbnailListView::LeavePrintMode() {
    // Cleared before the views update, so that a view reading the flag while it refreshes finds 0.
    if (CBundleApp* app = GetBundleApp())
        app->m_nDistortionPrint = 0;
    if (platform::Document* doc = View::GetDocument())
        doc->UpdateAllViews(nullptr);
}

}  // namespace lensfit
