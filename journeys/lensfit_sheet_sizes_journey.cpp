// The calibration sheet printed at A4 and at Letter from the sheet window: every mark of the
// printed page (standard marks, side marks and targets) stands where the control point of
// that size says, which the calculation of a project on that sheet uses.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calib/project/sheet_setup.h"
#include "calib/sheet/tests/printed_marks.h"
#include "journeys/harness.h"
#include "tests/support/image_tools.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kLensfitTitle;

struct PageBlob {
    double x = 0, y = 0;  // pixels
    long area = 0;
};

// Dark 4-connected parts of a grey PGM (poppler's -gray output).
std::vector<PageBlob> PageBlobs(int w, int h, const std::vector<uint8_t>& grey) {
    std::vector<int> label(grey.size(), -1);
    std::vector<PageBlob> blobs;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (label[size_t(start)] >= 0 || grey[size_t(start)] >= 128)
            continue;
        PageBlob b;
        stack.assign(1, start);
        label[size_t(start)] = int(blobs.size());
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            b.x += x + 0.5, b.y += y + 0.5, ++b.area;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                    continue;
                const int k = n[1] * w + n[0];
                if (label[size_t(k)] < 0 && grey[size_t(k)] < 128) {
                    label[size_t(k)] = int(blobs.size());
                    stack.push_back(k);
                }
            }
        }
        b.x /= double(b.area);
        b.y /= double(b.area);
        blobs.push_back(b);
    }
    return blobs;
}

bool ReadGreyPgm(const std::string& path, int& w, int& h, std::vector<uint8_t>& grey) {
    const std::string data = journeys::ReadFile(path);
    int maxval = 0, used = 0;
    if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
        return false;
    const size_t start = size_t(used) + 1;
    if (w <= 0 || h <= 0 || data.size() < start + size_t(w) * size_t(h))
        return false;
    grey.assign(data.begin() + long(start), data.begin() + long(start + size_t(w) * h));
    return true;
}

