/*
 * Arranges child widgets in a grid and moves its boundaries when a bar is dragged. rows_ and cols_
 * hold the sizes, and their lengths are the current grid; panes_ is a row-by-row table whose
 * stride is max_cols_, so cells keep their index while a dynamic grid grows. A bar passes its
 * release position to TrackRowBar or TrackColumnBar, which change one ideal size or delete a row
 * or column. Layout turns ideal sizes into current ones and RecalcLayout applies them. After a
 * change of the grid, RebuildBars must run before RecalcLayout, which takes the bars in creation
 * order.
 */
#include "platform/ui/splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "platform/ui/document.h"
#include "platform/ui/view.h"

namespace platform {

// A bar between two rows or columns, dragged with the left button.
class SplitterWnd::Bar : public QWidget {
public:
    Bar(SplitterWnd* owner, bool row_bar, int index)
        : QWidget(owner), owner_(owner), row_bar_(row_bar), index_(index) {
        setCursor(row_bar ? Qt::SplitVCursor : Qt::SplitHCursor);
        // paintEvent fills the whole rectangle, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            grab_ = row_bar_ ? e->position().y() : e->position().x();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || grab_ < 0)
            return;
        // The grab offset is taken off so that the result is the bar's edge, not the pointer: a
        // bar grabbed 2 pixels in and released at 150 in the owner gives 148. Nothing moves until
        // the release.
        const QPointF in_owner = mapTo(owner_, e->position().toPoint());
        const int pos = int((row_bar_ ? in_owner.y() : in_owner.x()) - grab_);
        grab_ = -1;
        // The bar may be deleted by the tracking (its pane went).
        SplitterWnd* owner = owner_;
        if (row_bar_)
            owner->TrackRowBar(index_, pos);
        else
            owner->TrackColumnBar(index_, pos);
    }

private:
    SplitterWnd* owner_;
    bool row_bar_;
    int index_;
    // Offset of the press within the bar along the drag direction; -1 while no drag is under way.
    double grab_ = -1;
};

SplitterWnd::SplitterWnd(QWidget* parent) : QWidget(parent) {}

// Bars and the panes given to SetPane are child widgets, so the QWidget destructor deletes them.
SplitterWnd::~SplitterWnd() = default;

bool SplitterWnd::CreateStatic(QWidget* parent, int rows, int cols) {
    // At most 16 columns keeps the row * 16 + col of IdFromRowCol distinct for each pane. A filled
    // panes_ means the grid was already set up.
    if (rows < 1 || cols < 1 || rows > 16 || cols > 16 || !panes_.empty())
        return false;
    if (parent)
        setParent(parent);
    dynamic_ = false;
    max_rows_ = rows;
    max_cols_ = cols;
    rows_.assign(size_t(rows), Info{});
    cols_.assign(size_t(cols), Info{});
    panes_.assign(size_t(rows * cols), nullptr);
    RebuildBars();
    return true;
}

void SplitterWnd::SetPane(int row, int col, QWidget* pane, Size initial) {
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || !pane)
        return;
    pane->setParent(this);
    Cell(row, col) = pane;
    // The largest request in a row or column wins: panes asking for heights 80 and 120 give the
    // row an ideal of 120.
    rows_[size_t(row)].ideal = std::max(rows_[size_t(row)].ideal, initial.cy);
    cols_[size_t(col)].ideal = std::max(cols_[size_t(col)].ideal, initial.cx);
    // setParent hides a widget, so it has to be shown again.
    pane->show();
    RecalcLayout();
}

View* SplitterWnd::CreateView(int row, int col, CreateContext& context, Size initial) {
    // An occupied cell is refused, so a view never displaces a pane here.
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || Cell(row, col))
        return nullptr;
    View* view = MdiChildFrame::CreateView(context, this);
    if (!view)
        return nullptr;
    SetPane(row, col, view, initial);
    return view;
}

