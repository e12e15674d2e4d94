// Feeds arbitrary bytes to every reader of a job folder at once: the same bytes stand as the
// coordinate file, the image list and both observation files of one job.
#include <cstddef>
#include <cstdint>

#include "exchange/job/job_data_set.h"
#include "platform/base/exceptions.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    for (const char* name : {"J.ZT", "ImageList.txt", "J.O1T", "J.O2T"})
        fuzzsupport::AsFile(data, size, name);
    CJobDataSet set;
    try {
        set.ImportJobFolder(fuzzsupport::Folder(), "J");
    } catch (const platform::InvalidArgumentException&) {
        // A field that names an observation that does not exist ends the import.
    }
    return 0;
}
