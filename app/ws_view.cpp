/*
 * Shows the project document as a tree and turns clicks, keys and menu commands on it into changes
 * of that document. The tree is a throwaway picture of the project's XML: most changes go to the
 * document first, and RebuildTree then deletes the items and makes them anew. Commands on a model
 * go through IsModelSelected, which sets the caret node and item that the following code reads.
 * m_nRebuilding and m_nLabelEditing keep handlers from acting during a rebuild or a label edit.
 * The active model's path is kept apart from the items, so that its bold mark can be put back
 * after a rebuild.
 */
#include "app/ws_view.h"

#include <QAbstractItemDelegate>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/ws_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"
#include "workspace/paths.h"
#include "workspace/project/project_tree.h"

using platform::XmlNode;
using namespace project_text;

namespace {

constexpr unsigned kNewProjectCmd = 33600, kOpenProjectCmd = 33601;
constexpr unsigned kModelMenu = 473;  // the view's pop-up menu

std::string Translated(unsigned id) {
    return platform::LoadTranslatedString(id);
}

}  // namespace

CWSView::CWSView(QWidget* parent) : CXMLTreeView(parent) {
    m_imageList.Create(457, 16, 0, 0xFF00FF);
    // With no edit triggers, a label is edited only when OnRenameModel calls editItem, after its
    // checks.
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, tree_,
                     [this](QTreeWidgetItem* item, int) { OnDoubleClick(item); });
    QObject::connect(tree_->itemDelegate(), &QAbstractItemDelegate::closeEditor, tree_,
                     [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                         // An edit dropped with Escape arrives as RevertModelCache and leaves the
                         // label empty, which OnEndLabelEdit takes as "no rename". The text is
                         // read now and captured by value, since the item may be gone when the
                         // timer fires.
                         std::string label;
                         if (m_editItem && hint != QAbstractItemDelegate::RevertModelCache)
                             label = platform::FromQt(m_editItem->text(0));
                         // The tree is rebuilt once the editor is gone.
                         QTimer::singleShot(0, tree_, [this, label] { OnEndLabelEdit(label); });
                     });
    // Lets eventFilter see the tree's keys before the tree does.
    tree_->installEventFilter(this);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tree_, &QWidget::customContextMenuRequested, tree_,
                     [this](const QPoint& pos) { OnRightButtonDown(pos); });
    // The view's own commands: its pop-up menu routes here.
    auto modelOpen = [](platform::CmdUI& ui) {
        CMensuraApp* app = GetMensuraApp();
        ui.Enable(app && app->CountModelDocuments() > 0);
    };
    OnCommand(ws_cmd::kOpenModel, [this] { OnOpenModel(); });
    OnCommand(ws_cmd::kCloseModel, [] { PostToMain(platform::cmd::kFileClose); });
    OnCommand(ws_cmd::kSaveModel, [] { PostToMain(platform::cmd::kFileSave); });
    OnCommand(ws_cmd::kCopyModel, [this] { OnCopyModel(); });
    OnCommand(ws_cmd::kDeleteModel, [this] { OnDeleteModel(); });
    OnCommand(ws_cmd::kRenameModel, [this] { OnRenameModel(); });
    OnCommand(ws_cmd::kInstrumentFile, [this] { OnInstrumentFile(); });
    OnUpdateCommand(ws_cmd::kCloseModel, modelOpen);
    OnUpdateCommand(ws_cmd::kSaveModel, modelOpen);
    // The check runs at each update, so these commands follow the current selection.
    for (unsigned id :
         {ws_cmd::kOpenModel, ws_cmd::kCopyModel, ws_cmd::kDeleteModel, ws_cmd::kRenameModel})
        OnUpdateCommand(id, [this](platform::CmdUI& ui) { ui.Enable(IsModelSelected()); });
    RebuildTree(0, 0);
}

QIcon CWSView::ImageIcon(int image) const {
    return QIcon(QPixmap::fromImage(m_imageList.GetImage(image)));
}

CWSDoc* CWSView::GetProjectDocument() const {
    return m_pDoc;
}

void CWSView::AttachDocument(CWSDoc* doc) {
    // Attaching the same document again must not register the view twice or throw away the tree's
    // expansion.
    if (doc == m_pDoc)
        return;
    if (m_pDoc)
        m_pDoc->RemoveView(this);
    m_pDoc = doc;
    if (doc)
        doc->AddView(this);
    RebuildTree(0, 0);
}

void CWSView::DetachDocument() {
    if (m_pDoc)
        m_pDoc->RemoveView(this);
    m_pDoc = nullptr;
    RebuildTree(0, 0);
}

