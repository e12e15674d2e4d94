// The calculation's bundle report while the file layer fails a write, a flush, a close or a
// rename: the old report stays byte for byte, the message names the file and the cause, and
// the result values stay as they were, as though nothing had been calculated into them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "calib/calc/result_files.h"
#include "calib/core/tests/calib_project.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_faults.h"

namespace lensfit::testing {
namespace {

// Three images of the sheet in their true poses, as a finished calculation leaves them.
COrientation FinishedOrientation() {
    const SheetProject project = MakeProject(kDistRadial2Decentring, 3);
    COrientation o;
    LoadProject(project, project.truth, o);
    for (size_t i = 0; i < o.images.size(); ++i) {
        CImage& im = o.images[i];
        im.projectionCentre = project.poses[i].centre - o.origin;
        im.angles = project.poses[i].angles;
        im.rot = project.poses[i].Rotation();
        im.state = 2;
    }
    o.SeedPointsFromControl();
    o.dlts.resize(o.images.size());
    return o;
}

TEST(CalcWriterFaults, TheBundleReportKeepsTheOldFileAndNamesTheFileAndTheCause) {
    testsupport::TempDir temp;
    const std::string out = temp.path() + "/project/";
    std::filesystem::create_directories(out);
    const COrientation o = FinishedOrientation();
    const testsupport::WriterRow row = {"calib/calc/result_files.cpp:WriteBundleResult",
                                        {"BundleResult.txt"},
                                        [&](const std::string& folder) {
                                            CResultValues values = kNoResultValues;
                                            WriteBundleResult(folder, o, "Sheet", values);
                                            // The values take the report's only once it
                                            // is written.
                                            return values != kNoResultValues;
                                        }};
    testsupport::ExpectWriterKeepsOldFiles(row, out);
}

}  // namespace
}  // namespace lensfit::testing
