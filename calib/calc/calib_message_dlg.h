// The dialog "Result of Camera Calibration": the total judge, the state message and the
// accuracy figures of the last calculation, in read-only fields.
#pragma once

#include <string>

#include "calib/calc/result_texts.h"
#include "platform/ui/dialog.h"

namespace lensfit {

class CCalibMessageDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 212;
    static constexpr int kIdMessage = 527;
    static constexpr int kIdTotalJudge = 528;
    static constexpr int kIdInternalX = 555;
    static constexpr int kIdInternalY = 556;
    static constexpr int kIdInternalZ = 557;
    static constexpr int kIdInternalXyz = 558;
    static constexpr int kIdResidualX = 559;
    static constexpr int kIdResidualY = 560;
    static constexpr int kIdResidualZ = 561;
    static constexpr int kIdResidualXyz = 562;
    static constexpr int kIdImageResidual = 563;

    explicit CCalibMessageDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    // Fills the eleven strings from the texts of a result.
    void SetTexts(const CResultTexts& texts);

    std::string m_strMessage;
    std::string m_strTotalJudge;
    std::string m_strImageResidual;
    std::string m_strInternalX;
    std::string m_strInternalXyz;
    std::string m_strInternalY;
    std::string m_strInternalZ;
    std::string m_strResidualX;
    std::string m_strResidualXyz;
    std::string m_strResidualY;
    std::string m_strResidualZ;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

}  // namespace lensfit
