// Messages of Lensfit's image measurement: numbers of the string table with the
// measurement's own English texts, so a message is never blank where no table is loaded.
#pragma once

#include <string>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace lensfit {

// Every constant in this list has its own row in kMeasureTexts, so a new message takes both a
// number here and a text there. Some of the quoted texts beside the numbers are shortened; the
// table holds the full wording.
inline constexpr unsigned kMsgSaveFailed = 2015;       // "[%s] Failed to save file."
inline constexpr unsigned kMsgNoImageData = 2016;      // "There is no image data."
inline constexpr unsigned kMsgNoMeasuredPoint = 2018;  // "There is no measured point."
// FindControlPoint shows this on each call without a project, so a loop over points would raise it
// once a point. The fitting functions therefore test the project before they start.
inline constexpr unsigned kMsgNoProject = 2026;        // "Cannot get project information."
inline constexpr unsigned kMsgReadFailed = 2037;       // "[%s] Failed to read file."
inline constexpr unsigned kMsgSwcReadFailed = 2039;    // "Failed to read image coordinate ..."
inline constexpr unsigned kMsgSwcWriteFailed = 2040;   // "Failed to write image coordinate ..."
inline constexpr unsigned kMsgSwcSameNumber = 2041;    // "... Same point number exists."
inline constexpr unsigned kMsgCannotOpenFile = 2042;   // "[%s] Cannot open file."
// The text asks a question, but the ShowMeasureMessage functions offer just an OK button and
// return nothing, so the answer has to come from a prompt of the caller's own.
inline constexpr unsigned kMsgCancelContinuousMode = 2050;
// AcceptProjection shows this whenever the valid share is too low; ProjectFromStandardMarks shows
// it only while continuousCounter is at least 1 and uses kMsgInsufficient otherwise.
inline constexpr unsigned kMsgContinuousInsufficient = 2053;
inline constexpr unsigned kMsgFullAutoInsufficient = 2056;
inline constexpr unsigned kMsgInsufficient = 2057;
// Three control points or fewer raise this before a fit is tried: a point gives two equations and
// the transform has eight coefficients, so four points are the least that settle it.
inline constexpr unsigned kMsgControlPointsInsufficient = 2068;
inline constexpr unsigned kMsgUnsupportedFormat = 2071;  // "This file format is not ..."
inline constexpr unsigned kMsgThumbnailFailed = 2084;
// ProjectFromStandardMarks counts only the points PointsToPlane keeps, those flagged valid whose
// number is a control point, so an image with more than four marks can still raise this.
inline constexpr unsigned kMsgFourPointsNeeded = 2102;
inline constexpr unsigned kMsgNoPointInformation = 2103;
inline constexpr unsigned kMsgInvalidPointNumber = 2104;
inline constexpr unsigned kMsgCannotInsertPoint = 2105;
inline constexpr unsigned kMsgAllOutside = 2106;
// Goes through ShowMeasureNumberMessage, which turns the "%d" place into "%s" before the filling,
// so number 12 ends the text with "[12]."
inline constexpr unsigned kMsgNoControlPoint = 2107;  // "Cannot get ground control point [%d]."
inline constexpr unsigned kMsgNoImageProcessing = 2108;
// The measurement view's own messages.
inline constexpr unsigned kMsgViewNoProject = 2109;
inline constexpr unsigned kMsgScaleTooSmall = 2110;
// Has two places for fractions. ShowMeasureNumberMessage looks for "%d" alone and would leave them
// as they are, so the limits need formatting by the caller.
inline constexpr unsigned kMsgScaleRange = 2113;  // "... [ %.2lf - %.2lf ]"
inline constexpr unsigned kMsgPointsExist = 2114;
inline constexpr unsigned kMsgCheckMarkNumber = 2115;
inline constexpr unsigned kMsgSameNumber = 2116;
inline constexpr unsigned kMsgNoCentre = 2117;
inline constexpr unsigned kMsgRemeasureNumber = 2118;
inline constexpr unsigned kMsgRemeasureNotFound = 2119;
inline constexpr unsigned kMsgRightClickRemeasure = 2120;
inline constexpr unsigned kMsgRightClickDelete = 2121;
inline constexpr unsigned kMsgNoCurrentImage = 2192;
inline constexpr unsigned kMsgDetectingTargets = 2161;
inline constexpr unsigned kMsgMatchingTargets = 2162;
inline constexpr unsigned kMsgDetectingCentre = 2163;
// CheckMarkTemplates shows this when no mark has a usable template and fullAuto is off; with
// fullAuto on it shows kMsgNoTemplateImage instead.
inline constexpr unsigned kMsgMeasureWithAutoAdjust = 2170;
inline constexpr unsigned kMsgRecognizing = 2173;
inline constexpr unsigned kMsgCannotRecognize = 2174;
inline constexpr unsigned kMsgTiffNotSupported = 2183;
inline constexpr unsigned kMsgWriteFailed = 2184;  // "Failed to write file. [%s]"
inline constexpr unsigned kMsgNoTemplateImage = 2196;
inline constexpr unsigned kMsgCameraFileIncorrect = 2096;  // "[%s] ..."
inline constexpr unsigned kMsgCreatingCalibratedImage = 2181;

