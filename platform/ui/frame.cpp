/*
 * Runs the main window of a multi-document program and its child windows on Qt widgets. Menus,
 * tool bars and shortcuts are built from resource tables as actions that carry a command id, and
 * triggering one goes through ExecuteCommand. That asks OnCmdMsg for the command's state and then
 * sends the command itself, passing the active child's view, the child, the main frame and the
 * application until one takes it. The refresh of menus, tool bars and status panes uses the same
 * route with a CmdUI. Activating another child rebuilds the shortcuts and the title, and a closing
 * child decides with its document whether the window alone goes or the document too.
 */
#include "platform/ui/frame.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/document.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"

namespace platform {

namespace {

constexpr const char* kIdProperty = "commandId";

// Keeps the child the program or the user last made active across the main window's
// loss and return of activation. While a dialog or progress window holds the keyboard the
// MDI area takes no activation, and when the main window comes back it brings back the
// child that was last active before, not the one the program activated meanwhile (the
// photograph a batch run left open for the user went behind the project window, and the
// menus went with it).
class ChildActivationKeeper : public QObject {
public:
    // The frame is the parent, so the keeper lives as long as the frame, and eventFilter can
    // compare the watched object with parent().
    ChildActivationKeeper(QWidget* frame, QMdiArea* area) : QObject(frame), area_(area) {
        setObjectName(kName);
        frame->installEventFilter(this);
        // A null window means that the area has lost its active child, for instance to a dialog.
        // It is ignored, or the child to bring back would be forgotten.
        QObject::connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
            if (w)
                wanted_ = w;
        });
    }
    // Records the child without waiting for the area's signal. A child that is in no area is
    // ignored.
    static void Want(QMdiSubWindow* child) {
        if (QMdiArea* area = child->mdiArea())
            // By name and dynamic_cast: the class has no meta-object of its own, so a
            // typed search would take any child for it.
            if (auto* keeper = dynamic_cast<ChildActivationKeeper*>(
                    area->window()->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)))
                keeper->wanted_ = child;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched == parent()) {
            // After the area's own handling of the same activation.
            QTimer::singleShot(0, this, [this, target = wanted_] {
                // The target was copied when the event arrived, so an activation signal in
                // between, which overwrites wanted_, does not change it. By now the child may be
                // deleted (the QPointer is then null), hidden or taken out of the area, and it is
                // then left alone.
                if (target && area_ && target->mdiArea() == area_ && target->isVisible() &&
                    area_->activeSubWindow() != target)
                    area_->setActiveSubWindow(target);
            });
        }
        // The event is only observed; returning true would keep it from the frame.
        return false;
    }

private:
    static constexpr const char* kName = "childActivationKeeper";
    QPointer<QMdiArea> area_;
    QPointer<QMdiSubWindow> wanted_;
};

// An action without the property, such as a separator or a pop-up's own item, reads as 0. The
// update loops therefore treat 0 as no command.
unsigned ActionId(const QAction* a) {
    return a->property(kIdProperty).toUInt();
}

// Without a newline find gives npos and the whole string comes back; "Editor\nSheet" gives
// "Editor".
std::string FirstField(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

// An unknown name gives a null icon, which LoadToolbar takes as a sign to leave the button with
// its text.
QIcon StandardIcon(const std::string& name) {
    static const std::map<std::string, QStyle::StandardPixmap> icons = {
        {"new", QStyle::SP_FileIcon},
        {"open", QStyle::SP_DialogOpenButton},
        {"save", QStyle::SP_DialogSaveButton},
        {"close", QStyle::SP_DialogCloseButton},
        {"help", QStyle::SP_DialogHelpButton},
        {"folder", QStyle::SP_DirIcon},
        {"back", QStyle::SP_ArrowBack},
        {"forward", QStyle::SP_ArrowForward},
        {"up", QStyle::SP_ArrowUp},
        {"down", QStyle::SP_ArrowDown},
        {"refresh", QStyle::SP_BrowserReload},
        {"stop", QStyle::SP_BrowserStop},
        {"info", QStyle::SP_MessageBoxInformation},
        {"computer", QStyle::SP_ComputerIcon},
        {"trash", QStyle::SP_TrashIcon},
        {"apply", QStyle::SP_DialogApplyButton},
    };
    auto it = icons.find(name);
    if (it == icons.end())
        return {};
    return QApplication::style()->standardIcon(it->second);
}

}  // namespace

// The string holds the status text and then the tool tip, parted by a newline: "Opens a
// file\nOpen" gives the tip "Open". Without a newline the tool tip is left to Qt, which derives it
// from the action's text; an empty string changes neither.
void ApplyCommandPrompt(QAction* action, unsigned id) {
    std::string s = LoadTranslatedString(id);
    if (s.empty())
        return;
    size_t nl = s.find('\n');
    action->setStatusTip(ToQt(s.substr(0, nl)));
    if (nl != std::string::npos)
        action->setToolTip(ToQt(s.substr(nl + 1)));
}

