// The small text files of a model folder that list what the model holds: images with their
// cameras (.imagelist), stereo pairs (.pairlist), point clouds (.cloudlist), cameras
// (.cameralist, each camera also as its own .cmr file) and known distances (.length), plus
// the reader of name-number lines that the TIN list uses for its entries.
//
// The files are text in the system code page (CP932) with CR LF line ends; the functions
// take and give UTF-8. A list starts with its version tag line (the length and name-number
// lists have none); then one entry a line, nothing counts the entries. Names are stored
// unquoted, so a name holding a comma does not read back as one field. Readers never stop
// at a bad line: it is skipped (tagged lists) or read with empty and zero values.
//
// Every function returns false for an empty path and for a file that cannot be opened
// (message 10030 only when access was denied or the file is locked). Writers replace the
// file in one step: a failed write keeps the old file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workspace/length.h"

class CCamera;

// "IMAGELIST_1.00", then "camera,image" a line. False, without touching the file, when the
// lists differ in length.
bool WriteImageList(const std::string& path, const std::vector<std::string>& cameraNames,
                    const std::vector<std::string>& imageNames);
// Empties both lists; false when the first line, trimmed, is not the tag. Lines are
// trimmed, empty ones skipped; a line gives an entry only when its first two fields are
// both not empty (text after a second comma is ignored). The names come as stored; the
// caller resolves image paths against the model folder.
bool ReadImageList(const std::string& path, std::vector<std::string>& cameraNames,
                   std::vector<std::string>& imageNames);

// The same with the tag "STEREOPAIRLIST_1.00": the first and second image of each pair.
bool WriteStereoPairList(const std::string& path, const std::vector<std::string>& firstImages,
                         const std::vector<std::string>& secondImages);
bool ReadStereoPairList(const std::string& path, std::vector<std::string>& firstImages,
                        std::vector<std::string>& secondImages);

// "PTCLDLIST_1.00", then "cloud,layer,step,flag" a line. False, without touching the file,
// when a list is shorter than the cloud names.
bool WritePtCldList(const std::string& path, const std::vector<std::string>& cloudNames,
                    const std::vector<std::string>& layerNames, const std::vector<int>& steps,
                    const std::vector<int>& flags);
// Empties the lists; false unless the first line is exactly the tag (not trimmed). A line
// whose first or second field is empty is skipped; the step is the third field as an
// integer (0 when not a number); the flag is 1 only for a fourth field "1".
bool ReadPtCldListFile(const std::string& path, std::vector<std::string>& cloudNames,
                       std::vector<std::string>& layerNames, std::vector<int>& steps,
                       std::vector<int>& flags);

// "CAMERALIST_1.00", then, for each camera whose camera file "<name>.cmr" could be written
// beside the list, that file name. A camera whose name is no plain file name is left out
// like one whose file cannot be written.
bool WriteCameraList(const std::string& path, const std::vector<CCamera>& cameras);
// Empties the array; false when the first line, trimmed, is not the tag. Every further
// non-empty line (trimmed) names a camera file in the list's folder; an entry that is no
// plain file name, names no file or does not read as a camera is skipped.
bool ReadCameraList(const std::string& path, std::vector<CCamera>& cameras);

// "first,second,distance,accuracy" a line ("%.6lf"), no tag line.
bool WriteLengthList(const std::string& path, const std::vector<CLength>& lengths);
// Empties the array; every non-empty line (not trimmed for this test) gives a record of up
// to four trimmed fields (missing ones empty or 0).
bool ReadLengthList(const std::string& path, std::vector<CLength>& lengths);

// Empties both lists and reads from the byte offset on (nothing when the file is shorter):
// every trimmed, non-empty line gives its first field (also when empty) and its second as
// an integer.
bool ReadNameNumberList(const std::string& path, std::vector<std::string>& names,
                        std::vector<int>& numbers, uint64_t startOffset);
