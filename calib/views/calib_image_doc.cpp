#include "calib/views/calib_image_doc.h"

#include "calib/app/bundle_app.h"

namespace lensfit {

void CCalibImageDoc::OnCloseDocument() {
    if (CBundleApp* app = GetBundleApp())
        app->m_nAppMode = app_mode::kNone;
    Document::OnCloseDocument();
}

}  // namespace lensfit