// ---- MdiChildFrame ----

MdiChildFrame::MdiChildFrame() : MessageWindow(this) {
    // DestroyWindow ends the frame with deleteLater, so Qt must not delete it on close as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

MdiChildFrame::~MdiChildFrame() = default;

// view_ changes before either view is told, so a view that asks the frame during OnActivateView
// already gets the new one. The old view hears first. A null view only deactivates the old one.
void MdiChildFrame::SetActiveView(View* view) {
    if (view_ == view)
        return;
    View* old = view_;
    view_ = view;
    if (old)
        old->OnActivateView(false, view, old);
    if (view)
        view->OnActivateView(true, view, old);
}

// On false no widget has been set and the active view is unchanged.
bool MdiChildFrame::OnCreateClient(CreateContext& context) {
    View* view = CreateView(context, this);
    if (!view)
        return false;
    setWidget(view);
    SetActiveView(view);
    return true;
}

// Returns nullptr, with the document untouched, when there is no factory or it makes nothing. The
// parent is set before AddView, so the document receives a view that already sits in its window.
View* MdiChildFrame::CreateView(CreateContext& context, QWidget* parent) {
    if (!context.make_view)
        return nullptr;
    View* view = context.make_view();
    if (!view)
        return nullptr;
    if (parent)
        view->setParent(parent);
    if (context.document)
        context.document->AddView(view);
    return view;
}

// findChildren reaches nested widgets too, so the parent frame is checked for each view found.
// With an active document the result follows that document's order and leaves out views of other
// documents: found A, B with document order B, A gives B, A.
std::vector<View*> MdiChildFrame::GetViews() const {
    std::vector<View*> out;
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* v = dynamic_cast<View*>(w))
            if (v->GetParentFrame() == this)
                out.push_back(v);
    if (Document* doc = GetActiveDocument()) {
        std::vector<View*> ordered;
        for (View* v : doc->GetViews())
            if (std::find(out.begin(), out.end(), v) != out.end())
                ordered.push_back(v);
        return ordered;
    }
    return out;
}

Document* MdiChildFrame::GetActiveDocument() const {
    return view_ ? view_->GetDocument() : nullptr;
}

// Hiding returns before the activation at the end; the other modes go on to make this the active
// child.
void MdiChildFrame::ActivateFrame(Show how) {
    switch (how) {
        case kHide:
            hide();
            return;
        case kShowMaximized:
            showMaximized();
            break;
        case kShowMinimized:
            showMinimized();
            break;
        case kShowNormal:
            // Only a minimized window is restored. A maximized one stays maximized, since show()
            // keeps the window state.
            if (isMinimized())
                showNormal();
            else
                show();
            break;
    }
    if (QMdiArea* area = mdiArea()) {
        area->setActiveSubWindow(this);
        ChildActivationKeeper::Want(this);
    }
}

// The flag is not used here. The main window's title contains the active document's title, so it
// is refreshed along with this one.
void MdiChildFrame::OnUpdateFrameTitle(bool) {
    Document* doc = GetActiveDocument();
    setWindowTitle(doc ? ToQt(doc->GetTitle()) : QString());
    if (Application* app = Application::Get())
        if (MdiFrame* main = app->main_window())
            main->OnUpdateFrameTitle(true);
}

// The document may refuse, and then nothing changes. Without a document, or with one that outlives
// its windows, just the window goes. Otherwise it depends on whether another frame shows the same
// document: with two windows open, closing the first leaves the document open, and closing the
// second closes it.
void MdiChildFrame::OnClose() {
    Document* doc = GetActiveDocument();
    if (doc && !doc->CanCloseFrame(this))
        return;
    if (!doc || !doc->auto_delete()) {
        DestroyWindow();
        return;
    }
    for (View* v : doc->GetViews()) {
        MdiChildFrame* other = v->GetParentFrame();
        if (other && other != this) {
            doc->PreCloseFrame(this);
            DestroyWindow();
            return;
        }
    }
    // CanCloseFrame asked already: close the document, which destroys this frame.
    doc->OnCloseDocument();
}

