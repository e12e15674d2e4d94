// The auto-focus calibration's copy of the camera file it replaces, as the command makes it
// over a rendered pair, while the file layer fails a write, a flush, a close or a rename of
// that copy: no half copy is left, the message names the copy and the cause, and the
// project's camera file is not replaced once its copy could not be kept.
#include <filesystem>
#include <string>
#include <vector>

#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/tests/pair_project_fixture.h"
#include "calib/core/swc_file.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_doc.h"
#include "platform/base/file.h"
#include "samples/stereo_scene.h"
#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

class CalcCommandWriterFaults : public PairProjectTest {
protected:
    // The scene at half the pixels (the same sensor), without its corner marks and with
    // half its measured targets, which carry the run: each of the table's runs is a whole
    // calculation, and the copy it fails comes after it.
    static sample::StereoScene HalfScene() {
        sample::StereoScene s;
        s.width = 1500;
        s.height = 1000;
        s.pixel = 0.024;
        s.marks = 0;
        s.targets = 12;
        return s;
    }
    CalcCommandWriterFaults() { scene = HalfScene(); }
};

TEST_F(CalcCommandWriterFaults, TheReplacedCameraFileIsKeptWholeOrNotReplaced) {
    Start();
    CCalcBundleDoc doc;
    MakePairProject(doc, true);
    const std::string older = "an older camera file\n";
    const std::string pristine = temp_dir() + "older.cmr";
    testsupport::WriteFileBytes(pristine, older);
    std::vector<std::string> cameraAfter;  // the project's camera file after each run
    const testsupport::CopyRow row = {
        "calib/calc/auto_focus_command.cpp:KeepCopyOf",
        {{pristine, "Pair_previous.cmr"}},
        [&](const std::string& o) {
            testsupport::WriteFileBytes(o + "Pair.cmr", older);
            doc.m_nAutoFocusState = 2;
            // "Replace the camera file?" is answered Yes, its first button.
            EXPECT_TRUE(doc.OnCmdMsg(kIdAutoFocusCalibration, nullptr));
            cameraAfter.push_back(testsupport::ReadFileBytes(o + "Pair.cmr"));
            return cameraAfter.back() != older;
        },
        {},
        folder + "Pair_previous.cmr"};
    testsupport::ExpectCopyLeavesNoPartialFile(row, folder);
    // Every run after the first had its copy fail: none replaced the camera file.
    ASSERT_GT(cameraAfter.size(), 1u);
    for (size_t i = 1; i < cameraAfter.size(); ++i)
        EXPECT_EQ(cameraAfter[i], older) << "run " << i;
}

}  // namespace
}  // namespace lensfit
