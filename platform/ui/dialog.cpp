/*
 * Builds dialogs and tabbed property sheets as Qt widgets from stored templates and moves values
 * between their controls and the program's variables. UpdateData runs DoDataExchange with a
 * DataExchange whose save() gives the direction; DDX_ functions copy a value, DDV_ functions check
 * the one just copied, and a failed check shows its message and throws. Build must come before
 * OnInitDialog, since the first exchange needs the controls, and DestroyControls makes the object
 * ready to be built again. A sheet borrows its pages, builds a page when it is first activated,
 * and lets the active page veto a tab switch, OK or Apply through OnKillActive.
 */
#include "platform/ui/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/control_widgets.h"
#include "platform/ui/data_exchange_texts.h"
#include "platform/ui/text.h"

namespace platform {

// ---- messages and the busy switch ----

std::string DataExchangeMessage(unsigned id, const std::string& a1, const std::string& a2) {
    // Each placeholder is filled at its first occurrence; a text without it simply drops that
    // argument.
    std::string text = LoadString(id, kDataExchangeTexts);
    if (auto p = text.find("%1"); p != std::string::npos)
        text.replace(p, 2, a1);
    if (auto p = text.find("%2"); p != std::string::npos)
        text.replace(p, 2, a2);
    return text;
}

namespace {
bool g_busy = false;

// `digits` counts significant digits. A float 0.1 printed with FLT_DIG (6) reads "0.1"; with 15
// digits its widened value would read 0.100000001490116.
std::string FormatG(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

// A text of blanks alone finds no first character and gives an empty string. The parsers need the
// trim because they refuse whatever follows the number, a trailing blank included.
std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
}  // namespace

// A plain flag, not a counter: after two calls with true, one call with false clears it.
void SetLongOperationBusy(bool on) {
    g_busy = on;
}
bool LongOperationBusy() {
    return g_busy;
}

// ---- data exchange ----

void DataExchange::Fail(const std::string& message) {
    // The message comes first and the focus after it, so that the user is back in the offending
    // field, its text selected for retyping, once the box has closed.
    ShowMessage(message, {}, PromptButtons::Ok, PromptIcon::Warning);
    if (QWidget* w = dialog_.GetDlgItem(last_control_)) {
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
    }
    // Callers rely on Fail not returning: they store or return the parsed value right after it.
    // The throw also skips the rest of DoDataExchange.
    throw DataExchangeFailure{};
}

namespace {

// Records the id before the lookup, so Fail and DDV_MaxChars know which control the latest
// exchange was about.
QWidget* Item(DataExchange& dx, int id) {
    dx.set_last_control(id);
    return dx.dialog().GetDlgItem(id);
}

}  // namespace

void DDX_Text(DataExchange& dx, int id, std::string& value) {
    QWidget* w = Item(dx, id);
    if (!w)
        return;
    if (dx.save())
        value = WidgetText(w);
    else
        SetWidgetText(w, value);
}

// When loading, the number is written out in decimal. When saving, a text that does not parse
// leaves `value` as it was, since Fail throws before the assignment.
void DDX_Text(DataExchange& dx, int id, int& value) {
    QWidget* w = Item(dx, id);
    if (!w)
        return;
    if (!dx.save()) {
        SetWidgetText(w, std::to_string(value));
        return;
    }
    const std::string t = Trimmed(WidgetText(w));
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    // The whole text must be a number: "12a" and "3.5" stop early and fail at *end. The INT32
    // bounds matter where long has 64 bits; where it has 32, ERANGE catches the overflow.
    if (t.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        dx.Fail(DataExchangeMessage(ids::kParseInt));
    value = int(v);
}

namespace {
double ParseReal(DataExchange& dx, QWidget* w) {
    const std::string t = Trimmed(WidgetText(w));
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // strtod also accepts "inf" and "nan" and turns an overflow such as 1e400 into infinity;
    // isfinite refuses all three.
    if (t.empty() || *end != '\0' || !std::isfinite(v))
        dx.Fail(DataExchangeMessage(ids::kParseReal));
    return v;
}
}  // namespace

void DDX_Text(DataExchange& dx, int id, double& value) {
    QWidget* w = Item(dx, id);
    if (!w)
        return;
    if (dx.save())
        value = ParseReal(dx, w);
    else
        SetWidgetText(w, FormatG(value, DBL_DIG));
}

void DDX_Text(DataExchange& dx, int id, float& value) {
    QWidget* w = Item(dx, id);
    if (!w)
        return;
    if (dx.save())
        value = float(ParseReal(dx, w));
    else
        SetWidgetText(w, FormatG(value, FLT_DIG));
}

void DDX_Check(DataExchange& dx, int id, int& value) {
    Button b(Item(dx, id));
    if (!b.IsValid())
        return;
    if (dx.save())
        value = b.GetCheck();
    else
        b.SetCheck(value);
}

// `value` is the index of the checked button within the group of control `id`, in the order the
// buttons were added, and -1 when none is checked. Any button of the group leads to the same
// result.
void DDX_Radio(DataExchange& dx, int id, int& value) {
    QWidget* w = Item(dx, id);
    if (!w)
        return;
    auto* group = w->property("sw_radio_group").value<QButtonGroup*>();
    if (!group)
        return;
    const auto buttons = group->buttons();
    if (dx.save()) {
        value = -1;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                value = i;
        return;
    }
    // An exclusive group refuses to uncheck its checked button, so value -1 could not clear it.
    // With the rule lifted, value 1 in a group of three sets off, on, off.
    group->setExclusive(false);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(i == value);
    group->setExclusive(true);
}

void DDX_CBIndex(DataExchange& dx, int id, int& value) {
    ComboBox c(Item(dx, id));
    if (!c.IsValid())
        return;
    if (dx.save())
        value = c.GetCurSel();
    else
        c.SetCurSel(value);
}

void DDX_CBString(DataExchange& dx, int id, std::string& value) {
    ComboBox c(Item(dx, id));
    QComboBox* q = c.combo();
    if (!q)
        return;
    if (dx.save()) {
        value = FromQt(q->currentText());
    } else if (q->isEditable()) {
        // An editable combo box can show a text its list does not hold, so a failed selection
        // falls back to the edit field. The list-only case below has no such fallback.
        int i = c.SelectString(-1, value);
        if (i < 0)
            q->setEditText(ToQt(value));
    } else {
        c.SelectString(-1, value);
    }
}

void DDX_LBIndex(DataExchange& dx, int id, int& value) {
    ListBox l(Item(dx, id));
    if (!l.IsValid())
        return;
    if (dx.save())
        value = l.GetCurSel();
    else
        l.SetCurSel(value);
}

void DDX_Slider(DataExchange& dx, int id, int& value) {
    SliderCtrl s(Item(dx, id));
    if (!s.IsValid())
        return;
    if (dx.save())
        value = s.GetPos();
    else
        s.SetPos(value);
}

// Runs alike in both directions. The comparison keeps repeated exchanges from attaching the same
// widget again, while a dialog built anew has new widgets and is attached afresh.
void DDX_Control(DataExchange& dx, int id, Control& control) {
    QWidget* w = Item(dx, id);
    if (w && control.widget() != w)
        control.Attach(w);
}

// Both bounds are allowed values. Call it right after the DDX_ function of the same control: Fail
// puts the focus on the last control exchanged, and by then the refused value is already in the
// caller's variable.
void DDV_MinMaxInt(DataExchange& dx, int value, int min, int max) {
    if (dx.save() && (value < min || value > max))
        dx.Fail(DataExchangeMessage(ids::kParseIntRange, std::to_string(min), std::to_string(max)));
}

// Limits are inclusive and appear in the message with up to 15 significant digits, as DDX_Text
// shows a double.
void DDV_MinMaxDouble(DataExchange& dx, double value, double min, double max) {
    if (dx.save() && (value < min || value > max))
        dx.Fail(DataExchangeMessage(ids::kParseRealRange, FormatG(min, DBL_DIG),
                                    FormatG(max, DBL_DIG)));
}

// Takes its control from the preceding exchange, so it must directly follow that control's DDX_
// call. Loading limits what can be typed; saving counts the bytes of `value`.
void DDV_MaxChars(DataExchange& dx, const std::string& value, int max) {
    QWidget* w = dx.dialog().GetDlgItem(dx.last_control());
    if (!dx.save()) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setMaxLength(max);
        else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
            c->lineEdit()->setMaxLength(max);
        return;
    }
    if (int(value.size()) > max)
        dx.Fail(DataExchangeMessage(ids::kStringSize, std::to_string(max)));
}

// ---- Dialog ----

Dialog::Dialog(unsigned template_id, QWidget* parent)
    : QDialog(parent), MessageWindow(this), template_id_(template_id) {}

Dialog::~Dialog() = default;

// Creates the controls but does not fill them: the callers run OnInitDialog afterwards. A second
// call while built changes nothing and returns true; an unknown template returns false.
bool Dialog::Build(QWidget* parent) {
    if (created_)
        return true;
    template_ = FindDialogTemplate(template_id_);
    if (!template_)
        return false;
    // The flags are passed along because setParent with a parent alone would reset them and turn
    // the dialog into an embedded child.
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags());
    if (template_->Has("child") && windowType() != Qt::Widget) {
        // Changing the flags hides the window: a page its tab already shows stays shown.
        const bool shown = isVisible();
        setWindowFlags(Qt::Widget);
        if (shown)
            show();
    }
    setWindowTitle(ToQt(template_->caption));
    // The template's face rarely exists here: the desktop's dialog font at the
    // template's size stands in, and the units come from its real metrics.
    QFont f = font();
    // Points to pixels at 96 per inch: 9 points give 9 * 96 / 72 = 12 pixels. At least 1, as Qt
    // does not accept a pixel size of 0.
    f.setPixelSize(std::max(1, int(std::lround(template_->font_size * 96.0 / 72.0))));
    setFont(f);
    const detail::DialogUnits units = detail::DialogUnitsOf(f);
    unit_x_ = units.x;
    unit_y_ = units.y;
    setFixedSize(int(std::lround(template_->cx * unit_x_)),
                 int(std::lround(template_->cy * unit_y_)));
    // Radio buttons that follow one another share a group; a "group" flag starts a new one and any
    // other control ends the run. Radio, radio, radio with the flag, label, radio gives groups of
    // 2, 1 and 1.
    QButtonGroup* group = nullptr;
    std::vector<QWidget*> built;
    for (const DialogControl& c : template_->controls) {
        QWidget* w = detail::CreateControlWidget(c, this, detail::DialogUnits{unit_x_, unit_y_});
        // Marks the widgets DestroyControls may delete; other children of the dialog are left
        // alone there.
        w->setProperty("sw_built", true);
        built.push_back(w);
        // Controls with id -1 get no entry, so GetDlgItem does not find them.
        if (c.id != -1)
            controls_.emplace(c.id, w);
        if (c.kind == DialogControl::RadioButton) {
            if (!group || c.Has("group")) {
                group = new QButtonGroup(this);
                group->setExclusive(true);
                radio_groups_.push_back(group);
            }
            group->addButton(static_cast<QAbstractButton*>(w));
            w->setProperty("sw_radio_group", QVariant::fromValue(group));
        } else {
            group = nullptr;
        }
    }
    // Children made inside a window already on screen (a property page its tab showed
    // first) stay hidden unless shown; those the template hides were hidden explicitly.
    if (isVisible())
        for (QWidget* w : built)
            if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                w->show();
    created_ = true;
    return true;
}

void Dialog::DestroyControls() {
    // Walks a copy of the child list, because setParent(nullptr) below changes the original.
    for (QObject* o : QObjectList(children()))
        if (auto* w = qobject_cast<QWidget*>(o); w && w->property("sw_built").toBool()) {
            // Out of the child list at once (translation walks it), deleted when safe:
            // this may run inside one of the control's own handlers.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
    for (QButtonGroup* g : radio_groups_)
        g->deleteLater();
    radio_groups_.clear();
    controls_.clear();
    created_ = false;
}

// Returns -1 when the template is missing. The controls are gone on return, so what the caller
// needs must already be in variables, as OnOK does through UpdateData(true).
int Dialog::DoModal() {
    if (!Build(parentWidget()))
        return -1;
    modal_ = true;
    // Cleared before OnInitDialog, so that a result set there is not overwritten.
    setResult(0);
    OnInitDialog();
    CenterWindow();
    int r = Dialogs().RunModal(*this);
    modal_ = false;
    DestroyControls();
    // QDialog::Rejected is 0, so a result of 0 is reported as kIdCancel and cannot be told from
    // it.
    return r == QDialog::Rejected ? kIdCancel : r;
}

// The modeless way in: it returns at once, and without "visible" in the template the caller shows
// the dialog itself. OnInitDialog runs on every successful call, even when the controls already
// exist.
bool Dialog::Create(QWidget* parent) {
    if (!Build(parent))
        return false;
    OnInitDialog();
    if (template_->Has("center"))
        CenterWindow();
    if (template_->Has("visible"))
        show();
    return true;
}

// Hands activation back to the owner's window when a modeless dialog disappears. Modal runs and
// embedded pages are left out.
void Dialog::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (modal_ || !isWindow())
        return;
    // Another window that has the keyboard keeps it.
    if (QWidget* active = QApplication::activeWindow(); active && active != this)
        return;
    if (QWidget* owner = parentWidget())
        if (QWidget* top = owner->window(); top && top->isVisible())
            top->activateWindow();
}

// Removes the controls but keeps the object, so Create or DoModal can build it again. Returns
// false when nothing was built.
bool Dialog::DestroyWindow() {
    if (!created_)
        return false;
    hide();
    DestroyControls();
    return true;
}

// done() stores the result and hides the dialog. The controls stay until DoModal or DestroyWindow
// removes them.
void Dialog::EndDialog(int result) {
    done(result);
}

// On a failed save, the values exchanged before the offending control are already stored; those
// after it keep their old contents.
bool Dialog::UpdateData(bool save) {
    DataExchange dx(*this, save);
    try {
        DoDataExchange(dx);
    } catch (const DataExchangeFailure&) {
        return false;
    }
    return true;
}

// Loads the variables into the controls. An override that skips this base version must call
// UpdateData(false) itself, or the controls keep what Build gave them.
bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
    if (!UpdateData(true))
        return;  // the check's message was shown; the dialog stays
    EndDialog(kIdOk);
}