// Removing the last view may close the document, and that may lead back here. The flag turns the
// second call away, so the views are not removed twice.
void MdiChildFrame::DestroyWindow() {
    if (destroying_)
        return;
    destroying_ = true;
    // Every view of the frame leaves its document (the last one may close it).
    std::vector<QPointer<View>> views;
    // The active view is put at the end, so it leaves its document after the others. The list
    // holds QPointers because removing one view may delete another; such entries are null by the
    // time the loop reaches them.
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* v = dynamic_cast<View*>(w))
            if (v != view_)
                views.emplace_back(v);
    if (view_)
        views.emplace_back(view_.data());
    // From here on GetActiveDocument gives nullptr and commands no longer reach the view while it
    // is being taken down.
    view_ = nullptr;
    for (auto& v : views) {
        if (!v)
            continue;
        if (Document* doc = v->GetDocument())
            doc->RemoveView(v);
    }
    hide();
    // Leaving the area at once keeps ChildFrames and MDIGetActive from finding a frame that merely
    // waits for its deletion.
    if (QMdiArea* area = mdiArea())
        area->removeSubWindow(this);
    // The call may come from this window's own closeEvent, so the object must survive until
    // control is back in the event loop.
    deleteLater();
}

// The active view comes before the frame's own handlers, so a command handled by both goes to the
// view.
bool MdiChildFrame::OnCmdMsg(unsigned id, CmdUI* ui) {
    if (view_ && view_->OnCmdMsg(id, ui))
        return true;
    return DispatchOwn(id, ui);
}

// The event is refused whatever follows, because Qt would otherwise hide the window even when the
// document declines to close. OnClose does the hiding and deleting itself.
void MdiChildFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnClose();
}

// ---- MdiFrame ----

MdiFrame::MdiFrame() : MessageWindow(this), mdi_(new QMdiArea(this)) {
    setCentralWidget(mdi_);
    mdi_->setObjectName("mdiArea");
    new ChildActivationKeeper(this, mdi_);
    // The cast gives null when no child is active. OnChildActivated must run then too, so that the
    // last child's shortcuts and title do not remain.
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        OnChildActivated(dynamic_cast<MdiChildFrame*>(w));
    });
    OnCommand(cmd::kWindowCascade, [this] { MDICascade(); });
    OnCommand(cmd::kWindowTileHorz, [this] { OnWindowTileHorz(); });
    OnCommand(cmd::kWindowTileVert, [this] { OnWindowTileVert(); });
    // The key indicators show the keys' real state.
    const std::pair<unsigned, unsigned> keys[] = {{cmd::kIndicatorCaps, VK_CAPITAL},
                                                  {cmd::kIndicatorNum, VK_NUMLOCK},
                                                  {cmd::kIndicatorScrl, VK_SCROLL},
                                                  {cmd::kIndicatorKana, VK_KANA}};
    // Bit 0 of GetKeyState is the toggle state, which is what a lock indicator shows; the high bit
    // would tell only whether the key is held down.
    for (auto [id, vk] : keys)
        OnUpdateCommand(id, [vk = vk](CmdUI& ui) { ui.Enable((GetKeyState(vk) & 1) != 0); });
}

// The pointer is cleared only if it is still this frame, so that destroying a second frame leaves
// the registered one in place.
MdiFrame::~MdiFrame() {
    if (Application* app = Application::Get())
        if (app->main_window() == this)
            app->set_main_window(nullptr);
}

// The one place where menu and tool bar actions get their id, prompts and trigger. The action
// belongs to parent but is not yet inserted anywhere; that is the caller's part.
QAction* MdiFrame::MakeAction(unsigned id, const std::string& text, QObject* parent) {
    auto* a = new QAction(ToQt(text), parent);
    a->setProperty(kIdProperty, id);
    ApplyCommandPrompt(a, id);
    QObject::connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    return a;
}

// A pop-up calls itself for its items, and every level refreshes itself just before it opens, so
// its states are current when the user sees them.
void MdiFrame::FillMenu(QMenu* menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Separator:
                menu->addSeparator();
                break;
            case MenuItem::Command:
                menu->addAction(MakeAction(item.id, item.text, menu));
                break;
            case MenuItem::Popup: {
                QMenu* sub = menu->addMenu(ToQt(item.text));
                QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateMenu(sub); });
                FillMenu(sub, item.items);
                break;
            }
        }
    }
}

// A missing menu is the one resource that makes this fail, and then nothing has changed.
// Accelerators are optional. The first frame loaded becomes the main window; later ones leave it
// as it is.
bool MdiFrame::LoadFrame(unsigned resource_id) {
    Application* app = Application::Get();
    if (!app || !app->resources().FindMenu(resource_id))
        return false;
    LoadMenuBar(resource_id);
    if (auto* table = app->resources().FindAccelerators(resource_id))
        SetAccelerators(*table);
    title_ = FirstField(LoadResourceString(resource_id));
    if (app->main_window() == nullptr)
        app->set_main_window(this);
    OnUpdateFrameTitle(true);
    return true;
}

