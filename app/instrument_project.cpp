/*
 * Reads a job folder into job data and turns that data into camera records, image lists for a
 * station's model and small text files beside the photographs. ReadJob comes first: it fills the
 * job and writes an angle file for each named image it can. ReadCameras relies on those files,
 * because an image without one gets no exterior-orientation file. StationRecords is the shared
 * filter that picks a station's records, and CameraSlot is the one place where lens and face
 * become an index into the four cameras. Nothing is kept between calls: results go to return
 * values, reference arguments and the disk.
 */
#include "app/instrument_project.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/file_title.h"
#include "instrument/geometry/angles.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace instrument_project {

namespace {

constexpr const char* kExtWriteFailed = "Error : Fail to write ext file.";

constexpr platform::StringEntry kTexts[] = {
    {10028, "'%s'\nFailed to read file."},
    {10031, "'%s'\nCannot create thumbnail image."},
};

// The error_code overload keeps a failed lookup, such as a folder that may not be read, from
// throwing; it counts as "not there".
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Written as text files are: every line end a CR LF; beside the old file and renamed over
// it, a failure shown with the file's name and cause.
bool WriteText(const std::string& path, const std::string& text) {
    return platform::ReplaceFileContentsOrReport(path, text, true);
}

}  // namespace

std::string JobModelName(const std::string& jobName) {
    return jobName.empty() ? "DefaultJob" : jobName;
}

// The folder is only looked at, not created, so a second call before the caller makes the folder
// gives the same name again.
std::string StationModelName(const std::string& projectFolder, const std::string& stationName) {
    const std::string base = stationName.empty() ? "DefaultStation" : stationName;
    std::string folder = projectFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string name = base;
    // The bare name is tried first and the number is joined to `base`, not to the last try, so
    // suffixes do not pile up. With "S1" and "S1_0" present, k = 0 gives "S1_0", which exists, and
    // k = 1 gives "S1_1", which is returned.
    for (int k = 0; Exists(folder + name); ++k)
        name = base + "_" + std::to_string(k);
    return name;
}

bool WriteAngleFile(const std::string& path, double horizontal, double reference, double vertical) {
    const std::string text = platform::Format(
        "%.4lf\n%.4lf", (horizontal - reference) * kDegreesPerRadian, vertical * kDegreesPerRadian);
    return WriteText(path, text);
}

// Both ids must match, so stations of the same number in two jobs stay apart. Records with an
// empty image name are kept, which is why the callers test for that before they build a path.
std::vector<KESTRADATA_IMAGELIST> StationRecords(const CJobDataSet& data, const CSWJob& job,
                                                 const CSWSta& station) {
    std::vector<KESTRADATA_IMAGELIST> out;
    for (const KESTRADATA_IMAGELIST& r : data.imageList)
        // An image name is joined to the job's folder and the station model's: a name with
        // a folder in it would read and write files elsewhere, so that record is left out.
        if (r.jobId == job.id && r.stationId == station.id &&
            (r.imageFile.empty() || IsPlainFileName(r.imageFile)))
            out.push_back(r);
    return out;
}

// The folder is joined to the file name directly, so it must end in a separator. The count covers
// the files that were really written, not the records seen.
int WriteAngleFiles(const CJobDataSet& data, const std::string& folder) {
    int written = 0;
    for (const CSWJob& job : data.jobs)
        for (const CSWSta& station : job.stations)
            for (const KESTRADATA_IMAGELIST& r : StationRecords(data, job, station)) {
                if (r.imageFile.empty())
                    continue;
                // A file that cannot be made is skipped; the model build reports the image.
                if (WriteAngleFile(folder + CJobDataSet::AngleFileName(r.imageFile),
                                   r.horizontalAngle, station.referenceDirection, r.verticalAngle))
                    ++written;
            }
    return written;
}

// The face comes from the vertical angle alone: 180 degrees belongs to the second face and 360
// does not. Lens 1 at 270 degrees gives 2 + 1 = 3, and lens 0 at 90 degrees gives 0. The angle is
// not brought into one turn first, so a negative one counts as the first face.
int CameraSlot(int lensKind, double verticalAngle) {
    const double degrees = verticalAngle * kDegreesPerRadian;
    const bool secondFace = degrees >= 180.0 && degrees < 360.0;
    if (lensKind != 0 && lensKind != 1)
        return -1;
    return (secondFace ? 2 : 0) + lensKind;
}