void Dialog::OnCancel() {
    EndDialog(kIdCancel);
}

// Qt comes here for Escape and for the window's close button, so both take the same path as the
// Cancel button. OnCancel ends through done(), not reject(), which avoids a loop.
void Dialog::reject() {
    OnCancel();
}

// The program's own handlers come first; OK and Cancel get their default action only when none of
// them takes the command.
bool Dialog::OnCommandMessage(unsigned id) {
    if (OnCmdMsg(id, nullptr))
        return true;
    if (id == unsigned(kIdOk)) {
        OnOK();
        return true;
    }
    if (id == unsigned(kIdCancel)) {
        OnCancel();
        return true;
    }
    return false;
}

void Dialog::OnNotify(int id, unsigned code, std::function<void(NotifyInfo&)> handler) {
    notify_map_.emplace(std::make_pair(id, code), std::move(handler));
}

void Dialog::OnNotify(int id, unsigned code, std::function<void()> handler) {
    OnNotify(id, code, [h = std::move(handler)](NotifyInfo&) { h(); });
}

// A registered handler uses up the notification. A click without one is sent on as a command with
// the control's id; other codes without a handler are dropped.
void Dialog::Notify(NotifyInfo& info) {
    auto it = notify_map_.find({info.id, info.code});
    if (it != notify_map_.end()) {
        auto handler = it->second;  // the handler may end the dialog
        handler(info);
        return;
    }
    if (info.code == notify::kClicked)
        SendMessage(msg::kCommand, WParam(unsigned(info.id)), 0);
}

