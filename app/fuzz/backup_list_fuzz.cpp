// The backup list reader on arbitrary bytes: it must return without crashing and every
// entry it keeps has its three fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/auto_save.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts prompts;
    const std::string path = fuzzsupport::AsFile(data, size, "backuplist.bak");
    CBackupList list;
    if (list.Read(path))
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetBackupPath(i).empty() || list.GetModelPath(i).empty())
                std::abort();
    return 0;
}
