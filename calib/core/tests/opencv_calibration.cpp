// The independent reference: OpenCV's calibration of the same synthetic sheet project.
#include "calib/core/tests/opencv_calibration.h"

#include <opencv2/calib3d.hpp>

namespace lensfit::testing {

// Pairs each image's measured points with the sheet targets by name, giving one list of object
// points and one of pixels per view, and hands them to OpenCV to estimate a single shared camera.
// Points without a matching target are left out. The project needs at least one image.
ReferenceCamera CalibrateWithOpenCv(const SheetProject& project) {
    std::vector<std::vector<cv::Point3f>> objects;
    std::vector<std::vector<cv::Point2f>> pixels;
    for (const CImage& im : project.images) {
        std::vector<cv::Point3f> o;
        std::vector<cv::Point2f> p;
        for (const CXYZ& q : im.imagePoints) {
            for (const CXYZ& t : project.targets)
                if (t.name == q.name) {
                    // Both lists grow together, since OpenCV matches them by index. The sheet is
                    // taken as the plane z = 0.
                    o.emplace_back(static_cast<float>(t.x), static_cast<float>(t.y), 0.0f);
                    p.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
                }
        }
        objects.push_back(o);
        pixels.push_back(p);
    }
    const CImage& first = project.images.front();
    ReferenceCamera r;
    // With the aspect ratio fixed, OpenCV takes fx / fy from this input matrix; the identity makes
    // it 1.
    r.matrix = cv::Mat::eye(3, 3, CV_64F);
    r.distortion = cv::Mat::zeros(5, 1, CV_64F);
    std::vector<cv::Mat> rvecs, tvecs;
    // The first image's size serves for every view.
    r.rms = cv::calibrateCamera(objects, pixels, cv::Size(first.width, first.height), r.matrix,
                                r.distortion, rvecs, tvecs, cv::CALIB_FIX_ASPECT_RATIO);
    return r;
}

}  // namespace lensfit::testing