// The base class paints first, so OnPaint draws on top of it. The context lives just for this
// event, since Qt allows painting on a widget only while it handles one.
void Dialog::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    DC dc(this, kScreenDpi);
    OnPaint(dc);
}

QWidget* Dialog::GetDlgItem(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

std::string Dialog::GetDlgItemText(int id) const {
    return WidgetText(GetDlgItem(id));
}

void Dialog::SetDlgItemText(int id, const std::string& text) {
    Control c(GetDlgItem(id));
    c.SetWindowText(text);
}

// `ok` tells a typed 0 from an unreadable text: "12 " gives 12 and true, "12a" gives 0 and false.
int Dialog::GetDlgItemInt(int id, bool* ok) const {
    const std::string t = Trimmed(GetDlgItemText(id));
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    const bool good = !t.empty() && *end == '\0';
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

void Dialog::SetDlgItemInt(int id, int value) {
    SetDlgItemText(id, std::to_string(value));
}

int Dialog::IsDlgButtonChecked(int id) const {
    return Button(GetDlgItem(id)).GetCheck();
}

void Dialog::CheckDlgButton(int id, int check) {
    Button(GetDlgItem(id)).SetCheck(check);
}

// Goes by id range, not by group, and touches checkable buttons of other kinds in it too. A
// `check` outside the range clears them all.
void Dialog::CheckRadioButton(int first, int last, int check) {
    for (const auto& [id, w] : controls_) {
        if (id < first || id > last)
            continue;
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b)
            continue;
        auto* g = b->property("sw_radio_group").value<QButtonGroup*>();
        // Lifted so that the old button can be unchecked. If 12 was on and 11 is wanted, both may
        // be on for a moment until the loop reaches 12.
        if (g)
            g->setExclusive(false);
        b->setChecked(id == check);
        if (g)
            g->setExclusive(true);
    }
}

// 0 means that no button in the range is checked.
int Dialog::GetCheckedRadioButton(int first, int last) const {
    for (const auto& [id, w] : controls_)
        if (id >= first && id <= last)
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isChecked())
                return id;
    return 0;
}

