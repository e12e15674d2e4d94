// The source tree's root for tests that read files kept beside them (source_dir.h).
#include "tests/support/source_dir.h"

namespace testsupport {

std::string SourceDir() {
    return SW_TESTSUPPORT_SOURCE_DIR;
}

}  // namespace testsupport
