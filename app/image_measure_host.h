// The image views' host in the running program: the main frame's zoom tool, its
// tie-point measuring window and its control point image window. The views keep their own copy of
// the window's data (CImageMeasureWindow); the adapter here keeps that copy and the window's
// controls in step and passes the window's messages on to the view it reports to.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/ui/window.h"
#include "views/image/image_view_host.h"

class CMeasureDlg;
class CImageView;
class CStereoViewDlg;

// The measuring tool window of the main frame as the image views see it.
class FrameMeasureWindow : public CImageMeasureWindow {
public:
    FrameMeasureWindow();
    ~FrameMeasureWindow() override;

    // The frame's window, null when the frame has none (yet, or any more).
    CMeasureDlg* Dialog() const;
    // The view the window reports to; null once that view has gone.
    CImageView* View() const;

    bool IsVisible() const override;
    void Show() override;
    void Hide() override;
    void SetView(CImageView* view) override;
    void EnableNameBox(int enable) override;
    void SetUnitLabels(int fiducial) override;
    void FillPointNames(const std::vector<CXYZ>& points, const std::string& layer) override;
    void FillPointNamesAll(const std::vector<CXYZ>& points) override;
    void UpdateDataKeepName(bool load) override;
    void ShowPointCoordinates() override;
    void FocusInput() override;

private:
    class Relay;
    // The window's messages come to the relay, which takes the window's data over and
    // hands them to the view (the sender of a point-name change becomes this adapter).
    platform::LResult Forward(unsigned message, platform::WParam w, platform::LParam l);
    // The detection check boxes are read as they are clicked: a measuring click uses them
    // before anything else reads the window.
    void WatchDetectionBoxes(CMeasureDlg& dlg);

    std::unique_ptr<Relay> relay_;
    QPointer<CImageView> view_;
    QPointer<CMeasureDlg> watched_;
};

// The control point image window of the main frame as the image views see it: its
// current-point messages reach the view it reports to with this adapter as their sender.
class FrameControlPointWindow : public CControlPointImageWindow {
public:
    FrameControlPointWindow();
    ~FrameControlPointWindow() override;

    CStereoViewDlg* Dialog() const;

    bool IsVisible() const override;
    void Hide() override;
    void SaveControls() override;
    std::string GetCurrentPointName() const override;
    int IsControlPointMatching() const override;
    void EnableControlPointMatching(int enable) override;
    void SetView(CImageView* view) override;
    int FindControlPoint(const std::string& name) const override;
    void ShowControlPoint(int index) override;
    void EnablePointNames(bool enable) override;
    void PlaceUnderMeasureWindow() override;

private:
    class Relay;
    std::unique_ptr<Relay> relay_;
    QPointer<CImageView> view_;
};

class FrameImageViewHost : public CImageViewHost {
public:
    // The frame's zoom tool is the one the map views share.
    int GetZoomTool() const override;
    void SetZoomTool(int tool) override;
    CImageMeasureWindow* GetMeasureWindow() override;
    CControlPointImageWindow* GetControlPointWindow() override;
    // The DLT report selects the activated image's row.
    void OnImageViewActivated(const std::string& imageTitle) override;
    void ShowZoomPanes(const std::string& full, const std::string& zoom) override;
    CMensuraDoc* GetCurrentModel() const override;

private:
    FrameMeasureWindow window_;
    FrameControlPointWindow controlPoints_;
};
