// The tie-point lists: every object point of an orientation against every image ("Tie Point
// List (Image)"), or every point of a model registration against every model ("Tie Point
// List (Model)"), with the choice to show only the images (models) that share the selected
// points. A double click on an image cell opens that image at the point.
#pragma once

#include <string>

#include "dialogs/point_list_ctrl.h"
#include "orientation/state/tie_point_table.h"
#include "platform/ui/dialog.h"

class CImage;
class COrientation;
class CModelChain;

// What a double click on an image cell asks of the model: open (or activate) the image's
// document and move its view to the point.
class CTiePointHost {
public:
    virtual ~CTiePointHost() = default;
    virtual void OpenImageAtPoint(const CImage& image, const std::string& pointName) = 0;
};

class CTiePtListDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 479;
    static constexpr int kIdList = 1900, kIdShowAll = 1911, kIdShowSharing = 1912;
    static constexpr unsigned kHeaderIndex = 17196;  // "Index"

    explicit CTiePtListDlg(QWidget* parent = nullptr);

    // The table's source, read when the dialog opens; the host may be null.
    void SetSource(CTiePointHost* document, const COrientation* orientation);
    void SetSource(CTiePointHost* document, const CModelChain* chain);

    // 0 show all images (models), 1 only those sharing the selected points.
    int m_nShow = 0;

    // Columns 0-3 and every image (model) column fitted to its texts; with "show only
    // sharing", the image (model) columns none of the selected rows lies in are hidden.
    void SizeColumns();
    // A double click on row `row`, column `column`.
    void OnOpenCell(int row, int column);

protected:
    CTiePtListDlg(unsigned idd, int listId, QWidget* parent);
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillTable();
    void FitColumn(int column);
    // The point of a row, from the number in its Index column (the rows may be sorted).
    int RowPoint(int row) const;

    CPointListCtrl m_list;
    int listId_;
    CTiePointHost* document_ = nullptr;
    const COrientation* orientation_ = nullptr;
    const CModelChain* chain_ = nullptr;
    CTiePointTable table_;
};

class CTiePtListDlg2 : public CTiePtListDlg {
public:
    static constexpr unsigned kIdd = 491;
    static constexpr int kIdList = 1269;

    explicit CTiePtListDlg2(QWidget* parent = nullptr);
};
