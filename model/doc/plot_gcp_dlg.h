// The point measurement window: the name and position of the point the plotting tool
// places next. It reports to one view at a time by private messages.
#pragma once

#include <string>

#include "core/geometry/xyz.h"
#include "platform/ui/dialog.h"

class CPlotGcpDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 266;
    static constexpr int kIdName = 1307, kIdX = 1040, kIdY = 1041, kIdZ = 1304, kIdMeasure = 1042,
                         kIdSnap = 1428, kIdUnitX = 1759, kIdUnitY = 1760, kIdUnitZ = 1761;
    static constexpr int kMaxName = 64;
    // Messages to the view: add the point, the dialog closed, run the snap command.
    static constexpr unsigned kMsgMeasure = 0x404, kMsgClosed = 0x405, kMsgSnap = 0x411;

    explicit CPlotGcpDlg(QWidget* parent = nullptr);

    void SetView(platform::MessageWindow* view) { m_pView = view; }
    platform::MessageWindow* GetView() const { return m_pView; }
    // The position shown, rounded to 4 decimals; the name text takes the point's name.
    void SetPoint(const CXYZ& point);
    void SetName(const std::string& name);
    void Clear();
    void SelectNameText();
    // The name text as the controls hold it.
    std::string GetNameText();
    const CXYZ& GetPoint() const { return m_point; }
    void RefreshUnitLabels();

    std::string m_strName;
    double m_dX = 0.0, m_dY = 0.0, m_dZ = 0.0;
    // What the plotting tool stores with each pick; the dialog itself does not use them.
    double m_dHorizontalAngle = 0.0, m_dVerticalAngle = 0.0, m_dPickValue = 0.0,
           m_dSlopeDistance = 0.0, m_dHorizontalDistance = 0.0, m_dHeightDifference = 0.0;
    std::string m_strOrigin;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnMeasure();
    void Refresh();

    platform::MessageWindow* m_pView = nullptr;
    CXYZ m_point;
};
