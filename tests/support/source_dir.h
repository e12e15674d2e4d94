// The source tree's root, for tests that read files kept beside them. A function of its own
// small library rather than a definition on every test's command line, so that one clone's
// test objects are compiler-cache hits in another.
#pragma once

#include <string>

namespace testsupport {

std::string SourceDir();

}  // namespace testsupport
