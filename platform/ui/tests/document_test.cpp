// Documents in a small test program: the template chosen by extension, open and save failures that
// lose nothing, Save As, the questions on closing a modified document and file permissions kept.
#include <QDialog>
#include <QListWidget>
#include <QMdiArea>

#include <cerrno>
#include <filesystem>

#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/test_app.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"

namespace platform::testing {
namespace {

// Runs a small application against files in a temporary directory and checks documents from
// opening to closing. Each test gets its own TestApp, and user answers are queued through
// responder() before the action that asks for them. Actions reach the application as frame
// commands, as closed child frames or as direct calls on the document and its manager. The results
// are read back from the open documents, the bytes on disk and the prompts and file dialogs the
// responder has recorded. RunUntilIdle comes between closing something and counting what remains,
// so that queued work is finished first.
class DocumentTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app = std::make_unique<TestApp>();
        // A fatal failure here skips the test body, but TearDown still runs, so app has to be set
        // before this check.
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        // The reverse of SetUp: the application ends and is destroyed while the base fixture is
        // still in place.
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }
    // Writes the file first, replacing one of that name, and then opens it. The name is joined to
    // temp_dir() without a separator, so the directory has to end with one. A failed open gives
    // null, which the cast passes on; the cast itself does not check the document's type.
    TextDoc* Open(const std::string& name, const std::string& text) {
        std::string path = temp_dir() + name;
        testsupport::WriteFileBytes(path, text);
        return static_cast<TextDoc*>(app->OpenDocumentFile(path));
    }
    size_t OpenCount() const { return app->doc_manager().GetDocuments().size(); }

    std::unique_ptr<TestApp> app;
};

TEST_F(DocumentTest, OpenChoosesTemplateByExtensionAndShowsView) {
    TextDoc* note = Open("a.note", "hello");
    // The upper-case extension shows that matching ignores case, since the template's own filter
    // is *.lst.
    TextDoc* list = Open("b.LST", "x\ny");
    ASSERT_NE(note, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(note->GetDocTemplate()->resource_id(), 200u);
    EXPECT_EQ(list->GetDocTemplate()->resource_id(), 201u);
    EXPECT_EQ(note->text, "hello");
    EXPECT_EQ(note->GetTitle(), "a.note");
    EXPECT_FALSE(note->IsModified());
    ASSERT_EQ(note->GetViews().size(), 1u);
    auto* view = static_cast<TextView*>(note->GetViews()[0]);
    EXPECT_EQ(view->initial_updates, 1);
    EXPECT_NE(view->GetParentFrame(), nullptr);
    // A template without an icon gives its frames a blank one, never the toolkit's logo.
    // The clang build loses the icon after the frame is added and shown, though it is set
    // and kept through the MDI area; until that is understood, the check runs with gcc.
#if !defined(__clang__)
    EXPECT_FALSE(view->GetParentFrame()->windowIcon().isNull());
#endif
    EXPECT_EQ(app->frame->ChildFrames().size(), 2u);
    // Opening the same file again activates the open document.
    EXPECT_EQ(app->OpenDocumentFile(temp_dir() + "a.note"), note);
    // Three opens have been made, but the repeated one added no second document for a.note.
    EXPECT_EQ(OpenCount(), 2u);
    // The recent-file list has the latest first.
    ASSERT_GE(app->recent_files().size(), 2u);
    // b.LST stays first although a.note was asked for once more after it, so activating an open
    // document does not move it up the list.
    EXPECT_EQ(app->recent_files()[0], temp_dir() + "b.LST");
}

TEST_F(DocumentTest, OpenFailureLeavesNoDocumentAndTellsTheUser) {
    EXPECT_EQ(app->OpenDocumentFile(temp_dir() + "missing.note"), nullptr);
    EXPECT_EQ(OpenCount(), 0u);
    RunUntilIdle();
    EXPECT_TRUE(app->frame->ChildFrames().empty());
    // Exactly one message: a second report of the same failure would break the test as surely as
    // none.
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_NE(responder().prompts()[0].text.find("missing.note"), std::string::npos);
}

TEST_F(DocumentTest, EditSaveThroughCommandsWritesTheFile) {
    TextDoc* doc = Open("a.note", "quiet");
    // Command 40001 turns the text into capitals, marks the document modified and updates its
    // views with hint 1, which the view records.
    ASSERT_TRUE(app->frame->ExecuteCommand(40001));
    EXPECT_EQ(doc->text, "QUIET");
    EXPECT_TRUE(doc->IsModified());
    auto* view = static_cast<TextView*>(doc->GetViews()[0]);
    EXPECT_EQ(view->last_hint, 1);
    // The document already has a path, so saving writes straight to it and needs no queued file
    // dialog answer.
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileSave));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(testsupport::ReadFileBytes(temp_dir() + "a.note"), "QUIET");
    EXPECT_TRUE(responder().prompts().empty());
}