// The old items go first, so an unknown id leaves an empty bar, with the id still recorded in
// menu_id_. Separators at the top level are left out.
void MdiFrame::LoadMenuBar(unsigned resource_id) {
    QMenuBar* bar = menuBar();
    bar->clear();
    menu_id_ = resource_id;
    Application* app = Application::Get();
    const MenuResource* menu = app ? app->resources().FindMenu(resource_id) : nullptr;
    if (!menu) {
        OnUpdateFrameMenu();
        return;
    }
    for (const MenuItem& item : menu->items) {
        if (item.kind == MenuItem::Popup) {
            QMenu* sub = bar->addMenu(ToQt(item.text));
            QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateMenu(sub); });
            FillMenu(sub, item.items);
        } else if (item.kind == MenuItem::Command) {
            bar->addAction(MakeAction(item.id, item.text, bar));
        }
    }
    OnUpdateFrameMenu();
}

namespace {

// Works on the actions' current texts and goes down into pop-ups. Separators and textless items
// are passed over.
void TranslateActions(QWidget* menu) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        a->setText(ToQt(TranslateUiText(FromQt(a->text()))));
        if (QMenu* sub = a->menu())
            TranslateActions(sub);
    }
}

}  // namespace

void MdiFrame::OnUpdateFrameMenu() {
    TranslateActions(menuBar());
}

// The items get the table's own texts; OnUpdateFrameMenu is what runs the bar through translation.
// Returns nullptr and leaves the bar alone when there is no such pop-up.
QMenu* MdiFrame::AppendMenuBarPopup(unsigned menu_id, int position) {
    const MenuItem* popup = GetSubMenu(menu_id, position);
    if (!popup)
        return nullptr;
    QMenu* sub = menuBar()->addMenu(ToQt(popup->text));
    QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateMenu(sub); });
    FillMenu(sub, popup->items);
    return sub;
}

QMenuBar* MdiFrame::GetMenuBar() const {
    return menuBar();
}

QToolBar* MdiFrame::LoadToolbar(unsigned resource_id) {
    Application* app = Application::Get();
    const ToolbarResource* res = app ? app->resources().FindToolbar(resource_id) : nullptr;
    if (!res)
        return nullptr;
    auto* bar = new QToolBar(ToQt(TranslateUiText(res->title)), this);
    // Qt's saveState and restoreState recognise tool bars and dock panes by object name, so the
    // name is built from the resource id and must stay stable.
    bar->setObjectName(QString("toolbar%1").arg(resource_id));
    QImage strip;
    if (res->bitmap)
        if (const ImageResource* image = app->resources().FindBitmap(res->bitmap))
            strip = DecodeImageResource(*image);
    int image_index = 0;
    for (const ToolbarButton& b : res->buttons) {
        if (b.id == 0) {
            bar->addSeparator();
            continue;
        }
        // The label is the tool tip half of the command's string, or the whole string if it has no
        // newline. If that is empty the id's digits stand in, so the button is never blank.
        std::string tip = LoadTranslatedString(b.id);
        size_t nl = tip.find('\n');
        std::string label = nl == std::string::npos ? tip : tip.substr(nl + 1);
        if (label.empty())
            label = std::to_string(b.id);
        QAction* a = MakeAction(b.id, label, bar);
        QIcon icon;
        if (!strip.isNull())
            if (QImage cell = ToolbarButtonImage(strip, image_index, res->image_width);
                !cell.isNull())
                icon = QIcon(QPixmap::fromImage(cell));
        // The index counts buttons and not separators, because the strip has no cell for a
        // separator: with button, separator, button the cells are 0 and 1. It moves on even when a
        // cell could not be cut, so the later pictures stay aligned.
        ++image_index;
        if (icon.isNull())
            icon = StandardIcon(b.icon);
        if (!icon.isNull())
            a->setIcon(icon);
        bar->addAction(a);
    }
    addToolBar(bar);
    toolbars_[resource_id] = bar;
    return bar;
}

QToolBar* MdiFrame::FindToolbar(unsigned resource_id) const {
    auto it = toolbars_.find(resource_id);
    return it == toolbars_.end() ? nullptr : it->second;
}

// The button with this id is a placeholder. The combo is inserted in front of it and the button
// then removed, which leaves the combo in the same position.
QComboBox* MdiFrame::InsertToolbarCombo(QToolBar* bar, unsigned id, int width, int dropdown_width) {
    QAction* button = FindToolbarControl(bar, id);
    if (!button)
        return nullptr;
    auto* combo = new QComboBox(bar);
    combo->setObjectName(QString("combo%1").arg(id));
    combo->setFixedWidth(width);
    combo->view()->setMinimumWidth(dropdown_width);
    QAction* holder = bar->insertWidget(button, combo);
    // The wrapping action takes over the id, so FindToolbarControl and UpdateToolbars still find
    // the control under it.
    holder->setProperty(kIdProperty, id);
    bar->removeAction(button);
    button->deleteLater();
    // activated comes from a choice by the user and not from setCurrentIndex, so filling or
    // setting the combo in code does not run the command.
    QObject::connect(combo, &QComboBox::activated, this, [this, id] { ExecuteCommand(id); });
    return combo;
}