// The rows follow the order of the constants, not of their numbers: 2192 stands before 2161, and
// 2096 comes near the end. A search that relies on sorted numbers would therefore miss entries.
inline constexpr platform::StringEntry kMeasureTexts[] = {
    {kMsgSaveFailed, "[%s] Failed to save file."},
    {kMsgNoImageData, "There is no image data."},
    {kMsgNoMeasuredPoint, "There is no measured point."},
    {kMsgNoProject, "Cannot get project information."},
    {kMsgReadFailed, "[%s] Failed to read file."},
    {kMsgSwcReadFailed, "Failed to read image coordinate file(.swc)."},
    {kMsgSwcWriteFailed, "Failed to write image coordinate file(.swc)."},
    {kMsgSwcSameNumber, "Failed to read image coordinate file(.swc).\nSame point number exists."},
    {kMsgCannotOpenFile, "[%s] Cannot open file."},
    {kMsgCancelContinuousMode, "Do you wish to cancel continuous measurement mode?"},
    {kMsgContinuousInsufficient,
     "Error: Valid points for computation are insufficient.\nPlease take pictures again.\n"
     "Continuous measurement mode is canceled."},
    {kMsgFullAutoInsufficient,
     "Error: Valid points for computation are insufficient.\nPlease take pictures again.\n"
     "Computation of camera parameters is canceled."},
    {kMsgInsufficient,
     "Error: Valid points for computation are insufficient.\nPlease take pictures again."},
    {kMsgControlPointsInsufficient,
     "Ground control points are insufficient.\n4 or more ground control points are necessary."},
    {kMsgUnsupportedFormat, "This file format is not supported. [%s]"},
    {kMsgThumbnailFailed, "Error: Cannot create thumbnail images."},
    {kMsgFourPointsNeeded, "4 or more points are necessary for each image."},
    {kMsgNoPointInformation, "Cannot get information of measured points."},
    {kMsgInvalidPointNumber, "Invalid point number."},
    {kMsgCannotInsertPoint, "Error: Cannot insert point data."},
    {kMsgAllOutside, "All ground control points are outside of image region."},
    {kMsgNoControlPoint, "Cannot get ground control point [%d]."},
    {kMsgNoImageProcessing, "Cannot perform image processing."},
    {kMsgViewNoProject,
     "Error: Cannot get project information. \nImage document (.aut) cannot be opened without "
     "project."},
    {kMsgScaleTooSmall, "Error: Image scale is too small.\nCannot draw image."},
    {kMsgScaleRange, "Please imput image scale. [ %.2lf - %.2lf ]"},
    {kMsgPointsExist,
     "Measured points already exist in this image.\nDo you wish to measure standard marks after "
     "deleting all points?"},
    {kMsgCheckMarkNumber, "Please check standard mark number. [ 1 - 4 ]"},
    {kMsgSameNumber, "Same point number exists."},
    {kMsgNoCentre, "Error: Could not detect center of targets.\nPlease retry measurement."},
    {kMsgRemeasureNumber, "Point number for remeasurement is incorrect."},
    {kMsgRemeasureNotFound,
     "Specified point could not be found.\nPlease input number of point to be remeasured."},
    {kMsgRightClickRemeasure, "Please right-click near a point to remeasure."},
    {kMsgRightClickDelete, "Please right-click near a point to delete."},
    {kMsgNoCurrentImage, "Invalid image file name. Cannot perform this processing."},
    {kMsgDetectingTargets, "Detecting targets"},
    {kMsgMatchingTargets, "Matching targets"},
    {kMsgDetectingCentre, "Detecting target center"},
    {kMsgMeasureWithAutoAdjust,
     "Please measure standard marks with auto adjust position mode to set template image."},
    {kMsgRecognizing, "Recognizing points"},
    {kMsgCannotRecognize, "Cannot recognize points.\nPlease measure standard marks manually."},
    {kMsgTiffNotSupported, "Saving TIFF file is not supported."},
    {kMsgWriteFailed, "Failed to write file. [%s]"},
    {kMsgNoTemplateImage, "Cannot get template image.\nPlease measure standard marks."},
    {kMsgCameraFileIncorrect,
     "[%s] Failed to read file.\nInformation of camera file is incorrect."},
    {kMsgCreatingCalibratedImage, "Creating calibrated image data"},
};

// Returns the text with its "%s" or "%d" places still in it. Code that shows a text by other
// means, such as the progress title in RecognizeSheet, takes it from here.
std::string MeasureText(unsigned id);
// Fills nothing in, so an id whose text has a place belongs to one of the two functions below. A
// string as second argument selects the filling overload, an icon this one.
void ShowMeasureMessage(unsigned id, platform::PromptIcon icon = platform::PromptIcon::None);
// The text with its "%s" place filled.
void ShowMeasureMessage(unsigned id, const std::string& argument,
                        platform::PromptIcon icon = platform::PromptIcon::None);
// The text with its "%d" place filled by the number.
void ShowMeasureNumberMessage(unsigned id, int number);

}  // namespace lensfit
