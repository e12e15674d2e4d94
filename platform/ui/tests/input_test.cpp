// The input layer, splitters, menus and status panes, driven as a user would.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <map>

#include "platform/ui/framework_strings.h"
#include "platform/ui/input.h"
#include "platform/ui/splitter.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/test_app.h"

namespace platform::testing {
namespace {

constexpr const char* kMoreResources = R"(
STRINGTABLE
  59137 "CAP"
  59138 "NUM"
END
MENU 129
  POPUP "&View"
    ITEM 40001 "&Louder"
  END
END
MENU 269
  POPUP "Image"
    ITEM 40001 "&Louder"
    ITEM 40002 "&Shared"
  END
END
CURSOR 319 HOTSPOT 1 2
  "4 4 2 1"
  ". c None"
  "# c #000000"
  "#..."
  ".#.."
  "..#."
  "...#"
END
)";

class InputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app = std::make_unique<TestApp>();
        app->LoadResources(kMoreResources, "more");
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        InstallTranslator({});
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }
    TextDoc* NewDoc() {
        return static_cast<TextDoc*>(app->doc_manager().templates().front()->OpenDocumentFile(""));
    }
    std::unique_ptr<TestApp> app;
};

// Records what reaches it, with points turned into logical units (0.1 mm, y up).
class InputView : public ScrollView {
public:
    InputView() { SetScrollSizes(MM_LOMETRIC, Size{2000, 2000}); }
    Point Logical(Point p) {
        ClientDC dc(this);
        OnPrepareDC(dc, nullptr);
        return dc.DPtoLP(p);
    }
    void OnLButtonDown(unsigned flags, Point p) override { Log("down", flags, p); }
    void OnLButtonUp(unsigned flags, Point p) override { Log("up", flags, p); }
    void OnLButtonDblClk(unsigned flags, Point p) override { Log("dbl", flags, p); }
    void OnRButtonDown(unsigned flags, Point p) override { Log("rdown", flags, p); }
    void OnMouseMove(unsigned flags, Point p) override {
        if (flags & MK_LBUTTON)
            Log("drag", flags, p);
    }
    void OnKeyDown(unsigned key, unsigned, unsigned) override { keys.push_back(key); }
    void OnChar(unsigned ch, unsigned, unsigned) override { chars += char(ch); }
    bool OnSetCursor(unsigned) override {
        if (!zoom_cursor)
            return false;
        SetCursor(LoadCursor(319));
        return true;
    }
    void OnContextMenu(Point screen) override {
        if (!menu_owner)
            return;
        if (const MenuItem* popup = GetSubMenu(269, 0))
            chosen = TrackPopupMenu(*popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, screen, menu_owner);
    }

    struct Event {
        std::string what;
        unsigned flags;
        Point logical;
        bool operator==(const Event&) const = default;
    };
    void Log(const std::string& what, unsigned flags, Point p) {
        events.push_back({what, flags, Logical(p)});
    }
    std::vector<Event> events;
    std::vector<unsigned> keys;
    std::string chars;
    bool zoom_cursor = false;
    MessageWindow* menu_owner = nullptr;
    unsigned chosen = 0;
};

TEST_F(InputTest, MouseAndKeysArriveWithFlagsAndLogicalCoordinates) {
    InputView view;
    view.resize(200, 200);
    view.show();
    view.ScrollToPosition(Point{0, -254});  // 96 device pixels down
    QTest::mousePress(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(96, 48));
    QTest::mouseMove(&view, QPoint(192, 48));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(192, 48));
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    using E = InputView::Event;
    const std::vector<E> want = {
        {"down", MK_LBUTTON | MK_SHIFT, {254, -381}},
        {"drag", MK_LBUTTON, {508, -381}},
        {"up", MK_SHIFT, {508, -381}},
        {"rdown", MK_RBUTTON, {26, -280}},
    };
    EXPECT_EQ(view.events, want);
    view.events.clear();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(0, 0), view.mapToGlobal(QPointF(0, 0)),
                    Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&view, &dbl);
    EXPECT_EQ(view.events, (std::vector<E>{{"dbl", MK_LBUTTON | MK_CONTROL, {0, -254}}}));

    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(&view, Qt::Key_F2);
    EXPECT_EQ(view.keys,
              (std::vector<unsigned>{VK_DELETE, 'A', VK_ESCAPE, VK_NUMPAD0 + 5, VK_F1 + 1}));
    EXPECT_EQ(view.chars,
              "a\x1b"
              "5");

    view.SetCapture();
    EXPECT_TRUE(view.HasCapture());
    View::ReleaseCapture();
    EXPECT_FALSE(view.HasCapture());
}

