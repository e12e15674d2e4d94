/*
 * Adds, deletes, rearranges and pairs the images of a model, asking and reporting through prompts.
 * An image is held in two places tied by its title: a string in its camera's list and a tile in
 * m_imageList whose label gives that title through ImageFileTitle. RegisterImages settles the
 * camera, brings in the image and its side files, makes a thumbnail and hands over to
 * AddImageFile, which appends to both places. Stereo pairs are parallel lists of left and right
 * names, and their tiles in m_stereoImageList are matched by index.
 */
#include "model/orientation/image_commands.h"

#include <algorithm>
#include <vector>

#include "core/geometry/point_name.h"
#include "image/raster/dib.h"
#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/prompt.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace img_text = image_command_text;

namespace {

std::string LoadImageCommandText(unsigned id) {
    return platform::LoadString(id, img_text::kTexts);
}

// Removes the tiles whose indexes `remove` says, keeping the other tiles' selection.
void RemoveTilesWhere(CDibList& list, const std::function<bool(int)>& remove) {
    // RemoveSelected works on the selection, so the user's own is saved in its order, replaced by
    // the tiles to remove, and rebuilt at the end.
    std::vector<int> kept;
    for (int i : list.GetSelectionOrder())
        kept.push_back(i);
    list.ClearSelection();
    // Maps each old index to the one after the removal, -1 for a removed tile. With four tiles,
    // tile 1 removed and 3, 1, 0 selected, the map is 0, -1, 1, 2 and the selection comes back as
    // 2, 0.
    std::vector<int> newIndex(static_cast<size_t>(list.GetCount()), -1);
    int next = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (remove(i))
            list.Select(i, 1);
        else
            newIndex[static_cast<size_t>(i)] = next++;
    }
    list.RemoveSelected();
    for (int i : kept)
        if (i >= 0 && i < static_cast<int>(newIndex.size()) &&
            newIndex[static_cast<size_t>(i)] >= 0)
            list.Select(newIndex[static_cast<size_t>(i)], 1);
}

void RemovePairsOfTitle(CModelData& model, const std::string& title) {
    // Marked once and used for both tiles and names, so they lose the same indexes. A right list
    // shorter than the left one is allowed for: a pair without a right name is judged by its left
    // name alone.
    std::vector<bool> gone(model.m_pairLeftNames.size(), false);
    for (size_t i = 0; i < gone.size(); ++i)
        gone[i] = model.m_pairLeftNames[i] == title ||
                  (i < model.m_pairRightNames.size() && model.m_pairRightNames[i] == title);
    RemoveTilesWhere(model.m_stereoImageList, [&](int i) {
        return i < static_cast<int>(gone.size()) && gone[static_cast<size_t>(i)];
    });
    // Runs from the back so that an erase does not shift the indexes still to be visited.
    for (size_t i = gone.size(); i-- > 0;) {
        if (!gone[i])
            continue;
        model.m_pairLeftNames.erase(model.m_pairLeftNames.begin() + static_cast<long>(i));
        if (i < model.m_pairRightNames.size())
            model.m_pairRightNames.erase(model.m_pairRightNames.begin() + static_cast<long>(i));
    }
}

}  // namespace

// Backslashes are turned first so that either style of path splits at the same places:
// D:\shots\A01.jpg and D:/shots/A01.jpg both give A01.
std::string ImageFileTitle(const std::string& file) {
    std::string f = file;
    f = platform::ForwardSlashes(f);
    return SplitPath(f, 1);
}

// A camera's strings are the titles of its images. The search spans all cameras because a title
// also names the image's .swc file in the model folder, which two images cannot share.
int FindImage(const CModelData& model, const std::string& title, int& camera, int& position) {
    for (size_t c = 0; c < model.m_cameras.size(); ++c) {
        const std::vector<std::string>& titles = model.m_cameras[c].strings;
        for (size_t k = 0; k < titles.size(); ++k) {
            if (platform::EqualsNoCase(titles[k], title)) {
                camera = static_cast<int>(c);
                position = static_cast<int>(k);
                return 1;
            }
        }
    }
    camera = -1;
    position = -1;
    return 0;
}

