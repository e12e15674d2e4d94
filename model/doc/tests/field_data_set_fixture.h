// Synthetic field data sets of the imaging station, written as the field software leaves
// them: the field-orientation data sets (easy ".foe", standard ".fos") with their text
// lists, occupations, instrument orientation, wide camera, small JPEGs and .ext/.swc
// files; the field-scan data set (".fsc") with its station, camera, photographs of an
// aerial strip, control points and a survey database; and the scanning data set (".fsn").
// Coordinates in the files are metres, northing before easting, as the field software
// writes them. Header-only: the model tests and the journeys write the same data sets.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "exchange/survey_db/survey_db.h"
#include "image/raster/dib.h"
#include "orientation/camera/camera.h"
#include "orientation/camera/image.h"
#include "platform/base/file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scene.h"

namespace fieldfixture {

inline void WriteText(const std::string& path, const std::string& text) {
    testsupport::WriteFileBytes(path, text);
}

inline std::string Number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    return buffer;
}

// A grey JPEG with a diagonal pattern, so that the thumbnails show something.
inline bool WriteJpeg(const std::string& path, int width, int height, int shade = 128) {
    CDib dib;
    if (!dib.CreateImage(width, height, 24, 0, false, shade))
        return false;
    return dib.SaveJpeg(path, 90);
}

// The wide camera of the imaging station: 320 x 240 pixels of 5.6 micrometres, principal
// point in the middle, no distortion.
inline CCamera WideCamera() {
    CCamera camera;
    camera.focalLength = 8.0;
    camera.principalPoint.Set(0.896, 0.672, 0.0);
    camera.resolution.Set(0.0056, 0.0056, 0.0);
    return camera;
}

// "RTS3KI_ORIENT_FILEVER1.0": telescope pixel, wide pixel, offset (mm), angles (degrees).
inline void WriteOrientFile(const std::string& path, int teleX, int teleY, int wideX, int wideY,
                            const std::string& tag = "RTS3KI_ORIENT_FILEVER1.0") {
    std::string text = tag + "\r\n";
    for (double v :
         {double(teleX), double(teleY), double(wideX), double(wideY), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0})
        text += Number(v) + "\r\n";
    WriteText(path, text);
}

// A measured point of a field-orientation data set, in metres (x easting, y northing).
struct FieldPoint {
    std::string name;
    double x, y, z;
};

// The layout of a field-orientation data set: title T in folder D, one occupation O1 at
// (500, 1000, 10) with the measured points; each point's wide image looks straight down at
// it from 10 m above (so it lies in the image centre, pixel 160, 120).
struct FieldOrientationSet {
    std::string folder;  // D, ending in '/'
    std::string title = "Site";
    std::string occupation = "O1";
    std::vector<FieldPoint> points{{"P1", 502.0, 1003.0, 1.0}, {"P2", 506.0, 1003.5, 1.5}};
    bool withWideCamera = true;
    bool standard = false;  // ".fos" with telescope images
    std::string header;     // the list file's first line; empty: the kind's own
    std::string extension;  // the list file's extension; empty: the kind's own

    std::string ListPath() const {
        return folder + title + "." + (extension.empty() ? (standard ? "fos" : "foe") : extension);
    }

    void Write() const {
        const std::string od = folder + occupation + "/";
        platform::CreateDirectories(od);
        WriteText(ListPath(), (header.empty() ? standard ? "FIELD_ORI_FOS_FILEVER1.0"
                                                         : "FIELD_ORI_FOE_FILEVER1.0"
                                              : header) +
                                  std::string("\r\n"));
        // One pair of the two images, one naming a point that has no image.
        WriteText(folder + title + ".pir", "FIELD_ORI_PIR_FILEVER1.0\r\nP1," + occupation + ",P2," +
                                               occupation + "\r\nP1," + occupation + ",P9," +
                                               occupation + "\r\n");
        WriteText(folder + title + ".occ",
                  "FIELD_ORI_OCC_FILEVER1.0\r\n" + occupation + ",1000.0,500.0,10.0\r\n");
        std::string mpt = "FIELD_ORI_MPT_FILEVER1.0\r\n";
        for (const FieldPoint& p : points)
            mpt += p.name + "," + Number(p.y) + "," + Number(p.x) + "," + Number(p.z) + "\r\n";
        WriteText(od + occupation + ".mpt", mpt);
        WriteOrientFile(od + "RTS3KI.dat", 100, 80, 150, 110);
        if (withWideCamera) {
            CCamera camera = WideCamera();
            camera.Write(od + "RTS3KIW.cmr");
        }
        for (const FieldPoint& p : points) {
            WriteJpeg(od + p.name + "W.jpg", 320, 240, 90);
            CImage ext;
            ext.center.Set(p.x, p.y, p.z + 10.0);
            ext.WriteExtFile(od + p.name + "W.ext");
            if (standard)
                WriteJpeg(od + p.name + "T.jpg", 320, 240, 160);
        }
        WriteText(folder + title + ".lyr", "FIELD_ORI_LAYER_FILEVER1.0\r\nKerb,0,3,1\r\n");
        WriteText(folder + title + ".sup",
                  "FIELD_ORI_SUBPT_FILEVER1.0\r\nS1,1001.0,501.0,2.0,Kerb\r\n");
        WriteText(folder + "kerb.pln",
                  "FIELD_ORI_POLYLINE_FILEVER1.0\r\nKerb\r\n0\r\nK1,1000.0,500.0,"
                  "1.0,0\r\nK2,1002.0,503.0,1.0,0\r\n");
    }
};

