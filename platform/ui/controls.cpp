/*
 * Gives the program window-style control calls on top of Qt widgets. A handle holds its widget in
 * w_, casts it to the Qt class it expects on each call, and returns a neutral value such as 0, -1
 * or an empty string when that cast fails. What belongs to a control mostly lives in the widget,
 * as dynamic properties or item data roles, so several handles on one widget agree. Changes to
 * list, combo, tree, slider, spin and tab contents run under a QSignalBlocker, so handlers wired
 * to the widget do not take them for user input. Notifications go the other way: SendNotify stamps
 * the control's id and climbs the parents to the nearest NotifySink.
 */
#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/control_widgets.h"
#include "platform/ui/text.h"

namespace platform {

namespace {
// These roles start above Qt::UserRole, clear of those where Qt keeps text, icon and check state.
// Column headers use kDataRole as well, for the column's alignment format.
constexpr int kDataRole = Qt::UserRole + 1;   // item data
constexpr int kTextRole = Qt::UserRole + 2;   // last committed text (detects user edits)
constexpr int kCheckRole = Qt::UserRole + 3;  // last known check state
constexpr int kImageRole = Qt::UserRole + 4;  // index into the small image list
constexpr char kControlIdProperty[] = "sw_control_id";
}  // namespace

// Gives 0 for a null widget and for one that never had an id set, so an id of 0 cannot be told
// from no id.
int ControlId(const QWidget* w) {
    if (!w)
        return 0;
    QVariant v = w->property(kControlIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// The id is a dynamic property of the widget, so it lasts as long as the widget and not the
// handle. Unlike ControlId, this needs a non-null widget.
void SetControlId(QWidget* w, int id) {
    w->setProperty(kControlIdProperty, id);
}

// Delivers synchronously to one receiver, the nearest ancestor that is a NotifySink. The climb
// starts at the parent, so a control never receives its own notification, and with no sink above
// it the notification is dropped. info.id is overwritten, so callers need not fill it in.
void SendNotify(QWidget* control, NotifyInfo& info) {
    if (!control)
        return;
    info.id = ControlId(control);
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (auto* sink = dynamic_cast<NotifySink*>(p)) {
            sink->Notify(info);
            return;
        }
}

// ---- text of any control ----

std::string WidgetText(const QWidget* w) {
    if (!w)
        return {};
    if (auto* l = qobject_cast<const QLabel*>(w))
        return FromQt(l->text());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return FromQt(e->text());
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) {
        QString t = e->toPlainText();
        // Qt hands back bare LF, so "a\nb" leaves here as "a\r\nb", four characters instead of
        // three. SetWidgetText strips the CR again, so text read and written back does not gather
        // extra ones.
        t.replace("\n", "\r\n");  // multi-line edits hold CR LF line ends
        return FromQt(t);
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return FromQt(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return FromQt(g->title());
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return FromQt(c->currentText());
    // Any other widget, a dialog for instance, answers with its window title.
    return FromQt(w->windowTitle());
}

// Picks the property by widget class in the same order as WidgetText. Signals are not blocked
// here, so a text-change signal wired to the widget does go out.
void SetWidgetText(QWidget* w, const std::string& text) {
    if (!w)
        return;
    const QString t = ToQt(text);
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setPlainText(QString(t).remove('\r'));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(t);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An editable combo takes any text. A fixed one can only select an existing item: findText
        // is case-sensitive and gives -1 without a match, which leaves the combo with no
        // selection.
        if (c->isEditable())
            c->setEditText(t);
        else
            c->setCurrentIndex(c->findText(t));
    } else {
        w->setWindowTitle(t);
    }
}

// ---- Control ----

void Control::EnableWindow(bool on) {
    if (w_)
        w_->setEnabled(on);
}
// Qt counts a disabled ancestor too, so this is false for a control in a disabled dialog even if
// the control itself was never disabled.
bool Control::IsWindowEnabled() const {
    return w_ && w_->isEnabled();
}
void Control::ShowWindow(bool show) {
    if (w_)
        w_->setVisible(show);
}
bool Control::IsWindowVisible() const {
    // isHidden looks at the control's own state. A control in a dialog that is not yet on screen
    // thus counts as visible, where Qt's isVisible would say no.
    return w_ && !w_->isHidden();
}
std::string Control::GetWindowText() const {
    return WidgetText(w_);
}
void Control::SetWindowText(const std::string& text) {
    if (!w_)
        return;
    SetWidgetText(w_, text);
    // A text set by the program repaints at once, as the platform's controls do.
    w_->update();
}
void Control::SetFont(const Font& font) {
    if (!w_)
        return;
    QFont f(ToQt(font.face));
    // The sign of the height is dropped, so -12 and 12 both give 12 pixels. A height of 0 becomes
    // 1, as Qt accepts only pixel sizes above zero.
    f.setPixelSize(std::max(1, std::abs(font.height)));
    // Weight 0 stands for the normal 400; other values are held to 100 through 900.
    f.setWeight(QFont::Weight(std::clamp(font.weight == 0 ? 400 : font.weight, 100, 900)));
    f.setItalic(font.italic);
    w_->setFont(f);
}
Rect Control::GetClientRect() const {
    return w_ ? Rect{0, 0, w_->width(), w_->height()} : Rect{};
}
void Control::Invalidate(bool) {
    if (!w_)
        return;
    w_->update();
    // Lists, trees and edits paint their contents in a viewport of their own.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w_))
        area->viewport()->update();
}
void Control::SetFocus() {
    if (w_)
        w_->setFocus();
}

// ---- Static, Edit, Button ----

void Static::SetIcon(const QImage& icon) {
    if (auto* l = qobject_cast<QLabel*>(w_.data()))
        l->setPixmap(QPixmap::fromImage(icon));
}

void Static::SetBitmap(const Bitmap& bitmap) {
    SetIcon(bitmap.image());
}

// Zero or less lifts the limit to 32767, QLineEdit's own default. Text already longer than a new
// limit is cut by Qt.
void Edit::LimitText(int max_chars) {
    if (auto* e = qobject_cast<QLineEdit*>(w_.data()))
        e->setMaxLength(max_chars > 0 ? max_chars : 32767);
}

void Edit::SetReadOnly(bool on) {
    if (auto* e = qobject_cast<QLineEdit*>(w_.data()))
        e->setReadOnly(on);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w_.data()))
        p->setReadOnly(on);
}

bool Edit::GetReadOnly() const {
    if (auto* e = qobject_cast<QLineEdit*>(w_.data()))
        return e->isReadOnly();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w_.data()))
        return p->isReadOnly();
    return false;
}

