// The controls of dialogs, found by their numeric id. The widgets are Qt's; the
// control classes here are light handles on them with the operations the programs
// call (a handle may be a dialog member bound by data exchange, or made on the spot
// from `Dialog::GetDlgItem`). Changes made through a handle do not notify; changes
// the user makes (or a test makes on the widget) notify the dialog by control id.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/device_context.h"

class QComboBox;
class QListWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QSlider;
class QSpinBox;
class QProgressBar;
class QTabBar;
class QLabel;
class QAbstractButton;

namespace platform {

using ItemData = std::intptr_t;

// Notification codes a control sends to its dialog.
namespace notify {
constexpr unsigned kClicked = 0;         // button pressed
constexpr unsigned kSelChange = 1;       // combo, list box, tab: selection changed by the user
constexpr unsigned kDblClk = 2;          // double click (list box, list, tree)
constexpr unsigned kEditChange = 0x300;  // edit text changed; combo text edited
constexpr unsigned kKillFocus = 0x200;   // edit left
constexpr unsigned kCloseUp = 8;         // combo drop-down closed
constexpr unsigned kItemChanged = 0x10;  // list row selected/deselected/checked, tree check
constexpr unsigned kColumnClick = 0x11;  // list header clicked (info.sub_item: the column)
constexpr unsigned kEndLabelEdit =
    0x12;  // in-place edit ended (set info.refuse to keep the old text)
constexpr unsigned kTreeSelChanged = 0x13;
constexpr unsigned kItemExpanding = 0x14;
constexpr unsigned kClick = 0x15;   // list or tree clicked (item, sub_item)
constexpr unsigned kScroll = 0x16;  // slider or spin moved (info.item: position)
}  // namespace notify

struct NotifyInfo {
    int id = 0;
    unsigned code = 0;
    int item = -1;
    int sub_item = -1;
    void* tree_item = nullptr;
    std::string text;
    bool refuse = false;  // set by the handler to refuse an edit or an expansion
};

// Where a control's notifications go: the dialog that holds it, or a test.
class NotifySink {
public:
    virtual ~NotifySink() = default;
    virtual void Notify(NotifyInfo& info) = 0;
};

// The id, a property on the widget, and the sink found through the parents.
int ControlId(const QWidget* w);
void SetControlId(QWidget* w, int id);
void SendNotify(QWidget* control, NotifyInfo& info);
inline void SendNotify(QWidget* control, unsigned code) {
    NotifyInfo info;
    info.code = code;
    SendNotify(control, info);
}

class Control {
public:
    Control() = default;
    explicit Control(QWidget* w) : w_(w) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Binds the handle to a widget (what data exchange does for members).
    virtual void Attach(QWidget* w) { w_ = w; }
    QWidget* widget() const { return w_; }
    bool IsValid() const { return w_ != nullptr; }
    int GetDlgCtrlID() const { return ControlId(w_); }

    void EnableWindow(bool on = true);
    bool IsWindowEnabled() const;
    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);
    void SetFont(const Font& font);
    // The client rectangle: (0, 0, width, height) in pixels.
    Rect GetClientRect() const;
    void Invalidate(bool erase = true);
    void SetFocus();

protected:
    QPointer<QWidget> w_;
};

// Text and value of any text-carrying control (labels, edits, buttons, combos).
std::string WidgetText(const QWidget* w);
void SetWidgetText(QWidget* w, const std::string& text);

class Static : public Control {
public:
    using Control::Control;
    void SetIcon(const QImage& icon);
    void SetBitmap(const Bitmap& bitmap);
};

class Edit : public Control {
public:
    using Control::Control;
    void LimitText(int max_chars);
    void SetReadOnly(bool on = true);
    bool GetReadOnly() const;
    void SetSel(int start, int end);
};

class Button : public Control {
public:
    using Control::Control;
    int GetCheck() const;  // 0, 1, 2 (indeterminate)
    void SetCheck(int check);
    void Click();  // as the user does
};

