// The stereo document's commands that reach the model or move between pairs beyond next and
// previous: the screens, the layer and display commands, the TIN-vertex tool, the nearest
// pair to the measured point and the pair chosen by its thumbnail.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/display_dlgs.h"
#include "dialogs/image_selection_dlgs.h"
#include "model/doc/displayed_items.h"
#include "model/doc/mensura_doc.h"
#include "model/orientation/image_commands.h"
#include "orientation/state/orientation.h"
#include "stereo/stereo_doc.h"

namespace {

// Connects the stereo menu's numbers to handlers that pass a command on to the model document or
// change which pair is open. Display and layer changes are followed by a redraw of the stereo
// views, and changes that also touch the model's display refresh the model's views. Moving to
// another pair goes through opening it again: the nearest-pair search scores candidates by where
// the measured point falls in their images, then the marks and the zoom are put back in the new
// pair. The model pointer may be null, so it is tested when a command runs.
constexpr int kInsertTinVertexTool = 11;
constexpr int kFirstPolylineTool = 8, kLastPolylineTool = 10;

// The current polyline of the model while a polyline tool draws; null otherwise.
const CPolyline* DrawnPolyline(const CMensuraDoc& model) {
    const int tool = ModelHost().GetToolMode();
    // The index is checked before it is used below, since a polyline tool can be on while the
    // model has no valid current polyline.
    if (tool < kFirstPolylineTool || tool > kLastPolylineTool || !model.IsCurrentPolylineValid())
        return nullptr;
    return &model.m_polylines[static_cast<size_t>(model.m_currentItemIndex)];
}

}  // namespace

// Handlers capture the document, not the model pointer, and read m_pModelDoc when they run.
// Binding therefore works while no model is attached yet.
void CStereoDoc::BindModelCommands() {
    // An update handler that does nothing: for the commands bound to it no state is tested here,
    // and the command itself checks what it needs.
    const auto always = [](platform::CmdUI&) {};
    OnCommand(kIdLayerCombo, [this] {
        if (m_pModelDoc)
            m_pModelDoc->OnLayerComboChanged();
    });
    OnCommand(kIdDisplayedItems, [this] { OnDisplayedItems(); });
    OnUpdateCommand(kIdDisplayedItems, always);
    OnCommand(kIdDeleteLastVertex, [this] { RemoveLastVertex(); });
    OnUpdateCommand(kIdDeleteLastVertex, [this](platform::CmdUI& ui) {
        // Enabled only while a polyline tool draws and the line has at least one vertex to take
        // away.
        const CPolyline* p = m_pModelDoc ? DrawnPolyline(*m_pModelDoc) : nullptr;
        ui.Enable(p && p->GetCount() >= 1);
    });
    OnCommand(kIdSnap, [this] {
        if (m_pModelDoc)
            m_pModelDoc->OnSnapSetting();
    });
    OnUpdateCommand(kIdSnap, always);
    OnCommand(kIdSpline, [this] { OnPolylineSpline(); });
    OnUpdateCommand(kIdSpline, always);
    OnCommand(kIdStereoImageSetup, [this] { OnStereoImageSetup(); });
    OnUpdateCommand(kIdStereoImageSetup, [this](platform::CmdUI& ui) {
        // Disabled for orientation method 5. Without a model the entry stays enabled, but the
        // command then returns at once.
        ui.Enable(!m_pModelDoc || m_pModelDoc->m_orientationMethod != 5);
    });
    OnCommand(kIdOrientationScreen, [this] {
        EndTools();
        if (m_pModelDoc)
            m_pModelDoc->OnDisplayScreen();
    });
    OnUpdateCommand(kIdOrientationScreen, [](platform::CmdUI& ui) { ui.SetCheck(0); });
    OnCommand(kIdAddLayer, [this] {
        if (m_pModelDoc)
            m_pModelDoc->OnAddLayer();
    });
    OnCommand(kIdInsertVertex, [this] { OnInsertVertex(); });
    OnUpdateCommand(kIdInsertVertex, [this](platform::CmdUI& ui) {
        ui.Enable(m_pModelDoc && !m_pModelDoc->m_tins.empty());
        // The check mark follows the host's tool mode, which OnInsertVertex switches on and off,
        // so no separate flag has to be kept in step.
        ui.SetCheck(ModelHost().GetToolMode() == kInsertTinVertexTool ? 1 : 0);
    });
    OnCommand(kIdChangeLayer, [this] {
        if (!m_pModelDoc)
            return;
        m_pModelDoc->OnChangeLayer();
        RedrawBothViews();
    });
    OnUpdateCommand(kIdChangeLayer, [this](platform::CmdUI& ui) {
        ui.Enable(m_pModelDoc &&
                  (!m_pModelDoc->m_points.empty() || !m_pModelDoc->m_polylines.empty() ||
                   !m_pModelDoc->m_tins.empty()));
    });
    OnCommand(kIdModelScreen, [this] { OnModelScreen(); });
    OnUpdateCommand(kIdModelScreen, [](platform::CmdUI& ui) { ui.SetCheck(0); });
    OnCommand(kIdMatchingSetup, [this] {
        if (m_pModelDoc)
            m_pModelDoc->OnMatchingSetup();
    });
    OnCommand(kIdClearTexture, [this] {
        if (m_pModelDoc)
            m_pModelDoc->OnClearTexture();
    });
    OnUpdateCommand(kIdClearTexture, always);
    OnCommand(kIdClearAllTextures, [this] {
        if (!m_pModelDoc)
            return;
        m_pModelDoc->OnClearAllTextures();
        // The stereo views are updated from here in addition to what the model does with its own
        // textures.
        UpdateAllViews(nullptr, 0, nullptr);
    });
    OnUpdateCommand(kIdClearAllTextures, always);
    OnCommand(kIdScrollToNearStereo, [this] { OnScrollToNearStereo(); });
    OnUpdateCommand(kIdScrollToNearStereo, always);
    OnCommand(kIdSelectPair, [this] { OnSelectPair(); });
}

