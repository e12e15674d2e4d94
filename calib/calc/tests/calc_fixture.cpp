// The calculation tests' fixture: a numbered sheet of targets, its .swc files and a stand-in
// document over generated projects.
#include "calib/calc/tests/calc_fixture.h"

#include <gtest/gtest.h>
#include <cstdio>

#include "calib/core/text_io.h"
#include "tests/support/file_bytes.h"

namespace lensfit::testing {

// Builds a synthetic calibration project whose true camera, poses and targets are known, and gives
// the calculation a document to run on. MakeGeneratedProject shoots the sheet, writes one .swc per
// image and fills the document's names, control points and sizes. The document's
// BuildCoordinateFileList then derives the principal point and the .swc paths, which
// LoadOrientation reads, so it has to run before LoadOrientation.
std::vector<CXYZ> NumberedSheet() {
    std::vector<CXYZ> t;
    const double marks[4][2] = {{-120, 120}, {120, 120}, {120, -120}, {-120, -120}};
    for (int k = 0; k < 4; ++k)
        t.emplace_back(FormatText("%d", k + 1), marks[k][0], marks[k][1], 0.0);
    t.emplace_back("5", 0.0, 0.0, 0.0);
    const double side[4][2] = {{8, 0}, {-8, 0}, {0, 8}, {0, -8}};  // right, left, up, down
    // The marks around a corner get negative numbers, tens for the side and units for the corner,
    // so they can't clash with the positive ones: right of corner 1 is -11, below corner 4 is -44.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            t.emplace_back(FormatText("%d", -(10 * (j + 1) + k + 1)), marks[k][0] + side[j][0],
                           marks[k][1] + side[j][1], 0.0);
    // Numbers run along x first, then up in y: 101 lies at (-135, -135), 110 at (135, -135) and
    // 200 at (135, 135).
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            t.emplace_back(FormatText("%d", 101 + i * 10 + j), -135.0 + 30.0 * j, -135.0 + 30.0 * i,
                           0.0);
    return t;
}

// The flags go by position in imagePoints, not by point number; a list shorter than the points
// leaves the rest at 0.
void WriteSwcFile(const std::string& path, const CImage& image, const std::vector<int>& flags) {
    std::string text = image.fileName + "\r\n";
    text += FormatText("%d\t%d\r\n", image.width, image.height);
    text += FormatText("%d\r\n", static_cast<int>(image.imagePoints.size()));
    for (size_t i = 0; i < image.imagePoints.size(); ++i) {
        const CXYZ& p = image.imagePoints[i];
        text += FormatText("%s\t\t%lf\t%lf\t%d\r\n", p.name.c_str(), p.x, p.y,
                           i < flags.size() ? flags[i] : 0);
    }
    testsupport::WriteFileBytes(path, text);
}

std::vector<int> SwcFlags(const std::string& path) {
    const std::string bytes = testsupport::ReadFileBytes(path);
    std::vector<int> flags;
    size_t start = 0;
    int line = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string text = bytes.substr(start, end - start);
        long number, flag;
        double x, y;
        // The count goes up before the parse, so the three header lines are passed over whatever
        // they hold. A later line that lacks four numbers adds no flag, which shifts the positions
        // of those after it.
        if (++line > 3 && std::sscanf(text.c_str(), "%ld%lf%lf%ld", &number, &x, &y, &flag) == 4)
            flags.push_back(static_cast<int>(flag));
        start = end + 1;
    }
    return flags;
}

bool FakeDoc::BuildCoordinateFileList() {
    if (m_dPixelSizeX == 0.0)
        m_dPixelSizeX = 0.001;
    if (m_dPixelSizeY == 0.0)
        m_dPixelSizeY = 0.001;
    // The default pixel sizes above stay set even when this refuses.
    if (imageWidth == 0 || imageHeight == 0)
        return false;
    // Half the image in pixel size units: 3000 pixels at 0.001 give 1.5.
    m_dPrincipalX = imageWidth * 0.5 * m_dPixelSizeX;
    m_dPrincipalY = imageHeight * 0.5 * m_dPixelSizeY;
    m_aSwcPaths.clear();
    for (const std::string& image : m_lstImageNames)
        m_aSwcPaths.push_back(m_strProjectFolder + FileTitle(image) + ".swc");
    return true;
}

bool FakeDoc::LoadOrientation(const std::vector<CXYZ>& controls, COrientation& o) {
    o.Reset();
    o.name = m_strProjectName;
    CCamera camera;
    camera.name = "CameraInit";
    camera.focalLength = m_dInitFocal;
    camera.principalPoint = CXYZ(m_dPrincipalX, m_dPrincipalY, 0.0);
    camera.resolution = CXYZ(m_dPixelSizeX, m_dPixelSizeY, 0.0);
    if (m_nDistortionModel == 1 || m_nDistortionModel == 2)
        camera.distortion.SetModel(m_nDistortionModel);
    o.AddCamera(camera);
    // The camera is already in the orientation when too few paths end the load here.
    if (m_aSwcPaths.size() < 5)
        return false;
    for (const std::string& path : m_aSwcPaths) {
        CImage image;
        int kept = 0;
        // An unreadable file is skipped, so the orientation may hold fewer images than there are
        // paths.
        if (image.ReadPointFile(path, kept))
            o.AddImage(0, image);
    }
    o.SetControlPoints(controls, CXYZ(m_dCtrlAccuracy[0], m_dCtrlAccuracy[1], m_dCtrlAccuracy[2]),
                       1000.0);
    return o.UpdateAll();
}

// The folder must end in a separator, as names are appended directly, and at least one image is
// needed because the document takes its size from the first.
GeneratedProject MakeGeneratedProject(const std::string& folder, FakeDoc& doc, int images,
                                      double noise, double initFocal, bool knownPixelSize) {
    GeneratedProject g;
    g.folder = folder;
    g.scene.truth = TrueCamera(kDistRadial2Decentring);
    g.scene.poses = SheetPoses(images);
    g.scene.targets = NumberedSheet();
    for (int i = 0; i < images; ++i) {
        CImage image = ShootImage(g.scene.truth, g.scene.poses[static_cast<size_t>(i)],
                                  g.scene.targets, i, noise, 3);
        image.fileName = folder + image.name + ".JPG";
        WriteSwcFile(folder + image.name + ".swc", image);
        doc.m_lstImageNames.push_back(image.fileName);
        g.scene.images.push_back(std::move(image));
    }
    doc.m_nImageCount = images;
    doc.m_strProjectFolder = folder;
    // Control points are stored at a thousandth of the sheet's coordinates, -120 becoming -0.12;
    // stoi relies on every target name being an integer.
    for (const CXYZ& t : g.scene.targets)
        doc.m_aControlPoints.push_back(std::make_unique<CPoint3D>(std::stoi(t.name), t.x / 1000.0,
                                                                  t.y / 1000.0, t.z / 1000.0));
    doc.imageWidth = g.scene.images.front().width;
    doc.imageHeight = g.scene.images.front().height;
    doc.m_dInitFocal = initFocal;
    // Otherwise the document keeps its own pixel size, and a zero there becomes 0.001 in
    // BuildCoordinateFileList.
    if (knownPixelSize) {
        doc.m_dPixelSizeX = g.scene.truth.resolution.x;
        doc.m_dPixelSizeY = g.scene.truth.resolution.y;
    }
    return g;
}

}  // namespace lensfit::testing
