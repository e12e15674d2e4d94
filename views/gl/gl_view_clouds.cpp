// The point clouds of the model view: a full frame draws every b-th point of each scan
// direction, b chosen so that a frame stays near the points drawn while moving; while the
// view is still the timer refines the picture pass by pass (b/2, b/4, ... down to the menu
// step), each pass in batches of at most the points drawn while moving, added to the visible
// buffer, a batch cut short once its timer step has used its time. Points are coloured by one
// of six modes; the colours are given to the set's points once per change of mode or range,
// so a frame only draws.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <utility>

#include "exchange/dxf/palette.h"
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

// As a COLORREF with red lowest this is red 0x33, green 0x99, blue 0xCC.
constexpr COLORREF kNoLayerColor = 0xCC9933;

void SplitColor(COLORREF c, int& r, int& g, int& b) {
    r = int(c & 0xFF);
    g = int((c >> 8) & 0xFF);
    b = int((c >> 16) & 0xFF);
}

// The selected points of a frame or batch, drawn as points of the selection colour.
void DrawPointList(const std::vector<CXYZ0>& points, const CXYZ0& origin) {
    // The origin is subtracted in double precision before GL sees the point, so large ground
    // coordinates do not lose their last digits in a single precision pipeline. It must be the
    // origin the matrices assume.
    glBegin(GL_POINTS);
    for (const CXYZ0& p : points)
        glVertex3d(p.x - origin.x, p.y - origin.y, p.z - origin.z);
    glEnd();
}

}  // namespace

// Compares exactly, without a tolerance: the slightest change of a field counts. Fields a mode
// does not use keep their defaults in the key and so compare equal.
bool CGLView::CloudColorKey::operator==(const CloudColorKey& o) const {
    return set == o.set && points == o.points && mode == o.mode && range == o.range &&
           elevationMin == o.elevationMin && distanceMin == o.distanceMin &&
           centre.x == o.centre.x && centre.y == o.centre.y && centre.z == o.centre.z &&
           cloudColors == o.cloudColors && background == o.background;
}

// Zero stands for a command that is no step, which OnPointCloudResolution relies on.
int CGLView::StepOfCommand(unsigned id) {
    switch (id) {
        case kIdStep1:
            return 1;
        case kIdStep2:
            return 2;
        case kIdStep4:
            return 4;
        case kIdStep8:
            return 8;
        case kIdStep16:
            return 16;
        case kIdStep32:
            return 32;
        case kIdStep64:
            return 64;
        default:
            return 0;
    }
}

// ---- colours

void CGLView::GetPointColor(const PTCLD_POINT& p, int& r, int& g, int& b) const {
    // A mode outside the table falls back to the first function instead of indexing past the end.
    const int mode = m_colorMode >= 0 && m_colorMode < kColorModes ? m_colorMode : 0;
    (this->*m_colorFuncs[size_t(mode)])(p, r, g, b);
}

void CGLView::ColorByTexture(const PTCLD_POINT& p, int& r, int& g, int& b) const {
    r = p.R;
    g = p.G;
    b = p.B;
}

// The range is asked for the cloud in m_walkCloud, which must be set before the call. Mind the
// order: the query fills high then low, the grey function takes low then high.
void CGLView::GrayByIntensity(const PTCLD_POINT& p, int& r, int& g, int& b) const {
    float hi = 0.0f, lo = 0.0f;
    if (m_pCloudSet)
        m_pCloudSet->GetIntensityRange(m_walkCloud, hi, lo);
    r = g = b = IntensityGrey(p.intensity, lo, hi);
}

void CGLView::ColorByIntensity(const PTCLD_POINT& p, int& r, int& g, int& b) const {
    float hi = 0.0f, lo = 0.0f;
    if (m_pCloudSet)
        m_pCloudSet->GetIntensityRange(m_walkCloud, hi, lo);
    SplitColor(RampColor(IntensityRampEntry(p.intensity, lo, hi)), r, g, b);
}

// Depends on m_elevationMin and m_colorRange, so UpdateColorRange has to run before the points are
// coloured in this mode.
void CGLView::ColorByElevation(const PTCLD_POINT& p, int& r, int& g, int& b) const {
    SplitColor(RampColor(ElevationRampEntry(p.z, m_elevationMin, m_colorRange)), r, g, b);
}

void CGLView::ColorByDistance(const PTCLD_POINT& p, int& r, int& g, int& b) const {
    const double dx = p.x - m_distanceCentre.x, dy = p.y - m_distanceCentre.y,
                 dz = p.z - m_distanceCentre.z;
    SplitColor(RampColor(DistanceRampEntry(std::sqrt(dx * dx + dy * dy + dz * dz), m_distanceMin,
                                           m_colorRange)),
               r, g, b);
}

