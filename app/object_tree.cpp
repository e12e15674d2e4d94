/*
 * Shows the contents and display switches of the attached model, image or stereo document as a
 * tree with check boxes. FillTree rebuilds the items from the document, and Signature condenses
 * what they show into a string, which OnUpdate compares on a timer to decide on a refill. Items
 * hold no pointer into the document: an item is known by its parent's image, its own image and its
 * position among its siblings, so fill order must follow the document's containers. Mouse input
 * passes from eventFilter through drag_ to ApplyCheck, which sets the switch, and to
 * RedrawDocument, which updates the views.
 */
#include "app/object_tree.h"
#include "platform/ui/live_documents.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include "model/doc/mensura_doc.h"
#include "platform/base/strings.h"
#include "platform/ui/text.h"
#include "stereo/stereo_doc.h"
#include "views/image/image_doc.h"
#include "workspace/project/project_tree.h"

namespace {

// Item images, as the project tree's image list numbers them.
constexpr int kImgStation = 3, kImgOrthoItem = 6, kImgModel = 8, kImgLayer = 10, kImgPoints = 11,
              kImgPolylines = 12, kImgClouds = 13, kImgTins = 14, kImgOrtho = 15, kImgFolder = 17,
              kImgElevation = 27, kImgGrid = 28, kImgAxes = 29, kImgCameraNetwork = 30,
              kImgPanoramic = 31, kImgPointNames = 32, kImgFiducials = 33, kImgTextures = 34;
// The expanded-state slots of the image and stereo windows' items.
constexpr int kExpandImage = 7, kExpandImageObjects = 8, kExpandStereo = 9,
              kExpandStereoObjects = 10, kExpandStereoLayers = 11;
// A cloud under Point Clouds: a scan kept in its station's grid, or points without one.
constexpr int kImgGridCloud = 25, kImgRandomCloud = 18;

// Pixels from the left edge of an item's rectangle in which a click counts as a hit on its box:
// with the edge at 40, x from 40 to 59 hits.
constexpr int kCheckBoxWidth = 20;

// Entries with %s are filled by Counted, the others are taken as they are by ObjectTreeText.
// Elevation Texts has no placeholder, so FillTree appends its count by hand.
constexpr platform::StringEntry kObjectTreeTexts[] = {
    {17440, "Stations (%s)"},
    {17441, "Layers (%s)"},
    {17442, "Point Clouds (%s)"},
    {17443, "Points (%s)"},
    {17444, "Polylines (%s)"},
    {17445, "TINs (%s)"},
    {17446, "Ortho-images (%s)"},
    {17452, "Textures"},
    {17453, "Point Names"},
    {17454, "Objects"},
    {17455, "Axes"},
    {17456, "Camera Network"},
    {17457, "Panoramic Image"},
    {17479, "System"},
    {17480, "Elevation Texts"},
    {17496, "Grid"},
    {17069, "Fiducial Marks"},
    {17458, "Tie Points"},
    {17260, "Point Name"},
};

// QTreeWidgetItem::font returns a copy, so the changed font must be set back to take effect.
void SetBold(QTreeWidgetItem* item, bool bold) {
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

std::string ObjectTreeText(unsigned id) {
    return platform::LoadString(id, kObjectTreeTexts);
}

// The id must name a text with a %s, which takes the count as FormatThousands writes it.
std::string Counted(unsigned id, long long n) {
    return platform::FillMessage(ObjectTreeText(id), FormatThousands(n));
}

}  // namespace

// Serves both the expanded and the collapsed signal. Signals raised while refilling_ is set come
// from FillTree itself and are not recorded. Items without a slot number in UserRole + 4, such as
// TINs, are not remembered.
void CWorkSpaceView::OnItemExpanding(QTreeWidgetItem* item, bool expanded) {
    // The category's flag keeps the state for the next refill.
    if (!refilling_ && item->data(0, Qt::UserRole + 4).isValid())
        expanded_[size_t(item->data(0, Qt::UserRole + 4).toInt())] = expanded ? 1 : 0;
}

CWorkSpaceView::CWorkSpaceView(QWidget* parent) : CXMLTreeView(parent) {
    setObjectName("objectTreeView");
    // Both objects are watched because mouse events arrive at the viewport and key presses at the
    // tree.
    tree_->viewport()->installEventFilter(this);
    tree_->installEventFilter(this);
    // Without tracking, move events come only while a button is held, which is when eventFilter
    // needs them.
    tree_->viewport()->setMouseTracking(false);
    QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item, int) { OnDoubleClick(item); });
    QObject::connect(tree_, &QTreeWidget::itemExpanded, this,
                     [this](QTreeWidgetItem* item) { OnItemExpanding(item, true); });
    QObject::connect(tree_, &QTreeWidget::itemCollapsed, this,
                     [this](QTreeWidgetItem* item) { OnItemExpanding(item, false); });
    // The key's order is parent image, item image, sibling position, and must stay the one that
    // the key lambda in eventFilter builds.
    drag_.apply = [this](const side_panes::CheckDrag::Key& k, bool state) {
        return ApplyCheck(k[0], k[1], k[2], state);
    };
    drag_.redraw = [this] { RedrawDocument(); };
    // The pane is no view of the model's own, so it looks for changes itself.
    auto* timer = new QTimer(this);
    // OnUpdate reads none of its arguments, so nulls will do.
    QObject::connect(timer, &QTimer::timeout, this, [this] { OnUpdate(nullptr, 0, nullptr); });
    // Four checks a second. Each builds a whole Signature, so what goes into that string should
    // stay cheap to collect. The pane is the timer's parent and deletes it.
    timer->start(250);
}