// Gives nullptr while the id still belongs to an ordinary button, since its widget is a
// QToolButton and the cast fails.
QComboBox* MdiFrame::FindToolbarCombo(QToolBar* bar, unsigned id) const {
    QAction* a = FindToolbarControl(bar, id);
    return a ? qobject_cast<QComboBox*>(bar->widgetForAction(a)) : nullptr;
}

// Works on an ordinary button only; a control replaced by a combo gives nullptr. With split the
// button still runs its command and the arrow opens the menu. Without it a press opens the menu
// and the command is not run.
QMenu* MdiFrame::SetToolbarDropDown(QToolBar* bar, unsigned id, unsigned menu_id, int position,
                                    bool split) {
    QAction* button = FindToolbarControl(bar, id);
    const MenuItem* popup = GetSubMenu(menu_id, position);
    auto* tool = button ? qobject_cast<QToolButton*>(bar->widgetForAction(button)) : nullptr;
    if (!tool || !popup)
        return nullptr;
    auto* menu = new QMenu(tool);
    FillMenu(menu, popup->items);
    // OnUpdateFrameMenu walks just the menu bar, so this menu has to be translated here.
    TranslateActions(menu);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    tool->setMenu(menu);
    tool->setPopupMode(split ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    return menu;
}

// Separators read as id 0, so 0 is no useful id to search for.
QAction* MdiFrame::FindToolbarControl(QToolBar* bar, unsigned id) const {
    if (!bar)
        return nullptr;
    for (QAction* a : bar->actions())
        if (ActionId(a) == id)
            return a;
    return nullptr;
}

void MdiFrame::SetAccelerators(const std::vector<Accelerator>& table) {
    accelerators_ = table;
    RebuildShortcuts();
}

// Depends on the active child, whose document template may bring its own table, so it runs on each
// change of child as well as after SetAccelerators.
void MdiFrame::RebuildShortcuts() {
    for (QAction* a : shortcut_actions_) {
        removeAction(a);
        delete a;
    }
    shortcut_actions_.clear();
    std::vector<Accelerator> merged;
    if (MdiChildFrame* child = MDIGetActive())
        if (DocTemplate* t = child->doc_template())
            if (auto* table = t->accelerators())
                merged = *table;
    // The child's entries come first and the first binding of a key wins: if both tables bind
    // Ctrl+P, the child's command is kept. Two actions with the same keys in one window would be
    // ambiguous to Qt, and neither would trigger.
    merged.insert(merged.end(), accelerators_.begin(), accelerators_.end());
    std::set<QKeySequence> bound;
    for (const Accelerator& acc : merged) {
        QKeySequence keys(ToQt(acc.keys), QKeySequence::PortableText);
        if (keys.isEmpty() || !bound.insert(keys).second)
            continue;
        auto* a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setProperty(kIdProperty, acc.command);
        unsigned id = acc.command;
        QObject::connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        // A shortcut works only while its action belongs to a widget, so it is added to the frame
        // itself. The menu items carry no shortcut of their own.
        addAction(a);
        shortcut_actions_.push_back(a);
    }
}

// Replaces the earlier panes. The first is the message line and takes the free width; the others
// are permanent, so temporary messages do not cover them. An id of 0 gives an empty pane that
// UpdateStatusPanes skips.
void MdiFrame::SetIndicators(const std::vector<unsigned>& ids) {
    for (auto& p : status_panes_)
        delete p.label;
    status_panes_.clear();
    QStatusBar* bar = statusBar();
    for (size_t i = 0; i < ids.size(); ++i) {
        auto* label = new QLabel(bar);
        std::string text = ids[i] != 0 ? FirstField(LoadTranslatedString(ids[i])) : std::string();
        label->setText(ToQt(text));
        if (i > 0) {
            // The pane keeps the width of its own text, shown or not.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(ToQt(text)) + 8);
            label->setAlignment(Qt::AlignCenter);
        }
        if (i == 0)
            bar->addWidget(label, 1);
        else
            bar->addPermanentWidget(label);
        // The text is stored beside the label because switching an indicator off blanks the label,
        // and PaneCmdUI needs the text to bring it back.
        status_panes_.push_back(StatusPane{ids[i], label, text});
    }
}

// An index out of range is ignored. On an indicator pane the text lasts until a handler next calls
// Enable, which writes the label anew.
void MdiFrame::SetPaneText(int index, const std::string& text) {
    if (index >= 0 && size_t(index) < status_panes_.size())
        status_panes_[size_t(index)].label->setText(ToQt(text));
}

std::string MdiFrame::GetPaneText(int index) const {
    if (index < 0 || size_t(index) >= status_panes_.size())
        return {};
    return FromQt(status_panes_[size_t(index)].label->text());
}

// Gives -1 for an unknown id, which SetPaneText and GetPaneText accept as out of range.
int MdiFrame::CommandToIndex(unsigned id) const {
    for (size_t i = 0; i < status_panes_.size(); ++i)
        if (status_panes_[i].id == id)
            return int(i);
    return -1;
}

void MdiFrame::SetMessageText(const std::string& text) {
    SetPaneText(0, text);
}

QDockWidget* MdiFrame::CreateDockPane(unsigned id, const std::string& title, QWidget* content,
                                      Qt::DockWidgetArea area, QSize size) {
    auto* pane = new QDockWidget(ToQt(title), this);
    pane->setObjectName(QString("pane%1").arg(id));
    pane->setWidget(content);
    addDockWidget(area, pane);
    pane->show();
    Qt::Orientation o = (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
                            ? Qt::Horizontal
                            : Qt::Vertical;
    // A pane at the left or right can be given a width, one at the top or bottom a height. A size
    // of 200 by 150 therefore gives 200 wide on the left and 150 high at the bottom.
    resizeDocks({pane}, {o == Qt::Horizontal ? size.width() : size.height()}, o);
    panes_[id] = pane;
    return pane;
}

QDockWidget* MdiFrame::FindDockPane(unsigned id) const {
    auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : it->second;
}

void MdiFrame::AttachPaneAsTab(unsigned id, unsigned onto) {
    QDockWidget* pane = FindDockPane(id);
    QDockWidget* target = FindDockPane(onto);
    if (pane && target)
        tabifyDockWidget(target, pane);
}

// show() alone may leave the pane behind another tab after AttachPaneAsTab; raise() brings its tab
// to the front.
void MdiFrame::ShowPane(unsigned id) {
    if (QDockWidget* pane = FindDockPane(id)) {
        pane->show();
        pane->raise();
    }
}

void MdiFrame::ClosePane(unsigned id) {
    if (QDockWidget* pane = FindDockPane(id))
        pane->hide();
}

// isHidden looks at the pane's own state, so a pane counts as open even while the main window is
// not shown. An unknown id counts as closed.
bool MdiFrame::IsPaneClosed(unsigned id) const {
    QDockWidget* pane = FindDockPane(id);
    return !pane || pane->isHidden();
}

// currentSubWindow still names the child while another program is active, when activeSubWindow may
// give null, so commands and the title keep their target.
MdiChildFrame* MdiFrame::MDIGetActive() const {
    return dynamic_cast<MdiChildFrame*>(mdi_->currentSubWindow());
}

// Ordered from the bottom of the stack to the top. MDICascade and MDITile rely on this order.
std::vector<MdiChildFrame*> MdiFrame::ChildFrames() const {
    std::vector<MdiChildFrame*> out;
    for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::StackingOrder))
        if (auto* f = dynamic_cast<MdiChildFrame*>(w))
            out.push_back(f);
    return out;
}

