// The model's photographs in space: every oriented image as a small textured rectangle at
// its camera's projection centre, facing along the camera's viewing direction, and in the
// device view the images of the current station as patches on the sphere guide, kept in
// step with the image list whenever the display data are rebuilt. Record k always belongs to
// tile k of the list, so the selection of the list outlines the right frames; a frame that
// cannot be built stays in its place, not loaded.
#include <GL/gl.h>

#include <algorithm>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "views/gl/gl_view.h"

namespace {

// The file title of an image path: no folder (either separator), no extension.
std::string FileTitle(const std::string& path) {
    // Either separator may come last, so both are searched. The folder goes first, so a dot in a
    // folder name can't cut the title: "a.b/img.01.jpg" gives "img.01", and "a.b/img" gives "img".
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The label is appended to the model folder with nothing in between, so m_modelFolder has to end
// with its separator.
std::string AbsoluteInModel(const CMensuraDoc& doc, const std::string& label) {
    if (label.empty() || label[0] == '/')
        return label;
    return doc.m_modelFolder + label;
}

}  // namespace

// The fit scale comes first because BuildCameraFrameGeometry sizes the outlines with
// m_rebuildScale; frames rebuilt before it is set would take the size of the previous scale.
void CGLView::UpdateImageDisplays() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Frames are 50 pixels wide at the scale that fits the data without them; the extent of
    // the last frame would be none at the first display.
    CXYZ lo, hi;
    // The flag is raised around this one call only, so other calls of ComputeDataExtent find it
    // cleared.
    m_bExtentWithoutFrames = true;
    ComputeDataExtent(lo, hi);
    m_bExtentWithoutFrames = false;
    m_rebuildScale = ComputeFitScale(m_viewport[2], m_viewport[3], lo, hi);
    UpdateTinTextures();
    if (doc->m_showPanoramicImage && m_viewMode == kDeviceView)
        UpdatePanoramas();
    // The camera network switch counts in the perspective view only; the parallel view refreshes
    // its frames whatever the switch says.
    if ((doc->m_showCameraNetwork && m_viewMode == kPerspective) || m_viewMode == kParallel)
        UpdateCameraFrames();
    ClearTinTextureRequests();
    // A changed or newly shown ortho image gets its textures and frame again.
    if (doc->m_showOrthoImages || ToolMode() == CMensuraDoc::kPreviewOrthoToolMode) {
        ReleaseCameraTextures();
        BuildOrthoImageFrame();
    }
}

// Callers append a file name straight to the result. A folder taken from the history therefore
// gets a closing slash here, while the model folder, used when the history has no folder or entry,
// is returned as it stands.
std::string CGLView::OrientationFolder() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return {};
    const CHistoryFileEx& history = doc->m_orientationHistory;
    std::string folder = history.GetFolder().empty()
                             ? std::string()
                             : history.GetEntryPath(history.GetCurrentIndex());
    if (folder.empty())
        return doc->m_modelFolder;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// Goes from the cheap steps to the costly one: the geometry must succeed before the tile is
// uploaded, so an image without orientation costs no texture. The texture name belongs to the
// caller and is not deleted on failure.
bool CGLView::BuildCameraFrame(const std::string& path, unsigned texture, int i, CScanImg& record) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || i < 0 || i >= doc->m_imageList.GetCount())
        return false;
    // The orientation snapshot the frames are read from is written when it is missing.
    const std::string folder = OrientationFolder();
    if (folder.empty())
        return false;
    // Only a missing folder triggers the writing. A folder that exists but lacks the file of one
    // image is left alone, and BuildCameraFrameGeometry then falls back on the orientation run.
    if (!platform::IsDirectory(folder)) {
        if (!platform::CreateDirectories(folder))
            return false;
        doc->SaveOrientationFiles(folder);
    }
    if (!BuildCameraFrameGeometry(path, record))
        return false;
    const CDibEx* tile = doc->m_imageList.GetTile(i);
    if (!tile)
        return false;
    const int made = MakeTexture(*tile, texture, true, 0, 0, 1.0, 0, 0);
    glDisable(GL_TEXTURE_2D);
    return made == 1;
}

