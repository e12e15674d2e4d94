// Every command a user reaches on Lensfit's menus, keys and tool bar, without a document and
// with the project, calibration sheet, image calibration and image measurement windows in
// front: each is routed to a command handler and an update handler.
#include <QPointer>
#include <QToolBar>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "calib/app/bundle_app.h"
#include "calib/app/main_frame.h"
#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/measure/auto2d_view.h"
#include "platform/base/file.h"
#include "platform/ui/command.h"
#include "platform/ui/document.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"

namespace lensfit {
namespace {

void CollectLensfitMenuIds(const std::vector<platform::MenuItem>& items, std::set<unsigned>& out) {
    for (const auto& item : items) {
        if (item.kind == platform::MenuItem::Popup)
            CollectLensfitMenuIds(item.items, out);
        else if (item.kind == platform::MenuItem::Command && item.id != 0)
            out.insert(item.id);
    }
}

// Commands on Lensfit's menus whose handlers are still to come, with the issue that brings
// each; an id leaves the list when its handler lands.
struct LensfitPending {
    unsigned id;
    int issue;
};
constexpr std::array<LensfitPending, 0> kLensfitPending{};

bool IsLensfitPending(unsigned id) {
    for (const auto& p : kLensfitPending)
        if (p.id == id)
            return true;
    return false;
}

class LensfitCommandCoverageTest : public LensfitTest {
protected:
    // The menu, the keys and the tool bar shown now; each id must reach a command handler
    // and an update handler along the frame's route.
    void CheckShown(const std::string& screen, platform::CommandTarget* route = nullptr,
                    unsigned shownMenu = 0) {
        platform::testing::RunUntilIdle();
        route_ = route;
        const platform::ResourceSet& res = app_->resources();
        std::set<unsigned> ids;
        const unsigned menuId = shownMenu ? shownMenu : frame().menu_id();
        if (const auto* menu = res.FindMenu(menuId))
            CollectLensfitMenuIds(menu->items, ids);
        else
            ADD_FAILURE() << screen << ": no menu " << menuId;
        for (unsigned table : {CBundleApp::kIdrMainFrame, menuId})
            if (const auto* keys = res.FindAccelerators(table))
                for (const auto& a : *keys)
                    ids.insert(a.command);
        for (unsigned id : ids)
            Check(screen, id, false);
        // The tool bar's buttons are answered by the document windows they belong to: each
        // in at least one window.
        if (const auto* bar = res.FindToolbar(CMainFrame::kIdToolbar))
            for (const auto& b : bar->buttons)
                if (b.id != 0 && !ids.count(b.id))
                    Check(screen, b.id, true);
    }
    // Along the frame's route, or the window's own followed by the frame's when the window
    // is not the active one.
    bool Routed(unsigned id, platform::CmdUI* ui) {
        return (route_ && route_->OnCmdMsg(id, ui)) || frame().OnCmdMsg(id, ui);
    }
    bool Reached(unsigned id) {
        platform::CmdUI ui(id);
        const bool update = Routed(id, &ui);
        bool reached = false;
        platform::CommandTarget::SetCommandProbe(
            [&reached, id](unsigned got) { reached = reached || got == id; });
        Routed(id, nullptr);
        platform::CommandTarget::SetCommandProbe(nullptr);
        return update && reached;
    }
    platform::CommandTarget* route_ = nullptr;
    void Check(const std::string& screen, unsigned id, bool button) {
        // The recent-file entries stand for the files; the first is the placeholder.
        if (id >= platform::cmd::kFileMru1 && id <= platform::cmd::kFileMruLast)
            return;
        // Without a document Save has nothing to save: its update handler disables it.
        if (id == platform::cmd::kFileSave && !frame().MDIGetActive()) {
            platform::CmdUI ui(id);
            frame().OnCmdMsg(id, &ui);
            if (ui.enabled())
                faults << screen << ": Save is enabled without a document\n";
            return;
        }
        const bool bound = Reached(id);
        if (button) {
            buttons[id] = buttons[id] || bound;
            return;
        }
        if (IsLensfitPending(id)) {
            pendingBound[id] = pendingBound.count(id) ? pendingBound[id] && bound : bound;
            return;
        }
        if (!bound)
            faults << screen << ": " << id << " has no command handler\n";
    }
    std::map<unsigned, bool> buttons;       // tool-bar button -> answered in some window
    std::map<unsigned, bool> pendingBound;  // pending id -> bound wherever it shows
    std::ostringstream faults;
};

TEST_F(LensfitCommandCoverageTest, EveryCommandOfEveryDocumentReachesItsHandlers) {
    Start();
    ASSERT_TRUE(started);
    frame().show();
    // The image calibration window asks for its photographs' folder: none.
    responder().AnswerFileDialog(std::nullopt);
    CheckShown("no document");
    struct Kind {
        const char* name;
        platform::DocTemplate* tmpl;
    } kinds[] = {{"project", app_->m_pBundleTemplate},
                 {"calibration sheet", app_->m_pSeatTemplate},
                 {"image calibration", app_->m_pCalibImageTemplate}};
    for (const Kind& kind : kinds) {
        ASSERT_NE(kind.tmpl, nullptr) << kind.name;
        // The window without the document's opening questions (New Project asks for the
        // project's place).
        platform::Document* doc = kind.tmpl->CreateNewDocument();
        ASSERT_NE(doc, nullptr) << kind.name;
        QPointer<platform::MdiChildFrame> window = kind.tmpl->CreateNewFrame(doc);
        ASSERT_NE(window, nullptr) << kind.name;
        kind.tmpl->InitialUpdateFrame(window, doc, true);
        ASSERT_NE(doc, nullptr) << kind.name;
        platform::testing::RunUntilIdle();
        ASSERT_NE(frame().MDIGetActive(), nullptr) << kind.name;
        EXPECT_EQ(frame().menu_id(), kind.tmpl->resource_id()) << kind.name;
        CheckShown(kind.name);
        doc->OnCloseDocument();
        platform::testing::RunUntilIdle();
    }
    // The image measurement window opens over a photograph of a project: its menu, keys and
    // the buttons it answers.
    const std::string folder = temp_dir() + "Sheet/";
    std::filesystem::create_directories(folder);
    app_->m_currentProjectFolder = folder;
    app_->m_nAppMode = app_mode::kProject;
    CCalcBundleDoc project;
    project.m_strProjectFolder = folder;
    project.m_strProjectName = "Sheet";
    const std::string photo = folder + "photo.bmp";
    {
        CDibEx image;
        ASSERT_TRUE(image.CreateImage(64, 48, 8, 256, true, 200));
        platform::File file;
        ASSERT_TRUE(file.Open(photo, platform::open_flags::kWrite | platform::open_flags::kCreate));
        ASSERT_TRUE(image.Write(file));
    }
    project.AddImageName(photo);
    CAuto2DDoc* measurement = app_->OpenImageDocument(photo, &project);
    ASSERT_NE(measurement, nullptr);
    platform::testing::RunUntilIdle();
    ASSERT_NE(frame().MDIGetActive(), nullptr);
    EXPECT_EQ(frame().menu_id(), CBundleApp::kIdrAuto2D);
    platform::View* measurementView = frame().MDIGetActive()->GetActiveView();
    ASSERT_NE(measurementView, nullptr);
    CheckShown("image measurement", measurementView);
    for (unsigned id : {CAuto2DView::kIdZoomInButton, CAuto2DView::kIdZoomOutButton,
                        CAuto2DDoc::kIdSaveImageDataButton})
        EXPECT_TRUE(buttons[id]) << id << " is not answered by the image measurement window";
    measurement->SetModifiedFlag(false);
    app_->CloseAllImageDocuments(true);
    platform::testing::RunUntilIdle();

    std::string silent;
    for (auto [id, answered] : buttons)
        if (!answered)
            silent += std::to_string(id) + " ";
    EXPECT_EQ(silent, "") << "tool-bar buttons no window answers";
    std::string stale;
    for (const auto& p : kLensfitPending)
        if (!pendingBound.count(p.id) || pendingBound[p.id])
            stale += std::to_string(p.id) + " ";
    EXPECT_EQ(stale, "") << "pending ids that are bound now or shown nowhere";
    EXPECT_EQ(faults.str(), "");
}

}  // namespace
}  // namespace lensfit