// Shows one of three trees: the project's items when its XML is held, a single "Project" line for
// a document without it, or the two lines for making and opening a project when there is no
// document.
void CWSView::RebuildTree(int hint1, int hint2) {
    // Signals raised while items are deleted and added could lead back here; the flag ends such a
    // nested call.
    if (m_nRebuilding)
        return;
    m_nRebuilding = 1;
    // The item is about to be deleted. An OnEndLabelEdit still waiting on its timer then finds
    // null and leaves without a rename.
    m_editItem = nullptr;
    DeleteItemTree(nullptr);
    if (m_pDoc && m_pDoc->m_xml.IsHeld()) {
        FillTree(hint1, hint2);
    } else if (m_pDoc) {
        auto* item = new QTreeWidgetItem(QStringList(QStringLiteral("Project")));
        SetItemImage(item, tree_image::kStation);
        item->setIcon(0, ImageIcon(tree_image::kStation));
        tree_->addTopLevelItem(item);
    } else {
        // The order matters: OnDoubleClick takes the first line for a new project and the other
        // one for opening.
        for (unsigned id : {kIdsNewProject, kIdsOpenProject}) {
            auto* item = new QTreeWidgetItem(QStringList(platform::ToQt(Translated(id))));
            SetItemImage(item, tree_image::kStation);
            item->setIcon(0, ImageIcon(tree_image::kStation));
            tree_->addTopLevelItem(item);
        }
        tree_->setCurrentItem(tree_->topLevelItem(0));
    }
    if (QTreeWidgetItem* first = tree_->topLevelItem(0))
        for (int i = 0; i < first->childCount(); ++i)
            ExpandBranch(first->child(i));
    m_nRebuilding = 0;
    // The new items have lost the bold font, so the mark is set again from the remembered path.
    if (!m_strActivePath.empty())
        MarkActiveModel(m_strActivePath, 1);
}

// Each spec names its parent by its index among the specs before it, so a parent must come before
// its children; a negative index makes a top-level item.
void CWSView::FillTree(int hint1, int hint2) {
    std::vector<QTreeWidgetItem*> made;
    for (const ProjectTreeItem& spec : BuildProjectTreeItems(*m_pDoc, hint1, hint2)) {
        QTreeWidgetItem* parent = spec.parent >= 0 ? made[size_t(spec.parent)] : nullptr;
        QTreeWidgetItem* item =
            InsertNodeItem(spec.node, parent, spec.image, spec.image, spec.select, &spec.text);
        item->setIcon(0, ImageIcon(spec.image));
        // Bit 32 of the stored state means expanded, the counterpart of StoreItemState: "32" opens
        // the item, "0" or no state leaves it closed.
        item->setExpanded(spec.state && (*spec.state & 32));
        made.push_back(item);
    }
}

// Stores the root and its direct children only; the expansion of deeper items is not written.
void CWSView::StoreItemStates() {
    if (!m_pDoc || !m_pDoc->m_xml.IsHeld())
        return;
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!root)
        return;
    StoreItemState(root);
    for (int i = 0; i < root->childCount(); ++i)
        StoreItemState(root->child(i));
}

void CWSView::StoreItemState(QTreeWidgetItem* item) {
    XmlNode node = GetItemNode(item);
    // Items may stand for nodes that are not elements; these cannot carry an attribute and are
    // passed over.
    if (node && node.type() == platform::XmlNodeType::Element)
        m_pDoc->m_xml.SetAttribute(node, "ItemState", item->isExpanded() ? "32" : "0");
}

// On true, m_caretNode and m_caretItem describe the selected model, and callers read them right
// after. Folder items are turned down by their image even when their node is a "Model" element.
bool CWSView::IsModelSelected() {
    if (!SelectCaretNode())
        return false;
    return m_caretNode.type() == platform::XmlNodeType::Element && m_caretNode.name() == "Model" &&
           GetItemImageIndex(m_caretItem) != tree_image::kFolder;
}

bool CWSView::SelectedModelPath(std::string& path, std::string* name) {
    if (!m_pDoc || !IsModelSelected())
        return false;
    std::string file, title;
    m_pDoc->m_xml.GetAttribute(m_caretNode, "File", file);
    m_pDoc->m_xml.GetAttribute(m_caretNode, "Name", title);
    // The name is filled in even when the result is false because the file is missing or cannot be
    // opened.
    if (name)
        *name = title;
    return !file.empty() && IsOpenable(m_pDoc->ResolveEntry(file, path));
}

