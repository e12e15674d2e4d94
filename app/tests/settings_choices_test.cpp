// The start-up questions with scripted answers: what an accepted or cancelled choice stores and
// saves, the order of the first start's questions and which unset values are asked again.
#include <gtest/gtest.h>

#include "app/settings_choices.h"
#include "app/tests/memory_profile.h"

namespace {

// A question that records its presets and answers from a script.
struct ScriptedQuestion {
    // Without answers the question counts as one that must not be asked: the first call already
    // fails the test.
    ScriptedQuestion(std::vector<std::optional<int>> a = {}) : answers(std::move(a)) {}
    // An empty optional stands for Cancel.
    std::vector<std::optional<int>> answers;
    std::vector<int> presets;
    // The returned function keeps a pointer to this object, so the object has to stay in place for
    // as long as the question may be asked.
    IntQuestion ask() {
        return [this](int preset) -> std::optional<int> {
            // Recording comes first, so the size is the number of the current call: on the first
            // call it is 1 and the answer is taken from index 0.
            presets.push_back(preset);
            if (presets.size() > answers.size()) {
                // Marks the failure without ending the test; the caller just sees a cancelled
                // question.
                ADD_FAILURE() << "question asked once too often";
                return std::nullopt;
            }
            return answers[presets.size() - 1];
        };
    }
};

// The first start's questions in a program without a documents folder.
struct QuietStart : StartupQuestions {
    using StartupQuestions::StartupQuestions;
    std::string GetProgramFolder() const override { return "/opt/sw/"; }
};

TEST(SettingsChoices, AcceptedAnswerIsStoredAndSavedCancelWritesNothing) {
    using Choose = ChoiceResult (*)(AppSettings&, ProfileAccess&, const IntQuestion&);
    // A member pointer and a function pointer per row let one loop test all three settings by the
    // same rules.
    struct Case {
        const char* key;
        Choose choose;
        int AppSettings::*member;
        int answer;
    };
    const Case cases[] = {
        {"System/CoordinateSystem", ChooseCoordinateSystem, &AppSettings::coordinateSystem, 1},
        {"System/Unit", ChooseUnit, &AppSettings::unit, 3},
        {"System/ZenithType", ChooseZenithType, &AppSettings::zenithType, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MemoryProfile p;
        AppSettings s;
        // Starts from a known value, so that neither the presets nor the comparison depend on the
        // default.
        s.*c.member = 0;
        // The five answers in order: cancel, nothing selected, a number outside the choices, a
        // valid change, and the same value again.
        ScriptedQuestion q{{std::nullopt, -1, 7, c.answer, c.answer}};
        EXPECT_EQ(c.choose(s, p, q.ask()), ChoiceResult::Cancelled);  // Cancel
        EXPECT_EQ(c.choose(s, p, q.ask()), ChoiceResult::Cancelled);  // no radio chosen
        EXPECT_EQ(c.choose(s, p, q.ask()), ChoiceResult::Cancelled);  // no such choice
        // `order` fills as values are written, so an empty one shows that the three refused
        // answers saved nothing.
        EXPECT_TRUE(p.order.empty());
        EXPECT_EQ(s.*c.member, 0);
        EXPECT_EQ(c.choose(s, p, q.ask()), ChoiceResult::Changed);
        EXPECT_EQ(s.*c.member, c.answer);
        EXPECT_EQ(p.values[c.key], std::to_string(c.answer));
        EXPECT_EQ(p.values.count("System/ThumImgSize"), 1u);  // everything was saved
        // Cleared so that the next check sees only the writes of the unchanged answer, which is
        // saved as well.
        p.order.clear();
        EXPECT_EQ(c.choose(s, p, q.ask()), ChoiceResult::Unchanged);
        EXPECT_FALSE(p.order.empty());
        // Each question is preset with the current value. For the unit that is 0 four times and
        // then 3, once the change has been stored.
        EXPECT_EQ(q.presets, (std::vector<int>{0, 0, 0, 0, c.answer}));
    }
}

TEST(SettingsChoices, UnitChoiceCarriesItsName) {
    MemoryProfile p;
    AppSettings s;
    // Choice 4 has to bring the name "in" along, as the name is stored beside the number.
    ScriptedQuestion q{{4}};
    ChooseUnit(s, p, q.ask());
    EXPECT_EQ(s.unitName, "in");
}

TEST(SettingsChoices, FirstStartAsksCoordinateSystemThenUnitAndTheAnswersSurviveARestart) {
    MemoryProfile p;
    ScriptedQuestion coord{{1}}, unit{{2}};
    AppSettings first;
    QuietStart env(p, coord.ask(), unit.ask());
    LoadSettings(first, p, env);
    // The value is still unset, but the dialog is preset with 0, its first choice.
    EXPECT_EQ(coord.presets, std::vector<int>{0});
    EXPECT_EQ(unit.presets, std::vector<int>{0});
    EXPECT_EQ(first.coordinateSystem, 1);
    EXPECT_EQ(first.unit, 2);
    EXPECT_EQ(first.unitName, "ft");
    EXPECT_EQ(p.values["System/ZenithType"], "-1");  // not asked at start, kept unset

    ScriptedQuestion never_coord, never_unit;  // any question fails the test
    AppSettings again;
    // The same profile with fresh settings acts as a restart, so what is read now can only come
    // from what the first start saved.
    QuietStart env2(p, never_coord.ask(), never_unit.ask());
    LoadSettings(again, p, env2);
    EXPECT_TRUE(never_coord.presets.empty());
    EXPECT_TRUE(never_unit.presets.empty());
    EXPECT_EQ(again.coordinateSystem, 1);
    EXPECT_EQ(again.unit, 2);
    EXPECT_EQ(again.unitName, "ft");
    EXPECT_EQ(again.zenithType, -1);
}

TEST(SettingsChoices, CancelledStartQuestionsLeaveZeroUnsavedAndAskAgainNextStart) {
    MemoryProfile p;
    // Both rounds share the profile. The second one asks again because the first left nothing in
    // it.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ScriptedQuestion coord{{std::nullopt}}, unit{{std::nullopt}};
        AppSettings s;
        QuietStart env(p, coord.ask(), unit.ask());
        LoadSettings(s, p, env);
        EXPECT_EQ(coord.presets.size(), 1u);
        EXPECT_EQ(unit.presets.size(), 1u);
        EXPECT_EQ(s.coordinateSystem, 0);
        EXPECT_EQ(s.unit, 0);
        // The name follows the 0 used for this session, even though neither is written.
        EXPECT_EQ(s.unitName, "m");
        EXPECT_TRUE(p.order.empty());
    }
}

TEST(SettingsChoices, OnlyTheUnsetStartValueIsAsked) {
    MemoryProfile p;
    // Profile values are text, so the stored choice is set as "1" and has to be read back as the
    // number 1.
    p.values["System/CoordinateSystem"] = "1";
    ScriptedQuestion coord, unit{{4}};
    AppSettings s;
    QuietStart env(p, coord.ask(), unit.ask());
    LoadSettings(s, p, env);
    EXPECT_TRUE(coord.presets.empty());
    EXPECT_EQ(s.coordinateSystem, 1);
    EXPECT_EQ(s.unit, 4);
    EXPECT_EQ(p.values["System/Unit"], "4");
}

TEST(SettingsChoices, VerticalAngleTypeIsAskedOnlyWhileUnset) {
    MemoryProfile p;
    AppSettings s;
    s.zenithType = -1;
    // Two answers for three calls: if the last call asked, the script would run out and the test
    // would fail.
    ScriptedQuestion q{{std::nullopt, 1}};
    EXPECT_EQ(AskZenithTypeIfUnset(s, p, q.ask()), ChoiceResult::Cancelled);
    EXPECT_EQ(s.zenithType, 0);  // cancelled: 0 for this session, nothing written
    EXPECT_TRUE(p.order.empty());
    // The cancelled question left 0, which counts as set, so the value is made unset by hand to be
    // asked again.
    s.zenithType = -1;
    EXPECT_EQ(AskZenithTypeIfUnset(s, p, q.ask()), ChoiceResult::Changed);
    EXPECT_EQ(s.zenithType, 1);
    // Cancelled is also the result when no question was needed, so callers cannot tell the two
    // apart by it.
    EXPECT_EQ(AskZenithTypeIfUnset(s, p, q.ask()), ChoiceResult::Cancelled);  // set: not asked
    EXPECT_EQ(q.presets, (std::vector<int>{0, 0}));
}

TEST(SettingsChoices, AutoSaveTellsTheTimerWhatToDo) {
    struct Case {
        int wasOn, wasMinutes;
        std::optional<AutoSaveAnswer> answer;
        bool accepted;
        AutoSaveTimerChange timer;
    };
    // The timer follows only the switch: 0 to 1 starts it and 1 to 0 stops it. Going from 5 to 30
    // minutes while on, or from 5 to 7 while off, leaves it alone.
    const Case cases[] = {
        {0, 5, AutoSaveAnswer{1, 10}, true, AutoSaveTimerChange::Start},
        {1, 5, AutoSaveAnswer{0, 5}, true, AutoSaveTimerChange::Stop},
        {1, 5, AutoSaveAnswer{1, 30}, true, AutoSaveTimerChange::None},  // interval only
        {0, 5, AutoSaveAnswer{0, 7}, true, AutoSaveTimerChange::None},
        {1, 5, std::nullopt, false, AutoSaveTimerChange::None},
    };
    for (const Case& c : cases) {
        MemoryProfile p;
        AppSettings s;
        s.autoSave = c.wasOn;
        s.autoSaveTime = c.wasMinutes;
        AutoSaveAnswer preset;
        // Keeps the preset so that it can be compared with the values held before the question.
        AutoSaveOutcome out = ChooseAutoSave(s, p, [&](const AutoSaveAnswer& pre) {
            preset = pre;
            return c.answer;
        });
        EXPECT_EQ(preset.autoSave, c.wasOn);
        EXPECT_EQ(preset.minutes, c.wasMinutes);
        EXPECT_EQ(out.accepted, c.accepted);
        EXPECT_EQ(out.timer, c.timer);
        // An accepted answer is stored and saved even when the timer has nothing to do; a
        // cancelled one leaves both settings and profile untouched.
        if (c.answer) {
            EXPECT_EQ(s.autoSave, c.answer->autoSave);
            EXPECT_EQ(p.values["System/AutoSave"], std::to_string(c.answer->autoSave));
            EXPECT_EQ(p.values["System/AutoSaveTime"], std::to_string(c.answer->minutes));
        } else {
            EXPECT_EQ(s.autoSave, c.wasOn);
            EXPECT_TRUE(p.order.empty());
        }
    }
}

}  // namespace
