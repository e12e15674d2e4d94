// Dialogs built from the templates in res/: modal and modeless, with the framework's
// initialisation, OK and Cancel, data exchange between members and controls (with
// range checks that keep the dialog open and say why), notifications by control id,
// and property sheets whose pages may refuse to be left or entered.
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

class QButtonGroup;
class QTabWidget;
class QPushButton;

namespace platform {

class Dialog;

// Framework message numbers of the data-exchange checks (English defaults built in).
namespace ids {
constexpr unsigned kParseInt = 61460;        // "Please enter an integer."
constexpr unsigned kParseReal = 61461;       // "Please enter a number."
constexpr unsigned kParseIntRange = 61462;   // "Please enter an integer between %1 and %2."
constexpr unsigned kParseRealRange = 61463;  // "Please enter a number between %1 and %2."
constexpr unsigned kStringSize = 61464;      // "Please enter no more than %1 characters."
}  // namespace ids

// The framework's text for a data-exchange message, %1 and %2 filled in.
std::string DataExchangeMessage(unsigned id, const std::string& a1 = {},
                                const std::string& a2 = {});

// One direction of data exchange. A failed check shows its message, puts the focus on
// the control and ends the exchange (UpdateData then answers false).
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
    Dialog& dialog() const { return dialog_; }
    bool save() const { return save_; }  // true: controls to members
    // The control of the last exchange (checks report on it).
    int last_control() const { return last_control_; }
    void set_last_control(int id) { last_control_ = id; }
    [[noreturn]] void Fail(const std::string& message);

private:
    Dialog& dialog_;
    bool save_;
    int last_control_ = 0;
};

struct DataExchangeFailure {};

void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Text(DataExchange& dx, int id, double& value);
void DDX_Text(DataExchange& dx, int id, float& value);
void DDX_Check(DataExchange& dx, int id, int& value);
// The index of the checked radio button of the group that starts at `id`; -1: none.
void DDX_Radio(DataExchange& dx, int id, int& value);
void DDX_CBIndex(DataExchange& dx, int id, int& value);
void DDX_CBString(DataExchange& dx, int id, std::string& value);
void DDX_LBIndex(DataExchange& dx, int id, int& value);
void DDX_Slider(DataExchange& dx, int id, int& value);
// Binds a member handle to control `id`.
void DDX_Control(DataExchange& dx, int id, Control& control);

// Checks on the last exchanged control; only when saving.
void DDV_MinMaxInt(DataExchange& dx, int value, int min, int max);
void DDV_MinMaxDouble(DataExchange& dx, double value, double min, double max);
// When loading, limits the edit to `max` characters; when saving, refuses longer text.
void DDV_MaxChars(DataExchange& dx, const std::string& value, int max);

// The main frame's "a long operation is running" switch (the automatic save skips its
// turn while it is on). A plain switch, not a count.
void SetLongOperationBusy(bool on);
bool LongOperationBusy();

class Dialog : public QDialog, public MessageWindow, public NotifySink {
public:
    explicit Dialog(unsigned template_id, QWidget* parent = nullptr);
    ~Dialog() override;

    unsigned template_id() const { return template_id_; }

    // Builds the window, initialises it and runs it modally through the dialog
    // service; the code it ended with (kIdOk, kIdCancel or another EndDialog code).
    // The controls go when it ends, so the next run starts afresh. -1 when the
    // template is missing.
    virtual int DoModal();
    // Builds and initialises the window modeless; shown when the template says
    // visible. False when the template is missing.
    virtual bool Create(QWidget* parent = nullptr);
    virtual bool DestroyWindow();
    bool IsCreated() const { return created_; }

    void EndDialog(int result);
    // Data exchange: true moves control contents into the members (with checks).
    bool UpdateData(bool save = true);

