// The undo history of a document file: undo and redo within and across the limit, the marker,
// entries out of reach, keep-current and swap, flags and labels, and a failed write that keeps
// history and files as they were.
#include "workspace/history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "workspace/history/history_limit.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class History : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        document_ = dir_ / "Bridge.point";
        ASSERT_TRUE(WriteFileBytes(document_, "document"));
    }
    // A history bound to the document the way a model binds its point history.
    template <class H>
    H Bound(int limit = 5) {
        H h;
        h.SetLimit(limit);
        h.SetFolder(dir_.path());
        EXPECT_TRUE(h.SetDocumentPathEntry(document_));
        return h;
    }
    static HistoryStepWriter Writing(const std::string& text) {
        return [text](const std::string& path) { return WriteFileBytes(path, text); };
    }

    platform::ScopedTempFolder dir_{"history"};
    std::string document_;
};

TEST_F(History, MarkerSurvivesTheLimitWhenEntryOneIsEmpty) {
    CHistoryFileEx h = Bound<CHistoryFileEx>();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(h.Advance(true, true));
    EXPECT_EQ(h.GetEntryCount(), 5);
    EXPECT_EQ(h.GetCurrentIndex(), 4);
    EXPECT_EQ(h.GetTopIndex(), 4);
    EXPECT_EQ(h.FindDocumentEntry(), 0);  // moved into entry 1 before entry 0 went
    EXPECT_EQ(h.GetEntryPath(0), document_);
    EXPECT_TRUE(platform::PathExists(document_));

    // With a path in entry 1 at that moment the marker is dropped, and no file goes with it.
    CHistoryFileEx g = Bound<CHistoryFileEx>();
    g.Advance(true, true);
    g.SetCurrentEntry(dir_ / "step1.tmp");
    for (int i = 0; i < 4; ++i)
        g.Advance(true, true);
    EXPECT_EQ(g.GetEntryCount(), 5);
    EXPECT_EQ(g.FindDocumentEntry(), -1);
    EXPECT_EQ(g.GetEntryText(0), dir_ / "step1.tmp");
    EXPECT_EQ(g.GetDocumentPath(), document_);
    EXPECT_TRUE(platform::PathExists(document_));
}

TEST_F(History, UndoRedoAndTheirLimits) {
    CHistoryFileEx fresh;
    EXPECT_FALSE(fresh.Undo());
    EXPECT_FALSE(fresh.CanRedo());
    EXPECT_EQ(fresh.GetLimit(), 5);
    EXPECT_EQ(fresh.MakeTempFilePath(), "");

    CHistoryFileEx h = Bound<CHistoryFileEx>();
    h.Advance(true, true);
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.CanRedo());
    EXPECT_TRUE(h.Redo());
    EXPECT_FALSE(h.CanRedo());
    EXPECT_TRUE(h.Undo());
    h.Advance(true, true);
    EXPECT_FALSE(h.CanRedo());

    // No document path: no file names; a folder alone still makes folder names.
    CHistoryFileEx noDoc;
    noDoc.SetFolder(dir_.path());
    EXPECT_EQ(noDoc.MakeTempFilePath(), "");
    const std::string sub = noDoc.MakeTempFolderPath();
    ASSERT_FALSE(sub.empty());
    EXPECT_EQ(sub.back(), '/');
    EXPECT_FALSE(platform::PathExists(sub));
    // Once the folder is made, the next name is another one.
    ASSERT_TRUE(platform::CreateDirectory(sub.substr(0, sub.size() - 1)));
    const std::string next = noDoc.MakeTempFolderPath();
    EXPECT_NE(next, sub);
    EXPECT_FALSE(next.empty());
    const std::string file = h.MakeTempFilePath();
    EXPECT_EQ(file.substr(0, dir_.path().size() + 3), dir_ / "Bri");
    EXPECT_EQ(file.substr(file.size() - 4), ".tmp");
    EXPECT_FALSE(platform::PathExists(file));

    struct Setting : HistoryLimitHost {
        int UndoRedoLimit() const override { return value; }
        int value = 3;
    } setting;
    SetHistoryLimitHost(&setting);
    EXPECT_EQ(CHistoryUndo().GetLimit(), 3);
    setting.value = -1;  // an unset setting
    EXPECT_EQ(CHistoryUndo().GetLimit(), 5);
    SetHistoryLimitHost(nullptr);
    EXPECT_EQ(CHistoryUndo().GetLimit(), 5);
}

