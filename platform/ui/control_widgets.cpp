/*
 * Turns dialog template entries into Qt widgets and their Qt signals into notices sent through
 * SendNotify. CreateControlWidget scales the entry's place, picks a maker from a table indexed by
 * kind, and lets the maker change the place before it is applied. For label edits the receiver can
 * refuse, and the last accepted text is then put back. Owner-drawn combos and report lists have
 * painting of their own: the first lets its owner draw the items, the second lets a callback draw
 * over the finished table.
 */
#include "platform/ui/control_widgets.h"
#include <QFontMetrics>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>

#include "platform/ui/text.h"

namespace platform::detail {

namespace {

// Item data kept beside what the user sees: kTextRole holds the last accepted text, kCheckRole the
// last reported check (0 or 1). The change handlers compare against them to tell an edit or a
// check from other item changes.
constexpr int kTextRole = Qt::UserRole + 2;
constexpr int kCheckRole = Qt::UserRole + 3;

class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    explicit OwnerDrawDelegate(OwnerDrawCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!combo_->owner())
            return QStyledItemDelegate::paint(painter, option, index);
        unsigned state = 0;
        if (option.state & QStyle::State_Selected)
            state |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            state |= ODS_FOCUS;
        painter->drawImage(option.rect.topLeft(),
                           combo_->RenderItem(index.row(), option.rect.size(), state));
    }

    // The owner decides the height alone; the width stays Qt's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (combo_->owner())
            s.setHeight(combo_->owner()->MeasureItem(index.row()));
        return s;
    }

private:
    OwnerDrawCombo* combo_;
};

}  // namespace

OwnerDrawCombo::OwnerDrawCombo(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new OwnerDrawDelegate(this));
}

void OwnerDrawCombo::SetOwner(ComboBox* owner) {
    owner_ = owner;
    update();
}

// Lets the owner draw one item into a fresh bitmap filled with the palette's base colour; without
// an owner that plain fill is the result. Both the open list and the closed box use it.
QImage OwnerDrawCombo::RenderItem(int index, QSize size, unsigned state) {
    Bitmap bmp(size.width(), size.height(), FromQColor(palette().color(QPalette::Base)));
    if (owner_) {
        DC dc;
        dc.SelectObject(&bmp);
        DrawItemInfo info;
        info.control_id = ControlId(this);
        info.item = index;
        info.action = ODA_DRAWENTIRE;
        info.state = state;
        info.dc = &dc;
        info.rect = Rect{0, 0, size.width(), size.height()};
        info.item_data = owner_->GetItemData(index);
        owner_->DrawItem(info);
        // The bitmap is taken out of the context before its image is read. The cast gives the null
        // its pointer type, so that the call is the one for bitmaps.
        dc.SelectObject(static_cast<Bitmap*>(nullptr));
    }
    return bmp.image();
}

// Draws the frame and arrow through the style, then the current item where the text would stand.
// With no current item the field stays as the style drew it.
void OwnerDrawCombo::paintEvent(QPaintEvent* e) {
    if (!owner_)
        return QComboBox::paintEvent(e);
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0 && field.isValid())
        p.drawImage(field.topLeft(),
                    RenderItem(currentIndex(), field.size(),
                               ODS_COMBOBOXEDIT | (hasFocus() ? ODS_SELECTED : 0)));
}

