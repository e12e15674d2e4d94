// The cross-section windows: the profile view (distance along the section line against
// height over a labelled grid at chosen horizontal and vertical scales, printed over as
// many pages as it needs), its child frame, and the modeless dialog in which the line is
// typed and the section measured, registered and saved.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"
#include "surface/section.h"
#include "views/geometry/axis_grid.h"

class CMensuraDoc;

class CSectionView : public platform::ScrollView {
public:
    // OnUpdate hint of a new section: fit it at the next drawing.
    static constexpr platform::LParam kHintFit = 0x5EC7;
    static constexpr unsigned kIdFullDisplay = 32774;
    static constexpr unsigned kIdGridSetup = 33033;
    static constexpr unsigned kIdMagnification = 33013;
    // Print and print preview after the magnification: Cancel there prints nothing.
    static constexpr unsigned kIdPrintWithScale = 33164, kIdPrintPreview = 57609;

    CSectionView();
    ~CSectionView() override;

    CMensuraDoc* GetModel() const;
    void OnInitialUpdate() override;
    void OnRemoveFromDocument(platform::Document& document) override;
    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;
    void OnPrepareDC(platform::DC& dc, platform::PrintInfo* info = nullptr) override;
    void OnDraw(platform::DC& dc) override;
    void OnActivateView(bool activate, platform::View* activated,
                        platform::View* deactivated) override;
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    // "HORZ SCALE 1/%g" or "VERT SCALE 1/%g" of a scale (paper per model length).
    static std::string FormatScalePane(bool horizontal, double scale);
    // The two scales in panes 1 and 2 of the status bar while this is the active view.
    void UpdateScalePanes();

    void OnFullDisplay();
    // "Grid Setting ( Cross Section )" over the grid's current steps.
    void OnGridSetup();
    // "Scale Setting ( Cross Section )" until Cancel or scales the view can take; false on
    // Cancel.
    bool OnMagnification();
    // Sets both scales (clamped to the 32767 limit when asked); false when the drawing
    // would be too large.
    bool SetScale(double h, double v, bool clamp);
    // The scales (per 0.1 mm) that fit the section into the client area, equal on both
    // axes when asked.
    void ComputeFitScales(bool equal, double& h, double& v);

    std::vector<CPolyline> m_section;
    CXYZ m_pointA, m_pointB;
    double m_deviceH = 1.0, m_deviceV = 1.0;
    double m_scaleH = 1.0, m_scaleV = 1.0;
    int m_originX = 0, m_originY = 0;
    int m_marginX = 50, m_marginY = 50;
    int m_tilePending = 1;
    int m_fitPending = 0;
    CAxisGrid m_grid;
    double m_gridStepH = 0.0, m_gridStepV = 0.0;
    int m_labelEveryH = 1, m_labelEveryV = 1;
    int m_equalScales = 1;
    int m_autoGrid = 1;

private:
    void CopySection();
    void SetUpGrid();
    CSectionLayoutInput LayoutInput(platform::DC& dc);
    platform::Font GridFont(const platform::DC& dc) const;
    platform::Font NameFont(const platform::DC& dc) const;
};

class CSectionFrame : public platform::MdiChildFrame {
public:
    void OnUpdateFrameTitle(bool addToTitle) override;
};

class CSectionDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 216;
    static constexpr int kIdAX = 1260, kIdBX = 1262, kIdAY = 1261, kIdBY = 1254, kIdAZ = 1271,
                         kIdBZ = 1187;
    static constexpr int kIdElevation = 2086, kIdArbitrary = 1079;
    static constexpr int kIdMeasure = 1265, kIdSnap = 1428, kIdGrid = 1473, kIdScale = 1474,
                         kIdRegister = 1294, kIdSave = 1263;
    static constexpr int kUnitLabels[] = {1759, 1760, 1761};
    static constexpr double kLimit = 9999999.9999;

    explicit CSectionDlg(QWidget* parent = nullptr);

    void SetDocument(CMensuraDoc* doc) { m_pDoc = doc; }
    CMensuraDoc* GetDocument() const { return m_pDoc; }
    // Shows the section ends (rounded to 6 decimals, the first two coordinates swapped in
    // the surveying system).
    void SetPoints(const CXYZ& a, const CXYZ& b, int coordinateSystem);
    void EnableControls(bool enable);
    void OnMeasure();
    void OnRegister();
    void OnSave();
    void OnCancel() override;

    int m_bEnabled = 1;
    double m_dAX = 0.0, m_dBX = 0.0, m_dAY = 0.0, m_dBY = 0.0, m_dAZ = 0.0, m_dBZ = 0.0;
    int m_nSectionType = 0;
    int m_nCoordinateSystem = 0;  // 0 mathematical (X = x), 1 surveying (X = y)

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override { OnMeasure(); }

private:
    // The document's cross-section view; without a section message 10097 and null.
    CSectionView* SectionView();
    CMensuraDoc* m_pDoc = nullptr;
};
