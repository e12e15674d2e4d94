// The project document (template 132): the project workspace on the framework's
// document. It creates and opens projects, lists models, writes the project file after
// every change and drives the project tree in the main frame's Project pane.
#pragma once

#include <string>

#include "platform/ui/document.h"
#include "workspace/project/project_workspace.h"

class CWSView;

class CWSDoc : public platform::Document, public CProjectWorkspace {
public:
    CWSDoc();
    ~CWSDoc() override;

    // Asks name and place, makes the project folder and file.
    bool OnNewDocument() override;
    // Opens a project file, or makes a project beside a legacy model file.
    bool OnOpenDocument(const std::string& path) override;
    // The project file is written through its DOM only.
    bool OnSaveDocument(const std::string&) override { return true; }
    void Serialize(platform::Archive&) override {}
    // Stores the tree state, saves, closes every model and detaches the tree.
    void OnCloseDocument() override;

    bool AddModelToProject(const std::string& modelPath, int childFlag);
    void StoreTreeState();
    void RebuildTree(int hint1, int hint2);
    void AttachTreeView();
    void DetachTreeView();
    // File Open (57601): picks a model file and lists it (copying it in when it lies
    // outside the project), then opens it.
    void OnAddModel();
};

// The project tree view of the main frame's Project pane, or null.
CWSView* GetProjectTreeView();
