// A splitter window: panes in rows and columns with draggable bars between them.
// Static splitters have a fixed grid whose panes the frame creates one by one;
// dynamic ones start with one view and split into at most their maximum grid, each
// new pane a new view of the same document, and a pane dragged below its minimum
// size goes away.
#pragma once

#include <QWidget>

#include <vector>

#include "platform/ui/device_context.h"
#include "platform/ui/frame.h"

namespace platform {

class View;

class SplitterWnd : public QWidget {
public:
    static constexpr int kBarWidth = 6;
    // The framework's numbering of panes, row by row.
    static constexpr unsigned kFirstPaneId = 0xE900;

    explicit SplitterWnd(QWidget* parent = nullptr);
    ~SplitterWnd() override;

    // A static grid of `rows` x `cols` empty panes.
    bool CreateStatic(QWidget* parent, int rows, int cols);
    // Fills a static pane with a new view of the context's kind (or of `make`), sized
    // `initial` as its row's and column's ideal size.
    View* CreateView(int row, int col, CreateContext& context, Size initial);
    // Puts any window in a static pane (a nested splitter, a control).
    void SetPane(int row, int col, QWidget* pane, Size initial);

    // A dynamic splitter of at most `max_rows` x `max_cols` (each 1 or 2), whose panes
    // are never smaller than `min_pane`; its first view is made from the context.
    bool Create(QWidget* parent, int max_rows, int max_cols, Size min_pane, CreateContext& context);

    bool IsDynamic() const { return dynamic_; }
    int GetRowCount() const { return int(rows_.size()); }
    int GetColumnCount() const { return int(cols_.size()); }
    int GetMaxRowCount() const { return max_rows_; }
    int GetMaxColumnCount() const { return max_cols_; }
    QWidget* GetPane(int row, int col) const;
    View* GetView(int row, int col) const;
    unsigned IdFromRowCol(int row, int col) const {
        return kFirstPaneId + unsigned(row * 16 + col);
    }

    // Dynamic splitting: a new row below (column to the right of) the first, the first
    // keeping `size_before` pixels. False at the maximum or when a pane would be below
    // its minimum.
    bool SplitRow(int size_before);
    bool SplitColumn(int size_before);
    // Removes a row or column and its views (the last one never goes).
    void DeleteRow(int row);
    void DeleteColumn(int col);

    // Ideal and minimum sizes of a row or column, applied at RecalcLayout.
    void SetRowInfo(int row, int ideal, int min);
    void SetColumnInfo(int col, int ideal, int min);
    void GetRowInfo(int row, int& current, int& min) const;
    void GetColumnInfo(int col, int& current, int& min) const;
    // Lays the panes out: each row and column at its ideal size, the last ones taking
    // what is left.
    void RecalcLayout();

    // Moves the bar after row (column) `index` to `pos` pixels from the top (left), as
    // a drag of the bar does; in a dynamic splitter a pane left below its minimum goes.
    void TrackRowBar(int index, int pos);
    void TrackColumnBar(int index, int pos);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class Bar;
    struct Info {
        int ideal = 0, min = 0, current = 0;
    };
    QWidget*& Cell(int row, int col) {
        return panes_[size_t(row) * size_t(max_cols_) + size_t(col)];
    }
    QWidget* Cell(int row, int col) const {
        return panes_[size_t(row) * size_t(max_cols_) + size_t(col)];
    }
    View* NewView(QWidget* like);
    void RemovePane(QWidget* pane);
    void RebuildBars();
    void Layout(std::vector<Info>& infos, int total);

    bool dynamic_ = false;
    int max_rows_ = 1, max_cols_ = 1;
    Size min_pane_{10, 10};
    CreateContext context_;
    std::vector<Info> rows_, cols_;
    std::vector<QWidget*> panes_;
    std::vector<Bar*> bars_;
};

}  // namespace platform