TEST_F(InputTest, CursorsFromResourcesAndTheWaitCursor) {
    InputView view;
    view.resize(100, 100);
    view.show();
    const Cursor zoom = LoadCursor(319);
    EXPECT_EQ(zoom.resource_id(), 319u);
    EXPECT_EQ(zoom.qt().hotSpot(), QPoint(1, 2));
    EXPECT_EQ(LoadCursor(9999), ArrowCursor());
    view.zoom_cursor = true;
    QTest::mouseMove(&view, QPoint(20, 20));
    EXPECT_EQ(GetCursor(), zoom);
    view.zoom_cursor = false;
    view.SetClassCursor(CrossCursor());
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 30), view.mapToGlobal(QPointF(30, 30)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(GetCursor(), CrossCursor());
    {
        WaitCursor wait;
        EXPECT_EQ(GetCursor(), WaitCursorShape());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_FALSE(IsWaitCursorShown());
    EXPECT_EQ(GetCursor(), CrossCursor());
}

TEST_F(InputTest, ContextMenuFromResourcesRoutesItsCommand) {
    TextDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    auto* text_view = static_cast<TextView*>(doc->GetViews().front());
    InputView view;
    view.menu_owner = app->frame;
    view.resize(100, 100);
    view.show();
    bool louder_enabled = true;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        louder_enabled = menu->actions()[0]->isEnabled();  // the empty document disables it
        menu->setActiveAction(menu->actions()[1]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(louder_enabled);
    EXPECT_EQ(view.chosen, 40002u);
    RunUntilIdle();
    // The active view takes the command first, as from the main menu.
    EXPECT_EQ(text_view->shared_hits, 1);
}

TEST_F(InputTest, CommandsSentAsMessagesObeyTheirUpdateHandlers) {
    TextDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->text = "abc";
    doc->locked = true;
    EXPECT_EQ(app->frame->SendMessage(msg::kCommand, 40001), 0);
    PostCommand(*app->frame, 40001);
    RunUntilIdle();
    EXPECT_EQ(doc->text, "abc");
    doc->locked = false;
    EXPECT_EQ(app->frame->SendMessage(msg::kCommand, 40001), 1);
    EXPECT_EQ(doc->text, "ABC");
}

TEST_F(InputTest, MenusKeepTheirTranslationThroughMenuSwitches) {
    // Every text becomes "[ja] " + text; a text translated twice or not at all shows.
    InstallTranslator([](const std::string& t) { return "[ja] " + t; });
    std::vector<std::string> untranslated;
    std::function<void(QWidget*)> check = [&](QWidget* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const std::string text = a->text().toStdString();
            if (text.rfind("[ja] ", 0) != 0 || text.rfind("[ja] [ja]", 0) == 0)
                untranslated.push_back(text);
            if (a->menu())
                check(a->menu());
        }
    };
    app->frame->LoadMenuBar(129);
    check(app->frame->GetMenuBar());
    app->frame->LoadMenuBar(128);
    check(app->frame->GetMenuBar());
    EXPECT_EQ(app->frame->GetMenuBar()->actions().size(), 2);
    for (const std::string& t : untranslated)
        ADD_FAILURE() << "untranslated: " << t;
}

TEST_F(InputTest, PopupItemsAskTheirFirstCommandsHandler) {
    // A pop-up item takes the state its first command's handler gives: "&Edit" starts
    // with 40001, which an empty document disables.
    TextDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    QMenu* edit = app->frame->GetMenuBar()->actions()[1]->menu();
    QMenu holder;
    QAction* popup = holder.addMenu(edit);
    app->frame->UpdateMenu(&holder);
    EXPECT_FALSE(popup->isEnabled());
    doc->text = "x";
    app->frame->UpdateMenu(&holder);
    EXPECT_TRUE(popup->isEnabled());
}

TEST_F(InputTest, KeyStatePanesFollowTheKeys) {
    app->frame->SetIndicators({0, cmd::kIndicatorCaps, cmd::kIndicatorNum});
    SetKeyState(VK_CAPITAL, false, false);
    SetKeyState(VK_NUMLOCK, false, true);
    app->frame->UpdateStatusPanes();
    EXPECT_EQ(app->frame->GetPaneText(1), "");
    EXPECT_EQ(app->frame->GetPaneText(2), "NUM");
    InputView view;
    view.show();
    QTest::keyClick(&view, Qt::Key_CapsLock);
    app->frame->UpdateStatusPanes();
    EXPECT_EQ(app->frame->GetPaneText(1), "CAP");
    QTest::keyClick(&view, Qt::Key_CapsLock);
    QTest::keyClick(&view, Qt::Key_NumLock);
    app->frame->UpdateStatusPanes();
    EXPECT_EQ(app->frame->GetPaneText(1), "");
    EXPECT_EQ(app->frame->GetPaneText(2), "");
}

TEST_F(InputTest, AnApplicationFilterSwallowsTheFirstClick) {
    InputView view;
    view.resize(50, 50);
    view.show();
    int swallowed = 0;
    int id = 0;
    id = app->AddMessageFilter([&](QObject*, QEvent* e) {
        if (e->type() != QEvent::MouseButtonPress)
            return false;
        ++swallowed;
        app->RemoveMessageFilter(id);
        return true;
    });
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(swallowed, 1);
    ASSERT_EQ(view.events.size(), 3u);  // up, down, up
    EXPECT_EQ(view.events[1].what, "down");
}

TEST_F(InputTest, WindowGeometryInScreenCoordinates) {
    QWidget top;
    top.resize(200, 100);
    top.show();
    QWidget child(&top);
    child.setGeometry(20, 30, 50, 40);
    MoveWindow(&top, Rect{100, 120, 400, 320});
    const Rect r = GetWindowRect(&top);
    EXPECT_EQ(r, (Rect{100, 120, 400, 320}));
    const Point origin = ClientToScreen(&child, Point{0, 0});
    EXPECT_EQ(ScreenToClient(&child, origin), (Point{0, 0}));
    const Rect c = GetWindowRect(&child);
    EXPECT_EQ(Point{c.left}, Point{origin.x});
    EXPECT_EQ(c.Width(), 50);
    MoveWindow(&child, Rect{origin.x + 5, origin.y + 6, origin.x + 25, origin.y + 26});
    EXPECT_EQ(child.geometry(), QRect(25, 36, 20, 20));
}

// A frame whose client is a dynamic splitter of at most 2 x 2 views.
class SplitFrame : public MdiChildFrame {
public:
    bool OnCreateClient(CreateContext& context) override {
        splitter = new SplitterWnd;
        if (!splitter->Create(this, 2, 2, Size{10, 10}, context))
            return false;
        setWidget(splitter);
        SetActiveView(splitter->GetView(0, 0));
        return true;
    }
    SplitterWnd* splitter = nullptr;
};

TEST_F(InputTest, SplitterShowsTwoViewsOfOneDocumentThatBothUpdate) {
    app->AddDocTemplate(std::make_unique<DocTemplate>(
        201, [] { return std::make_unique<TextDoc>(); }, [] { return new SplitFrame; },
        [] { return new TextView; }));
    DocTemplate* tmpl = app->doc_manager().templates().back().get();
    auto* doc = static_cast<TextDoc*>(tmpl->OpenDocumentFile(""));
    ASSERT_NE(doc, nullptr);
    auto* frame = static_cast<SplitFrame*>(doc->GetViews().front()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    frame->resize(400, 300);
    frame->splitter->resize(300, 200);
    ASSERT_TRUE(frame->splitter->SplitColumn(120));
    EXPECT_FALSE(frame->splitter->SplitColumn(50));  // at its maximum of columns
    ASSERT_EQ(doc->GetViews().size(), 2u);
    auto* left = static_cast<TextView*>(frame->splitter->GetView(0, 0));
    auto* right = static_cast<TextView*>(frame->splitter->GetView(0, 1));
    EXPECT_EQ(frame->GetViews(), (std::vector<View*>{left, right}));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 120, 200));
    EXPECT_EQ(right->geometry(), QRect(120 + SplitterWnd::kBarWidth, 0, 300 - 126, 200));
    doc->text = "hi";
    doc->UpdateAllViews(nullptr, 7);
    EXPECT_EQ(left->last_hint, 7);
    EXPECT_EQ(right->last_hint, 7);
    const int draws = right->draws;
    right->UpdateWindow();
    EXPECT_GT(right->draws, draws);
    // Commands go to the active pane.
    frame->SetActiveView(right);
    app->frame->ExecuteCommand(40002);
    EXPECT_EQ(right->shared_hits, 1);
    EXPECT_EQ(left->shared_hits, 0);
    // The bar dragged below the minimum removes the right pane; the document stays.
    frame->splitter->TrackColumnBar(0, 295);
    RunUntilIdle();
    EXPECT_EQ(frame->splitter->GetColumnCount(), 1);
    ASSERT_EQ(doc->GetViews().size(), 1u);
    EXPECT_EQ(frame->GetActiveView(), left);
    EXPECT_TRUE(tmpl->HasDocument(doc));
}

TEST_F(InputTest, StaticSplitterHoldsTheViewsTheFrameMakes) {
    TextDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    SplitterWnd splitter;
    ASSERT_TRUE(splitter.CreateStatic(nullptr, 1, 2));
    CreateContext context{doc, nullptr, [] { return new TextView; }};
    View* a = splitter.CreateView(0, 0, context, Size{80, 0});
    View* b = splitter.CreateView(0, 1, context, Size{0, 0});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(splitter.CreateView(0, 1, context, Size{}), nullptr);  // taken
    splitter.resize(200, 100);
    splitter.RecalcLayout();
    EXPECT_EQ(a->geometry(), QRect(0, 0, 80, 100));
    EXPECT_EQ(b->geometry().left(), 86);
    EXPECT_EQ(doc->GetViews().size(), 3u);
    EXPECT_FALSE(splitter.SplitRow(40));  // static: no splitting
    splitter.TrackColumnBar(0, 2);        // static panes only shrink
    EXPECT_EQ(splitter.GetColumnCount(), 2);
    EXPECT_EQ(splitter.IdFromRowCol(0, 1), 0xE901u);
}

}  // namespace
}  // namespace platform::testing
