// The confirmations of the image measurement: deleting all points (203), and the rough
// location of the projected targets before they are measured (211) or, in continuous
// measurement, before the image is stored and closed (210). Their callers decide what
// the answers mean: OK goes on, Cancel ("Retry") lets the user measure the marks again.
#pragma once

#include "platform/ui/dialog.h"

namespace lensfit {

class CDelAllPointDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 203;
    explicit CDelAllPointDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

protected:
    bool OnInitDialog() override;
};

class CFourConfirmDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 210;
    explicit CFourConfirmDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

protected:
    bool OnInitDialog() override;
};

class CTargetConfirmDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 211;
    explicit CTargetConfirmDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

protected:
    bool OnInitDialog() override;
};

}  // namespace lensfit