CWorkSpaceView::~CWorkSpaceView() = default;

// Null for an image or stereo document, as the cast fails. The live test must come first, because
// a dynamic_cast on a destroyed object is undefined behaviour.
CModelData* CWorkSpaceView::Model() const {
    return platform::IsLiveDocument(document_) ? dynamic_cast<CMensuraDoc*>(document_) : nullptr;
}

CImageDoc* CWorkSpaceView::ImageDocument() const {
    return platform::IsLiveDocument(document_) ? dynamic_cast<CImageDoc*>(document_) : nullptr;
}

CStereoDoc* CWorkSpaceView::StereoDocument() const {
    return platform::IsLiveDocument(document_) ? dynamic_cast<CStereoDoc*>(document_) : nullptr;
}

// Returns the attached document of whatever kind, image and stereo documents included, or null
// once it is no longer live.
platform::Document* CWorkSpaceView::GetModelDocument() const {
    return platform::IsLiveDocument(document_) ? document_ : nullptr;
}

// Attaching the document already shown does nothing, so the selection in the tree survives
// repeated calls.
void CWorkSpaceView::AttachDocument(platform::Document* document) {
    if (document == document_)
        return;
    document_ = document;
    FillTree();
}

// With no document, Signature is empty and FillTree stops after clearing, so the next OnUpdate
// finds nothing to do.
void CWorkSpaceView::DetachDocument() {
    document_ = nullptr;
    FillTree();
}

void CWorkSpaceView::SetModelDocument(platform::Document* document) {
    if (document)
        AttachDocument(document);
    else
        DetachDocument();
}

// A negative check leaves the item without a check state, which is how InCheckBox tells that it
// has no box; 0 gives an empty box and other values a ticked one. The tree or the parent owns the
// returned item, which lives until the next FillTree.
QTreeWidgetItem* CWorkSpaceView::AddItem(QTreeWidgetItem* parent, const std::string& text,
                                         int image, int check) {
    auto* item = new QTreeWidgetItem({platform::ToQt(text)});
    SetItemImage(item, image);
    if (check >= 0)
        item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
    if (parent)
        parent->addChild(item);
    else
        tree_->addTopLevelItem(item);
    return item;
}