// Uses the cloud's index, not the point. An index outside the table, such as before the table is
// filled, gives the colour for no layer.
void CGLView::ColorByLayer(const PTCLD_POINT&, int& r, int& g, int& b) const {
    COLORREF c = m_walkCloud >= 0 && m_walkCloud < int(m_cloudColors.size())
                     ? m_cloudColors[size_t(m_walkCloud)]
                     : kNoLayerColor;
    ContrastColor(c);
    SplitColor(c, r, g, b);
}

// Modes count from 0 in the order of the command table below: 3 is elevation, 4 distance. With a
// clip on, the remaining modes get a distance range too; false means that no range was set.
bool CGLView::UpdateColorRange() {
    // Without a clip volume or area clip the box is the view's extent.
    const CXYZ0 min = m_extentMin, max = m_extentMax;
    const bool clip = GetDocument() && GetDocument()->IsClipOn();
    if (m_colorMode == 3) {
        SetElevationRange(max.z - min.z, min.z);
        return true;
    }
    if (m_colorMode == 4 || clip) {
        SetDistanceRange(min, max);
        return true;
    }
    return false;
}

void CGLView::SetElevationRange(double range, double minimum) {
    m_colorRange = range;
    m_elevationMin = minimum;
}

// Takes the sphere around the box instead of its eight corners. A box with a diagonal of 100 whose
// centre is 200 from the eye gives a minimum of 150 and a range of 100, so the ramp spans 150 to
// 250.
void CGLView::SetDistanceRange(const CXYZ0& min, const CXYZ0& max) {
    const double dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
    const double g = std::sqrt(dx * dx + dy * dy + dz * dz);
    // If the point cannot be projected back, the previous centre stays. The result is relative to
    // m_origin, which is therefore added.
    double x = 0.0, y = 0.0, z = 0.0;
    // The eye: the window's corner point at depth 0, back in model coordinates.
    if (UnProject(x, y, z))
        m_distanceCentre = CXYZ(x + m_origin.x, y + m_origin.y, z + m_origin.z);
    const double mx = (min.x + max.x) / 2.0 - m_distanceCentre.x,
                 my = (min.y + max.y) / 2.0 - m_distanceCentre.y,
                 mz = (min.z + max.z) / 2.0 - m_distanceCentre.z;
    // With the eye inside the sphere the difference is negative and the range starts at 0.
    m_distanceMin = std::max(0.0, std::sqrt(mx * mx + my * my + mz * mz) - g / 2.0);
    m_colorRange = g;
}

// Recolouring walks the points, so it is done only when the key differs from that of the last
// colouring.
void CGLView::UpdateCloudColors() {
    if (!m_pCloudSet)
        return;
    CloudColorKey key;
    key.set = m_pCloudSet;
    key.points = m_pCloudSet->CountPoints();
    key.mode = m_colorMode;
    key.background = BackgroundColor();
    // Only the values the mode uses enter the key; otherwise a moved eye would recolour a cloud
    // shown in its texture colours.
    if (m_colorMode == 3 || m_colorMode == 4) {
        key.range = m_colorRange;
        key.elevationMin = m_colorMode == 3 ? m_elevationMin : 0.0;
        key.distanceMin = m_colorMode == 4 ? m_distanceMin : 0.0;
        if (m_colorMode == 4)
            key.centre = m_distanceCentre;
    }
    if (m_colorMode == 5)
        key.cloudColors = m_cloudColors;
    if (key == m_cloudColorKey)
        return;
    m_cloudColorKey = key;
    m_pCloudSet->Recolor([this](const PTCLD_POINT& p, int cloud) {
        // The intensity and layer functions read the cloud from this member, so it must be set
        // before GetPointColor.
        m_walkCloud = cloud;
        int r = 0, g = 0, b = 0;
        GetPointColor(p, r, g, b);
        return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
    });
}

// ---- the full frame and the timer's passes

