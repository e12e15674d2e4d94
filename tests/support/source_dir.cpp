#include "tests/support/source_dir.h"

namespace testsupport {

std::string SourceDir() {
    return SW_TESTSUPPORT_SOURCE_DIR;
}

}  // namespace testsupport