void Edit::SetSel(int start, int end) {
    if (auto* e = qobject_cast<QLineEdit*>(w_.data())) {
        // A negative end means the end of the text: SetSel(0, -1) on "abcd" selects all 4
        // characters.
        if (end < 0)
            end = int(e->text().size());
        // Qt wants a length, not an end position, so SetSel(2, 5) passes 3.
        e->setSelection(start, end - start);
    }
}

// Returns 0 for off, 1 for on and 2 for the third state. Check boxes are asked first because
// isChecked, used for the other buttons, cannot tell the third state from on.
int Button::GetCheck() const {
    if (auto* c = qobject_cast<QCheckBox*>(w_.data())) {
        switch (c->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return 2;
            default:
                return 0;
        }
    }
    auto* b = qobject_cast<QAbstractButton*>(w_.data());
    return b && b->isChecked() ? 1 : 0;
}

// Takes the values GetCheck returns. On a check box 2 sets the third state and any other non-zero
// value checks it; on other buttons 2 simply checks. Signals are not blocked, so a wired toggle
// handler runs.
void Button::SetCheck(int check) {
    if (auto* c = qobject_cast<QCheckBox*>(w_.data())) {
        c->setCheckState(check == 2 ? Qt::PartiallyChecked : check ? Qt::Checked : Qt::Unchecked);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w_.data())) {
        b->setChecked(check != 0);
    }
}

// Acts as a press by the user: the button's signals go out, and a disabled button does nothing.
void Button::Click() {
    if (auto* b = qobject_cast<QAbstractButton*>(w_.data()))
        b->click();
}

// ---- ComboBox ----

QComboBox* ComboBox::combo() const {
    return qobject_cast<QComboBox*>(w_.data());
}

// A passing wrapper of a combo (the data exchange makes them) leaves the combo's drawing
// to the control that drew it; only the drawing owner lets it go.
ComboBox::~ComboBox() {
    // The combo holds a bare pointer to its owner. Left in place, it would have the combo draw its
    // items through a destroyed handle.
    if (auto* c = dynamic_cast<detail::OwnerDrawCombo*>(w_.data()); c && c->owner() == this)
        c->SetOwner(nullptr);
}

// The old combo has to be released before Control::Attach replaces w_, since it can no longer be
// reached afterwards. The handle attached last becomes the drawing owner; an earlier handle then
// fails the owner() == this test and leaves the combo alone.
void ComboBox::Attach(QWidget* w) {
    if (auto* old = dynamic_cast<detail::OwnerDrawCombo*>(w_.data()); old && old->owner() == this)
        old->SetOwner(nullptr);
    Control::Attach(w);
    if (auto* c = dynamic_cast<detail::OwnerDrawCombo*>(w))
        c->SetOwner(this);
}

// Returns the index where the item landed, or -1 without a combo. In a sorted combo that index can
// be anywhere, so callers should use it for SetItemData and not assume the end.
int ComboBox::AddString(const std::string& text) {
    QComboBox* c = combo();
    if (!c)
        return -1;
    QSignalBlocker block(c);
    if (c->property("sw_sort").toBool()) {
        const QString t = ToQt(text);
        int i = 0;
        // Passing over equal texts puts a duplicate after the ones already there: adding "bee" to
        // "ant", "Bee" gives index 2. The scan relies on the items being in case-insensitive order
        // already.
        while (i < c->count() && QString::compare(c->itemText(i), t, Qt::CaseInsensitive) <= 0)
            ++i;
        c->insertItem(i, t);
        return i;
    }
    c->addItem(ToQt(text));
    // Qt selects the first item put into an empty fixed combo. This undoes it, so filling a combo
    // does not choose a value.
    if (!c->isEditable() && c->count() == 1)
        c->setCurrentIndex(-1);
    return c->count() - 1;
}

// Inserts at the given place even in a combo marked sorted; an index out of range appends. A later
// AddString to a sorted combo depends on the caller keeping the order here.
int ComboBox::InsertString(int index, const std::string& text) {
    QComboBox* c = combo();
    if (!c)
        return -1;
    QSignalBlocker block(c);
    if (index < 0 || index > c->count())
        index = c->count();
    // Read before the insertion, because Qt may select the new item by itself. A combo that had no
    // selection gets none.
    const int cur = c->currentIndex();
    c->insertItem(index, ToQt(text));
    if (cur < 0 && !c->isEditable())
        c->setCurrentIndex(-1);
    return index;
}

// Returns the number of items left, so 0 means the last one went and -1 means the index was bad.
int ComboBox::DeleteString(int index) {
    QComboBox* c = combo();
    if (!c || index < 0 || index >= c->count())
        return -1;
    QSignalBlocker block(c);
    c->removeItem(index);
    return c->count();
}

void ComboBox::ResetContent() {
    if (QComboBox* c = combo()) {
        QSignalBlocker block(c);
        c->clear();
        // Typed text need not belong to an item, so it is emptied apart from the list.
        if (c->isEditable())
            c->setEditText(QString());
    }
}

int ComboBox::GetCount() const {
    return combo() ? combo()->count() : 0;
}
int ComboBox::GetCurSel() const {
    return combo() ? combo()->currentIndex() : -1;
}

// Selects without a change signal, so handlers that must react have to be called by the program.
// An index out of range clears the selection and returns -1, the same value as for a missing
// combo.
int ComboBox::SetCurSel(int index) {
    QComboBox* c = combo();
    if (!c)
        return -1;
    QSignalBlocker block(c);
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return -1;
    }
    c->setCurrentIndex(index);
    c->update();
    return index;
}

std::string ComboBox::GetLBText(int index) const {
    QComboBox* c = combo();
    return c && index >= 0 && index < c->count() ? FromQt(c->itemText(index)) : std::string();
}