bool SplitterWnd::Create(QWidget* parent, int max_rows, int max_cols, Size min_pane,
                         CreateContext& context) {
    if (max_rows < 1 || max_rows > 2 || max_cols < 1 || max_cols > 2 || !panes_.empty())
        return false;
    if (parent)
        setParent(parent);
    dynamic_ = true;
    max_rows_ = max_rows;
    max_cols_ = max_cols;
    min_pane_ = min_pane;
    context_ = context;
    rows_.assign(1, Info{0, min_pane.cy, 0});
    cols_.assign(1, Info{0, min_pane.cx, 0});
    // Sized for the largest grid at once, though only cell (0, 0) is in use; a split then fills
    // cells without moving others.
    panes_.assign(size_t(max_rows * max_cols), nullptr);
    View* first = MdiChildFrame::CreateView(context_, this);
    if (!first)
        return false;
    Cell(0, 0) = first;
    first->show();
    RebuildBars();
    RecalcLayout();
    return true;
}

QWidget* SplitterWnd::GetPane(int row, int col) const {
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount())
        return nullptr;
    return Cell(row, col);
}

View* SplitterWnd::GetView(int row, int col) const {
    // Null for an empty cell or a bad index, and also for a pane that is not a View.
    return dynamic_cast<View*>(GetPane(row, col));
}

View* SplitterWnd::NewView(QWidget* like) {
    // A split pane shows the same document as the pane it was split from.
    CreateContext context = context_;
    // Changes only the local copy; context_ keeps its document and serves panes that have none.
    if (auto* view = dynamic_cast<View*>(like); view && view->GetDocument())
        context.document = view->GetDocument();
    View* view = MdiChildFrame::CreateView(context, this);
    if (!view)
        return nullptr;
    view->show();
    view->OnInitialUpdate();
    return view;
}

bool SplitterWnd::SplitRow(int size_before) {
    if (!dynamic_ || GetRowCount() >= max_rows_)
        return false;
    const int total = height();
    // Both parts and the bar must fit: with a height of 200 and a minimum of 10, size_before may
    // run from 10 to 184, as 200 - 184 - 6 is 10.
    if (size_before < min_pane_.cy || total - size_before - kBarWidth < min_pane_.cy)
        return false;
    // A dynamic grid has at most two rows, so the row being split is row 0 and the new one is row
    // 1. The new row needs no ideal size, because the last row takes the rest.
    rows_[0].ideal = size_before;
    rows_.push_back(Info{0, min_pane_.cy, 0});
    for (int c = 0; c < GetColumnCount(); ++c)
        Cell(1, c) = NewView(Cell(0, c));
    RebuildBars();
    RecalcLayout();
    return true;
}

bool SplitterWnd::SplitColumn(int size_before) {
    if (!dynamic_ || GetColumnCount() >= max_cols_)
        return false;
    const int total = width();
    if (size_before < min_pane_.cx || total - size_before - kBarWidth < min_pane_.cx)
        return false;
    cols_[0].ideal = size_before;
    cols_.push_back(Info{0, min_pane_.cx, 0});
    // Each existing row gets its own new view, so splitting a grid of two rows adds two.
    for (int r = 0; r < GetRowCount(); ++r)
        Cell(r, 1) = NewView(Cell(r, 0));
    RebuildBars();
    RecalcLayout();
    return true;
}

void SplitterWnd::RemovePane(QWidget* pane) {
    if (!pane)
        return;
    if (auto* view = dynamic_cast<View*>(pane)) {
        MdiChildFrame* frame = view->GetParentFrame();
        // The frame's active view is moved to another of its views, or to null if there is none,
        // before this one is detached and deleted.
        if (frame && frame->GetActiveView() == view) {
            View* other = nullptr;
            for (View* v : frame->GetViews())
                if (v != view) {
                    other = v;
                    break;
                }
            frame->SetActiveView(other);
        }
        // The document stays open: another pane still shows it.
        if (Document* doc = view->GetDocument()) {
            // The setting is switched off only for this removal and then put back as it was.
            const bool keep = doc->auto_delete();
            doc->set_auto_delete(false);
            doc->RemoveView(view);
            doc->set_auto_delete(keep);
        }
    }
    // Deletion waits for the event loop, so the pane is hidden at once to keep it from showing
    // over the new layout.
    pane->hide();
    pane->deleteLater();
}