// The field-scan data set: an aerial strip of three photographs over twelve ground points
// (metres), the station file, the camera, the control points and one survey database.
struct FieldScanSet {
    std::string folder;  // D, ending in '/'
    std::string title = "Scan";
    int stationRecords = 3;
    bool withCamera = true;
    std::string databaseTitle = "area";
    static constexpr double kPixel = 0.05;  // mm: 720 x 480 pixel photographs

    testsupport::Scene Strip() const {
        testsupport::BlockLayout layout;
        layout.rows = 1;
        layout.columns = 3;
        layout.seed = 7;
        testsupport::Scene scene = testsupport::AerialBlock(layout);
        return scene;
    }
    CCamera Camera() const {
        const testsupport::Scene scene = Strip();
        CCamera camera;
        camera.focalLength = scene.focalLength;
        camera.principalPoint.Set(scene.halfWidth, scene.halfHeight, 0.0);
        camera.resolution.Set(kPixel, kPixel, 0.0);
        return camera;
    }

    void Write() const {
        platform::CreateDirectories(folder);
        WriteText(folder + title + ".fsc", "FIELD_SCAN_FSC_FILEVER1.0\r\nrest is not read\r\n");
        std::string bkh = "ST,15.0,40.0,2.0\r\n";
        if (stationRecords >= 2)
            bkh += "BS,25.0,40.0,2.0\r\n";
        if (stationRecords >= 3)
            bkh += "IH,0,0,1.5\r\n";
        WriteText(folder + "station.bkh", bkh);
        const testsupport::Scene scene = Strip();
        CCamera camera = Camera();
        if (withCamera)
            camera.Write(folder + "strip.cmr");
        const int width = static_cast<int>(2 * scene.halfWidth / kPixel);
        const int height = static_cast<int>(2 * scene.halfHeight / kPixel);
        for (const testsupport::SceneImage& shot : scene.images) {
            const std::string t = shot.name.substr(0, shot.name.find('.'));
            WriteJpeg(folder + t + ".jpg", width, height, 100);
            CImage record;
            record.fileName = t + ".jpg";
            record.width = width;
            record.height = height;
            for (const CXYZ& photo : shot.photo) {
                CXYZ pixel =
                    testsupport::PhotoToPixel(photo, camera.principalPoint, kPixel, kPixel);
                pixel.name = photo.name;
                record.imagePoints.push_back(pixel);
            }
            record.WritePointFile(folder + t + ".swc");
        }
        // Every ground point a control point, northing first.
        std::string csv;
        for (const CXYZ& g : scene.ground)
            csv += g.name + "," + Number(g.y) + "," + Number(g.x) + "," + Number(g.z) + "\r\n";
        WriteText(folder + title + ".csv", csv);
        // The scanned area: a small grid of points on a slope beside the strip, northing in X.
        CSDBPlace place{folder, nullptr};
        CSurveyDB db(0, false, place);
        db.Open(folder + databaseTitle + ".dbs", false);
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                CSPoint p;
                p.name = "D" + std::to_string(++k);
                p.x = 5.0 + 2.0 * i;   // northing
                p.y = 30.0 + 3.0 * j;  // easting
                p.z = 1.0 + 0.5 * i;
                p.code = "scan";
                db.AddPoint(p);
            }
        db.Close(true);
    }
};

// The scanning data set: station "OccInfo.inf", camera "RT.dat" and "RT.cmr", two images
// (one of 640 x 512 pixels, one of 320 x 240), scan points in feet.
struct ScanningSet {
    std::string folder;  // D, ending in '/'
    std::string title = "Wall";
    std::vector<std::string> imageNames{"w1.jpg", "w2.jpg"};
    std::string araCount;  // the image list's count line; empty: the true one
    // Named point lists (".vud"): name, northing, easting and height in the unit code's unit
    // (feet); a line of fewer than four fields is no point. The extension's case varies.
    std::vector<std::pair<std::string, std::string>> pointLists{
        {"edge.vud", "E1,100.0,50.0,2.0\r\nE2,110.0,52.0,2.5,ok\r\nE3,120.0,54.0\r\n"},
        {"kerb.VUD", "K1,200.0,60.0,1.0\r\n"}};

    std::string ListPath() const { return folder + title + ".fsn"; }

    void Write() const {
        platform::CreateDirectories(folder);
        WriteText(ListPath(), "RT_FIELD_SCAN_V1\r\n");
        WriteText(folder + "OccInfo.inf",
                  "OC1,1000.0,500.0,20.0\r\nBS1,1010.0,500.0,20.0\r\n30.0,10.0\r\n1.5\r\n"
                  "x,ENH,FG\r\n");
        WriteText(folder + "RT.dat",
                  "RT_DAT_FILE_V1\r\n320\r\n240\r\n320\r\n240\r\n0\r\n0\r\n"
                  "0\r\n0\r\n0\r\n0\r\n");
        CCamera camera = WideCamera();
        camera.Write(folder + "RT.cmr");
        std::string ara = "RT_FSCAN_AREA_FORMAT_V2\r\n" +
                          (araCount.empty() ? std::to_string(imageNames.size()) + " 1" : araCount) +
                          "\r\n0 0\r\n0 0\r\n";
        double h = 20.0;
        for (const std::string& name : imageNames) {
            ara += "90.0 " + Number(h) + " " + name + "\r\n";
            h += 15.0;
        }
        WriteText(folder + title + ".ara", ara);
        if (imageNames.size() > 0)
            WriteJpeg(folder + "w1.jpg", 640, 512, 120);
        if (imageNames.size() > 1)
            WriteJpeg(folder + "w2.jpg", 320, 240, 140);
        WriteText(folder + "a.csn",
                  "scan points\r\n10,20,3,0,0,0,0,10,0\r\n11,21,4,0,0,0,0,11,0\r\n");
        for (const auto& [name, text] : pointLists)
            WriteText(folder + name, text);
    }
};

}  // namespace fieldfixture