// Compares whole texts without regard to case. The search begins at the item after `start` and
// wraps round: with 4 items and start 1 it looks at 2, 3, 0, 1. A start of -1 begins at item 0,
// and start should not be lower. An empty combo never enters the loop, so the modulo does not
// divide by zero.
int ComboBox::FindStringExact(int start, const std::string& text) const {
    QComboBox* c = combo();
    if (!c)
        return -1;
    const QString t = ToQt(text);
    for (int k = 0; k < c->count(); ++k) {
        int i = (start + 1 + k) % c->count();
        if (QString::compare(c->itemText(i), t, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Walks like FindStringExact but matches beginnings, so an empty prefix takes the first item
// looked at. The selection goes through SetCurSel and thus sends no signal; without a match the
// old selection stays.
int ComboBox::SelectString(int start, const std::string& prefix) {
    QComboBox* c = combo();
    if (!c)
        return -1;
    const QString t = ToQt(prefix);
    for (int k = 0; k < c->count(); ++k) {
        int i = (start + 1 + k) % c->count();
        if (c->itemText(i).startsWith(t, Qt::CaseInsensitive))
            return SetCurSel(i);
    }
    return -1;
}

// The value is kept under kDataRole as a 64-bit integer, apart from the item's text, and moves
// with the item when others are inserted or removed.
bool ComboBox::SetItemData(int index, ItemData data) {
    QComboBox* c = combo();
    if (!c || index < 0 || index >= c->count())
        return false;
    c->setItemData(index, QVariant::fromValue<qlonglong>(data), kDataRole);
    return true;
}

// A bad index gives -1, an item that was never given data gives 0. A stored -1 looks the same as a
// failure.
ItemData ComboBox::GetItemData(int index) const {
    QComboBox* c = combo();
    if (!c || index < 0 || index >= c->count())
        return -1;
    return ItemData(c->itemData(index, kDataRole).toLongLong());
}

// Only an editable combo has a line edit; for a fixed one this does nothing.
void ComboBox::LimitText(int max_chars) {
    if (QComboBox* c = combo(); c && c->lineEdit())
        c->lineEdit()->setMaxLength(max_chars > 0 ? max_chars : 32767);
}

// One height serves all items; the index is ignored.
int ComboBox::MeasureItem(int) {
    return 18;
}

// Draws the item's text alone. The transparent mode keeps whatever background was painted before,
// and a negative item, meaning nothing is selected, draws nothing.
void ComboBox::DrawItem(DrawItemInfo& info) {
    if (!info.dc || info.item < 0)
        return;
    info.dc->SetBkMode(TRANSPARENT);
    Rect r = info.rect;
    info.dc->DrawText(GetLBText(info.item), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// ---- ListBox ----

QListWidget* ListBox::list() const {
    return qobject_cast<QListWidget*>(w_.data());
}

// Places items as ComboBox::AddString does, equal texts after the existing ones in a sorted list.
// No selection needs undoing here, since adding to a QListWidget selects nothing.
int ListBox::AddString(const std::string& text) {
    QListWidget* l = list();
    if (!l)
        return -1;
    QSignalBlocker block(l);
    if (l->property("sw_sort").toBool()) {
        const QString t = ToQt(text);
        int i = 0;
        while (i < l->count() && QString::compare(l->item(i)->text(), t, Qt::CaseInsensitive) <= 0)
            ++i;
        l->insertItem(i, t);
        return i;
    }
    l->addItem(ToQt(text));
    return l->count() - 1;
}

int ListBox::InsertString(int index, const std::string& text) {
    QListWidget* l = list();
    if (!l)
        return -1;
    QSignalBlocker block(l);
    if (index < 0 || index > l->count())
        index = l->count();
    l->insertItem(index, ToQt(text));
    return index;
}

int ListBox::DeleteString(int index) {
    QListWidget* l = list();
    if (!l || index < 0 || index >= l->count())
        return -1;
    QSignalBlocker block(l);
    // takeItem only detaches the item and hands it to the caller, so it must be deleted here or it
    // would leak.
    delete l->takeItem(index);
    return l->count();
}

void ListBox::ResetContent() {
    if (QListWidget* l = list()) {
        QSignalBlocker block(l);
        l->clear();
    }
}

int ListBox::GetCount() const {
    return list() ? list()->count() : 0;
}
int ListBox::GetCurSel() const {
    QListWidget* l = list();
    if (!l)
        return -1;
    int r = l->currentRow();
    // Qt tracks the current row and the selection separately. A current row that is not selected
    // counts as no selection.
    return r >= 0 && l->item(r)->isSelected() ? r : -1;
}

int ListBox::SetCurSel(int index) {
    QListWidget* l = list();
    if (!l)
        return -1;
    QSignalBlocker block(l);
    // Both the selection and the current row are reset, as Qt keeps the two apart and clearing one
    // does not clear the other.
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return -1;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}

std::string ListBox::GetText(int index) const {
    QListWidget* l = list();
    return l && index >= 0 && index < l->count() ? FromQt(l->item(index)->text()) : std::string();
}

bool ListBox::SetItemData(int index, ItemData data) {
    QListWidget* l = list();
    if (!l || index < 0 || index >= l->count())
        return false;
    l->item(index)->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
    return true;
}

ItemData ListBox::GetItemData(int index) const {
    QListWidget* l = list();
    if (!l || index < 0 || index >= l->count())
        return -1;
    return ItemData(l->item(index)->data(kDataRole).toLongLong());
}

int ListBox::GetSel(int index) const {
    QListWidget* l = list();
    return l && index >= 0 && index < l->count() && l->item(index)->isSelected() ? 1 : 0;
}

// A negative index applies the change to the whole list; an index past the end is ignored.
void ListBox::SetSel(int index, bool select) {
    QListWidget* l = list();
    if (!l)
        return;
    QSignalBlocker block(l);
    if (index < 0) {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(select);
    } else if (index < l->count()) {
        l->item(index)->setSelected(select);
    }
}

// The indexes come out in ascending order. A caller that deletes the items should go from the
// back, or each deletion shifts the ones still to come.
std::vector<int> ListBox::GetSelItems() const {
    std::vector<int> out;
    if (QListWidget* l = list())
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->isSelected())
                out.push_back(i);
    return out;
}

// ---- ImageList ----

bool ImageList::Create(unsigned bitmap_id, int cx, int, ColorRef mask) {
    // Cuts a bitmap strip into images of width cx and the strip's full height. The old images go
    // first, so a failed call leaves the list empty. ARGB32 is needed both for the alpha channel
    // and to read each scan line as QRgb values.
    images_.clear();
    const Bitmap strip = Bitmap::Load(bitmap_id);
    if (strip.IsNull() || cx <= 0 || strip.width() < cx)
        return false;
    const QImage all = strip.image().convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ToQColor(mask).rgb();
    // Only whole images are taken: a strip 100 wide with cx 16 gives 6, and the last 4 columns are
    // dropped.
    for (int x = 0; x + cx <= all.width(); x += cx) {
        QImage one = all.copy(x, 0, cx, all.height());
        // Pixels of the mask colour become fully transparent. Alpha is left out of the comparison,
        // so only red, green and blue have to match.
        for (int row = 0; row < one.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(one.scanLine(row));
            for (int col = 0; col < one.width(); ++col)
                if ((line[col] & 0x00FFFFFF) == (key & 0x00FFFFFF))
                    line[col] = 0;
        }
        images_.push_back(std::move(one));
    }
    return true;
}

// Affects later GetImage calls only; the stored images stay as cut. Icons that
// ListCtrl::SetItemImage has already made keep their old background.
ColorRef ImageList::SetBkColor(ColorRef c) {
    const ColorRef old = bk_color_;
    bk_color_ = c;
    return old;
}

// With kClrNone the image keeps its transparent pixels, otherwise it is drawn onto a copy filled
// with the background colour. An index out of range gives a null image, which SetItemImage turns
// into an empty icon.
QImage ImageList::GetImage(int i) const {
    if (i < 0 || i >= GetImageCount())
        return {};
    const QImage& image = images_[size_t(i)];
    if (bk_color_ == kClrNone)
        return image;
    QImage drawn(image.size(), QImage::Format_ARGB32);
    drawn.fill(ToQColor(bk_color_));
    QPainter p(&drawn);
    p.drawImage(0, 0, image);
    return drawn;
}

// ---- ListCtrl ----

QTableWidget* ListCtrl::table() const {
    return qobject_cast<QTableWidget*>(w_.data());
}

ListCtrl::~ListCtrl() = default;

void ListCtrl::Attach(QWidget* w) {
    Control::Attach(w);
}

// The parent owns the new list through Qt. Attach must come before SetExtendedStyle, which finds
// the table through the handle, and show() is needed because a child added to a parent already on
// screen stays hidden. A ReportList is made so that SetAfterPaint works on it.
bool ListCtrl::Create(QWidget* parent, int id, unsigned ex_style) {
    auto* t = new detail::ReportList(parent);
    SetControlId(t, id);
    Attach(t);
    SetExtendedStyle(ex_style);
    t->show();
    return true;
}

unsigned ListCtrl::GetExtendedStyle() const {
    return table() ? table()->property("sw_ex_style").toUInt() : 0;
}

// Replaces the whole style, so callers that add a flag must pass the old ones from
// GetExtendedStyle too.
void ListCtrl::SetExtendedStyle(unsigned style) {
    QTableWidget* t = table();
    if (!t)
        return;
    t->setProperty("sw_ex_style", style);
    t->setShowGrid((style & LVS_EX_GRIDLINES) != 0);
    t->setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                           : QAbstractItemView::SelectItems);
    QSignalBlocker block(t);
    for (int r = 0; r < t->rowCount(); ++r)
        if (QTableWidgetItem* it = t->item(r, 0)) {
            if (style & LVS_EX_CHECKBOXES) {
                it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
                // Rows that already have a check state keep it, so setting the style again does
                // not untick them. Rows inserted later get their box in InsertItem.
                if (!it->data(Qt::CheckStateRole).isValid())
                    it->setCheckState(Qt::Unchecked);
            }
        }
}

int ListCtrl::InsertColumn(int col, const std::string& heading, int format, int width) {
    QTableWidget* t = table();
    if (!t)
        return -1;
    QSignalBlocker block(t);
    if (col < 0 || col > t->columnCount())
        col = t->columnCount();
    t->insertColumn(col);
    auto* h = new QTableWidgetItem(ToQt(heading));
    Qt::Alignment a = format == LVCFMT_RIGHT    ? Qt::AlignRight
                      : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    h->setTextAlignment(a | Qt::AlignVCenter);
    // The format is kept on the header so that cells made later, by InsertItem or SetItemText, can
    // be aligned the same way through ColumnFormat.
    h->setData(kDataRole, format);
    t->setHorizontalHeaderItem(col, h);
    t->setColumnWidth(col, width);
    return col;
}

bool ListCtrl::DeleteColumn(int col) {
    QTableWidget* t = table();
    if (!t || col < 0 || col >= t->columnCount())
        return false;
    t->removeColumn(col);
    return true;
}

int ListCtrl::GetColumnCount() const {
    return table() ? table()->columnCount() : 0;
}
int ListCtrl::GetColumnWidth(int col) const {
    QTableWidget* t = table();
    if (!t || col < 0 || col >= t->columnCount())
        return 0;
    // A hidden column reports 0, matching the width that SetColumnWidth uses to hide it.
    return t->isColumnHidden(col) ? 0 : t->columnWidth(col);
}
bool ListCtrl::SetColumnWidth(int col, int width) {
    QTableWidget* t = table();
    if (!t || col < 0 || col >= t->columnCount())
        return false;
    // Width 0 hides the column and any other width shows it again. A negative one brings it back
    // at the width it had.
    t->setColumnHidden(col, width == 0);
    if (width > 0)
        t->setColumnWidth(col, width);
    return true;
}
std::string ListCtrl::GetColumnText(int col) const {
    QTableWidget* t = table();
    if (!t || !t->horizontalHeaderItem(col))
        return {};
    return FromQt(t->horizontalHeaderItem(col)->text());
}
// The bare advance of the text in the list's font; callers sizing a column must add their own
// margin.
int ListCtrl::GetStringWidth(const std::string& text) const {
    return table() ? table()->fontMetrics().horizontalAdvance(ToQt(text)) : 0;
}

namespace {

// Makes a cell the user can select but not edit; EditSubItem adds the edit flag when needed. The
// table owns the cell after setItem. Callers block the table's signals first, because placing an
// item counts as a change.
QTableWidgetItem* MakeCell(QTableWidget* t, int row, int col, int format) {
    auto* it = new QTableWidgetItem();
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    Qt::Alignment a = format == LVCFMT_RIGHT    ? Qt::AlignRight
                      : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    it->setTextAlignment(a | Qt::AlignVCenter);
    // Starts equal to the empty cell text, so a new cell does not look edited.
    it->setData(kTextRole, QString());
    t->setItem(row, col, it);
    return it;
}

int ColumnFormat(QTableWidget* t, int col) {
    QTableWidgetItem* h = t->horizontalHeaderItem(col);
    return h ? h->data(kDataRole).toInt() : LVCFMT_LEFT;
}

}  // namespace

int ListCtrl::InsertItem(int row, const std::string& text) {
    return InsertItem(row, text, 0);
}

// Makes a cell for each column at once. The cell in column 0 stands for the row: it carries the
// item data, check state and image index, and many row calls fail if it is missing. An index out
// of range appends, so use the returned row.
int ListCtrl::InsertItem(int row, const std::string& text, ItemData data) {
    QTableWidget* t = table();
    if (!t)
        return -1;
    QSignalBlocker block(t);
    if (row < 0 || row > t->rowCount())
        row = t->rowCount();
    t->insertRow(row);
    const int cols = std::max(1, t->columnCount());
    // A list without columns gets one, as the row's data needs a cell in column 0 to live in.
    if (t->columnCount() == 0)
        t->setColumnCount(1);
    for (int c = 0; c < cols; ++c)
        MakeCell(t, row, c, ColumnFormat(t, c));
    QTableWidgetItem* first = t->item(row, 0);
    first->setText(ToQt(text));
    // Text and committed text are written together; if they differed, the program's own change
    // would look like an edit by the user.
    first->setData(kTextRole, ToQt(text));
    first->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
    if (GetExtendedStyle() & LVS_EX_CHECKBOXES) {
        first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
        first->setCheckState(Qt::Unchecked);
        first->setData(kCheckRole, 0);
    }
    return row;
}

// Deletes the row's cells and their stored item data values. Whatever such a value refers to is
// left to the caller.
bool ListCtrl::DeleteItem(int row) {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount())
        return false;
    QSignalBlocker block(t);
    t->removeRow(row);
    return true;
}

bool ListCtrl::DeleteAllItems() {
    QTableWidget* t = table();
    if (!t)
        return false;
    QSignalBlocker block(t);
    // Removes the rows only; columns and headings stay.
    t->setRowCount(0);
    return true;
}

int ListCtrl::GetItemCount() const {
    return table() ? table()->rowCount() : 0;
}

bool ListCtrl::SetItemText(int row, int col, const std::string& text) {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount() || col < 0 || col >= t->columnCount())
        return false;
    QSignalBlocker block(t);
    QTableWidgetItem* it = t->item(row, col);
    // Rows inserted before a column was added have no cell in it, so one is made on first use with
    // that column's alignment.
    if (!it)
        it = MakeCell(t, row, col, ColumnFormat(t, col));
    it->setText(ToQt(text));
    it->setData(kTextRole, ToQt(text));
    t->viewport()->update();
    return true;
}

std::string ListCtrl::GetItemText(int row, int col) const {
    QTableWidget* t = table();
    if (!t)
        return {};
    QTableWidgetItem* it = t->item(row, col);
    return it ? FromQt(it->text()) : std::string();
}

bool ListCtrl::SetItemData(int row, ItemData data) {
    QTableWidget* t = table();
    if (!t || !t->item(row, 0))
        return false;
    QSignalBlocker block(t);
    t->item(row, 0)->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
    return true;
}

// A missing row gives 0, as does a row stored with 0, unlike the -1 of the list and combo boxes.
ItemData ListCtrl::GetItemData(int row) const {
    QTableWidget* t = table();
    if (!t || !t->item(row, 0))
        return 0;
    return ItemData(t->item(row, 0)->data(kDataRole).toLongLong());
}

// Returns the topmost match. Searching for 0 also finds rows inserted without data.
int ListCtrl::FindItemByData(ItemData data) const {
    for (int r = 0; r < GetItemCount(); ++r)
        if (GetItemData(r) == data)
            return r;
    return -1;
}

bool ListCtrl::GetCheck(int row) const {
    QTableWidget* t = table();
    return t && t->item(row, 0) && t->item(row, 0)->checkState() == Qt::Checked;
}

bool ListCtrl::SetCheck(int row, bool on) {
    QTableWidget* t = table();
    if (!t || !t->item(row, 0))
        return false;
    QSignalBlocker block(t);
    t->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    // Kept in step with the visible state, so a tick set by the program is not taken for a click.
    t->item(row, 0)->setData(kCheckRole, on ? 1 : 0);
    return true;
}

// Only the pointer is stored, so the ImageList must outlive its use by the control. The previous
// pointer is returned, null if none was set. Set the small list before calling SetItemImage, which
// makes each icon at the time of its call; rows already there are not redone.
ImageList* ListCtrl::SetImageList(ImageList* list, int kind) {
    QTableWidget* t = table();
    if (!t)
        return nullptr;
    const char* name = kind == LVSIL_SMALL ? "sw_small_images" : "sw_normal_images";
    ImageList* old = static_cast<ImageList*>(t->property(name).value<void*>());
    t->setProperty(name, QVariant::fromValue<void*>(list));
    if (kind == LVSIL_SMALL && list && list->GetImageCount() > 0) {
        const QImage first = list->GetImage(0);
        t->setIconSize(first.size());
    }
    return old;
}

ImageList* ListCtrl::GetImageList(int kind) const {
    QTableWidget* t = table();
    if (!t)
        return nullptr;
    const char* name = kind == LVSIL_SMALL ? "sw_small_images" : "sw_normal_images";
    return static_cast<ImageList*>(t->property(name).value<void*>());
}

// The index is stored even when there is no small list or the index is out of range; the row then
// shows no icon, while GetItemImage still returns the index.
bool ListCtrl::SetItemImage(int row, int image) {
    QTableWidget* t = table();
    if (!t || !t->item(row, 0))
        return false;
    QSignalBlocker block(t);
    QTableWidgetItem* it = t->item(row, 0);
    it->setData(kImageRole, image);
    const ImageList* list = GetImageList(LVSIL_SMALL);
    const QImage picture = list ? list->GetImage(image) : QImage();
    it->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    return true;
}

int ListCtrl::GetItemImage(int row) const {
    QTableWidget* t = table();
    if (!t || !t->item(row, 0))
        return -1;
    const QVariant v = t->item(row, 0)->data(kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

// Looks at the cell in column 0 only. Without full-row selection, a row with just another cell
// selected counts as unselected.
bool ListCtrl::IsSelected(int row) const {
    QTableWidget* t = table();
    return t && t->item(row, 0) && t->item(row, 0)->isSelected();
}

void ListCtrl::SetSelected(int row, bool on) {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount())
        return;
    QSignalBlocker block(t);
    // Blocking the table does not silence its selection model, which sends signals of its own. As
    // the view then misses the change too, the viewport is repainted by hand at the end.
    QSignalBlocker block_model(t->selectionModel());
    const auto flags = (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                       QItemSelectionModel::Rows;
    t->selectionModel()->select(t->model()->index(row, 0), flags);
    // Moves the current row along, with NoUpdate so that other selected rows stay selected.
    if (on)
        t->selectionModel()->setCurrentIndex(t->model()->index(row, 0),
                                             QItemSelectionModel::NoUpdate);
    t->viewport()->update();
}

int ListCtrl::GetSelectedCount() const {
    int n = 0;
    for (int r = 0; r < GetItemCount(); ++r)
        n += IsSelected(r);
    return n;
}

// Looks strictly after `start` and does not wrap. To visit all selected rows, begin with -1 and
// pass each result back until -1 returns.
int ListCtrl::GetNextItem(int start, int flags) const {
    for (int r = start + 1; r < GetItemCount(); ++r)
        if (!(flags & LVNI_SELECTED) || IsSelected(r))
            return r;
    return -1;
}

// Prefers the current row, selected or not, and falls back to the first selected one.
int ListCtrl::GetSelectionMark() const {
    QTableWidget* t = table();
    if (!t)
        return -1;
    int r = t->currentRow();
    return r >= 0 ? r : GetNextItem(-1, LVNI_SELECTED);
}

bool ListCtrl::EnsureVisible(int row) {
    QTableWidget* t = table();
    if (!t || !t->item(row, 0))
        return false;
    t->scrollToItem(t->item(row, 0));
    return true;
}

bool ListCtrl::GetSubItemRect(int row, int col, Rect& r) const {
    QTableWidget* t = table();
    if (!t || row < 0 || row >= t->rowCount() || col < 0 || col >= t->columnCount())
        return false;
    // visualRect counts from the viewport, which lies below the header, so its offset is added to
    // get the list's own pixels. With the viewport at (1, 25), a cell at (0, 0) of 80 by 20 gives
    // {1, 25, 81, 45}; right and bottom lie just past the cell. On failure r is left as it was.
    QRect v = t->visualRect(t->model()->index(row, col));
    QPoint o = t->viewport()->geometry().topLeft();
    r = Rect{v.left() + o.x(), v.top() + o.y(), v.left() + o.x() + v.width(),
             v.top() + o.y() + v.height()};
    return true;
}

// isVisible is also false while the list itself is not on screen, so the height reads 0 until
// then.
int ListCtrl::HeaderHeight() const {
    QTableWidget* t = table();
    return t && t->horizontalHeader()->isVisible() ? t->horizontalHeader()->height() : 0;
}

// Sorts whole rows by their item data: `compare` gets the two data values and `param`, and a
// negative result puts the first row ahead. Data 30, 10, 20 under an ascending compare ends as 10,
// 20, 30. The compare must be a consistent ordering, as std::stable_sort requires; rows it calls
// equal keep their order.
bool ListCtrl::SortItems(const ListCompare& compare, ItemData param) {
    QTableWidget* t = table();
    if (!t)
        return false;
    QSignalBlocker block(t);
    struct Row {
        std::vector<QTableWidgetItem*> cells;
        bool selected;
    };
    std::vector<Row> rows;
    const int n = t->rowCount(), cols = t->columnCount();
    for (int r = 0; r < n; ++r) {
        Row row;
        // Read before the cells are taken out, because IsSelected needs the cell in column 0.
        row.selected = IsSelected(r);
        for (int c = 0; c < cols; ++c)
            row.cells.push_back(t->takeItem(r, c));
        rows.push_back(std::move(row));
    }
    // A row without a first cell is compared as if its data were 0.
    auto data = [](const Row& r) {
        return r.cells.empty() || !r.cells[0] ? ItemData(0)
                                              : ItemData(r.cells[0]->data(kDataRole).toLongLong());
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return compare(data(a), data(b), param) < 0;
    });
    // The selection belongs to positions, not cells. It is cleared and then set again at the rows'
    // new places.
    t->clearSelection();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < cols; ++c)
            t->setItem(r, c, rows[size_t(r)].cells[size_t(c)]);
    for (int r = 0; r < n; ++r)
        if (rows[size_t(r)].selected)
            SetSelected(r, true);
    return true;
}

bool ListCtrl::EditSubItem(int row, int col) {
    QTableWidget* t = table();
    if (!t || !t->item(row, col))
        return false;
    QTableWidgetItem* it = t->item(row, col);
    {
        // Adding the flag counts as an item change and would reach the handlers, so it is done
        // silently. The block ends before the editor opens, so the user's edit is reported.
        QSignalBlocker block(t);
        it->setFlags(it->flags() | Qt::ItemIsEditable);
    }
    t->setCurrentItem(it);
    // Only opens the editor; the new text arrives later, so a true result does not mean anything
    // was changed.
    t->editItem(it);
    return true;
}

// Works only on a ReportList, such as Create makes; on another table the function is dropped. A
// new function replaces the old one.
void ListCtrl::SetAfterPaint(std::function<void(DC&)> paint) {
    if (auto* l = dynamic_cast<detail::ReportList*>(w_.data())) {
        l->after_paint = std::move(paint);
        l->viewport()->update();
    }
}

// ---- TreeCtrl ----

QTreeWidget* TreeCtrl::tree() const {
    return qobject_cast<QTreeWidget*>(w_.data());
}

namespace {
// Markers only, never dereferenced.
QTreeWidgetItem* Marker(int which) {
    // Static storage gives two fixed addresses that no item made with new can share, so comparing
    // pointers is enough to recognise them.
    static QTreeWidgetItem markers[2];
    return &markers[which];
}
}  // namespace

TreeItem TreeFirst() {
    return Marker(0);
}
TreeItem TreeLast() {
    return Marker(1);
}

// Adds under `parent`, or at the top level when it is null. The check box and label-edit
// properties are read at this moment, so changing them later does not alter existing items. The
// tree owns the result, which stays valid until the item or one of its ancestors is deleted.
TreeItem TreeCtrl::InsertItem(const std::string& text, TreeItem parent, TreeItem after) {
    QTreeWidget* t = tree();
    if (!t)
        return nullptr;
    QSignalBlocker block(t);
    QTreeWidgetItem* item = new QTreeWidgetItem();
    item->setText(0, ToQt(text));
    item->setData(0, kTextRole, ToQt(text));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (t->property("sw_checkboxes").toBool()) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kCheckRole, 0);
    }
    if (t->property("sw_editlabels").toBool())
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    const int count = parent ? parent->childCount() : t->topLevelItemCount();
    int index = count;
    if (after == TreeFirst()) {
        index = 0;
    } else if (after != TreeLast() && after != nullptr) {
        // Goes right behind `after`: behind the first of three children the index is 0 + 1 = 1. If
        // `after` is not a child of this parent, Qt's -1 becomes 0 and the item goes to the end
        // instead. A null `after` also means the end.
        index = parent ? parent->indexOfChild(after) + 1 : t->indexOfTopLevelItem(after) + 1;
        if (index <= 0)
            index = count;
    }
    if (parent)
        parent->insertChild(index, item);
    else
        t->insertTopLevelItem(index, item);
    return item;
}

