// The About box; a click with Shift and Ctrl held shows the program's file version.
#pragma once

#include "platform/ui/dialog.h"

class QMouseEvent;

namespace lensfit {

class CAboutDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 200;
    static constexpr int kIdVersionText = 1100;

    explicit CAboutDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    // `flags`: the MK_ flags of the click; exactly left button + Shift + Ctrl shows the
    // version box.
    void OnLButtonDown(unsigned flags);

protected:
    bool OnInitDialog() override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The program's file version, "Version 2.11.0.0".
std::string FileVersionText();

}  // namespace lensfit
