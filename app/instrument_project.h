// A project from an imaging total station's job folder: the names of the job models and
// the station models, the angle files (".hv") written beside the images, the camera each
// image takes by lens and face, the images a station model receives, and the station's
// data list ("KestraData.txt"). The project document builds its models from these.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "exchange/job/job_data_set.h"
#include "image/raster/dib.h"
#include "instrument/geometry/instrument_camera.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/image.h"

namespace instrument_project {

// Degrees per radian, as the instrument's files are written with.
constexpr double kDegreesPerRadian = 57.29577951308232;

// The model of a job without a name is "DefaultJob".
std::string JobModelName(const std::string& jobName);
// A station's model name: "DefaultStation" for an empty one; while a folder of the name
// exists in the project folder, "<name>_0", "<name>_1", ... of the name as read.
std::string StationModelName(const std::string& projectFolder, const std::string& stationName);

// The angle file: the horizontal angle less the station's reference and the vertical
// angle, in degrees with four decimals, the second without a line end. False when the
// file cannot be written.
bool WriteAngleFile(const std::string& path, double horizontal, double reference, double vertical);
// Writes the angle file of every image of every station of the job data into the folder
// (ending in a separator); the number written.
int WriteAngleFiles(const CJobDataSet& data, const std::string& folder);

// The camera an image takes: 0 tele, 1 wide, 2 the tele copy "CameraInfoTR", 3 the wide
// copy "CameraInfoWR" (the second face: a vertical angle from 180 to 360 degrees); -1 for
// a lens kind other than 0 and 1.
int CameraSlot(int lensKind, double verticalAngle);

// The image records of a station of a job, in the order the image list holds them; a
// record whose image name holds a folder is left out.
std::vector<KESTRADATA_IMAGELIST> StationRecords(const CJobDataSet& data, const CSWJob& job,
                                                 const CSWSta& station);

struct StationImage {
    KESTRADATA_IMAGELIST record;
    CDib thumbnail;
    int width = 0, height = 0;  // of the photograph
    int cameraSlot = -1;
};
// The images a station model receives: records with a name whose file is in the folder,
// not yet held (`held`, file titles, grows with each one taken), whose JPEG reads and
// whose lens kind has a camera. A JPEG that does not read is reported (10028) and
// skipped, a thumbnail that cannot be made likewise (10031).
std::vector<StationImage> CollectStationImages(const std::vector<KESTRADATA_IMAGELIST>& records,
                                               const std::string& folder,
                                               std::vector<std::string>& held, int thumbnailWidth,
                                               int thumbnailHeight);

// The four cameras an image may take, by slot (CameraSlot): the tele and wide cameras with
// their principal points at the orientation file's two pixel positions, and their copies
// "CameraInfoTR" and "CameraInfoWR" with the point mirrored within a 1280 x 1024 image.
std::array<CCamera, 4> MakeStationCameras(const CInstrumentCamera& orientation, CCamera tele,
                                          CCamera wide);

// The image record of a station's photograph: its camera, and the projection centre and
// rotation of the built-in camera turned to the image's angles (the horizontal one less the
// station's reference direction) above the station point at the instrument height.
CImage StationImageRecord(const CSWSta& station, const KESTRADATA_IMAGELIST& record,
                          const CInstrumentCamera& orientation, const CCamera& camera);

// Reads the job's files (the coordinate file, the image list and both observation files of
// `jobName` in `folder`, which ends with '/') and writes the angle file beside each image;
// false when the job files are damaged.
bool ReadJob(const std::string& folder, const std::string& jobName, CJobDataSet& job);
// The built-in camera's orientation file ("CameraInfo.dat") and camera files of the folder
// into the four cameras (see MakeStationCameras), then the exterior-orientation file of
// every image of the job with an angle file; false (with the reader's message) when the
// orientation file does not read.
bool ReadCameras(const std::string& folder, const CJobDataSet& job,
                 std::array<CCamera, 4>& cameras);

// "KestraData.txt": one line per image record. False when the file cannot be made.
bool WriteInstrumentDataList(const std::string& path,
                             const std::vector<KESTRADATA_IMAGELIST>& records);

}  // namespace instrument_project
