// Frames: the main frame (menu bar, tool bars, status bar, docking panes and the MDI
// area) and the child frames that hold the documents' views.
#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace platform {

class Document;
class DocTemplate;
class View;

// What a frame needs to make its views: the document they show and the view kind of
// its template.
struct CreateContext {
    Document* document = nullptr;
    DocTemplate* doc_template = nullptr;
    std::function<View*()> make_view;
};

// A child window of the main frame's MDI area holding one view, or several in a
// splitter (OnCreateClient decides).
class MdiChildFrame : public QMdiSubWindow, public MessageWindow {
public:
    MdiChildFrame();
    ~MdiChildFrame() override;

    View* GetActiveView() const { return view_; }
    // Makes `view` the one commands and the document's frame title go to; the view
    // and the one it replaces are told (OnActivateView).
    void SetActiveView(View* view);
    // Makes the frame's client: the default is one view of the context's kind.
    virtual bool OnCreateClient(CreateContext& context);
    // A new view of the context's kind inside `parent`, added to the context's document.
    static View* CreateView(CreateContext& context, QWidget* parent);
    // The frame's views, in the document's order.
    std::vector<View*> GetViews() const;
    Document* GetActiveDocument() const;
    DocTemplate* doc_template() const { return template_; }

    // Shows and activates the frame; `show` is one of the Show* codes below.
    enum Show { kShowNormal, kShowMaximized, kShowMinimized, kHide };
    virtual void ActivateFrame(Show show = kShowNormal);
    // Sets the window text from the document; the default is the document's title.
    virtual void OnUpdateFrameTitle(bool add_to_title);
    // The framework's close: asks the document when this is its last frame.
    virtual void OnClose();
    // Destroys the frame window (its view goes with it).
    void DestroyWindow();

    // Commands go to the view (and from it to its document and template), then here.
    bool OnCmdMsg(unsigned id, CmdUI* ui) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class DocTemplate;
    QPointer<View> view_;
    DocTemplate* template_ = nullptr;
    bool destroying_ = false;
};

// One pane of the status bar: an indicator id and its current text.
struct StatusPane {
    unsigned id;
    QLabel* label;
    std::string indicator;  // the pane's own text (string `id`), shown while enabled
};

// The main window of a program: an MDI frame with command bars built from resources.
class MdiFrame : public QMainWindow, public MessageWindow {
public:
    MdiFrame();
    ~MdiFrame() override;

    // Builds the menu bar from menu `resource_id` and loads its accelerator table and
    // title (string `resource_id`, first "\n" field). False when the menu is missing.
    virtual bool LoadFrame(unsigned resource_id);
    // Replaces the menu bar by menu `resource_id` (empty when the menu does not exist),
    // then OnUpdateFrameMenu.
    void LoadMenuBar(unsigned resource_id);
    unsigned menu_id() const { return menu_id_; }
    // After the menu bar was rebuilt: the default passes every item's text through the
    // installed translation, so a switched menu keeps the language file's texts.
    virtual void OnUpdateFrameMenu();
    QMenuBar* GetMenuBar() const;
    // Appends pop-up `position` of menu resource `menu_id` to the menu bar, its items
    // routed as commands; null when the resource has no pop-up there. The bar keeps it
    // until it is rebuilt or the pop-up's action is removed.
    QMenu* AppendMenuBarPopup(unsigned menu_id, int position);

    // A tool bar from toolbar resource `resource_id`; its title is translated, its
    // buttons take the cells of the bar's bitmap (magenta transparent), or a named icon.
    QToolBar* LoadToolbar(unsigned resource_id);
    // Puts a combo box in place of button `id` on `bar` (`width` pixels, its list
    // `dropdown_width` wide); choosing an entry runs command `id`. Null without the button.
    QComboBox* InsertToolbarCombo(QToolBar* bar, unsigned id, int width, int dropdown_width);
    // The combo box of command `id` on `bar`, or null.
    QComboBox* FindToolbarCombo(QToolBar* bar, unsigned id) const;
    // Gives button `id` on `bar` a drop-down menu: pop-up `position` of menu resource
    // `menu_id`, its items routed as commands. `split`: the button itself still runs
    // its command and an arrow beside it opens the menu; otherwise the button opens it.
    QMenu* SetToolbarDropDown(QToolBar* bar, unsigned id, unsigned menu_id, int position,
                              bool split = true);
    QToolBar* FindToolbar(unsigned resource_id) const;
    // The action of the button `id` on `bar`, or null.
    QAction* FindToolbarControl(QToolBar* bar, unsigned id) const;

