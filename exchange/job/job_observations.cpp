// The two observation files of a job: .O1T (observations in a local system of each station)
// and .O2T (observations from a known station towards a known backsight).
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "exchange/job/job_data_set.h"
#include "instrument/geometry/angles.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

// Both readers flatten their file, split it into job and station blocks, and pass each recognised
// field to a lambda that fills the station, its latest observation or, for numbered fields of the
// first file, one counted from the set start. Afterwards they drop empty stations and repeated
// targets, compute target coordinates and attach image records. The first file takes its
// directions from the first target kept; the second looks its station and backsight up in the
// coordinate points and adds the azimuth between them. The finished jobs are appended to jobs at
// the very end.
constexpr int kFirstFileSource = 1;
constexpr int kSecondFileSource = 2;

// Codes of the first table acted on by the first file.
namespace first {
constexpr int kJob = 0;
constexpr int kStation = 9;
constexpr int kInstrumentHeight = 11;
constexpr int kTarget = 13;
constexpr int kTargetHeight = 14;
constexpr int kHorizontal = 16;
constexpr int kVertical = 17;
constexpr int kSlope = 18;
constexpr int kSlopeRecord = 20;
constexpr int kDistanceRecord = 21;
constexpr int kAngleRecord = 22;
constexpr int kCoordinateRecord = 23;
constexpr int kSetStart = 36;
constexpr int kVerticalForm = 37;
constexpr int kTargets = 42;        // 42..57 start an observation
constexpr int kTargetHeights = 58;  // 58..73
// The place within these three blocks of sixteen is the observation's number within the current
// set: code 76 is number 2, counted from 0.
constexpr int kSetHorizontal = 74;  // 74..89
constexpr int kSetVertical = 90;    // 90..105
constexpr int kSetSlope = 106;      // 106..121
}  // namespace first

// Slots of the second table acted on by the second file.
namespace second {
// These are slots within the second table; JobCode wants them moved up by 154, so the job code is
// combined index 155.
constexpr int kJob = 1;
constexpr int kStation = 12;
constexpr int kInstrumentHeight = 13;
constexpr int kG = 14;
constexpr int kTargetHeight = 15;
constexpr int kBacksight = 16;
constexpr int kImageTarget = 17;
constexpr int kTargetN = 18;
constexpr int kTargetM = 19;
constexpr int kTargetR = 24;
constexpr int kTargets = 25;  // 25..40
constexpr int kHorizontal = 45;
constexpr int kVertical = 47;
constexpr int kSlope = 48;
constexpr int kHorizontalDistance = 49;
constexpr int kE = 51;
}  // namespace second

using platform::Mid;

// Reads a packed record from the left in fixed-width pieces.
class Pieces {
public:
    explicit Pieces(const std::string& text) : text_(text) {}
    // The position moves on by the full width even where the text is shorter, so the pieces after
    // it keep their places.
    std::string Take(size_t n) {
        std::string piece = Mid(text_, pos_, n);
        pos_ += n;
        return piece;
    }
    void Skip(size_t n) { pos_ += n; }

private:
    // A reference, not a copy: the text has to outlive the reader.
    const std::string& text_;
    size_t pos_ = 0;
};

double PackedDistance(const std::string& piece) {
    return CJobDataSet::ParseDistance(piece, true, 0);
}

// The job blocks of the flattened file in file order.
std::vector<std::string> JobBlocks(std::string text, int table) {
    std::vector<std::string> blocks;
    CJobDataSet::SplitBlocks(&text, &blocks, table);
    // SplitBlocks delivers the blocks from the end of the file, with the text before the first job
    // code last; turned round, that text comes first and the jobs count upwards.
    std::reverse(blocks.begin(), blocks.end());
    return blocks;
}

