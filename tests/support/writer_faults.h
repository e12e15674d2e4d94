// One writer of the tree run through its own function while the file layer fails a write, a
// flush, a close or a rename: the old files stay byte for byte, a message names a file and
// the cause, nothing raises, the writer says it failed and no side file is left. Tables of
// writers in several test programs share it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A writer: the function of the tree it goes through (as the writer scan of the sources names
// it, "folder/file.cpp:Function"), the files it writes (relative to the output folder) and its
// call, true when it wrote them.
struct WriterRow {
    const char* site;
    std::vector<std::string> files;
    std::function<bool(const std::string& out)> write;
};

// Runs the row once with nothing failing (it must write every file without a message), then
// once for each injected failure, counting only calls on files in `out` (a folder ending in
// '/'), with gtest failures naming the row and the failure.
void ExpectWriterKeepsOldFiles(const WriterRow& row, const std::string& out);

}  // namespace testsupport
