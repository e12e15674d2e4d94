// Translation of shown texts through the language file: menus by position, a dialog's
// caption and its direct children, and a property sheet's tab labels.
#pragma once

#include <string>

#include "dialogs/language_file.h"

class QMenu;
class QWidget;

// Every item of `menu` with a text gets its translation, keeping its command id and
// sub-menu; sub-menus are translated the same way, at every depth.
void TranslateMenu(CLanguageFile& language, QWidget* menu);  // a QMenu or QMenuBar
// The window's caption, then the text of each direct child in child order (labels,
// buttons, group boxes, edit and combo contents). A null window does nothing.
void TranslateDialogTexts(CLanguageFile& language, QWidget* window);
// The same through the program's installed translation (the language file once the
// application has started; unchanged texts before), for dialogs that hold no
// language file of their own.
void TranslateDialogTexts(QWidget* window);
// TranslateDialogTexts, then the dialog's data exchange from the controls into its
// members (for a window that is a framework dialog).
void TranslateDialogTextsAndUpdate(QWidget* window);
// As TranslateDialogTexts; a property sheet's tab labels too (cut to 511 bytes).
void TranslateWindowTexts(CLanguageFile& language, QWidget* window);
void TranslateWindowTexts(QWidget* window);
