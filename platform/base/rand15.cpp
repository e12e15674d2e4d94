/*
 * Creates the shared generator on first use, with seed 1.
 */
#include "platform/base/rand15.h"

namespace platform {

Rand15& Rand15::Global() {
    static Rand15 global;
    return global;
}

}  // namespace platform
