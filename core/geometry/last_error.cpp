/*
 * Copies errno before anything else runs, because building the message or opening the prompt could
 * overwrite it.
 */
#include "core/geometry/last_error.h"

#include <cerrno>
#include <system_error>

#include "platform/base/prompt.h"

void ShowLastError() {
    const int code = errno;
    platform::ShowMessage(std::generic_category().message(code), "Error",
                          platform::PromptButtons::Ok, platform::PromptIcon::Information);
}