// A change to something the tree shows is noticed only if it alters this string, so a newly shown
// value may have to be added here. A model "A" with 12 points, 3 polylines, 1 TIN, no elevation
// texts, 2 ortho-images, 2 layers and 1 station starts as "A,12,3,1,0,2,2,1". Control characters
// set off the names that follow, so that they do not run into the numbers.
std::string CWorkSpaceView::Signature() const {
    if (const CImageDoc* image = ImageDocument()) {
        std::string s = "image," + image->GetPathName();
        if (const CModelData* owner = image->m_pModelDoc)
            for (int flag : owner->m_imageDisplaySwitches)
                s += char('0' + flag);
        return s;
    }
    if (const CStereoDoc* stereo = StereoDocument()) {
        std::string s = "stereo," + stereo->GetTitle();
        for (int flag : {stereo->m_bShowPoints, stereo->m_bShowPolylines, stereo->m_bShowTins,
                         stereo->m_bShowPointNames})
            s += char('0' + flag);
        if (const CModelData* owner = stereo->m_pModelDoc) {
            for (size_t n : {owner->m_points.size(), owner->m_polylines.size(),
                             owner->m_tins.size(), owner->m_layers.size()})
                s += ',' + std::to_string(n);
            // The switch goes in beside the name, since the layers belong to the model and may be
            // switched elsewhere; the boxes here then follow.
            for (const CLayer& l : owner->m_layers)
                s += '\x1' + l.name + char('0' + l.on);
        }
        return s;
    }
    const CModelData* m = Model();
    if (!m)
        return {};
    std::string s = m->m_modelName;
    for (size_t n : {m->m_points.size(), m->m_polylines.size(), m->m_tins.size(),
                     m->m_elevationTexts.size(), size_t(m->m_orthoThumbnails.GetCount()),
                     m->m_layers.size(), m->m_stations.stations.size()})
        s += ',' + std::to_string(n);
    for (const CLayer& l : m->m_layers)
        s += '\x1' + l.name;
    // What the bold items show: the current layer and station, the shown ortho-images.
    s += '\x3' + m->m_currentLayer + ',' + std::to_string(m->m_stations.currentId);
    for (int i = 0; i < m->m_orthoThumbnails.GetCount(); ++i)
        s += m->m_orthoThumbnails.IsSelected(i) ? '1' : '0';
    // Each cloud adds its path and point count, so replacing one by another of the same size still
    // counts as a change.
    if (CPtCldSet* clouds = Clouds()) {
        for (std::int32_t i = 0; i < clouds->GetCloudCount(); ++i)
            s +=
                '\x2' + clouds->GetCloudCl3Path(i) + ',' + std::to_string(clouds->GetPointCount(i));
    }
    return s;
}

// The cloud set is reached through CMensuraDoc, so the base pointer from Model is cast down again.
// Null when no model is attached.
CPtCldSet* CWorkSpaceView::Clouds() const {
    auto* doc = dynamic_cast<CMensuraDoc*>(Model());
    return doc ? &doc->m_ptCldSet : nullptr;
}