void Dialog::EnableDlgItem(int id, bool on) {
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(on);
}

void Dialog::ShowDlgItem(int id, bool show) {
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(show);
}

void Dialog::ShowWindow(bool show) {
    setVisible(show);
}

void Dialog::CenterWindow() {
    // An embedded page is placed by its parent and must not be moved.
    if (!isWindow())
        return;
    // A parent not on the screen yet (a sheet still being built) has no place to centre on:
    // the screen is taken instead.
    QWidget* p = parentWidget() ? parentWidget()->window() : nullptr;
    const bool onParent = p && p->isVisible();
    QScreen* s = onParent ? p->screen() : QApplication::primaryScreen();
    const QRect screenArea = s ? s->availableGeometry() : QRect();
    const QRect area = onParent ? p->frameGeometry() : screenArea;
    if (!area.isValid())
        return;
    // A parent of 800 x 600 at (100, 100) has its centre at (499, 399); a 300 x 200 dialog then
    // goes to (349, 299).
    QPoint at = area.center() - QPoint(width() / 2, height() / 2);
    // Kept on the screen: without a window manager nothing would move a box whose edit field
    // lies beyond its edge.
    if (screenArea.isValid()) {
        // QRect::right() is the last column inside, hence the + 1: on columns 0 to 1919 a width of
        // 300 allows x from 0 to 1620. The max keeps clamp's upper bound from falling below the
        // lower one when the dialog is wider than the screen; its left edge then stays visible.
        at.setX(std::clamp(at.x(), screenArea.left(),
                           std::max(screenArea.left(), screenArea.right() + 1 - width())));
        at.setY(std::clamp(at.y(), screenArea.top(),
                           std::max(screenArea.top(), screenArea.bottom() + 1 - height())));
    }
    move(at);
}

