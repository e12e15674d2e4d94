// The file name a file dialog shows after the user picks another file type: the typed name
// keeps its title and takes the type's extension.
#pragma once

#include <string>

// `typed` reduced to its name without folder and extension, a dot and the extension of the
// type's display text ("TIFF Files(*.tif)" gives "tif"; for several patterns the last
// one's). None (nothing changes) when the reduced name is empty or the text names no
// extension.
bool FileNameForType(const std::string& typed, const std::string& typeText, std::string& out);