void CWSView::OpenPath(const std::string& path) {
    // The project folder becomes the current directory first, so that relative names resolve
    // against it. Callers must have checked m_pDoc.
    platform::SetCurrentDirectory(m_pDoc->m_projectFolder);
    if (CMensuraApp* app = GetMensuraApp())
        app->OpenDocumentFile(path);
}

// ---------------------------------------------------------------- commands

void CWSView::OnNewModel() {
    PostToMain(platform::cmd::kFileNew);
}

void CWSView::OnOpenModel() {
    if (m_nRebuilding)
        return;
    std::string path, name;
    if (!SelectedModelPath(path, &name) || name.empty())
        return;
    m_strFile = path;
    m_strName = name;
    std::string child;
    m_pDoc->m_xml.GetAttribute(m_caretNode, "Child", child);
    // A missing Child attribute counts as "0". The text is left in the document before the open is
    // queued, as the open runs later.
    m_pDoc->m_childFlagText = child.empty() ? std::string(1, '0') : child;
    // Opened once this command has returned, as a posted request would be.
    QTimer::singleShot(0, tree_, [this, path] {
        if (m_pDoc)
            OpenPath(path);
    });
}

void CWSView::OnDoubleClick(QTreeWidgetItem* item) {
    if (m_nRebuilding || !item)
        return;
    // Without a project the items are command lines, not models.
    if (!m_pDoc) {
        PostToMain(tree_->indexOfTopLevelItem(item) == 0 ? kNewProjectCmd : kOpenProjectCmd);
        return;
    }
    tree_->setCurrentItem(item);
    std::string path;
    if (!SelectedModelPath(path) || !PathExists(path, false))
        return;
    // No model is opened by double click while the instrument sheet is open.
    if (CMainFrame* frame = GetMainFrame(); frame && frame->IsInstrumentSheetOpen())
        return;
    OpenPath(path);
}

void CWSView::OnCopyModel() {
    if (m_nRebuilding || !m_pDoc)
        return;
    platform::SetCurrentDirectory(m_pDoc->m_projectFolder);
    std::string path;
    if (!SelectedModelPath(path))
        return;
    const std::string name = SplitPath(path, 1);
    // Open documents are compared by file title alone, whatever their folder. A match with unsaved
    // changes stops the copy and asks the user to save first.
    if (CMensuraApp* app = GetMensuraApp())
        for (platform::Document* d : app->GetModelDocuments())
            if (SplitPath(d->GetPathName(), 1) == name && d->IsModified()) {
                platform::ShowMessage(Translated(kIdsSaveModelFirst));
                return;
            }
    if (m_pDoc->CopyModelIntoProject(path))
        m_pDoc->AddModelToProject(path, 0);
}

void CWSView::OnDeleteModel() {
    if (m_nRebuilding || !m_pDoc)
        return;
    platform::SetCurrentDirectory(m_pDoc->m_projectFolder);
    if (!IsModelSelected())
        return;
    // A copy of the node is kept, because it is still needed after the prompts and after the
    // tree's items are deleted.
    const XmlNode element = m_caretNode;
    ModelEntry entry;
    for (const ModelEntry& e : m_pDoc->ListModels())
        if (e.element == element)
            entry = e;
    // No listed model matched the node, so the entry is still in its default state and there is
    // nothing to remove.
    if (entry.file.empty())
        return;
    const std::string folder = m_pDoc->DeletableModelFolder(entry);
    CMensuraApp* app = GetMensuraApp();
    // An empty folder name means that no folder may be deleted; only the reference in the project
    // is then offered for removal.
    if (folder.empty()) {
        if (platform::ShowMessage(Translated(kIdsClearReference), {},
                                  platform::PromptButtons::OkCancel,
                                  platform::PromptIcon::Warning) != platform::PromptAnswer::Ok)
            return;
    } else {
        switch (platform::ShowMessage(Translated(kIdsDeleteModelQuestion), {},
                                      platform::PromptButtons::YesNoCancel,
                                      platform::PromptIcon::Warning)) {
            case platform::PromptAnswer::Yes:
                // The model is closed before its folder goes; if it stays open, nothing is deleted
                // and the entry remains.
                if (app && !app->CloseDocumentByPath(entry.path))
                    return;
                DeleteFolderTree(folder, true);
                // If part of the folder is still there, the project keeps its entry, so the model
                // does not vanish from the list while its files remain.
                if (PathExists(folder, true))
                    return;
                break;
            // Closes the model and drops it from the project, but leaves its folder on disk.
            case platform::PromptAnswer::No:
                if (app && !app->CloseDocumentByPath(entry.path))
                    return;
                break;
            default:
                return;
        }
    }
    // The items go before the node they hold.
    DeleteItemTree(nullptr);
    m_pDoc->RemoveEntry(element);
    RebuildTree(0, 0);
}

