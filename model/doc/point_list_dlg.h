// The coordinate list: every point of the active model, one row each, kept in step with
// the model's point selection; the user edits, deletes and moves points from it and
// switches their TIN flag with one click.
#pragma once

#include <string>

#include "dialogs/point_list_ctrl.h"
#include "platform/ui/dialog.h"

class CMensuraDoc;
class QShowEvent;

class CPointListDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 232;
    static constexpr int kIdList = 1269, kIdCategory = 1298, kIdSystem = 1361, kIdSelectAll = 1171,
                         kIdSelectNone = 1328, kIdChange = 1308, kIdDelete = 1297,
                         kIdChangeLayer = 1124;
    static constexpr int kColumnTin = 2;
    static constexpr int kLargeList = 500;

    explicit CPointListDlg(QWidget* parent = nullptr);

    void SetDocument(CMensuraDoc* doc) { m_pDoc = doc; }
    CMensuraDoc* GetDocument() const { return m_pDoc; }
    CPointListCtrl& GetList() { return m_list; }

    // Rebuilds the rows from the document; while the window is hidden the fill waits
    // until it is shown.
    void FillList();
    void SyncSelection();
    void SelectPointRow(int index);
    int FindPointByImageName(const std::string& imageName) const;
    void UpdateUnitColumns();
    void FocusList();
    bool IsRefillPending() const { return m_bRefillPending; }

    void OnChange();
    void OnDelete();
    void OnChangeLayer();
    void OnSelectAll(bool select);
    // A press on a cell; a press on the TIN cell of a selected row flips the TIN flag of
    // every selected point and keeps the selection.
    void OnListClick(int row, int column);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildColumns();
    void AddPointRow(int index);
    void WriteRow(int row, int index);
    void FillStationColumns();
    void ClearRows();
    void OnItemChanged(int row);
    void CloseList();
    int SelectedRowCount() const;
    // The point of a row; -1 when the row's index names no point.
    int PointOfRow(int row) const;

    CMensuraDoc* m_pDoc = nullptr;
    CPointListCtrl m_list;
    bool m_bRefillPending = false;
    bool m_bShown = false;
    bool m_bProgress = false;
    bool m_bBusy = false;  // rows are being cleared or filled
};
