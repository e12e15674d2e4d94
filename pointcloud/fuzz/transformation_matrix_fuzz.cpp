// Feeds arbitrary bytes to the transformation dialog's matrix files: the first byte picks a
// text matrix (".txt") or a cloud's alignment file (".alg"), the rest is the file. A file
// that is refused leaves the matrix as it was, to the bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pointcloud/transformation_matrix.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size == 0)
        return 0;
    const char* name = (data[0] & 1) ? "in.alg" : "in.txt";
    const std::string path = fuzzsupport::AsFile(data + 1, size - 1, name);
    CTransformationMatrix matrix;
    matrix.Shift(1.5, -2.5, 3.25);
    const CTransformationMatrix before = matrix;
    if (!matrix.ReadFile(path) && std::memcmp(before.m, matrix.m, sizeof matrix.m) != 0)
        std::abort();
    matrix.Scale(2.0);
    matrix.RotateZ(30.0);
    return 0;
}