// ---- property pages ----

PropertyPage::PropertyPage(unsigned template_id) : Dialog(template_id) {
    setWindowFlags(Qt::Widget);
}

// A page may die before its sheet, so it takes itself off the list. The active index is kept on
// the same page: with page 2 active, removing page 0 makes it 1; removing the active page gives
// -1.
PropertyPage::~PropertyPage() {
    if (!sheet_)
        return;
    auto& pages = sheet_->pages_;
    const auto at = std::find(pages.begin(), pages.end(), this);
    if (at == pages.end())
        return;
    const int index = int(at - pages.begin());
    pages.erase(at);
    if (sheet_->active_ == index)
        sheet_->active_ = -1;
    else if (sheet_->active_ > index)
        --sheet_->active_;
}

bool PropertyPage::OnSetActive() {
    return true;
}
// Saves and checks the page before it is left; false keeps the user on it.
bool PropertyPage::OnKillActive() {
    return UpdateData(true);
}
// The values were already saved by OnKillActive, so this just clears the mark. Dialog::OnOK would
// end the page on its own inside the sheet.
void PropertyPage::OnOK() {
    modified_ = false;
}
void PropertyPage::OnCancel() {}
bool PropertyPage::OnApply() {
    OnOK();
    return true;
}
// Clearing the mark does not disable the Apply button, as other pages may still be modified.
void PropertyPage::SetModified(bool on) {
    modified_ = on;
    if (sheet_ && on)
        sheet_->PageModified();
}
// Read from the template, not the window title: the tabs are labelled before the pages are built.
std::string PropertyPage::caption() const {
    const DialogTemplate* t = FindDialogTemplate(template_id());
    return t ? t->caption : std::string();
}
// Escape inside a page closes the whole sheet; the inherited version would end the page alone.
void PropertyPage::reject() {
    if (sheet_)
        sheet_->reject();
}

PropertySheet::PropertySheet(const std::string& caption, QWidget* parent, int start_page)
    : QDialog(parent), MessageWindow(this), start_page_(start_page) {
    setWindowTitle(ToQt(caption));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* row = new QHBoxLayout();
    row->addStretch();
    ok_ = new QPushButton(ToQt("OK"), this);
    cancel_ = new QPushButton(ToQt("Cancel"), this);
    apply_ = new QPushButton(ToQt("Apply"), this);
    ok_->setDefault(true);
    apply_->setEnabled(false);
    row->addWidget(ok_);
    row->addWidget(cancel_);
    row->addWidget(apply_);
    layout->addLayout(row);
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
    // The signal arrives after the tab has changed, so a refused switch has to be undone by going
    // back.
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { OnTabChanged(i); });
}

