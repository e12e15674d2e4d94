// The survey database: opening, counting, sorted projections, changes, saving and the journal
// repaired after a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "exchange/survey_db/survey_db.h"
#include "exchange/survey_db/tests/survey_fixtures.h"
#include "exchange/survey_db/tests/survey_test_disk.h"
#include "platform/base/prompt.h"
#include "platform/base/time_stamp.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// The tests compare these with the recorded prompts character by character, so a change to the
// wording in the program has to be made here too. The first is the question, the others are the
// notices that follow a Yes.
const char* const kAsk = "前回の処理に失敗しています。修復しますか？";
const char* const kRepaired = "ファイルの修復が完了しました。";
const char* const kNoMatch = "ファイルの一致が確認できません。修復に失敗しました。";
const char* const kNoInfo = "修復情報が取得できません。修復に失敗しました。";
const char* const kCannotRead = "ファイルが読めません。修復に失敗しました。";

// State, position and record number keep their defaults; a test that hands the point straight to
// the journal sets the state itself.
CSPoint Point(const std::string& name, double x, double y = 0, double z = 0) {
    CSPoint p;
    p.name = name;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Gives each test its own folder, a disk that can be told to stop or fail, recorded prompts and a
// predictable clock. Databases made with Place() share that folder and disk, so a later object
// meets the journal an earlier one left.
class SurveyDB : public ::testing::Test {
protected:
    SurveyDB() {
        // A clock that moves on by a millisecond at every reading.
        platform::SetClock([this] { return now_++; });
    }
    // The clock function holds a pointer to this fixture and must be taken out before now_ is
    // gone.
    ~SurveyDB() override { platform::SetClock({}); }

    CSDBPlace Place() { return {dir_.path() + "/", &disk_}; }
    // Tests change the copy, so the fixture on disk stays as it is for the others.
    std::string Copy(const std::string& fixture, const std::string& as = {}) {
        const std::string path = dir_.File(as.empty() ? fixture : as);
        EXPECT_TRUE(testsupport::WriteFileBytes(
            path, testsupport::ReadFileBytes(SurveyFixtures() + fixture)));
        return path;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& r : prompts_.shown())
            texts.push_back(r.text);
        return texts;
    }
    // The points of a file as name -> point, read without a journal.
    std::map<std::string, CSPoint> Contents(const std::string& path) {
        // The journal is off, so this reading neither asks for a repair nor settles a pending
        // entry. With 1 as the first argument Open returns the number of points, while with 0 it
        // returns 0.
        CSurveyDB db(1, false, Place());
        std::map<std::string, CSPoint> out;
        const int n = db.Open(path, true);
        EXPECT_GE(n, 0) << "the database no longer opens";
        for (int i = 0; i < n; ++i) {
            CSPoint p;
            db.GetPoint(i, &p);
            // emplace refuses a name already in the map, which reveals a point that a repair wrote
            // a second time.
            EXPECT_TRUE(out.emplace(p.name, p).second) << "duplicated: " << p.name;
        }
        return out;
    }

    int64_t now_ = 1700000000000;
    testsupport::TempDir dir_;
    CrashingDisk disk_;
    platform::RecordingPrompts prompts_;
};