void CGLView::DrawPointClouds() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !m_pCloudSet)
        return;
    CGLCloudSet& set = *m_pCloudSet;
    set.SetDrawAccessMode(AreaClipState() != 0 ? 1 : 0);
    // Counting and colouring run at step 1, so they do not depend on the step an earlier frame or
    // pass left; step b is set only afterwards.
    set.SetDisplayStep(1);
    const int b = AutoDisplayStep(set.CountPoints(), m_maxMovingPoints, m_displayStep);
    // The table is rebuilt for each frame because layers and their colours may change. It must
    // precede UpdateCloudColors, whose key contains it. The first layer with the cloud's name
    // counts; a cloud without one keeps the default.
    if (m_colorMode == 5) {
        m_cloudColors.assign(size_t(std::max(0, set.GetCloudCount())), kNoLayerColor);
        for (int i = 0; i < set.GetCloudCount(); ++i) {
            const std::string layer = set.GetCloudLayer(i);
            for (const CLayer& l : doc->m_layers)
                if (l.name == layer) {
                    m_cloudColors[size_t(i)] = GetPaletteColor(unsigned(l.colour));
                    break;
                }
        }
    }
    UpdateCloudColors();
    set.SetDisplayStep(b);
    const AppSettings* s = GetHost().Settings();

    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    // Selected points come first: under GL's default depth test a later cloud point at the same
    // depth does not replace them.
    if (set.GetSelectedCount() > 0) {
        glPointSize(GLfloat(s ? s->ptSizeOfPtCldSelected : 5));
        GlColor(SelectedObjectsColor(s));
        std::vector<CXYZ0> selected;
        set.GetSelectedPoints(0, set.GetSelectedCount(), selected);
        DrawPointList(selected, m_origin);
        glPointSize(1.0f);
    }
    // A still view and a moving one have separate point sizes in the settings; without settings
    // both are 2.
    const int pointSize = !s ? 2 : m_stillState != 0 ? s->ptSizeOfPtCld : s->ptSizeOfPtCldPreview;
    glPointSize(GLfloat(pointSize));
    set.DrawRange(m_origin, 0, set.CountStepPoints());
    glPointSize(1.0f);
    glPopAttrib();
    glPopMatrix();

    // A coarser frame leaves work for the timer. Otherwise m_autoStep equals the menu step and
    // RefineStep returns at once.
    if (b != m_displayStep) {
        m_paintStep = b;
        m_autoStep = FirstRefinementStep(b, m_displayStep);
        set.SetDisplayStep(m_autoStep);
    } else {
        m_autoStep = m_paintStep = m_displayStep;
    }
}

// Draws the next batch of selected points over the visible picture; m_selectedBatchNext remembers
// the place between calls, and first starts again from the beginning.
void CGLView::DrawSelectedCloudPoints(bool first) {
    if (!m_pCloudSet)
        return;
    CGLCloudSet& set = *m_pCloudSet;
    if (set.GetSelectedCount() == 0) {
        m_bSelectionPending = 0;
        m_bFirstBatch = 1;
        return;
    }
    if (first)
        m_selectedBatchNext = 0;
    constexpr std::uint64_t kBatch = 100000;
    std::vector<CXYZ0> points;
    set.GetSelectedPoints(m_selectedBatchNext, kBatch, points);
    const AppSettings* s = GetHost().Settings();
    {
        OverlayState state;
        glEnable(GL_DEPTH_TEST);
        glPointSize(GLfloat(s ? s->ptSizeOfPtCldSelected : 5));
        GlColor(SelectedObjectsColor(s));
        glBegin(GL_POINTS);
        const CMensuraDoc* doc = GetDocument();
        for (const CXYZ0& p : points) {
            if (doc && doc->IsClipOn() && !doc->IsInsideClip(p.x, p.y, p.z))
                continue;
            // Projected by hand and drawn as window markers at one common depth; points outside
            // the depth range 0 to 1 are left out.
            double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
            if (!ProjectToWindow(x, y, z) || z < 0.0 || z > 1.0)
                continue;
            WindowToCentred(x, y);
            glVertex3d(RoundMarker(x), RoundMarker(y), -m_nearPlane);
        }
        glEnd();
    }
    // Advances by the points fetched, not by those drawn, so clipped points are not fetched again.
    m_selectedBatchNext += points.size();
    // With 250000 selected the batches end at 100000, 200000 and 250000. Exactly 100000 fill one
    // batch, and the second test ends the run without an empty one.
    if (points.size() == kBatch && m_selectedBatchNext < set.GetSelectedCount()) {
        m_bFirstBatch = 0;
    } else {
        m_bSelectionPending = 0;
        // The flag is shared with the cloud batches: setting it makes the next DrawCloudBatch
        // begin at point 0.
        m_bFirstBatch = 1;
    }
}

namespace {

// One clock for all views. While it is empty, StepClock reads the steady clock, so setting an
// empty function restores normal timing.
std::function<double()>& StepClockFunction() {
    static std::function<double()> clock;
    return clock;
}

}  // namespace

void CGLView::SetStepClock(std::function<double()> clock) {
    StepClockFunction() = std::move(clock);
}