bool TreeCtrl::DeleteItem(TreeItem item) {
    if (!item || !tree())
        return false;
    QSignalBlocker block(tree());
    // The item's destructor takes it out of the tree and deletes its children as well, so handles
    // to any of them must not be used afterwards.
    delete item;
    return true;
}

void TreeCtrl::DeleteAllItems() {
    if (QTreeWidget* t = tree()) {
        QSignalBlocker block(t);
        t->clear();
    }
}

// Counts items at all depths, including those under collapsed parents, by walking the tree on each
// call.
int TreeCtrl::GetCount() const {
    QTreeWidget* t = tree();
    if (!t)
        return 0;
    int n = 0;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        ++n;
    return n;
}

std::string TreeCtrl::GetItemText(TreeItem item) const {
    return item ? FromQt(item->text(0)) : std::string();
}
void TreeCtrl::SetItemText(TreeItem item, const std::string& text) {
    if (!item || !tree())
        return;
    QSignalBlocker block(tree());
    item->setText(0, ToQt(text));
    item->setData(0, kTextRole, ToQt(text));
}
void TreeCtrl::SetItemData(TreeItem item, ItemData data) {
    if (!item || !tree())
        return;
    QSignalBlocker block(tree());
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
}
ItemData TreeCtrl::GetItemData(TreeItem item) const {
    return item ? ItemData(item->data(0, kDataRole).toLongLong()) : 0;
}
void TreeCtrl::SetCheck(TreeItem item, bool on) {
    if (!item || !tree())
        return;
    QSignalBlocker block(tree());
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    // Written with the check state for the same reason as in ListCtrl::SetCheck.
    item->setData(0, kCheckRole, on ? 1 : 0);
}
bool TreeCtrl::GetCheck(TreeItem item) const {
    return item && item->checkState(0) == Qt::Checked;
}
void TreeCtrl::SetBold(TreeItem item, bool on) {
    if (!item || !tree())
        return;
    QSignalBlocker block(tree());
    QFont f = item->font(0);
    f.setBold(on);
    item->setFont(0, f);
}
bool TreeCtrl::IsBold(TreeItem item) const {
    return item && item->font(0).bold();
}
// The tree's expand and collapse signals are held back, so a handler that fills children on
// expanding does not run for this call.
void TreeCtrl::Expand(TreeItem item, bool expand) {
    if (!item || !tree())
        return;
    QSignalBlocker block(tree());
    item->setExpanded(expand);
}
bool TreeCtrl::IsExpanded(TreeItem item) const {
    return item && item->isExpanded();
}
TreeItem TreeCtrl::GetRootItem() const {
    QTreeWidget* t = tree();
    return t && t->topLevelItemCount() ? t->topLevelItem(0) : nullptr;
}
// Null gives the first top-level item, so a walk over the tree can begin with
// GetChildItem(nullptr) and go on with GetNextSiblingItem.
TreeItem TreeCtrl::GetChildItem(TreeItem item) const {
    if (!item)
        return GetRootItem();
    return item->childCount() ? item->child(0) : nullptr;
}
TreeItem TreeCtrl::GetNextSiblingItem(TreeItem item) const {
    if (!item || !tree())
        return nullptr;
    if (QTreeWidgetItem* p = item->parent()) {
        int i = p->indexOfChild(item) + 1;
        return i < p->childCount() ? p->child(i) : nullptr;
    }
    // Top-level items have no parent item, so their place is looked up in the tree itself.
    int i = tree()->indexOfTopLevelItem(item) + 1;
    return i < tree()->topLevelItemCount() ? tree()->topLevelItem(i) : nullptr;
}
TreeItem TreeCtrl::GetParentItem(TreeItem item) const {
    return item ? item->parent() : nullptr;
}
// Returns Qt's current item, which is tracked separately from the selection highlight.
TreeItem TreeCtrl::GetSelectedItem() const {
    return tree() ? tree()->currentItem() : nullptr;
}
void TreeCtrl::SelectItem(TreeItem item) {
    if (QTreeWidget* t = tree()) {
        QSignalBlocker block(t);
        t->setCurrentItem(item);
    }
}
// Sorts by the text of the first column, ascending. For a null item the tree's own sort is used.
void TreeCtrl::SortChildren(TreeItem item) {
    if (!tree())
        return;
    QSignalBlocker block(tree());
    if (item)
        item->sortChildren(0, Qt::AscendingOrder);
    else
        tree()->sortItems(0, Qt::AscendingOrder);
}
// Makes the item editable first, so it also works in a tree without the sw_editlabels property. As
// in ListCtrl::EditSubItem, the block ends before the editor opens so that the edit's signals get
// through.
bool TreeCtrl::EditLabel(TreeItem item) {
    QTreeWidget* t = tree();
    if (!t || !item)
        return false;
    {
        QSignalBlocker block(t);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    t->setCurrentItem(item);
    t->editItem(item, 0);
    return true;
}

// ---- slider, spin, progress, tab ----

namespace {
QSlider* AsSlider(QWidget* w) {
    return qobject_cast<QSlider*>(w);
}
QSpinBox* AsSpin(QWidget* w) {
    return qobject_cast<QSpinBox*>(w);
}
QProgressBar* AsBar(QWidget* w) {
    return qobject_cast<QProgressBar*>(w);
}
QTabBar* AsTabs(QWidget* w) {
    return qobject_cast<QTabBar*>(w);
}
}  // namespace

// Qt moves the position into the new range if it lay outside; with signals blocked, that move is
// not reported.
void SliderCtrl::SetRange(int lo, int hi) {
    if (QSlider* s = AsSlider(w_)) {
        QSignalBlocker block(s);
        s->setRange(lo, hi);
    }
}
int SliderCtrl::GetRangeMin() const {
    return AsSlider(w_) ? AsSlider(w_)->minimum() : 0;
}
int SliderCtrl::GetRangeMax() const {
    return AsSlider(w_) ? AsSlider(w_)->maximum() : 0;
}
// Qt holds the value to the current range, so set the range first: 150 on a slider of 0 to 100
// ends at 100.
void SliderCtrl::SetPos(int pos) {
    if (QSlider* s = AsSlider(w_)) {
        QSignalBlocker block(s);
        s->setValue(pos);
    }
}
int SliderCtrl::GetPos() const {
    return AsSlider(w_) ? AsSlider(w_)->value() : 0;
}
void SliderCtrl::SetTicFreq(int freq) {
    if (QSlider* s = AsSlider(w_))
        s->setTickInterval(freq);
}
void SliderCtrl::SetPageSize(int size) {
    if (QSlider* s = AsSlider(w_))
        s->setPageStep(size);
}

void SpinButtonCtrl::SetRange(int lo, int hi) {
    if (QSpinBox* s = AsSpin(w_)) {
        QSignalBlocker block(s);
        // The bounds may come in either order: SetRange(10, 0) gives 0 to 10.
        s->setRange(std::min(lo, hi), std::max(lo, hi));
    }
}
void SpinButtonCtrl::SetPos(int pos) {
    if (QSpinBox* s = AsSpin(w_)) {
        QSignalBlocker block(s);
        s->setValue(pos);
    }
}
int SpinButtonCtrl::GetPos() const {
    return AsSpin(w_) ? AsSpin(w_)->value() : 0;
}

void ProgressCtrl::SetRange32(int lo, int hi) {
    // An upper bound below the lower one is raised to it, leaving a single position. Qt shows a
    // busy indicator when both bounds are 0.
    if (QProgressBar* b = AsBar(w_))
        b->setRange(lo, std::max(lo, hi));
}
void ProgressCtrl::GetRange(int& lo, int& hi) const {
    QProgressBar* b = AsBar(w_);
    lo = b ? b->minimum() : 0;
    hi = b ? b->maximum() : 0;
}
int ProgressCtrl::SetPos(int pos) {
    QProgressBar* b = AsBar(w_);
    if (!b)
        return 0;
    QVariant last = b->property("sw_pos");
    // Until a position has been set, the minimum serves as the earlier one; a new QProgressBar
    // holds a value below its minimum.
    const int old = last.isValid() ? last.toInt() : b->minimum();
    // The bar shows positions beyond its range at its ends; the position itself is kept.
    b->setValue(std::clamp(pos, b->minimum(), b->maximum()));
    // With a range of 0 to 100, SetPos(130) fills the bar to 100 while GetPos returns 130, so
    // later steps count from the true position.
    b->setProperty("sw_pos", pos);
    return old;
}
int ProgressCtrl::GetPos() const {
    QProgressBar* b = AsBar(w_);
    if (!b)
        return 0;
    QVariant last = b->property("sw_pos");
    return last.isValid() ? last.toInt() : b->value();
}
// The step is held in this handle and not in the widget, so another handle on the same bar has its
// own.
int ProgressCtrl::SetStep(int step) {
    return std::exchange(step_, step);
}
// Returns the position before the step and does not wrap at the end: at 95 with a step of 10 it
// returns 95 and keeps 105, shown as 100.
int ProgressCtrl::StepIt() {
    int old = GetPos();
    SetPos(old + step_);
    return old;
}

// Qt appends when the index is out of range, so use the returned one. The first tab becomes
// current by itself, which the block keeps from being reported.
int TabCtrl::InsertItem(int index, const std::string& text) {
    QTabBar* t = AsTabs(w_);
    if (!t)
        return -1;
    QSignalBlocker block(t);
    return t->insertTab(index, ToQt(text));
}
int TabCtrl::GetItemCount() const {
    return AsTabs(w_) ? AsTabs(w_)->count() : 0;
}
int TabCtrl::GetCurSel() const {
    return AsTabs(w_) ? AsTabs(w_)->currentIndex() : -1;
}
// Returns the tab that was current before, not the new one as the combo and list boxes do. Qt
// ignores an index out of range, so the current tab then stays.
int TabCtrl::SetCurSel(int index) {
    QTabBar* t = AsTabs(w_);
    if (!t)
        return -1;
    QSignalBlocker block(t);
    int old = t->currentIndex();
    t->setCurrentIndex(index);
    return old;
}
std::string TabCtrl::GetItemText(int index) const {
    return AsTabs(w_) ? FromQt(AsTabs(w_)->tabText(index)) : std::string();
}
bool TabCtrl::DeleteAllItems() {
    QTabBar* t = AsTabs(w_);
    if (!t)
        return false;
    // Qt picks a new current tab as tabs are removed; the block keeps handlers from running for
    // each of those passing choices.
    QSignalBlocker block(t);
    while (t->count())
        t->removeTab(0);
    return true;
}

}  // namespace platform