// Steps recorded past the limit: the oldest files go, undo stops at the oldest kept state and
// redo comes back to the newest.
TEST_F(History, UndoAndRedoAcrossTheLimit) {
    CHistoryUndo h = Bound<CHistoryUndo>();
    std::vector<std::string> paths;
    for (int i = 1; i <= 7; ++i) {
        ASSERT_TRUE(h.RecordStep(true, true, false, Writing("state " + std::to_string(i))));
        paths.push_back(h.GetEntryPath(h.GetCurrentIndex()));
    }
    EXPECT_EQ(h.GetEntryCount(), 5);
    EXPECT_EQ(h.GetCurrentIndex(), 4);
    EXPECT_EQ(h.FindDocumentEntry(), -1);  // the document entry went first
    // States 1 and 2 were dropped with their files (their names may be in use again).
    std::vector<std::string> kept;
    platform::FileFind find;
    if (find.FindFile(dir_ / "*"))
        while (find.FindNextFile())
            kept.push_back(ReadFileBytes(find.GetFilePath()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"document", "state 3", "state 4", "state 5",
                                              "state 6", "state 7"}));
    for (int i = 3; i >= 0; --i) {
        ASSERT_TRUE(h.Undo());
        EXPECT_EQ(ReadFileBytes(h.GetCurrentPath()), "state " + std::to_string(i + 3));
    }
    EXPECT_FALSE(h.Undo());
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(h.Redo());
        EXPECT_EQ(ReadFileBytes(h.GetCurrentPath()), "state " + std::to_string(i + 3));
    }
    EXPECT_FALSE(h.Redo());
}

TEST_F(History, EntriesAboveTheTopStayButAreOutOfReach) {
    CHistoryFileEx h = Bound<CHistoryFileEx>();
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(h.RecordStep(false, true, false, Writing("s" + std::to_string(i))));
        paths.push_back(h.GetEntryPath(h.GetCurrentIndex()));
    }
    ASSERT_TRUE(h.Undo());
    ASSERT_TRUE(h.Undo());  // at state 1
    h.Advance(false, true);
    EXPECT_EQ(h.GetTopIndex(), 2);
    EXPECT_EQ(h.GetEntryCount(), 4);
    EXPECT_EQ(h.GetEntryPath(3), "");  // above the top
    EXPECT_EQ(h.GetEntryText(3), paths[2]);
    EXPECT_TRUE(platform::PathExists(paths[2]));  // its file is left alone
    EXPECT_FALSE(h.CanRedo());
    // The new step reuses the undone step's path.
    EXPECT_EQ(h.GetCurrentPath(), paths[1]);
    EXPECT_EQ(h.GetLastPath(), paths[1]);
}

TEST_F(History, KeepCurrentOnlyAndSwap) {
    CHistoryFileEx h = Bound<CHistoryFileEx>();
    std::vector<std::string> paths;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(h.RecordStep(false, true, false, Writing("s")));
        paths.push_back(h.GetEntryPath(h.GetCurrentIndex()));
    }
    ASSERT_TRUE(h.RecordStep(false, true, true, [](const std::string& folder) {
        return platform::CreateDirectory(folder) && WriteFileBytes(folder + "a.tin", "t");
    }));
    const std::string folderEntry = h.GetEntryPath(h.GetCurrentIndex());
    ASSERT_TRUE(h.Undo());  // current: paths[1]
    h.KeepCurrentOnly();
    EXPECT_EQ(h.GetEntryCount(), 1);
    EXPECT_EQ(h.GetCurrentIndex(), 0);
    EXPECT_EQ(h.GetEntryText(0), paths[1]);
    EXPECT_EQ(h.GetDocumentPath(), document_);
    EXPECT_EQ(h.GetFolder(), dir_.path());
    EXPECT_FALSE(platform::PathExists(paths[0]));
    EXPECT_TRUE(platform::PathExists(paths[1]));
    EXPECT_TRUE(platform::PathExists(folderEntry + "a.tin"));  // folder entries stay
    EXPECT_TRUE(platform::PathExists(document_));

    // After a save the current state is the document; the old marker slot takes its path.
    CHistoryFileEx s = Bound<CHistoryFileEx>();
    s.Advance(false, true);
    s.SetCurrentEntry("/x/step.tmp");
    s.Advance(true, true);  // empty current entry
    ASSERT_TRUE(s.SwapDocumentEntry());
    EXPECT_EQ(s.GetEntryText(0), "/x/step.tmp");
    EXPECT_EQ(s.GetEntryText(1), kHistoryDocumentMarker);
    EXPECT_FALSE(CHistoryFileEx().SwapDocumentEntry());
}

