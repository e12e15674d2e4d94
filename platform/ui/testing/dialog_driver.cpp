/*
 * Finds a control by its id and works it through its Qt widget, so the window's own handlers see
 * the change. Functions that take an id go through FindControl, which reports a missing control
 * itself and returns null; the callers then do nothing more, so a wrong id is not reported twice.
 * Failures are recorded without throwing, and the calling test runs on after them.
 */
#include "platform/ui/testing/dialog_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/text.h"

namespace platform::testing {

// The lookup of the dialog or of the sheet's active page goes before the search of all
// descendants, so an id used on several pages means the control on the active one.
QWidget* FindControl(QWidget& window, int id) {
    if (auto* d = dynamic_cast<Dialog*>(&window))
        if (QWidget* w = d->GetDlgItem(id))
            return w;
    if (auto* s = dynamic_cast<PropertySheet*>(&window))
        if (PropertyPage* p = s->GetActivePage())
            if (QWidget* w = p->GetDlgItem(id))
                return w;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (ControlId(w) == id && w->parentWidget())
            return w;
    ADD_FAILURE() << "no control " << id;
    return nullptr;
}

void TypeText(QWidget& window, int id, const std::string& text) {
    QWidget* w = FindControl(window, id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        EXPECT_TRUE(e->isEnabled() && !e->isReadOnly()) << "control " << id << " takes no typing";
        e->setFocus();
        e->setText(ToQt(text));
        // setText emits textChanged but not textEdited; without this line, handlers that listen
        // for the user's edits would stay silent.
        emit e->textEdited(e->text());
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(ToQt(text));
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        c->setEditText(ToQt(text));
    } else if (w) {
        ADD_FAILURE() << "control " << id << " is not an edit";
    }
}

void Click(QWidget& window, int id) {
    QWidget* w = FindControl(window, id);
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) {
        if (w)
            ADD_FAILURE() << "control " << id << " is not a button";
        return;
    }
    // click() does nothing on a disabled button, so without this check the test would go on as if
    // the press had worked.
    EXPECT_TRUE(b->isEnabled()) << "button " << id << " is disabled";
    b->click();
}

void Tick(QWidget& window, int id, bool on) {
    auto* b = qobject_cast<QAbstractButton*>(FindControl(window, id));
    if (b && b->isChecked() != on)
        b->click();
}

void Choose(QWidget& window, int id, int index) {
    QWidget* w = FindControl(window, id);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Stops Choose only, not the calling test. With 3 entries, index 2 passes and 3 fails.
        ASSERT_LT(index, c->count()) << "combo " << id;
        c->setCurrentIndex(index);
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        l->setCurrentRow(index);
    } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
        t->selectRow(index);
        // Moves the current cell to the row's first column; NoUpdate keeps the selection that
        // selectRow just made.
        t->setCurrentCell(index, 0, QItemSelectionModel::NoUpdate);
    } else if (auto* tb = qobject_cast<QTabBar*>(w)) {
        tb->setCurrentIndex(index);
    } else if (w) {
        ADD_FAILURE() << "control " << id << " has no entries to choose";
    }
}

void PressOk(QWidget& window) {
    if (auto* s = dynamic_cast<PropertySheet*>(&window)) {
        s->ok_button()->click();
        return;
    }
    Click(window, kIdOk);
}

void PressCancel(QWidget& window) {
    if (auto* d = qobject_cast<QDialog*>(&window))
        d->reject();
}

std::string ControlText(QWidget& window, int id) {
    return WidgetText(FindControl(window, id));
}

bool ControlEnabled(QWidget& window, int id) {
    QWidget* w = FindControl(window, id);
    return w && w->isEnabled();
}

bool ControlVisible(QWidget& window, int id) {
    QWidget* w = FindControl(window, id);
    // Reads the control's own hidden state, so a control in a dialog not yet shown still counts as
    // visible.
    return w && !w->isHidden();
}

QImage Render(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace platform::testing
