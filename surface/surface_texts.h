// Texts that the TIN, texture and point-colour commands show: string-table numbers with
// the library's English texts, which the program's tables and the language file replace.
#pragma once

#include <string>

namespace surface_text {

inline constexpr unsigned kLayerIsControlPoints = 10007;
inline constexpr unsigned kDeleteSelectedTriangles = 10014;
inline constexpr unsigned kTriangleNotDeleted = 10015;
inline constexpr unsigned kNoImageSelected = 10040;
inline constexpr unsigned kNoTinCreated = 10051;
inline constexpr unsigned kCreateTinFromShown = 10069;
inline constexpr unsigned kTinExistsInLayer = 10071;
inline constexpr unsigned kPointsInsufficient = 10089;
inline constexpr unsigned kDeleteAllTins = 10096;
inline constexpr unsigned kSelectTwoTins = 10143;
inline constexpr unsigned kTinsWillBeMerged = 10144;
inline constexpr unsigned kNoTriangleToDelete = 10169;
inline constexpr unsigned kSelectTinVertices = 10318;
inline constexpr unsigned kTinAlreadyExists = 10319;
inline constexpr unsigned kSelectTriangles = 10352;
inline constexpr unsigned kDeleteAllTextures = 10358;
inline constexpr unsigned kDrawCutLine = 10362;
inline constexpr unsigned kAnalyzingOverlap = 17044;
inline constexpr unsigned kMappingRgb = 17045;
inline constexpr unsigned kMappingRgbFrom = 17046;
// Shown as it stands, without the language file.
inline constexpr const char* kNoPointNoTinSelected = "No point and no TINs are selected.";

// The translated text of a number; the library's English text when no table has it.
std::string Load(unsigned id);
// Shows the text (OK), its "%s" places filled in order; the answer is true for OK/Yes.
void Show(unsigned id, const std::string& first = {}, const std::string& second = {});

}  // namespace surface_text