// Clearing deletes the items, so no QTreeWidgetItem pointer may be kept across a call. The
// document kind picks the branch: image first, then stereo, then model.
void CWorkSpaceView::FillTree() {
    if (refilling_)
        return;
    // Has to return to 0 on each way out; left at 1 it would block later refills and the recording
    // of expanded states.
    refilling_ = 1;
    tree_->clear();
    // Stored even when no document is attached, so that OnUpdate compares against the state this
    // fill shows.
    signature_ = Signature();
    if (CImageDoc* image = ImageDocument()) {
        FillImageTree(*image);
        refilling_ = 0;
        return;
    }
    if (CStereoDoc* stereo = StereoDocument()) {
        FillStereoTree(*stereo);
        refilling_ = 0;
        return;
    }
    CModelData* m = Model();
    if (!m) {
        refilling_ = 0;
        return;
    }
    // The flag is the item's index into expanded_. The folder image matters beyond its look:
    // ApplyCheck accepts most switches only under a parent that carries it.
    auto folder = [&](QTreeWidgetItem* parent, const std::string& text, int flag) {
        QTreeWidgetItem* item = AddItem(parent, text, kImgFolder, -1);
        item->setData(0, Qt::UserRole + 4, flag);
        return item;
    };
    QTreeWidgetItem* root = AddItem(nullptr, m->m_modelName, kImgModel, -1);
    root->setData(0, Qt::UserRole + 4, 0);
    QTreeWidgetItem* system = folder(root, ObjectTreeText(17479), 1);
    AddItem(system, ObjectTreeText(17455), kImgAxes, m->m_showAxes);
    AddItem(system, ObjectTreeText(17496), kImgGrid, m->m_showGrid);
    AddItem(system, ObjectTreeText(17456), kImgCameraNetwork, m->m_showCameraNetwork);
    AddItem(system, ObjectTreeText(17457), kImgPanoramic, m->m_showPanoramicImage);
    QTreeWidgetItem* objects = folder(root, ObjectTreeText(17454), 2);
    CPtCldSet* cloudSet = Clouds();
    const std::int32_t cloudCount = cloudSet ? cloudSet->GetCloudCount() : 0;
    // Summed in 64 bits, since several large clouds together can exceed the 32-bit range.
    long long cloudPoints = 0;
    for (std::int32_t i = 0; i < cloudCount; ++i)
        cloudPoints += static_cast<long long>(cloudSet->GetPointCount(i));
    QTreeWidgetItem* clouds =
        AddItem(objects, Counted(17442, cloudPoints), kImgClouds, m->m_showPointClouds);
    clouds->setData(0, Qt::UserRole + 4, 3);
    // Clouds are added in index order, because ApplyCheck and OnDeleteKey take the sibling
    // position as the cloud index.
    for (std::int32_t i = 0; i < cloudCount; ++i) {
        CPtCldEx& cloud = cloudSet->GetCloud(i);
        const std::string text =
            side_panes::FileTitle(cloudSet->GetCloudCl3Path(i)) + " (" +
            FormatThousands(static_cast<long long>(cloudSet->GetPointCount(i))) + ")";
        AddItem(clouds, text, cloud.IsGridLayout() ? kImgGridCloud : kImgRandomCloud,
                cloudSet->GetShownFlag(i) != 0 ? 1 : 0);
    }
    AddItem(objects, Counted(17443, static_cast<long long>(m->m_points.size())), kImgPoints,
            m->m_showPoints);
    AddItem(objects, ObjectTreeText(17453), kImgPointNames, m->m_showPointNames);
    AddItem(objects, Counted(17444, static_cast<long long>(m->m_polylines.size())), kImgPolylines,
            m->m_showPolylines);
    QTreeWidgetItem* tins = AddItem(
        objects, Counted(17445, static_cast<long long>(m->m_tins.size())), kImgTins, m->m_showTins);
    AddItem(objects, ObjectTreeText(17452), kImgTextures, m->m_showTextures);
    QTreeWidgetItem* ortho = AddItem(objects, Counted(17446, m->m_orthoThumbnails.GetCount()),
                                     kImgOrtho, m->m_showOrthoImages);
    ortho->setData(0, Qt::UserRole + 4, 4);
    // The position again equals the thumbnail index, which deletion and double-click rely on.
    // These items have no box; bold marks the selected ones.
    for (int i = 0; i < m->m_orthoThumbnails.GetCount(); ++i)
        SetBold(AddItem(ortho, side_panes::FileTitle(m->m_orthoThumbnails.GetLabel(i)),
                        kImgOrthoItem, -1),
                m->m_orthoThumbnails.IsSelected(i) != 0);
    AddItem(objects,
            ObjectTreeText(17480) + " (" + std::to_string(m->m_elevationTexts.size()) + ")",
            kImgElevation, m->m_showElevationTexts);
    QTreeWidgetItem* layers =
        folder(root, Counted(17441, static_cast<long long>(m->m_layers.size())), 5);
    // The current layer is found by name, so bold follows m_currentLayer and not a position.
    for (const CLayer& layer : m->m_layers)
        SetBold(AddItem(layers, layer.name, kImgLayer, layer.on), layer.name == m->m_currentLayer);
    const auto& stations = m->m_stations.stations;
    QTreeWidgetItem* stationFolder =
        folder(root, Counted(17440, static_cast<long long>(stations.size())), 6);
    const int currentStation = m->m_stations.GetCurrentArrayIndex();
    // Entry 0 is not listed, so the item at position 0 stands for stations[1]; ApplyCheck adds the
    // 1 back. The current index counts from the array's start and is compared without a shift.
    for (size_t i = 1; i < stations.size(); ++i)
        SetBold(AddItem(stationFolder, stations[i].name, kImgStation, stations[i].visible),
                int(i) == currentStation);
    // Items shown expanded as the user left them.
    for (QTreeWidgetItem* item : {root, system, objects, clouds, ortho, layers, stationFolder})
        item->setExpanded(expanded_[size_t(item->data(0, Qt::UserRole + 4).toInt())] != 0);
    // TINs has no slot in expanded_, so it is set open at each fill.
    tins->setExpanded(true);
    // Reset only after the setExpanded calls, whose signals would otherwise be taken for the
    // user's.
    refilling_ = 0;
}