std::string CopyTitleInFolder(const std::string& folder, const std::string& title,
                              const std::string& extension,
                              const std::function<bool(const std::string&)>& exists) {
    // The -0 name is only a seed for IncrementName and is not itself tried: when A01.jpg exists, t
    // becomes A01-0 and is stepped at once to A01-1, which the loop then tests.
    std::string t = title;
    bool first = true;
    while (exists(folder + t + "." + extension)) {
        if (first) {
            t = title + "-0";
            first = false;
        }
        const std::string next = IncrementName(t);
        if (next == t)
            break;  // the series is exhausted: the last name is overwritten
        t = next;
    }
    return t;
}

int AddImageFile(CModelData& model, int camera, const CDib& thumbnail, const std::string& file,
                 bool tag, int station) {
    if (model.m_cameras.empty()) {
        platform::ShowMessage(LoadImageCommandText(img_text::kNoCamera));
        return -1;
    }
    if (camera < 0 || camera >= static_cast<int>(model.m_cameras.size())) {
        platform::ShowMessage(LoadImageCommandText(img_text::kBadCamera));
        return -1;
    }
    const std::string title = ImageFileTitle(file);
    int c = -1, k = -1;
    if (FindImage(model, title, c, k)) {
        platform::ShowMessage(
            platform::FillMessage(LoadImageCommandText(img_text::kImageExists), title));
        return -2;
    }
    const std::string swc = model.m_modelFolder + title + ".swc";
    // An existing coordinate file is read before it is rewritten, so that its points are carried
    // over and only the file name is replaced. RegisterImages and AddInstrumentImage rely on this:
    // they put the .swc in place before calling.
    CImage record;
    if (platform::PathExists(swc))
        record.ReadPointFile(swc);
    record.fileName = file;
    // Without its coordinate file the image would be listed but lost at the next open; the
    // writer has named the file and the cause.
    if (!record.WritePointFile(swc))
        return -3;
    // Title and tile are appended together, since DeleteCameraImages finds the tile by comparing
    // the title with that of its label.
    model.m_cameras[static_cast<size_t>(camera)].strings.push_back(title);
    const int tile = model.m_imageList.AddTile(thumbnail, file, tag ? station : 0);
    model.SetModifiedFlag(true);
    return tile;
}

bool DeleteCameraImages(CModelData& model, int camera) {
    if (camera < 0 || camera >= static_cast<int>(model.m_cameras.size()))
        return false;
    const std::vector<std::string> titles = model.m_cameras[static_cast<size_t>(camera)].strings;
    CDibList& list = model.m_imageList;
    RemoveTilesWhere(list, [&](int i) {
        const std::string t = ImageFileTitle(list.GetLabel(i));
        return std::find(titles.begin(), titles.end(), t) != titles.end();
    });
    list.ClearSelection();
    for (const std::string& t : titles)
        RemovePairsOfTitle(model, t);
    // Erasing moves the later cameras down by one, so a camera index obtained earlier, as from
    // FindImage, may no longer fit.
    model.m_cameras.erase(model.m_cameras.begin() + camera);
    model.SetModifiedFlag(true);
    return true;
}

bool RearrangeImages(CModelData& model) {
    CDibList& list = model.m_imageList;
    const int count = list.GetCount();
    std::vector<int> order;
    // Keeps order a permutation of all tiles by skipping a selection index that is out of range or
    // repeated. With four tiles and 2, 0 selected, order becomes 2, 0, 1, 3.
    std::vector<char> taken(static_cast<size_t>(count), 0);
    for (int i : list.GetSelectionOrder())
        if (i >= 0 && i < count && !taken[static_cast<size_t>(i)]) {
            order.push_back(i);
            taken[static_cast<size_t>(i)] = 1;
        }
    if (order.empty())
        return false;
    for (int i = 0; i < count; ++i)
        if (!taken[static_cast<size_t>(i)])
            order.push_back(i);
    if (!list.Reorder(order))
        return false;
    list.ClearSelection();
    model.SetModifiedFlag(true);
    return true;
}