// Owner drawing of list items (combo and list box items).
enum OwnerDrawAction { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum OwnerDrawState {
    ODS_SELECTED = 1,
    ODS_DISABLED = 4,
    ODS_FOCUS = 0x10,
    ODS_COMBOBOXEDIT = 0x1000
};
struct DrawItemInfo {
    int control_id = 0;
    int item = -1;
    unsigned action = ODA_DRAWENTIRE;
    unsigned state = 0;
    DC* dc = nullptr;
    Rect rect;  // in the control's pixels
    ItemData item_data = 0;
};

class ComboBox : public Control {
public:
    using Control::Control;
    ~ComboBox() override;
    // Binding an owner-drawn combo routes its item drawing to MeasureItem and DrawItem.
    void Attach(QWidget* w) override;

    int AddString(const std::string& text);  // index of the new item
    int InsertString(int index, const std::string& text);
    int DeleteString(int index);  // items left
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;  // -1 without a selection
    int SetCurSel(int index);
    std::string GetLBText(int index) const;
    int FindStringExact(int start, const std::string& text) const;
    int SelectString(int start, const std::string& prefix);
    bool SetItemData(int index, ItemData data);
    ItemData GetItemData(int index) const;
    void LimitText(int max_chars);

    // Owner drawing; the default draws the text.
    virtual int MeasureItem(int item);
    virtual void DrawItem(DrawItemInfo& info);

    QComboBox* combo() const;
};

class ListBox : public Control {
public:
    using Control::Control;
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::string GetText(int index) const;
    bool SetItemData(int index, ItemData data);
    ItemData GetItemData(int index) const;
    int GetSel(int index) const;
    void SetSel(int index, bool select = true);
    std::vector<int> GetSelItems() const;
    QListWidget* list() const;
};

// Small images of list rows: equal-width images cut from one bitmap strip, with the pixels
// of the mask colour transparent and drawn in the background colour when one is set.
class ImageList {
public:
    // Cuts bitmap resource `bitmap_id` into images `cx` pixels wide (`grow` is accepted for
    // the callers' sake; the list never grows). False when the bitmap is missing or narrower
    // than one image.
    bool Create(unsigned bitmap_id, int cx, int grow, ColorRef mask);
    // The colour behind transparent pixels; returns the previous one. kClrNone: none.
    static constexpr ColorRef kClrNone = 0xFFFFFFFF;
    ColorRef SetBkColor(ColorRef c);
    ColorRef GetBkColor() const { return bk_color_; }
    int GetImageCount() const { return int(images_.size()); }
    // Image i as it is drawn; null for an index outside the list.
    QImage GetImage(int i) const;

private:
    std::vector<QImage> images_;
    ColorRef bk_color_ = kClrNone;
};
enum ListImageKind { LVSIL_NORMAL = 0, LVSIL_SMALL = 1 };

// The report list: columns, rows with texts per column and item data.
enum ListColumnFormat { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum ListExStyle { LVS_EX_GRIDLINES = 1, LVS_EX_CHECKBOXES = 4, LVS_EX_FULLROWSELECT = 0x20 };
enum ListNextFlags { LVNI_ALL = 0, LVNI_SELECTED = 2 };
using ListCompare = std::function<int(ItemData, ItemData, ItemData)>;

class ListCtrl : public Control {
public:
    using Control::Control;
    ~ListCtrl() override;
    void Attach(QWidget* w) override;
    // A list made without a template, as a child of `parent`.
    bool Create(QWidget* parent, int id, unsigned ex_style = LVS_EX_FULLROWSELECT);

    unsigned GetExtendedStyle() const;
    void SetExtendedStyle(unsigned style);

    int InsertColumn(int col, const std::string& heading, int format = LVCFMT_LEFT, int width = 80);
    bool DeleteColumn(int col);
    int GetColumnCount() const;
    int GetColumnWidth(int col) const;
    bool SetColumnWidth(int col, int width);
    std::string GetColumnText(int col) const;
    int GetStringWidth(const std::string& text) const;

