#include "app/instrument_project.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/side_panes.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

namespace instrument_project {

namespace {

constexpr platform::StringEntry kTexts[] = {
    {10028, "'%s'\nFailed to read file."},
    {10031, "'%s'\nCannot create thumbnail image."},
};

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool WriteWhole(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string JobModelName(const std::string& jobName) {
    return jobName.empty() ? "DefaultJob" : jobName;
}

std::string StationModelName(const std::string& projectFolder, const std::string& stationName) {
    const std::string base = stationName.empty() ? "DefaultStation" : stationName;
    std::string folder = projectFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string name = base;
    for (int k = 0; Exists(folder + name); ++k)
        name = base + "_" + std::to_string(k);
    return name;
}

bool WriteAngleFile(const std::string& path, double horizontal, double reference, double vertical) {
    const std::string text = platform::Format(
        "%.4lf\n%.4lf", (horizontal - reference) * kDegreesPerRadian, vertical * kDegreesPerRadian);
    return WriteWhole(path, text);
}

std::vector<KESTRADATA_IMAGELIST> StationRecords(const CJobDataSet& data, const CSWJob& job,
                                                 const CSWSta& station) {
    std::vector<KESTRADATA_IMAGELIST> out;
    for (const KESTRADATA_IMAGELIST& r : data.imageList)
        if (r.jobId == job.id && r.stationId == station.id)
            out.push_back(r);
    return out;
}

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

int CameraSlot(int lensKind, double verticalAngle) {
    const double degrees = verticalAngle * kDegreesPerRadian;
    const bool secondFace = degrees >= 180.0 && degrees < 360.0;
    if (lensKind != 0 && lensKind != 1)
        return -1;
    return (secondFace ? 2 : 0) + lensKind;
}

std::vector<StationImage> CollectStationImages(const std::vector<KESTRADATA_IMAGELIST>& records,
                                               const std::string& folder,
                                               std::vector<std::string>& held, int thumbnailWidth,
                                               int thumbnailHeight) {
    std::vector<StationImage> out;
    for (const KESTRADATA_IMAGELIST& r : records) {
        if (r.imageFile.empty() || !Exists(folder + r.imageFile))
            continue;
        const std::string title = side_panes::FileTitle(r.imageFile);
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
        StationImage item;
        if (!item.thumbnail.ResampleToSize(&image, thumbnailWidth, thumbnailHeight)) {
            platform::ShowMessage(
                platform::FillMessage(platform::LoadString(10031, kTexts), r.imageFile));
            continue;
        }
        item.record = r;
        item.cameraSlot = slot;
        held.push_back(title);
        out.push_back(std::move(item));
    }
    return out;
}

bool WriteInstrumentDataList(const std::string& path,
                             const std::vector<KESTRADATA_IMAGELIST>& records) {
    std::string text;
    for (const KESTRADATA_IMAGELIST& r : records)
        text += platform::Format("%s,%.6lf,%.6lf,%.6lf,%.6lf,%.6lf,%d,%d,%d,%d,%d,%s,\n",
                                 r.imageFile.c_str(), r.horizontalAngle * kDegreesPerRadian,
                                 r.verticalAngle * kDegreesPerRadian, r.position.x, r.position.y,
                                 r.position.z, r.camera, r.recordKind, r.jobId, r.stationId,
                                 r.pointKind, r.pointName.c_str());
    return WriteWhole(path, text);
}

}  // namespace instrument_project