void CStereoDoc::OnInsertVertex() {
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    // Choosing the command again while the tool is on ends it, and nothing new is started.
    if (ModelHost().GetToolMode() == kInsertTinVertexTool) {
        EndTools();
        RedrawBothViews();
        return;
    }
    // The running tool is ended before the new mode is set; the other way round, ending would act
    // on the mode just chosen.
    model->EndCurrentTool();
    ModelHost().SetToolMode(kInsertTinVertexTool);
    // TINs are switched on because their vertices are what the tool works on; hidden TINs would
    // give nothing to aim at.
    m_bShowTins = 1;
    RedrawBothViews();
    model->RefreshAllViews(nullptr, 0, nullptr);
}

void CStereoDoc::OnPolylineSpline() {
    if (!m_pModelDoc)
        return;
    m_pModelDoc->OnPolylineSpline();
    RedrawBothViews();
}

void CStereoDoc::OnStereoImageSetup() {
    if (!m_pModelDoc)
        return;
    EndTools();
    if (!m_pModelDoc->OnStereoImageSetup())
        return;
    // The same pair is opened again so that it takes up the new setup. If that fails the document
    // closes, and the handler returns at once so that no view update follows the close.
    if (!OpenPair(m_pModelDoc, m_nPair, true, false, true, true)) {
        OnCloseDocument();
        return;
    }
    UpdateAllViews(nullptr, kHintScrollToMarks, nullptr);
}

void CStereoDoc::OnDisplayedItems() {
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    EndTools();
    CSetDisp3DViewDlg dlg;
    // The dialog starts from the model's items, then its four switches are replaced by the stereo
    // window's own, which can differ from the model's.
    FillDisplayedItems(*model, dlg, false);
    dlg.m_nViewKind = CSetDisp3DViewDlg::kStereo;
    dlg.m_bPoint = m_bShowPoints;
    dlg.m_bPolyline = m_bShowPolylines;
    dlg.m_bTin = m_bShowTins;
    dlg.m_bPointName = m_bShowPointNames;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_bShowPoints = dlg.m_bPoint;
    m_bShowPolylines = dlg.m_bPolyline;
    m_bShowTins = dlg.m_bTin;
    m_bShowPointNames = dlg.m_bPointName;
    // The model takes the layers with their visibility and the same four switches; what
    // the stereo mode leaves out keeps the model's own values.
    CSetDisp3DViewDlg taken;
    // A second dialog object is filled afresh from the model and gets just the layers and the four
    // switches. Handing over the first one would also pass on whatever the stereo mode did to its
    // other fields.
    FillDisplayedItems(*model, taken, false);
    taken.m_arLayer = dlg.m_arLayer;
    taken.m_bPoint = dlg.m_bPoint;
    taken.m_bPolyline = dlg.m_bPolyline;
    taken.m_bTin = dlg.m_bTin;
    taken.m_bPointName = dlg.m_bPointName;
    TakeDisplayedItems(*model, taken, false);
    RedrawBothViews();
    if (model->m_showCameraNetwork)
        model->InvalidateGLViewData();
    model->Invalidate3DViewData();
    model->RefreshAllViews(nullptr, 0, nullptr);
}