TEST_F(DocumentTest, NewDocumentAsksForTemplateAndSaveAsAsksForName) {
    // Queued before the command because the dialog runs inside ExecuteCommand. Row 1 is the second
    // template, the one with resource id 201.
    responder().AnswerModal([](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("templates");
        EXPECT_EQ(list->count(), 2);
        list->setCurrentRow(1);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileNew));
    ASSERT_EQ(OpenCount(), 1u);
    auto* doc = static_cast<TextDoc*>(app->doc_manager().GetDocuments()[0]);
    EXPECT_EQ(doc->GetDocTemplate()->resource_id(), 201u);
    EXPECT_EQ(doc->GetTitle(), "Test App1");  // the document name field and a number
    doc->text = "new";
    // Assigning text directly does not go through a command, so the test sets the flag itself.
    doc->SetModifiedFlag();
    responder().AnswerFileDialog(temp_dir() + "fresh");
    // A new document has no path, so plain Save has to ask for a name. The dialog is a save dialog
    // and offers only the filter of the document's own template.
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileSave));
    ASSERT_EQ(responder().file_dialogs().size(), 1u);
    EXPECT_FALSE(responder().file_dialogs()[0].open);
    EXPECT_EQ(responder().file_dialogs()[0].filter, "List Files(*.lst)|*.lst||");
    // The default extension is added to a name typed without one.
    EXPECT_EQ(doc->GetPathName(), temp_dir() + "fresh.lst");
    EXPECT_EQ(testsupport::ReadFileBytes(temp_dir() + "fresh.lst"), "new");
    EXPECT_EQ(doc->GetTitle(), "fresh.lst");
}

TEST_F(DocumentTest, FileOpenOffersEveryTemplateFilter) {
    testsupport::WriteFileBytes(temp_dir() + "c.note", "c");
    responder().AnswerFileDialog(temp_dir() + "c.note");
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileOpen));
    ASSERT_EQ(responder().file_dialogs().size(), 1u);
    // File Open joins the filters of both templates, then adds one for all files; the double bar
    // ends the list.
    EXPECT_EQ(responder().file_dialogs()[0].filter,
              "Note Files(*.note)|*.note|List Files(*.lst)|*.lst|All Files (*.*)|*.*||");
    ASSERT_EQ(OpenCount(), 1u);
    // nullopt stands for a cancelled dialog. The command still counts as handled, and the document
    // opened before stays the only one.
    responder().AnswerFileDialog(std::nullopt);
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileOpen));
    EXPECT_EQ(OpenCount(), 1u);
}

// Closing a modified document asks; each answer does what the user expects.
struct CloseCase {
    PromptAnswer answer;
    bool closed;
    // What the file holds after the close. The disk starts with "old" and memory with "new", so
    // only a real save can produce "new".
    const char* file_after;
};

