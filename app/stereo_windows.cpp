/*
 * Ties stereo documents to the running program: it registers their template and the list pane,
 * copies the program's settings into those shared by the stereo views, and opens, activates or
 * closes a document's frame. Register has to come first, since a new frame can be made only from
 * the template it creates. Frames are not stored here but found through the document's views each
 * time.
 */
#include "app/stereo_windows.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/model_windows.h"
#include "app/stereo_list_view.h"
#include "platform/ui/document.h"
#include "stereo/stereo_doc.h"
#include "views/stereo/stereo_frame.h"
#include "views/stereo/stereo_view.h"

namespace stereo_windows {

namespace {

// Holds the one template, created by Register; until then the pointer is null, which
// ShowStereoFrame answers with false.
std::unique_ptr<platform::DocTemplate>& Template() {
    static std::unique_ptr<platform::DocTemplate> stereo;
    return stereo;
}

platform::MdiChildFrame* FrameOf(CStereoDoc& doc) {
    for (platform::View* view : doc.GetViews())
        if (platform::MdiChildFrame* frame = view->GetParentFrame())
            return frame;
    return nullptr;
}

// The stereo views' status bar and snap mode: the main frame's of the application running.
class FrameStereoHost final : public CStereoView::Host {
public:
    void ShowStatusPane(int pane, const std::string& text) override {
        if (CMainFrame* frame = Frame())
            frame->SetPaneText(pane, text);
    }
    int SnapMode() const override {
        const CMainFrame* frame = Frame();
        return frame ? frame->m_nSnapKind : 0;
    }
    // Stored and saved at once; ApplySettings later reads the same field back as reverseRightLeft.
    void SaveDisplayOddEven(int on) override {
        if (CMensuraApp* app = GetMensuraApp()) {
            app->m_settings.displayOddEven = on;
            app->SaveSettings();
        }
    }

private:
    static CMainFrame* Frame() {
        CMensuraApp* app = GetMensuraApp();
        return app ? app->m_mainFrame : nullptr;
    }
};

}  // namespace

void Register(CMensuraApp& app) {
    if (!Template())
        Template() = std::make_unique<platform::DocTemplate>(
            kStereoTemplate, [] { return std::make_unique<CStereoDoc>(); },
            [] { return new CStereoFrame; }, [] { return new CStereoView; });
    // The host gets a plain pointer; ownership stays with Template().
    ModelWindowHost::RegisterViewTemplate(
        CModelHost::ViewKind::Stereo, [] { return Template().get(); },
        [](const platform::View& view) { return dynamic_cast<const CStereoView*>(&view); });
    CMainFrame::RegisterPaneView(stereo_list::kPaneId, [](CMainFrame& frame) -> QWidget* {
        return new CStereoListView(&frame);
    });
    ApplySettings(app);
}

void ApplySettings(CMensuraApp& app) {
    CStereoView::Settings& set = CStereoView::GetSettings();
    set.markColour = app.m_settings.colors[3];
    set.reverseRightLeft = app.m_settings.displayOddEven != 0 ? 1 : 0;
    set.axisOrder = app.m_settings.coordinateSystem == 1 ? 1 : 0;
    set.unitText = app.m_settings.unitName;
    // Static because the views are given its address, which must outlive this call.
    static FrameStereoHost host;
    CStereoView::SetHost(&host);
    // The point-name font in points, as the image view takes it; the settings keep pixels.
    platform::Font font = platform::Font::FromRecord(app.m_settings.fonts[1]);
    // Pixels become points, rounded to the nearest and at least 1. The sign of lfHeight is
    // dropped: at 96 dpi, -16 gives 12.
    font.height = std::max(
        1, int(std::abs(app.m_settings.fonts[1].lfHeight) * 72.0 / platform::kScreenDpi + 0.5));
    set.pointNameFont = font;
    set.pointNameColour = app.m_settings.fontColors[1];
    set.selectionColour = app.m_settings.colors[2];
}

bool ShowStereoFrame(CStereoDoc& doc) {
    // Applied before a frame is made, so that new views start with the current settings.
    if (CMensuraApp* app = GetMensuraApp())
        ApplySettings(*app);
    if (platform::MdiChildFrame* frame = FrameOf(doc)) {
        frame->ActivateFrame();
        return true;
    }
    platform::DocTemplate* stereo = Template().get();
    if (!stereo)
        return false;
    platform::MdiChildFrame* frame = stereo->CreateNewFrame(&doc);
    if (!frame)
        return false;
    stereo->InitialUpdateFrame(frame, &doc, true);
    return true;
}

void CloseStereoFrame(CStereoDoc& doc) {
    // The views go with their frame, so the document's pointers to them are cleared first and
    // cannot dangle.
    doc.m_pLeftView = nullptr;
    doc.m_pRightView = nullptr;
    if (platform::MdiChildFrame* frame = FrameOf(doc))
        frame->DestroyWindow();
}

// The result is 0 or 1, as FrameOf stops at the first frame it finds.
int ActivateStereoFrame(CStereoDoc& doc) {
    platform::MdiChildFrame* frame = FrameOf(doc);
    if (!frame)
        return 0;
    frame->ActivateFrame();
    return 1;
}

}  // namespace stereo_windows