void MdiFrame::AddChildFrame(MdiChildFrame* frame) {
    mdi_->addSubWindow(frame);
}

void MdiFrame::MDICascade() {
    // Not the area's own cascade: that gives each window its size hint, and a view with no
    // hint of its own came out as a bare title bar. Here every window keeps one size that
    // leaves room for the steps, the active one last and in front.
    QRect area;
    const std::vector<MdiChildFrame*> frames = ArrangedFrames(area);
    if (frames.empty())
        return;
    MdiChildFrame* active = MDIGetActive();
    // A maximized child must return to normal first, or it would not take the geometry set below.
    // This also comes before the title bar is measured.
    for (MdiChildFrame* f : frames)
        if (f->isMaximized())
            f->showNormal();
    // One step is a title bar: the offset of a window's contents below its top edge.
    int step = 0;
    if (QWidget* inside = frames.front()->QMdiSubWindow::widget())
        step = inside->geometry().top();
    step = std::max(step, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    step = std::max(step, 8);
    // The windows step on while they keep at least half the area; more start again at
    // its corner.
    const int n = int(frames.size());
    // For an area of 800 by 600 and a step of 30, three windows give min(3, 14, 11) = 3 steps, a
    // size of 740 by 540 and corners at 0, 30 and 60. Twenty windows give 11 steps and a size of
    // 500 by 300, and the twelfth starts at the corner again. The outer max keeps the divisor in i
    // % steps above zero.
    const int steps =
        std::max(1, std::min({n, 1 + area.width() / 2 / step, 1 + area.height() / 2 / step}));
    const QSize size(std::max(area.width() - (steps - 1) * step, 1),
                     std::max(area.height() - (steps - 1) * step, 1));
    for (int i = 0; i < n; ++i) {
        MdiChildFrame* f = frames[size_t(i)];
        const int at = i % steps;
        f->setGeometry(QRect(area.topLeft() + QPoint(at * step, at * step), size));
        f->raise();
    }
    // The loop raised the frames one by one, so the active child is put in front again. A
    // minimized or hidden one took no part in the arrangement and is left as it is.
    if (active && !active->isMinimized() && !active->isHidden()) {
        active->raise();
        mdi_->setActiveSubWindow(active);
    }
}

void MdiFrame::OnWindowTileHorz() {
    MDITile(true);
}

void MdiFrame::OnWindowTileVert() {
    MDITile(false);
}

// Hidden children are left out, and minimized ones keep their place. If there are minimized ones,
// a single strip as high as one of them is kept free at the bottom: a viewport 600 high with a
// height of 30 leaves 570.
std::vector<MdiChildFrame*> MdiFrame::ArrangedFrames(QRect& area) const {
    std::vector<MdiChildFrame*> frames;
    const MdiChildFrame* minimized = nullptr;
    for (MdiChildFrame* f : ChildFrames()) {
        if (f->isHidden())
            continue;
        if (f->isMinimized())
            minimized = f;
        else
            frames.push_back(f);
    }
    area = mdi_->viewport()->rect();
    if (minimized)
        area.setBottom(area.bottom() - minimized->height());
    return frames;
}

// Horizontal means full-width strips one above the other; otherwise the strips stand side by side
// at full height.
void MdiFrame::MDITile(bool horizontal) {
    QRect area;
    std::vector<MdiChildFrame*> frames = ArrangedFrames(area);
    // The stacking order lists the active child last; it goes first.
    std::reverse(frames.begin(), frames.end());
    if (frames.empty())
        return;
    const int n = int(frames.size());
    for (int i = 0; i < n; ++i) {
        MdiChildFrame* f = frames[size_t(i)];
        if (f->isMaximized())
            f->showNormal();
        if (horizontal) {
            // Both edges are computed from the whole height, so rounding leaves no gap: a height
            // of 100 for three windows gives edges 0, 33, 66 and 100, and the last strip gets the
            // spare pixel.
            int top = area.top() + area.height() * i / n;
            int bottom = area.top() + area.height() * (i + 1) / n;
            f->setGeometry(area.left(), top, area.width(), bottom - top);
        } else {
            int left = area.left() + area.width() * i / n;
            int right = area.left() + area.width() * (i + 1) / n;
            f->setGeometry(left, area.top(), right - left, area.height());
        }
    }
}

// With title_ "Editor" and a document "plan" the result is "Editor - plan". Without a child,
// document or document title just title_ remains.
void MdiFrame::OnUpdateFrameTitle(bool add_to_title) {
    std::string title = title_;
    if (add_to_title)
        if (MdiChildFrame* child = MDIGetActive())
            if (Document* doc = child->GetActiveDocument())
                if (!doc->GetTitle().empty())
                    title += " - " + doc->GetTitle();
    setWindowTitle(ToQt(title));
}

// Sends each item's command through OnCmdMsg with a CmdUI for the handler to set. A command that
// nobody takes is disabled.
void MdiFrame::UpdateMenu(QMenu* menu, bool recursive) {
    Application* app = Application::Get();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            // A pop-up item asks the handler of its first command, with the pop-up.
            for (QAction* first : sub->actions()) {
                // Nested pop-ups and items without an id cannot stand for the pop-up, so the
                // search goes on to the first real command. The CmdUI acts on the pop-up's own
                // item, and no further command is asked.
                if (first->isSeparator() || first->menu() || ActionId(first) == 0)
                    continue;
                CmdUI ui(ActionId(first), a);
                ui.set_sub_menu(sub);
                OnCmdMsg(ui.id(), &ui);
                break;
            }
            if (recursive)
                UpdateMenu(sub, true);
            continue;
        }
        unsigned id = ActionId(a);
        if (id == 0)
            continue;
        if (id == cmd::kFileMru1 && app) {
            // The recent-file entries replace the placeholder item and follow it.
            for (QAction* old : menu->actions()) {
                unsigned oid = ActionId(old);
                if (oid > cmd::kFileMru1 && oid <= cmd::kFileMruLast) {
                    // The outer loop runs over a copy of the action list that still holds these
                    // entries and will reach them later. They leave the menu at once but must stay
                    // alive until the event loop runs, so deleteLater is used and not delete.
                    menu->removeAction(old);
                    old->deleteLater();
                }
            }
            const auto& files = app->recent_files();
            if (files.empty()) {
                a->setText(ToQt(LoadString(ids::kRecentFile, kFrameworkTexts)));
                a->setEnabled(false);
                continue;
            }
            // Taken after the old entries are gone, so before is the item that follows the list,
            // or null for the end of the menu. Inserting each entry before that same item keeps
            // the files in order.
            QList<QAction*> all = menu->actions();
            QAction* before = nullptr;
            int at = int(all.indexOf(a));
            if (at + 1 < all.size())
                before = all[at + 1];
            for (size_t i = 0; i < files.size(); ++i) {
                // The first file reuses the placeholder and later ones get new actions: a.txt and
                // b.txt become "&1 a.txt" and "&2 b.txt", the second with the id kFileMru1 + 1.
                std::string label = "&" + std::to_string(i + 1) + " " + files[i];
                if (i == 0) {
                    a->setText(ToQt(label));
                    a->setEnabled(true);
                    continue;
                }
                QAction* e = MakeAction(cmd::kFileMru1 + unsigned(i), label, menu);
                menu->insertAction(before, e);
            }
            continue;
        }
        CmdUI ui(id, a);
        if (!OnCmdMsg(id, &ui))
            a->setEnabled(false);
    }
}