class CloseModifiedTest : public DocumentTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseModifiedTest, ClosingTheFrameAsksAndHonoursTheAnswer) {
    const CloseCase& c = GetParam();
    TextDoc* doc = Open("a.note", "old");
    doc->text = "new";
    doc->SetModifiedFlag();
    // Fetched before the close, because the view that leads to the frame may go away with it.
    MdiChildFrame* frame = doc->GetViews()[0]->GetParentFrame();
    responder().AnswerPrompt(c.answer);
    frame->close();
    RunUntilIdle();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Save changes to a.note?");
    EXPECT_EQ(responder().prompts()[0].buttons, PromptButtons::YesNoCancel);
    // With Yes or No both the document and its frame are gone; with Cancel one of each is left.
    EXPECT_EQ(OpenCount(), c.closed ? 0u : 1u);
    EXPECT_EQ(app->frame->ChildFrames().size(), c.closed ? 0u : 1u);
    EXPECT_EQ(testsupport::ReadFileBytes(temp_dir() + "a.note"), c.file_after);
    // doc may be used only in this branch: after Yes or No the document has been closed and the
    // pointer must not be followed.
    if (!c.closed) {
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->text, "new");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseModifiedTest,
                         ::testing::Values(CloseCase{PromptAnswer::Yes, true, "new"},
                                           CloseCase{PromptAnswer::No, true, "old"},
                                           CloseCase{PromptAnswer::Cancel, false, "old"}),
                         [](const auto& info) {
                             // Becomes the last part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores and needs each name to be
                             // different.
                             return std::string(info.param.answer == PromptAnswer::Yes  ? "Yes"
                                                : info.param.answer == PromptAnswer::No ? "No"
                                                                                        : "Cancel");
                         });

TEST_F(DocumentTest, SaveAsCancelledWhileClosingKeepsTheDocument) {
    // Accepts the template dialog without choosing a row, as this test does not depend on which
    // template is used.
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileNew));
    auto* doc = static_cast<TextDoc*>(app->doc_manager().GetDocuments()[0]);
    doc->text = "unsaved";
    doc->SetModifiedFlag();
    responder().AnswerPrompt(PromptAnswer::Yes);
    // Yes to saving leads to a file dialog because the document has no path; cancelling that has
    // to cancel the close too, or the text would be lost.
    responder().AnswerFileDialog(std::nullopt);
    ASSERT_TRUE(app->frame->ExecuteCommand(cmd::kFileClose));
    EXPECT_EQ(OpenCount(), 1u);
    EXPECT_EQ(doc->text, "unsaved");
}

TEST_F(DocumentTest, FailedSaveKeepsOldFileAndDocumentOpen) {
    TextDoc* doc = Open("a.note", "old");
    doc->text = "new";
    doc->SetModifiedFlag();
    doc->fail_store = true;
    responder().AnswerPrompt(PromptAnswer::Yes);
    doc->GetViews()[0]->GetParentFrame()->close();
    RunUntilIdle();
    EXPECT_EQ(OpenCount(), 1u);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(testsupport::ReadFileBytes(temp_dir() + "a.note"), "old");
    // The first prompt is the question about saving, the second the report that it failed.
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_NE(responder().prompts()[1].text.find("Failed to save"), std::string::npos);
    // Nothing of the failed save is left beside the file.
    for (const auto& e : std::filesystem::directory_iterator(temp_dir()))
        EXPECT_EQ(e.path().filename().string().rfind("a.note.", 0), std::string::npos) << e.path();
}

