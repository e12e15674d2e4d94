/*
 * Reports left presses on the cells of a table to the nearest message-taking parent before the
 * table acts on them, and sorts rows by column. An event filter on the viewport hands presses to
 * OnButtonDown; the receiver may call SetPassClick(false) while it handles the message, and the
 * filter then swallows the event. The filter has to follow the attached table, so Attach moves it
 * and the destructor removes it.
 */
#include "dialogs/point_list_ctrl.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTableWidget>

#include "dialogs/list_sorter.h"
#include "platform/ui/window.h"

namespace {

class PointListInput : public QObject {
public:
    explicit PointListInput(CPointListCtrl& list) : list_(list) {}

    // Qt sends a plain press before the double-click event, so a double click is reported first as
    // a click and then as a double click.
    bool eventFilter(QObject*, QEvent* e) override {
        const bool press = e->type() == QEvent::MouseButtonPress;
        const bool dbl = e->type() == QEvent::MouseButtonDblClick;
        if (!press && !dbl)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton)
            return false;
        const QPoint p = me->position().toPoint();
        return list_.OnButtonDown(p.x(), p.y(), dbl);
    }

private:
    CPointListCtrl& list_;
};

// The window that handles the list's messages: the nearest parent that takes messages.
platform::MessageWindow* MessageParent(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* m = dynamic_cast<platform::MessageWindow*>(p))
            return m;
    return nullptr;
}

}  // namespace

CPointListCtrl::CPointListCtrl() = default;

CPointListCtrl::~CPointListCtrl() {
    if (QTableWidget* t = table(); t && input_)
        t->viewport()->removeEventFilter(input_.get());
}

void CPointListCtrl::Attach(QWidget* w) {
    if (w == widget())
        return;
    // The filter must leave the old viewport before ListCtrl::Attach changes what table() returns.
    if (QTableWidget* t = table(); t && input_)
        t->viewport()->removeEventFilter(input_.get());
    ListCtrl::Attach(w);
    if (QTableWidget* t = table()) {
        if (!input_)
            input_ = std::make_unique<PointListInput>(*this);
        t->viewport()->installEventFilter(input_.get());
    }
}

bool CPointListCtrl::OnButtonDown(int x, int y, bool double_click) {
    // Set anew so that a refusal of an earlier click does not carry over to this one.
    m_bPassClick = true;
    QTableWidget* t = table();
    if (!t)
        return false;
    const QModelIndex cell = t->indexAt(QPoint(x, y));
    if (!cell.isValid())
        return false;
    if (platform::MessageWindow* parent = MessageParent(t))
        parent->SendMessage(double_click ? kMsgDoubleClick : kMsgClick,
                            platform::WParam(cell.row()), platform::LParam(cell.column()));
    return !m_bPassClick;
}

void CPointListCtrl::SortByColumn(int column) {
    if (column < 0 || column >= static_cast<int>(m_sortKinds.size()))
        return;
    // A repeated column flips 1 to 0 and back; a different one starts at 1.
    m_bAscending = column == m_nSortColumn ? !m_bAscending : 1;
    m_nSortColumn = column;
    {
        CSortListCtrl sorter(this, column, m_sortKinds[static_cast<size_t>(column)]);
        sorter.Sort(m_bAscending != 0);
    }
    if (GetItemCount() > 0)
        EnsureVisible(0);
}
