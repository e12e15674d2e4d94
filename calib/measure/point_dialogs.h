// The confirmations of the image measurement: deleting all points (203), and the rough
// location of the projected targets before they are measured (211) or, in continuous
// measurement, before the image is stored and closed (210). Their callers decide what
// the answers mean: OK goes on, Cancel ("Retry") lets the user measure the marks again.
#pragma once

#include <vector>

#include "calib/core/serial_points.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace lensfit {

// A confirmation with nothing to exchange: its template's texts, translated, and its answer.
// Built in point_dialogs.cpp for the four ids named below.
template <unsigned Idd>
class CConfirmDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = Idd;
    explicit CConfirmDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

protected:
    bool OnInitDialog() override;
};

using CDelAllPointDlg = CConfirmDlg<203>;
using CFourConfirmDlg = CConfirmDlg<210>;
using CTargetConfirmDlg = CConfirmDlg<211>;

// Measure Standard Marks: the mark number of a click (207), with its position shown and
// the Auto Adjust Position choice.
class CAddMarkPointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 207;
    static constexpr int kIdMarkNumber = 501;
    static constexpr int kIdX = 502;
    static constexpr int kIdY = 503;
    static constexpr int kIdAutoAdjust = 543;
    explicit CAddMarkPointDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    int m_nMarkNumber = 0;
    double m_dX = 0.0;
    double m_dY = 0.0;
    int m_nAutoAdjust = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Re-measurement of one point (204).
class CReMajorePointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 204;
    static constexpr int kIdNumber = 501;
    static constexpr int kIdX = 502;
    static constexpr int kIdY = 503;
    static constexpr int kIdAutoAdjust = 543;
    explicit CReMajorePointDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    int m_nNumber = 0;
    double m_dX = 0.0;
    double m_dY = 0.0;
    int m_nAutoAdjust = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Delete Point (201): the point shown; the caller fills the copies of all points.
class CDelPointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 201;
    static constexpr int kIdNumber = 501;
    static constexpr int kIdX = 502;
    static constexpr int kIdY = 503;
    explicit CDelPointDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    int m_nNumber = 0;
    double m_dX = 0.0;
    double m_dY = 0.0;
    std::vector<CPoint2D> m_points;  // copies: number, x, y, flag, value 0

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Image Scale Setup (202): a typed value outside the list is taken; the caller checks it.
class CImageScaleDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 202;
    static constexpr int kIdScale = 500;
    explicit CImageScaleDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    double m_dScale = 1.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Measure 4 Standard Marks of All Images (209): OK starts the continuous measurement.
using CMajoreFourConfirmDlg = CConfirmDlg<209>;

}  // namespace lensfit