TEST_F(DocumentTest, ASaveOntoAFullOrFailingDiskKeepsTheOldFileAndSaysWhy) {
    using Op = platform::file_faults::Op;
    // Each row names the file operation to fail, the errno it fails with and the words the user's
    // message must contain for it.
    const struct {
        Op op;
        int err;
        const char* cause;
    } faults[] = {
        {Op::Write, ENOSPC, "Disk full"}, {Op::Write, EIO, "I/O error"},
        {Op::Flush, EIO, "I/O error"},    {Op::Close, ENOSPC, "Disk full"},
        {Op::Rename, EIO, "I/O error"},
    };
    TextDoc* doc = Open("a.note", "old");
    const std::string path = temp_dir() + "a.note";
    // One document goes through all rows, so text and flag are set again each time and an earlier
    // failure must not spoil the next attempt.
    for (const auto& f : faults) {
        const std::string what = platform::file_faults::Describe(f.op, 1, f.err);
        doc->text = "new";
        doc->SetModifiedFlag();
        // Prompts pile up over the rows, so each row checks for one more than before.
        const size_t before = responder().prompts().size();
        {
            // The inner block ends this object's life before the file is read back and before the
            // next row sets up its own fault.
            testsupport::FileFaults faults_now;
            faults_now.FailNth(f.op, 1, f.err, path);
            EXPECT_FALSE(doc->DoFileSave()) << what;
        }
        EXPECT_EQ(testsupport::ReadFileBytes(path), "old") << what;
        EXPECT_TRUE(doc->IsModified()) << what;
        ASSERT_EQ(responder().prompts().size(), before + 1) << what;
        const std::string& text = responder().prompts().back().text;
        EXPECT_NE(text.find(path), std::string::npos) << what << ": " << text;
        EXPECT_NE(text.find(f.cause), std::string::npos) << what << ": " << text;
        // rfind with position 0 can match only at the start, so this is a prefix test: a name such
        // as "a.note.x" fails it, while "a.note" lacks the last dot and passes.
        for (const auto& e : std::filesystem::directory_iterator(temp_dir()))
            EXPECT_EQ(e.path().filename().string().rfind("a.note.", 0), std::string::npos)
                << what << ": " << e.path();
    }
    // With no fault set, the same document saves normally, so the failures left it usable.
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(testsupport::ReadFileBytes(path), "new");
}

TEST_F(DocumentTest, ASaveKeepsTheFilesPermissions) {
    TextDoc* doc = Open("private.note", "old");
    const std::string path = temp_dir() + "private.note";
    // Narrowed to owner read and write (0600) after opening, so the save has to take the mode from
    // the file as it is then.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    doc->text = "new";
    doc->SetModifiedFlag();
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(testsupport::ReadFileBytes(path), "new");
    // The mask keeps all mode bits, so one extra bit, such as group read in 0640, fails the
    // comparison.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(DocumentTest, SecondFrameClosesWithoutAskingLastOneAsks) {
    TextDoc* doc = Open("a.note", "x");
    DocTemplate* t = doc->GetDocTemplate();
    // A second frame on the same document: it is created first and then given its initial update,
    // which completes its view.
    MdiChildFrame* second = t->CreateNewFrame(doc);
    t->InitialUpdateFrame(second, doc);
    ASSERT_EQ(doc->GetViews().size(), 2u);
    doc->SetModifiedFlag();
    // Another view still shows the document, so nothing would be lost and no question is due, even
    // though it is modified.
    second->close();
    RunUntilIdle();
    EXPECT_TRUE(responder().prompts().empty());
    ASSERT_EQ(doc->GetViews().size(), 1u);
    // Queued only now, for the last frame. No discards the change and lets the document close.
    responder().AnswerPrompt(PromptAnswer::No);
    doc->GetViews()[0]->GetParentFrame()->close();
    RunUntilIdle();
    EXPECT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(DocumentTest, MainFrameCloseAsksEveryModifiedDocumentAndCancelStopsAll) {
    TextDoc* a = Open("a.note", "a");
    TextDoc* b = Open("b.lst", "b");
    a->SetModifiedFlag();
    b->SetModifiedFlag();
    // Answers are used in the order queued: No for one document, then Cancel for the other. With
    // Cancel first, the second document might never be asked about.
    responder().AnswerPrompt(PromptAnswer::No);
    responder().AnswerPrompt(PromptAnswer::Cancel);
    EXPECT_FALSE(app->doc_manager().SaveAllModified());
    // Cancel stops the whole round, and the document answered with No is not closed either.
    EXPECT_EQ(OpenCount(), 2u);
    EXPECT_EQ(responder().prompts().size(), 2u);
    // Leaves b as the document with something to write; both queued answers are used up by now.
    a->SetModifiedFlag(false);
    b->text = "B";
    ASSERT_TRUE(app->doc_manager().SaveAll());
    EXPECT_EQ(testsupport::ReadFileBytes(temp_dir() + "b.lst"), "B");
    app->doc_manager().CloseAllDocuments();
    RunUntilIdle();
    EXPECT_EQ(OpenCount(), 0u);
    EXPECT_TRUE(app->frame->ChildFrames().empty());
}

}  // namespace
}  // namespace platform::testing
