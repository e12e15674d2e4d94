// SceneWeaver's child frames. They never replace the menu bar (the main frame's mode
// owns it), and closing one closes its document only when no other child frame shows
// it: views in the main frame's panes and movie views do not hold a document open.
#pragma once

#include "platform/ui/frame.h"

// The kinds of child frame the window arrangements tell apart.
enum class ChildFrameKind { Other, Model, Map, Image, Stereo, Section, Movie, Project };

// A view that shows a document without holding it open (the movie views).
class NonHoldingView {
public:
    virtual ~NonHoldingView() = default;
};

class CQXChildWnd : public platform::MdiChildFrame {
public:
    virtual ChildFrameKind GetFrameKind() const { return ChildFrameKind::Other; }
    void OnClose() override;
};

// The frame of a model's OpenGL views and of its image layout view.
class CMensuraFrame : public CQXChildWnd {
public:
    CMensuraFrame();
    ChildFrameKind GetFrameKind() const override { return ChildFrameKind::Model; }
    // Shows the frame maximised, whatever was asked, or hides it while the hide flag is set.
    void ActivateFrame(Show show = kShowNormal) override;
    void SetHidden(int flag);
    int GetHidden() const { return m_nHide; }
    // "Model ( <file title> )" for a model, empty otherwise.
    void OnUpdateFrameTitle(bool addToTitle) override;
    // The frame got the focus: its model becomes the current one.
    void OnSetFocus();

private:
    int m_nHide = 0;
};

// The frame of a model's map view.
class CMapFrame : public CQXChildWnd {
public:
    ChildFrameKind GetFrameKind() const override { return ChildFrameKind::Map; }
};

// The kind of any child frame (Other for frames of the framework itself).
ChildFrameKind FrameKindOf(const platform::MdiChildFrame* frame);
// True for a document of the model template (resource 129).
bool IsModelDocument(const platform::Document* document);
