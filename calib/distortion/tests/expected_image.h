// The distortion plots' expected pictures, kept in calib/distortion/tests/expected/ after
// they were looked at, and the known camera file they show. A run with SW_UPDATE_EXPECTED
// set writes the picture instead of comparing, for the next look.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>

#include "tests/support/source_dir.h"

namespace lensfit::expected {

// 6.4 x 4.8 mm of 3 µm pixels, K1, K2, P1 and P2 all at work (tests/fixtures/README.md).
inline std::string KnownCameraFile() {
    return testsupport::SourceDir() + "/tests/fixtures/cmr/distortion_plot_camera.cmr";
}

inline std::string ExpectedPath(const std::string& name) {
    return testsupport::SourceDir() + "/calib/distortion/tests/expected/" + name;
}

// Every pixel of `got` within `area` (all of it when empty) equals the expected picture's.
inline void ExpectPicture(const QImage& got, const std::string& name, QRect area = {}) {
    const QImage part =
        (area.isEmpty() ? got : got.copy(area)).convertToFormat(QImage::Format_RGB32);
    const std::string path = ExpectedPath(name);
    if (std::getenv("SW_UPDATE_EXPECTED") != nullptr) {
        ASSERT_TRUE(part.save(QString::fromStdString(path))) << path;
        return;
    }
    const QImage want = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(want.isNull()) << path;
    ASSERT_EQ(want.size(), part.size()) << name;
    long differ = 0;
    QPoint first;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if (want.pixel(x, y) != part.pixel(x, y) && differ++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(differ, 0) << name << ": first at " << first.x() << ", " << first.y();
}

}  // namespace lensfit::expected
