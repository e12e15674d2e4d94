// The zoom-lens dialog's files as its buttons write them (Save Camera File, Add Camera File
// onto a new name and over a listed one) while the file layer fails a write, a flush, a
// close or a rename: the old file stays byte for byte or no half copy is left, the message
// names the file and the cause, the list names no missing file, and a camera file that failed
// is never shown or listed as good.
#include <QDialog>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/distortion/set_on_site.h"
#include "calib/distortion/tests/zoom_cameras.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_faults.h"
#include "tests/support/writer_faults.h"

namespace lensfit {
namespace {

namespace fs = std::filesystem;
using namespace platform::testing;
using namespace zoom_test;
using Op = platform::file_faults::Op;

class ZoomWriterFaults : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        Start();
        project_ = temp_dir() + "Zoom/";
        outside_ = temp_dir() + "Calibrations/";
        fs::create_directories(project_);
        fs::create_directories(outside_);
        app_->m_currentProjectFolder = project_;
        app_->m_zoomCameraFiles.clear();
    }
    std::string WriteCamera(const std::string& folder, const std::string& name, double f) {
        testsupport::WriteFileBytes(folder + name, CameraFileText(CameraAt(f)));
        return folder + name;
    }
    // The dialog on the screen while `act` runs in it.
    void InDialog(const std::function<void(CSetOnSite&)>& act) {
        CSetOnSite dlg;
        dlg.m_dFo = 24.0;
        responder().AnswerModal([act](QDialog& d) {
            act(static_cast<CSetOnSite&>(d));
            PressCancel(d);
            return int(QDialog::Rejected);
        });
        dlg.DoModal();
    }
    bool Listed(const std::string& path) const {
        const auto& list = app_->m_zoomCameraFiles;
        return std::find(list.begin(), list.end(), path) != list.end();
    }
    std::string project_, outside_;
};

TEST_F(ZoomWriterFaults, SaveCameraFileKeepsTheOldFileAndNamesTheFileAndTheCause) {
    for (double f : kFocalLengths)
        app_->m_zoomCameraFiles.push_back(
            WriteCamera(project_, "z" + std::to_string(int(f)) + ".cmr", f));
    const std::string out = temp_dir() + "Saved/";
    fs::create_directories(out);
    InDialog([&](CSetOnSite& d) {
        Click(d, CSetOnSite::kIdZoomLensCalibration);
        ASSERT_EQ(d.m_nDisplayMode, CSetOnSite::ModeZoomResult);
        const testsupport::WriterRow row = {
            "calib/distortion/set_on_site.cpp:WriteCameraFile",
            {"OutPut.cmr"},
            [&](const std::string& o) {
                responder().AnswerFileDialog(o + "OutPut.cmr");
                Click(d, CSetOnSite::kIdSaveCameraFile);
                // Written only when the file reads back as the camera at fo.
                DistortionCamera back;
                return ReadDistortionCamera(o + "OutPut.cmr", back) == CameraFileStatus::Ok &&
                       std::fabs(back.focalLength - 24.0) < 1e-9;
            }};
        testsupport::ExpectWriterKeepsOldFiles(row, out);
    });
}

TEST_F(ZoomWriterFaults, AddCameraFileLeavesNoHalfCopyAndListsOnlyWhatIsThere) {
    // Two cameras chosen at once, so that each of the two copies fails in turn.
    const std::string f10 = WriteCamera(outside_, "f10.cmr", 10.0);
    const std::string f18 = WriteCamera(outside_, "f18.cmr", 18.0);
    InDialog([&](CSetOnSite& d) {
        const testsupport::CopyRow row = {"calib/distortion/set_on_site.cpp:OnAddCameraFile",
                                          {{f10, "f10.cmr"}, {f18, "f18.cmr"}},
                                          [&](const std::string& o) {
                                              app_->m_zoomCameraFiles.clear();
                                              responder().AnswerFileDialogMany({f10, f18});
                                              Click(d, CSetOnSite::kIdAddCameraFile);
                                              return Listed(o + "f10.cmr") && Listed(o + "f18.cmr");
                                          },
                                          [&] { return app_->m_zoomCameraFiles; }};
        testsupport::ExpectCopyLeavesNoPartialFile(row, project_);
    });
}

TEST_F(ZoomWriterFaults, AddCameraFileOverAListedOneKeepsItAndShowsItUnchanged) {
    const std::string listed = WriteCamera(project_, "z1.cmr", 10.0);
    const std::string old = testsupport::ReadFileBytes(listed);
    const std::string chosen = WriteCamera(outside_, "z1.cmr", 12.0);
    app_->m_zoomCameraFiles.push_back(listed);
    const struct {
        Op op;
        int err;
        const char* cause;
    } faults[] = {
        {Op::Write, ENOSPC, "Disk full"}, {Op::Write, EIO, "I/O error"},
        {Op::Flush, EIO, "I/O error"},    {Op::Close, ENOSPC, "Disk full"},
        {Op::Rename, EIO, "I/O error"},
    };
    InDialog([&](CSetOnSite& d) {
        for (const auto& f : faults) {
            const std::string what = platform::file_faults::Describe(f.op, 1, f.err);
            const size_t before = responder().prompts().size();
            responder().AnswerFileDialogMany({chosen});
            responder().AnswerPrompt(platform::PromptAnswer::Ok);  // overwrite it
            {
                testsupport::FileFaults injected;
                injected.FailNth(f.op, 1, f.err, project_);
                EXPECT_NO_THROW(Click(d, CSetOnSite::kIdAddCameraFile)) << what;
            }
            EXPECT_EQ(testsupport::ReadFileBytes(listed), old) << what;
            EXPECT_EQ(app_->m_zoomCameraFiles, std::vector<std::string>{listed}) << what;
            // The failed copy is not shown as the camera read.
            EXPECT_NE(ControlText(d, CSetOnSite::kIdFocalLength), "12") << what;
            ASSERT_EQ(responder().prompts().size(), before + 2) << what;
            const std::string& text = responder().prompts().back().text;
            EXPECT_NE(text.find(listed), std::string::npos) << what << ": " << text;
            EXPECT_NE(text.find(f.cause), std::string::npos) << what << ": " << text;
            for (const auto& entry : fs::directory_iterator(project_))
                EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos)
                    << what << ": " << entry.path();
        }
        // With room again the same button replaces it.
        responder().AnswerFileDialogMany({chosen});
        responder().AnswerPrompt(platform::PromptAnswer::Ok);
        Click(d, CSetOnSite::kIdAddCameraFile);
        EXPECT_EQ(ControlText(d, CSetOnSite::kIdFocalLength), "12");
    });
    EXPECT_EQ(testsupport::ReadFileBytes(listed), testsupport::ReadFileBytes(chosen));
}

}  // namespace
}  // namespace lensfit
