// Texts that the image document, its view and its dialogs show: string-table numbers with
// the library's own default texts, which the program's tables and the language file replace.
#pragma once

#include "platform/base/strings.h"

namespace image_doc_text {

// These numbers are the keys that join a constant to its default in kTexts and to the text that a
// string table or language file stores under the same number. Changing a value cuts that link, and
// a new constant needs its own entry in kTexts to have a default.
constexpr unsigned kMagnificationTooLarge = 10001;
constexpr unsigned kFailedToReadFile = 10028;
constexpr unsigned kFileNotFoundSpecify = 10042;
constexpr unsigned kFormatNotSupported = 10085;
constexpr unsigned kSamePointRename = 10208;
constexpr unsigned kPointExistsInImage = 10216;
constexpr unsigned kMeasurePositionFirst = 10283;
// The two zoom read-outs are filled by FillZoom in the view, which looks for the literal
// characters %g, so a translation has to keep exactly that spelling for the number to appear.
constexpr unsigned kFullZoom = 15020;
constexpr unsigned kZoomZoom = 15021;
constexpr unsigned kSpecifyPlace = 17001;
// A filter text is a label and a pattern, each closed by a bar. Because the last bar is part of
// the text, entries can be placed one after another to form a longer filter list.
constexpr unsigned kImageFilesFilter = 17355;
constexpr unsigned kTiffFilesFilter = 17356;
constexpr unsigned kJpegFilesFilter = 17357;
constexpr unsigned kBmpFilesFilter = 17358;
constexpr unsigned kAllFilesFilter = 17359;
constexpr unsigned kCoordinateFilesFilter = 17362;
// In the menu texts for undo and redo the ampersand marks the access key, and the tab separates
// the caption from the shortcut shown at the right.
constexpr unsigned kUndoCoordinates = 18012;
// Measuring, the view's commands and the frame.
constexpr unsigned kPointNameMissing = 10123;
constexpr unsigned kCannotDetectCentre = 10212;
constexpr unsigned kMeasureEnlarged = 10219;
constexpr unsigned kRightClickRemeasure = 10220;
constexpr unsigned kRightClickRename = 10221;
constexpr unsigned kNoPointSelected = 10223;
constexpr unsigned kSelectedWillBeDeleted = 10224;
constexpr unsigned kCannotDetectCorner = 10324;
constexpr unsigned kControlPointMatchingError = 10345;
constexpr unsigned kAddNewControlPoint = 10402;
constexpr unsigned kImageFrameTitle = 16001;
constexpr unsigned kFileNameLine = 17057;
constexpr unsigned kFileSizeLine = 17058;
constexpr unsigned kCreationTimeLine = 17059;
// One text covers two lines and takes two integers, the width first and the height second.
constexpr unsigned kWidthHeightLines = 17060;
constexpr unsigned kPixelsLine = 17061;
constexpr unsigned kMemorySizeLine = 17062;
constexpr unsigned kColorModeLine = 17063;
constexpr unsigned kGrayScale = 17023;
constexpr unsigned k256Colors = 17024;
constexpr unsigned kFullColor = 17025;
constexpr unsigned kMonochrome = 17026;
constexpr unsigned kFiducialMarksCategory = 17069;
constexpr unsigned kTiePointCategory = 17070;
constexpr unsigned kRedoCoordinates = 18019;

// The %s, %d and %g places follow printf rules. A replacement text must keep the same places in
// the same order, because values are matched to them by position and type. Being inline constexpr,
// the table is a single object shared by the sources that include this header.
inline constexpr platform::StringEntry kTexts[] = {
    {kMagnificationTooLarge, "Magnification is too large."},
    {kFailedToReadFile, "'%s'\nFailed to read file."},
    {kFileNotFoundSpecify, "'%s'\nFile not found. Please specify place of the file."},
    {kFormatNotSupported, "'%s'\nThis file format is not supported."},
    {kSamePointRename, "There is same point.  Please rename point."},
    {kPointExistsInImage, "Point '%s' already exists in image '%s'."},
    {kMeasurePositionFirst, "Please measure the position on image with mouse."},
    {kFullZoom, "FULL:%g"},
    {kZoomZoom, "ZOOM:%g"},
    {kSpecifyPlace, "Specify Place - [ %s ]"},
    {kImageFilesFilter, "Image Files(*.tif;*.jpg;*.bmp)|*.tif;*.jpg;*.bmp|"},
    {kTiffFilesFilter, "TIFF Files(*.tif)|*.tif|"},
    {kJpegFilesFilter, "JPEG Files(*.jpg)|*.jpg|"},
    {kBmpFilesFilter, "BMP Files(*.bmp)|*.bmp|"},
    {kAllFilesFilter, "All Files(*.*)|*.*|"},
    {kCoordinateFilesFilter, "Image Coordinate Files(*.swc)|*.swc|"},
    {kUndoCoordinates, "Undo last change of coordinates(&U)\tCtrl+Z"},
    {kPointNameMissing, "Point name is not inputted."},
    {kCannotDetectCentre, "Cannot detect center."},
    {kMeasureEnlarged,
     "Please measure tie points or fiducial marks on the screen enlarged to 1 or more times."},
    {kRightClickRemeasure, "Please right-click near the point and execute 'Remeasure'."},
    {kRightClickRename, "Please right-click near point to rename, execute 'Rename'."},
    {kNoPointSelected, "No point is selected."},
    {kSelectedWillBeDeleted, "Selected points will be deleted."},
    {kCannotDetectCorner, "Cannot detect corner."},
    {kControlPointMatchingError, "Control Point Matching Error."},
    {kAddNewControlPoint, "Do you wish to add a new control point '%s' ?"},
    {kImageFrameTitle, "Image ( %s )"},
    {kFileNameLine, "File Name     \t:%s\n"},
    {kFileSizeLine, "File Size     \t:%d [bytes]\n"},
    {kCreationTimeLine, "Creation Time \t:%s\n"},
    {kWidthHeightLines, "Width         \t:%d [pixels]\nHeight        \t:%d [pixels]\n"},
    {kPixelsLine, "Pixels        \t:%d [pixels]\n"},
    {kMemorySizeLine, "Memory Size   \t:%d [bytes]\n"},
    {kColorModeLine, "Color Mode    \t:%s\n"},
    {kGrayScale, "Gray Scale ( 8bits/pixel )"},
    {k256Colors, "256 Colors ( 8bits/pixel )"},
    {kFullColor, "Full Color ( 24bits/pixel )"},
    {kMonochrome, "Monochrome ( 1bit/pixel )"},
    {kFiducialMarksCategory, "Fiducial Marks"},
    {kTiePointCategory, "Tie Point"},
    {kRedoCoordinates, "Redo last change of coordinates(&R)\tCtrl+Y"},
};

// Returns the text with its places still unfilled, so the caller has to insert names and numbers
// itself. The whole table goes along with the number, which gives the lookup a default for each
// constant above.
inline std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

}  // namespace image_doc_text