// Returns true only if a switch really changed; an unknown key, a position out of range or a value
// already set gives false. For example, parent 17 with item 3 at position 0 sets
// stations[1].visible, and parent 13 at position 2 sets the third cloud.
bool CWorkSpaceView::ApplyCheck(int parentImage, int itemImage, int position, bool state) {
    if (CImageDoc* image = ImageDocument())
        return parentImage == kImgFolder && ApplyImageCheck(*image, itemImage, state);
    if (CStereoDoc* stereo = StereoDocument())
        return parentImage == kImgFolder && ApplyStereoCheck(*stereo, itemImage, position, state);
    CModelData* m = Model();
    if (!m)
        return false;
    const int value = state ? 1 : 0;
    // The item's own image is not tested here, because a cloud may carry either of two.
    if (parentImage == kImgClouds) {
        CPtCldSet* clouds = Clouds();
        if (!clouds || position < 0 || position >= clouds->GetCloudCount() ||
            (clouds->GetShownFlag(position) != 0) == state) {
            return false;
        }
        clouds->SetShownFlag(position, value);
        // Makes the next RedrawDocument mark the display dirty before it updates the views.
        redrawWithRebuild_ = 1;
        return true;
    }
    if (parentImage != kImgFolder)
        return false;
    auto set = [value](int& flag) {
        if (flag == value)
            return false;
        flag = value;
        return true;
    };
    switch (itemImage) {
        case kImgStation: {
            auto& stations = m->m_stations.stations;
            // Position 0 is stations[1], as entry 0 is not listed. A negative position wraps in
            // this sum but is rejected before the index is used.
            const size_t at = size_t(position) + 1;
            return position >= 0 && at < stations.size() && set(stations[at].visible);
        }
        case kImgLayer:
            return position >= 0 && size_t(position) < m->m_layers.size() &&
                   set(m->m_layers[size_t(position)].on);
        case kImgPoints:
            return set(m->m_showPoints);
        case kImgPolylines:
            return set(m->m_showPolylines);
        case kImgClouds:
            return set(m->m_showPointClouds);
        case kImgTins:
            return set(m->m_showTins);
        case kImgOrtho:
            return set(m->m_showOrthoImages);
        case kImgElevation:
            return set(m->m_showElevationTexts);
        case kImgGrid:
            return set(m->m_showGrid);
        case kImgAxes:
            return set(m->m_showAxes);
        case kImgCameraNetwork:
        case kImgPanoramic: {
            const bool changed = set(itemImage == kImgCameraNetwork ? m->m_showCameraNetwork
                                                                    : m->m_showPanoramicImage);
            // Like the single clouds, these two need the display marked dirty, not just the views
            // updated.
            if (changed)
                redrawWithRebuild_ = 1;
            return changed;
        }
        case kImgPointNames:
            return set(m->m_showPointNames);
        case kImgTextures:
            return set(m->m_showTextures);
        default:
            return false;
    }
}

