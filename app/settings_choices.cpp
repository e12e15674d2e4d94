/*
 * Applies the answers to the settings prompts: it asks, checks, stores into AppSettings and saves.
 * The integer choices all pass through StoreChoice, while automatic save has its own path because
 * it also reports a timer change. StartupQuestions connects the same functions to LoadSettings,
 * which calls them for unset values.
 */
#include "app/settings_choices.h"

namespace {

// `count` choices 0 .. count-1; an answer outside them (a radio group left without a
// choice) stores nothing, so no setting is written back as unset by accident.
ChoiceResult StoreChoice(int& member, int count, AppSettings& s, ProfileAccess& profile,
                         const IntQuestion& ask) {
    if (!ask)
        return ChoiceResult::Cancelled;
    std::optional<int> answer = ask(member);
    if (!answer || *answer < 0 || *answer >= count)
        return ChoiceResult::Cancelled;
    // Compared before the assignment, which would otherwise hide the change. member refers into s,
    // so the name and the save that follow already see the new value.
    const bool changed = *answer != member;
    member = *answer;
    s.unitName = GetUnitName(s.unit);
    SaveSettings(s, profile);
    return changed ? ChoiceResult::Changed : ChoiceResult::Unchanged;
}

}  // namespace

ChoiceResult ChooseCoordinateSystem(AppSettings& s, ProfileAccess& profile,
                                    const IntQuestion& ask) {
    return StoreChoice(s.coordinateSystem, 2, s, profile, ask);
}

ChoiceResult ChooseUnit(AppSettings& s, ProfileAccess& profile, const IntQuestion& ask) {
    return StoreChoice(s.unit, 5, s, profile, ask);
}

ChoiceResult ChooseZenithType(AppSettings& s, ProfileAccess& profile, const IntQuestion& ask) {
    return StoreChoice(s.zenithType, 2, s, profile, ask);
}

// As 0 is stored before asking, an accepted 0 is reported as Unchanged although it was unset; it
// is saved all the same.
ChoiceResult AskZenithTypeIfUnset(AppSettings& s, ProfileAccess& profile, const IntQuestion& ask) {
    if (s.zenithType >= 0)
        return ChoiceResult::Cancelled;
    s.zenithType = 0;
    return ChooseZenithType(s, profile, ask);
}

AutoSaveOutcome ChooseAutoSave(AppSettings& s, ProfileAccess& profile,
                               const AutoSaveQuestion& ask) {
    AutoSaveOutcome out;
    if (!ask)
        return out;
    std::optional<AutoSaveAnswer> answer = ask(AutoSaveAnswer{s.autoSave, s.autoSaveTime});
    if (!answer)
        return out;
    out.accepted = true;
    // The old state is taken before it is overwritten. Going from on to off gives Stop and off to
    // on gives Start; new minutes alone leave None.
    const bool wasOn = s.autoSave != 0;
    s.autoSave = answer->autoSave;
    s.autoSaveTime = answer->minutes;
    SaveSettings(s, profile);
    const bool isOn = s.autoSave != 0;
    if (wasOn && !isOn)
        out.timer = AutoSaveTimerChange::Stop;
    if (!wasOn && isOn)
        out.timer = AutoSaveTimerChange::Start;
    return out;
}

// The leading :: is required, because the member of the same name hides the free function.
void StartupQuestions::ChooseCoordinateSystem(AppSettings& s) {
    ::ChooseCoordinateSystem(s, profile_, coordinate_);
}

void StartupQuestions::ChooseUnit(AppSettings& s) {
    ::ChooseUnit(s, profile_, unit_);
}