int AddStereoPair(CModelData& model, const std::string& left, const std::string& right) {
    // Only indexes that have both names are searched. Left and right count, so A - B and B - A are
    // different pairs.
    const size_t n = std::min(model.m_pairLeftNames.size(), model.m_pairRightNames.size());
    for (size_t i = 0; i < n; ++i) {
        if (platform::EqualsNoCase(model.m_pairLeftNames[i], left) &&
            platform::EqualsNoCase(model.m_pairRightNames[i], right)) {
            platform::ShowMessage(
                platform::FillMessage(LoadImageCommandText(img_text::kPairExists), {left, right}));
            return -1;
        }
    }
    model.m_pairLeftNames.push_back(left);
    model.m_pairRightNames.push_back(right);
    model.SetModifiedFlag(true);
    return static_cast<int>(model.m_pairLeftNames.size()) - 1;
}

int AddStereoPairsFromSelection(CModelData& model) {
    const std::vector<int> order = model.m_imageList.GetSelectionOrder();
    int added = 0;
    if (order.size() < 2) {
        model.m_imageList.ClearSelection();
        platform::ShowMessage(LoadImageCommandText(img_text::kSelectLeftToRight));
        return 0;
    }
    // A pair that already exists is reported by AddStereoPair and not counted, and the remaining
    // neighbours are still tried.
    for (size_t k = 0; k + 1 < order.size(); ++k)
        if (AddStereoPair(model, ImageFileTitle(model.m_imageList.GetLabel(order[k])),
                          ImageFileTitle(model.m_imageList.GetLabel(order[k + 1]))) >= 0)
            ++added;
    model.m_imageList.ClearSelection();
    return added;
}

bool MakeStereoThumbnail(const CDibEx* left, const CDibEx* right, int w, int h, CDib& out) {
    // The size is checked before w and h are cast to unsigned for the buffer. Two black columns
    // part the halves: for w = 100 the result is 202 wide, with the left tile at x 0 to 99 and the
    // right one at 102 to 201.
    if (w <= 0 || h <= 0 || !out.CreateImage(2 * w + 2, h, 24, 0, false, 0))
        return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    const DibRect source{0, 0, w, h};
    if (!left)
        return true;
    if (left->GetRect(buffer.data(), source, kChannelBgr))
        out.SetRect(buffer.data(), DibRect{0, 0, w, h}, kChannelBgr);
    if (right && right->GetRect(buffer.data(), source, kChannelBgr))
        out.SetRect(buffer.data(), DibRect{w + 2, 0, 2 * w + 2, h}, kChannelBgr);
    return true;
}

// ---------------------------------------------------------------- Add Images

bool MakeImageThumbnail(const std::string& path, int sizeSetting, CDib& out) {
    int w = 0, h = 0;
    CModelData::GetThumbnailSize(sizeSetting, w, h);
    // Made before the file is read, so an unreadable file still leaves a black tile and returns
    // true. False means that a tile could not be created or resampled, and it stops
    // RegisterImages.
    if (!out.CreateImage(w, h, 8, 256, true, 0))
        return false;
    CDib source;
    bool read = false;
    switch (GetImageFileType(path)) {
        case 0:
            read = source.OpenMappedBmp(path);
            break;
        case 1:
            read = source.LoadJpegScaled(path, w, h);
            break;
        case 2: {
            platform::File file;
            read =
                file.Open(path, platform::open_flags::kRead) && source.ReadTiffToMemory(file, w, h);
            break;
        }
        default:
            break;
    }
    // A file that cannot be read, or of another pixel format, keeps the black tile.
    if (!read || !(source.IsGray256() || source.GetBitCount() == 24))
        return true;
    CDib resampled;
    if (!resampled.ResampleToSize(&source, w, h))
        return false;
    out = resampled;
    return true;
}

