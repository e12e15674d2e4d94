// The model's polylines in the model view, with their layers' colours, widths and line
// types, and the screen-space feedback of the polyline and area tools in the overlay pass.
#include <GL/gl.h>

#include "dialogs/measure_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

// The tools of the main frame that these overlays follow.
constexpr int kToolSquareSelect = 2, kToolPolygonSelect = 3;

// The vertices a polyline is drawn through: its smoothed copy when it is smoothed.
const CPolyline& DrawnLine(const CPolyline& line) {
    // Falls back to the line itself when it is marked as smoothed but has no copy yet. The copy
    // has vertices of its own, so an index into the returned line must not be used on the
    // original's vertices.
    return line.smoothKind != CPolyline::kSmoothNone && line.GetSmoothed() ? *line.GetSmoothed()
                                                                           : line;
}

// Hidden line removal: the depth test on while drawing when it is set, off when it is clear,
// and the other way round afterwards.
struct HiddenLineState {
    // The destructor sets the opposite of what the constructor set; it does not bring back the
    // state found before. The callers' glPushAttrib masks leave out the depth test, so glPopAttrib
    // does not restore it and this object alone decides how it is left.
    explicit HiddenLineState(bool hlr) : on(hlr) {
        on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    ~HiddenLineState() { on ? glDisable(GL_DEPTH_TEST) : glEnable(GL_DEPTH_TEST); }
    bool on;
};

// The polyline tool whose window reports to the model view.
constexpr int kToolPolyline = 8;

}  // namespace

void CGLView::BindPolylineWindowMessages() {
    // Wraps a plain function as a message handler. The document is looked up when the message
    // arrives, not when it is bound, so the binding outlives a change of document; without one the
    // message is answered with 0 and nothing runs.
    const auto handle = [this](unsigned message, void (*run)(CMensuraDoc&)) {
        OnMessage(message, [this, run](platform::WParam, platform::LParam) {
            if (CMensuraDoc* doc = GetDocument())
                run(*doc);
            return platform::LResult(0);
        });
    };
    handle(CMeasurePolylineDlg::kMsgOpen,
           [](CMensuraDoc& doc) { doc.OnPolylineOpen(kToolPolyline, nullptr); });
    handle(CMeasurePolylineDlg::kMsgClose,
           [](CMensuraDoc& doc) { doc.OnPolylineClose(kToolPolyline, nullptr); });
    handle(CMeasurePolylineDlg::kMsgReverse,
           [](CMensuraDoc& doc) { doc.OnPolylineSwitchDirection(); });
    handle(CMeasurePolylineDlg::kMsgExit, [](CMensuraDoc& doc) { doc.EndPolylineDrawing(); });
    handle(CMeasurePolylineDlg::kMsgSnap, [](CMensuraDoc& doc) { doc.OnSnapSetting(); });
}

// Expects the caller to have set colour, width and matrices. A vertex for which OverlayPosition
// fails is left out, and its neighbours are then joined directly. All vertices get the one depth
// -m_nearPlane.
void CGLView::DrawOverlayStrip(const CPolyline& line) const {
    glBegin(GL_LINE_STRIP);
    double x, y;
    for (const CVertex& v : line.vertices)
        if (OverlayPosition(v, x, y))
            glVertex3d(x, y, -m_nearPlane);
    // GL_LINE_STRIP does not close itself, so the first vertex is sent again at the end. The count
    // is checked before vertices[0] is read.
    if (line.IsClosed() && line.GetCount() > 0 && OverlayPosition(line.vertices[0], x, y))
        glVertex3d(x, y, -m_nearPlane);
    glEnd();
}

