/*
 * Places a child window, writes the project title and makes the activated project's folder the
 * application's current one. The constructor ties Qt's window state change to OnSetFocus, and
 * CBundleApp builds its image document paths from the folder set there.
 */
#include "calib/app/child_frame.h"

#include <QGuiApplication>
#include <QScreen>

#include "calib/app/bundle_app.h"
#include "calib/project/bundle_doc.h"
#include "calib/views/bundle_prj_view.h"
#include "platform/ui/application.h"
#include "platform/ui/text.h"

namespace lensfit {

CChildFrame::CChildFrame() {
    QObject::connect(this, &QMdiSubWindow::windowStateChanged, this,
                     [this](Qt::WindowStates before, Qt::WindowStates now) {
                         // Reacts only to gaining activation, not to a state change such as
                         // maximising a window that is already active.
                         if (!(before & Qt::WindowActive) && (now & Qt::WindowActive))
                             OnSetFocus();
                     });
}

void CChildFrame::PreCreateWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    // Multiplies first, since 7 / 8 alone is 0 in integers: a 1920 x 1080 screen gives 1680 x 720.
    setGeometry(0, 0, size.width() * 7 / 8, size.height() * 2 / 3);
}

void CChildFrame::ActivateFrame(Show show) {
    // Placed at the first activation only, so later ones keep the position the user chose.
    if (!placed_) {
        PreCreateWindow();
        placed_ = true;
    }
    MdiChildFrame::ActivateFrame(show);
}

void CChildFrame::OnUpdateFrameTitle(bool addToTitle) {
    const std::vector<platform::View*> views = GetViews();
    auto* view = views.empty() ? nullptr : dynamic_cast<CBundlePrjView*>(views.front());
    // No view yet, or a first view of another kind: the framework's title is used.
    if (!view) {
        MdiChildFrame::OnUpdateFrameTitle(addToTitle);
        return;
    }
    const platform::Document* doc = view->GetDocument();
    setWindowTitle(platform::ToQt("Lensfit Suite Project[ " + (doc ? doc->GetTitle() : "") + " ]"));
    if (platform::Application* app = platform::Application::Get())
        if (platform::MdiFrame* main = app->main_window())
            main->OnUpdateFrameTitle(true);
}

void CChildFrame::OnSetFocus() {
    auto* project = dynamic_cast<CBundleDoc*>(GetActiveDocument());
    CBundleApp* app = GetBundleApp();
    // A document of another kind leaves the folder as it was.
    if (project && app)
        app->m_currentProjectFolder = project->m_strProjectFolder;
}

}  // namespace lensfit
