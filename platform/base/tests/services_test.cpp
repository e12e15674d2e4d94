// The small base services: the classic 15-bit random sequence, the progress recorder, time
// stamps from an injected clock, the checked array, standard error texts and the profile file
// written atomically under the XDG folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/archive.h"
#include "platform/base/array.h"
#include "platform/base/error_texts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "platform/base/rand15.h"
#include "platform/base/temp.h"
#include "platform/base/time_stamp.h"

namespace platform {
namespace {

// A default-constructed generator and one reseeded with 1 must start alike: both give 41 first.
TEST(Rand15, ClassicSequenceForSeedOne) {
    Rand15 r;
    std::vector<int> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(r.Next());
    EXPECT_EQ(got, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    r.Seed(1);
    EXPECT_EQ(r.Next(), 41);
    // A seed with every bit set is where a signed state or a wrong mask would show, as a value
    // below 0 or above kMax.
    Rand15 big(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int v = big.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Rand15::kMax);
    }
}

TEST(Progress, RecorderKeepsCallsAndCancelsOnRequest) {
    RecordingProgress rec;
    // The calls go through the interface while the results are read from rec; both names are the
    // same object.
    ProgressSink& sink = rec;
    sink.SetRange(0, 10);
    sink.SetStatus("Building");
    int cancelled_at = -1;
    // Checks count from one and i from zero, so the third check comes at i == 2. SetPos runs
    // before the check in each turn, which is why position 2 is still recorded.
    rec.CancelAtCheck(3);
    for (int i = 0; i < 10; ++i) {
        sink.SetPos(i);
        if (sink.CheckCancelButton()) {
            cancelled_at = i;
            break;
        }
    }
    EXPECT_EQ(cancelled_at, 2);
    EXPECT_EQ(rec.positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rec.statuses, (std::vector<std::string>{"Building"}));
    EXPECT_EQ(rec.upper(), 10);
    EXPECT_FALSE(sink.CheckCancelButton());  // only once
}

TEST(TimeStamp, InjectedClockGivesLocalCalendarTime) {
    const char* old_tz = std::getenv("TZ");
    // The value is copied at once because setenv may invalidate the pointer getenv returned. After
    // that, old_tz serves only to tell an unset TZ from an empty one.
    std::string saved = old_tz ? old_tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The clock counts milliseconds: 1700000000123 gives 1700000000 whole seconds and 123 left
    // over. The checks from here on are EXPECT, so a failure still reaches the lines that restore
    // the clock and TZ.
    SetClock([] { return int64_t{1700000000123}; });  // 2023-11-14 22:13:20.123 UTC
    EXPECT_EQ(Time64(), 1700000000);
    LocalTime t = GetLocalTime();
    EXPECT_EQ(t.year, 2023);
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.hour, 22);
    EXPECT_EQ(t.minute, 13);
    EXPECT_EQ(t.second, 20);
    EXPECT_EQ(t.millisecond, 123);
    // That day was a Tuesday, so the days count from Sunday as 0.
    EXPECT_EQ(t.day_of_week, 2);

