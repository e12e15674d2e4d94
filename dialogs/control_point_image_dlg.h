// "Control Point Image": the modeless window that steps through the control points the
// imaging station photographed, shows the current one's name, layer, index and coordinates
// with its wide-angle and telescope photographs, and tells its owner view which point is
// current. The photographs are drawn by panels the program supplies (its image panel);
// without a panel maker the window works without pictures.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "orientation/camera/control_point_images.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// One photograph panel of the window.
class CControlPointPanel {
public:
    virtual ~CControlPointPanel() = default;
    // Loads the photograph (a missing one leaves the panel empty) with its target marks.
    virtual void ShowPhotograph(const std::string& path, const std::vector<CXYZ>& targets) = 0;
    // The panel's place in the window's client pixels.
    virtual void Place(const platform::Rect& rect) = 0;
    // Zoom by a factor (1.5 "big", 0.75 "small") or back to the fitted picture ("Init").
    virtual void Zoom(double factor) = 0;
    virtual void ResetZoom() = 0;
};

class CStereoViewDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 133;
    static constexpr int kIdName = 1325, kIdLayer = 1635, kIdIndex = 1674, kIdX = 1040, kIdY = 1041,
                         kIdZ = 1304, kIdUnitX = 1759, kIdUnitY = 1760, kIdUnitZ = 1761,
                         kIdMatching = 1672, kIdBig = 1042, kIdSmall = 1044, kIdInit = 1047,
                         kIdPrevious = 1050, kIdNext = 1051;
    static constexpr int kIdWidePanel = 2024, kIdTelePanel = 2025;
    static constexpr unsigned kBitmapBig = 151, kBitmapSmall = 154, kBitmapInit = 147;
    // Posted to the owner view: wParam the current index, lParam the dialog.
    static constexpr unsigned kMsgCurrentPoint = 0x416;

    using PanelMaker = std::function<std::unique_ptr<CControlPointPanel>(QWidget* parent, int id)>;

    explicit CStereoViewDlg(QWidget* parent = nullptr);
    ~CStereoViewDlg() override;

    void SetTitle(const std::string& title) { m_strTitle = title; }
    // The named points of `layer` and the folder of their photographs.
    void SetPoints(const std::vector<CXYZ>& points, const std::string& layer,
                   const std::string& folder);
    // The window told of the current point; none for the model document.
    void SetView(platform::MessageWindow* view) { m_pView = view; }
    void EnableControlPointMatching(int flag);
    // Coordinates as the program shows them: display mode 1 swaps X and Y; the unit's name.
    void SetCoordinateDisplay(int displayMode, const std::string& unitName);
    void SetPanelMaker(PanelMaker maker) { panelMaker_ = std::move(maker); }

    // Shows point i (nothing outside the list); `setUpPanels` makes the panels first.
    void ShowControlPoint(int index, bool setUpPanels);
    int FindPoint(const std::string& name) const { return points_.FindPoint(name); }
    bool GetCurrentPointName(std::string& name) const;
    int GetCurrentIndex() const { return m_nCurrent; }
    const CControlPointImages& GetPoints() const { return points_; }

    void OnNext();
    void OnPrevious();

    // The two photographs of the current point.
    void SetImagePaths(const std::string& wide, const std::string& tele) {
        m_strWideImage = wide;
        m_strTeleImage = tele;
    }
    void SetShown(int flag) { m_bShown = flag; }

    int m_bControlPointMatching = 0;
    std::string m_strWideImage, m_strTeleImage;
    std::vector<CXYZ> m_wideTargets, m_teleTargets;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void NotifyView();
    void FillNames();
    void LayoutPanels();

    CControlPointImages points_;
    std::string m_strTitle;
    int m_nCurrent = -1;
    int m_bShown = 0;
    int m_bMatchingAllowed = 0;
    int displayMode_ = 0;
    std::string unitName_ = "m";
    platform::MessageWindow* m_pView = nullptr;
    PanelMaker panelMaker_;
    std::unique_ptr<CControlPointPanel> widePanel_, telePanel_;
    platform::ComboBox m_nameCombo;
};