// The GL context must already be current, since names are deleted and generated here without
// MakeCurrent, unlike in ReleaseCameraFrames.
void CGLView::UpdateCameraFrames() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const CDibList& list = doc->m_imageList;
    const int n = list.GetCount();
    // Records of tiles that went, or whose image is another now, give their textures back.
    std::vector<GLuint> deletes;
    // This sweep must come before the resize, which would drop surplus records together with their
    // texture names. If the list A, B, C becomes A, C, record 1 no longer matches its label and
    // record 2 is past the end; both textures go, and C gets a new one as record 1.
    for (size_t k = 0; k < m_scanImages.size(); ++k) {
        CScanImg& r = m_scanImages[k];
        // The index is tested first so that GetLabel is not asked for a tile past the end.
        if (int(k) >= n || r.label != list.GetLabel(int(k))) {
            if (r.texture != 0)
                deletes.push_back(r.texture);
            r = CScanImg();
        }
    }
    m_scanImages.resize(size_t(std::max(n, 0)));
    if (!deletes.empty())
        glDeleteTextures(GLsizei(deletes.size()), deletes.data());
    for (int k = 0; k < n; ++k) {
        CScanImg& r = m_scanImages[size_t(k)];
        const std::string label = list.GetLabel(k);
        // The frame follows the orientation at every rebuild (the files are small); the
        // texture is made only for a tile it was not made for.
        CScanImg fresh;
        fresh.label = label;
        fresh.name = FileTitle(label);
        // The name is carried over even from a record that failed to load, so repeated failures
        // reuse one texture name instead of generating another at each rebuild.
        fresh.texture = r.texture;
        if (fresh.texture == 0)
            glGenTextures(1, &fresh.texture);
        // A label whose own path is not found still counts as existing when a file of the same
        // name lies directly in the model folder.
        const size_t slash = label.find_last_of("/\\");
        const bool exists =
            platform::PathExists(AbsoluteInModel(*doc, label)) ||
            platform::PathExists(doc->m_modelFolder +
                                 (slash == std::string::npos ? label : label.substr(slash + 1)));
        // Here r is still the previous record, and loaded == 1 tells that its texture was already
        // filled. If only the geometry fails now, loaded falls to 0, and the next rebuild takes
        // the full path and fills the same texture name again.
        if (exists && r.loaded == 1 && r.label == label) {
            fresh.loaded = BuildCameraFrameGeometry(label, fresh) ? 1 : 0;
        } else {
            fresh.loaded = exists && BuildCameraFrame(label, fresh.texture, k, fresh) ? 1 : 0;
        }
        // Stored on failure too: the label kept here is what lets the next sweep recognise the
        // record and keep its texture.
        r = fresh;
    }
}

// The image record of the orientation run is fetched first, and the .ext file is then read over
// it. Direction and position are set only on success, but the outline may have been touched by a
// failed call, so callers must go by the result.
bool CGLView::BuildCameraFrameGeometry(const std::string& path, CScanImg& record) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    const std::string title = FileTitle(path);
    const std::string ext = OrientationFolder() + title + ".ext";
    CImage image;
    const int known = doc->GetOrientationRun().GetImageRecord(title, image);
    // The snapshot's exterior orientation; without one, that of the model's own orientation
    // (a calculation the snapshot has not taken yet).
    const bool read = platform::PathExists(ext) && image.ReadExtFile(ext);
    // A snapshot file that was read is enough by itself; otherwise the run must know the image and
    // have it oriented. The pixel size has to be positive in both cases.
    if ((!read && !(known && image.oriented >= 1)) || image.width <= 0 || image.height <= 0)
        return false;
    CXYZ0 direction;
    if (!CameraFrameOutline(image, m_rebuildScale, record.outline, direction))
        return false;
    record.direction.Set(direction.x, direction.y, direction.z);
    record.position.Set(image.center.x, image.center.y, image.center.z);
    return true;
}

// Makes the context current itself, so it can be called outside drawing. When GL is not ready no
// GL call is made, but the records are cleared all the same.
void CGLView::ReleaseCameraFrames() {
    std::vector<GLuint> names;
    for (const CScanImg& r : m_scanImages)
        if (r.texture != 0)
            names.push_back(r.texture);
    if (!names.empty() && IsGLReady()) {
        MakeCurrent();
        glDeleteTextures(GLsizei(names.size()), names.data());
        ReleaseCurrent();
    }
    m_scanImages.clear();
}