    // A clock that moves on between readings: the calendar time comes from one reading.
    int64_t now = 1700000000999;
    int readings = 0;
    // A second reading would return 1700000001000, already second 21 with 0 milliseconds, and
    // mixing the two could give 20 with 0 or 21 with 999.
    SetClock([&] {
        ++readings;
        return now++;
    });
    t = GetLocalTime();
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(t.second, 20);
    EXPECT_EQ(t.millisecond, 999);
    // The lambda refers to now and readings, so it must be replaced before those locals go out of
    // scope.
    SetClock({});
    EXPECT_GT(Time64(), 1700000000);
    if (old_tz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Leaves a mark when moved from or destroyed, so a read of a stale element shows.
struct Marked {
    // The states have distinct values: 0 is default-made, -1 moved from, -2 destroyed. None of
    // them equals the 42 the test stores.
    int value = 0;
    Marked() = default;
    explicit Marked(int v) : value(v) {}
    Marked(const Marked&) = default;
    Marked& operator=(const Marked&) = default;
    Marked(Marked&& other) noexcept : value(other.value) { other.value = -1; }
    Marked& operator=(Marked&& other) noexcept {
        value = other.value;
        other.value = -1;
        return *this;
    }
    ~Marked() { value = -2; }
};

TEST(CheckedArray, SetAtGrowFromItsOwnElementCopiesBeforeTheStorageMoves) {
    Array<Marked> a;
    a.SetSize(1);
    a[0] = Marked(42);
    // The case needs an array without spare room, so that growing from 1 to 1001 elements replaces
    // the storage a[0] lies in.
    a.FreeExtra();
    a.SetAtGrow(1000, a[0]);  // the growth moves a[0] away before the store
    EXPECT_EQ(a[1000].value, 42);
    // The old element must also survive the move into the new storage, not only the stored copy.
    EXPECT_EQ(a[0].value, 42);
    a.SetAtGrow(1, a[1000]);  // inside the array: a plain store
    EXPECT_EQ(a[1].value, 42);
}

TEST(CheckedArray, OutOfRangeRaisesInvalidArgument) {
    Array<int> a;
    EXPECT_EQ(a.Add(5), 0);
    // Growing from one element to index 3 gives size 4; the skipped indexes 1 and 2 hold 0.
    a.SetAtGrow(3, 9);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a.GetAt(3), 9);
    a.InsertAt(0, 7, 2);
    EXPECT_EQ(a.vector(), (std::vector<int>{7, 7, 5, 0, 0, 9}));
    // Takes out indexes 1 and 2, the second 7 and the 5, which leaves {7, 0, 0, 9}.
    a.RemoveAt(1, 2);
    EXPECT_EQ(a.vector(), (std::vector<int>{7, 0, 0, 9}));
    Array<int> b;
    b.Copy(a);
    // Append returns the index of the first element added, here the old size 4.
    EXPECT_EQ(b.Append(a), 4);
    EXPECT_EQ(b.GetSize(), 8);
    // Four elements make 0 to 3 valid: -1 is just below, 4 just past the end and 100 far outside.
    for (int bad : {-1, 4, 100}) {
        EXPECT_THROW(a.GetAt(bad), InvalidArgumentException) << bad;
        EXPECT_THROW(a[bad] = 1, InvalidArgumentException) << bad;
        EXPECT_THROW(a.SetAt(bad, 1), InvalidArgumentException) << bad;
    }
    // Index 3 exists, but two elements from there would end at 5, past the size 4, so the count is
    // checked too.
    EXPECT_THROW(a.RemoveAt(3, 2), InvalidArgumentException);
    EXPECT_THROW(a.SetAtGrow(-1, 0), InvalidArgumentException);
    // Callers that "catch any framework exception" catch it as a standard exception.
    try {
        a.GetAt(-1);
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorMessage(e), "Encountered an improper argument.");
    }
}

TEST(ReportError, StandardTextsThroughThePromptService) {
    // This object is never passed to ReportError; its construction alone makes shown() collect the
    // prompts, so it must come before the loop.
    RecordingPrompts prompts;
    struct Case {
        // An exception_ptr lets different exception types share one array and be rethrown with
        // their full type, not cut down to std::exception.
        std::exception_ptr error;
        std::string text;
    };
    const Case cases[] = {
        {std::make_exception_ptr(FileException(FileException::Cause::NotFound, "/d/a.tin")),
         "/d/a.tin was not found."},
        {std::make_exception_ptr(FileException(FileException::Cause::DiskFull, "/d/a.tin")),
         "Disk full while accessing /d/a.tin."},
        {std::make_exception_ptr(ArchiveException(ArchiveException::Cause::EndOfFile, "/p.prj")),
         "Unexpected end of file while reading /p.prj."},
        {std::make_exception_ptr(MemoryException()), "Out of memory."},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
    // ASSERT, because the loop below indexes shown() by the number of cases and would read past a
    // shorter list.
    ASSERT_EQ(prompts.shown().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(prompts.shown()[i].text, cases[i].text);
        EXPECT_EQ(prompts.shown()[i].icon, PromptIcon::Error);
    }
}

TEST(ReportError, TextsAndCausesComeFromTheStringTableWhileWhatStaysEnglish) {
    using FC = FileException::Cause;
    using AC = ArchiveException::Cause;
    // Cause ids are a first id plus the enum value, so reordering either Cause enum shifts which
    // string belongs to which cause.
    RegisterStrings({{ids::kErrFileNotFound, "[%s] missing"},
                     {ids::kErrOutOfMemory, "no memory"},
                     {ids::kFileCauseFirst + static_cast<unsigned>(FC::DiskFull), "full"},
                     {ids::kArchiveCauseFirst + static_cast<unsigned>(AC::BadSchema), "schema"}});
    EXPECT_EQ(ErrorMessage(FileException(FC::NotFound, "/d/a.tin")), "[/d/a.tin] missing");
    EXPECT_EQ(ErrorMessage(MemoryException()), "no memory");
    EXPECT_EQ(ShownCauseText(FC::DiskFull), "full");
    EXPECT_EQ(ShownCauseText(AC::BadSchema), "schema");
    // The exceptions' own texts are for logs: the English of the table.
    EXPECT_STREQ(FileException(FC::DiskFull, "/d/a.tin").what(), "Disk full: /d/a.tin");
    // Without a path, what() is the cause text alone; the file exception above adds ": " and its
    // path.
    EXPECT_STREQ(ArchiveException(AC::BadSchema).what(), "Unexpected version of object in archive");
    EXPECT_STREQ(FileException::CauseText(FC::NotFound), "File not found");
    // Registered strings outlast this test, so the standard ones are put back for the others.
    // kErrorTexts is indexed by position, so a reordered table needs 0 and 12 changed here.
    RegisterStrings({kErrorTexts[0], kErrorTexts[12],
                     kFileCauseTexts[static_cast<size_t>(FC::DiskFull)],
                     kArchiveCauseTexts[static_cast<size_t>(AC::BadSchema)]});
    EXPECT_EQ(ErrorMessage(MemoryException()), "Out of memory.");
    EXPECT_EQ(ShownCauseText(FC::DiskFull), "Disk full");
}

TEST(Profile, ValuesRoundTripThroughAnAtomicallyWrittenFile) {
    ScopedTempFolder dir("profile");
    Profile::SetDefaultFolder(dir / "Kestra");
    {
        Profile p("Scene Weaver");
        EXPECT_EQ(p.path(), dir.path() + "Kestra/Scene Weaver.ini");
        EXPECT_EQ(p.GetInt("System", "Unit", -1), -1);
        EXPECT_TRUE(p.WriteInt("System", "Unit", 3));
        EXPECT_TRUE(p.WriteInt("System", "Negative", -7));
        // The value holds non-ASCII bytes, a line break, quotes and a backslash, all of which
        // could upset a line-based file and must come back byte for byte.
        EXPECT_TRUE(p.WriteString("System", "LastFolder", "/data/\x93\xFA\x96\x7B\n\"q\"\\"));
        EXPECT_TRUE(p.WriteBinary("Colors", "Table", {0x00, 0xFF, 0x10}));
        EXPECT_TRUE(p.WriteString("CSV3DImport\\CSV_INFO", "Sep", ""));
        EXPECT_TRUE(p.WriteInt("system", "UNIT", 4));  // the same key, other case
    }
    // p is gone by now, so what q returns has to come from the file.
    Profile q("Scene Weaver");
    EXPECT_EQ(q.GetInt("SYSTEM", "unit", -1), 4);
    EXPECT_EQ(q.GetInt("System", "Negative", 0), -7);
    EXPECT_EQ(q.GetString("System", "LastFolder"), "/data/\x93\xFA\x96\x7B\n\"q\"\\");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(q.GetBinary("Colors", "Table", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
    // Unit holds the integer 4, which does not read as binary data.
    EXPECT_FALSE(q.GetBinary("System", "Unit", bytes));
    // Sep was stored as an empty string; HasKey tells that from a key that is absent.
    EXPECT_TRUE(q.HasKey("CSV3DImport\\CSV_INFO", "Sep"));
    // The later write as "system"/"UNIT" replaced the value but added no key: the first spelling
    // and the order of first writing stay.
    EXPECT_EQ(q.GetKeys("System"), (std::vector<std::string>{"Unit", "Negative", "LastFolder"}));
    EXPECT_EQ(q.GetInt("System", "LastFolder", 11), 11);  // not a number
    EXPECT_TRUE(q.DeleteKey("System", "Negative"));
    EXPECT_TRUE(q.DeleteSection("Colors"));
    // A fresh object looks again, so the deletion must have reached the file and not just q.
    EXPECT_FALSE(Profile("Scene Weaver").HasKey("Colors", "Table"));

    // No temporary file is left beside the profile.
    FileFind find;
    ASSERT_TRUE(find.FindFile(dir / "Kestra/*"));
    std::vector<std::string> names;
    // FindFile only starts the search; a name is read after each FindNextFile that returns true,
    // the last entry included.
    while (find.FindNextFile())
        names.push_back(find.GetFileName());
    EXPECT_EQ(names, (std::vector<std::string>{"Scene Weaver.ini"}));
    // The folder is set for the whole process, and the next test expects the one derived from the
    // environment.
    Profile::SetDefaultFolder({});

    // A hand-written private profile reads plain values.
    std::string ini = dir / "csv.ini";
    {
        StdioFile f(ini, open_flags::kWrite | open_flags::kCreate | open_flags::kText);
        // Covers a comment line and an equals sign with and without spaces around it; the spaces
        // must not end up in the key or the value.
        f.WriteString("; settings\n[CSV]\nSeparator = ,\nColumns=4\n");
        f.Close();
    }
    Profile csv = Profile::AtPath(ini);
    EXPECT_EQ(csv.GetString("csv", "separator"), ",");
    EXPECT_EQ(csv.GetInt("CSV", "Columns", 0), 4);
}

TEST(Profile, DefaultFolderFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg/home", 1);
    EXPECT_EQ(Profile::DefaultFolder(), "/cfg/home/Kestra/");
    ::unsetenv("XDG_CONFIG_HOME");
    // Without HOME the expected base is the current folder, ".".
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : ".";
    EXPECT_EQ(Profile::DefaultFolder(), home + "/.config/Kestra/");
    // No else is needed: if the variable was unset at the start, the unsetenv above has already
    // left it so.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace platform