TEST_F(History, FlagsAndLabelsFollowTheEntries) {
    CHistoryUndo u;
    EXPECT_EQ(u.GetFlagAt(-1), 1);
    EXPECT_EQ(u.GetCurrentFlag(), 1);
    EXPECT_EQ(u.GetState(), 2);
    u.SetCurrentFlag(8);
    u.PushEntry(true, true);
    EXPECT_EQ(u.GetFlagAt(0), 8);
    EXPECT_EQ(u.GetCurrentFlag(), 2);
    u.SetState(16);
    CHistoryUndo copy = u;
    EXPECT_EQ(copy.GetState(), 16);
    EXPECT_EQ(copy.GetFlagAt(1), 2);
    EXPECT_TRUE(u.Undo());

    CHistoryUndoFlag f;
    f.SetLimit(3);
    EXPECT_EQ(f.GetCurrentFlag(), 0);
    EXPECT_EQ(f.GetRedoLabel(), "");
    f.SetCurrentLabel("Open");
    for (int i = 1; i <= 3; ++i) {
        f.PushEntry(true);
        f.SetCurrentFlag(i);
        f.SetCurrentLabel("Step " + std::to_string(i));
    }
    EXPECT_EQ(f.GetEntryCount(), 3);
    EXPECT_EQ(f.GetCurrentLabel(), "Step 3");
    EXPECT_TRUE(f.Undo());
    EXPECT_EQ(f.GetCurrentLabel(), "Step 2");
    EXPECT_EQ(f.GetRedoLabel(), "Step 3");
    EXPECT_EQ(f.GetRedoFlag(), 3);
    EXPECT_TRUE(f.Undo());
    EXPECT_EQ(f.GetCurrentLabel(), "Step 1");  // "Open" was dropped at the limit
    EXPECT_FALSE(f.Undo());
    EXPECT_TRUE(f.Redo());
    EXPECT_TRUE(f.Redo());
    EXPECT_FALSE(f.CanRedo());
    EXPECT_EQ(f.GetRedoFlag(), 0);
}

TEST_F(History, AFailedWriteLeavesHistoryAndFilesAsTheyWere) {
    CHistoryUndoFlag h = Bound<CHistoryUndoFlag>(3);
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(
            h.RecordStep(i, "Step " + std::to_string(i), false, Writing("s" + std::to_string(i))));
        paths.push_back(h.GetEntryPath(h.GetCurrentIndex()));
    }
    // At the limit: the next step would drop the oldest state and delete its file.
    const CHistoryUndoFlag before = h;
    auto failing = [](const std::string& path) {
        WriteFileBytes(path, "half");
        return false;
    };
    EXPECT_FALSE(h.RecordStep(4, "Step 4", false, failing));
    auto same = [&](const CHistoryUndoFlag& a, const CHistoryUndoFlag& b) {
        ASSERT_EQ(a.GetEntryCount(), b.GetEntryCount());
        for (int i = 0; i < a.GetEntryCount(); ++i)
            EXPECT_EQ(a.GetEntryText(i), b.GetEntryText(i)) << i;
        EXPECT_EQ(a.GetCurrentIndex(), b.GetCurrentIndex());
        EXPECT_EQ(a.GetTopIndex(), b.GetTopIndex());
        EXPECT_EQ(a.GetCurrentLabel(), b.GetCurrentLabel());
        EXPECT_EQ(a.GetCurrentFlag(), b.GetCurrentFlag());
    };
    same(h, before);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFileBytes(paths[static_cast<size_t>(i)]), "s" + std::to_string(i + 1));
    std::vector<std::string> left;
    platform::FileFind find;
    if (find.FindFile(dir_ / "*"))
        while (find.FindNextFile())
            left.push_back(find.GetFileName());
    EXPECT_EQ(left.size(), 4u) << ::testing::PrintToString(left);  // nothing half written

    // After an undo the next step reuses the undone step's file: a failure brings it back.
    ASSERT_TRUE(h.Undo());
    const CHistoryUndoFlag undone = h;
    EXPECT_FALSE(h.RecordStep(5, "Step 5", false, failing));
    same(h, undone);
    EXPECT_EQ(ReadFileBytes(paths[2]), "s3");
    ASSERT_TRUE(h.RecordStep(5, "Step 5", false, Writing("s5")));
    EXPECT_EQ(ReadFileBytes(paths[2]), "s5");
    EXPECT_EQ(h.GetCurrentLabel(), "Step 5");

    // A history without a folder has no path to give: nothing moves.
    CHistoryFileEx bare;
    bare.SetDocumentPathEntry(document_);
    EXPECT_FALSE(bare.RecordStep(false, true, false, Writing("x")));
    EXPECT_EQ(bare.GetCurrentIndex(), 0);
    EXPECT_EQ(bare.GetEntryCount(), 1);
}

}  // namespace
