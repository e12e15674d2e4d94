// The project tree (CWSView): the project, its models with their file lines, the folder
// of station models, and the model commands of the project (open, copy, delete, rename,
// sort). The main frame keeps one in its Project pane; CWSFrame is the project
// template's child frame.
#pragma once

#include <string>

#include <QIcon>

#include "app/child_frames.h"
#include "app/tree_view_ex.h"
#include "platform/ui/controls.h"

class CWSDoc;

namespace ws_cmd {
constexpr unsigned kNewModel = 33623, kOpenModel = 33620, kCloseModel = 33621, kSaveModel = 33624,
                   kAddModel = 33622, kCopyModel = 33627, kDeleteModel = 33618,
                   kRenameModel = 33652, kSortModel = 33628, kInstrumentFile = 33896;
}  // namespace ws_cmd

class CWSView : public CXMLTreeView {
public:
    explicit CWSView(QWidget* parent = nullptr);

    CWSDoc* GetProjectDocument() const override;
    void AttachDocument(CWSDoc* doc);
    void DetachDocument();
    void RebuildTree(int hint1 = 0, int hint2 = 0);
    void StoreItemStates();
    // The item's expanded bit as the "ItemState" of its node (the document held).
    void StoreItemState(QTreeWidgetItem* item);
    bool IsModelSelected();

    // The model commands.
    void OnNewModel();
    void OnOpenModel();
    void OnCopyModel();
    void OnDeleteModel();
    void OnRenameModel();
    void OnSortModel();
    // Import > Kestra File: the models of a chosen instrument job into the open project.
    void OnInstrumentFile();
    // A double click: opens a model item, or runs New Project / Open Project.
    void OnDoubleClick(QTreeWidgetItem* item);

    // Label editing (rename): false refuses the edit.
    bool OnBeginLabelEdit(QTreeWidgetItem* item);
    void OnEndLabelEdit(const std::string& label);

    // The model item whose file line names `path` (the project-relative form or the path
    // itself; extensions left out unless `exact`), depth first; null when none.
    QTreeWidgetItem* FindModelItem(const std::string& path, bool exact);
    // The model at `path` is shown bold when `flag` is set, every other model normal; the
    // mark survives rebuilds until the model is marked with 0.
    void MarkActiveModel(const std::string& path, int flag);
    // After Save As: the model's entry (found by `newPath`, else by `oldPath`, the path
    // the model was saved from) names the new file and the project is saved; 1 when the
    // entry was found.
    int UpdateModelEntry(const std::string& newPath, const std::string& oldPath = {});
    // The right button at `pos` (tree coordinates): the item there becomes the caret item
    // and a model item gets the model menu.
    void OnRightButtonDown(const QPoint& pos);

    bool IsRebuilding() const { return m_nRebuilding != 0; }
    bool IsEditingLabel() const { return m_nLabelEditing != 0; }

private:
    void FillTree(int hint1, int hint2);
    // The selected element's File made absolute inside the project; false when it names
    // a file outside (never opened, renamed or deleted).
    bool SelectedModelPath(std::string& path, std::string* name = nullptr);
    void OpenPath(const std::string& path);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QIcon ImageIcon(int image) const;

    int m_nLabelEditing = 0;
    int m_nRebuilding = 0;
    std::string m_strFile;
    std::string m_strName;
    std::string m_strEditLabel;
    std::string m_strEditFile;
    QTreeWidgetItem* m_editItem = nullptr;
    platform::ImageList m_imageList;
    CWSDoc* m_pDoc = nullptr;
    std::string m_strActivePath;  // the model shown bold, "" for none
};

class CWSFrame : public CQXChildWnd {
public:
    ChildFrameKind GetFrameKind() const override { return ChildFrameKind::Project; }
};
