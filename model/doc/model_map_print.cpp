// Printing the map from the model view: the model's map view is opened when it has none,
// prepared by the program, and sent the print messages. Before the model view prints, it
// takes the map view's outline as its print area.
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

namespace {

using ViewKind = CModelHost::ViewKind;

constexpr unsigned kMsgCopyAngles = 0x426;

// Takes the first map view in the document's view order, or null when there is none.
platform::View* FirstMapView(CMensuraDoc& doc) {
    for (platform::View* view : doc.GetViews())
        if (view && ModelHost().IsViewOfKind(*view, ViewKind::Map))
            return view;
    return nullptr;
}

}  // namespace

// Reuses an open map view or creates one through the map template. Without a template it fails
// silently; without a frame it shows a message. The host is told whether the view is new.
bool CMensuraDoc::PrepareMapViewForPrint(const CPolyline* area) {
    platform::View* map = FirstMapView(*this);
    const bool created = map == nullptr;
    if (created) {
        platform::DocTemplate* tmpl = ModelHost().GetViewTemplate(ViewKind::Map);
        if (!tmpl)
            return false;
        platform::MdiChildFrame* frame = tmpl->CreateNewFrame(this);
        if (!frame) {
            platform::ShowMessage(CommandText(model_text::kCreateFrameFailed));
            return false;
        }
        tmpl->InitialUpdateFrame(frame, this, true);
        // The view comes into being with its frame, so it is looked up again among the document's
        // views.
        map = FirstMapView(*this);
        if (!map)
            return false;
    }
    ModelHost().PrepareMapViewForPrint(*map, area, created);
    return true;
}

void CMensuraDoc::SendToMapViews(unsigned message) {
    // SendMessage runs the handler at once, and a handler may open or close views; the list is
    // collected first so that the loop does not walk a changing one. PostToMapViews only queues
    // and needs no copy.
    std::vector<platform::View*> maps;
    for (platform::View* view : GetViews())
        if (view && ModelHost().IsViewOfKind(*view, ViewKind::Map))
            maps.push_back(view);
    for (platform::View* view : maps)
        view->SendMessage(message);
}

void CMensuraDoc::PostToMapViews(unsigned message) {
    for (platform::View* view : GetViews())
        if (view && ModelHost().IsViewOfKind(*view, ViewKind::Map))
            view->PostMessage(message);
}

void CMensuraDoc::PrepareGLViewPrint() {
    // The map window is opened first, so that there can be an outline to read below.
    if (CountGLViews() == 0)
        OnOpenMapWindow();
    ShowModelView();
    PostToMapViews(kMsgCopyAngles);
    CModelHost& host = ModelHost();
    if (const platform::View* map = FirstMapView(*this)) {
        CPolyline outline;
        // An outline needs three points to enclose an area; with fewer, or with no map view, this
        // method sets no print area.
        if (host.GetMapViewOutline(*map, outline) && outline.GetCount() >= 3)
            host.SetModelViewPrintArea(*this, outline);
    }
    for (platform::View* view : GetViews())
        if (view && host.IsViewOfKind(*view, ViewKind::ModelView))
            view->Invalidate(false);
}

bool CMensuraDoc::IsMapViewReady() const {
    // The null test must come first, as the view is dereferenced for the printing query.
    return m_p3DView && !ModelHost().IsMapViewPrinting(*m_p3DView);
}