void CWSView::OnRenameModel() {
    if (m_nLabelEditing)
        return;
    m_nLabelEditing = 1;
    if (m_nRebuilding)
        return;
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || !OnBeginLabelEdit(item)) {
        m_nLabelEditing = 0;
        return;
    }
    // Qt refuses to edit an item without this flag. It need not be taken back, as the rebuild
    // after the edit replaces the item.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree_->editItem(item, 0);
}

// Decides whether the item's label may be edited and notes what OnEndLabelEdit needs. On false the
// caller must clear m_nLabelEditing; m_editItem is set only on success.
bool CWSView::OnBeginLabelEdit(QTreeWidgetItem* item) {
    m_nLabelEditing = 1;
    if (!m_pDoc || GetItemImageIndex(item) != tree_image::kModel)
        return false;
    // SelectedModelPath works on the current item, so the item is made current first.
    tree_->setCurrentItem(item);
    std::string path;
    if (!SelectedModelPath(path))
        return false;
    m_pDoc->m_xml.GetAttribute(m_caretNode, "File", m_strEditFile);
    m_strEditLabel = platform::FromQt(item->text(0));
    if (m_strEditLabel.empty() && m_strEditFile.empty())
        return false;
    // An open model is not renamed; the user is asked to close it, and the noted label and file
    // are dropped.
    if (CMensuraApp* app = GetMensuraApp(); app && app->IsDocumentOpen(path)) {
        platform::ShowMessage(Translated(kIdsCloseModelFirst));
        m_strEditLabel.clear();
        m_strEditFile.clear();
        return false;
    }
    m_editItem = item;
    return true;
}

void CWSView::OnEndLabelEdit(const std::string& label) {
    // The edit state is cleared before any early return, so that the pop-up menu, which is blocked
    // during an edit, works again.
    m_nLabelEditing = 0;
    QTreeWidgetItem* item = m_editItem;
    m_editItem = nullptr;
    const std::string old = m_strEditLabel;
    m_strEditLabel.clear();
    m_strEditFile.clear();
    if (!item || !m_pDoc)
        return;
    XmlNode element = GetItemNode(item);
    const std::string trimmed = platform::Trim(label);
    // An empty label covers both a cancelled edit and one left blank. For the old name "Hall",
    // typing " Hall " is trimmed to "Hall" and changes nothing.
    if (!trimmed.empty() && trimmed != old)
        m_pDoc->RenameModel(element, trimmed);
    // The tree control never keeps the typed label: the rebuild shows the stored name.
    RebuildTree(0, 0);
}

void CWSView::OnInstrumentFile() {
    if (!m_pDoc)
        return;
    const std::string path = SelectInstrumentJobFile();
    if (path.empty())
        return;
    m_pDoc->SetInstrumentJobFile(path);
    m_pDoc->BuildFromInstrumentData();
}

// Sorts the items on screen only; nothing is written to the project. The root's children are
// sorted first, then the contents of the first folder among them.
void CWSView::OnSortModel() {
    if (m_nRebuilding || !m_pDoc || !tree_->currentItem())
        return;
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!root)
        return;
    root->sortChildren(0, Qt::AscendingOrder);
    for (int i = 0; i < root->childCount(); ++i)
        if (GetItemImageIndex(root->child(i)) == tree_image::kFolder) {
            root->child(i)->sortChildren(0, Qt::AscendingOrder);
            break;
        }
}

// ---------------------------------------------------------------- open models

namespace {

// Every item below `item` (all items for null), depth first.
template <typename Visit>
bool VisitItems(QTreeWidget* tree, QTreeWidgetItem* item, Visit&& visit) {
    // The item is visited before its children. A visit that returns true ends the whole walk,
    // since the true is passed up through every level.
    const int n = item ? item->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* child = item ? item->child(i) : tree->topLevelItem(i);
        if (visit(child) || VisitItems(tree, child, visit))
            return true;
    }
    return false;
}

}  // namespace

// A model is recognised by the file line below it, so the match is made on that line's text and
// its parent, the model item, is returned. The first match wins; null means no project, an empty
// path or no match.
QTreeWidgetItem* CWSView::FindModelItem(const std::string& path, bool exact) {
    QTreeWidgetItem* found = nullptr;
    if (!m_pDoc || path.empty())
        return nullptr;
    VisitItems(tree_, nullptr, [&](QTreeWidgetItem* item) {
        if (!item->parent() || GetItemImageIndex(item) != tree_image::kFile)
            return false;
        if (!FileLineNamesModel(*m_pDoc, FileLineValue(platform::FromQt(item->text(0))), path,
                                exact))
            return false;
        found = item->parent();
        return true;
    });
    return found;
}

