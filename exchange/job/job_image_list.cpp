// The job's image list ("ImageList.txt"), the lookup of image records and the image list's
// own job of stations.
#include <set>
#include <unordered_map>

#include "core/geometry/angles.h"
#include "exchange/job/job_data_set.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

// Comma-separated lines become image records, which the observation readers search by job,
// station, record kind, point name and point kind. BuildJobStations turns the station records into
// a job of their own: it collects the stations, gives each its own point first, adds the imaged
// points whose coordinates are known, then the remaining coordinate points, and last adjusts
// repeated names and picks the backsight. It reads imageList and coordinatePoints as they stand,
// so both must be loaded before it runs.
constexpr int kStationRecord = 3;

// DDDMMSS read in whole numbers.
double ImageListAngle(const std::string& s) {
    // The caller has checked for seven characters; with a shorter text substr could throw.
    // "0903000" gives 90 + 30/60 + 0 = 90.5 degrees, about 1.5795 radians.
    const int degrees = platform::AtoI(s.substr(0, 3).c_str());
    const int minutes = platform::AtoI(s.substr(3, 2).c_str());
    const int seconds = platform::AtoI(s.substr(5, 2).c_str());
    return (minutes / 60.0 + degrees + seconds / 3600.0) * kDegToRad;
}

// Fields 1 to 13 end at a comma; field 14 is the rest of the line. Missing fields are empty.
bool ParseImageListLine(const std::string& line, KESTRADATA_IMAGELIST* record) {
    std::string f[14];
    size_t start = 0;
    for (int k = 0; k < 14 && start <= line.size(); ++k) {
        const size_t comma = k < 13 ? line.find(',', start) : std::string::npos;
        if (comma == std::string::npos) {
            f[k] = line.substr(start);
            break;
        }
        f[k] = line.substr(start, comma - start);
        start = comma + 1;
    }
    // The camera letter also filters the lines: a blank line has neither T nor W in this field and
    // is rejected.
    const std::string camera = platform::Trim(f[3]);
    if (camera == "T")
        record->camera = 0;
    else if (camera == "W")
        record->camera = 1;
    else
        return false;
    // The angles are not trimmed, so blanks count towards the seven characters.
    if (f[5].size() != 7 || f[6].size() != 7)
        return false;
    record->stationName = platform::Trim(f[0]);
    record->pointName = platform::Trim(f[1]);
    record->imageFile = platform::Trim(f[2]);
    record->recordKind = platform::AtoI(f[4].c_str());
    record->horizontalAngle = ImageListAngle(f[5]);
    record->verticalAngle = ImageListAngle(f[6]);
    record->jobId = platform::AtoI(f[7].c_str());
    record->stationId = platform::AtoI(f[8].c_str());
    record->position.y = platform::AtoF(f[9].c_str());
    record->position.x = platform::AtoF(f[10].c_str());
    record->position.z = platform::AtoF(f[11].c_str());
    record->instrumentHeight = platform::AtoF(f[12].c_str());
    record->pointKind = platform::AtoI(f[13].c_str());
    return true;
}

}  // namespace

int CJobDataSet::LoadImageList(const std::string& path) {
    imageList.clear();
    // The result is dropped: a list that cannot be opened counts as an empty one and the call
    // still returns 1.
    ReadImageListFile(path, &imageList);
    return 1;
}

int CJobDataSet::ReadImageListFile(const std::string& path,
                                   std::vector<KESTRADATA_IMAGELIST>* list) {
    platform::StdioFile file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText))
        return -1;
    list->clear();
    try {
        std::string raw;
        while (file.ReadString(raw)) {
            KESTRADATA_IMAGELIST record;
            if (ParseImageListLine(platform::CodePageToUtf8(raw), &record))
                list->push_back(std::move(record));
        }
    } catch (const platform::FileException&) {
        // What was read stays; a read error ends the list like its end would.
    }
    return 1;
}

// The loop does not stop at a hit, so the last matching record wins. Without a match the image
// name is emptied, while camera and angles keep what the caller had in them.
bool CJobDataSet::FindImageRecord(int jobId, int stationId, int recordKind,
                                  const std::string& pointName, int pointKind,
                                  std::string* imageFile, int* camera, double* verticalAngle,
                                  double* horizontalAngle) const {
    *imageFile = "";
    bool found = false;
    for (const KESTRADATA_IMAGELIST& r : imageList) {
        if (r.jobId != jobId || r.stationId != stationId || r.recordKind != recordKind ||
            r.pointKind != pointKind || r.pointName != pointName)
            continue;
        *imageFile = r.imageFile;
        *camera = r.camera;
        *verticalAngle = r.verticalAngle;
        *horizontalAngle = r.horizontalAngle;
        found = true;
    }
    return found;
}