// Same rule as for menu items: a command without a taker is disabled. Combos are included, as
// their wrapping actions carry the id.
void MdiFrame::UpdateToolbars() {
    for (auto& [res, bar] : toolbars_) {
        (void)res;
        for (QAction* a : bar->actions()) {
            unsigned id = ActionId(a);
            if (id == 0)
                continue;
            CmdUI ui(id, a);
            if (!OnCmdMsg(id, &ui))
                a->setEnabled(false);
        }
    }
}

namespace {

// The update state of a status-bar pane.
class PaneCmdUI : public CmdUI {
public:
    PaneCmdUI(StatusPane& pane) : CmdUI(pane.id), pane_(pane) {}
    // Off blanks the label but the pane keeps its minimum width, so its neighbours do not move. On
    // shows the text a handler set before, if any, and otherwise the pane's indicator text.
    void Enable(bool on) override {
        CmdUI::Enable(on);
        pane_.label->setText(on ? ToQt(text_set() ? text() : pane_.indicator) : QString());
    }
    void SetText(const std::string& t) override {
        CmdUI::SetText(t);
        pane_.label->setText(ToQt(t));
    }
    void SetCheck(int check) override { CmdUI::SetCheck(check); }

private:
    StatusPane& pane_;
};

}  // namespace

// Starts at 1 because pane 0 is the message line. The result is not used, so a pane whose id has
// no handler keeps its text.
void MdiFrame::UpdateStatusPanes() {
    for (size_t i = 1; i < status_panes_.size(); ++i) {
        StatusPane& pane = status_panes_[i];
        if (pane.id == 0)
            continue;
        PaneCmdUI ui(pane);
        OnCmdMsg(pane.id, &ui);
    }
}

