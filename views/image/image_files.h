// The files of an image document that need no window: the pyramid level files of a
// model's pictures and the import of an image coordinate file.
#pragma once

#include <string>

#include "orientation/camera/image.h"

class CModelData;

// The model's pyramid folder ("Pyramid/" in the model folder, created when missing) and
// the file of one pyramid level of an image file, "<folder>~<file title>.<level>.tmp";
// level 0 is the decoding cache of a compressed picture.
std::string GetPyramidFolder(const CModelData& model);
std::string GetPyramidFileName(const CModelData& model, const std::string& imageFile, int level);

// The number of pyramid levels of a picture: 1, plus one for each halving of half its
// shorter side while that stays at 15 pixels or more.
int PyramidLevelCount(int width, int height);

// Replaces the image points and fiducial marks of `target` by those of the image point
// file at `path` (its image name and size are not taken). False, `target` unchanged, when
// the file cannot be read.
bool ImportImageCoordinateFile(const std::string& path, CImage& target);
