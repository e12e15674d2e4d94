// A report list that tells its dialog which cell a click hit before the list acts on it,
// so that the dialog can take the click for itself (a layer's display column) and keep
// the selection as it is.
#pragma once

#include <memory>
#include <vector>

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

    // Sorting on a header click: the column's kind (0 text, 1 integer, 2 real number);
    // columns without a kind do not sort. The current column reverses its direction,
    // another one sorts ascending; the item data travel with the rows.
    void SetSortKinds(std::vector<int> kinds) { m_sortKinds = std::move(kinds); }
    void SortByColumn(int column);
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsAscending() const { return m_bAscending != 0; }

private:
    bool m_bPassClick = true;
    int m_nSortColumn = -1;
    int m_bAscending = 1;
    std::vector<int> m_sortKinds;
    std::unique_ptr<QObject> input_;
};