// Called through drag_ after switches were set. The new signature is stored before the views are
// updated, so the pane's own change does not make OnUpdate refill the tree and drop its selection.
void CWorkSpaceView::RedrawDocument() {
    // An image or stereo window's switches are drawn by the views of its model.
    CMensuraDoc* owner = nullptr;
    if (CImageDoc* image = ImageDocument())
        owner = image->m_pModelDoc;
    else if (CStereoDoc* stereo = StereoDocument())
        owner = stereo->m_pModelDoc;
    // An image or stereo document without a model still gets its own views updated. The rebuild
    // flag is not touched on this path.
    if (owner || ImageDocument() || StereoDocument()) {
        signature_ = Signature();
        if (owner)
            owner->UpdateAllViews(this);
        if (document_ && document_ != owner)
            document_->UpdateAllViews(this);
        return;
    }
    // The static cast holds because Model obtains its pointer by a dynamic_cast to CMensuraDoc.
    auto* doc = static_cast<CMensuraDoc*>(Model());
    if (!doc)
        return;
    if (redrawWithRebuild_) {
        doc->MarkDisplayDirty();
        ++m_nRebuilds;
    }
    redrawWithRebuild_ = 0;
    signature_ = Signature();
    doc->UpdateAllViews(this);
}

// The switches belong to the owning model, so its image documents share them. Without an owner the
// boxes stay empty and ApplyImageCheck refuses to change them.
void CWorkSpaceView::FillImageTree(CImageDoc& doc) {
    const std::array<int, 3> none{{0, 0, 0}};
    const std::array<int, 3>& flags =
        doc.m_pModelDoc ? doc.m_pModelDoc->m_imageDisplaySwitches : none;
    QTreeWidgetItem* root =
        AddItem(nullptr, side_panes::FileTitle(doc.GetPathName()), kImgModel, -1);
    root->setData(0, Qt::UserRole + 4, kExpandImage);
    QTreeWidgetItem* objects = AddItem(root, ObjectTreeText(17454), kImgFolder, -1);
    objects->setData(0, Qt::UserRole + 4, kExpandImageObjects);
    AddItem(objects, ObjectTreeText(17069), kImgFiducials, flags[2]);
    AddItem(objects, ObjectTreeText(17458), kImgPoints, flags[1]);
    AddItem(objects, ObjectTreeText(17260), kImgPointNames, flags[0]);
    for (QTreeWidgetItem* item : {root, objects})
        item->setExpanded(expanded_[size_t(item->data(0, Qt::UserRole + 4).toInt())] != 0);
}

// The object switches are the stereo document's own, while the layers and their switches are the
// model's. Without a model the counts are 0 and no layers are listed.
void CWorkSpaceView::FillStereoTree(CStereoDoc& doc) {
    const CModelData* m = doc.m_pModelDoc;
    QTreeWidgetItem* root = AddItem(nullptr, doc.GetTitle(), kImgModel, -1);
    root->setData(0, Qt::UserRole + 4, kExpandStereo);
    QTreeWidgetItem* objects = AddItem(root, ObjectTreeText(17454), kImgFolder, -1);
    objects->setData(0, Qt::UserRole + 4, kExpandStereoObjects);
    AddItem(objects, ObjectTreeText(17453), kImgPointNames, doc.m_bShowPointNames);
    AddItem(objects, Counted(17443, m ? static_cast<long long>(m->m_points.size()) : 0), kImgPoints,
            doc.m_bShowPoints);
    AddItem(objects, Counted(17444, m ? static_cast<long long>(m->m_polylines.size()) : 0),
            kImgPolylines, doc.m_bShowPolylines);
    QTreeWidgetItem* tins =
        AddItem(objects, Counted(17445, m ? static_cast<long long>(m->m_tins.size()) : 0), kImgTins,
                doc.m_bShowTins);
    QTreeWidgetItem* layers = AddItem(
        root, Counted(17441, m ? static_cast<long long>(m->m_layers.size()) : 0), kImgFolder, -1);
    layers->setData(0, Qt::UserRole + 4, kExpandStereoLayers);
    if (m)
        for (const CLayer& layer : m->m_layers)
            AddItem(layers, layer.name, kImgLayer, layer.on);
    for (QTreeWidgetItem* item : {root, objects, layers})
        item->setExpanded(expanded_[size_t(item->data(0, Qt::UserRole + 4).toInt())] != 0);
    tins->setExpanded(true);
}