    // Accelerators of the frame's own table (id) and, while a child is active, of its
    // template's table, which wins on a shared key.
    void SetAccelerators(const std::vector<Accelerator>& table);
    const std::vector<Accelerator>& accelerators() const { return accelerators_; }

    // Status bar: one pane per id (0 = a plain text pane); pane 0 stretches.
    void SetIndicators(const std::vector<unsigned>& ids);
    void SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;
    int CommandToIndex(unsigned id) const;
    // The text shown in the message pane (pane 0).
    void SetMessageText(const std::string& text);

    // Docking panes, by id.
    QDockWidget* CreateDockPane(unsigned id, const std::string& title, QWidget* content,
                                Qt::DockWidgetArea area, QSize size);
    QDockWidget* FindDockPane(unsigned id) const;
    void AttachPaneAsTab(unsigned id, unsigned onto);
    void ShowPane(unsigned id);
    void ClosePane(unsigned id);
    bool IsPaneClosed(unsigned id) const;

    // The MDI area and its children.
    QMdiArea* mdi_area() const { return mdi_; }
    MdiChildFrame* MDIGetActive() const;
    std::vector<MdiChildFrame*> ChildFrames() const;
    void AddChildFrame(MdiChildFrame* frame);
    // Cascades the children that are neither hidden nor minimised over the MDI area (above
    // the minimised ones' strip), each one title bar down and right of the one before, all
    // of one size, the active one in front. Window > Cascade calls it.
    void MDICascade();
    // Tiles the children that are neither hidden nor minimised over the MDI area, the
    // active one first: `horizontal` stacks them one above the other at full width,
    // otherwise they stand side by side at full height. A strip at the bottom is left
    // to the minimised ones. Window > Tile commands call it.
    virtual void MDITile(bool horizontal);
    // The children an arrangement places (neither hidden nor minimised), in stacking order,
    // and the part of the MDI area left to them above the minimised ones' strip.
    std::vector<MdiChildFrame*> ArrangedFrames(QRect& area) const;
    // Window > Tile Horizontally and Tile Vertically.
    void OnWindowTileHorz();
    void OnWindowTileVert();

    // Title: the frame title, plus " - " and the active document's title.
    void SetFrameTitle(const std::string& title) { title_ = title; }
    const std::string& GetFrameTitle() const { return title_; }
    virtual void OnUpdateFrameTitle(bool add_to_title);

    // Runs the update handlers of every action of `menu` (and of its sub-menus when
    // `recursive`), as happens when the menu opens.
    void UpdateMenu(QMenu* menu, bool recursive = false);
    // Runs the update handlers of every tool button; done when the program goes idle.
    void UpdateToolbars();
    // Runs the update handlers of the status-bar panes (the key indicators show their
    // text while the key is toggled on); done when the program goes idle. A handler's
    // SetText sets the pane's text, Enable(false) blanks it.
    void UpdateStatusPanes();

    // The route: active view, its document, its template, active child frame, this
    // frame, the application.
    bool OnCmdMsg(unsigned id, CmdUI* ui) override;
    // Runs command `id` along the route; false when nobody took it or it is disabled.
    bool ExecuteCommand(unsigned id);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Called on main-frame close: the default asks every document, closes them and quits.
    virtual void OnClose();
    // A child frame became active (or none): the default swaps the accelerators and
    // updates the title.
    virtual void OnChildActivated(MdiChildFrame* child);

private:
    QAction* MakeAction(unsigned id, const std::string& text, QObject* parent);
    void FillMenu(QMenu* menu, const std::vector<MenuItem>& items);
    void RebuildShortcuts();

    QMdiArea* mdi_;
    unsigned menu_id_ = 0;
    std::string title_;
    std::vector<Accelerator> accelerators_;
    std::vector<QAction*> shortcut_actions_;
    std::map<unsigned, QToolBar*> toolbars_;
    std::map<unsigned, QDockWidget*> panes_;
    std::vector<StatusPane> status_panes_;
};

// Sets the status tip and tool tip of an action from string `id` ("prompt\ntip").
void ApplyCommandPrompt(QAction* action, unsigned id);

}  // namespace platform
