// The .swm reader on arbitrary bytes: it reads, refuses or stops, and what it took in saves.
#include "model/data/fuzz/model_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return model_fuzz::OpenModelFile(data, size, "swm");
}