PropertySheet::~PropertySheet() {
    // The pages belong to the caller: take them out before the tab widget goes.
    QSignalBlocker block(tabs_);
    for (PropertyPage* p : pages_) {
        int i = tabs_->indexOf(p);
        if (i >= 0)
            tabs_->removeTab(i);
        // removeTab leaves the page a child of the tab widget's inner stack, which would delete it
        // along with itself.
        p->setParent(nullptr);
        // Keeps the page's destructor from reaching into a sheet that is gone.
        p->sheet_ = nullptr;
    }
}

// Stores a bare pointer: the caller keeps ownership. The tab appears when DoModal next runs
// BuildPages.
void PropertySheet::AddPage(PropertyPage* page) {
    page->sheet_ = this;
    pages_.push_back(page);
}

void PropertySheet::BuildPages() {
    // Adding the first tab makes it current and would signal a switch before DoModal has chosen
    // the start page.
    QSignalBlocker block(tabs_);
    while (tabs_->count())
        tabs_->removeTab(0);
    for (PropertyPage* p : pages_)
        tabs_->addTab(p, ToQt(p->caption()));
}

// Asks the old page to let go, builds the new one if needed, then asks it to accept. active_
// changes last, so until then it still names the page to go back to.
void PropertySheet::OnTabChanged(int index) {
    if (switching_ || index < 0 || index >= GetPageCount())
        return;
    auto revert = [&] {
        // setCurrentIndex signals again; the flag makes that nested call return at once instead of
        // asking the pages a second time.
        switching_ = true;
        tabs_->setCurrentIndex(active_);
        switching_ = false;
    };
    if (active_ >= 0 && active_ != index && !pages_[size_t(active_)]->OnKillActive())
        return revert();
    PropertyPage* page = pages_[size_t(index)];
    if (!page->IsCreated()) {
        // A null parent leaves the page where addTab put it.
        page->Build(nullptr);
        page->OnInitDialog();
    }
    if (!page->OnSetActive())
        return revert();
    active_ = index;
}

bool PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return false;
    tabs_->setCurrentIndex(index);
    // A refused switch has put the old index back, so the comparison tells whether the page was
    // accepted.
    return active_ == index;
}

bool PropertySheet::OnInitDialog() {
    return true;
}

int PropertySheet::DoModal() {
    BuildPages();
    active_ = -1;
    setResult(0);
    int start = start_page_ >= 0 && start_page_ < GetPageCount() ? start_page_ : 0;
    if (GetPageCount()) {
        // Qt sends no signal when `start` is already current, as with page 0. Muting the signal
        // and calling OnTabChanged directly activates the page exactly once either way.
        switching_ = true;
        tabs_->setCurrentIndex(start);
        switching_ = false;
        OnTabChanged(start);
    }
    OnInitDialog();
    int r = Dialogs().RunModal(*this);
    // The next run then builds and fills the pages anew from their variables.
    for (PropertyPage* p : pages_)
        if (p->IsCreated())
            p->DestroyControls();
    active_ = -1;
    return r == QDialog::Rejected ? kIdCancel : r;
}

void PropertySheet::PageModified() {
    apply_->setEnabled(true);
}

void PropertySheet::OnOK() {
    // Asking the active page is enough: the pages visited earlier were checked when they were
    // left, and those not visited have no controls to read.
    if (PropertyPage* p = GetActivePage(); p && !p->OnKillActive())
        return;
    for (PropertyPage* p : pages_)
        if (p->IsCreated())
            p->OnOK();
    done(kIdOk);
}

void PropertySheet::OnApply() {
    if (PropertyPage* p = GetActivePage(); p && !p->OnKillActive())
        return;
    // Stops at the first page that refuses: the pages before it have been applied, and the Apply
    // button stays enabled for another try.
    for (PropertyPage* p : pages_)
        if (p->IsCreated() && !p->OnApply())
            return;
    apply_->setEnabled(false);
}

// Nothing is saved or checked here, so an invalid entry cannot keep the sheet open.
void PropertySheet::OnCancel() {
    for (PropertyPage* p : pages_)
        if (p->IsCreated())
            p->OnCancel();
    done(kIdCancel);
}

void PropertySheet::reject() {
    OnCancel();
}

}  // namespace platform