ReportList::ReportList(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        NotifyInfo info;
        info.code = notify::kColumnClick;
        info.sub_item = col;
        SendNotify(this, info);
    });
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int col) {
        NotifyInfo info;
        info.code = notify::kClick;
        info.item = row;
        info.sub_item = col;
        SendNotify(this, info);
    });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        NotifyInfo info;
        info.code = notify::kDblClk;
        info.item = row;
        info.sub_item = col;
        SendNotify(this, info);
    });
    // The notice carries the current row, which can be -1 and need not be the row whose selection
    // changed. sub_item keeps its default.
    connect(this, &QTableWidget::itemSelectionChanged, this, [this] {
        NotifyInfo info;
        info.code = notify::kItemChanged;
        info.item = currentRow();
        SendNotify(this, info);
    });
    // A change the program did not make through the handle: a check or an edit.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        // Qt reports other item changes here too, such as colours and flags; only a new check
        // state or a new text gets past the two comparisons below.
        const int row = it->row(), col = it->column();
        if (it->flags() & Qt::ItemIsUserCheckable) {
            const int check = it->checkState() == Qt::Checked ? 1 : 0;
            if (check != it->data(kCheckRole).toInt()) {
                // setData would raise itemChanged again. The block lasts until the return, so list
                // changes made by the receiver raise no signals of the list either.
                QSignalBlocker block(this);
                it->setData(kCheckRole, check);
                NotifyInfo info;
                info.code = notify::kItemChanged;
                info.item = row;
                info.sub_item = col;
                SendNotify(this, info);
                return;
            }
        }
        // An item without kTextRole yields an empty string here, so its first non-empty text
        // counts as an edit.
        const QString committed = it->data(kTextRole).toString();
        if (it->text() == committed)
            return;
        NotifyInfo info;
        info.code = notify::kEndLabelEdit;
        info.item = row;
        info.sub_item = col;
        info.text = FromQt(it->text());
        // Sent before the role is updated: the receiver's answer in info.refuse decides which text
        // becomes the accepted one.
        SendNotify(this, info);
        QSignalBlocker block(this);
        if (info.refuse)
            it->setText(committed);
        else
            it->setData(kTextRole, it->text());
        // Editing stays possible only in column 0 of a list with sw_editlabels; elsewhere the item
        // is locked again once an edit has changed it.
        if (!property("sw_editlabels").toBool() || col != 0)
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    });
}

void ReportList::paintEvent(QPaintEvent* e) {
    QTableWidget::paintEvent(e);
    if (!after_paint)
        return;
    // Drawn after the base paint so that it lies on top. A scroll area paints through its
    // viewport, so the context is made for that and not for the list.
    DC dc(viewport(), kScreenDpi);
    // The handle speaks in the list's own pixels; the viewport sits below the header.
    const QPoint o = viewport()->geometry().topLeft();
    // With the viewport at (1, 25), the list's point (11, 45) lands on the viewport's (10, 20).
    dc.SetViewportOrg(-o.x(), -o.y());
    after_paint(dc);
}

namespace {

void Notify(QWidget* w, unsigned code) {
    SendNotify(w, code);
}

// Rounds each product to the nearest pixel: at 1.75 pixels per unit a width of 50 gives 87.5, so
// 88. Position and size are rounded apart from each other.
QRect Place(const DialogControl& c, DialogUnits u) {
    auto px = [](double v) { return int(std::lround(v)); };
    return QRect(px(c.x * u.x), px(c.y * u.y), px(c.cx * u.x), px(c.cy * u.y));
}

Qt::Alignment TextAlignment(const DialogControl& c) {
    Qt::Alignment a = Qt::AlignLeft;
    if (c.kind == DialogControl::CText || c.Has("center"))
        a = Qt::AlignHCenter;
    if (c.kind == DialogControl::RText || c.Has("right"))
        a = Qt::AlignRight;
    return a | (c.Has("vcenter") ? Qt::AlignVCenter : Qt::AlignTop);
}

}  // namespace

DialogUnits DialogUnitsOf(const QFont& font) {
    const QFontMetrics m(font);
    const int letters =
        m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int average = (letters / 26 + 1) / 2;
    return DialogUnits{std::max(1, average) / 4.0, std::max(1, m.height()) / 8.0};
}