void CWSView::MarkActiveModel(const std::string& path, int flag) {
    // Folder and title without the extension, so that files of one model differing only in
    // extension compare equal.
    const std::string stem = SplitPath(path, 5) + SplitPath(path, 1);
    // Remembered even when no project is attached, so a later rebuild can mark the model. With
    // flag 0 the path is forgotten only if it names the same model.
    if (flag)
        m_strActivePath = path;
    else if (SplitPath(m_strActivePath, 5) + SplitPath(m_strActivePath, 1) == stem)
        m_strActivePath.clear();
    if (!m_pDoc)
        return;
    VisitItems(tree_, nullptr, [&](QTreeWidgetItem* item) {
        if (item->parent() && GetItemImageIndex(item) == tree_image::kFile) {
            const std::string value = FileLineValue(platform::FromQt(item->text(0)));
            QFont font = item->parent()->font(0);
            // Each model's font is set either way, so marking one model also takes the bold from
            // the one marked before.
            font.setBold(flag && IsActiveModelLine(*m_pDoc, value, stem));
            item->parent()->setFont(0, font);
        }
        // False keeps the walk going, as all models have to be updated.
        return false;
    });
}

int CWSView::UpdateModelEntry(const std::string& newPath, const std::string& oldPath) {
    // The new path is tried first, and the old one only if no line names the new; 0 tells the
    // caller that the project lists neither.
    QTreeWidgetItem* item = FindModelItem(newPath, false);
    if (!item && !oldPath.empty())
        item = FindModelItem(oldPath, false);
    if (!item || !m_pDoc)
        return 0;
    PointEntryAt(*m_pDoc, GetItemNode(item), newPath);
    // If the model that moved was the active one, the remembered path moves along, or the next
    // rebuild would look for the old name.
    if (!m_strActivePath.empty() && !oldPath.empty() &&
        SplitPath(m_strActivePath, 5) + SplitPath(m_strActivePath, 1) ==
            SplitPath(oldPath, 5) + SplitPath(oldPath, 1))
        m_strActivePath = newPath;
    return 1;
}

// ---------------------------------------------------------------- mouse and keys

// The pop-up without the commands this edition or system does not offer, as the frame's
// menus are shown; a pop-up left empty goes with its trailing separator.
static platform::MenuItem AvailableItems(const platform::MenuItem& popup) {
    CMensuraApp* app = GetMensuraApp();
    platform::MenuItem kept = popup;
    // The copy keeps the pop-up's own properties; only its entries are chosen anew.
    kept.items.clear();
    for (const platform::MenuItem& item : popup.items) {
        if (item.kind == platform::MenuItem::Popup) {
            platform::MenuItem sub = AvailableItems(item);
            if (sub.items.empty()) {
                // For a command, a separator and a submenu with nothing available, the result is
                // the command alone, with no separator left dangling.
                if (!kept.items.empty() && kept.items.back().kind == platform::MenuItem::Separator)
                    kept.items.pop_back();
                continue;
            }
            kept.items.push_back(std::move(sub));
        } else if (item.kind != platform::MenuItem::Command || !app ||
                   app->IsCommandAvailable(item.id)) {
            kept.items.push_back(item);
        }
    }
    return kept;
}

void CWSView::OnRightButtonDown(const QPoint& pos) {
    if (m_nLabelEditing || m_nRebuilding)
        return;
    QTreeWidgetItem* item = tree_->itemAt(pos);
    if (!item)
        return;
    // IsModelSelected judges the current item, so the one under the pointer is selected before the
    // test; on other items the selection moves but no menu appears.
    tree_->setCurrentItem(item);
    if (!IsModelSelected())
        return;
    const platform::MenuItem* popup = platform::GetSubMenu(kModelMenu, 0);
    if (!popup)
        return;
    // The position is relative to the tree's viewport, while the menu needs screen coordinates.
    const QPoint global = tree_->viewport()->mapToGlobal(pos);
    platform::TrackPopupMenu(AvailableItems(*popup),
                             platform::TPM_LEFTALIGN | platform::TPM_RIGHTBUTTON,
                             platform::Point{global.x(), global.y()}, this);
}

bool CWSView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The space key would toggle the items' check boxes.
        if (key == Qt::Key_Space)
            return true;
        if (key == Qt::Key_F2) {
            if (!m_nRebuilding)
                OnRenameModel();
            // F2 is consumed even when a rebuild keeps the rename from starting, so the tree does
            // not handle it itself.
            return true;
        }
    }
    return CXMLTreeView::eventFilter(watched, event);
}