void SplitterWnd::DeleteRow(int row) {
    if (row < 0 || row >= GetRowCount() || GetRowCount() == 1)
        return;
    for (int c = 0; c < GetColumnCount(); ++c) {
        RemovePane(Cell(row, c));
        Cell(row, c) = nullptr;
    }
    // Closes the gap: deleting row 0 of two moves row 1's panes up and leaves its old cells null,
    // ready for a later split.
    for (int r = row; r + 1 < GetRowCount(); ++r)
        for (int c = 0; c < GetColumnCount(); ++c) {
            Cell(r, c) = Cell(r + 1, c);
            Cell(r + 1, c) = nullptr;
        }
    // Comes after both loops, which still need the old row count.
    rows_.erase(rows_.begin() + row);
    RebuildBars();
    RecalcLayout();
}

void SplitterWnd::DeleteColumn(int col) {
    if (col < 0 || col >= GetColumnCount() || GetColumnCount() == 1)
        return;
    for (int r = 0; r < GetRowCount(); ++r) {
        RemovePane(Cell(r, col));
        Cell(r, col) = nullptr;
    }
    // The stride stays max_cols_, so panes shift only within their own row.
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = col; c + 1 < GetColumnCount(); ++c) {
            Cell(r, c) = Cell(r, c + 1);
            Cell(r, c + 1) = nullptr;
        }
    cols_.erase(cols_.begin() + col);
    RebuildBars();
    RecalcLayout();
}

void SplitterWnd::SetRowInfo(int row, int ideal, int min) {
    if (row < 0 || row >= GetRowCount())
        return;
    // Negative sizes are stored as 0.
    rows_[size_t(row)].ideal = std::max(0, ideal);
    rows_[size_t(row)].min = std::max(0, min);
}

void SplitterWnd::SetColumnInfo(int col, int ideal, int min) {
    if (col < 0 || col >= GetColumnCount())
        return;
    cols_[size_t(col)].ideal = std::max(0, ideal);
    cols_[size_t(col)].min = std::max(0, min);
}

void SplitterWnd::GetRowInfo(int row, int& current, int& min) const {
    // Cleared first, so a bad index yields 0 for both. The current size is that of the last
    // layout, not the ideal.
    current = min = 0;
    if (row < 0 || row >= GetRowCount())
        return;
    current = rows_[size_t(row)].current;
    min = rows_[size_t(row)].min;
}

void SplitterWnd::GetColumnInfo(int col, int& current, int& min) const {
    current = min = 0;
    if (col < 0 || col >= GetColumnCount())
        return;
    current = cols_[size_t(col)].current;
    min = cols_[size_t(col)].min;
}

// Sizes are handed out in order from what the bars leave. A total of 200 with ideals 80 and 50
// before a last entry leaves 188 after two bars, giving 80, 50 and 58. If space runs out, later
// entries shrink to 0; a total smaller than the bars makes left negative, and each size is then 0.
void SplitterWnd::Layout(std::vector<Info>& infos, int total) {
    int left = total - kBarWidth * int(infos.size() - 1);
    for (size_t i = 0; i < infos.size(); ++i) {
        const bool last = i + 1 == infos.size();
        int size = last ? left : std::min(infos[i].ideal, left);
        infos[i].current = std::max(0, size);
        left -= infos[i].current;
    }
}