void CGLView::DrawCameraFrames() {
    // These four groups cover what is changed below, including the material, shade model, texture
    // environment and binding, so the pop gives the caller its state back.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_TEXTURE_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    // GL_MODULATE multiplies the picture by the lighting; GL_DECAL shows opaque texels in their
    // own colours.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m_bTextureShading ? GL_MODULATE : GL_DECAL);
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f}, diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    for (const CScanImg& r : m_scanImages) {
        if (r.loaded != 1 || r.outline.GetCount() < 4)
            continue;
        glBindTexture(GL_TEXTURE_2D, r.texture);
        glBegin(GL_QUADS);
        // The normal points against the viewing direction, so the lit side is the one seen from
        // behind the camera.
        glNormal3d(-r.direction.x, -r.direction.y, -r.direction.z);
        for (const CVertex& v : r.outline.vertices) {
            glTexCoord2f(v.u, v.v);
            // The origin is subtracted in double precision before GL gets the value, as GL
            // commonly works in single precision. With an origin of 500000, x = 500123.25 is
            // passed as 123.25.
            glVertex3d(v.x - m_origin.x, v.y - m_origin.y, v.z - m_origin.z);
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
}

void CGLView::DrawSelectedCameraFrames() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    // Without the depth test the outline also shows where other geometry covers the frame.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glLineWidth(3.0f);
    GlColor(SelectedObjectsColor(GetHost().Settings()));
    for (int k = 0; k < doc->m_imageList.GetCount(); ++k) {
        // The size check covers a list that has grown since the records were last rebuilt.
        if (!doc->m_imageList.IsSelected(k) || size_t(k) >= m_scanImages.size())
            continue;
        const CScanImg& r = m_scanImages[size_t(k)];
        if (r.loaded != 1)
            continue;
        glBegin(GL_LINE_LOOP);
        for (const CVertex& v : r.outline.vertices)
            glVertex3d(v.x - m_origin.x, v.y - m_origin.y, v.z - m_origin.z);
        glEnd();
    }
    glPopAttrib();
    // Set after the pop, so depth testing is on when this returns, whatever it was before.
    glEnable(GL_DEPTH_TEST);
}

// ---- panoramas: the images of the current station laid onto the sphere guide

bool CGLView::LoadTextureImage(const std::string& path, int maxWidth, int maxHeight, CDibEx& dib) {
    if (!platform::PathExists(path))
        return false;
    // The size limits reach only the JPEG and TIFF readers; any other file type fails.
    switch (GetImageFileType(path)) {
        case 0:
            return dib.OpenMappedBmp(path);  // mapped: no reduction
        case 1:
            return dib.ReadJpeg(path, {}, maxWidth, maxHeight);
        case 2: {
            platform::File file;
            if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
                return false;
            return dib.ReadTiffToMemory(file, maxWidth, maxHeight);
        }
        default:
            return false;
    }
}

// A picture that can't be loaded still leaves a record, with loaded at 0, and the result is true.
// UpdatePanoramas then counts the image as present and does not try it again while it stays
// wanted. A failed outline adds no record, so that image is tried at the next update.
bool CGLView::BuildPanorama(int i) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || i < 0 || i >= doc->m_imageList.GetCount())
        return false;
    const std::string label = doc->m_imageList.GetLabel(i);
    CImage image;
    // Tested before a texture name is generated, so this exit has nothing to free.
    if (!doc->GetOrientationRun().GetImageRecord(FileTitle(label), image) ||
        !CanBePanorama(image.camera.focalLength))
        return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    const platform::Size limit = GetTextureSizeLimit();
    const size_t slash = label.find_last_of("/\\");
    // Any folder in the label is dropped; the picture is looked for directly in the model folder.
    const std::string file = slash == std::string::npos ? label : label.substr(slash + 1);
    CDibEx dib;
    CScanImg record;
    record.texture = name;
    if (LoadTextureImage(doc->m_modelFolder + file, limit.cx, limit.cy, dib)) {
        record.loaded = MakeTexture(dib, name, true, 0, 0, 1.0, 0, 0) == 1 ? 1 : 0;
        glDisable(GL_TEXTURE_2D);
    }
    CXYZ0 direction;
    if (!PanoramaOutline(image, record.outline, direction)) {
        glDeleteTextures(1, &name);
        return false;
    }
    // The outline is scaled from this radius to that of the sphere guide when it is drawn.
    record.radius = image.camera.focalLength;
    record.direction.Set(direction.x, direction.y, direction.z);
    record.position.Set(image.center.x, image.center.y, image.center.z);
    record.name = FileTitle(label);
    record.label = label;
    m_panoImages.push_back(std::move(record));
    return true;
}

