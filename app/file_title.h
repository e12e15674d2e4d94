// A file's title: its name without folder and extension; '/' and '\\' both separate folders.
// Apart from the side panes so that the instrument project, which has no windows, uses it too.
#pragma once

#include <string>

namespace side_panes {

std::string FileTitle(const std::string& path);

}  // namespace side_panes
