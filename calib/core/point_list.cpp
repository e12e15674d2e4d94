/*
 * Reads comma-separated point lists line by line into points, and writes them by building the
 * whole text in memory before handing it over in a single call.
 */
#include "calib/core/point_list.h"

#include "calib/core/core_messages.h"
#include "calib/core/text_io.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace lensfit {

namespace {

constexpr size_t kFieldCount = 4;

}  // namespace

bool ImportPointsCsv(const std::string& path, std::vector<CXYZ>& points) {
    points.clear();
    if (path.empty())
        return false;
    platform::StdioFile file;
    if (!OpenTextFile(file, path, kMsgFileAccessError))
        return false;
    std::string line;
    try {
        while (ReadTextLine(file, line)) {
            if (line.empty())
                continue;
            std::string fields[kFieldCount];
            size_t start = 0;
            // A last field without a comma ends at the end of the line and pushes start past
            // line.size(), which stops the loop before substr could throw. In "P1,1.5,2" start
            // goes 0, 3, 7, 9 against a length of 8, so z stays empty and reads 0.
            for (size_t i = 0; i < kFieldCount && start <= line.size(); ++i) {
                size_t comma = line.find(',', start);
                if (comma == std::string::npos)
                    comma = line.size();
                fields[i] = TrimWhite(line.substr(start, comma - start));
                start = comma + 1;
            }
            if (fields[0].empty())
                continue;
            CXYZ point;
            point.name = fields[0];
            point.x = platform::AtoF(fields[1].c_str());
            point.y = platform::AtoF(fields[2].c_str());
            point.z = platform::AtoF(fields[3].c_str());
            points.push_back(point);
        }
    } catch (const platform::FileException&) {
        // A list cut short by a read error is not handed on as if it were whole.
        points.clear();
        return false;
    }
    return true;
}

bool ExportPointsCsv(const std::string& path, const std::vector<CXYZ>& points) {
    if (path.empty())
        return false;
    std::string text;
    for (const CXYZ& p : points) {
        text += p.name;
        // Six decimals limit what survives a round trip: 1.23456789 comes back as 1.234568.
        text += FormatText(",%.6lf,%.6lf,%.6lf\n", p.x, p.y, p.z);
    }
    return WriteTextFile(path, text, kMsgFileAccessError);
}

}  // namespace lensfit
