// The Measurement page's single-point file while the file layer fails a write, a flush, a
// close or a rename: the point's older file stays byte for byte, the message names the file
// and the cause, and the page does not take the file for written.
#include "instrument/ui/tests/instrument_windows_fixture.h"
#include "tests/support/writer_faults.h"

namespace {

// Its own suite name: gtest takes one fixture class per suite, and the window tests' PointPage
// is another class in another file.
class PointFileFaults : public PointPage {};

TEST_F(PointFileFaults, TheSinglePointFileKeepsItsOldFileAndNamesTheFileAndTheCause) {
    const std::string out = temp_dir() + "points/";
    fs::create_directories(out);
    TypeText(*page, Page::kIdFolder, out);
    // The older file is there in each faulted run: its overwrite question is answered Yes.
    const testsupport::WriterRow row = {
        "instrument/ui/instrument_windows.cpp:WritePointFile", {"P5.txt"}, [&](const std::string&) {
            return page->WritePointFile(CXYZ("P5", 1.5, 2.5, 3.5), 10.0);
        }};
    testsupport::ExpectWriterKeepsOldFiles(row, out);
}

}  // namespace
