// What the project's import of an imaging total station's job shares with its tests.
#pragma once

#include <string>

namespace ws_instrument_data {

// Copies a station image's side file (its .ext or .hv) into the station model, replacing an
// older one only by a whole copy; false after a message naming the target and the cause.
bool CopyBeside(const std::string& from, const std::string& to);

}  // namespace ws_instrument_data
