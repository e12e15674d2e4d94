// The folder dialog: OK takes the selection and the folder ends in one slash.
#include "calib/app/dir_dlg.h"
#include "lensfit_fixture.h"

namespace lensfit {
namespace {

using DirDlgTest = LensfitTest;

TEST_F(DirDlgTest, TheOkButtonReadsSelectAndTheFolderEndsInOneSlash) {
    // The translation has to be in place before Start() for the button to come up as 選択. The title
    // "Select Directory" has no pair in this file and so is expected back unchanged.
    WriteLanguageFile({"Select", "選択"});
    Start();
    struct Case {
        const char* answer;
        const char* folder;
    };
    // Two trailing slashes must shrink to one, and the root "/" must stay a single slash, neither
    // emptied nor doubled.
    const Case cases[] = {{"/calib/projects", "/calib/projects/"},
                          {"/calib/projects/", "/calib/projects/"},
                          {"/calib/projects//", "/calib/projects/"},
                          {"/", "/"}};
    for (const Case& c : cases) {
        responder().AnswerFolderDialog(std::string(c.answer));
        CDirDlg dlg(true, "", "_", 0, "", &frame());
        dlg.request().title = "Select Directory";
        dlg.request().initial_folder = "/calib/";
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_EQ(dlg.GetFolderPath(), c.folder);
    }
    ASSERT_EQ(responder().folder_dialogs().size(), 4u);
    EXPECT_EQ(responder().folder_dialogs()[0].accept_label, "選択");
    EXPECT_EQ(responder().folder_dialogs()[0].title, "Select Directory");
    EXPECT_EQ(responder().folder_dialogs()[0].initial_folder, "/calib/");

    // std::nullopt plays the user who dismisses the dialog. The path then stays empty, so a caller
    // cannot take it for a choice.
    responder().AnswerFolderDialog(std::nullopt);
    CDirDlg cancelled;
    EXPECT_EQ(cancelled.DoModal(), platform::kIdCancel);
    EXPECT_EQ(cancelled.GetFolderPath(), "");
}

}  // namespace
}  // namespace lensfit