// The cheap tests (name, file, title, lens) run before the JPEG is decoded. An image that fails a
// test is passed over and the rest still follow, so the result may be shorter than `records`, or
// empty.
std::vector<StationImage> CollectStationImages(const std::vector<KESTRADATA_IMAGELIST>& records,
                                               const std::string& folder,
                                               std::vector<std::string>& held, int thumbnailWidth,
                                               int thumbnailHeight) {
    std::vector<StationImage> out;
    for (const KESTRADATA_IMAGELIST& r : records) {
        if (r.imageFile.empty() || !Exists(folder + r.imageFile))
            continue;
        const std::string title = side_panes::FileTitle(r.imageFile);
        // The comparison is by title, so two records whose file names share a title count as one
        // image, within this call as well as across calls that pass the same `held`.
        if (std::find(held.begin(), held.end(), title) != held.end())
            continue;
        const int slot = CameraSlot(r.camera, r.verticalAngle);
        if (slot < 0)
            continue;
        CDib image;
        if (!image.LoadJpeg(folder + r.imageFile)) {
            platform::ShowMessage(
                platform::FillMessage(platform::LoadString(10028, kTexts), r.imageFile));
            continue;
        }
        // Only the thumbnail and the photograph's size outlive this pass; the decoded picture goes
        // when the loop body ends, so one full image is in memory at a time.
        StationImage item;
        if (!item.thumbnail.ResampleToSize(&image, thumbnailWidth, thumbnailHeight)) {
            platform::ShowMessage(
                platform::FillMessage(platform::LoadString(10031, kTexts), r.imageFile));
            continue;
        }
        item.record = r;
        item.width = image.Width();
        item.height = image.Height();
        item.cameraSlot = slot;
        // The title is noted only after both decoding and resampling worked. An image that failed
        // is therefore tried, and reported, again on the next call.
        held.push_back(title);
        out.push_back(std::move(item));
    }
    return out;
}

// Each line has twelve fields and ends with a comma. The horizontal angle is in degrees as
// recorded, without the station's reference taken off, unlike in the angle file. A record without
// an image starts its line with an empty field, and no records at all give an empty file.
bool WriteInstrumentDataList(const std::string& path,
                             const std::vector<KESTRADATA_IMAGELIST>& records) {
    std::string text;
    for (const KESTRADATA_IMAGELIST& r : records)
        text += platform::Format("%s,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%d,%d,%d,%d,%d,%s,\n",
                                 r.imageFile.c_str(), r.horizontalAngle * kDegreesPerRadian,
                                 r.verticalAngle * kDegreesPerRadian, r.position.x, r.position.y,
                                 r.position.z, r.camera, r.recordKind, r.jobId, r.stationId,
                                 r.pointKind, r.pointName.c_str());
    return WriteText(path, text);
}

std::array<CCamera, 4> MakeStationCameras(const CInstrumentCamera& orientation, CCamera tele,
                                          CCamera wide) {
    // The pixel positions of the orientation file, one for each lens.
    const double pixels[2][2] = {{double(orientation.width1), double(orientation.height1)},
                                 {double(orientation.width2), double(orientation.height2)}};
    // Slots 2 and 3 are overwritten in the loop below; the values given here only fill the array.
    std::array<CCamera, 4> cameras{tele, wide, tele, wide};
    for (int lens = 0; lens < 2; ++lens) {
        CCamera& c = cameras[size_t(lens)];
        // Pixel position times pixel size gives the principal point in the units of `resolution`.
        // With pixel 650 and a size of 0.005 the point lies at 3.25, and its mirrored copy at 1280
        // * 0.005 - 3.25 = 3.15, which is pixel 630.
        c.principalPoint.x = pixels[lens][0] * c.resolution.x;
        c.principalPoint.y = pixels[lens][1] * c.resolution.y;
        CCamera& mirrored = cameras[size_t(lens + 2)];
        mirrored = c;
        mirrored.principalPoint.x = 1280 * c.resolution.x - c.principalPoint.x;
        mirrored.principalPoint.y = 1024 * c.resolution.y - c.principalPoint.y;
    }
    // The copies took over the names of the cameras they were made from, so they are renamed after
    // the loop.
    cameras[2].name = "CameraInfoTR";
    cameras[3].name = "CameraInfoWR";
    return cameras;
}