// The order decides who wins: a handler in the active child hides one for the same id in the
// frame, and that one hides the application's. A null ui means run the command, otherwise report
// its state.
bool MdiFrame::OnCmdMsg(unsigned id, CmdUI* ui) {
    if (MdiChildFrame* child = MDIGetActive())
        if (child->OnCmdMsg(id, ui))
            return true;
    if (DispatchOwn(id, ui))
        return true;
    Application* app = Application::Get();
    return app && app->OnCmdMsg(id, ui);
}

// The state is asked anew at each call because shortcut actions are in no menu or tool bar and so
// are not disabled by the updates. A command that is unknown or disabled at this moment is not
// run, and the result is false.
bool MdiFrame::ExecuteCommand(unsigned id) {
    CmdUI state(id);
    if (!OnCmdMsg(id, &state) || !state.enabled())
        return false;
    return OnCmdMsg(id, nullptr);
}

// Ignored for the same reason as in the child frame: if saving is cancelled, the window must stay.
void MdiFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnClose();
}

// Saving comes first, so a refusal leaves the documents open and the program running. The
// documents are closed while the frame still exists, since their child windows live in its area.
void MdiFrame::OnClose() {
    Application* app = Application::Get();
    if (app) {
        if (!app->doc_manager().SaveAllModified())
            return;
        app->doc_manager().CloseAllDocuments();
    }
    hide();
    deleteLater();
    QCoreApplication::quit();
}

// The shortcuts depend on the active child's template and the title on its document, so both are
// renewed, also when no child is left.
void MdiFrame::OnChildActivated(MdiChildFrame*) {
    RebuildShortcuts();
    OnUpdateFrameTitle(true);
}

}  // namespace platform