void CStereoDoc::OnModelScreen() {
    EndTools();
    CMensuraDoc* model = m_pModelDoc;
    if (!model)
        return;
    CImage left;
    // The image's angles are in radians and the model view is given degrees, so a kappa of 1.5708
    // becomes 90. When the image cannot be read, the model view is shown without new angles.
    if (m_pOrientation && m_pOrientation->GetImage(m_nLeftImage, left)) {
        constexpr double kDegrees = 180.0 / 3.14159265358979323846;
        const double angles[3] = {left.angles.omega * kDegrees, left.angles.phi * kDegrees,
                                  left.angles.kappa * kDegrees};
        ModelHost().SetModelViewAngles(*model, angles);
    }
    model->ShowModelView();
}

// Candidates must lie on the same side of the point as the open pair and see it inside both image
// frames. The lowest sum of the two distances from the frame centres wins. The point is in the
// units of the image centres, not in ground units.
bool CStereoDoc::FindNearStereoPair(const CXYZ& point, int& winner) {
    winner = -1;
    if (!m_pModelDoc || !m_pOrientation || m_nLeftImage < 0 || m_nRightImage < 0)
        return false;
    const COrientation& o = *m_pOrientation;
    const int images = static_cast<int>(o.images.size());
    if (m_nLeftImage >= images || m_nRightImage >= images)
        return false;
    const auto midpoint = [&](int a, int b) {
        const CXYZ& p = o.images[static_cast<size_t>(a)].center;
        const CXYZ& q = o.images[static_cast<size_t>(b)].center;
        return CXYZ((p.x + q.x) / 2.0, (p.y + q.y) / 2.0, (p.z + q.z) / 2.0);
    };
    const CXYZ l = midpoint(m_nLeftImage, m_nRightImage);
    const CXYZ d(point.x - l.x, point.y - l.y, point.z - l.z);
    // The open pair's viewing direction runs from the midpoint between its two projection centres
    // to the point; each candidate's is built the same way and compared with it.
    const double dn = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    double best = 0.0;
    for (int i = 0; i < OrientationPairCount(); ++i) {
        if (i == m_nPair)
            continue;
        CStImage record;
        int left = -1, right = -1;
        if (!PreparePair(m_pModelDoc, i, false, record, left, right) || left < 0 || right < 0 ||
            left >= images || right >= images)
            continue;
        const CXYZ h = midpoint(left, right);
        const CXYZ q(point.x - h.x, point.y - h.y, point.z - h.z);
        const double qn = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        // A positive cosine means the two directions are less than 90 degrees apart; pairs looking
        // from the opposite side are skipped. Zero lengths are refused first, which avoids
        // dividing by zero, and the negated comparisons also refuse NaN.
        if (!(dn > 0.0 && qn > 0.0) || !((d.x * q.x + d.y * q.y + d.z * q.z) / (dn * qn) > 0.0))
            continue;
        double score = 0.0;
        bool inside = true;
        for (int side = 0; side < 2 && inside; ++side) {
            const double x0 = record.m_origin[side].x, y0 = record.m_origin[side].y;
            // The frame runs right and down from its origin. With origin (10, 50), width 2000,
            // height 1000 and resolution 0.01 it spans x 10 to 30 and y 40 to 50, with centre (20,
            // 45).
            const double x1 = x0 + record.m_width[side] * record.m_resolution.x;
            const double y1 = y0 - record.m_height[side] * record.m_resolution.y;
            CXYZ photo, normal;
            // The tests run left to right, so normal is compared only after both conversions
            // succeeded. A point exactly on the frame's edge counts as outside.
            inside = o.ProjectToImage(side == 0 ? left : right, point, photo) &&
                     record.m_relOri.PhotoToNormal(side, photo, normal) && x0 < normal.x &&
                     normal.x < x1 && y1 < normal.y && normal.y < y0;
            // In a frame centred on (20, 45), a point at (23, 49) adds 5. Both sides are summed,
            // so a pair with the point central in one image but near the edge of the other scores
            // worse.
            if (inside)
                score += std::hypot(normal.x - (x0 + x1) / 2.0, normal.y - (y0 + y1) / 2.0);
        }
        // The first usable pair is taken whatever its score, as best has no meaning before that.
        // Equal scores keep the lower pair number.
        if (inside && (winner < 0 || score < best)) {
            winner = i;
            best = score;
        }
    }
    return winner >= 0;
}