bool CWorkSpaceView::ApplyImageCheck(CImageDoc& doc, int itemImage, bool state) {
    if (!doc.m_pModelDoc)
        return false;
    std::array<int, 3>& flags = doc.m_pModelDoc->m_imageDisplaySwitches;
    // Slot 0 is point names, 1 tie points and 2 fiducial marks, matching what FillImageTree reads.
    // The -1 for other items is caught before it is used as an index.
    const int slot = itemImage == kImgPointNames  ? 0
                     : itemImage == kImgPoints    ? 1
                     : itemImage == kImgFiducials ? 2
                                                  : -1;
    if (slot < 0 || flags[size_t(slot)] == (state ? 1 : 0))
        return false;
    flags[size_t(slot)] = state ? 1 : 0;
    return true;
}

bool CWorkSpaceView::ApplyStereoCheck(CStereoDoc& doc, int itemImage, int position, bool state) {
    const int value = state ? 1 : 0;
    auto set = [value](int& flag) {
        if (flag == value)
            return false;
        flag = value;
        return true;
    };
    switch (itemImage) {
        case kImgLayer:
            // Writes the model's own layer, so the switch reaches beyond this stereo window; the
            // cases below touch only the stereo document.
            return doc.m_pModelDoc && position >= 0 &&
                   size_t(position) < doc.m_pModelDoc->m_layers.size() &&
                   set(doc.m_pModelDoc->m_layers[size_t(position)].on);
        case kImgPoints:
            return set(doc.m_bShowPoints);
        case kImgPolylines:
            return set(doc.m_bShowPolylines);
        case kImgTins:
            return set(doc.m_bShowTins);
        case kImgPointNames:
            return set(doc.m_bShowPointNames);
        default:
            return false;
    }
}

// Returns the sibling position, or -1 with image -1 and an empty text when nothing is current. The
// text is the label as shown, including a count where there is one.
int CWorkSpaceView::GetSelectedItem(int& image, std::string& text) const {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) {
        image = -1;
        text.clear();
        return -1;
    }
    image = GetItemImageIndex(item);
    text = platform::FromQt(item->text(0));
    return GetSiblingIndex(item);
}

// Searches depth first with its own stack for the same three-part key that ApplyCheck takes. The
// result is null without a match and goes stale at the next FillTree.
QTreeWidgetItem* CWorkSpaceView::FindItem(int parentImage, int itemImage, int position) const {
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        stack.push_back(tree_->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (GetItemImageIndex(item) == itemImage && GetParentImageIndex(item) == parentImage &&
            GetSiblingIndex(item) == position)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    return nullptr;
}

// Qt makes tree items user-checkable by default, so that flag alone does not prove a box; the
// check state must have been set too. A null item is allowed, as itemAt gives one over empty
// space.
bool CWorkSpaceView::InCheckBox(QTreeWidgetItem* item, int x) const {
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable) ||
        !item->data(0, Qt::CheckStateRole).isValid())
        return false;
    const QRect r = tree_->visualItemRect(item);
    return x >= r.left() && x < r.left() + kCheckBoxWidth;
}