int CJobDataSet::BuildJobStations() {
    CSWJob job;
    for (const KESTRADATA_IMAGELIST& r : imageList) {
        // Without a station record the job keeps id -1 and gets no stations, so it is not added at
        // the end.
        if (r.recordKind == kStationRecord) {
            job.name.clear();
            job.id = 1;
            job.source = 3;
            break;
        }
    }
    // The first record of a station id defines the station.
    for (const KESTRADATA_IMAGELIST& r : imageList) {
        if (r.recordKind != kStationRecord)
            continue;
        bool known = false;
        for (const CSWSta& s : job.stations)
            known = known || s.id == r.stationId;
        if (known)
            continue;
        CSWSta station;
        station.id = r.stationId;
        station.point = r.position;
        station.point.name = r.stationName;
        station.instrumentHeight = r.instrumentHeight;
        job.stations.push_back(std::move(station));
    }
    // The station's own point goes in first, which is why the backsight is later taken from index
    // 1.
    for (CSWSta& station : job.stations) {
        POINT_DATA own;
        ResetObservation(&own);
        own.point = station.point;
        station.observations.push_back(std::move(own));
    }
    for (CSWSta& station : job.stations) {
        for (const KESTRADATA_IMAGELIST& r : imageList) {
            if (r.recordKind != kStationRecord || r.stationId != station.id)
                continue;
            auto& obs = station.observations;
            // A later record for the same point replaces the earlier one. Going backwards keeps
            // the indexes still to be visited valid after an erase. The old entry goes even when
            // the lookup below finds no coordinates for the new one.
            for (size_t k = obs.size(); k-- > 0;)
                if (obs[k].point.name == r.pointName && obs[k].pointKind == r.pointKind)
                    obs.erase(obs.begin() + static_cast<std::ptrdiff_t>(k));
            POINT_DATA o;
            ResetObservation(&o);
            o.camera = r.camera;
            o.imageFile = r.imageFile;
            o.point.name = r.pointName;
            o.pointKind = r.pointKind;
            o.imageHorizontalAngle = r.horizontalAngle;
            o.imageVerticalAngle = r.verticalAngle;
            if (FindJobPoint(&o.point, r.pointKind))
                obs.push_back(std::move(o));
        }
    }
    for (CSWSta& station : job.stations) {
        std::set<std::pair<std::string, int>> seen;
        for (const POINT_DATA& o : station.observations)
            seen.emplace(o.point.name, PointKind(o.point));
        for (const CXYZ& p : coordinatePoints) {
            // The insert both tests and marks the point, so a repeated name and kind in the
            // coordinate points is added once.
            if (!seen.emplace(p.name, PointKind(p)).second)
                continue;
            POINT_DATA o;
            ResetObservation(&o);
            o.point = p;
            station.observations.push_back(std::move(o));
        }
    }
    for (CSWSta& station : job.stations) {
        auto& obs = station.observations;
        // The names of the observations after the current one.
        std::unordered_map<std::string, int> later;
        for (const POINT_DATA& o : obs)
            ++later[o.point.name];
        auto usedLater = [&later](const std::string& name) {
            const auto it = later.find(name);
            return it != later.end() && it->second > 0;
        };
        // An entry gives way to a later one of the same name: A, A becomes A_0, A. The candidate
        // grows while a later entry uses it: with A, A_0, A the first becomes A_0_1.
        for (POINT_DATA& o : obs) {
            --later[o.point.name];
            if (!usedLater(o.point.name))
                continue;
            int n = 0;
            std::string name = platform::Format("%s_%d", o.point.name.c_str(), n);
            while (usedLater(name))
                name = platform::Format("%s_%d", name.c_str(), ++n);
            o.point.name = name;
        }
        // Taken after the renaming, so the backsight carries the final name.
        if (obs.size() > 1)
            station.backsight = obs[1].point;
    }
    if (!job.stations.empty())
        jobs.push_back(std::move(job));
    return 1;
}

std::string CJobDataSet::AngleFileName(const std::string& imageFile) {
    // Cuts at the last dot: "a.b.jpg" gives "a.b.hv"; a name without a dot gives just ".hv".
    const size_t dot = imageFile.rfind('.');
    return (dot == std::string::npos ? std::string() : imageFile.substr(0, dot)) + ".hv";
}
