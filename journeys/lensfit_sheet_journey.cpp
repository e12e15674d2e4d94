// Lensfit's calibration sheet as a user meets it: File > Print Calibration Sheet,
// the sheet size A4, the chart in its window and the print dialog that opens by itself,
// printed to a PDF whose targets poppler finds on the grid of the sheet's control points;
// then File > Select Sheet Size to A1, which reloads the chart and asks to print again, and
// File > Quitting of Sheet Print Mode.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/image_tools.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::kLensfitTitle;
using journeys::Rgb;

constexpr const char* kProgram = SW_LENSFIT;

struct Blob {
    double x = 0, y = 0;
    long area = 0;
};

// Dark 4-connected parts of a grey PGM (poppler's -gray output).
std::vector<Blob> DarkBlobs(int w, int h, const std::vector<uint8_t>& grey) {
    std::vector<int> label(grey.size(), -1);
    std::vector<Blob> blobs;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (label[size_t(start)] >= 0 || grey[size_t(start)] >= 128)
            continue;
        Blob b;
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

bool ReadPgm(const std::string& path, int& w, int& h, std::vector<uint8_t>& grey) {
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

long CountDark(const Image& image) {
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgb p = image.at(x, y);
            n += p.r + p.g + p.b < 3 * 80;
        }
    return n;
}

class LensfitSheetJourney : public Journey {
protected:
    // Types the size over the offered one and confirms; the combo's completion may take the
    // first Return for itself.
    void ChooseSize(const char* name) {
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
    // The print dialog, told from the sheet window whose title also holds "Print".
    std::optional<journeys::WindowInfo> WaitForPrintDialog() {
        if (!screen().WaitForTitle("Print", 20s))
            return std::nullopt;
        return screen().WaitForDialog("Print", 10s);
    }
    bool WaitForNoPrintDialog() {
        return journeys::WaitUntil(
            [&] {
                for (const journeys::WindowInfo& w : screen().Windows())
                    if (w.title == "Print")
                        return false;
                return true;
            },
            10s);
    }
};

TEST_F(LensfitSheetJourney, PrintsTheSheetAtTheChosenSizeAndAgainAfterAnotherSize) {
    ASSERT_TRUE(Launch(kProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kLensfitTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().Focus(*main);

    // File > Print Calibration Sheet: the size first; A4 typed over the offered one.
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s));
    Shot("file_menu");
    screen().Key("a");
    ChooseSize("A4");
    if (HasFatalFailure())
        return;

    // The sheet window draws the chart and opens the print dialog by itself.
    auto print = WaitForPrintDialog();
    ASSERT_TRUE(print) << "the sheet did not ask to print";
    Shot("print_dialog");
    screen().WaitForFocus(*print, 3s);
    screen().Key("Return");
    const std::string pdf = home() + "/print.pdf";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(pdf, ec) > 1000 && !ec &&
                   testsupport::RunTool("pdfinfo", {pdf}) == 0;
        },
        30s))
        << "no PDF was written";
    auto sheet = screen().WaitForWindow("Print Calibretion Sheet", 10s);
    ASSERT_TRUE(sheet) << "no sheet window";
    // A still window is not yet a drawn one: a loaded program leaves the mapped window
    // unpainted for longer than the six alike shots take, so the targets are waited for.
    journeys::WaitUntil(
        [&] {
            return CountDark(screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height)) >
                   2000;
        },
        30s);
    const Image drawn = screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 10s);
    Shot("sheet_a4");
    EXPECT_GT(CountDark(drawn), 2000) << "no targets drawn";

    // Poppler's picture of the printed page: the 165 marks, the targets' grid 14 columns
    // of 70.69 mm down the page and 10 rows of 66.63 mm across, reduced by the A4 scale.
    std::string info;
    ASSERT_EQ(testsupport::RunTool("pdfinfo", {pdf}, &info), 0);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    ASSERT_EQ(testsupport::RunTool("pdftoppm",
                                   {"-r", "150", "-gray", "-singlefile", pdf, home() + "/page"}),
              0);
    int w = 0, h = 0;
    std::vector<uint8_t> grey;
    ASSERT_TRUE(ReadPgm(home() + "/page.pgm", w, h, grey));
    const std::vector<Blob> blobs = DarkBlobs(w, h, grey);
    ASSERT_EQ(blobs.size(), 165u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Blob& b : blobs) {
        minX = std::min(minX, b.x), maxX = std::max(maxX, b.x);
        minY = std::min(minY, b.y), maxY = std::max(maxY, b.y);
    }
    const double scale = 0.24978973927670312, mmPerPixel = 25.4 / 150.0;
    EXPECT_NEAR((maxX - minX) * mmPerPixel, 10 * 66.62730471380471 * scale, 0.3);
    EXPECT_NEAR((maxY - minY) * mmPerPixel, 14 * 70.6896551724138 * scale, 0.3);

    // File > Select Sheet Size: A1, the chart anew and the print dialog again (cancelled).
    screen().Focus(*sheet);
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s));
    screen().Key("s");
    ChooseSize("A1");
    if (HasFatalFailure())
        return;
    print = WaitForPrintDialog();
    ASSERT_TRUE(print) << "no print dialog after the new size";
    Shot("print_dialog_again");
    screen().Key("Escape");
    ASSERT_TRUE(WaitForNoPrintDialog());
    sheet = screen().WaitForWindow("Print Calibretion Sheet", 10s);
    ASSERT_TRUE(sheet);
    // The window may still show the A4 sheet for a while: the larger marks are waited for.
    journeys::WaitUntil(
        [&] {
            return CountDark(screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height)) >
                   CountDark(drawn);
        },
        30s);
    const Image a1 = screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 10s);
    Shot("sheet_a1");
    // The larger sheet shows its marks larger: more ink in the same window.
    EXPECT_GT(CountDark(a1), CountDark(drawn));

    // File > Quitting of Sheet Print Mode: the window goes.
    screen().Focus(*sheet);
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s));
    screen().Key("b");
    EXPECT_TRUE(screen().WaitForNoWindow("Print Calibretion Sheet", 10s));
    Shot("closed");
}

}  // namespace
