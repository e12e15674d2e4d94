// The dialogs of the whole-model transformations that take more than three numbers or a
// point pair: the scale factor, the choice of new axes, and the free 4 x 4 matrix with the
// rotation angle its axis buttons ask for.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class CChangeDataScaleDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 246;
    static constexpr int kIdScale = 2120;
    // A factor of 0 would collapse the model onto the origin, so the smallest is refused.
    static constexpr double kMinScale = 0.0001, kMaxScale = 9999999.9999;

    explicit CChangeDataScaleDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dScale = 1.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CChangeAxisDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 234;
    static constexpr int kIdNewX = 2130, kIdNewY = 2131, kIdNewZ = 2132;
    static constexpr unsigned kIdsAxisUsedTwice = 10102;
    static constexpr const char* kAxes[] = {"X", "Y", "Z", "-X", "-Y", "-Z"};

    explicit CChangeAxisDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    // The choices for the new X, Y and Z.
    std::string m_strAxis[3] = {"X", "Y", "Z"};

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // Two choices of one old axis: message 10102, and the dialog stays.
    void OnOK() override;
};

// The 4 x 4 matrix typed in or composed with the buttons; the computation is
// CTransformationMatrix's. Opens with the identity; OK hands the fields' matrix over.
class CTransformationDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 597;
    // Element (row, column) is control kIdFirstElement + 4 row + column; the last row is
    // shown, not edited.
    static constexpr int kIdFirstElement = 2100;
    static constexpr int kIdScale = 1474, kIdShift = 2088, kIdXRotation = 2090, kIdYRotation = 2091,
                         kIdZRotation = 2092, kIdFromFile = 1870, kIdReset = 1871;
    static constexpr double kMaxElement = 1e12;

    explicit CTransformationDlg(QWidget* parent = nullptr);
    double m_matrix[16] = {};  // row-major

    void ResetMatrix();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnScale();
    void OnShift();
    void OnXRotation();
    void OnYRotation();
    void OnZRotation();
    // axis 0 x, 1 y, 2 z.
    void RotateAbout(int axis);
    void OnFromFile();
    // The fields into the matrix (false when one does not hold a number), and back.
    bool ReadFields();
    void ShowMatrix();
};

// One angle in degrees for an axis rotation of the matrix dialog.
class CRotAngleDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 598;
    static constexpr int kIdAngle = 1877;

    explicit CRotAngleDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    double m_dAngle = 0.0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};