void CGLView::UpdatePanoramas() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const CDibList& list = doc->m_imageList;
    std::vector<int> wanted;
    for (int k = 0; k < list.GetCount(); ++k)
        if (list.GetMark(k) == doc->m_stations.currentId)
            wanted.push_back(k);
    std::vector<GLuint> deletes;
    // Each record either strikes its tile off the wanted list or is removed, apart from those the
    // list no longer names. With tiles 3, 5 and 7 wanted and 5 and 9 present, 9 is removed and 3
    // and 7 are built. A second record of the same tile finds it struck off already and goes too.
    std::erase_if(m_panoImages, [&](const CScanImg& r) {
        const int tile = list.FindByFileNameNoCase(r.name);
        if (tile < 0)
            return false;  // an image the list no longer names stays until it is rebuilt
        if (auto it = std::find(wanted.begin(), wanted.end(), tile); it != wanted.end()) {
            wanted.erase(it);  // shown already
            return false;
        }
        if (r.texture != 0)
            deletes.push_back(r.texture);
        return true;
    });
    if (!deletes.empty())
        glDeleteTextures(GLsizei(deletes.size()), deletes.data());
    for (int k : wanted)
        BuildPanorama(k);
}

// Converts one unit of the settings to unit 0; without settings unit 0 stands on both sides.
double CGLView::MetresPerUnit() const {
    const AppSettings* s = GetHost().Settings();
    return ConvertUnitValue(s ? s->unit : 0, 0, 1.0);
}

void CGLView::DrawPanoramas() {
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    const CXYZ0 origin(m_origin.x, m_origin.y, m_origin.z);
    const double perUnit = MetresPerUnit();
    for (const CScanImg& r : m_panoImages) {
        // Written as a negation so that a NaN radius is refused along with zero and negative ones,
        // before the division below.
        if (r.loaded != 1 || !(r.radius > 0.0) ||
            !PanoramaInReach(CXYZ0(r.position.x, r.position.y, r.position.z), origin, perUnit))
            continue;
        // Brings the outline onto the sphere guide: a sphere radius of 5 and a record radius of 20
        // give a factor of 0.25. The vertices are not shifted by m_origin, because the patches lie
        // around the local origin; the camera position serves only the reach test.
        const double f = m_sphereRadius / r.radius;
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, r.texture);
        glBegin(GL_QUADS);
        for (const CVertex& v : r.outline.vertices) {
            glTexCoord2f(v.u, v.v);
            glVertex3d(v.x * f, v.y * f, v.z * f);
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }
    glPopAttrib();
}

void CGLView::DrawSelectedPanoramaOutlines() {
    CMensuraDoc* doc = GetDocument();
    const CStationSheetClicks* sheet = GetHost().StationSheet();
    if (!doc || !sheet || !sheet->featureListShown)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glLineWidth(3.0f);
    GlColor(SelectedObjectsColor(GetHost().Settings()));
    const CXYZ0 origin(m_origin.x, m_origin.y, m_origin.z);
    const double perUnit = MetresPerUnit();
    for (const CScanImg& r : m_panoImages) {
        // The same conditions as in DrawPanoramas, so no outline appears without its patch.
        if (r.loaded != 1 || !(r.radius > 0.0) ||
            !PanoramaInReach(CXYZ0(r.position.x, r.position.y, r.position.z), origin, perUnit))
            continue;
        // These records do not run parallel to the image list, so the tile is found by name, not
        // by index.
        const int tile = doc->m_imageList.FindByFileNameNoCase(r.name);
        if (tile < 0 || !doc->m_imageList.IsSelected(tile))
            continue;
        const double f = m_sphereRadius / r.radius;
        glBegin(GL_LINE_LOOP);
        for (const CVertex& v : r.outline.vertices)
            glVertex3d(v.x * f, v.y * f, v.z * f);
        glEnd();
    }
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
}

void CGLView::ReleasePanoramas() {
    std::vector<GLuint> names;
    for (const CScanImg& r : m_panoImages)
        if (r.texture != 0)
            names.push_back(r.texture);
    if (!names.empty() && IsGLReady()) {
        MakeCurrent();
        glDeleteTextures(GLsizei(names.size()), names.data());
        ReleaseCurrent();
    }
    // Cleared even when GL was not ready, so the next UpdatePanoramas builds the patches of the
    // current station anew.
    m_panoImages.clear();
}