TEST_F(SurveyDB, OpeningAndCounting) {
    CSurveyDB db(0, false, Place());
    CSPoint p;
    // Before a successful Open the calls answer -3, which differs from the -1 for a bad argument
    // or index.
    EXPECT_EQ(db.GetCount(), -3);
    EXPECT_EQ(db.GetPoint(0, &p), -3);
    EXPECT_EQ(db.Open("", false), -1);
    EXPECT_EQ(db.Open(std::string(260, 'a'), false), -1);
    EXPECT_EQ(db.Open(std::string(259, 'a'), true), -3);  // checked, then not found
    EXPECT_EQ(db.GetCount(), -3);
    EXPECT_EQ(db.Close(false), -3);

    const std::string path = Copy("three.dbs");
    EXPECT_EQ(db.Open(path, true), 0);
    EXPECT_EQ(db.GetCount(), 2);
    // Indices count from 0, so with two points 2 is the first one out of range.
    EXPECT_EQ(db.GetPoint(2, &p), -1);
    EXPECT_EQ(db.GetPoint(-1, &p), -1);
    EXPECT_EQ(db.GetPoint(1, &p), 0);
    EXPECT_EQ(p.name, "東京");

    CSurveyDB list(1, false, Place());
    EXPECT_EQ(list.Open(path, true), 2);
    // The object still had three.dbs open; the failed Open leaves it closed instead of keeping the
    // earlier database.
    EXPECT_EQ(list.Open(Copy("short33.dbs"), true), -3);
    EXPECT_FALSE(list.IsOpen());
    // With the journal off no journal file is made.
    EXPECT_FALSE(platform::PathExists(dir_.File("SDB.log")));
}