// The station blocks of a job block in file order: the text before the first station code
// (kept even when empty), then one block per code, without an added underscore.
std::vector<std::string> StationBlocks(std::string text, const std::string& code) {
    std::vector<std::string> pieces;
    size_t i = text.size();
    while (text.size() > code.size()) {
        // The step down before the first comparison demands at least one character after the code:
        // with a code of 3 and a text of 10 characters, place 6 is tried first. After a cut the
        // text ends where the code stood, so the search continues below it.
        i = std::min(i, text.size() - code.size());
        bool found = false;
        while (i > 0) {
            --i;
            if (text.compare(i, code.size(), code) == 0) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        pieces.push_back(text.substr(i));
        text.resize(i);
    }
    pieces.push_back(text);
    std::reverse(pieces.begin(), pieces.end());
    return pieces;
}

// Removes the leading code; when an underscore follows, the text before it is the name and
// the block keeps the rest. True when a name was taken.
bool TakeName(std::string& block, const std::string& code, std::string& name) {
    name.clear();
    if (block.compare(0, code.size(), code) != 0)
        return false;
    block.erase(0, code.size());
    const size_t underscore = block.find('_');
    if (underscore == std::string::npos)
        return false;
    name = block.substr(0, underscore);
    // The underscore stays because it opens the next field: "_!!SITE1_ab5_" with the code "_!!"
    // leaves "_ab5_" and the name "SITE1".
    block.erase(0, underscore);
    return true;
}

// Calls act(code, field, value) for every field of a station block.
template <typename Act>
void ForEachField(const std::string& block, int table, Act act) {
    size_t pos = 0;
    for (;;) {
        const size_t open = block.find('_', pos);
        if (open == std::string::npos)
            return;
        const size_t close = block.find('_', open + 1);
        if (close == std::string::npos)
            return;
        const std::string field = block.substr(open + 1, close - open - 1);
        // The closing underscore also opens the next field: "_ab1_cd2_" gives the fields ab1 and
        // cd2.
        pos = close;
        const int code = CJobDataSet::IdentifyFieldCode(table, field);
        if (code >= 0)
            act(code, field, CJobDataSet::StripValuePrefix(Mid(field, 2)));
    }
}

// The reference holds until the next observation is added, because that can move the array.
POINT_DATA& Current(CSWSta& station, const std::string& field) {
    if (station.observations.empty())
        throw platform::InvalidArgumentException("Observation field \"_" + field +
                                                 "\" stands before the station's first "
                                                 "observation.");
    return station.observations.back();
}

POINT_DATA& InSet(CSWSta& station, long index, const std::string& field) {
    // The index is signed, so a set mark of -1 plus number 0 is caught here instead of turning
    // into a huge unsigned value.
    if (index < 0 || index >= static_cast<long>(station.observations.size()))
        throw platform::InvalidArgumentException(
            "Observation field \"_" + field + "\" refers to observation " + std::to_string(index) +
            " of a station with " + std::to_string(station.observations.size()) + ".");
    return station.observations[static_cast<size_t>(index)];
}

void StartObservation(CSWSta& station, const std::string& name) {
    POINT_DATA o;
    ResetObservation(&o);
    o.point.name = name;
    station.observations.push_back(std::move(o));
}

double Numeric(const std::string& value) {
    return platform::AtoF(value.c_str());
}

struct Distances {
    double slope, heightDifference, horizontal;
};

Distances ObservationDistances(const POINT_DATA& o) {
    // The length that applies when no distance was measured: the point is then placed 50 units
    // along the line of sight. A measured slope distance overrides the length worked out from the
    // other two.
    double s = 50.0;
    if (o.horizontalDistanceMeasured || o.heightDifferenceMeasured)
        s = std::sqrt(o.horizontalDistance * o.horizontalDistance +
                      o.heightDifference * o.heightDifference);
    if (o.slopeDistanceMeasured)
        s = o.slopeDistance;
    // Measured components win over derived ones. With a slope distance of 100 and a zenith angle
    // of 60 degrees alone, the height difference is 50 and the horizontal distance about 86.6.
    const double dz =
        o.heightDifferenceMeasured ? o.heightDifference : std::cos(o.verticalAngle) * s;
    const double d =
        o.horizontalDistanceMeasured ? o.horizontalDistance : std::sin(o.verticalAngle) * s;
    return {s, dz, d};
}

// Keeps only the last observation of each target name; the kept ones keep their order.
void KeepLastOfEachName(std::vector<POINT_DATA>& observations) {
    std::unordered_set<std::string> later;
    std::vector<bool> keep(observations.size());
    // From the end, the first insert of a name succeeds and later ones fail: A, B, A keeps B and
    // the second A.
    for (size_t i = observations.size(); i-- > 0;)
        keep[i] = later.insert(observations[i].point.name).second;
    std::vector<POINT_DATA> kept;
    for (size_t i = 0; i < observations.size(); ++i)
        if (keep[i])
            kept.push_back(std::move(observations[i]));
    observations.swap(kept);
}

// Stations go before their job is tested, since losing the last one makes the job empty too. Both
// loops run backwards so that an erase does not shift elements still to be visited.
void RemoveEmptyStationsAndJobs(std::vector<CSWJob>& jobs) {
    for (size_t j = jobs.size(); j-- > 0;) {
        auto& stations = jobs[j].stations;
        for (size_t s = stations.size(); s-- > 0;)
            if (stations[s].observations.empty())
                stations.erase(stations.begin() + static_cast<std::ptrdiff_t>(s));
        if (stations.empty())
            jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(j));
    }
}