double CGLView::StepClock() {
    if (const std::function<double()>& clock = StepClockFunction())
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One timer step of a refinement pass. It stops at the moving-point limit, at the end of the pass
// or when the time is used, and m_cloudBatchNext carries the place to the next step.
void CGLView::DrawCloudBatch(bool first) {
    if (!m_pCloudSet)
        return;
    CGLCloudSet& set = *m_pCloudSet;
    set.SetDrawAccessMode(AreaClipState() != 0 ? 1 : 0);
    if (first)
        m_cloudBatchNext = 0;
    const AppSettings* s = GetHost().Settings();
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT | GL_POINT_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glPointSize(GLfloat(s ? s->ptSizeOfPtCld : 2));
    const std::uint64_t limit = std::uint64_t(std::max(1, m_maxMovingPoints));
    const std::uint64_t total = set.CountStepPoints();
    double now = StepClock();
    std::uint64_t drawn = 0;
    // At least one slice a step, so that the drawing always advances.
    while (drawn < limit && m_cloudBatchNext + drawn < total) {
        // What the last measured rate draws in the time left; the first slice small, since
        // the cost of a point is not known before it (the driver, the point size, the step).
        const double left = std::max(0.0, kCloudStepSeconds - (now - m_stepStart));
        // At a measured 2000000 points a second with 0.01 s left, 20000 points fit.
        const double fits =
            m_cloudPointsPerSecond > 0.0 ? m_cloudPointsPerSecond * left : double(kFirstCloudSlice);
        // The time left would not pay for a slice of its own.
        if (drawn > 0 && fits < double(kLeastCloudSlice))
            break;
        const std::uint64_t slice =
            std::min(limit - drawn,
                     std::uint64_t(std::clamp(fits, double(kLeastCloudSlice), double(limit))));
        const std::uint64_t got = set.DrawRange(m_origin, m_cloudBatchNext + drawn, slice);
        // A set that delivers nothing ends the loop, which would otherwise never advance.
        if (got == 0)
            break;
        drawn += got;
        // GL queues the points; only their end tells what the slice cost.
        glFinish();
        const double end = StepClock();
        // A clock that has not moved would mean dividing by zero; the former rate then stays.
        if (end > now)
            m_cloudPointsPerSecond = double(got) / (end - now);
        now = end;
        if (now - m_stepStart >= kCloudStepSeconds)
            break;
    }
    glPointSize(1.0f);
    glPopAttrib();
    glPopMatrix();
    m_cloudBatchNext += drawn;
    // More points remain, so the next step continues this pass. If nothing was drawn the pass
    // counts as finished.
    if (drawn > 0 && m_cloudBatchNext < total) {
        m_bFirstBatch = 0;
        return;
    }
    // Must be cleared before RefineStep, which returns at once while a pass is marked as running.
    m_bRefining = 0;
    if (m_autoStep == m_displayStep)
        m_bBusy = 0;
    RefineStep();
}

// Halves the step and starts the next pass: from 8 with a menu step of 2 it goes to 4, then 2, and
// then returns without effect.
void CGLView::RefineStep() {
    if (m_bRefining || m_displayStep >= m_autoStep || !m_pCloudSet)
        return;
    m_autoStep /= 2;
    m_pCloudSet->SetDisplayStep(m_autoStep);
    m_bRefining = 1;
    // The selected points are due again with every pass, since the finer cloud points are added to
    // the same picture.
    m_bSelectionPending = 1;
    m_bFirstBatch = 1;
}

// ---- commands

void CGLView::OnPointCloudColor(unsigned id) {
    // The position in this table is the colour mode, so the order must match the modes used by
    // number elsewhere. An id not listed changes nothing.
    static constexpr unsigned kIds[kColorModes] = {kIdColorTexture,   kIdColorGray,
                                                   kIdColorIntensity, kIdColorElevation,
                                                   kIdColorDistance,  kIdColorLayer};
    for (int mode = 0; mode < kColorModes; ++mode)
        if (kIds[mode] == id) {
            m_colorMode = mode;
            Invalidate(true);
            return;
        }
}

void CGLView::OnCycleColorMode(bool backwards) {
    // Going back adds one less than the number of modes instead of subtracting 1, because the
    // remainder of a negative number would be negative: from 0, (0 + 5) % 6 is 5.
    m_colorMode = (m_colorMode + (backwards ? kColorModes - 1 : 1)) % kColorModes;
    Invalidate(true);
}

// Only stores the step; the repaint it asks for works out the frame's step and the refinement anew
// in DrawPointClouds.
void CGLView::OnPointCloudResolution(unsigned id) {
    const int step = StepOfCommand(id);
    if (step == 0 || m_displayStep == step)
        return;
    m_displayStep = step;
    Invalidate(true);
}
