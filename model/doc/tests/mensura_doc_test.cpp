// The model document's small overrides: title, recent files, modified flags, the archive;
// and what the views and the instrument windows ask of it: messages to the map views, the
// selection-filter combo, the control sheets and the camera view's rectified image.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <filesystem>
#include <memory>
#include <vector>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "orientation/elements/image_rectifier.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// The name is set first, then a path and a title that both propose something else. GetTitle must
// still answer "Bridge" after each, so neither SetPathName nor SetTitle may override m_modelName.
TEST(MensuraDoc, TitleIsTheModelNameWhateverThePathProposes) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CMensuraDoc doc(settings);
    doc.m_modelName = "Bridge";
    doc.SetPathName(dir.File("Other.swm"));
    EXPECT_EQ(doc.GetTitle(), "Bridge");
    doc.SetTitle("Untitled");
    EXPECT_EQ(doc.GetTitle(), "Bridge");
}

// One call of SetModifiedFlag marks two things: the document as unsaved and m_changedSinceBackup
// as 1. The test then clears the second by hand, as a backup would, and IsModified must stay true;
// otherwise a backup could hide changes that were never saved to the model file.
TEST(MensuraDoc, ModifiedAlsoMeansChangedSinceBackup) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CMensuraDoc doc(settings);
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_changedSinceBackup, 1);
    // The backup copy clears only its own flag.
    doc.m_changedSinceBackup = 0;
    EXPECT_TRUE(doc.IsModified());
}

// A round trip through a real file: one document stores unit 2 and a second one, built from the
// same settings, has to load the same value.
TEST(MensuraDoc, SerializeWritesTheModelArchive) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    CMensuraDoc doc(settings);
    doc.m_unit = 2;
    const std::string path = dir.File("m.swm");
    {
        // The file is declared before the archive, so the archive is destroyed first. The inner
        // block ends both before the same path is opened again for reading.
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite));
        platform::Archive ar(file, platform::Archive::Mode::Store);
        doc.Serialize(ar);
        ar.Close();
    }
    CMensuraDoc back(settings);
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::open_flags::kRead));
    platform::Archive ar(file, platform::Archive::Mode::Load);
    back.Serialize(ar);
    EXPECT_EQ(back.m_unit, 2);
}

TEST(MensuraDoc, DamagedArchiveIsRefusedWithTheFrameworksOpenMessage) {
    testsupport::TempDir dir;
    CModelSettings settings;
    settings.tempFolder = dir.File("tmp");
    // Version 2, then the file ends inside the unit.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("cut.swm"), std::string("\x02\0\0\0\x01", 5)));
    // Set up before the open so that the message is recorded here and can be compared word for
    // word. Exactly one is expected: a damaged file must not bring up a second message of its own.
    platform::RecordingPrompts prompts;
    CMensuraDoc doc(settings);
    EXPECT_FALSE(doc.OnOpenDocument(dir.File("cut.swm")));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Failed to open document.\n'" + dir.File("cut.swm") + "'");
    EXPECT_EQ(doc.m_orientationMethod, 2);
}

// ---------------------------------------------------------------- services

// A map view that records the private messages that reach it, in order.
class MapStandIn : public platform::View {
public:
    // One handler is registered for each of the two messages. Each lambda holds its own copy of m,
    // so an entry in got tells which message arrived, along with its two parameters.
    MapStandIn() {
        for (unsigned m : {0x425u, 0x426u})
            OnMessage(m, [this, m](platform::WParam w, platform::LParam l) {
                got.push_back({m, w, l});
                return 0;
            });
    }
    struct Got {
        unsigned message;
        platform::WParam w;
        platform::LParam l;
        // Lets a test compare the whole list of messages in one step, so a wrong order, a repeated
        // message or a parameter other than 0 fails too.
        bool operator==(const Got&) const = default;
    };
    std::vector<Got> got;
};

class OtherView : public platform::View {
public:
    OtherView() {
        OnMessage(0x426, [this](platform::WParam, platform::LParam) {
            ++got;
            return 0;
        });
    }
    int got = 0;
};