namespace {

// Makes the widget of one control kind from its template entry and its text; may adjust the
// place it will take (pictures keep their size, combos their closed height).
using ControlMaker = QWidget* (*)(const DialogControl& c, const QString& text, QWidget* parent,
                                  QRect& place);

// Makes text labels and pictures alike. Text wraps only in controls taller than 10 units that do
// not center it vertically; the plain format keeps markup in the text from being interpreted.
QWidget* MakeStatic(const DialogControl& c, const QString& text, QWidget* parent, QRect& place) {
    const bool picture = c.kind == DialogControl::Icon || c.kind == DialogControl::Bitmap;
    auto* l = new QLabel(picture ? QString() : text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(TextAlignment(c));
    l->setWordWrap(!picture && !c.Has("vcenter") && c.cy > 10);
    // A picture control's text names its icon or bitmap; the control takes the
    // picture's size, as pictures are shown unscaled.
    if (picture && !c.text.empty()) {
        char* end = nullptr;
        // The text has to be a number to its last character: "101" loads picture 101, "101a" stops
        // at the a and loads nothing. The label then stays empty at its template size.
        const unsigned long number = std::strtoul(c.text.c_str(), &end, 10);
        const auto kind =
            c.kind == DialogControl::Icon ? ImageResource::Icon : ImageResource::Bitmap;
        const QImage image = *end == '\0' ? LoadImageResource(kind, unsigned(number)) : QImage();
        if (!image.isNull()) {
            l->setPixmap(QPixmap::fromImage(image));
            place.setSize(image.size());
        }
    }
    return l;
}

// The text goes in before the connections, so creation itself sends no kEditChange.
QWidget* MakeEdit(const DialogControl& c, const QString& text, QWidget* parent, QRect&) {
    if (c.Has("multiline")) {
        auto* e = new QPlainTextEdit(parent);
        e->setPlainText(text);
        e->setReadOnly(c.Has("readonly"));
        QObject::connect(e, &QPlainTextEdit::textChanged, e,
                         [e] { Notify(e, notify::kEditChange); });
        return e;
    }
    auto* e = new QLineEdit(text, parent);
    e->setReadOnly(c.Has("readonly"));
    e->setAlignment((c.Has("right")    ? Qt::AlignRight
                     : c.Has("center") ? Qt::AlignHCenter
                                       : Qt::AlignLeft) |
                    Qt::AlignVCenter);
    if (c.Has("password"))
        e->setEchoMode(QLineEdit::Password);
    if (c.Has("number"))
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    if (int limit = c.Value("limit", 0); limit > 0)
        e->setMaxLength(limit);
    QObject::connect(e, &QLineEdit::textChanged, e, [e] { Notify(e, notify::kEditChange); });
    // editingFinished comes on Return as well as on loss of focus, so kKillFocus can arrive while
    // the field still has the focus.
    QObject::connect(e, &QLineEdit::editingFinished, e, [e] { Notify(e, notify::kKillFocus); });
    return e;
}

QWidget* MakePushButton(const DialogControl& c, const QString& text, QWidget* parent, QRect&) {
    auto* b = new QPushButton(text, parent);
    // With auto-default on, Qt would make the focused button the one Enter presses in a dialog;
    // off, that role stays with the DefPushButton.
    b->setAutoDefault(false);
    b->setDefault(c.kind == DialogControl::DefPushButton);
    QObject::connect(b, &QPushButton::clicked, b, [b] { Notify(b, notify::kClicked); });
    return b;
}

QWidget* MakeCheckBox(const DialogControl& c, const QString& text, QWidget* parent, QRect&) {
    auto* b = new QCheckBox(text, parent);
    b->setTristate(c.Has("3state"));
    // Bound to clicked and not to a state change: setting the check from the program sends no
    // notice.
    QObject::connect(b, &QCheckBox::clicked, b, [b] { Notify(b, notify::kClicked); });
    return b;
}

// No group is set here, so Qt's default applies: radio buttons under one parent exclude one
// another.
QWidget* MakeRadioButton(const DialogControl&, const QString& text, QWidget* parent, QRect&) {
    auto* b = new QRadioButton(text, parent);
    QObject::connect(b, &QRadioButton::clicked, b, [b] { Notify(b, notify::kClicked); });
    return b;
}

QWidget* MakeGroupBox(const DialogControl&, const QString& text, QWidget* parent, QRect&) {
    return new QGroupBox(text, parent);
}

// The place's height is cut down to the closed box: an entry 120 pixels high with a size hint of
// 24 ends at 24, while a lower entry keeps its own height.
QWidget* MakeComboBox(const DialogControl& c, const QString& text, QWidget* parent, QRect& place) {
    QComboBox* cb = c.Has("ownerdraw") ? new OwnerDrawCombo(parent) : new QComboBox(parent);
    cb->setEditable(!c.Has("dropdownlist"));
    cb->setInsertPolicy(QComboBox::NoInsert);
    // Only recorded as a property here; Qt's own ordering is not switched on.
    cb->setProperty("sw_sort", c.Has("sort"));
    if (cb->isEditable()) {
        cb->setEditText(text);
        QObject::connect(cb, &QComboBox::editTextChanged, cb,
                         [cb](const QString&) { Notify(cb, notify::kEditChange); });
    }
    // Only an editable combo has a line edit, so a limit on a dropdownlist is skipped.
    if (int limit = c.Value("limit", 0); limit > 0 && cb->lineEdit())
        cb->lineEdit()->setMaxLength(limit);
    QObject::connect(cb, &QComboBox::currentIndexChanged, cb,
                     [cb](int) { Notify(cb, notify::kSelChange); });
    // The template's height is the open list's; the closed box keeps its own.
    place.setHeight(std::min(place.height(), cb->sizeHint().height()));
    return cb;
}

QWidget* MakeListBox(const DialogControl& c, const QString&, QWidget* parent, QRect&) {
    auto* l = new QListWidget(parent);
    l->setProperty("sw_sort", c.Has("sort"));
    l->setSelectionMode(c.Has("multisel") ? QAbstractItemView::MultiSelection
                                          : QAbstractItemView::SingleSelection);
    QObject::connect(l, &QListWidget::currentRowChanged, l,
                     [l](int) { Notify(l, notify::kSelChange); });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                     [l](QListWidgetItem*) { Notify(l, notify::kDblClk); });
    return l;
}

QWidget* MakeListView(const DialogControl& c, const QString&, QWidget* parent, QRect&) {
    auto* l = new ReportList(parent);
    unsigned ex = 0;
    if (c.Has("fullrow"))
        ex |= LVS_EX_FULLROWSELECT;
    if (c.Has("gridlines"))
        ex |= LVS_EX_GRIDLINES;
    if (c.Has("checkboxes"))
        ex |= LVS_EX_CHECKBOXES;
    // ReportList's handler for changed items reads this property to keep column 0 editable.
    l->setProperty("sw_editlabels", c.Has("editlabels"));
    if (c.Has("singlesel"))
        l->setSelectionMode(QAbstractItemView::SingleSelection);
    // The constructor switched editing off; editlabels turns it back on for a double click and the
    // edit key.
    if (c.Has("editlabels"))
        l->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    ListCtrl(l).SetExtendedStyle(ex);
    return l;
}

QWidget* MakeTreeView(const DialogControl& c, const QString&, QWidget* parent, QRect&) {
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setProperty("sw_checkboxes", c.Has("checkboxes"));
    t->setProperty("sw_editlabels", c.Has("editlabels"));
    t->setRootIsDecorated(c.Has("hasbuttons") || c.Has("linesatroot"));
    t->setEditTriggers(c.Has("editlabels")
                           ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                           : QAbstractItemView::NoEditTriggers);
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [t](QTreeWidgetItem* item, QTreeWidgetItem*) {
                         NotifyInfo info;
                         info.code = notify::kTreeSelChanged;
                         info.tree_item = item;
                         SendNotify(t, info);
                     });
    // A click with the mouse, told apart from selection changes by keys or the program.
    QObject::connect(t, &QTreeWidget::itemClicked, t, [t](QTreeWidgetItem* item, int) {
        NotifyInfo info;
        info.code = notify::kClick;
        info.tree_item = item;
        SendNotify(t, info);
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [t](QTreeWidgetItem* item, int) {
        NotifyInfo info;
        info.code = notify::kDblClk;
        info.tree_item = item;
        SendNotify(t, info);
    });
    // Qt sends itemExpanded once the branch is open, so refusing means closing it again; the block
    // keeps that from raising itemCollapsed.
    QObject::connect(t, &QTreeWidget::itemExpanded, t, [t](QTreeWidgetItem* item) {
        NotifyInfo info;
        info.code = notify::kItemExpanding;
        info.tree_item = item;
        SendNotify(t, info);
        if (info.refuse) {
            QSignalBlocker block(t);
            item->setExpanded(false);
        }
    });
    QObject::connect(t, &QTreeWidget::itemChanged, t, [t](QTreeWidgetItem* item, int) {
        NotifyInfo info;
        info.tree_item = item;
        const int check = item->checkState(0) == Qt::Checked ? 1 : 0;
        // Works as in ReportList: a check is compared and stored first, and a text change is
        // offered to the receiver, then accepted or put back.
        if ((item->flags() & Qt::ItemIsUserCheckable) &&
            check != item->data(0, kCheckRole).toInt()) {
            QSignalBlocker block(t);
            item->setData(0, kCheckRole, check);
            info.code = notify::kItemChanged;
            SendNotify(t, info);
            return;
        }
        const QString committed = item->data(0, kTextRole).toString();
        if (item->text(0) == committed)
            return;
        info.code = notify::kEndLabelEdit;
        info.text = FromQt(item->text(0));
        SendNotify(t, info);
        QSignalBlocker block(t);
        if (info.refuse)
            item->setText(0, committed);
        else
            item->setData(0, kTextRole, item->text(0));
    });
    return t;
}

QWidget* MakeSlider(const DialogControl& c, const QString&, QWidget* parent, QRect&) {
    auto* s = new QSlider(c.Has("vertical") ? Qt::Vertical : Qt::Horizontal, parent);
    s->setRange(0, 100);  // a track bar's range until the program sets one
    if (c.Has("autoticks"))
        s->setTickPosition(QSlider::TicksBelow);
    // valueChanged reports drags, keys and values set by the program alike. The range is set
    // before this, so creation sends no notice.
    QObject::connect(s, &QSlider::valueChanged, s, [s](int v) {
        NotifyInfo info;
        info.code = notify::kScroll;
        info.item = v;
        SendNotify(s, info);
    });
    return s;
}

QWidget* MakeSpin(const DialogControl&, const QString&, QWidget* parent, QRect&) {
    auto* s = new QSpinBox(parent);
    s->setRange(0, 100);
    QObject::connect(s, &QSpinBox::valueChanged, s, [s](int v) {
        NotifyInfo info;
        info.code = notify::kScroll;
        info.item = v;
        SendNotify(s, info);
    });
    return s;
}

QWidget* MakeProgress(const DialogControl& c, const QString&, QWidget* parent, QRect&) {
    auto* b = new QProgressBar(parent);
    b->setTextVisible(false);
    b->setRange(0, 100);
    // A new QProgressBar stands below its minimum, with no value; this starts it at a real 0.
    b->setValue(0);
    if (c.Has("vertical"))
        b->setOrientation(Qt::Vertical);
    return b;
}

QWidget* MakeTab(const DialogControl&, const QString&, QWidget* parent, QRect&) {
    auto* t = new QTabBar(parent);
    // Qt makes the first tab added the current one, so kSelChange can already come while the tabs
    // are being filled.
    QObject::connect(t, &QTabBar::currentChanged, t, [t](int) { Notify(t, notify::kSelChange); });
    return t;
}

struct KindMaker {
    DialogControl::Kind kind;
    ControlMaker make;
};

constexpr KindMaker kControlMakers[] = {
    {DialogControl::LText, MakeStatic},
    {DialogControl::CText, MakeStatic},
    {DialogControl::RText, MakeStatic},
    {DialogControl::Icon, MakeStatic},
    {DialogControl::Bitmap, MakeStatic},
    {DialogControl::Edit, MakeEdit},
    {DialogControl::PushButton, MakePushButton},
    {DialogControl::DefPushButton, MakePushButton},
    {DialogControl::CheckBox, MakeCheckBox},
    {DialogControl::RadioButton, MakeRadioButton},
    {DialogControl::GroupBox, MakeGroupBox},
    {DialogControl::ComboBox, MakeComboBox},
    {DialogControl::ListBox, MakeListBox},
    {DialogControl::ListView, MakeListView},
    {DialogControl::TreeView, MakeTreeView},
    {DialogControl::Slider, MakeSlider},
    {DialogControl::Spin, MakeSpin},
    {DialogControl::Progress, MakeProgress},
    {DialogControl::Tab, MakeTab},
};

// One maker per kind, in the order of the kinds, so a kind indexes its maker.
constexpr bool MakersInKindOrder() {
    for (size_t i = 0; i < std::size(kControlMakers); ++i)
        if (kControlMakers[i].kind != static_cast<DialogControl::Kind>(i))
            return false;
    // Tab has to stay the last kind, as the length is measured against it: with 19 rows, Tab is
    // 18.
    return std::size(kControlMakers) == DialogControl::Tab + 1;
}
static_assert(MakersInKindOrder(), "every control kind needs its maker, in kind order");

}  // namespace

// The geometry is applied after the maker has run, because pictures and combos change the place.
// The kind is the index into the table, so it must be one of the listed kinds.
QWidget* CreateControlWidget(const DialogControl& c, QWidget* parent, DialogUnits units) {
    QRect place = Place(c, units);
    QWidget* w = kControlMakers[c.kind].make(c, ToQt(c.text), parent, place);
    SetControlId(w, c.id);
    w->setGeometry(place);
    if (c.Has("disabled"))
        w->setEnabled(false);
    // An explicit hide holds when the parent is shown later; a child merely not yet shown would
    // appear with it.
    if (c.Has("hidden"))
        w->hide();
    return w;
}

}  // namespace platform::detail