    int InsertItem(int row, const std::string& text);  // index of the new row
    int InsertItem(int row, const std::string& text, ItemData data);
    bool DeleteItem(int row);
    bool DeleteAllItems();
    int GetItemCount() const;
    bool SetItemText(int row, int col, const std::string& text);
    std::string GetItemText(int row, int col) const;
    bool SetItemData(int row, ItemData data);
    ItemData GetItemData(int row) const;
    int FindItemByData(ItemData data) const;

    bool GetCheck(int row) const;
    bool SetCheck(int row, bool on = true);
    // The images of the rows (not owned; it must outlive the list's rows); returns the
    // previous one.
    ImageList* SetImageList(ImageList* list, int kind = LVSIL_SMALL);
    ImageList* GetImageList(int kind = LVSIL_SMALL) const;
    // The row's image: an index into the small image list; -1 none.
    bool SetItemImage(int row, int image);
    int GetItemImage(int row) const;
    bool IsSelected(int row) const;
    void SetSelected(int row, bool on = true);
    int GetSelectedCount() const;
    // The next row after `start` (-1: from the top) that matches `flags`; -1 when none.
    int GetNextItem(int start, int flags) const;
    int GetSelectionMark() const;
    bool EnsureVisible(int row);
    // The cell's rectangle in the list's pixels; false for a bad cell.
    bool GetSubItemRect(int row, int col, Rect& r) const;
    int HeaderHeight() const;

    // Sorts the rows by `compare` on their item data (negative: first comes first).
    bool SortItems(const ListCompare& compare, ItemData param);
    // In-place editing of a cell; ends with kEndLabelEdit.
    bool EditSubItem(int row, int col);

    // Drawing after the list's own (for colour swatches and the like).
    void SetAfterPaint(std::function<void(DC&)> paint);

    QTableWidget* table() const;
};

using TreeItem = QTreeWidgetItem*;
constexpr TreeItem kTreeRoot = nullptr;
// Where InsertItem puts a new item: kTreeFirst, kTreeLast or after a given sibling.
TreeItem TreeFirst();
TreeItem TreeLast();

class TreeCtrl : public Control {
public:
    using Control::Control;
    TreeItem InsertItem(const std::string& text, TreeItem parent = kTreeRoot,
                        TreeItem after = TreeLast());
    bool DeleteItem(TreeItem item);
    void DeleteAllItems();
    int GetCount() const;
    std::string GetItemText(TreeItem item) const;
    void SetItemText(TreeItem item, const std::string& text);
    void SetItemData(TreeItem item, ItemData data);
    ItemData GetItemData(TreeItem item) const;
    void SetCheck(TreeItem item, bool on);
    bool GetCheck(TreeItem item) const;
    void SetBold(TreeItem item, bool on);
    bool IsBold(TreeItem item) const;
    void Expand(TreeItem item, bool expand = true);
    bool IsExpanded(TreeItem item) const;
    TreeItem GetRootItem() const;
    TreeItem GetChildItem(TreeItem item) const;
    TreeItem GetNextSiblingItem(TreeItem item) const;
    TreeItem GetParentItem(TreeItem item) const;
    TreeItem GetSelectedItem() const;
    void SelectItem(TreeItem item);
    void SortChildren(TreeItem item);
    bool EditLabel(TreeItem item);
    QTreeWidget* tree() const;
};

class SliderCtrl : public Control {
public:
    using Control::Control;
    void SetRange(int lo, int hi);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
    void SetTicFreq(int freq);
    void SetPageSize(int size);
};

class SpinButtonCtrl : public Control {
public:
    using Control::Control;
    void SetRange(int lo, int hi);
    void SetPos(int pos);
    int GetPos() const;
};

class ProgressCtrl : public Control {
public:
    using Control::Control;
    void SetRange32(int lo, int hi);
    void GetRange(int& lo, int& hi) const;
    int SetPos(int pos);  // the previous position
    int GetPos() const;
    int SetStep(int step);  // the previous step
    int StepIt();           // the previous position
private:
    int step_ = 10;
};

class TabCtrl : public Control {
public:
    using Control::Control;
    int InsertItem(int index, const std::string& text);
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);  // the previous selection
    std::string GetItemText(int index) const;
    bool DeleteAllItems();
};

}  // namespace platform