// Plays the application towards the document, which reaches views, tool bars and control sheets
// through the CModelHost interface. The tests set the public fields and read back what was asked.
class ServicesHost : public CModelHost {
public:
    // The dynamic_cast also accepts classes derived from MapStandIn, which is why OutlinedMap
    // counts as a map view in PrintHost without a case of its own. Any other kind is answered with
    // false here.
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
        return kind == ViewKind::Map && dynamic_cast<const MapStandIn*>(&view) != nullptr;
    }
    QWidget* FindToolbarCombo(unsigned toolbar, unsigned id) override {
        asked.push_back({toolbar, id});
        return bar;
    }
    // With needWindow the sheet is given only while its window is marked as shown; without it the
    // pointer is given as it stands, null included. Get4400RXCtrlSheet follows the same rule with
    // its own pair of fields.
    QWidget* GetScanCtrlSheet(bool needWindow) override {
        return needWindow && !scannerShown ? nullptr : scanner;
    }
    QWidget* Get4400RXCtrlSheet(bool needWindow) override {
        return needWindow && !stationShown ? nullptr : station;
    }
    std::vector<std::pair<unsigned, unsigned>> asked;
    QWidget* bar = nullptr;
    QWidget* scanner = nullptr;
    QWidget* station = nullptr;
    bool scannerShown = false, stationShown = false;
};

class DocServicesTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The host is in place before the document is built, and TearDown goes the other way: the
        // document is destroyed first, so it never outlives the host it may ask.
        SetModelHost(&host);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra";
        doc = std::make_unique<CMensuraDoc>(settings);
        doc->m_modelFolder = temp_dir() + "Site/";
        std::filesystem::create_directories(doc->m_modelFolder);
    }
    void TearDown() override {
        doc.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    ServicesHost host;
    std::unique_ptr<CMensuraDoc> doc;
};

TEST_F(DocServicesTest, MessagesArePostedToTheMapViewsOnly) {
    MapStandIn first, second;
    OtherView model;
    doc->AddView(&first);
    doc->AddView(&model);
    doc->AddView(&second);
    // 0x426 is posted before 0x425, against their numerical order, so the expected list below
    // shows that messages arrive in the order they were posted.
    doc->PostToMapViews(0x426);
    doc->PostToMapViews(0x425);
    // Posted: nothing has reached the views yet.
    EXPECT_TRUE(first.got.empty());
    EXPECT_TRUE(second.got.empty());
    platform::testing::RunUntilIdle();
    const std::vector<MapStandIn::Got> want{{0x426, 0, 0}, {0x425, 0, 0}};
    EXPECT_EQ(first.got, want);
    EXPECT_EQ(second.got, want);
    EXPECT_EQ(model.got, 0);
    // A model without map views posts nothing.
    doc->RemoveView(&first);
    doc->RemoveView(&second);
    doc->PostToMapViews(0x426);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(first.got.size(), 2u);
    EXPECT_EQ(model.got, 0);
    // The views are local to the test while the document belongs to the fixture and lives longer.
    // Each one is taken off the document before it goes out of scope.
    doc->RemoveView(&model);
}

// ---------------------------------------------------------------- printing from the model view

// The model view as the document sees it: it counts the repaints asked of it.
class ModelViewStandIn : public platform::View {
public:
    void OnInvalidated() override { ++redraws; }
    int redraws = 0;
};

// A map view with the outline of its drawing tool and its printing state.
class OutlinedMap : public MapStandIn {
public:
    // Set by a test and read through PrintHost::GetMapViewOutline; a fresh window starts with an
    // empty one.
    CPolyline outline;
    bool printing = false;
};

class PrintHost : public ServicesHost {
public:
    // Only the model view is decided here. Other kinds go on to ServicesHost, so that map views
    // are still recognised.
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
        if (kind == ViewKind::ModelView)
            return dynamic_cast<const ModelViewStandIn*>(&view) != nullptr;
        return ServicesHost::IsViewOfKind(view, kind);
    }
    // Gives the document the means to open a missing window itself. Kinds other than these two
    // have no template and get null.
    platform::DocTemplate* GetViewTemplate(ViewKind kind) override {
        return kind == ViewKind::ModelView ? models : kind == ViewKind::Map ? maps : nullptr;
    }
    // False means the view is not an OutlinedMap, and the caller's outline is then left untouched.
    // An empty outline still returns true, so the caller has to look at the vertices as well.
    bool GetMapViewOutline(const platform::View& map, CPolyline& outline) const override {
        const auto* view = dynamic_cast<const OutlinedMap*>(&map);
        if (!view)
            return false;
        outline = view->outline;
        return true;
    }
    bool IsMapViewPrinting(const platform::View& map) const override {
        const auto* view = dynamic_cast<const OutlinedMap*>(&map);
        return view && view->printing;
    }
    // Keeps a copy of each area, so the number of entries tells how often the document handed one
    // over and the vertices can be checked afterwards.
    void SetModelViewPrintArea(CMensuraDoc&, const CPolyline& area) override {
        handed.push_back(area);
    }
    platform::DocTemplate* models = nullptr;
    platform::DocTemplate* maps = nullptr;
    std::vector<CPolyline> handed;
};

class GLViewPrintTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetModelHost(&host);
        models_ = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new ModelViewStandIn; });
        maps_ = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new OutlinedMap; });
        host.models = models_.get();
        host.maps = maps_.get();
        // Comes last because Fresh builds the first document, and the host should know both
        // templates by then.
        Fresh();
    }
    void TearDown() override {
        CloseWindows();
        doc.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // Closes the windows while the document still exists. m_p3DView is cleared first so that it
    // does not point to a destroyed view, and the frames are gathered before the first is
    // destroyed so that the view list is not walked while it changes. Running the loop until idle
    // lets pending work finish before the caller drops the document. Without a document, as on the
    // first call from SetUp, it does nothing.
    void CloseWindows() {
        if (!doc)
            return;
        doc->m_p3DView = nullptr;
        std::vector<platform::MdiChildFrame*> frames;
        for (platform::View* view : doc->GetViews())
            if (platform::MdiChildFrame* frame = view->GetParentFrame())
                frames.push_back(frame);
        for (platform::MdiChildFrame* frame : frames)
            frame->DestroyWindow();
        platform::testing::RunUntilIdle();
    }
    // A model without windows, and nothing handed yet.
    void Fresh() {
        CloseWindows();
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra";
        doc = std::make_unique<CMensuraDoc>(settings);
        // The unique_ptr owns the document. Without this, closing its last window could delete it
        // a second time.
        doc->set_auto_delete(false);
        doc->m_modelFolder = temp_dir() + "Site/";
        host.handed.clear();
    }
    template <class T>
    std::vector<T*> ViewsOf() const {
        std::vector<T*> out;
        for (platform::View* view : doc->GetViews())
            if (auto* v = dynamic_cast<T*>(view))
                out.push_back(v);
        return out;
    }
    // A new window of the kind on the model, as its command opens one.
    void Open(platform::DocTemplate& tmpl) {
        platform::MdiChildFrame* frame = tmpl.CreateNewFrame(doc.get());
        ASSERT_NE(frame, nullptr);
        tmpl.InitialUpdateFrame(frame, doc.get(), true);
    }
    // Takes the first corners of a 40 by 25 rectangle, so vertices must lie between 0 and 4. Two
    // give just the edge from (0, 0) to (40, 0), which encloses no area; four give the full
    // rectangle.
    static CPolyline Outline(int vertices) {
        CPolyline line;
        const double corners[4][2] = {{0, 0}, {40, 0}, {40, 25}, {0, 25}};
        for (int i = 0; i < vertices; ++i)
            line.AddVertex(CVertex(corners[i][0], corners[i][1], 0.0));
        return line;
    }
    PrintHost host;
    std::unique_ptr<platform::DocTemplate> models_, maps_;
    std::unique_ptr<CMensuraDoc> doc;
};