CImage StationImageRecord(const CSWSta& station, const KESTRADATA_IMAGELIST& record,
                          const CInstrumentCamera& orientation, const CCamera& camera) {
    CImage image;
    image.name = side_panes::FileTitle(record.imageFile);
    image.fileName = record.imageFile;
    image.camera = camera;
    image.pixelSize = CXYZ(camera.resolution.x, camera.resolution.y, 0);
    // Slots 2 and 3 are the second face. An unknown lens gives -1 and so counts as the first face
    // here.
    const int face = CameraSlot(record.camera, record.verticalAngle) >= 2 ? 1 : 0;
    CXYZ offset;
    // The call fills `offset`, the image's angles and its rotation. The offset is relative to the
    // instrument's centre, hence the station point and the instrument height are added to it
    // afterwards.
    InstrumentAnglesToCameraPose(record.horizontalAngle - station.referenceDirection,
                                 record.verticalAngle, orientation.offset, orientation.rotation,
                                 face, offset, image.angles, image.rotation);
    image.center = CXYZ(station.point.x + offset.x, station.point.y + offset.y,
                        station.point.z + station.instrumentHeight + offset.z);
    return image;
}

// `job` is emptied first, so nothing of an earlier job remains. On false it holds whatever was
// read up to the damage, and no angle file has been written.
bool ReadJob(const std::string& folder, const std::string& jobName, CJobDataSet& job) {
    job = CJobDataSet();
    const std::string base = folder + jobName;
    try {
        job.LoadCoordinateFile(base + ".ZT");
        job.LoadImageList(folder + "ImageList.txt");
        // Cleared after the first two loads, so that the records gathered from here on come from
        // the two observation files.
        job.records.clear();
        job.ReadJobO1T(base + ".O1T");
        job.ReadJobO2T(base + ".O2T");
        job.BuildJobStations();
    } catch (const platform::InvalidArgumentException&) {
        // An observation file that names an observation it never gave: the job is damaged.
        return false;
    }
    WriteAngleFiles(job, folder);
    return true;
}

// Run it after ReadJob, whose angle files decide which images get an orientation file. `cameras`
// is left untouched when the orientation file does not read. A failed image file is shown to the
// user and the loop goes on, so the result is still true.
bool ReadCameras(const std::string& folder, const CJobDataSet& job,
                 std::array<CCamera, 4>& cameras) {
    CInstrumentCamera orientation;
    if (!orientation.ReadOrientFile(folder + "CameraInfo.dat", 1))
        return false;
    // A camera file that is missing leaves the built-in camera's own interior orientation.
    CCamera tele = orientation.camera, wide = orientation.camera;
    tele.name = "CameraInfoT";
    wide.name = "CameraInfoW";
    tele.Read(folder + "CameraInfoT.cmr");
    wide.Read(folder + "CameraInfoW.cmr");
    cameras = MakeStationCameras(orientation, tele, wide);
    for (const CSWJob& j : job.jobs)
        for (const CSWSta& station : j.stations)
            for (const KESTRADATA_IMAGELIST& r : StationRecords(job, j, station)) {
                if (r.imageFile.empty() ||
                    !platform::PathExists(folder + CJobDataSet::AngleFileName(r.imageFile)))
                    continue;
                // A lens kind without a camera falls back to slot 0 here, whereas
                // CollectStationImages leaves such an image out.
                const int slot = CameraSlot(r.camera, r.verticalAngle);
                const CImage image = StationImageRecord(station, r, orientation,
                                                        cameras[size_t(slot < 0 ? 0 : slot)]);
                if (!image.WriteExtFile(folder + side_panes::FileTitle(r.imageFile) + ".ext"))
                    platform::ShowMessage(kExtWriteFailed);
            }
    return true;
}

}  // namespace instrument_project
