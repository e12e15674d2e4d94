#include "calib/calc/calculation.h"

#include <cstdio>

#include "calib/core/image_record.h"
#include "platform/base/file.h"

namespace lensfit {

namespace {

constexpr int kSideMarks = 20;
constexpr double kUsableShare = 0.75;

// One point line of a coordinate file: parsed when it holds name, x, y and flag as the
// image record reads them, so that the valid points are counted alike; other lines are
// kept as they stand (no reader takes them as valid points).
struct SwcLine {
    bool parsed = false;
    std::string name;
    double x = 0.0;
    double y = 0.0;
    int flag = 0;
    std::string text;
};

struct SwcFile {
    std::string name;
    int width = 0;
    int height = 0;
    int count = 0;
    std::vector<SwcLine> points;
};

enum class ReadResult { Ok, CannotOpen, MissingLine, EmptyField, EmptyPointLine };

// The header (name, size, count) and, when asked, the count point lines. The count is the
// file's: point lines are read as they come, so a count no file backs asks for no memory.
ReadResult ReadSwc(const std::string& path, bool withPoints, SwcFile& out) {
    platform::StdioFile file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kText))
        return ReadResult::CannotOpen;
    try {
        std::string line;
        if (!ReadTextLine(file, line))
            return ReadResult::MissingLine;
        out.name = TrimWhite(line);
        if (!ReadTextLine(file, line))
            return ReadResult::MissingLine;
        if (IsBlank(line))
            return ReadResult::EmptyField;
        std::sscanf(line.c_str(), "%d %d", &out.width, &out.height);
        if (!ReadTextLine(file, line))
            return ReadResult::MissingLine;
        if (IsBlank(line))
            return ReadResult::EmptyField;
        std::sscanf(line.c_str(), "%d", &out.count);
        if (!withPoints)
            return ReadResult::Ok;
        for (int i = 0; i < out.count; ++i) {
            if (!ReadTextLine(file, line))
                return ReadResult::MissingLine;
            if (IsBlank(line))
                return ReadResult::EmptyPointLine;
            SwcLine p;
            std::vector<char> name(line.size() + 1);  // a field is never longer than its line
            p.parsed =
                std::sscanf(line.c_str(), "%s %lf %lf %d", name.data(), &p.x, &p.y, &p.flag) == 4;
            p.name = name.data();
            p.text = TrimWhite(line);
            out.points.push_back(std::move(p));
        }
    } catch (const platform::FileException&) {
        return ReadResult::MissingLine;
    }
    return ReadResult::Ok;
}

std::string SwcHeader(const SwcFile& f, int count) {
    return FormatText("%s\n", f.name.c_str()) + FormatText("%d\t%d\n", f.width, f.height) +
           FormatText("%d\n", count);
}

int Excluded(const SwcFile& f) {
    int n = 0;
    for (const SwcLine& p : f.points)
        if (!p.parsed || p.flag != 0)
            ++n;
    return n;
}

}  // namespace

bool EnoughValidPoints(int validPoints, int sheetTargetCount) {
    const int usable = sheetTargetCount - kSideMarks;
    // A sheet of no more targets than side marks gives no share to test against.
    if (usable <= 0)
        return validPoints > 0;
    return static_cast<double>(validPoints) / usable >= kUsableShare;
}

bool CheckImageCoordinates(const std::vector<std::string>& swcPaths, int sheetTargetCount) {
    if (swcPaths.size() < 5) {
        ShowCalcMessage(kMsgTooFewImages);
        return false;
    }
    for (const std::string& path : swcPaths) {
        CImage image;
        int valid = 0;
        if (!image.ReadPointFile(path, valid)) {
            ShowCalcMessage(kMsgImageWithoutPoints, path);
            return false;
        }
        if (valid == 0) {
            ShowCalcMessage(kMsgNoMeasuredPoint, path);
            return false;
        }
        if (!EnoughValidPoints(valid, sheetTargetCount)) {
            ShowCalcMessage(kMsgValidPointsInsufficient, path);
            return false;
        }
    }
    return true;
}

RemoveResult RemoveWorstPointInFile(const std::string& path, int worstPoint, int sheetTargetCount) {
    SwcFile f;
    switch (ReadSwc(path, true, f)) {
        case ReadResult::Ok:
            break;
        case ReadResult::CannotOpen:
            ShowCalcMessage(kMsgCannotOpen, path, platform::PromptIcon::Warning);
            return RemoveResult::Failed;
        case ReadResult::MissingLine:
        case ReadResult::EmptyField:
            ShowCalcMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
            return RemoveResult::Failed;
        case ReadResult::EmptyPointLine:
            return RemoveResult::Failed;
    }
    const int before = Excluded(f);
    int index = 0;
    for (SwcLine& p : f.points) {
        if (!p.parsed || p.flag != 0)
            continue;
        if (index++ == worstPoint) {
            p.flag = kFlagRemovedWorst;
            break;
        }
    }
    const int after = Excluded(f);
    if (after - before != 1) {
        ShowCalcMessage(kMsgCannotRemoveBadPoints);
        return RemoveResult::Failed;
    }
    std::string text = SwcHeader(f, f.count);
    for (const SwcLine& p : f.points) {
        if (p.parsed)
            text += FormatText("%s\t\t%lf\t%lf\t%d\n", p.name.c_str(), p.x, p.y, p.flag);
        else
            text += p.text + "\n";
    }
    if (!WriteResultText(path, text))
        return RemoveResult::Failed;
    if (!EnoughValidPoints(f.count - after, sheetTargetCount)) {
        ShowCalcMessage(kMsgTooFewPointsLeft);
        return RemoveResult::TooFewLeft;
    }
    return RemoveResult::Removed;
}

bool ClearImageCoordinates(const std::vector<std::string>& swcPaths) {
    for (const std::string& path : swcPaths) {
        if (path.empty()) {
            ShowCalcMessage(kMsgSwcReadFailed);
            return false;
        }
        SwcFile f;
        switch (ReadSwc(path, false, f)) {
            case ReadResult::Ok:
                break;
            case ReadResult::CannotOpen:
                continue;
            case ReadResult::MissingLine:
                ShowCalcMessage(kMsgReadFailed, path, platform::PromptIcon::Error);
                return false;
            case ReadResult::EmptyField:
            case ReadResult::EmptyPointLine:
                return false;
        }
        if (!WriteResultText(path, SwcHeader(f, 0)))
            return false;
    }
    return true;
}

}  // namespace lensfit
