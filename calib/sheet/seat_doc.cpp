#include "calib/sheet/seat_doc.h"

#include "calib/app/bundle_app.h"

namespace lensfit {

void CSeatDoc::OnCloseDocument() {
    if (CBundleApp* app = GetBundleApp()) {
        app->m_nSheetWindowOpen = 0;
        app->m_nAppMode = app_mode::kNone;
    }
    Document::OnCloseDocument();
}

}  // namespace lensfit
