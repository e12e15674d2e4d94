// What Lensfit's two thumbnail-list windows (the project window and the image calibration
// list) share: a scroll size that follows the tiles, and the lens-distortion page that is
// printed through the window instead of the tiles.
#pragma once

#include "calib/distortion/distortion_plot.h"
#include "calib/image/dib_list.h"
#include "platform/ui/view.h"

namespace lensfit {

class CThumbnailListView : public platform::ScrollView {
public:
    CThumbnailListView();

    void OnPrepareDC(platform::DC& dc, platform::PrintInfo* info = nullptr) override;
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    // After the last page of a printout the application's print flag is cleared and the
    // tiles come back. A preview draws its pages again whenever it needs them (its own
    // Print button among them), so the page stays while it is open.
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    // The print preview of the lens-distortion page; its closing leaves the page.
    void PreviewDistortionPage();

    int m_bPrinting = 0;
    // The lens-distortion print page, with what the lens-distortion dialog left behind.
    LensDistortionPage m_distortionPage;

protected:
    // The document's tiles; null without a document.
    virtual CDibList* Thumbnails() const = 0;

    unsigned m_nShownPageMessage = 0;  // the page's fault already reported, 0: none

private:
    void LeavePrintMode();
};

}  // namespace lensfit