class LensfitSheetSizesJourney : public Journey {
protected:
    // Types the size over the offered one and confirms; the combo's completion may take the
    // first Return for itself.
    void ChooseSheetSize(const char* name) {
        auto size = screen().WaitForDialog("Select Sheet Size", 10s);
        ASSERT_TRUE(size) << "no sheet size dialog";
        screen().WaitForFocus(*size, 3s);
        screen().Key("a", {"Control_L"});
        screen().Type(name);
        Shot(std::string("size_") + name);
        screen().Key("Return");
        if (!screen().WaitForNoWindow("Select Sheet Size", 3s))
            screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Select Sheet Size", 10s));
    }
    // The print dialog that the sheet window opens by itself, taken with Return: the PDF.
    void PrintToPdf(const std::string& pdf) {
        ASSERT_TRUE(screen().WaitForTitle("Print", 30s)) << "the sheet did not ask to print";
        const auto print = screen().WaitForDialog("Print", 10s);
        ASSERT_TRUE(print);
        screen().Key("Return");
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                std::error_code ec;
                return std::filesystem::file_size(pdf, ec) > 1000 && !ec &&
                       testsupport::RunTool("pdfinfo", {pdf}) == 0;
            },
            60s))
            << "no PDF was written";
    }
    // The printed marks against the control points of `sheetName`: the page's offset (the
    // print dialog's margins) is the mean difference of the 145 discs; then every disc
    // within 0.1 mm of its point, and every side mark's square, measured by its edges on a
    // finer raster of its own, within 0.1 mm along its wedge and across.
    void ExpectMarksOnControlPoints(const std::string& pdf, const char* sheetName,
                                    double sheetScale) {
        constexpr int kDpi = 300;
        const std::string stem = home() + "/page_" + sheetName;
        ASSERT_EQ(testsupport::RunTool(
                      "pdftoppm", {"-r", std::to_string(kDpi), "-gray", "-singlefile", pdf, stem}),
                  0);
        int w = 0, h = 0;
        std::vector<uint8_t> grey;
        ASSERT_TRUE(ReadGreyPgm(stem + ".pgm", w, h, grey));
        const std::vector<PageBlob> blobs = PageBlobs(w, h, grey);
        ASSERT_EQ(blobs.size(), 165u);
        const double mm = 25.4 / kDpi;
        const lensfit::SheetSize& sheet = *lensfit::FindSheetSize(sheetName);
        const std::vector<lensfit::CPoint3D> points = lensfit::MakeSheetControlPoints(sheet);
        // The page puts the sheet's x down and its y to the right. The discs are the 145
        // largest parts.
        std::vector<PageBlob> discs = blobs;
        std::sort(discs.begin(), discs.end(),
                  [](const PageBlob& a, const PageBlob& b) { return a.area > b.area; });
        discs.resize(145);
        double bx = 0, by = 0, px = 0, py = 0;
        for (const PageBlob& b : discs)
            bx += b.x * mm / 145, by += b.y * mm / 145;
        for (const lensfit::CPoint3D& p : points)
            if (p.number > 0)
                px += p.y * 1000.0 / 145, py += p.x * 1000.0 / 145;
        // A side mark's square is 8 mm on the A1 sheet.
        const double side = 8.0 * sheetScale / 0.7073170731707317;
        double worst = 0.0, worstAlong = 0.0, worstAcross = 0.0;
        int discCount = 0, sideMarks = 0;
        for (const lensfit::CPoint3D& p : points) {
            const double ex = p.y * 1000.0 - px + bx, ey = p.x * 1000.0 - py + by;
            if (p.number > 0) {
                double nearest = 1e9;
                for (const PageBlob& b : discs)
                    nearest = std::min(nearest, std::hypot(b.x * mm - ex, b.y * mm - ey));
                EXPECT_LT(nearest, 0.1) << sheetName << " point " << p.number;
                worst = std::max(worst, nearest);
                ++discCount;
                continue;
            }
            // -(10 j + k): j = 1 right of its mark, 2 left, 3 above, 4 below.
            static constexpr int kTowardsMark[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            const int j = -p.number / 10;
            const int towardsDown = kTowardsMark[j - 1][0], towardsRight = kTowardsMark[j - 1][1];
            constexpr int kFine = 600;
            const double fine = 25.4 / kFine;
            const int left = std::max(0, int((ex - side) / fine)),
                      top = std::max(0, int((ey - side) / fine)), size = int(2 * side / fine) + 1;
            const std::string crop = home() + "/mark_" + sheetName;
            ASSERT_EQ(
                testsupport::RunTool(
                    "pdftoppm", {"-r", std::to_string(kFine), "-gray", "-x", std::to_string(left),
                                 "-y", std::to_string(top), "-W", std::to_string(size), "-H",
                                 std::to_string(size), "-singlefile", pdf, crop}),
                0);
            int cw = 0, ch = 0;
            std::vector<uint8_t> cgrey;
            ASSERT_TRUE(ReadGreyPgm(crop + ".pgm", cw, ch, cgrey));
            const lensfit::printed::GreyPage square{cw, ch, cgrey.data(), fine};
            double x = 0.0, y = 0.0;
            ASSERT_TRUE(lensfit::printed::SideMarkCentre(square, ex - left * fine, ey - top * fine,
                                                         side, towardsRight, towardsDown, x, y))
                << sheetName << " side mark " << p.number;
            x += left * fine;
            y += top * fine;
            const double along = (x - ex) * towardsRight + (y - ey) * towardsDown;
            const double across = (x - ex) * towardsDown - (y - ey) * towardsRight;
            EXPECT_LT(std::fabs(along), 0.1) << sheetName << " side mark " << p.number;
            EXPECT_LT(std::fabs(across), 0.1) << sheetName << " side mark " << p.number;
            worstAlong = std::max(worstAlong, std::fabs(along));
            worstAcross = std::max(worstAcross, std::fabs(across));
            ++sideMarks;
        }
        EXPECT_EQ(discCount, 145);
        EXPECT_EQ(sideMarks, 20);
        std::printf(
            "%s: the 145 discs within %.3f mm of their control points, the 20 side marks "
            "within %.3f mm along and %.3f mm across\n",
            sheetName, worst, worstAlong, worstAcross);
    }
};

TEST_F(LensfitSheetSizesJourney, PrintsA4AndLetterOnTheirOwnControlPoints) {
    SW_REQUIRE_IMAGE_TOOL("pdftoppm");
    ASSERT_TRUE(Launch(SW_LENSFIT, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);
    const std::string pdf = home() + "/print.pdf";

    // File > Print Calibration Sheet at A4: the print dialog, Return, the PDF.
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s));
    screen().Key("a");
    ChooseSheetSize("A4");
    if (HasFatalFailure())
        return;
    PrintToPdf(pdf);
    if (HasFatalFailure())
        return;
    Shot("printed_a4");
    ExpectMarksOnControlPoints(pdf, "A4", 0.24978973927670312);

    // File > Select Sheet Size: Letter, printed the same way.
    std::filesystem::remove(pdf);
    auto sheet = screen().WaitForWindow("Print Calibretion Sheet", 10s);
    ASSERT_TRUE(sheet) << "no sheet window";
    screen().Focus(*sheet);
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s));
    screen().Key("s");
    ChooseSheetSize("LT");
    if (HasFatalFailure())
        return;
    PrintToPdf(pdf);
    if (HasFatalFailure())
        return;
    Shot("printed_letter");
    ExpectMarksOnControlPoints(pdf, "LT", 0.23465096719932715);
}

}  // namespace
