/*
 * Binds the document, frame and view classes of each document kind to a resource id, hands the
 * resulting templates to the application and then installs the document host.
 */
#include "calib/app/doc_templates.h"

#include "calib/app/bundle_app.h"
#include "calib/app/child_frame.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/measure/auto2d_view.h"
#include "calib/project/bundle_doc.h"
#include "calib/sheet/seat_doc.h"
#include "calib/views/bundle_prj_view.h"
#include "calib/views/calib_image_doc.h"

namespace lensfit {

namespace {

// The framework gets three factories and calls them when it needs an object: the document comes
// back owned by a unique_ptr, the frame and the view as plain pointers.
template <class Doc, class Frame, class View>
platform::DocTemplate* AddTemplate(CBundleApp& app, unsigned resourceId) {
    auto made = std::make_unique<platform::DocTemplate>(
        resourceId, [] { return std::make_unique<Doc>(); }, [] { return new Frame; },
        [] { return new View; });
    // The pointer is taken before the move, which empties `made`; from then on the template
    // belongs to the application.
    platform::DocTemplate* kept = made.get();
    app.AddDocTemplate(std::move(made));
    return kept;
}

}  // namespace

void RegisterDocTemplates(CBundleApp& app) {
    app.m_pBundleTemplate =
        AddTemplate<CCalcBundleDoc, CChildFrame, CBundlePrjView>(app, CBundleApp::kIdrProject);
    app.m_pAuto2DTemplate =
        AddTemplate<CAuto2DDoc, CAuto2DFrame, CAuto2DView>(app, CBundleApp::kIdrAuto2D);
    app.m_pSeatTemplate = AddTemplate<CSeatDoc, CSeatFrame, CSeatView>(app, CBundleApp::kIdrSheet);
    app.m_pCalibImageTemplate = AddTemplate<CCalibImageDoc, CCalibImageFrame, CCalibImageView>(
        app, CBundleApp::kIdrCalibImage);
    InstallDocumentHost(app);
}

}  // namespace lensfit