// Reads the text of an observation file into local jobs: jobs by the job code, stations by
// the station code, then every field of a station handed to readField.
template <typename StartStation, typename ReadField>
std::vector<CSWJob> ReadJobs(const std::string& text, int table, const std::string& jobCode,
                             const std::string& stationCode, int source, StartStation startStation,
                             ReadField readField) {
    std::vector<CSWJob> jobs;
    int jobCounter = 0;
    for (std::string& jobBlock : JobBlocks(text, table)) {
        CSWJob job;
        // Only a block with its code and a closed name raises the counter, so text before the
        // first job code gets id 0 and the first named job 1. Image records are matched by these
        // ids; they are given before empty jobs are removed, and so keep the numbering of the
        // file.
        if (TakeName(jobBlock, jobCode, job.name))
            ++jobCounter;
        job.id = jobCounter;
        job.source = source;
        int stationCounter = 0;
        for (std::string& block : StationBlocks(jobBlock, stationCode)) {
            CSWSta station;
            if (TakeName(block, stationCode, station.point.name))
                ++stationCounter;
            station.id = stationCounter;
            // Needs the name and runs before the fields: the second file looks the station's
            // coordinates up here.
            startStation(station);
            // ForEachField ignores a field without a closing underscore, so an unclosed last field
            // would be lost without this one.
            block += '_';
            ForEachField(block, table,
                         [&](int code, const std::string& field, const std::string& value) {
                             readField(station, code, field, value);
                         });
            job.stations.push_back(std::move(station));
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

bool ReadFlatFile(const std::string& path, std::string* text) {
    platform::StdioFile file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText))
        return false;
    try {
        CJobDataSet::ReadFlatText(&file, text);
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

}  // namespace

// The widths add up to 35 characters: slope distance at 0 to 8, vertical angle at 10 to 16,
// horizontal angle at 17 to 24, horizontal distance at 26 to 34; places 9 and 25 are skipped. The
// flags tell ObservationDistances to use the measured distances rather than derive them.
int CJobDataSet::ParseSlopeRecord(const std::string& value, POINT_DATA* o) {
    Pieces p(value);
    o->slopeDistance = PackedDistance(p.Take(9));
    o->slopeDistanceMeasured = 1;
    p.Skip(1);
    o->verticalAngle = ParseAngle7(p.Take(7));
    o->verticalAngleMeasured = 1;
    o->horizontalAngle = ParseSignedAngle(p.Take(8));
    o->horizontalAngleMeasured = 1;
    p.Skip(1);
    o->horizontalDistance = PackedDistance(p.Take(9));
    o->horizontalDistanceMeasured = 1;
    return 1;
}

// Laid out like the slope record, but the first distance is horizontal and the last is the height
// difference. With both set, ObservationDistances takes them directly, and the vertical angle does
// not enter the distances used for the point.
int CJobDataSet::ParseDistanceRecord(const std::string& value, POINT_DATA* o) {
    Pieces p(value);
    o->horizontalDistance = PackedDistance(p.Take(9));
    o->horizontalDistanceMeasured = 1;
    p.Skip(1);
    o->verticalAngle = ParseAngle7(p.Take(7));
    o->verticalAngleMeasured = 1;
    o->horizontalAngle = ParseSignedAngle(p.Take(8));
    o->horizontalAngleMeasured = 1;
    p.Skip(1);
    o->heightDifference = PackedDistance(p.Take(9));
    o->heightDifferenceMeasured = 1;
    return 1;
}

int CJobDataSet::ParseAngleRecord(const std::string& value, POINT_DATA* o) {
    Pieces p(value);
    o->verticalAngle = ParseAngle7(p.Take(7));
    o->verticalAngleMeasured = 1;
    o->horizontalAngle = ParseSignedAngle(p.Take(8));
    o->horizontalAngleMeasured = 1;
    return 1;
}

int CJobDataSet::ParseCoordinateRecord(const std::string& value, POINT_DATA* o) {
    Pieces p(value);
    ParseCoordinateTriple(p.Take(27), &o->point);
    // The flag makes ReadJobO1T keep the coordinates read here instead of computing them from
    // angles and distances.
    o->coordinatesMeasured = 1;
    p.Skip(1);
    o->horizontalAngle = ParseSignedAngle(p.Take(8));
    o->horizontalAngleMeasured = 1;
    return 1;
}

int CJobDataSet::ReadJobO1T(const std::string& path) {
    std::string text;
    if (!ReadFlatFile(path, &text))
        return -1;
    // Index of the first observation of the current set, taken as the count at the set start. With
    // 3 observations present at that moment, code 76 then means index 3 + 2 = 5. The set's targets
    // must have been started by the time such a code is read, or InSet throws.
    long mark = -1;
    // Zenith angles until a "_t *:" field says otherwise: the form the vertical angles of
    // an observation record are kept in.
    int verticalForm = 9;
    auto readField = [&](CSWSta& station, int code, const std::string& field,
                         const std::string& value) {
        using namespace first;
        if (code == kInstrumentHeight) {
            station.instrumentHeight = Numeric(value);
        } else if (code == kTarget || (code >= kTargets && code < kTargets + 16)) {
            StartObservation(station, value);
        } else if (code == kTargetHeight ||
                   (code >= kTargetHeights && code < kTargetHeights + 16)) {
            Current(station, field).targetHeight = Numeric(value);
        } else if (code == kHorizontal) {
            POINT_DATA& o = Current(station, field);
            o.horizontalAngle = ParseAngle8(value);
            o.horizontalAngleMeasured = 1;
        } else if (code == kVertical) {
            POINT_DATA& o = Current(station, field);
            o.verticalAngle = ParseAngle8(value);
            o.verticalAngleMeasured = 1;
        } else if (code == kSlope) {
            POINT_DATA& o = Current(station, field);
            o.slopeDistance = Numeric(value);
            o.slopeDistanceMeasured = 1;
        } else if (code == kSlopeRecord) {
            ParseSlopeRecord(value, &Current(station, field));
        } else if (code == kDistanceRecord) {
            ParseDistanceRecord(value, &Current(station, field));
        } else if (code == kAngleRecord) {
            ParseAngleRecord(value, &Current(station, field));
        } else if (code == kCoordinateRecord) {
            ParseCoordinateRecord(value, &Current(station, field));
        } else if (code == kSetStart) {
            mark = static_cast<long>(station.observations.size());
        } else if (code == kVerticalForm) {
            verticalForm = field.back() == '0' ? 0 : 9;
        } else if (code >= kSetHorizontal && code < kSetHorizontal + 16) {
            POINT_DATA& o = InSet(station, mark + (code - kSetHorizontal), field);
            o.horizontalAngle = ParseAngle7(value);
            o.horizontalAngleMeasured = 1;
        } else if (code >= kSetVertical && code < kSetVertical + 16) {
            POINT_DATA& o = InSet(station, mark + (code - kSetVertical), field);
            o.verticalAngle = ParseVerticalAngle(value, verticalForm);
            o.verticalAngleMeasured = 1;
        } else if (code >= kSetSlope && code < kSetSlope + 16) {
            POINT_DATA& o = InSet(station, mark + (code - kSetSlope), field);
            o.slopeDistance = ParseDistance(value, false, 0);
            o.slopeDistanceMeasured = 1;
        }
    };
    std::vector<CSWJob> local = ReadJobs(
        text, 0, JobCode(first::kJob), JobCode(first::kStation), kFirstFileSource, [](CSWSta&) {},
        readField);

    RemoveEmptyStationsAndJobs(local);
    for (CSWJob& job : local) {
        for (CSWSta& station : job.stations) {
            // Done before the reference is taken, so that a repeated first target is out of the
            // way: with A, B, A the reference comes from B.
            KeepLastOfEachName(station.observations);
            for (size_t i = 0; i < station.observations.size(); ++i) {
                POINT_DATA& o = station.observations[i];
                if (i == 0)
                    station.referenceDirection = o.horizontalAngle;
                double h = o.horizontalAngle;
                if (o.verticalAngle >= kPi && o.verticalAngle < kTwoPi)
                    h -= kPi;  // second face
                // Turns the circle reading into a direction from the reference, brought into one
                // full circle: a reference of 350 degrees and a reading of 20 give 30.
                h = NormalizeAngle2Pi(h - station.referenceDirection);
                const Distances dist = ObservationDistances(o);
                if (!o.coordinatesMeasured)
                    ComputeTargetPoint(station.point, station.instrumentHeight, o.targetHeight, h,
                                       dist.heightDifference, dist.horizontal, &o.point);
                o.horizontalAngle = h;
            }
            POINT_DATA own;
            ResetObservation(&own);
            own.point = station.point;
            station.observations.push_back(std::move(own));
            // The front element is the target that supplied the reference direction.
            station.backsight = station.observations.front().point;
            for (POINT_DATA& o : station.observations) {
                o.imageFile = "";
                FindImageRecord(job.id, station.id, 1, o.point.name, 0, &o.imageFile, &o.camera,
                                &o.imageVerticalAngle, &o.horizontalAngle);
            }
        }
    }
    // Reached after the whole file was processed: an exception raised by a field leaves jobs as it
    // was.
    for (CSWJob& job : local)
        jobs.push_back(std::move(job));
    return 1;
}

int CJobDataSet::ReadJobO2T(const std::string& path) {
    std::string text;
    if (!ReadFlatFile(path, &text))
        return -1;
    // True from the station code to the backsight code. In that stretch the height fields belong
    // to the station; after it the target height and "_ e" belong to the current observation.
    bool header = false;
    auto startStation = [&](CSWSta& station) {
        FindJobPoint(&station.point, 0);
        header = true;
    };
    auto readField = [&](CSWSta& station, int code, const std::string& field,
                         const std::string& value) {
        using namespace second;
        const double thousandths = Numeric(value) / 1000.0;
        if (code == kInstrumentHeight) {
            if (header)
                station.instrumentHeight = thousandths;
        } else if (code == kG) {
            if (header)
                station.valueG = thousandths;
        } else if (code == kTargetHeight) {
            if (header)
                station.valueTargetHeight = thousandths;
            else
                Current(station, field).targetHeight = thousandths;
        } else if (code == kBacksight) {
            station.backsight.name = value;
            FindJobPoint(&station.backsight, 0);
            header = false;
        } else if (code == kImageTarget) {
            StartObservation(station, value);
            // This kind marks the targets that survive the filter below. The other target codes
            // still start observations, so that their angles and distances do not overwrite those
            // of an image target.
            PointKind(station.observations.back().point) = 1;
        } else if (code == kTargetN || code == kTargetM || code == kTargetR ||
                   (code >= kTargets && code < kTargets + 16)) {
            StartObservation(station, value);
        } else if (code == kHorizontal) {
            POINT_DATA& o = Current(station, field);
            o.horizontalAngle = ParseSignedAngle(value);
            o.horizontalAngleMeasured = 1;
        } else if (code == kVertical) {
            POINT_DATA& o = Current(station, field);
            o.verticalAngle = ParseSignedAngle(value);
            o.verticalAngleMeasured = 1;
        } else if (code == kSlope) {
            POINT_DATA& o = Current(station, field);
            o.slopeDistance = ParseDistance(value, true, 0);
            o.slopeDistanceMeasured = 1;
        } else if (code == kHorizontalDistance) {
            POINT_DATA& o = Current(station, field);
            o.horizontalDistance = ParseDistance(value, true, 0);
            o.horizontalDistanceMeasured = 1;
        } else if (code == kE) {
            const double v = ParseDistance(value, true, 0);
            if (header) {
                station.valueE = v;
                // Uses the values read so far, so "_0g" and "_!/" have to stand before this field.
                // With 12.0 and 1.5 read, v = 2.0 and a station height of 10.0, the result is 13.5
                // - 2.0 - 10.0 = 1.5. It replaces an instrument height read earlier in the header.
                station.instrumentHeight =
                    (station.valueTargetHeight + station.valueG) - v - station.point.z;
            } else {
                POINT_DATA& o = Current(station, field);
                o.heightDifference = v;
                o.heightDifferenceMeasured = 1;
            }
        }
    };
    std::vector<CSWJob> local = ReadJobs(text, 1, JobCode(kJobFirstTableSize + second::kJob),
                                         JobCode(kJobFirstTableSize + second::kStation),
                                         kSecondFileSource, startStation, readField);

    for (CSWJob& job : local)
        for (CSWSta& station : job.stations) {
            auto& obs = station.observations;
            obs.erase(
                std::remove_if(obs.begin(), obs.end(),
                               [](const POINT_DATA& o) { return !o.horizontalAngleMeasured; }),
                obs.end());
        }
    // Done before the filter on kind, so a station with ordinary observations and no image targets
    // remains and still gets its station, backsight and coordinate points.
    RemoveEmptyStationsAndJobs(local);
    for (CSWJob& job : local) {
        for (CSWSta& station : job.stations) {
            auto& obs = station.observations;
            obs.erase(std::remove_if(obs.begin(), obs.end(),
                                     [](const POINT_DATA& o) { return PointKind(o.point) != 1; }),
                      obs.end());
            KeepLastOfEachName(obs);

            double elevation = 0.0, azimuth = 0.0;
            // The horizontal angles count from the backsight, so its azimuth is added to each: an
            // azimuth of 100 degrees and a reading of 30 point to 130.
            CalcAzimuthElevationRad(station.point, station.backsight, station.instrumentHeight,
                                    &elevation, &azimuth);
            for (POINT_DATA& o : obs) {
                const Distances dist = ObservationDistances(o);
                ComputeTargetPoint(station.point, station.instrumentHeight, o.targetHeight,
                                   o.horizontalAngle + azimuth, dist.heightDifference,
                                   dist.horizontal, &o.point);
                const std::string oldName = o.point.name;
                // The suffix keeps an image target apart from a coordinate point of the same name.
                // The image list must be renamed along with it before the lookup, which compares
                // names exactly.
                o.point.name += "_1";
                for (KESTRADATA_IMAGELIST& r : imageList)
                    if (r.pointName == oldName && r.jobId == job.id && r.stationId == station.id &&
                        r.pointKind == 1)
                        r.pointName = o.point.name;
                FindImageRecord(job.id, station.id, 2, o.point.name, 1, &o.imageFile, &o.camera,
                                &o.imageVerticalAngle, &o.imageHorizontalAngle);
            }

            POINT_DATA own;
            ResetObservation(&own);
            own.point = station.point;
            FindJobPoint(&own.point, 0);
            obs.push_back(std::move(own));
            POINT_DATA back;
            ResetObservation(&back);
            back.point = station.backsight;
            FindJobPoint(&back.point, 0);
            // job.source is 2 here, which is also the record kind of the second file.
            FindImageRecord(job.id, station.id, job.source, back.point.name, 0, &back.imageFile,
                            &back.camera, &back.imageVerticalAngle, &back.imageHorizontalAngle);
            obs.push_back(std::move(back));

            std::unordered_set<std::string> observed;
            for (const POINT_DATA& o : obs)
                observed.insert(o.point.name);
            for (const CXYZ& p : coordinatePoints) {
                // Names alone decide here, whatever the kind. The insert also records the name, so
                // a repeated coordinate point is added once, and the station and backsight are not
                // added again.
                if (!observed.insert(p.name).second)
                    continue;
                POINT_DATA o;
                ResetObservation(&o);
                o.point = p;
                FindImageRecord(job.id, station.id, 2, p.name, 0, &o.imageFile, &o.camera,
                                &o.imageVerticalAngle, &o.imageHorizontalAngle);
                obs.push_back(std::move(o));
            }
        }
    }
    for (CSWJob& job : local)
        jobs.push_back(std::move(job));
    return 1;
}
