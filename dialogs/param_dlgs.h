// Parameters of one command each: three rotation angles, and the scale factor that makes
// the distance between two named points of the model equal a known distance.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "platform/ui/dialog.h"

class CSetAngleDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 193;
    static constexpr int kIdOmega = 1216, kIdPhi = 1217, kIdKappa = 1215;
    static constexpr double kMaxAngle = 360.0;

    explicit CSetAngleDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dOmega = 0.0;  // degrees
    double m_dPhi = 0.0;
    double m_dKappa = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CSetDistanceDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 178;
    static constexpr int kIdDistance = 1157, kIdScale = 1158, kIdUnit = 1801;
    static constexpr int kIdPoint1 = 1372, kIdPoint2 = 1304;
    static constexpr double kMaxDistance = 1e12;

    explicit CSetDistanceDlg(QWidget* parent = nullptr);

    // Chooses the last points with the names and layers of a and b; no match keeps the
    // choice.
    void SelectPoints(const CXYZ& a, const CXYZ& b);
    // Either point list changed its selection.
    void OnSelchangePoint();
    // The distance between the two chosen points, rounded to 4 decimals; the scale back to 1.
    void ComputeDistance();

    std::vector<CXYZ> m_arPoint;  // the model's named points
    double m_dScale = 1.0;
    double m_dDistance = 0.0;
    std::string m_strScale;
    int m_nPoint1 = -1;
    int m_nPoint2 = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    bool BothPointsValid() const;
    double PointDistance() const;
    void OnChangeDistance();
    void OnKillfocusDistance();
};