void CGLView::DrawPolylines() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    glPushMatrix();
    // These bits cover lighting, line width, stipple and colour, so the changes made for each line
    // end with glPopAttrib. The depth test is not among them and is left to HiddenLineState.
    glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    HiddenLineState hlr(m_bHiddenLineRemoval != 0);
    glDisable(GL_LIGHTING);
    const bool areaClip = AreaClipState() != 0;
    std::vector<int> flags;
    for (const CPolyline& line : doc->m_polylines) {
        CLayerDrawInfo info;
        if (!LayerDrawInfo(line.layer, line.station, true, info) || (areaClip && line.shown != 1))
            continue;
        COLORREF c = info.color;
        ContrastColor(c);
        GlColor(c);
        glLineWidth(GLfloat(info.width));
        // A line without a layer is drawn solid. The else branch is needed because the stipple of
        // the line drawn before would otherwise still be on.
        if (info.layer && info.layer->lineType != "CONTINUOUS") {
            std::uint16_t pattern;
            int factor;
            info.layer->GetLineStipple(pattern, factor);
            glLineStipple(factor, pattern);
            glEnable(GL_LINE_STIPPLE);
        } else {
            glDisable(GL_LINE_STIPPLE);
        }
        const CPolyline& drawn = DrawnLine(line);
        // The buffer is reused from line to line; resize fits it to this line and the loop
        // overwrites each entry, so no flag of the previous line survives. The flags come from the
        // drawn vertices, which keeps them in step with the indexes PolylineStrips returns.
        flags.resize(size_t(drawn.GetCount()));
        for (int i = 0; i < drawn.GetCount(); ++i)
            flags[size_t(i)] = drawn.vertices[size_t(i)].shown;
        for (const std::vector<int>& strip : PolylineStrips(flags, line.IsClosed(), areaClip)) {
            glBegin(GL_LINE_STRIP);
            for (int i : strip) {
                const CVertex& v = drawn.vertices[size_t(i)];
                // The origin is subtracted in double before OpenGL gets the values. Large model
                // coordinates would lose their last digits wherever the pipeline works in single
                // precision.
                glVertex3d(v.x - m_origin.x, v.y - m_origin.y, v.z - m_origin.z);
            }
            glEnd();
        }
        glLineWidth(1.0f);
    }
    glDisable(GL_LINE_STIPPLE);
    glPopAttrib();
    glPopMatrix();
}

// The inner block ends the OverlayState before lighting is switched on, so lighting is on at
// return whatever that object restores. The other overlay functions with such a block rely on the
// same order.
void CGLView::DrawEditPolyline() {
    if (!GetDocument())
        return;
    {
        OverlayState state;
        COLORREF c = 0x000000;
        ContrastColor(c);
        GlColor(c);
        // OpenGL reads the pattern from its lowest bit, so 0xF0F0 with factor 1 gives four pixels
        // off, then four on, and so on along the strip.
        glLineStipple(1, 0xF0F0);
        glEnable(GL_LINE_STIPPLE);
        DrawOverlayStrip(DrawnLine(m_editPolyline));
    }
    glEnable(GL_LIGHTING);
}

// The vertices are window positions as RubberPress stored them, so they are shifted by
// WindowToCentred but not projected: the polygon stays put on the screen when the model moves. The
// early return for an empty polygon is also what allows vertices[0] to be read when it is closed.
void CGLView::DrawRubberPolygon() {
    if (!GetDocument() || m_rubberPolygon.GetCount() == 0)
        return;
    const int tool = ToolMode();
    // The clicks of a feature pick are marks of the feature overlay, not a line.
    if (tool == 1 && IsFeaturePicking())
        return;
    // The selection colour belongs to the two select tools. An area being drawn for the clip gets
    // the other colour, because OnClipArea sets the tool mode to 0 and keeps the clip's state in
    // the document.
    COLORREF c = tool == kToolSquareSelect || tool == kToolPolygonSelect
                     ? SelectedObjectsColor(GetHost().Settings())
                     : 0xFFFFFF;
    ContrastColor(c);
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    GlColor(c);
    glLineStipple(1, 0xF0F0);
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    auto vertex = [&](const CVertex& v) {
        double x = v.x, y = v.y;
        WindowToCentred(x, y);
        glVertex3d(x, y, -m_nearPlane);
    };
    glBegin(GL_LINE_STRIP);
    for (const CVertex& v : m_rubberPolygon.vertices)
        vertex(v);
    if (m_rubberPolygon.IsClosed())
        vertex(m_rubberPolygon.vertices[0]);
    glEnd();
    glPopAttrib();
    glPopMatrix();
}

// With wholePolylines set, a selected line shows all its vertices and their own flags are ignored;
// otherwise single vertices are marked by their flag, whether or not their line is selected. The
// line's own vertices are used, not the smoothed copy, since the selection flags are kept there.
void CGLView::DrawSelectedVertices(bool wholePolylines) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        OverlayState state;
        GlColor(SelectedObjectsColor(GetHost().Settings()));
        glPointSize(5.0f);
        glBegin(GL_POINTS);
        for (const CPolyline& line : doc->m_polylines) {
            CLayerDrawInfo info;
            if (!LayerDrawInfo(line.layer, line.station, true, info) ||
                (wholePolylines && !line.selected))
                continue;
            for (const CVertex& v : line.vertices) {
                double x, y;
                if ((wholePolylines || v.selected) && OverlayPosition(v, x, y))
                    glVertex3d(x, y, -m_nearPlane);
            }
        }
        glEnd();
    }
    glEnable(GL_LIGHTING);
}

