// Fixed string tables shared across SceneWeaver. Code refers to an entry by table and
// position, so the order of every table is part of its meaning.
#pragma once

#include <cstddef>

namespace constants {

// Element and attribute names of the project file, positions 1-36 at index 0-35.
extern const char* const kProjectElementNames[36];
// Field codes of instrument job records (tables A and B).
extern const char* const kJobRecordCodesA[139];
extern const char* const kJobRecordCodesB[57];
// TIN file tags by version 0-3 and TIN list tags by version 0-1.
extern const char* const kTinFileTags[4];
extern const char* const kTinListTags[2];
// Colour names by colour index 0-19.
extern const char* const kColorNames[20];
// Line types by a layer's line-type code 0-4.
extern const char* const kLineTypes[5];
// Project kinds by index 0-5.
extern const char* const kProjectKinds[6];

// Profile sections and keys.
extern const char* const kSectionSystem;
extern const char* const kSectionColors;
extern const char* const kSectionPrismTrack;
extern const char* const kSystemKeys[14];     // in the order of the settings table
extern const char* const kColorKeys[10];      // in member order
extern const char* const kFontSections[9];    // in member order
extern const char* const kFontKeys[15];       // Height ... FaceName, Color
extern const char* const kPrismTrackKeys[6];  // in the order they are stored

// Imaging-station field-scan files: extensions, and format tags by position
// (0 any other version, 1 version 1).
extern const char* const kFieldScanExtensions[7];
extern const char* const kFieldScanTags[2];
extern const char* const kFieldDataTags[2];

template <typename T, std::size_t N>
constexpr std::size_t Count(T (&)[N]) {
    return N;
}

}  // namespace constants
