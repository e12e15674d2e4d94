// A report list that tells its dialog which cell a click hit before the list acts on it,
// so that the dialog can take the click for itself (a layer's display column) and keep
// the selection as it is.
#pragma once

#include <memory>

#include "platform/ui/controls.h"

class QObject;

class CPointListCtrl : public platform::ListCtrl {
public:
    // Sent to the dialog on a press on a cell: wParam the row, lParam the column.
    static constexpr unsigned kMsgClick = 0x406;
    // Sent on a double click on a cell, with the same parameters.
    static constexpr unsigned kMsgDoubleClick = 0x420;

    CPointListCtrl();
    ~CPointListCtrl() override;
    void Attach(QWidget* w) override;

    // Whether the list goes on to handle the click it reported (selection and the like).
    // Each click sets it again before it is reported.
    void SetPassClick(bool pass) { m_bPassClick = pass; }
    // Handles a press at list pixel (x, y); true when the list is to ignore it.
    bool OnButtonDown(int x, int y, bool double_click);

private:
    bool m_bPassClick = true;
    std::unique_ptr<QObject> input_;
};