void CGLView::DrawSelectedPolylines() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // With the area clip on, DrawPolylines leaves out the clipped parts, so a selected line is
    // drawn here once more in full, in its layer's colour and width. Without the clip the scene
    // already holds the whole line and marking its vertices is enough.
    if (AreaClipState() != 0) {
        OverlayState state;
        for (const CPolyline& line : doc->m_polylines) {
            CLayerDrawInfo info;
            if (!line.selected || !LayerDrawInfo(line.layer, line.station, true, info))
                continue;
            COLORREF c = info.color;
            ContrastColor(c);
            GlColor(c);
            glLineWidth(GLfloat(info.width));
            DrawOverlayStrip(DrawnLine(line));
        }
    }
    DrawSelectedVertices(true);
}

void CGLView::DrawSectionPolylines() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    HiddenLineState hlr(m_bHiddenLineRemoval != 0);
    glDisable(GL_LIGHTING);
    GlColor(SelectedObjectsColor(GetHost().Settings()));
    glLineWidth(2.0f);
    for (const CPolyline& line : doc->m_sectionPolylines)
        DrawOverlayStrip(line);
    glLineWidth(1.0f);
    glPopAttrib();
    glPopMatrix();
}

void CGLView::DrawDistanceLine() {
    if (!GetDocument())
        return;
    double x0, y0, x1, y1;
    // Both ends need a position in the overlay; if one has none, no part of the line is drawn, but
    // lighting is still switched on below.
    if (OverlayPosition(m_measureStart, x0, y0) && OverlayPosition(m_measureEnd, x1, y1)) {
        OverlayState state;
        GlColor(SelectedObjectsColor(GetHost().Settings()));
        glLineWidth(2.0f);
        glBegin(GL_LINES);
        glVertex3d(x0, y0, -m_nearPlane);
        glVertex3d(x1, y1, -m_nearPlane);
        glEnd();
    }
    glEnable(GL_LIGHTING);
}

// Triangulates the document's current polyline as it appears on the screen, so that
// DrawProjectedArea can fill it even when it is concave. An index out of range or a failed build
// returns false.
bool CGLView::BuildOverlayTin() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_currentItemIndex < 0 ||
        doc->m_currentItemIndex >= int(doc->m_polylines.size()))
        return false;
    // The vertices are overwritten with screen positions below, so this works on a copy and the
    // document's polyline keeps its model coordinates.
    CPolyline copy(DrawnLine(doc->m_polylines[size_t(doc->m_currentItemIndex)]));
    for (CVertex& v : copy.vertices) {
        double x = v.x - m_origin.x, y = v.y - m_origin.y, z = v.z - m_origin.z;
        ProjectToWindow(x, y, z);
        WindowToCentred(x, y);
        v.Set(x, y, z);
    }
    m_overlayTin.Clear();
    m_overlayTin.AddBreakLineOnPoints(copy);
    if (!m_overlayTin.Build(0.0))
        return false;
    for (int t = 0; t < m_overlayTin.triangles.GetSize(); ++t) {
        double x[3], y[3], z[3];
        if (!m_overlayTin.GetTriangleCorners(t, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2],
                                             z[2]))
            continue;
        // A triangle belongs to the area when its centroid is inside the outline: corners (0,0),
        // (3,0) and (0,3) are judged by (1,1). This drops the triangles that fill the notches of a
        // concave outline. After a removal the index steps back so that the triangle now at t is
        // tested too; if RemoveTriangle fails, the loop moves on instead of repeating.
        if (!copy.ContainsPoint((x[0] + x[1] + x[2]) / 3.0, (y[0] + y[1] + y[2]) / 3.0) &&
            m_overlayTin.RemoveTriangle(t))
            --t;
    }
    return true;
}

void CGLView::DrawProjectedArea() {
    if (!GetDocument())
        return;
    // The flag keeps the triangles from one paint to the next, and a failed build leaves it at 0,
    // so the next paint tries again. The triangles hold screen positions, so code that moves the
    // view or changes the polyline has to clear the flag; this function does not.
    if (!m_bOverlayTin)
        m_bOverlayTin = BuildOverlayTin() ? 1 : 0;
    if (!m_bOverlayTin)
        return;
    COLORREF c = SelectedObjectsColor(GetHost().Settings());
    ContrastColor(c);
    // GL_ENABLE_BIT is added here because the depth test is switched off directly, without
    // HiddenLineState or OverlayState; glPopAttrib then brings it back as it was.
    glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    GlColor(c);
    glLineWidth(1.0f);
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < m_overlayTin.triangles.GetSize(); ++t) {
        double x[3], y[3], z[3];
        if (!m_overlayTin.GetTriangleCorners(t, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2],
                                             z[2]))
            continue;
        for (int k = 0; k < 3; ++k)
            glVertex3d(x[k], y[k], -m_nearPlane);
    }
    glEnd();
    glPopAttrib();
}
