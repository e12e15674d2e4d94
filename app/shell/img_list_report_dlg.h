// The warning that lists the chosen image files whose format is not read.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CImgListReportDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 309;
    static constexpr int kIdList = 1448;
    explicit CImgListReportDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    void AddLine(const std::string& text) { m_lines.push_back(text); }

protected:
    bool OnInitDialog() override;

private:
    std::vector<std::string> m_lines;
};