TEST_F(GLViewPrintTest, TheModelViewTakesTheMapOutlineAsPrintAreaOnlyWhenItIsAPolygon) {
    const struct {
        const char* label;
        bool modelView;
        int mapOutline;  // vertices of the map view's outline; -1: no map view
        size_t handed;   // vertices handed to the model view; 0: nothing handed
        size_t mapsAfter;
    } cases[] = {
        // Without a model view the map window opens as well; its outline is still empty.
        {"no model view yet", false, -1, 0, 1},
        {"a map outline of two vertices", true, 2, 0, 1},
        {"a map outline of four vertices", true, 4, 4, 1},
        {"no map view", true, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        if (c.modelView)
            Open(*models_);
        if (c.mapOutline >= 0) {
            Open(*maps_);
            ViewsOf<OutlinedMap>()[0]->outline = Outline(c.mapOutline);
        }
        // One model view must exist afterwards in each case. A map window is opened only together
        // with a missing model view: the first row starts with no windows and ends with both,
        // while the last row already has its model view and ends without a map.
        doc->PrepareGLViewPrint();
        ASSERT_EQ(ViewsOf<ModelViewStandIn>().size(), 1u);
        ASSERT_EQ(ViewsOf<OutlinedMap>().size(), c.mapsAfter);
        if (c.handed == 0) {
            EXPECT_TRUE(host.handed.empty());
        } else {
            ASSERT_EQ(host.handed.size(), 1u);
            ASSERT_EQ(host.handed[0].vertices.size(), c.handed);
            // Index 2 is the corner opposite the origin, (40, 25), so it shows that both
            // dimensions of the outline came through.
            EXPECT_EQ(host.handed[0].vertices[2].x, 40.0);
            EXPECT_EQ(host.handed[0].vertices[2].y, 25.0);
        }
        // The model view is redrawn; the map views take its angles once the loop runs.
        EXPECT_GE(ViewsOf<ModelViewStandIn>()[0]->redraws, 1);
        for (OutlinedMap* map : ViewsOf<OutlinedMap>())
            EXPECT_TRUE(map->got.empty());
        platform::testing::RunUntilIdle();
        for (OutlinedMap* map : ViewsOf<OutlinedMap>())
            EXPECT_EQ(map->got, (std::vector<MapStandIn::Got>{{0x426, 0, 0}}));
    }
}

// Readiness needs three things at once: a map view, m_p3DView pointing to it, and no printing
// under way. The test takes them away one at a time, and the last lines show that the printing
// state is asked anew on each call.
TEST_F(GLViewPrintTest, TheMapViewIsReadyWhenItExistsAndIsNotPrinting) {
    EXPECT_FALSE(doc->IsMapViewReady()) << "no map view";
    Open(*maps_);
    OutlinedMap* map = ViewsOf<OutlinedMap>()[0];
    // A map view the model does not know as its 3D view yet.
    doc->m_p3DView = nullptr;
    EXPECT_FALSE(doc->IsMapViewReady());
    doc->m_p3DView = map;
    EXPECT_TRUE(doc->IsMapViewReady());
    map->printing = true;
    EXPECT_FALSE(doc->IsMapViewReady()) << "printing";
    map->printing = false;
    EXPECT_TRUE(doc->IsMapViewReady());
}

TEST_F(DocServicesTest, TheSelectionFilterComboIsAComboOnTheSelectionToolBar) {
    QComboBox combo;
    QLineEdit edit;
    const struct {
        const char* label;
        QWidget* bar;
        QComboBox* want;
    } cases[] = {
        {"the combo", &combo, &combo},
        {"a control of another type", &edit, nullptr},
        {"no tool bar or control", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared so that the comparison below covers this case alone: one request, for the same
        // tool bar and control, even when the host has nothing to give.
        host.asked.clear();
        host.bar = c.bar;
        EXPECT_EQ(doc->FindToolbarCombo(), c.want);
        EXPECT_EQ(host.asked, (std::vector<std::pair<unsigned, unsigned>>{{476, 34018}}));
    }
}

TEST_F(DocServicesTest, ControlSheetsAreNullWithoutAndWhenTheirWindowIsAsked) {
    QDialog scanner, station;
    EXPECT_EQ(doc->GetScanCtrlSheet(false), nullptr);
    EXPECT_EQ(doc->Get4400RXCtrlSheet(true), nullptr);
    host.scanner = &scanner;
    host.station = &station;
    EXPECT_EQ(doc->GetScanCtrlSheet(false), &scanner);
    // The sheet exists but its window is not shown, so asking for the window gives null although
    // the line before found the sheet.
    EXPECT_EQ(doc->GetScanCtrlSheet(true), nullptr);
    EXPECT_EQ(doc->Get4400RXCtrlSheet(false), &station);
    EXPECT_EQ(doc->Get4400RXCtrlSheet(true), nullptr);
    host.scannerShown = host.stationShown = true;
    EXPECT_EQ(doc->GetScanCtrlSheet(true), &scanner);
    EXPECT_EQ(doc->Get4400RXCtrlSheet(true), &station);
}

// A grey photograph of 80 x 60 pixels taken straight down from 10 m with a 20 mm lens and
// 10 µm pixels, without distortion, named relative to the model folder.
CImage StraightDown(const std::string& fileName) {
    CImage record;
    record.name = "photo";
    record.fileName = fileName;
    record.width = 80;
    record.height = 60;
    record.pixelSize.Set(0.01, 0.01, 0.0);
    record.camera.focalLength = 20.0;
    // The middle of the image in the units of the pixel size: 80 x 0.01 / 2 = 0.4 and 60 x 0.01 /
    // 2 = 0.3.
    record.camera.principalPoint.Set(0.4, 0.3, 0.0);
    record.center.Set(0, 0, 10);
    record.oriented = 1;
    return record;
}

CDib GreyRamp() {
    CDib dib;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(dib.CreateImage(80, 60, 8, 256, true, 0));
    for (int row = 0; row < 60; ++row) {
        uint8_t* line = dib.GetStoredRow(row);
        // Columns and rows step by different amounts, so a mirrored or inverted copy gives other
        // values. Beyond 255 the cast wraps: column 79 in row 59 gives 296, stored as 40. The
        // points sampled later stay at 225 or below, clear of the wrap.
        for (int col = 0; col < 80; ++col)
            line[col] = static_cast<uint8_t>(3 * col + row);
    }
    return dib;
}

TEST_F(DocServicesTest, RectifiedImageAndInfoAreWrittenThroughThePyramidFile) {
    const std::string folder = doc->m_modelFolder;
    const CDib source = GreyRamp();
    ASSERT_TRUE(source.WriteBmp(folder + "photo.bmp"));
    ASSERT_TRUE(source.SaveJpeg(folder + "photo2.jpg", 100));
    const struct {
        const char* file;
        bool pyramid;  // a compressed photograph is decoded into its level-0 file
    } cases[] = {{"photo.bmp", false}, {"photo2.jpg", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = folder + "single.bmp", info = folder + "single.inf";
        ASSERT_TRUE(doc->RectifySingleImage(StraightDown(c.file), out, info));
        EXPECT_TRUE(std::filesystem::is_directory(folder + "Pyramid"));
        // Only the JPEG is expected to leave a decoded file, Pyramid/~photo2.0.tmp; the bitmap is
        // read without one. The two stems differ, so neither case can see the other's file.
        EXPECT_EQ(std::filesystem::exists(folder + "Pyramid/~" +
                                          std::filesystem::path(c.file).stem().string() + ".0.tmp"),
                  c.pyramid);
        CImageRectifier read;
        ASSERT_TRUE(read.ReadInfo(info));
        EXPECT_DOUBLE_EQ(read.pixelSize.x, 0.01);
        EXPECT_DOUBLE_EQ(read.pixelSize.y, 0.01);
        CDib rectified;
        ASSERT_TRUE(rectified.Load(out, {}));
        EXPECT_EQ(rectified.Width(), read.width);
        EXPECT_EQ(rectified.Height(), read.height);
        // Without distortion and at the photograph's own pixel size the copy is the
        // photograph, upright: its ramp (3 a column, 1 a row upward) where the source has it.
        ASSERT_EQ(rectified.Width(), 80);
        ASSERT_EQ(rectified.Height(), 60);
        // Four points around the middle and one near it. At (20, 15) the ramp gives 75; upside
        // down it would be 104 and mirrored 192, far outside the tolerance of 3 that leaves room
        // for JPEG loss and resampling.
        for (const auto& [x, row] : {std::pair{20, 15}, {60, 15}, {20, 45}, {60, 45}, {40, 30}}) {
            const uint8_t* line = rectified.GetStoredRow(row);
            ASSERT_NE(line, nullptr);
            EXPECT_NEAR(line[x], 3 * x + row, 3) << x << "," << row;
        }
        // Both outputs are removed so that the second case cannot pass on files left by the first.
        std::filesystem::remove(out);
        std::filesystem::remove(info);
    }
}

TEST_F(DocServicesTest, ARecordThatCannotBeRectifiedWritesNothing) {
    ASSERT_TRUE(GreyRamp().WriteBmp(doc->m_modelFolder + "photo.bmp"));
    const struct {
        const char* label;
        void (*spoil)(CImage&);
    } cases[] = {
        {"not oriented", [](CImage& r) { r.oriented = 0; }},
        {"no pixel size", [](CImage& r) { r.pixelSize.Set(0.0, 0.01, 0.0); }},
        {"photograph missing", [](CImage& r) { r.fileName = "gone.bmp"; }},
        {"photograph of another size", [](CImage& r) { r.width = 81; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a record that can be rectified and spoils one thing, so a refusal
        // has a single cause. A width of 81 against the file's 80 shows that even one pixel of
        // difference is refused.
        CImage record = StraightDown("photo.bmp");
        c.spoil(record);
        const std::string out = doc->m_modelFolder + "single.bmp";
        const std::string info = doc->m_modelFolder + "single.inf";
        EXPECT_FALSE(doc->RectifySingleImage(record, out, info));
        EXPECT_FALSE(std::filesystem::exists(info));
    }
}

}  // namespace