TEST_F(SurveyDB, SortedProjections) {
    CSurveyDB db(0, false, Place());
    const std::string path = dir_.File("p.dbs");
    ASSERT_EQ(db.Open(path, false), 0);
    ASSERT_EQ(db.AddPoint(Point("a", 5, 30)), 1);
    ASSERT_EQ(db.AddPoint(Point("b", 1, 10)), 2);
    ASSERT_EQ(db.AddPoint(Point("c", 3, 20)), 3);
    CSProjection& t = *db.GetTable();
    // The x values 5, 1, 3 sit at positions 1, 2, 3. Sorted as 1, 3, 5 they come from positions 2,
    // 3, 1. The rank array is the inverse: position 1 holds the third smallest value, position 2
    // the smallest and position 3 the second.
    EXPECT_EQ(t.PositionArray(0), (std::vector<uint16_t>{2, 3, 1}));
    EXPECT_EQ(t.RankArray(0), (std::vector<uint16_t>{3, 1, 2}));
    // The same entry in two countings: the smallest x belongs to "b", whose index from 0 is 1 and
    // whose position from 1 is 2.
    EXPECT_EQ(t.GetSortedPoint(0, 0), 1);
    EXPECT_EQ(t.GetSortedPosition(0, 0), 2);
    EXPECT_EQ(t.GetSortedValue(0, 2), 5.0);
    // Axis 3 and rank 3 both lie just past the end, as axes and ranks count from 0.
    EXPECT_EQ(t.GetSortedPoint(3, 0), -1);
    EXPECT_EQ(t.GetSortedPoint(0, 3), -1);
    struct Case {
        int direction;
        double c;
        int want;
    } cases[] = {
        {0, 3.0, 1}, {0, 3.0 - 1e-17, 1}, {0, 2.9, 0},  {0, 0.5, -1}, {0, 99, 2},
        {1, 3.0, 1}, {1, 3.1, 2},         {1, 5.5, -1}, {1, -4, 0},
    };
    // Over the sorted values 1, 3, 5, direction 0 finds the last one not above c (2.9 gives index
    // 0, 0.5 gives -1) and direction 1 the first one not below c (3.1 gives index 2, 5.5 gives
    // -1). 3.0 - 1e-17 rounds to 3.0 in a double, so it counts as an exact hit.
    for (const Case& c : cases)
        EXPECT_EQ(t.SearchSorted(0, c.direction, c.c), c.want) << c.direction << " " << c.c;
    EXPECT_EQ(t.SearchSorted(-1, 0, 1.0), -1);
    // The result is a position counted from 1, and case matters.
    EXPECT_EQ(t.FindByName("c"), 3);
    EXPECT_EQ(t.FindByName("C"), -1);
    EXPECT_EQ(t.FindByName(std::string(32, 'c')), -1);

    // Changes keep the projections true to the table.
    ASSERT_GT(db.DeletePoint("b"), 0);
    // Without "b", "a" stays at position 1 and "c" moves up to 2. Their x values are 5 and 3, so
    // the sorted order is 2, 1.
    EXPECT_EQ(t.PositionArray(0), (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(t.Points()[1].position, 2);

    CSurveyDB empty(0, false, Place());
    ASSERT_EQ(empty.Open(dir_.File("e.dbs"), false), 0);
    // An empty table answers -2, so a caller can tell it from a search without a hit, which gives
    // -1.
    EXPECT_EQ(empty.GetTable()->SearchSorted(0, 0, 1.0), -2);
    EXPECT_EQ(empty.GetTable()->FindByName("x"), -2);
}

// Makes changes through one object, then reads the file through another, so the later checks see
// what was stored and not what was held in memory.
TEST_F(SurveyDB, ChangesReachTheFile) {
    const std::string path = Copy("three.dbs");
    {
        CSurveyDB db(0, true, Place());
        ASSERT_EQ(db.Open(path, true), 0);
        // A name that is already in the table is refused with -5.
        EXPECT_EQ(db.AddPoint(Point("A", 0)), -5);
        // The new point is third in the table although it lands in record 2, so position and
        // record number must not be mixed up.
        EXPECT_EQ(db.AddPoint(Point("C", 7, 8, 9)), 3);
        EXPECT_EQ(db.GetTable()->Points()[2].recordNumber, 2);  // the freed slot
        EXPECT_EQ(db.UpdatePoint("A", std::string("A")), -3);
        EXPECT_EQ(db.UpdatePoint("Z", std::nullopt, std::string("t")), -1);
        // Texts one byte too long for their fields, 32 against 31 and 64 against 63, are refused
        // here and not cut.
        EXPECT_EQ(db.UpdatePoint("A", std::string(32, 'x')), -1);
        EXPECT_EQ(db.UpdatePoint("A", std::nullopt, std::string(64, 'x')), -1);
        EXPECT_EQ(
            db.UpdatePoint("A", std::nullopt, std::nullopt, std::nullopt, std::string(32, 'x')),
            -1);
        EXPECT_EQ(db.UpdatePoint("A", std::string("✓")), -1);  // no CP932 form
        // An argument left as nullopt keeps the stored value; the check of text2 further down
        // still expects "second".
        EXPECT_EQ(db.UpdatePoint("A", std::string("A2"), std::string("new"), std::nullopt,
                                 std::string("K"), 42),
                  1);
        // "東京" is second in the table, so the 3 is not its position; it fits the record number
        // that CSFile::DeleteRecord returns.
        EXPECT_EQ(db.DeletePoint("東京"), 3);
        EXPECT_EQ(db.DeletePoint("東京"), -1);
        EXPECT_EQ(db.GetCount(), 2);
        EXPECT_EQ(db.Close(false), 0);
        EXPECT_EQ(db.AddPoint(Point("X", 0)), -3);
    }
    auto contents = Contents(path);
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents["A2"].text1, "new");
    EXPECT_EQ(contents["A2"].text2, "second");
    EXPECT_EQ(contents["A2"].code, "K");
    EXPECT_EQ(contents["A2"].value, 42);
    EXPECT_EQ(contents["A2"].x, 1.0);
    EXPECT_EQ(contents["C"].z, 9.0);
    // The journal was used and finished: a new object asks nothing.
    EXPECT_TRUE(platform::PathExists(dir_.File("SDB.log")));
    // The constructor is where a pending entry would raise the question, so building the object is
    // the whole test.
    CSurveyDB again(0, true, Place());
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(SurveyDB, SaveAndCloseWithSave) {
    const std::string path = Copy("three.dbs");
    CSurveyDB db(0, true, Place());
    ASSERT_EQ(db.Open(path, true), 0);
    const std::string other = dir_.File("other.dbs");
    // Saving elsewhere leaves the open file alone, and the database stays open for the calls that
    // follow.
    EXPECT_EQ(db.Save(&other), 2);
    EXPECT_EQ(db.Save(&path), -8);
    // Two records of 256 bytes after the header: the slot of the deleted record is not carried
    // over.
    EXPECT_EQ(testsupport::ReadFileBytes(other).size(), 32u + 512);
    ASSERT_EQ(db.Close(true), 2);
    EXPECT_FALSE(db.IsOpen());
    // Closing with a save rewrites the database itself, and it ends up byte for byte like the copy
    // saved before.
    EXPECT_EQ(testsupport::ReadFileBytes(path), testsupport::ReadFileBytes(other));
    EXPECT_EQ(db.Save(), -3);
}

TEST_F(SurveyDB, StampsOfAChange) {
    int date = 0, time = 0;
    // 2026-12-15 13:14:15.678 UTC
    SurveyStamps(1797340455678, &date, &time);
    // Days are packed as (month + 12 * year) * 31 + day, here 24324 * 31 + 15 = 754059. The time
    // is the milliseconds since midnight, 47655 * 1000 + 678 = 47655678.
    EXPECT_EQ(date, (12 + 12 * 2026) * 31 + 15);
    EXPECT_EQ(time, ((13 * 3600 + 14 * 60 + 15) * 1000) + 678);
}

// ---- journal and repair -------------------------------------------------------------

TEST_F(SurveyDB, PendingJournalIsRepairedOnYes) {
    // The repair changes the fixture file itself and not a copy, so its bytes are kept here and
    // written back at the end.
    const std::string stamped = SurveyFixtures() + "stamped.dbs";
    const std::string before = testsupport::ReadFileBytes(stamped);
    const std::string work = dir_.File("pending/");
    ASSERT_TRUE(platform::CreateDirectories(work));
    ASSERT_TRUE(testsupport::WriteFileBytes(
        work + "SDB.log", testsupport::ReadFileBytes(SurveyFixtures() + "pending/SDB.log")));
    // Has to be set before the database object exists, because the question is asked in its
    // constructor.
    prompts_.Answer(platform::PromptAnswer::Yes);
    {
        CSurveyDB db(0, true, {work, &disk_});
        // The repair is done without a call to Open, and it leaves no database open.
        EXPECT_EQ(db.GetRepairResult(), 0);
        EXPECT_FALSE(db.IsOpen());
    }
    EXPECT_EQ(Shown(), (std::vector<std::string>{kAsk, kRepaired}));
    ASSERT_EQ(prompts_.shown()[0].buttons, platform::PromptButtons::YesNo);
    auto contents = Contents(stamped);
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents["NEW"].y, 20.0);
    EXPECT_EQ(contents["NEW"].text2, "t2");
    EXPECT_EQ(contents["NEW"].value, 5);
    prompts_.Clear();
    // A second object finds the entry settled and asks nothing.
    CSurveyDB again(0, true, {work, &disk_});
    EXPECT_TRUE(prompts_.shown().empty());
    ASSERT_TRUE(testsupport::WriteFileBytes(stamped, before));  // the fixture stays as made
}

// Three journals that must leave the database file untouched: one already finished, one whose
// repair is declined and one that does not match the file. Only the last gives an error result.
TEST_F(SurveyDB, RepairRefusedOrImpossible) {
    const std::string stamped = SurveyFixtures() + "stamped.dbs";
    const std::string before = testsupport::ReadFileBytes(stamped);
    struct Case {
        const char* journal;
        platform::PromptAnswer answer;
        std::vector<std::string> shown;
        int result;
    } cases[] = {
        {"finished", platform::PromptAnswer::Yes, {}, 0},
        {"pending", platform::PromptAnswer::No, {kAsk}, 0},
        {"mismatch", platform::PromptAnswer::Yes, {kAsk, kNoMatch}, -4},
    };
    for (const Case& c : cases) {
        const std::string work = dir_.File(std::string(c.journal) + "/");
        ASSERT_TRUE(platform::CreateDirectories(work));
        ASSERT_TRUE(testsupport::WriteFileBytes(
            work + "SDB.log",
            testsupport::ReadFileBytes(SurveyFixtures() + c.journal + "/SDB.log")));
        {
            // A recorder for this case alone, so its answer and texts do not mix with those of the
            // other cases.
            platform::RecordingPrompts prompts;
            prompts.Answer(c.answer);
            CSurveyDB db(0, true, {work, &disk_});
            EXPECT_EQ(db.GetRepairResult(), c.result) << c.journal;
            std::vector<std::string> shown;
            for (const auto& r : prompts.shown())
                shown.push_back(r.text);
            EXPECT_EQ(shown, c.shown) << c.journal;
        }
        EXPECT_EQ(testsupport::ReadFileBytes(stamped), before) << c.journal;
        prompts_.Clear();
        // Even a declined or failed repair settles the entry, so the user is not asked again at
        // the next start.
        CSurveyDB again(0, true, {work, &disk_});
        EXPECT_TRUE(prompts_.shown().empty()) << c.journal << ": the journal was left pending";
    }
}

TEST_F(SurveyDB, DamagedJournals) {
    // A journal whose file is gone, whose operation is unknown, or that is garbage.
    const std::string work = dir_.File("w/");
    ASSERT_TRUE(platform::CreateDirectories(work));
    std::string log = testsupport::ReadFileBytes(SurveyFixtures() + "pending/SDB.log");
    std::string unknown = log;
    // Byte 20 belongs to the operation number; 9 is one that the repair does not know.
    unknown[20] = 9;
    std::string gone = log;
    // Swaps the 64-byte path field for another of the same size, 17 characters and 47 NULs, so the
    // fields behind it keep their places.
    gone.replace(24, 64, std::string("/no/such/file.dbs").append(47, '\0'));
    struct Case {
        std::string bytes;
        std::vector<std::string> shown;
        int result;
    } cases[] = {
        {unknown, {kAsk, kNoInfo}, -6},
        {gone, {kAsk, kCannotRead}, -4},
        {std::string(768, '\xff'), {}, 0},
        {gone.substr(0, 300), {kAsk, kCannotRead}, -4},  // cut short: the state reads as 0
    };
    // Each damaged journal must end in a defined result. The one filled with 0xff does not count
    // as pending and raises no question.
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(work + "SDB.log", c.bytes));
        platform::RecordingPrompts prompts;
        prompts.Answer(platform::PromptAnswer::Yes);
        CSurveyDB db(0, true, {work, &disk_});
        std::vector<std::string> shown;
        for (const auto& r : prompts.shown())
            shown.push_back(r.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(db.GetRepairResult(), c.result);
        // The journal cut to 300 bytes has to be back at its full 768 bytes or more afterwards.
        EXPECT_EQ(testsupport::ReadFileBytes(work + "SDB.log").size() >= 768u, true);
    }
}