void CStereoDoc::OnScrollToNearStereo() {
    if (m_leftPyramid.empty() || m_rightPyramid.empty() || m_leftPyramid[0].IsEmpty() ||
        m_rightPyramid[0].IsEmpty() || !m_pOrientation)
        return;
    // Copied before another pair is opened, so that it can be put back whatever opening does to
    // m_zoom.
    const CXYZ zoom = m_zoom;
    CXYZ ground;
    if (!IntersectCursors(m_cursor[0], m_cursor[1], ground))
        return;
    const CXYZ& origin = m_pOrientation->origin;
    // Ground coordinates are scaled by 1000 and shifted by the orientation's origin: a ground x of
    // 12.5 with an origin x of 10000 gives 2500.
    const CXYZ point(ground.x * 1000.0 - origin.x, ground.y * 1000.0 - origin.y,
                     ground.z * 1000.0 - origin.z);
    int winner = -1;
    if (!FindNearStereoPair(point, winner))
        return;
    EndTools();
    // Kept because opening another pair changes m_nPair; if the winner does not open, this one is
    // opened again.
    const int current = m_nPair;
    if (!OpenPair(m_pModelDoc, winner, true, false, true, true)) {
        OpenPair(m_pModelDoc, current, true, false, true, true);
        return;
    }
    // The marks go to the same ground point in the new pair.
    CXYZ normal = ground;
    CXYZ left, right;
    // The triple holds the left x, the shared y and the right x, in that order. Both marks are
    // computed before either is stored, so a failed conversion never leaves just one of them
    // moved.
    if (GroundToModel(normal) && ModelToNormalTriple(normal) &&
        NormalToPixel(0, CXYZ(normal.x, normal.y, 0.0), left) &&
        NormalToPixel(1, CXYZ(normal.z, normal.y, 0.0), right)) {
        m_cursor[0] = left;
        m_cursor[1] = right;
        // The parallax is left x minus right x: 52.0 and 48.5 give 3.5. It is set together with
        // the marks so that the three agree.
        m_parallax = normal.x - normal.z;
    }
    m_zoom = zoom;
    UpdateAllViews(nullptr, kHintScrollToMarks, nullptr);
}

void CStereoDoc::OnSelectPair() {
    CMensuraDoc* model = m_pModelDoc;
    if (!model || PairCount() <= 1)
        return;
    CSelectPairDlg dlg;
    CDibList& tiles = dlg.m_strip.m_tiles;
    // Pairs without a thumbnail get no tile, so tile numbers and pair numbers can differ. If pair
    // 1 of 0 to 3 is skipped, the tiles stand for pairs 0, 2 and 3, and choosing tile 1 opens pair
    // 2.
    std::vector<int> pairOfTile;
    const size_t pairs = std::min(model->m_pairLeftNames.size(), model->m_pairRightNames.size());
    for (size_t j = 0; j < pairs; ++j) {
        const std::string& leftName = model->m_pairLeftNames[j];
        const std::string& rightName = model->m_pairRightNames[j];
        const CDibEx* left =
            model->m_imageList.GetTile(model->m_imageList.FindByFileNameNoCase(leftName));
        const CDibEx* right =
            model->m_imageList.GetTile(model->m_imageList.FindByFileNameNoCase(rightName));
        CDib composite;
        if (!MakeStereoThumbnail(left, right, CThumbnailStrip::kThumbWidth,
                                 CThumbnailStrip::kThumbHeight, composite))
            continue;
        const int tile = tiles.AddTile(composite, leftName + "-" + rightName);
        if (tile < 0)
            continue;
        pairOfTile.push_back(static_cast<int>(j));
        // The open pair starts out selected, so OK without another choice leads back to it.
        if (static_cast<int>(j) == m_nPair)
            tiles.Select(tile, 1);
    }
    if (dlg.DoModal() != platform::kIdOk)
        return;
    const int chosen = tiles.GetFirstSelected();
    if (chosen < 0 || chosen >= static_cast<int>(pairOfTile.size()))
        return;
    MoveToPair(pairOfTile[static_cast<size_t>(chosen)]);
}
