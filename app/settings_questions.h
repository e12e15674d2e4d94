// The settings dialogs as the questions settings_choices.h asks, owned by `parent` (may be
// null).
#pragma once

#include "app/settings_choices.h"

class QWidget;

// The dialogs as questions for settings_choices.h, owned by `parent` (may be null).
IntQuestion CoordinateSystemQuestion(QWidget* parent);
IntQuestion UnitQuestion(QWidget* parent);
IntQuestion ZenithTypeQuestion(QWidget* parent);
AutoSaveQuestion AutoSaveDialogQuestion(QWidget* parent);
