// Drives dialogs by control id as a user would: types into edits, ticks check boxes,
// chooses list entries and presses buttons. Each change goes through the widget, so
// the dialog is notified exactly as it is for the user's own input.
#pragma once

#include <QImage>

#include <string>

class QWidget;

namespace platform::testing {

// The control `id` of `window` (a dialog, a property sheet's active page or any
// widget holding controls); fails the test and returns null when there is none.
QWidget* FindControl(QWidget& window, int id);

// Replaces the text of an edit or editable combo, as typing does.
void TypeText(QWidget& window, int id, const std::string& text);
// Clicks a push button, check box or radio button.
void Click(QWidget& window, int id);
// Sets a check box to ticked or not by clicking it when needed.
void Tick(QWidget& window, int id, bool on);
// Chooses entry `index` of a combo, list box, report list (its row) or tab bar.
void Choose(QWidget& window, int id, int index);
// Presses OK (id 1) or Cancel (Escape).
void PressOk(QWidget& window);
void PressCancel(QWidget& window);

// The text the control shows.
std::string ControlText(QWidget& window, int id);
bool ControlEnabled(QWidget& window, int id);
bool ControlVisible(QWidget& window, int id);

// What the widget looks like now, rendered offscreen (RGB32).
QImage Render(QWidget& widget);

}  // namespace platform::testing
