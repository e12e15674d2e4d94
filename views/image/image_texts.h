// Texts that the image document, its view and its dialogs show: string-table numbers with
// the library's own default texts, which the program's tables and the language file replace.
#pragma once

#include "platform/base/strings.h"

namespace image_doc_text {

constexpr unsigned kMagnificationTooLarge = 10001;
constexpr unsigned kFailedToReadFile = 10028;
constexpr unsigned kFileNotFoundSpecify = 10042;
constexpr unsigned kFormatNotSupported = 10085;
constexpr unsigned kSamePointRename = 10208;
constexpr unsigned kPointExistsInImage = 10216;
constexpr unsigned kMeasurePositionFirst = 10283;
constexpr unsigned kFullZoom = 15020;
constexpr unsigned kZoomZoom = 15021;
constexpr unsigned kSpecifyPlace = 17001;
constexpr unsigned kImageFilesFilter = 17355;
constexpr unsigned kTiffFilesFilter = 17356;
constexpr unsigned kJpegFilesFilter = 17357;
constexpr unsigned kBmpFilesFilter = 17358;
constexpr unsigned kAllFilesFilter = 17359;
constexpr unsigned kCoordinateFilesFilter = 17362;
constexpr unsigned kUndoCoordinates = 18012;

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
};

inline std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

}  // namespace image_doc_text