TEST_F(SurveyDB, JournalKeepsALongPathWhole) {
    // A folder name of 70 characters alone is longer than the 64-byte path field, so the path
    // cannot fit there whole.
    const std::string deep = dir_.File(std::string(70, 'd') + "/");
    ASSERT_TRUE(platform::CreateDirectories(deep));
    const std::string path = deep + "points.dbs";
    CSDBLog journal(true, Place());
    ASSERT_TRUE(journal.IsOn());
    CSPoint p = Point("P", 1, 2, 3);
    p.state = ' ';
    ASSERT_EQ(journal.Begin(kSurveyOpUpdate, path, 11, 22, "KEY"), 0);
    ASSERT_EQ(journal.WritePoint(p), 0);
    // An entry is pending from Begin on and stays so until SetState(1) at the end of the test.
    EXPECT_NE(journal.IsPending(), 0);
    std::string read, key;
    int op = 0, date = 0, time = 0;
    CSPoint back;
    ASSERT_EQ(journal.ReadEntry(&read, &op, &date, &time, &key, &back), 0);
    EXPECT_EQ(read, path);
    EXPECT_EQ(op, kSurveyOpUpdate);
    EXPECT_EQ(date, 11);
    EXPECT_EQ(time, 22);
    EXPECT_EQ(key, "KEY");
    EXPECT_EQ(back.name, "P");
    EXPECT_EQ(back.z, 3.0);
    // A short path afterwards drops the long one.
    ASSERT_EQ(journal.Begin(kSurveyOpAdd, "/a.dbs", 1, 2, ""), 0);
    ASSERT_EQ(journal.ReadEntry(&read, &op, &date, &time, &key, &back), 0);
    EXPECT_EQ(read, "/a.dbs");
    // Exactly 768 bytes again: what the long path had needed beyond the fixed size is gone.
    EXPECT_EQ(testsupport::ReadFileBytes(journal.GetPath()).size(), 768u);
    ASSERT_EQ(journal.SetState(1), 0);
    EXPECT_EQ(journal.IsPending(), 0);
}

