/*
 * Fills a tree control with items that stand for XML nodes and finds the way back from an item to
 * its node. An item stores the raw node pointer and an image number as data of column 0, so it
 * must be gone before its node is freed. The caret item and caret node are a remembered pair:
 * SelectCaretNode takes them from the control's current item, and lookups given a null item use
 * them as they were last remembered.
 */
#include "app/tree_view_ex.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ws_doc.h"
#include "platform/ui/text.h"
#include "workspace/project/project_tree.h"

using platform::XmlNode;
using platform::XmlNodeType;

namespace {
// Roles above Qt::UserRole are free for the application, so these values cannot clash with the
// text or icon Qt keeps in an item.
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
}  // namespace

CTreeViewEx::CTreeViewEx(QWidget* parent) : View(parent), tree_(new QTreeWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setObjectName("tree");
}

int CTreeViewEx::GetItemImageIndex(QTreeWidgetItem* item) const {
    // -1 stands for a null item only; an item whose image was never set reads as 0.
    return item ? item->data(0, kImageRole).toInt() : -1;
}

int CTreeViewEx::GetParentImageIndex(QTreeWidgetItem* item) const {
    return item && item->parent() ? GetItemImageIndex(item->parent()) : -1;
}

int CTreeViewEx::GetSiblingIndex(QTreeWidgetItem* item) const {
    if (!item)
        return -1;
    // Top-level items have no parent item, so the control itself gives their position.
    return item->parent() ? item->parent()->indexOfChild(item) : tree_->indexOfTopLevelItem(item);
}

void CTreeViewEx::ExpandBranch(QTreeWidgetItem* item) {
    if (!item)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandBranch(item->child(i));
}

void CTreeViewEx::ExpandAll() {
    // An empty tree gives a null item here, which ExpandBranch accepts.
    ExpandBranch(tree_->topLevelItem(0));
}

void CTreeViewEx::SetItemImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kImageRole, image);
}

// ---------------------------------------------------------------- CXMLTreeView

int CXMLTreeView::GetImageForNode(XmlNode node) {
    return GetImageForNodeName(node.name());
}

QTreeWidgetItem* CXMLTreeView::InsertNodeItem(XmlNode node, QTreeWidgetItem* parent, int image,
                                              int /*selectedImage*/, bool select,
                                              const std::string* text) {
    auto* item = new QTreeWidgetItem();
    item->setText(0, platform::ToQt(text ? *text : GetNodeText(node)));
    // The pointer is kept as a plain number and does not keep the node alive.
    item->setData(0, kNodeRole,
                  QVariant::fromValue<qulonglong>(reinterpret_cast<qulonglong>(node.raw())));
    SetItemImage(item, image);
    if (parent)
        parent->addChild(item);
    else
        tree_->addTopLevelItem(item);
    // Done after the insertion, since an item can only become current once it belongs to the tree.
    // The remembered caret is not updated here.
    if (select)
        tree_->setCurrentItem(item);
    return item;
}

std::string CXMLTreeView::GetNodeText(XmlNode node) const {
    switch (node.type()) {
        case XmlNodeType::None:
            return "---";
        case XmlNodeType::Attribute:
            return node.name() + " = " + node.value();
        case XmlNodeType::Text:
        case XmlNodeType::Comment:
        case XmlNodeType::CData:
            return node.value();
        case XmlNodeType::ProcessingInstruction:
            return node.name() + " " + node.value();
        case XmlNodeType::Document:
            return GetProjectDocument() ? GetProjectDocument()->m_projectName : std::string();
        case XmlNodeType::DocumentFragment:
            return "Root Node of Document Fragment";
        default:
            return node.name();
    }
}

XmlNode CXMLTreeView::GetItemNode(QTreeWidgetItem* item) const {
    if (!item)
        item = m_caretItem;
    if (!item)
        return {};
    // An item without node data reads as 0 and so gives a null node.
    return XmlNode(reinterpret_cast<void*>(item->data(0, kNodeRole).toULongLong()));
}

XmlNode CXMLTreeView::GetParentItemNode(QTreeWidgetItem* item) const {
    if (!item)
        item = m_caretItem;
    return item && item->parent() ? GetItemNode(item->parent()) : XmlNode();
}

bool CXMLTreeView::SelectCaretNode() {
    m_caretItem = tree_->currentItem();
    m_caretNode = m_caretItem ? GetItemNode(m_caretItem) : XmlNode();
    return m_caretItem && m_caretNode;
}

int CXMLTreeView::GetCaretNodeName(std::string& name, XmlNodeType type) {
    // Cleared first, so each failing return leaves an empty name.
    name.clear();
    if (!SelectCaretNode() || m_caretNode.type() != type)
        return 0;
    name = m_caretNode.name();
    return 1;
}

void CXMLTreeView::DeleteItemTree(QTreeWidgetItem* item) {
    if (!item) {
        tree_->clear();
    } else {
        // The destructor of a tree item takes it out of its parent or tree and deletes its
        // children too.
        delete item;
    }
    // The remembered caret may lie in the deleted branch, so it is forgotten whichever item went.
    m_caretItem = nullptr;
    m_caretNode = {};
}

bool CXMLTreeView::DeleteCaretNode() {
    if (!SelectCaretNode())
        return false;
    const XmlNodeType type = m_caretNode.type();
    if (type == XmlNodeType::Document || type == XmlNodeType::DocumentFragment)
        return false;
    QTreeWidgetItem* item = m_caretItem;
    // Items of the subtree hold nodes that are about to go: the items go first.
    XmlNode node = m_caretNode;
    // This also resets m_caretNode, which is why the node was copied first: Remove() below would
    // otherwise act on a null node.
    DeleteItemTree(item);
    return node.Remove();
}
