// The model's images, cameras and stereo pairs without windows: finding an image or a
// camera, registering one image file under a camera, the title a copied image takes in the
// model folder, deleting a camera with its images' tiles and pairs, adding stereo pairs
// from the selected images and the combined thumbnail of a pair.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/strings.h"

class CDib;
class CDibEx;
class CModelData;

namespace image_command_text {
inline constexpr unsigned kPairExists = 10034;   // "Pair '%s - %s' already exists."
inline constexpr unsigned kNoCamera = 10035;     // "There is no camera."
inline constexpr unsigned kBadCamera = 10036;    // "Selection of camera is incorrect."
inline constexpr unsigned kImageExists = 10037;  // "Image '%s' already exists."
inline constexpr unsigned kSelectLeftToRight = 10176;
inline constexpr unsigned kCopyImages = 10084;  // "Do you wish to copy image files ..."
inline constexpr unsigned kUpdateCoordinates = 10086;
inline constexpr unsigned kUpdateOrientation = 10332;
inline constexpr unsigned kSelectCamera = 10077;  // "Please select a camera on the tree-view..."
inline constexpr unsigned kNoCameraName = 10078;  // "Please input a camera name."
inline constexpr unsigned kCameraExists = 10079;  // "Camera '%s' already exists..."
inline constexpr unsigned kFailedToSave = 10080;  // "'%s'\nFailed to save file."
inline constexpr unsigned kCameraWillBeDeleted = 10081;
inline constexpr unsigned kCameraAndImagesWillBeDeleted = 10082;
inline constexpr platform::StringEntry kTexts[] = {
    {kPairExists, "Pair '%s - %s' already exists."},
    {kNoCamera, "There is no camera."},
    {kBadCamera, "Selection of camera is incorrect."},
    {kImageExists, "Image '%s' already exists."},
    {kSelectLeftToRight, "Please select image in order of left to right, and retry this command."},
    {kCopyImages, "Do you wish to copy image files into model folder?"},
    {kUpdateCoordinates, "Image '%s'\nDo you wish to update image coordinates?"},
    {kUpdateOrientation, "Do you wish to update orientation information of image '%s'?"},
    {kSelectCamera, "Please select a camera on the tree-view and retry this command."},
    {kNoCameraName, "Please input a camera name."},
    {kCameraExists, "Camera '%s' already exists.\nPlease rename camera."},
    {kFailedToSave, "'%s'\nFailed to save file."},
    {kCameraWillBeDeleted, "Camera '%s' will be deleted."},
    {kCameraAndImagesWillBeDeleted,
     "Camera '%s' and all images corresponding this camera will be deleted."},
};
}  // namespace image_command_text

// The title of an image file: its name without folder and extension.
std::string ImageFileTitle(const std::string& file);
// 1 and the camera and the title's position in its list for the first camera holding the
// title (compared ignoring case); 0 and -1, -1 when none.
int FindImage(const CModelData& model, const std::string& title, int& camera, int& position);
// The title a copy of `title` + "." + `extension` takes in `folder` (ending in '/'): the
// title itself when no such file exists there, else title-1, title-2, ... the first whose
// file does not exist (`exists` tells).
std::string CopyTitleInFolder(const std::string& folder, const std::string& title,
                              const std::string& extension,
                              const std::function<bool(const std::string&)>& exists);
// Registers the image file under the camera: its title appended to the camera, its
// coordinate file (model folder + title + ".swc") read when present and written with the
// file, and the thumbnail appended to the image list (mark = `station` when tagging). The
// new tile; -1 after 10035 or 10036 for no or a bad camera; -2 after 10037 for a title
// that exists (ignoring case); -3 when the coordinate file cannot be written (its writer
// names the file and the cause), nothing added.
int AddImageFile(CModelData& model, int camera, const CDib& thumbnail, const std::string& file,
                 bool tag, int station);
// Removes the camera, the tiles of its images (titles compared exactly) and the stereo pairs
// and pair tiles that use them; the selection of the image list is cleared. No file is
// deleted. False for an index outside the cameras.
bool DeleteCameraImages(CModelData& model, int camera);
// Rearrange: the selected tiles first in selection order, then the others in list order;
// nothing is selected afterwards. The tiles keep their station marks. False when there
// is nothing to move.
bool RearrangeImages(CModelData& model);
// Appends the pair; -1 after 10034 when the pair exists (both titles ignoring case).
int AddStereoPair(CModelData& model, const std::string& left, const std::string& right);
// Pairs of the selected tiles in selection order: s0-s1, s1-s2, ...; with fewer than two
// selected, 10176 and nothing added. The selection is cleared. The number of pairs added.
int AddStereoPairsFromSelection(CModelData& model);
// The combined thumbnail of a pair: 24 bits, (2w + 2) x h, black; the left tile's (0, 0,
// w, h) at x 0, the right one's at x w + 2 (the right one only when the left exists).
bool MakeStereoThumbnail(const CDibEx* left, const CDibEx* right, int w, int h, CDib& out);

// What the image registration dialog gave Add Images: the camera name, the listed folder
// (ending in '/'), the listed images (full paths) and the order they were selected in.
struct ImageRegistration {
    std::string cameraName;
    std::string folder;
    // Where the camera file of a new camera is read; empty: the images' folder.
    std::string cameraFolder;
    std::vector<std::string> images;
    std::vector<int> selection;
};
// The thumbnail of an image file for the thumbnail-size setting: 8-bit grey, black where
// the file cannot be read or is neither 8-bit grey nor 24-bit.
bool MakeImageThumbnail(const std::string& path, int sizeSetting, CDib& out);
// Add Images after the dialog: the camera of that name (a new one from the folder's camera
// file, else "UNKNOWN"), the question whether to copy the images into the model folder,
// and each selected image in selection order copied under a free title with its
// coordinate and orientation files and registered. 1 when the list was worked through
// (the caller resets the orientation results and refreshes), 0 for nothing selected, -1
// when it stopped part way (what was registered before stays).
int RegisterImages(CModelData& model, const ImageRegistration& registration, int sizeSetting);