// ---- cutting a change at every step ---------------------------------------------------

struct Change {
    const char* what;
    // Makes the change and returns its result, negative when it failed.
    std::function<int(CSurveyDB&)> run;
    // The two acceptable outcomes: as before the change and as after it.
    std::function<bool(std::map<std::string, CSPoint>&)> before, after;
};

// How a change is cut: the program stops there, stops after half of a write, or the write
// fails (a full disk) and the program goes on.
enum class Cut { Clean, Torn, Fails };

// Runs the same test once for each way of cutting, on top of the shared fixture.
class SurveyCrash : public SurveyDB, public ::testing::WithParamInterface<Cut> {};

// Cuts each change at its first disk step, then its second and so on, until it runs through uncut.
// After each cut a new object repairs the file, which must then hold either the state before the
// change or the state after it, and must accept another change.
TEST_P(SurveyCrash, EveryStepOfEveryChangeIsRepairable) {
    const Cut cut = GetParam();
    const bool torn = cut == Cut::Torn;
    const bool fails = cut == Cut::Fails;
    // The content of three.dbs as copied: two live points, with the first text of "A" as a sample
    // of their fields.
    auto unchanged = [](std::map<std::string, CSPoint>& c) {
        return c.size() == 2 && c.count("A") && c.count("東京") && c["A"].text1 == "first";
    };
    const Change changes[] = {
        {"add into the freed slot", [](CSurveyDB& db) { return db.AddPoint(Point("N", 1, 2, 3)); },
         unchanged,
         [](auto& c) { return c.size() == 3 && c.count("N") && c["N"].z == 3.0 && c.count("A"); }},
        {"update with a new name",
         [](CSurveyDB& db) {
             return db.UpdatePoint("A", std::string("A2"), std::string("changed"),
                                   std::string("s2"), std::string("K"), 9);
         },
         unchanged,
         [](auto& c) {
             // Besides the new values, x must still be 1.0: an update must not lose the fields it
             // was not given.
             return c.size() == 2 && c.count("A2") && c["A2"].text1 == "changed" &&
                    c["A2"].text2 == "s2" && c["A2"].code == "K" && c["A2"].value == 9 &&
                    c["A2"].x == 1.0;
         }},
        {"update in place",
         [](CSurveyDB& db) { return db.UpdatePoint("A", std::nullopt, std::string("changed")); },
         unchanged,
         [](auto& c) {
             return c.size() == 2 && c["A"].text1 == "changed" && c["A"].text2 == "second";
         }},
        {"delete", [](CSurveyDB& db) { return db.DeletePoint("A"); }, unchanged,
         [](auto& c) { return c.size() == 1 && c.count("東京"); }},
        {"save over itself", [](CSurveyDB& db) { return db.Save(); }, unchanged, unchanged},
    };
    for (const Change& change : changes) {
        int asked = 0, redone = 0;
        for (long step = 1;; ++step) {
            SCOPED_TRACE(std::string(change.what) + (torn ? ", torn" : "") +
                         (fails ? ", fails" : "") + ", step " + std::to_string(step));
            // Each step starts from a fresh copy, and the journal and work files are removed too,
            // or an entry left by the step before would be repaired into this one.
            const std::string path = Copy("three.dbs", "db.dbs");
            for (const char* f : {"SDB.log", "temp.DB", "del_temp.DB"})
                if (platform::PathExists(dir_.File(f)))
                    platform::File::Remove(dir_.File(f));
            bool crashed = false;
            int result = 0;
            {
                CSurveyDB db(0, true, Place());
                ASSERT_EQ(db.Open(path, true), 0);
                // Armed after Open, so the steps count from the start of the change and not from
                // the reading of the file.
                if (fails)
                    disk_.FailAt(step);
                else
                    disk_.CrashAt(step, torn);
                try {
                    result = change.run(db);
                } catch (const SimulatedCrash&) {
                    crashed = true;
                }
                // A failed write reaches the test as a result code and not as an exception, so the
                // disk is asked whether the step was hit.
                if (fails && disk_.crashed()) {
                    crashed = true;
                    // The failed change leaves the file readable as it was or as changed.
                    disk_.CrashAt(0);
                    // The disk is disarmed by now, so this reading cannot be cut itself. It comes
                    // before any repair, while the first object still exists.
                    auto c = Contents(path);
                    EXPECT_TRUE(change.before(c) || change.after(c))
                        << "a failed write damaged the file, result " << result;
                }
            }
            disk_.CrashAt(0);
            // The step lies beyond the last one of the change, so it ran to its end: the result
            // must be good, the new state must be in the file, and the loop is done.
            if (!crashed) {
                ASSERT_GE(result, 0);
                auto c = Contents(path);
                EXPECT_TRUE(change.after(c));
                break;
            }
            prompts_.Clear();
            prompts_.Answer(platform::PromptAnswer::Yes);
            { CSurveyDB repair(0, true, Place()); }
            // A cut before the entry was begun or after it was settled asks nothing. Otherwise
            // there are two prompts, the question and the notice of the outcome.
            if (!prompts_.shown().empty()) {
                ++asked;
                EXPECT_EQ(prompts_.shown()[0].text, kAsk);
                EXPECT_EQ(prompts_.shown().size(), 2u);
            }
            auto c = Contents(path);
            EXPECT_TRUE(change.before(c) || change.after(c)) << "a record was lost or changed";
            // Counts the repairs that carried the change forward, seen by the file no longer
            // matching the state before it.
            redone += !change.before(c);
            prompts_.Clear();
            { CSurveyDB next(0, true, Place()); }
            EXPECT_TRUE(prompts_.shown().empty()) << "the journal stays pending";
            // Whatever the crash left, the database takes changes again.
            CSurveyDB db(0, true, Place());
            ASSERT_EQ(db.Open(path, true), 0);
            const int count = db.GetCount();
            // One more than the count, whichever state the repair settled on.
            EXPECT_EQ(db.AddPoint(Point("LATER", 0)), count + 1);
            db.Close(false);
            // Ends the test should a change keep being cut, as the loop has no other upper limit.
            ASSERT_LT(step, 40) << "the change never finished";
        }
        // Cuts inside the journaled part raise the question; some of them are redone. A save
        // that fails keeps the old file whole and needs no repair.
        const bool save = std::string(change.what) == "save over itself";
        if (!(fails && save)) {
            EXPECT_GT(asked, 0) << change.what;
        }
        // For a save the states before and after are the same check, so redone stays 0 and says
        // nothing.
        if (!save) {
            EXPECT_GT(redone, 0) << change.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, SurveyCrash, ::testing::Values(Cut::Clean, Cut::Torn, Cut::Fails),
                         [](const auto& info) {
                             // Names the three runs in the test report; GoogleTest wants such
                             // names made of letters and digits.
                             return info.param == Cut::Torn    ? "Torn"
                                    : info.param == Cut::Fails ? "Fails"
                                                               : "Clean";
                         });

}  // namespace
