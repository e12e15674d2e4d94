// Comparison of drawings with small expected images kept beside the tests. With
// SW_UPDATE_EXPECTED set in the environment a missing or differing image is written
// instead (then checked by eye before it is committed).
#pragma once

#include <gtest/gtest.h>
#include "tests/support/source_dir.h"

#include <QImage>

#include <cstdlib>
#include <string>

namespace platform::testing {

// `folder` is relative to the source tree and ends with '/'.
inline std::string ExpectedPath(const std::string& name,
                                const std::string& folder = "platform/ui/tests/expected/") {
    // Appended step by step: GCC 12 warns falsely on a chain of + over a literal here.
    std::string path = testsupport::SourceDir();
    path += '/';
    path += folder;
    path += name;
    return path;
}

// Pixels whose channels differ by more than `channel_tolerance`; the images must have
// one size.
inline long CountDifferentPixels(const QImage& a, const QImage& b, int channel_tolerance) {
    if (a.size() != b.size())
        return -1;
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > channel_tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > channel_tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > channel_tolerance)
                ++n;
        }
    return n;
}

// Expects `image` to match the expected image `name` with at most `max_pixels` pixels
// off by more than `channel_tolerance`.
inline void ExpectImageIn(const std::string& folder, const QImage& image, const std::string& name,
                          int channel_tolerance = 0, long max_pixels = 0) {
    const std::string path = ExpectedPath(name, folder);
    QImage expected(QString::fromStdString(path));
    const QImage got = image.convertToFormat(QImage::Format_RGB32);
    long diff = expected.isNull()
                    ? -1
                    : CountDifferentPixels(got, expected.convertToFormat(QImage::Format_RGB32),
                                           channel_tolerance);
    if (diff >= 0 && diff <= max_pixels)
        return;
    if (std::getenv("SW_UPDATE_EXPECTED")) {
        got.save(QString::fromStdString(path));
        return;
    }
    got.save(QString::fromStdString(std::string(::testing::TempDir()) + "/got-" + name));
    ADD_FAILURE() << name << ": "
                  << (diff < 0 ? std::string("missing or other size")
                               : std::to_string(diff) + " pixels differ")
                  << " (drawn image in " << ::testing::TempDir() << ")";
}

inline void ExpectImage(const QImage& image, const std::string& name, int channel_tolerance = 0,
                        long max_pixels = 0) {
    ExpectImageIn("platform/ui/tests/expected/", image, name, channel_tolerance, max_pixels);
}

}  // namespace platform::testing
