// Photographs of an instrument's camera stored as model images: the photograph (JPEG,
// quality 100), its image point and exterior-orientation files and, for a new image, the
// angle file (".hv": the horizontal and the vertical instrument angle, one a line) in the
// model folder; the image listed under the model's camera equal to the photograph's,
// a same-named camera with other values giving the next free name.
#pragma once

#include <string>

class CCamera;
class CDib;
class CImage;
class CModelData;

// 1 with the two angles of the angle file, 0 when it does not open or holds no two numbers.
int ReadImageAngleFile(const std::string& path, double& h, double& v);
// False when the file cannot be written (10030 when it is refused).
bool WriteImageAngleFile(const std::string& path, double h, double v);

// A new image `name`: the new tile's index + 1, or 0 when the model has the name already or
// a file could not be written (what was written stays). The tile is tagged with `station`.
int AddInstrumentImage(CModelData& model, const CDib& photo, CImage& record, CCamera& camera,
                       const std::string& name, double h, double v, int station);
// Image `index` photographed again: index + 1, 0 for an index outside the images or a file
// that could not be written. Its angle file stays.
int ReplaceInstrumentImage(CModelData& model, const CDib& photo, CImage& record, CCamera& camera,
                           int index);
// The first free name counting up from "IMAGE001".
std::string NextInstrumentImageName(const CModelData& model);
