// The texts the model's screen, layer and point commands and their dialogs show, by
// string-table number; CommandText gives the program's (translated) text or the English
// one listed beside the number.
#pragma once

#include <string>

namespace model_text {
inline constexpr unsigned kLayerIsControlPoints =
    10007;  // "Layer '%s' is used for control points. ..."
inline constexpr unsigned kSamePointInLayer = 10008;  // "There is same point in layer '%s'. ..."
inline constexpr unsigned kImageCannotBeOpened = 10041;
inline constexpr unsigned kFailedToOpenFile = 10043;
inline constexpr unsigned kSelectPairAndRetry = 10044;
inline constexpr unsigned kNoImageSelected = 10053;
inline constexpr unsigned kImageWillBeDeleted = 10038;
inline constexpr unsigned kReservedLayers = 10070;
inline constexpr unsigned kFileFailedToSave = 10098;
inline constexpr unsigned kPointExistsUpdate =
    10107;  // "Point '%s' already exists in layer '%s'. ..."
inline constexpr unsigned kNoStereoPair = 10138;
inline constexpr unsigned kSelectPolyline = 10153;      // "Please select a polyline and retry ..."
inline constexpr unsigned kNoPolyline = 10159;          // "There is no polyline."
inline constexpr unsigned kSelectTin = 10173;           // "Please select a TIN and retry ..."
inline constexpr unsigned kNoTinForProcessing = 10055;  // "There is no TIN for processing."
inline constexpr unsigned kSameLayer = 10148;
inline constexpr unsigned kSelectDataAndRetry = 10174;
inline constexpr unsigned kPointOverlapped = 10175;
inline constexpr unsigned kFailedToCreateStereo = 10188;
inline constexpr unsigned kNoPointSelected = 10296;
inline constexpr unsigned kMultiplePointsSelected = 10297;
inline constexpr unsigned kThereIsNoStereoPair = 10336;
inline constexpr unsigned kOpenManyImages = 10423;  // "... open %d images at a time?"
inline constexpr unsigned kStationDataReadOnly = 10457;
inline constexpr unsigned kUpdating = 17032;
inline constexpr unsigned kColumnIndex = 17196;
inline constexpr unsigned kColumnPointName = 17197;
inline constexpr unsigned kColumnLayerName = 17198;
inline constexpr unsigned kCategory3D = 17199;
inline constexpr unsigned kCreatingList = 17200;
inline constexpr unsigned kInputTitleEnh = 17294;
inline constexpr unsigned kInputTitleNeh = 17295;
inline constexpr unsigned kMathematical = 19008;
inline constexpr unsigned kSurveying = 19009;
inline constexpr unsigned kCreateFrameFailed = 61705;
// The coordinate transformations and the levelling.
inline constexpr unsigned kOrientationWillBeInitialised = 10334;
inline constexpr unsigned kOrthoWillBeInitialised = 10337;
inline constexpr unsigned kSelectThreeOrMore = 10338;
inline constexpr unsigned kSelectTwo = 10339;
inline constexpr unsigned kCannotComputeTransformation = 10340;
}  // namespace model_text

std::string CommandText(unsigned id);
