// The model view's content on a real X display (Xvfb with Mesa): point clouds at their
// automatic display step and the timer's refinement passes, the six colour modes, textures
// made from images (read back from GL), the TINs' texture upkeep, and fixtures of markers,
// labels and polylines compared with expected images and probed where each item must be.
#include <gtest/gtest.h>

#include <QTest>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"
#include "views/gl/tests/render_support.h"

namespace {

using namespace glrender;

constexpr const char* kExpectedImages = "views/gl/tests/expected/";

CLayer MakeLayer(const std::string& name, int colour, int width) {
    CLayer l;
    l.name = name;
    l.colour = colour;
    l.width = width;
    return l;
}

bool Near(QRgb p, int r, int g, int b, int tol = 12) {
    return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol &&
           std::abs(qBlue(p) - b) <= tol;
}
bool IsYellow(QRgb p) {
    return Near(p, 255, 255, 0, 40);
}
bool IsWhite(QRgb p) {
    return Near(p, 255, 255, 255, 3);
}

// A model whose area clip (the flag filter) can be switched on.
class ClipDoc : public CMensuraDoc {
public:
    using CMensuraDoc::CMensuraDoc;
    bool IsFlagFilterOn() const override { return areaClip; }
    bool areaClip = false;
};

// A cloud set of any size that draws nothing and records what the view asks of it.
class RecordingSet : public CGLCloudSet {
public:
    explicit RecordingSet(std::uint64_t n) : n_(n) {}
    struct Call {
        int step;
        std::uint64_t first, count;
    };
    std::vector<Call> calls;
    // The timer tick the draws belong to: the slices of one tick's batch count as one call.
    std::uint64_t tick = 0;
    std::uint64_t CountPoints() const override { return n_; }
    void SetDisplayStep(int step) override { step_ = step; }
    int GetDisplayStep() const override { return step_; }
    bool GetExtent(CXYZ0& min, CXYZ0& max) const override {
        min = CXYZ0(0, 0, 0);
        max = CXYZ0(10, 8, 1);
        return true;
    }
    std::uint64_t CountStepPoints() const override {
        const std::uint64_t s = std::uint64_t(step_) * std::uint64_t(step_);
        return (n_ + s - 1) / s;
    }
    void Recolor(const std::function<std::uint32_t(const PTCLD_POINT&, int)>&) override {}
    std::uint64_t DrawRange(const CXYZ0&, std::uint64_t first, std::uint64_t count) const override {
        const std::uint64_t total = CountStepPoints();
        if (first >= total)
            return 0;
        count = std::min(count, total - first);
        auto& self = *const_cast<RecordingSet*>(this);
        if (!calls.empty() && self.lastTick_ == tick && calls.back().step == step_ &&
            calls.back().first + calls.back().count == first)
            self.calls.back().count += count;
        else
            self.calls.push_back({step_, first, count});
        self.lastTick_ = tick;
        return count;
    }

private:
    std::uint64_t lastTick_ = ~std::uint64_t(0);
    std::uint64_t n_;
    int step_ = 1;
};

// A step clock that stands still while it lives: the ticks' batches end at their point limit
// alone, whatever the machine's speed.
struct StandingStepClock {
    StandingStepClock() {
        CGLView::SetStepClock([] { return 0.0; });
    }
    ~StandingStepClock() { CGLView::SetStepClock({}); }
};

class GLContentRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<ClipDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;  // the grid box has its own frames
        app_.ptSizeOfPtCld = app_.ptSizeOfPtCldPreview = 2;
        app_.colors[7] = 0xC0C0C0;
        app_.colors[8] = 0x0000FF;
        app_.fontColors[1] = 0x000000;
        app_.fontColors[4] = 0x00FF00;
        host_.settings = &app_;
        CGLView::SetHost(&host_);
    }
    void TearDown() override {
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
        CGLView::SetHost(nullptr);
    }

    // The first display, one tick after "Loading...".
    CapturingView& Show(CGLCloudSet* set = nullptr, int w = 240, int h = 180) {
        view_ = std::make_unique<CapturingView>();
        doc_->AddView(view_.get());
        if (set)
            view_->SetCloudSet(set);
        view_->resize(w, h);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        const size_t before = view_->frames.size();
        view_->OnTimer(CGLView::kTimerId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        return *view_;
    }
    const QImage& Redraw() {
        const size_t before = view_->frames.size();
        view_->Invalidate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
        return view_->frames.back();
    }
    // The window pixel of a model point in the last frame.
    QPoint Pixel(double x, double y, double z) const {
        double wx = x - view_->m_origin.x, wy = y - view_->m_origin.y, wz = z - view_->m_origin.z;
        EXPECT_TRUE(view_->ProjectToWindow(wx, wy, wz));
        return QPoint(int(std::floor(wx)), int(std::floor(wy)));
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    AppSettings app_;
    std::unique_ptr<ClipDoc> doc_;
    std::unique_ptr<CapturingView> view_;
    FakeGLHost host_;
};

// ---- display steps and refinement

TEST_F(GLContentRender, DisplayStepsAndTheTimersRefinementPasses) {
    struct Case {
        std::uint64_t points;
        int frameStep;
        // The steps of the draws that follow the frame, in order (the frame's included).
        std::vector<int> steps;
        std::vector<std::uint64_t> counts;
    };
    const Case cases[] = {
        // Drawn whole in the frame at step 1; the timer's pass at step 1 ends the refinement.
        {150000, 1, {1, 1}, {150000, 150000}},
        // Step 4 in the frame (62,500 points), then 250,000 at step 2 in two batches of at
        // most 200,000, then 1,000,000 at step 1 in five.
        {1000000,
         4,
         {4, 2, 2, 1, 1, 1, 1, 1},
         {62500, 200000, 50000, 200000, 200000, 200000, 200000, 200000}},
    };
    const StandingStepClock clock;
    for (const Case& c : cases) {
        RecordingSet set(c.points);
        CapturingView& view = Show(&set);
        // The first display may coarsen the menu step of a large set; from menu step 1:
        view.m_displayStep = 1;
        set.calls.clear();
        Redraw();
        EXPECT_EQ(view.m_paintStep, c.frameStep);
        const size_t frameCalls = set.calls.size();
        ASSERT_GE(frameCalls, 1u);
        for (int tick = 0; tick < 40; ++tick) {
            ++set.tick;
            view.OnTimer(CGLView::kTimerId);
        }
        // The last frame's draw, then only the ticks' own passes.
        std::vector<int> steps;
        std::vector<std::uint64_t> counts;
        for (size_t i = frameCalls - 1; i < set.calls.size(); ++i) {
            steps.push_back(set.calls[i].step);
            counts.push_back(set.calls[i].count);
        }
        EXPECT_EQ(steps, c.steps) << c.points;
        EXPECT_EQ(counts, c.counts) << c.points;
        EXPECT_EQ(view.m_bRefining, 0);
        EXPECT_EQ(view.m_bBusy, 0);
        doc_->RemoveView(view_.get());
        view_.reset();
    }
}

TEST_F(GLContentRender, TenBillionPointsDrawAtStep256AndRefineFirstAt32) {
    const StandingStepClock clock;
    RecordingSet set(10000000000ull);
    CapturingView& view = Show(&set);
    // The first display's menu step for so many points is 64; the frame itself goes coarser
    // still.
    view.m_displayStep = 1;
    set.calls.clear();
    Redraw();
    ASSERT_FALSE(set.calls.empty());
    EXPECT_EQ(set.calls.back().step, 256);
    EXPECT_EQ(set.calls.back().count, 10000000000ull / 256 / 256 + 1);
    EXPECT_EQ(view.m_autoStep, 32);
    // The refinement runs on the ticks alone, and the test gives them. The window system may
    // paint the frame once more while Redraw waits (an expose arriving late on a busy
    // machine), so the passes are those drawn after the frames, never at a fixed index.
    const size_t frameCalls = set.calls.size();
    for (int tick = 0; tick < 4; ++tick) {
        ++set.tick;
        view.OnTimer(CGLView::kTimerId);
    }
    ASSERT_GT(set.calls.size(), frameCalls);
    EXPECT_EQ(set.calls[frameCalls].step, 32);
    EXPECT_EQ(set.calls[frameCalls].count, 200000u);
    EXPECT_EQ(view.m_bRefining, 1);  // the pass goes on at the next ticks
    // With a menu step coarser than the automatic one the frame is the whole drawing.
    view.m_displayStep = 8;
    set.calls.clear();
    RecordingSet small(1000000);
    view.SetCloudSet(&small);
    Redraw();
    ASSERT_FALSE(small.calls.empty());
    for (const RecordingSet::Call& call : small.calls) {  // one draw a frame, whole
        EXPECT_EQ(call.step, 8);
        EXPECT_EQ(call.first, 0u);
        EXPECT_EQ(call.count, (1000000u + 63u) / 64u);
    }
    EXPECT_EQ(view.m_autoStep, 8);
}

// ---- colour modes

class GLColourModes : public GLContentRender {
protected:
    // Two clouds of 7 x 7 points 0.5 apart: "LOW" at z 0 from (0, 0), green, intensity 0 in
    // its first three columns and 100 in the rest; "GONE" (a layer the model no longer
    // has) at z 10 from (7, 0), blue, all of intensity 50.
    void MakeClouds() {
        doc_->m_layers = {MakeLayer("LOW", 2, 1)};
        for (int k = 0; k < 2; ++k) {
            cloud_.BeginCloud(k == 0 ? "LOW" : "GONE");
            for (int i = 0; i < 7; ++i)
                for (int j = 0; j < 7; ++j) {
                    PTCLD_POINT p;
                    p.x = 7.0 * k + 0.5 * i;
                    p.y = 0.5 * j;
                    p.z = 10.0 * k;
                    p.intensity = k == 1 ? 50.0f : i < 3 ? 0.0f : 100.0f;
                    p.SetColor(k == 0 ? 0x00FF00 : 0xFF0000);
                    cloud_.Add(p);
                }
        }
        app_.ptSizeOfPtCld = app_.ptSizeOfPtCldPreview = 4;
    }
    // The colour at the middle point of the cloud that starts at (x, y, z).
    QRgb At(const QImage& img, double x, double y, double z) const {
        return img.pixel(Pixel(x + 1.5, y + 1.5, z));
    }
    CGLPointArray cloud_;
};

TEST_F(GLColourModes, EachModeColoursThePointsByItsRule) {
    MakeClouds();
    // Wide enough that the colour bar at the right stays clear of the clouds.
    CapturingView& view = Show(&cloud_, 400, 180);
    struct Case {
        unsigned command;
        QRgb low, high;  // colours at the low patch's centre and the high one's
    } const cases[] = {
        {CGLView::kIdColorTexture, 0x00FF00, 0x0000FF},    // their own bytes (R G B)
        {CGLView::kIdColorElevation, 0x0000FF, 0xFF0000},  // lowest blue (767), top red (0)
        {CGLView::kIdColorLayer, 0xFFFF00, 0x3399CC},      // layer 2 yellow; no layer 0xCC9933
    };
    for (const Case& c : cases) {
        view.OnCmdMsg(c.command, nullptr);
        const QImage& img = Redraw();
        EXPECT_EQ(At(img, 0.0, 0.0, 0.0) & 0xFFFFFF, c.low) << c.command;
        EXPECT_EQ(At(img, 7.0, 0.0, 10.0) & 0xFFFFFF, c.high) << c.command;
    }
    // Intensity: within the low cloud 0 is black (grey) or blue (colour), 100 white or red.
    view.OnCmdMsg(CGLView::kIdColorGray, nullptr);
    QImage img = Redraw();
    EXPECT_EQ(img.pixel(Pixel(0.5, 1.5, 0.0)) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(img.pixel(Pixel(2.5, 1.5, 0.0)) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(img, 7.0, 0.0, 10.0) & 0xFFFFFF, 0x808080u);  // one intensity: mid grey
    view.OnCmdMsg(CGLView::kIdColorIntensity, nullptr);
    img = Redraw();
    EXPECT_EQ(img.pixel(Pixel(0.5, 1.5, 0.0)) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(img.pixel(Pixel(2.5, 1.5, 0.0)) & 0xFFFFFF, 0xFF0000u);
    // Distance from the eye: the near (high) patch is redder than the far one.
    view.OnCmdMsg(CGLView::kIdColorDistance, nullptr);
    img = Redraw();
    EXPECT_GT(qRed(At(img, 7.0, 0.0, 10.0)), qRed(At(img, 0.0, 0.0, 0.0)));
    EXPECT_LT(qBlue(At(img, 7.0, 0.0, 10.0)), qBlue(At(img, 0.0, 0.0, 0.0)));
    platform::testing::ExpectImageIn(kExpectedImages, img, "cloud_distance.png", 8, 30);
}

TEST_F(GLColourModes, TheColourButtonCyclesAndShiftGoesBack) {
    MakeClouds();
    CapturingView& view = Show(&cloud_);
    EXPECT_EQ(view.m_colorMode, 0);
    // The button without Shift goes forward, with Shift (which Qt reports) back.
    view.OnCmdMsg(CGLView::kIdCycleColorMode, nullptr);
    EXPECT_EQ(view.m_colorMode, 1);
    view.OnCycleColorMode(true);
    view.OnCycleColorMode(true);
    EXPECT_EQ(view.m_colorMode, 5);
    view.OnCycleColorMode(false);
    EXPECT_EQ(view.m_colorMode, 0);
    // The step commands: checked at the menu step, enabled with a cloud.
    platform::CmdUI ui(CGLView::kIdStep8);
    view.OnCmdMsg(CGLView::kIdStep8, &ui);
    EXPECT_TRUE(ui.enabled());
    EXPECT_EQ(ui.checked(), 0);
    view.OnCmdMsg(CGLView::kIdStep8, nullptr);
    EXPECT_EQ(view.m_displayStep, 8);
    platform::CmdUI again(CGLView::kIdStep8);
    view.OnCmdMsg(CGLView::kIdStep8, &again);
    EXPECT_EQ(again.checked(), 1);
    view.SetCloudSet(nullptr);
    platform::CmdUI none(CGLView::kIdColorLayer);
    view.OnCmdMsg(CGLView::kIdColorLayer, &none);
    EXPECT_FALSE(none.enabled());
}

// ---- textures

class GLTextures : public GLContentRender {
protected:
    struct TexInfo {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
    };
    // Makes a texture of `image` and reads its size and texels back.
    TexInfo Make(const CDib& image) {
        TexInfo info;
        view_->MakeCurrent();
        GLuint name = 0;
        glGenTextures(1, &name);
        EXPECT_EQ(view_->MakeTexture(image, name, false, 0, 0, 1.0, 0, 0), 1);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &info.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &info.height);
        info.rgb.resize(size_t(info.width) * size_t(info.height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, info.rgb.data());
        glDisable(GL_TEXTURE_2D);
        glDeleteTextures(1, &name);
        view_->ReleaseCurrent();
        return info;
    }
};

TEST_F(GLTextures, SizesArePowersOfTwoAboveTheImage) {
    Show();
    const struct {
        int w, h, tw, th;
    } cases[] = {{256, 100, 512, 128}, {255, 1, 256, 2}, {3, 3, 4, 4}};
    for (const auto& c : cases) {
        CDib image;
        ASSERT_TRUE(image.CreateImage(c.w, c.h, 24, 0, false, 0));
        const TexInfo t = Make(image);
        EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h;
    }
}

TEST_F(GLTextures, GreyImagesGiveGreyTexelsAndColourKeepsRedAndBlue) {
    Show();
    // A 16 x 16 grey image of four quadrants: top 10 and 200, bottom 90 and 255. The
    // texture is 32 x 32; inside each quadrant the scaling keeps the value exactly.
    CDib grey;
    ASSERT_TRUE(grey.CreateImage(16, 16, 8, 256, true, 0));
    const std::uint8_t values[2][2] = {{10, 200}, {90, 255}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(grey.SetPixel(&values[y / 8][x / 8], x, y, 3));
    const TexInfo g = Make(grey);
    ASSERT_EQ(g.width, 32);
    ASSERT_EQ(g.height, 32);
    auto texel = [](const TexInfo& t, int x, int y) { return &t.rgb[size_t(y * t.width + x) * 3]; };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* p = texel(g, x, y);
            ASSERT_EQ(p[0], p[1]) << x << "," << y;
            ASSERT_EQ(p[1], p[2]) << x << "," << y;
        }
    // Texture row 0 is the image's bottom row: the texture stands upright.
    EXPECT_EQ(texel(g, 4, 4)[0], 90);
    EXPECT_EQ(texel(g, 27, 4)[0], 255);
    EXPECT_EQ(texel(g, 4, 27)[0], 10);
    EXPECT_EQ(texel(g, 27, 27)[0], 200);

    // A 24-bit image, red on the left half and blue on the right.
    CDib colour;
    ASSERT_TRUE(colour.CreateImage(16, 8, 24, 0, false, 0));
    const std::uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};  // B, G, R
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(colour.SetPixel(x < 8 ? red : blue, x, y, 4));
    const TexInfo c = Make(colour);
    ASSERT_EQ(c.width, 32);
    ASSERT_EQ(c.height, 16);
    const std::uint8_t* left = texel(c, 4, 4);
    const std::uint8_t* right = texel(c, 27, 4);
    EXPECT_EQ(std::vector<int>(left, left + 3), std::vector<int>({255, 0, 0}));
    EXPECT_EQ(std::vector<int>(right, right + 3), std::vector<int>({0, 0, 255}));
}

TEST_F(GLTextures, TinTexturesComeFromTheirImagesAndAMissingOneLeavesNoName) {
    std::filesystem::create_directories(doc_->m_textureTempFolder);
    CDib image;
    ASSERT_TRUE(image.CreateImage(64, 32, 24, 0, false, 128));
    ASSERT_TRUE(image.SaveJpeg(doc_->m_textureTempFolder + "Wall.jpg", 90));
    for (const char* name : {"Wall", "Bare"}) {
        auto tin = std::make_unique<CTin>();
        tin->name = name;
        tin->AddPoint(0, 0, 0);
        tin->AddPoint(1, 0, 0);
        tin->AddPoint(0, 1, 0);
        tin->AddTriangle(0, 1, 2);
        doc_->m_tins.push_back(std::move(tin));
    }
    CapturingView& view = Show();
    CGLView::TinTexture* wall = view.GetTinTexture(doc_->m_tins[0].get());
    CGLView::TinTexture* bare = view.GetTinTexture(doc_->m_tins[1].get());
    EXPECT_EQ(wall->loaded, 1);
    EXPECT_GE(wall->name, 0);
    EXPECT_EQ(wall->request, 0);
    EXPECT_EQ(bare->name, -1);
    EXPECT_EQ(bare->loaded, 0);
    ASSERT_EQ(view.m_tinTextures.size(), 1u);
    EXPECT_EQ(int(view.m_tinTextures[0]), wall->name);
    view.MakeCurrent();
    EXPECT_TRUE(glIsTexture(GLuint(wall->name)));
    view.ReleaseCurrent();

    // A new request makes it again under a new name; the old one is deleted.
    const int old = wall->name;
    view.RequestTinTexture(doc_->m_tins[0].get());
    view.m_bRebuild = 1;
    Redraw();
    wall = view.GetTinTexture(doc_->m_tins[0].get());
    EXPECT_EQ(wall->loaded, 1);
    ASSERT_EQ(view.m_tinTextures.size(), 1u);
    EXPECT_EQ(int(view.m_tinTextures[0]), wall->name);
    view.MakeCurrent();
    EXPECT_TRUE(old == wall->name || !glIsTexture(GLuint(old)));
    view.ReleaseCurrent();

    view.ReleaseTinTextures();
    EXPECT_TRUE(view.m_tinTextures.empty());
    EXPECT_EQ(view.GetTinTexture(doc_->m_tins[0].get())->name, -1);
    EXPECT_EQ(view.GetTinTexture(doc_->m_tins[0].get())->loaded, 0);
}

// The colour of the middle texel of a texture name.
std::vector<int> MiddleTexel(CGLView& view, int name) {
    view.MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, GLuint(name));
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<std::uint8_t> rgb(size_t(w) * size_t(h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    view.ReleaseCurrent();
    if (rgb.empty())
        return {};
    const std::uint8_t* p = &rgb[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3];
    return {p[0], p[1], p[2]};
}

TEST_F(GLTextures, ATinWhoseTextureChangedShowsTheNewImageFromTheWorkFolder) {
    // The saved folder holds an old green texture, the work folder the current red one; a
    // new texture image written there later (blue) comes with the TIN's changed flag.
    doc_->m_modelFolder = dir_.File("model") + "/";
    const std::string saved = doc_->m_modelFolder + doc_->m_textureFolderName;
    const std::string work = doc_->m_textureTempFolder;
    ASSERT_FALSE(work.empty());
    std::filesystem::create_directories(saved);
    std::filesystem::create_directories(work);
    auto write = [](const std::string& path, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        CDib image;
        const std::uint8_t bgr[3] = {b, g, r};
        if (!image.CreateImage(32, 32, 24, 0, false, 0))
            return false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                image.SetPixel(bgr, x, y, 4);
        return image.SaveJpeg(path, 100);
    };
    ASSERT_TRUE(write(saved + "Wall.jpg", 0, 255, 0));
    ASSERT_TRUE(write(work + "Wall.jpg", 0, 0, 255));
    auto tin = std::make_unique<CTin>();
    tin->name = "Wall";
    tin->AddPoint(0, 0, 0);
    tin->AddPoint(1, 0, 0);
    tin->AddPoint(0, 1, 0);
    tin->AddTriangle(0, 1, 2);
    CTin* wall = tin.get();
    doc_->m_tins.push_back(std::move(tin));
    CapturingView& view = Show();
    auto near = [](const std::vector<int>& got, std::vector<int> want) {
        if (got.size() != 3)
            return false;
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 8)
                return false;
        return true;
    };
    const CGLView::TinTexture* state = view.GetTinTexture(wall);
    ASSERT_EQ(state->loaded, 1);
    EXPECT_TRUE(near(MiddleTexel(view, state->name), {255, 0, 0}));
    EXPECT_EQ(wall->textureChanged, 0);

    // A rebuild without the flag keeps the texture it has.
    ASSERT_TRUE(write(work + "Wall.jpg", 255, 0, 0));
    const int first = state->name;
    view.m_bRebuild = 1;
    Redraw();
    state = view.GetTinTexture(wall);
    EXPECT_EQ(state->name, first);
    EXPECT_TRUE(near(MiddleTexel(view, state->name), {255, 0, 0}));

    // The document flags the new image: the next rebuild shows it and clears the flag.
    wall->textureChanged = 1;
    view.m_bRebuild = 1;
    Redraw();
    state = view.GetTinTexture(wall);
    ASSERT_EQ(state->loaded, 1);
    EXPECT_TRUE(near(MiddleTexel(view, state->name), {0, 0, 255}));
    EXPECT_EQ(wall->textureChanged, 0);
    ASSERT_EQ(view.m_tinTextures.size(), 1u);

    // A cleared texture (the work file deleted) leaves the TIN untextured, although the saved
    // folder still holds the old image.
    std::filesystem::remove(work + "Wall.jpg");
    wall->textureChanged = 1;
    view.m_bRebuild = 1;
    Redraw();
    state = view.GetTinTexture(wall);
    EXPECT_EQ(state->loaded, 0);
    EXPECT_EQ(state->name, -1);
    EXPECT_TRUE(view.m_tinTextures.empty());
}

// ---- markers, labels and polylines

// The fixture of the frames: 240 x 180, extent x 0..10, y 0..8, z 0; the fit gives
// 180 / sqrt(164) pixels per unit about (5, 4, 0).
QPoint ToWindow(double x, double y) {
    const double s = 180.0 / std::sqrt(164.0);
    return {int(std::lround(120.0 + (x - 5.0) * s)), int(std::lround(90.0 - (y - 4.0) * s))};
}

CXYZ MakePoint(const std::string& name, const std::string& layer, double x, double y) {
    CXYZ p(name, x, y, 0.0);
    p.layer = layer;
    return p;
}

CPolyline MakeLine(const std::string& layer, std::initializer_list<CXYZ0> vertices) {
    CPolyline line;
    line.layer = layer;
    for (const CXYZ0& v : vertices)
        line.AddVertex(CVertex(v.x, v.y, v.z));
    return line;
}

TEST_F(GLContentRender, AWidthTwoLayerDrawsCrossesTwentyTwoPixelsAcross) {
    doc_->m_layers = {MakeLayer("WIDE", 2, 2)};
    doc_->m_points = {MakePoint("", "WIDE", 0.0, 0.0), MakePoint("", "WIDE", 10.0, 8.0),
                      MakePoint("", "WIDE", 5.0, 4.0)};
    const QImage& frame = Show().frames.back();
    const QPoint c = ToWindow(5.0, 4.0);
    // The arms run from x+10 to x-11 and from y+10 to y-11 (in GL's y upward): 21 pixels
    // along each, on the one pixel row and column through the centre.
    int left = 1000, right = -1000, top = 1000, bottom = -1000;
    for (int dx = -16; dx <= 16; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (IsYellow(frame.pixel(c.x() + dx, c.y() + dy))) {
                left = std::min(left, dx);
                right = std::max(right, dx);
            }
    for (int dy = -16; dy <= 16; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (IsYellow(frame.pixel(c.x() + dx, c.y() + dy))) {
                top = std::min(top, dy);
                bottom = std::max(bottom, dy);
            }
    EXPECT_EQ(right - left + 1, 21);
    EXPECT_EQ(left, -11);
    EXPECT_EQ(right, 9);
    EXPECT_EQ(bottom - top + 1, 21);
    EXPECT_EQ(top, -10);  // window y runs down: GL's +10 is 10 rows up (the end pixel out)
    EXPECT_EQ(bottom, 10);
    platform::testing::ExpectImageIn(kExpectedImages, frame, "cross_width2.png", 8, 20);
}

TEST_F(GLContentRender, MapLabelsStandInWhiteBoxesTheFirstPointOnTop) {
    doc_->m_layers = {MakeLayer("PTS", 5, 1), MakeLayer("SURFACE", 3, 1)};
    // Two points whose labels overlap, over a green TIN: the boxes hide the TIN.
    doc_->m_points = {MakePoint("AAAA", "PTS", 4.0, 5.0), MakePoint("BBBB", "PTS", 4.3, 4.9)};
    auto tin = std::make_unique<CTin>();
    tin->layer = "SURFACE";
    tin->AddPoint(0.0, 0.0, 0.0);
    tin->AddPoint(10.0, 0.0, 0.0);
    tin->AddPoint(10.0, 8.0, 0.0);
    tin->AddPoint(0.0, 8.0, 0.0);
    tin->AddTriangle(0, 1, 2);
    tin->AddTriangle(0, 2, 3);
    doc_->m_tins.push_back(std::move(tin));
    CapturingView& view = Show();
    // In perspective the labels have no boxes: nothing white round them.
    QPoint a = ToWindow(4.0, 5.0);
    const QImage persp = view.frames.back();
    EXPECT_EQ(CountIn(persp, a.x() + 3, a.y() + 3, a.x() + 40, a.y() + 25, IsWhite), 0);

    view.SetViewMode(kMap2D);
    const QImage& map = Redraw();
    a = Pixel(4.0, 5.0, 0.0);
    // The first point's box: white from 3 pixels left of its text's left edge (5 right of
    // the point) to 3 pixels below the text.
    const int white = CountIn(map, a.x() + 2, a.y() + 2, a.x() + 40, a.y() + 25, IsWhite);
    EXPECT_GT(white, 150);
    // Its text is black and whole: the second label, drawn first, lies under it.
    EXPECT_GT(CountIn(map, a.x() + 5, a.y() + 5, a.x() + 40, a.y() + 25,
                      [](QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; }),
              10);
    platform::testing::ExpectImageIn(kExpectedImages, map, "map_labels.png", 8, 40);
}

TEST_F(GLContentRender, ADashedLayerDrawsNinePixelsOnThreeOff) {
    doc_->m_layers = {MakeLayer("LINES", 5, 1)};
    doc_->m_layers[0].lineType = "DASHED";
    doc_->m_polylines = {MakeLine("LINES", {{0.0, 4.0, 0.0}, {10.0, 4.0, 0.0}})};
    // Two points of no layer (black crosses) at the corners give the fixture's extent.
    doc_->m_points = {MakePoint("", "NONE", 0.0, 0.0), MakePoint("", "NONE", 10.0, 8.0)};
    const QImage& frame = Show().frames.back();
    const QPoint l0 = ToWindow(0.0, 4.0), l1 = ToWindow(10.0, 4.0);
    // The row of the line: runs of on and off pixels.
    int row = -1;
    for (int dy = -2; dy <= 2 && row < 0; ++dy)
        if (CountIn(frame, l0.x() + 2, l0.y() + dy, l1.x() - 2, l0.y() + dy, IsBlue) > 20)
            row = l0.y() + dy;
    ASSERT_GE(row, 0);
    std::vector<int> on, off;
    bool state = IsBlue(frame.pixel(l0.x() + 1, row));
    int run = 0;
    for (int x = l0.x() + 1; x < l1.x() - 1; ++x) {
        const bool b = IsBlue(frame.pixel(x, row));
        if (b != state) {
            (state ? on : off).push_back(run);
            run = 0;
            state = b;
        }
        ++run;
    }
    // Inner runs only (the first and last may be cut).
    ASSERT_GE(on.size(), 5u);
    ASSERT_GE(off.size(), 5u);
    for (size_t i = 1; i + 1 < on.size(); ++i)
        EXPECT_EQ(on[i], 9) << i;
    for (size_t i = 1; i + 1 < off.size(); ++i)
        EXPECT_EQ(off[i], 3) << i;
    platform::testing::ExpectImageIn(kExpectedImages, frame, "dashed_layer.png", 8, 20);
}

TEST_F(GLContentRender, AClosedSquareWithAVertexOutsideTheClipAreaBreaksIntoStrips) {
    doc_->m_layers = {MakeLayer("LINES", 5, 3)};
    // The square 1..9 x 1..7, closed; vertex 1 (9, 1) lies outside the clip area.
    CPolyline square =
        MakeLine("LINES", {{1.0, 1.0, 0.0}, {9.0, 1.0, 0.0}, {9.0, 7.0, 0.0}, {1.0, 7.0, 0.0}});
    square.flags |= CPolyline::kClosed;
    for (CVertex& v : square.vertices)
        v.shown = 1;
    square.vertices[1].shown = 0;
    square.shown = 1;
    doc_->m_polylines = {square, MakeLine("NONE", {{0.0, 0.0, 0.0}, {10.0, 8.0, 0.0}})};
    doc_->m_polylines[1].shown = 0;  // outside the clip area: only its extent counts
    doc_->areaClip = true;
    const QImage& frame = Show().frames.back();
    auto blueNear = [&](double x, double y) {
        const QPoint p = ToWindow(x, y);
        return CountIn(frame, p.x() - 2, p.y() - 2, p.x() + 2, p.y() + 2, IsBlue);
    };
    // Strips: vertex 0 alone (nothing drawn), vertices 2-3, and the closing 3-0.
    EXPECT_EQ(blueNear(5.0, 1.0), 0);  // 0-1 left out
    EXPECT_EQ(blueNear(9.0, 4.0), 0);  // 1-2 left out
    EXPECT_GT(blueNear(5.0, 7.0), 5);  // 2-3
    EXPECT_GT(blueNear(1.0, 4.0), 5);  // 3-0, the closing segment
    // The other polyline is outside the clip area and not drawn at all.
    EXPECT_EQ(CountIn(frame, 0, 0, 239, 179, [](QRgb p) { return (p & 0xFFFFFF) == 0; }), 0);
    platform::testing::ExpectImageIn(kExpectedImages, frame, "area_clip_square.png", 8, 20);
    // Without the area clip the square is whole.
    doc_->areaClip = false;
    const QImage& whole = Redraw();
    const QPoint b0 = ToWindow(5.0, 1.0), b1 = ToWindow(9.0, 4.0);
    EXPECT_GT(CountIn(whole, b0.x() - 2, b0.y() - 2, b0.x() + 2, b0.y() + 2, IsBlue), 5);
    EXPECT_GT(CountIn(whole, b1.x() - 2, b1.y() - 2, b1.x() + 2, b1.y() + 2, IsBlue), 5);
}

// ---- the ortho image in place, tool markers, snap feedback and the scan over the TIN

// A frame kept for a person to look at when SW_JOURNEY_SHOTS names a folder.
void KeepShot(const QImage& frame, const std::string& name) {
    if (const char* folder = std::getenv("SW_JOURNEY_SHOTS"))
        frame.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

bool IsReddish(QRgb p) {
    return qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 80;
}

TEST_F(GLContentRender, TheOrthoImageLiesUnderTheMapWhereItsFrameProjects) {
    doc_->m_layers = {MakeLayer("PTS", 5, 1)};
    doc_->m_points = {MakePoint("", "PTS", 0.0, 0.0), MakePoint("", "PTS", 10.0, 8.0)};
    // 40 x 32 pixels over x 1..9, y 1..7 in four quadrants: red and green above, blue and
    // yellow below (rows count down from the top).
    COrthoImage& ortho = doc_->m_orthoImage;
    ASSERT_TRUE(ortho.CDib::CreateImage(40, 32, 24, 0, false, 255));
    const std::uint8_t colours[2][2][3] = {{{0, 0, 255}, {0, 255, 0}},
                                           {{255, 0, 0}, {0, 255, 255}}};  // B, G, R
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_TRUE(ortho.SetPixel(colours[y / 16][x / 20], x, y, 4));
    ortho.xmin = 1.0, ortho.xmax = 9.0, ortho.ymin = 1.0, ortho.ymax = 7.0;
    ortho.xres = 0.2, ortho.yres = 0.1875;
    doc_->m_showOrthoImages = 1;
    CapturingView& view = Show();
    view.SetViewMode(kMap2D);
    view.m_bRebuild = 1;
    const QImage map = Redraw();
    KeepShot(map, "ortho_in_place");
    // The centre of ortho pixel (c, r) lies at (xmin + (c + 0.5) xres, ymax - (r + 0.5) yres).
    struct Probe {
        int c, r;
        QRgb rgb;
    } const probes[] = {{5, 5, 0xFF0000}, {34, 5, 0x00FF00}, {5, 26, 0x0000FF}, {34, 26, 0xFFFF00}};
    for (const Probe& p : probes) {
        const double x = 1.0 + (p.c + 0.5) * 0.2, y = 7.0 - (p.r + 0.5) * 0.1875;
        const QRgb at = map.pixel(Pixel(x, y, 0.0));
        EXPECT_TRUE(Near(at, qRed(p.rgb), qGreen(p.rgb), qBlue(p.rgb), 8))
            << "ortho pixel " << p.c << "," << p.r << " shows " << std::hex << at;
    }
    // A changed image (a cleared area, a remade version) is drawn anew at the next rebuild.
    const std::uint8_t white[3] = {255, 255, 255};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_TRUE(ortho.SetPixel(white, x, y, 4));
    view.m_bRebuild = 1;
    EXPECT_TRUE(
        Near(Redraw().pixel(Pixel(1.0 + 5.5 * 0.2, 7.0 - 5.5 * 0.1875, 0.0)), 255, 255, 255, 8))
        << "the view still shows the image before its change";
    // The image ends at its frame: half a unit outside it is the background.
    const QRgb outside = map.pixel(Pixel(0.5, 4.0, 0.0));
    EXPECT_FALSE(Near(outside, 255, 0, 0, 60) || Near(outside, 0, 0, 255, 60))
        << std::hex << outside;
    // Turned away from the image's angles the map shows no image.
    view.m_viewAngles[2] = 30.0;
    const QImage turned = Redraw();
    EXPECT_LT(CountIn(turned, 0, 0, 239, 179, IsRed), 5);
    // Hidden in the displayed items, likewise.
    view.m_viewAngles[2] = 0.0;
    doc_->m_showOrthoImages = 0;
    EXPECT_LT(CountIn(Redraw(), 0, 0, 239, 179, IsRed), 5);
}

TEST_F(GLContentRender, ThePlotPositionAndTheSectionEndsShowInTheirTools) {
    doc_->m_layers = {MakeLayer("PTS", 5, 1)};
    doc_->m_points = {MakePoint("", "PTS", 0.0, 0.0), MakePoint("", "PTS", 10.0, 8.0)};
    CapturingView& view = Show();
    view.m_currentPoint.Set(5.0, 4.0, 0.0);
    view.m_currentPointValid = 1;
    const QPoint c = Pixel(5.0, 4.0, 0.0);
    // The plot tool: a point of 5 pixels in the selection colour (red) at the position.
    host_.tool = CGLView::kPlotTool;
    const QImage plot = Redraw();
    KeepShot(plot, "plot_marker");
    EXPECT_GE(CountIn(plot, c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3, IsRed), 20);
    EXPECT_EQ(CountIn(plot, c.x() - 8, c.y() - 8, c.x() + 8, c.y() - 4, IsRed), 0);
    // Without a tool nothing marks it.
    host_.tool = 0;
    EXPECT_EQ(CountIn(Redraw(), c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3, IsRed), 0);
    // The section tool names the cross section's ends, 5 pixels right of and below each,
    // in the point-name colour (green here), once a section exists.
    host_.tool = CGLView::kSectionTool;
    doc_->m_sectionA = CXYZ("S1", 2.0, 2.0, 0.0);
    doc_->m_sectionB = CXYZ("S2", 8.0, 6.0, 0.0);
    const QPoint a = Pixel(2.0, 2.0, 0.0), b = Pixel(8.0, 6.0, 0.0);
    EXPECT_EQ(CountIn(Redraw(), a.x() + 4, a.y() + 4, a.x() + 30, a.y() + 25, IsGreen), 0);
    doc_->m_sectionPolylines = {MakeLine("PTS", {{2.0, 2.0, 0.0}, {8.0, 6.0, 0.0}})};
    const QImage named = Redraw();
    KeepShot(named, "section_end_labels");
    EXPECT_GT(CountIn(named, a.x() + 4, a.y() + 4, a.x() + 30, a.y() + 25, IsGreen), 5);
    EXPECT_GT(CountIn(named, b.x() + 4, b.y() + 4, b.x() + 30, b.y() + 25, IsGreen), 5);
}

TEST_F(GLContentRender, DynamicInterpolationShowsTheLocalSurfaceAndTheSnappedPoint) {
    doc_->m_layers = {MakeLayer("PTS", 5, 1)};
    doc_->m_points = {MakePoint("", "PTS", 0.0, 0.0), MakePoint("", "PTS", 10.0, 8.0)};
    CGLInteraction ui;
    ui.snapKind = 6;
    host_.interaction = &ui;
    host_.tool = 8;
    CapturingView& view = Show();
    view.m_workTin.Clear();
    view.m_workTin.AddPoint(2.0, 2.0, 0.0);
    view.m_workTin.AddPoint(8.0, 2.0, 0.0);
    view.m_workTin.AddPoint(5.0, 7.0, 0.0);
    view.m_workTin.AddTriangle(0, 1, 2);
    view.m_localTinTriangle = 0;
    view.m_localTinState = 1;
    view.m_snapCloudPoint.Set(5.0, 4.0, 0.0);
    const QImage found = Redraw();
    KeepShot(found, "snap_feedback");
    const QPoint c = Pixel(5.0, 4.0, 0.0);
    EXPECT_GE(CountIn(found, c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3, IsReddish), 16);
    // The found triangle's edges: its bottom side runs through (5, 2).
    const QPoint e = Pixel(5.0, 2.0, 0.0);
    EXPECT_GT(CountIn(found, e.x() - 2, e.y() - 2, e.x() + 2, e.y() + 2, IsReddish), 0);
    // Another snap kind shows nothing of it.
    ui.snapKind = 1;
    EXPECT_EQ(CountIn(Redraw(), c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3, IsReddish), 0);
    host_.interaction = nullptr;
}

TEST_F(GLContentRender, AScanOnItsTinStaysInFrontOfTheTriangles) {
    doc_->m_layers = {MakeLayer("SURFACE", 3, 1)};
    auto tin = std::make_unique<CTin>();
    tin->layer = "SURFACE";
    tin->AddPoint(0.0, 0.0, 0.0);
    tin->AddPoint(10.0, 0.0, 0.0);
    tin->AddPoint(10.0, 8.0, 0.0);
    tin->AddPoint(0.0, 8.0, 0.0);
    tin->AddTriangle(0, 1, 2);
    tin->AddTriangle(0, 2, 3);
    doc_->m_tins.push_back(std::move(tin));
    // A red scan lying exactly on the TIN's plane, 0.5 apart.
    CGLPointArray cloud;
    cloud.BeginCloud("SURFACE");
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 16; ++j) {
            PTCLD_POINT p;
            p.x = 0.5 * i;
            p.y = 0.5 * j;
            p.z = 0.0;
            p.SetColor(0x0000FF);
            cloud.Add(p);
        }
    app_.ptSizeOfPtCld = app_.ptSizeOfPtCldPreview = 3;
    CapturingView& view = Show(&cloud);
    // Turned so that the plane's depths vary across the view.
    view.m_viewAngles = {-50.0, 0.0, 20.0};
    const QImage frame = Redraw();
    KeepShot(frame, "scan_over_tin");
    int red = 0, probes = 0;
    for (int i = 1; i < 20; i += 2)
        for (int j = 1; j < 16; j += 2) {
            ++probes;
            red += IsRed(frame.pixel(Pixel(0.5 * i, 0.5 * j, 0.0))) ? 1 : 0;
        }
    EXPECT_EQ(red, probes);
}

TEST_F(GLContentRender, TheTargetViewMarksTheTargetsAndTheSphereCarriesTheScanArea) {
    doc_->m_layers = {MakeLayer("TARGET_INI", 5, 1), MakeLayer("PTS", 2, 1)};
    // Targets and ordinary points all round the station at the origin, at eye height.
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979 / 4.0;
        CXYZ t("T" + std::to_string(k), 8.0 * std::cos(a), 8.0 * std::sin(a), 0.0);
        t.layer = "TARGET_INI";
        CXYZ p("", 6.0 * std::cos(a + 0.2), 6.0 * std::sin(a + 0.2), 0.0);
        p.layer = "PTS";
        doc_->m_points.push_back(t);
        doc_->m_points.push_back(p);
    }
    doc_->m_showGrid = 1;
    CapturingView& view = Show();
    view.SetViewMode(kDeviceView);
    const QImage model = Redraw();
    // Outside the target view the targets have no crosses; the points have theirs.
    EXPECT_EQ(CountIn(model, 0, 0, 239, 179, IsBlue), 0);
    EXPECT_GT(CountIn(model, 0, 0, 239, 179, IsYellow), 10);
    doc_->m_bTargetView = 1;
    const QImage targets = Redraw();
    KeepShot(targets, "target_markers");
    int seen = 0;
    for (const CXYZ& t : doc_->m_points) {
        double x = 0.0, y = 0.0;
        if (t.layer != "TARGET_INI" || !view.OverlayPosition(t, x, y))
            continue;
        const QPoint c = Pixel(t.x, t.y, t.z);
        if (c.x() < 6 || c.y() < 6 || c.x() > 233 || c.y() > 173)
            continue;
        ++seen;
        EXPECT_GT(CountIn(targets, c.x() - 6, c.y() - 6, c.x() + 6, c.y() + 6, IsBlue), 8)
            << t.name;
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(CountIn(targets, 0, 0, 239, 179, IsYellow), 0);
    // The scan area as the instrument pages give it, horizontal angles 300 to 60 degrees
    // and vertical ones -10 to 10, laid onto the sphere in the selection colour.
    doc_->m_bTargetView = 0;
    EXPECT_EQ(CountIn(Redraw(), 0, 0, 239, 179, IsRed), 0);
    CPolyline area = MakeLine(
        "", {{300.0, -10.0, 0.0}, {60.0, -10.0, 0.0}, {60.0, 10.0, 0.0}, {300.0, 10.0, 0.0}});
    area.flags |= CPolyline::kClosed;
    view.SetSphereOutline(area);
    EXPECT_GT(view.m_sphereOutline.GetCount(), 4);
    const QImage outlined = Redraw();
    KeepShot(outlined, "sphere_outline");
    EXPECT_GT(CountIn(outlined, 0, 0, 239, 179, IsRed), 20);
}

}  // namespace