void CWorkSpaceView::OnUpdate(platform::View*, platform::LParam, void*) {
    // A model destroyed without closing through the frame leaves nothing to show.
    if (document_ && !platform::IsLiveDocument(document_))
        DetachDocument();
    // After a detach the signatures agree again, so the tree is not filled twice.
    if (Signature() != signature_)
        FillTree();
}

void CWorkSpaceView::OnDeleteKey() {
    auto* doc = dynamic_cast<CMensuraDoc*>(Model());
    QTreeWidgetItem* item = tree_->currentItem();
    if (!doc || !item)
        return;
    // The position is read before the deletion, while the item still matches the document.
    const int position = GetSiblingIndex(item);
    switch (GetParentImageIndex(item)) {
        case kImgOrtho:
            doc->DeleteOrthoImage(position);
            break;
        case kImgClouds:
            doc->DeletePointCloud(position);
            break;
        default:
            return;
    }
    // Refreshes at once instead of at the next timer tick. If the document kept the object, the
    // signature is unchanged and so is the tree.
    OnUpdate(nullptr, 0, nullptr);
}

// Only an ortho-image under the Ortho-images item reacts, and its position is the thumbnail index.
void CWorkSpaceView::OnDoubleClick(QTreeWidgetItem* item) {
    auto* doc = dynamic_cast<CMensuraDoc*>(Model());
    if (!doc || !item || GetItemImageIndex(item) != kImgOrthoItem ||
        GetParentImageIndex(item) != kImgOrtho)
        return;
    doc->ShowOrthoImage(GetSiblingIndex(item), true, false);
    OnUpdate(nullptr, 0, nullptr);
}

// Returning true keeps an event from Qt's own handling. That is how box clicks are taken over,
// while clicks beside a box still select and expand as usual.
bool CWorkSpaceView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The space key would flip a box without setting the document's switch.
        if (key == Qt::Key_Space)
            return true;
        if (key == Qt::Key_Delete) {
            OnDeleteKey();
            return true;
        }
    }
    if (watched != tree_->viewport())
        return CXMLTreeView::eventFilter(watched, event);
    auto key = [this](QTreeWidgetItem* item) {
        return side_panes::CheckDrag::Key{GetParentImageIndex(item), GetItemImageIndex(item),
                                          GetSiblingIndex(item)};
    };
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt reports the second press of a fast pair as a double-click, so without this case quick
        // clicks on a box would lose every other flip.
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton)
                break;
            const QPoint p = e->position().toPoint();
            QTreeWidgetItem* item = tree_->itemAt(p);
            if (!InCheckBox(item, p.x()))
                break;
            // The box flips at the press, so a drag that starts here goes on from it.
            const bool state = item->checkState(0) != Qt::Checked;
            refilling_ = 1;
            item->setCheckState(0, state ? Qt::Checked : Qt::Unchecked);
            refilling_ = 0;
            pressed_ = true;
            drag_.Press(key(item), state);
            tree_->setCurrentItem(item);
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!pressed_ || !(e->buttons() & Qt::LeftButton))
                break;
            const QPoint p = e->position().toPoint();
            QTreeWidgetItem* item = tree_->itemAt(p);
            // Moves that miss a box are swallowed too, so that the tree does not begin a selection
            // of its own during the drag.
            if (!InCheckBox(item, p.x()))
                return true;
            const bool state = item->checkState(0) == Qt::Checked;
            // Move is given the box's present state and answers whether it should flip, so the box
            // is changed here only on its word.
            if (drag_.Move(key(item), state))
                item->setCheckState(0, state ? Qt::Unchecked : Qt::Checked);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (pressed_) {
                pressed_ = false;
                drag_.Release();
                return true;
            }
            break;
        case QEvent::Leave:
        case QEvent::FocusOut:
            // While the button is down, Qt keeps sending the mouse to the viewport, so leaving it
            // does not end the drag. This finishes only a change still pending without a press.
            if (!pressed_ && drag_.changed())
                drag_.Release();
            break;
        default:
            break;
    }
    return CXMLTreeView::eventFilter(watched, event);
}