void SplitterWnd::RecalcLayout() {
    Layout(rows_, height());
    Layout(cols_, width());
    int y = 0;
    // Runs on through both bar loops below, matching the order in RebuildBars: row bars first,
    // then column bars.
    size_t bar = 0;
    for (int r = 0; r < GetRowCount(); ++r) {
        int x = 0;
        const int h = rows_[size_t(r)].current;
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int w = cols_[size_t(c)].current;
            // Cells of a static grid stay null until they are filled, but still take up their
            // space.
            if (QWidget* pane = Cell(r, c))
                pane->setGeometry(x, y, w, h);
            x += w + kBarWidth;
        }
        y += h + kBarWidth;
    }
    // Bars: the row bars span the width, the column bars the height.
    y = 0;
    for (int r = 0; r + 1 < GetRowCount(); ++r) {
        y += rows_[size_t(r)].current;
        if (bar < bars_.size())
            bars_[bar++]->setGeometry(0, y, width(), kBarWidth);
        y += kBarWidth;
    }
    int x = 0;
    for (int c = 0; c + 1 < GetColumnCount(); ++c) {
        x += cols_[size_t(c)].current;
        if (bar < bars_.size())
            bars_[bar++]->setGeometry(x, 0, kBarWidth, height());
        x += kBarWidth;
    }
}

void SplitterWnd::RebuildBars() {
    // deleteLater, not delete: a drag can end here while the bar's own mouseReleaseEvent is still
    // running.
    for (Bar* b : bars_)
        b->deleteLater();
    bars_.clear();
    for (int r = 0; r + 1 < GetRowCount(); ++r) {
        bars_.push_back(new Bar(this, true, r));
        // A child added to a parent that is already visible stays hidden until shown.
        bars_.back()->show();
    }
    for (int c = 0; c + 1 < GetColumnCount(); ++c) {
        bars_.push_back(new Bar(this, false, c));
        bars_.back()->show();
    }
}

void SplitterWnd::TrackRowBar(int index, int pos) {
    if (index < 0 || index + 1 >= GetRowCount())
        return;
    // Start of row `index`, which turns pos into that row's new height.
    int before = 0;
    for (int r = 0; r < index; ++r)
        before += rows_[size_t(r)].current + kBarWidth;
    const int size = pos - before;
    // The two neighbours share a fixed sum. With heights 80 and 114, dragging to 120 leaves 74
    // below; with a minimum of 10, dragging to 5 deletes the upper row, and dragging to 190 leaves
    // 4 and deletes the lower.
    const int after = rows_[size_t(index)].current + rows_[size_t(index + 1)].current - size;
    if (dynamic_ && size < min_pane_.cy) {
        DeleteRow(index);
        return;
    }
    if (dynamic_ && after < min_pane_.cy) {
        DeleteRow(index + 1);
        return;
    }
    // Only the row before the bar gets a new ideal, so in a static grid of three or more rows the
    // last row, not the neighbour, absorbs the change while space allows.
    rows_[size_t(index)].ideal = std::max(0, size);
    RecalcLayout();
}

void SplitterWnd::TrackColumnBar(int index, int pos) {
    if (index < 0 || index + 1 >= GetColumnCount())
        return;
    int before = 0;
    for (int c = 0; c < index; ++c)
        before += cols_[size_t(c)].current + kBarWidth;
    const int size = pos - before;
    const int after = cols_[size_t(index)].current + cols_[size_t(index + 1)].current - size;
    // Checked before the right-hand side, so if both columns would be too narrow, the left one
    // goes.
    if (dynamic_ && size < min_pane_.cx) {
        DeleteColumn(index);
        return;
    }
    if (dynamic_ && after < min_pane_.cx) {
        DeleteColumn(index + 1);
        return;
    }
    cols_[size_t(index)].ideal = std::max(0, size);
    RecalcLayout();
}

void SplitterWnd::resizeEvent(QResizeEvent*) {
    // Layout leaves the ideal sizes alone, so panes squeezed by a small window regain them when it
    // grows.
    RecalcLayout();
}

}  // namespace platform