    QWidget* GetDlgItem(int id) const;
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    int GetDlgItemInt(int id, bool* ok = nullptr) const;
    void SetDlgItemInt(int id, int value);
    int IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, int check);
    void CheckRadioButton(int first, int last, int check);
    int GetCheckedRadioButton(int first, int last) const;
    void EnableDlgItem(int id, bool on);
    void ShowDlgItem(int id, bool show);
    // Shows or hides the whole window.
    void ShowWindow(bool show);
    bool IsWindowVisible() const { return isVisible(); }
    // Centres the window on its owner (or the screen).
    void CenterWindow();

    // The rectangle of the client area in pixels.
    Rect GetClientRect() const { return Rect{0, 0, width(), height()}; }
    // Painting: called from the window's paint event with a context on the window,
    // after the controls' background is drawn.
    virtual void OnPaint(DC&) {}

    void Notify(NotifyInfo& info) override;

    // The dialog units of the template's font, in pixels.
    double unit_x() const { return unit_x_; }
    double unit_y() const { return unit_y_; }

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    virtual void OnOK();
    virtual void OnCancel();

    // Notification-map entries: code `code` from control `id`.
    void OnNotify(int id, unsigned code, std::function<void(NotifyInfo&)> handler);
    void OnNotify(int id, unsigned code, std::function<void()> handler);
    // A button's click (the same as its command).
    void OnClicked(int id, std::function<void()> handler) {
        OnNotify(id, notify::kClicked, std::move(handler));
    }

    bool OnCommandMessage(unsigned id) override;
    void reject() override;
    void paintEvent(QPaintEvent* e) override;
    // A modeless window that goes away while it has the keyboard hands it to its owner.
    void hideEvent(QHideEvent* e) override;

    const DialogTemplate* dialog_template() const { return template_; }

private:
    friend class PropertySheet;
    bool Build(QWidget* parent);
    void DestroyControls();

    unsigned template_id_;
    const DialogTemplate* template_ = nullptr;
    bool created_ = false;
    bool modal_ = false;
    double unit_x_ = 1.5, unit_y_ = 1.625;
    std::map<int, QWidget*> controls_;
    std::vector<QButtonGroup*> radio_groups_;
    std::map<std::pair<int, unsigned>, std::function<void(NotifyInfo&)>> notify_map_;
};

class PropertySheet;

// A page of a property sheet: a child dialog shown on one tab.
class PropertyPage : public Dialog {
public:
    explicit PropertyPage(unsigned template_id);
    // A page that goes before its sheet leaves the sheet's list.
    ~PropertyPage() override;

    // Entering the page: false keeps the previous page. The default accepts.
    virtual bool OnSetActive();
    // Leaving the page (another tab, OK, Apply): the default takes the control
    // contents (UpdateData) and refuses when a check fails.
    virtual bool OnKillActive();
    // OK or Apply on the sheet: the default clears the modified flag.
    void OnOK() override;
    void OnCancel() override;
    virtual bool OnApply();
    void SetModified(bool on = true);
    bool modified() const { return modified_; }
    std::string caption() const;
    PropertySheet* sheet() const { return sheet_; }

protected:
    void reject() override;

private:
    friend class PropertySheet;
    PropertySheet* sheet_ = nullptr;
    bool modified_ = false;
};

class PropertySheet : public QDialog, public MessageWindow {
    friend class PropertyPage;

public:
    explicit PropertySheet(const std::string& caption, QWidget* parent = nullptr,
                           int start_page = 0);
    ~PropertySheet() override;

    void AddPage(PropertyPage* page);  // not owned
    int GetPageCount() const { return int(pages_.size()); }
    PropertyPage* GetPage(int i) const { return pages_.at(size_t(i)); }
    int GetActiveIndex() const { return active_; }
    PropertyPage* GetActivePage() const { return active_ >= 0 ? pages_[size_t(active_)] : nullptr; }
    // False when the current page refuses to go or the new one to come.
    bool SetActivePage(int index);

    // kIdOk or kIdCancel.
    int DoModal();
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* apply_button() const { return apply_; }

    void PageModified();

protected:
    virtual bool OnInitDialog();
    // OK: the active page must let go, then every created page gets OnOK.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnApply();
    void reject() override;

private:
    void OnTabChanged(int index);
    void BuildPages();

    std::vector<PropertyPage*> pages_;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    int active_ = -1;
    int start_page_;
    bool switching_ = false;
};

}  // namespace platform
