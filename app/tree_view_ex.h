// The tree views under the project tree: CTreeViewEx, a view holding a tree control
// with item helpers (branch expansion, image and position queries), and CXMLTreeView,
// whose items show nodes of an XML document: labels and images come from the node, and
// the caret item's node can be fetched, named or removed.
#pragma once

#include <string>

#include "platform/ui/view.h"
#include "platform/xml/xml_document.h"

class QTreeWidget;
class QTreeWidgetItem;
class CWSDoc;

class CTreeViewEx : public platform::View {
public:
    explicit CTreeViewEx(QWidget* parent = nullptr);
    QTreeWidget* tree() const { return tree_; }

    int GetItemImageIndex(QTreeWidgetItem* item) const;
    // -1 when the item has no parent.
    int GetParentImageIndex(QTreeWidgetItem* item) const;
    // The item's position among its parent's children (top-level items among
    // themselves); -1 when not found.
    int GetSiblingIndex(QTreeWidgetItem* item) const;
    void ExpandBranch(QTreeWidgetItem* item);
    // Expands the first top-level item with all below it.
    void ExpandAll();
    void SetItemImage(QTreeWidgetItem* item, int image);

protected:
    QTreeWidget* tree_;
};

class CXMLTreeView : public CTreeViewEx {
public:
    explicit CXMLTreeView(QWidget* parent = nullptr) : CTreeViewEx(parent) {}

    // Inserts the item last under `parent` (null: at the top) with the node as its data;
    // the label is `text`, or the node's text when null.
    QTreeWidgetItem* InsertNodeItem(platform::XmlNode node, QTreeWidgetItem* parent, int image,
                                    int selectedImage, bool select, const std::string* text);
    // A node's label by its type: "%s = %s" for an attribute, the value of text and
    // comments, the project name for the document, the name for elements.
    std::string GetNodeText(platform::XmlNode node) const;
    static int GetImageForNode(platform::XmlNode node);
    // The item's node (the remembered caret item's when null); null when it holds none.
    platform::XmlNode GetItemNode(QTreeWidgetItem* item = nullptr) const;
    platform::XmlNode GetParentItemNode(QTreeWidgetItem* item = nullptr) const;
    // Remembers the caret item and its node; true when both exist.
    bool SelectCaretNode();
    // 1 and the caret node's name when it is of the given type, else 0 and "".
    int GetCaretNodeName(std::string& name, platform::XmlNodeType type);
    // Deletes the item with its subtree (null: every item).
    void DeleteItemTree(QTreeWidgetItem* item = nullptr);
    // Removes the caret node from its document (an attribute from its element) and its
    // item; documents are never removed.
    bool DeleteCaretNode();

    // The project whose name labels the document node.
    virtual CWSDoc* GetProjectDocument() const { return nullptr; }

protected:
    QTreeWidgetItem* m_caretItem = nullptr;
    platform::XmlNode m_caretNode;
};
