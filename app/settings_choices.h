// What the four settings prompts do with the user's answer, apart from any window:
// each takes the question as a function (the dialog in the program, a script in
// tests), stores an accepted answer and saves all settings at once.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "app/settings.h"

// A question with one integer answer, shown preset with the current value; nothing
// when the user cancelled.
using IntQuestion = std::function<std::optional<int>(int preset)>;

struct AutoSaveAnswer {
    int autoSave = 0;  // 1 on, 0 off
    int minutes = 5;   // 1-120
};
using AutoSaveQuestion = std::function<std::optional<AutoSaveAnswer>(const AutoSaveAnswer& preset)>;

enum class ChoiceResult {
    Cancelled,  // nothing stored, nothing saved
    Unchanged,  // accepted with the value it had; the settings were saved all the same
    Changed,    // accepted with a new value; stored and saved
};

// 0 mathematical (XYZ: ENH), 1 surveying (XYZ: NEH).
ChoiceResult ChooseCoordinateSystem(AppSettings& s, ProfileAccess& profile, const IntQuestion& ask);
// The length unit code (0 m, 1 mm, 2 ft, 3 U.S. survey ft, 4 in); the unit name follows.
ChoiceResult ChooseUnit(AppSettings& s, ProfileAccess& profile, const IntQuestion& ask);
// 0 zenith = 0, 1 horizon = 0.
ChoiceResult ChooseZenithType(AppSettings& s, ProfileAccess& profile, const IntQuestion& ask);
// Before an instrument session: an unset vertical angle type becomes 0 and is asked;
// Cancelled when it was set already or the user cancelled (the 0 stays in memory).
ChoiceResult AskZenithTypeIfUnset(AppSettings& s, ProfileAccess& profile, const IntQuestion& ask);

// What the main frame must do with its automatic-save timer after the dialog.
enum class AutoSaveTimerChange {
    None,
    Stop,   // switched off: stop the timer and delete the backup folder
    Start,  // switched on: start the timer (an interval change alone restarts nothing)
};
struct AutoSaveOutcome {
    bool accepted = false;
    AutoSaveTimerChange timer = AutoSaveTimerChange::None;
};
AutoSaveOutcome ChooseAutoSave(AppSettings& s, ProfileAccess& profile, const AutoSaveQuestion& ask);

// The start-up questions of a first start: an unset coordinate system, then an unset
// unit, each asked through the given question. A cancelled question leaves 0 in memory
// and writes nothing, so it is asked again at the next start.
class StartupQuestions : public SettingsEnvironment {
public:
    StartupQuestions(ProfileAccess& profile, IntQuestion coordinate, IntQuestion unit)
        : profile_(profile), coordinate_(std::move(coordinate)), unit_(std::move(unit)) {}
    void ChooseCoordinateSystem(AppSettings& s) override;
    void ChooseUnit(AppSettings& s) override;

private:
    ProfileAccess& profile_;
    IntQuestion coordinate_, unit_;
};
