// The small modal dialogs of single points: typed coordinates of a new point, the edit
// of one listed point and the confirmation of a deletion.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

// "Input Coordinates": the name, the three values in the order of the coordinate-system
// setting and whether the point is a TIN vertex.
class CInputPointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 269;
    static constexpr int kIdName = 1182, kIdX = 1040, kIdY = 1041, kIdZ = 1304, kIdTin = 1302,
                         kIdGroup = 1378, kIdUnitX = 1759, kIdUnitY = 1760, kIdUnitZ = 1761;
    static constexpr int kMaxName = 64;
    static constexpr double kMaxValue = 9999999.9999;
    static constexpr unsigned kIdsTitleEnh = 17294, kIdsTitleNeh = 17295;

    explicit CInputPointDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    std::string m_strName;
    double m_dX = 0.0, m_dY = 0.0, m_dZ = 0.0;
    int m_bTinVertex = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The edit of one point of the coordinate list.
class CChangePointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 271;
    static constexpr int kIdCategory = 1298, kIdIndex = 1299, kIdName = 1182, kIdX = 1040,
                         kIdY = 1041, kIdZ = 1304, kIdTin = 1302, kIdUnitX = 1759, kIdUnitY = 1760,
                         kIdUnitZ = 1761;

    explicit CChangePointDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    std::string m_strCategory, m_strIndex, m_strName;
    double m_dX = 0.0, m_dY = 0.0, m_dZ = 0.0;
    int m_bUseForTin = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The confirmation before points of the coordinate list are deleted.
class CDeletePointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 272;
    static constexpr int kIdCategory = 1298, kIdIndex = 1299, kIdName = 1182, kIdX = 1040,
                         kIdY = 1041, kIdZ = 1304;

    explicit CDeletePointDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    std::string m_strCategory, m_strIndex, m_strNames;
    double m_dX = 0.0, m_dY = 0.0, m_dZ = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
