// What the image views use of the main frame: its zoom tool, the tie-point measuring window
// and the control point image window. The views read and write the windows' data members
// and call their operations; the program installs its frame's windows, tests their own.
// The tool mode is the model host's (CModelHost::GetToolMode).
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"

class CImageView;
class CMensuraDoc;

// The modeless measuring window ("Tie Point Measurement"): names and stores the pending
// positions of all open images through the view it reports to.
class CImageMeasureWindow {
public:
    virtual ~CImageMeasureWindow() = default;

    virtual bool IsVisible() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The view that receives the window's messages.
    virtual void SetView(CImageView* view) = 0;
    // 1: the next store adds new points; 0: it moves the existing point of the name.
    virtual void EnableNameBox(int enable) { m_bNameBox = enable; }
    // 1: fiducial-mark mode (millimetre labels, no detection); 0: tie-point mode.
    virtual void SetUnitLabels(int fiducial) { m_nMode = fiducial; }
    // The names offered: the points of one layer, or every named point.
    virtual void FillPointNames(const std::vector<CXYZ>& points, const std::string& layer) = 0;
    virtual void FillPointNamesAll(const std::vector<CXYZ>& points) = 0;
    // load: the members go to the controls, keeping the name; otherwise the reverse.
    virtual void UpdateDataKeepName(bool load) = 0;
    virtual void ShowPointCoordinates() = 0;
    virtual void FocusInput() = 0;

    std::string m_strPointName;
    double m_dImageX = 0.0;
    double m_dImageY = 0.0;
    int m_nMode = 0;
    int m_bNameBox = 1;
    int m_bCenterDetection = 0;
    int m_bCornerDetection = 0;
};

// The control point image window: the instrument's photographs of the control points.
class CControlPointImageWindow {
public:
    virtual ~CControlPointImageWindow() = default;

    virtual bool IsVisible() const = 0;
    virtual void Hide() = 0;
    // The window's controls read into its members.
    virtual void SaveControls() = 0;
    // The name of the control point shown; empty when none.
    virtual std::string GetCurrentPointName() const = 0;
    virtual int IsControlPointMatching() const = 0;
    virtual void EnableControlPointMatching(int enable) = 0;
    virtual void SetView(CImageView* view) = 0;
    // Index of the control point of that name, -1 when none.
    virtual int FindControlPoint(const std::string& name) const = 0;
    virtual void ShowControlPoint(int index) = 0;
    // Whether a name may be chosen in the window (not while a point is remeasured).
    virtual void EnablePointNames(bool /*enable*/) {}
    // The window moves, keeping its size, under the measuring window's bottom-left corner.
    virtual void PlaceUnderMeasureWindow() {}
};

class CImageViewHost {
public:
    virtual ~CImageViewHost() = default;

    // 0 none, 1 zoom (clicks zoom in and out), 3 pan.
    virtual int GetZoomTool() const { return zoomTool_; }
    virtual void SetZoomTool(int tool) { zoomTool_ = tool; }
    // Null when the frame has no such window.
    virtual CImageMeasureWindow* GetMeasureWindow() { return nullptr; }
    virtual CControlPointImageWindow* GetControlPointWindow() { return nullptr; }
    // An image view became the active one; `imageTitle` is its image's title.
    virtual void OnImageViewActivated(const std::string& /*imageTitle*/) {}
    // The zoom read-outs of the active image view (the status bar's panes 1 and 2).
    virtual void ShowZoomPanes(const std::string& /*full*/, const std::string& /*zoom*/) {}
    // The application's current model, where documents without a model find theirs.
    virtual CMensuraDoc* GetCurrentModel() const { return nullptr; }

private:
    int zoomTool_ = 0;
};

// The host in force; SetImageViewHost installs one (not owned), nullptr the default.
CImageViewHost& ImageViewHost();
void SetImageViewHost(CImageViewHost* host);
