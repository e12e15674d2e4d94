// One part of a file path, as nearly every file name of the calibration program is built.
#pragma once

#include <string>

namespace lensfit {

// The parts SplitPath returns; any other number gives an empty text.
enum PathPart {
    kPathNameExt = 0,      // "img01.jpg"
    kPathName = 1,         // "img01"
    kPathExt = 2,          // "jpg", without its dot; empty without one
    kPathFolder = 3,       // "C:\Calib\Project1\": drive and folder with the separator
    kPathDrive = 4,        // "C", without the colon; empty without a drive
    kPathDriveFolder = 5,  // as kPathFolder
};

// Both '/' and '\' separate folders and a leading "X:" is the drive, because stored paths
// may come from Windows. The extension starts at the last dot of the file name.
std::string SplitPath(const std::string& path, int part);

}  // namespace lensfit