namespace {

// Copies `from` over `to` unless `to` is already another file the user keeps (asked with
// `question` filled with the title).
void CopySideFile(const std::string& from, const std::string& to, unsigned question,
                  const std::string& title) {
    if (!platform::IsFile(from))
        return;
    if (platform::IsFile(to) && !platform::EqualsNoCase(from, to) &&
        platform::ShowMessage(platform::FillMessage(LoadImageCommandText(question), title), {},
                              platform::PromptButtons::YesNo) != platform::PromptAnswer::Yes)
        return;
    // A failed copy keeps the older side file, and is told with the file and the cause.
    platform::FileException error(platform::FileException::Cause::None, {});
    if (!platform::CopyFile(from, to, false, &error))
        platform::ReportError(error);
}

}  // namespace

int RegisterImages(CModelData& model, const ImageRegistration& reg, int sizeSetting) {
    if (reg.images.empty() || reg.selection.empty())
        return 0;
    const std::string modelFolder = model.m_modelFolder;
    int camera = -1;
    for (size_t c = 0; c < model.m_cameras.size(); ++c)
        if (model.m_cameras[c].name == reg.cameraName)
            camera = static_cast<int>(c);
    if (camera < 0) {
        CCamera cam;
        // Either way a .cmr file goes to the model folder and the camera is added, so a camera
        // file that cannot be read does not stop the images.
        if (cam.Read((reg.cameraFolder.empty() ? reg.folder : reg.cameraFolder) + reg.cameraName +
                     ".cmr"))
            cam.Write(modelFolder + reg.cameraName + ".cmr");
        else
            cam.Write(modelFolder + "UNKNOWN.cmr");
        model.m_cameras.push_back(cam);
        camera = static_cast<int>(model.m_cameras.size()) - 1;
        model.SetModifiedFlag(true);
    }
    // Taken from the first listed image but used for the side files of all of them, so reg.images
    // must come from one folder.
    const std::string sourceFolder = SplitPath(reg.images.front(), 5);
    bool copying = false;
    if (!platform::EqualsNoCase(sourceFolder, modelFolder))
        copying =
            platform::ShowMessage(LoadImageCommandText(img_text::kCopyImages), {},
                                  platform::PromptButtons::YesNo) == platform::PromptAnswer::Yes;
    for (int index : reg.selection) {
        if (index < 0 || index >= static_cast<int>(reg.images.size()))
            continue;
        const std::string& p = reg.images[static_cast<size_t>(index)];
        const std::string w = SplitPath(p, 1);
        const std::string e = SplitPath(p, 2);
        std::string t = w;
        std::string f = p;
        if (copying) {
            t = CopyTitleInFolder(modelFolder, w, e, [](const std::string& path) {
                return platform::PathExists(path);
            });
            const std::string target = modelFolder + t + "." + e;
            // An image that could not be copied is told and not listed.
            platform::FileException error(platform::FileException::Cause::None, {});
            if (!platform::CopyFile(p, target, false, &error)) {
                platform::ReportError(error);
                continue;
            }
            f = target;
        }
        int c = -1, k = -1;
        // Tested before the side files are copied, so that the .swc and .ext of an image already
        // listed are left alone.
        if (FindImage(model, t, c, k)) {
            platform::ShowMessage(
                platform::FillMessage(LoadImageCommandText(img_text::kImageExists), t));
            continue;
        }
        // Must come before AddImageFile, which reads the .swc from the model folder. The side
        // files are brought over even when the image stays where it is, and they take its new
        // title: A01.swc becomes A01-1.swc when the image was copied as A01-1.
        CopySideFile(sourceFolder + w + ".swc", modelFolder + t + ".swc",
                     img_text::kUpdateCoordinates, t);
        CopySideFile(sourceFolder + w + ".ext", modelFolder + t + ".ext",
                     img_text::kUpdateOrientation, t);
        if (platform::EqualsNoCase(SplitPath(f, 5), modelFolder))
            f = SplitPath(f, 0);
        CDib thumbnail;
        if (!MakeImageThumbnail(p, sizeSetting, thumbnail))
            return -1;
        const int tile = AddImageFile(model, camera, thumbnail, f, false, 0);
        // Results of -2 and -3 concern this image alone and were already reported, so the loop
        // goes on to the next one.
        if (tile == -1)
            return -1;
    }
    return 1;
}
