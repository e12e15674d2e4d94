// The calibration sheet print mode: its document, frame and view. The view holds the chart
// read from "2Dchart.dxf" beside the program, reduced to the chosen sheet, draws it in 0.1 mm
// units and prints it on one page; the first drawing after each load opens the print dialog.
// Closing the sheet window ends the mode.
#pragma once

#include <string>

#include "calib/sheet/chart.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

namespace lensfit {

class CSeatDoc : public platform::Document {
public:
    // Asks for the sheet size; Cancel makes the creation fail.
    bool OnNewDocument() override;
    void OnCloseDocument() override;
    static bool SelectSheetSize();
};

// The full screen width and five sixths of its height at the top left.
class CSeatFrame : public platform::MdiChildFrame {
public:
    void PreCreateWindow();
    void ActivateFrame(Show show = kShowNormal) override;

private:
    bool placed_ = false;
};

class CSeatView : public platform::ScrollView {
public:
    static constexpr unsigned kIdSelectSheetSize = 716;

    CSeatView();
    ~CSeatView() override;

    void OnInitialUpdate() override;
    void OnDraw(platform::DC& dc) override;
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnBeginPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;

    // Reads a DXF drawing into the chart (emptied first with `replace`); false, a message and
    // the chart unchanged when it cannot be read.
    bool LoadChart(const std::string& path, bool replace);
    // Moves the chart's marks onto the control points of that sheet size, printed at the
    // view's scale; an unknown name leaves the chart as it was drawn.
    void PlaceMarksOnSheet(const std::string& sheetName);
    bool SelectSheetSize();
    void OnSelectSheetSize();
    // Always enabled.
    static void OnUpdateSelectSheetSize(platform::CmdUI& ui);

    void DrawPoints(platform::DC& dc);
    void DrawPolylines(platform::DC& dc);
    // One point marker at logical (x, y): a pixel below size 2, else a square of `size`
    // device pixels in the current pen and brush.
    static void DrawMarker(platform::DC& dc, int x, int y, platform::ColorRef colour,
                           unsigned size);
    platform::Point SheetToLogical(double x, double y) const;
    int FindLayer(const std::string& name) const { return m_chart.FindLayer(name); }

    // "2Dchart.dxf" in the folder of the running program.
    static std::string ChartPath();

    SheetChart m_chart;
    int m_nAutoPrint = 1;  // 0: the next drawing starts the print command
    double m_dScale = 1.0;
};

}  // namespace lensfit
