// The imaging station's live camera view: the MDI child `CMovieFrame` with the view
// `CMovieView`, a strip of controls (dialog 115: quality, wide or telescope camera,
// autofocus, the hold-to-focus buttons, Capture, Ruler) over the picture the worker
// (live_view_worker.h) pulls from the instrument. The view draws the crosshair, the ruler,
// the model's points in the wide camera and the jog marker over the picture; arrow keys
// and a right drag jog the telescope, a left click turns toward the clicked point, and
// Capture stores the picture as an oriented image of the model and of the station model.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "instrument/geometry/instrument_camera.h"
#include "instrument/ui/live_view.h"
#include "instrument/ui/live_view_worker.h"
#include "orientation/camera/image.h"
#include "platform/ui/dialog.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"

class CMensuraDoc;
class CTSMeasure;
class CModelessMessageBox;
class CMovieView;
class QAbstractButton;
class QTimer;

// A hold-to-drive button: pressed, it clears its view's autofocus and sends its focus level;
// released, it sends level 0.
class CFocusButton {
public:
    void Attach(QAbstractButton* button, CMovieView* view, uint16_t level);
    void SetLink(CTSLink* link) { link_ = link; }
    CTSLink* link() const { return link_; }
    uint16_t level() const { return level_; }
    void OnPressed();
    void OnReleased();

private:
    CTSLink* link_ = nullptr;
    CMovieView* view_ = nullptr;
    uint16_t level_ = 0;
};

// What the overlay draws, in screen pixels.
struct LiveOverlay {
    struct Mark {
        int x = 0, y = 0;
        std::string name;
        platform::ColorRef colour = 0;
        int width = 1;
    };
    int crossX = 0, crossY = 0;
    bool tele = false;
    bool ruler = false;
    platform::ColorRef crossColour = platform::Rgb(255, 0, 0);
    platform::ColorRef textColour = platform::Rgb(255, 255, 0);
    std::vector<Mark> points;
    std::vector<std::vector<platform::Point>> lines;  // segments between visible vertices
    platform::ColorRef lineColour = platform::Rgb(0, 255, 255);
    bool jogging = false;
    int jogX = 0, jogY = 0;
};
// Draws the crosshair (with the ruler), the points with their names, the lines and the jog
// marker on the context.
void DrawLiveOverlay(platform::DC& dc, const LiveOverlay& overlay, int clientWidth,
                     int clientHeight);

// The strip of controls on template 115.
class CMovieStrip : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 115;
    static constexpr int kIdQuality = 2005, kIdWide = 1996, kIdTele = 1997, kIdAutoFocus = 2016,
                         kIdNear = 2018, kIdFar = 2019, kIdCapture = 2003, kIdZoomIn = 2031,
                         kIdZoomOut = 2032, kIdRuler = 2064;
    explicit CMovieStrip(CMovieView& view);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    CMovieView& view_;
};

// One capture slot of the point-measurement page.
struct CCaptureSlot {
    CImage image;
    CCamera camera;
    std::string name;
    double h = 0.0, v = 0.0;
    CDib picture;
    bool filled = false;
};

class CMovieView : public platform::View {
public:
    static constexpr const char* kFailedCameraParams = "Failed to read camera parameters";
    static constexpr unsigned kIdsTitle = 16020;  // "RT ( %s )"

    CMovieView();
    ~CMovieView() override;

    // The view's own link becomes a duplicate of the control sheet's.
    int BindInstrument(CTSLink& link);
    int SetMeasureObject(CTSMeasure* measure);
    CTSMeasure* measure() const { return measure_; }
    CTSLink& link() { return link_; }
    // Reads the camera parameters; false (with the message) when they cannot be used.
    bool ReadCamera();
    // Starts the worker and the refresh timer after the camera was read.
    void StartLive();
    // Stops the picture thread and forgets the measurement object, whose sheet is going.
    void DetachMeasure();
    bool is_live() const { return live_; }
    void StartRefreshTimer(int mode);
    void StopRefreshTimer(int mode);
    // 0 wide, 1 telescope.
    void SetCameraMode(int camera);
    int camera_mode() const { return camera_; }
    bool autofocus() const;
    void ClearAutofocus();

    // ---- capture
    int PrepareCapture();
    // The still stored as image `index` (-1 new) of the model and of the station model: the
    // 1-based index of the stored image, the image number in slot mode, 0 on failure.
    int CaptureImage(double h, double v, int index);
    void OnCapture();
    int m_bPlotMark = 0;
    std::string m_strPointName;
    int m_bCaptureFromPage = 0;
    CCaptureSlot m_teleSlot, m_wideSlot;

    // ---- control
    // A left click at a client point turns the instrument toward it; false when nothing
    // was sent.
    bool OnClickTurn(platform::Point point);
    void JogKeyDown(live_view::JogKey key);
    void JogKeyUp();
    void OnAccelerate();
    int jog_state() const { return jogState_; }
    live_view::JogSpeeds jog_speeds() const { return jog_; }

    // The refresh timer's work (public for tests): angles, face, connection.
    void Refresh();
    // The vertical angle the refresh timer last read from the instrument, degrees.
    double last_vertical() const { return readV_; }

    CLiveImageWorker& worker() { return worker_; }
    CInstrumentCamera& instrument_camera() { return camera_record_; }
    // The image rectangle's corner and the drawing scale (quality factor x picture scale).
    platform::Rect ImageRect() const;
    double DrawScale() const;
    // The overlay as it is drawn now.
    LiveOverlay BuildOverlay();
    CMensuraDoc* GetModel() const;
    // The drawing of a repaint on any context (tests compare what it draws).
    void DrawForTest(platform::DC& dc) { OnDraw(dc); }

    void OnQualityChange(int quality);
    void OnCameraRadio(bool tele);
    void OnAutoFocus();
    void OnRuler(bool on) { ruler_ = on; }
    bool ruler() const { return ruler_; }
    void OnZoom(int step);
    CMovieStrip* strip() const { return strip_.get(); }
    // The refresh timer's box of the instrument's state; null until it was first needed.
    CModelessMessageBox* status_box() const { return statusBox_.get(); }
    bool refreshing() const;
    CFocusButton& near_button() { return near_; }
    CFocusButton& far_button() { return far_; }
    // Waits for the window system while a capture waits (tests replace it).
    std::function<void()> pump;

protected:
    void OnInitialUpdate() override;
    void OnDraw(platform::DC& dc) override;
    void OnSize(int cx, int cy) override;
    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    void OnRButtonUp(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    void OnMouseLeave() override;

private:
    void StopJog();
    void UpdateArea();
    // The refresh timer's status box, the angles in the main frame's status bar, and a lost
    // connection: said, and the instrument disconnected.
    void ShowWatchStatus(const std::vector<unsigned>& texts);
    void ShowAngles(double h, double v);
    void OnLinkLost();
    bool Scanning() const;
    bool Elevation() const;

    CTSLink link_;
    CTSMeasure* measure_ = nullptr;
    CInstrumentCamera camera_record_;
    CLiveImageWorker worker_{link_};
    std::unique_ptr<CMovieStrip> strip_;
    CFocusButton near_, far_;
    std::unique_ptr<CModelessMessageBox> statusBox_;
    QTimer* refresh_ = nullptr;
    QTimer* accelerate_ = nullptr;
    int refreshMode_ = 0;
    int camera_ = 0;
    bool ruler_ = false;
    int zoom_ = 1;
    bool overlayChanged_ = true;
    bool live_ = false;
    std::atomic<int> repaintPosted_{0};
    int jogState_ = 0;
    live_view::JogSpeeds jog_;
    bool rightDown_ = false;
    platform::Point rightAt_{0, 0};
    double h_ = 0.0, v_ = 0.0;
    double readV_ = 90.0;
    std::vector<LiveOverlay::Mark> projected_;
    std::size_t pointCount_ = 0;
};

class CMovieFrame : public platform::MdiChildFrame {
public:
    void OnUpdateFrameTitle(bool addToTitle) override;
    void OnClose() override;
};

// The live view's template (541) over model documents made by `makeModel` (the first call's).
platform::DocTemplate* LiveViewTemplate(
    std::function<std::unique_ptr<platform::Document>()> makeModel);
// The model's live view, or null.
CMovieView* FindLiveView(CMensuraDoc& doc);
// Stops every live view that measures through `measure`, whose owner is going away.
void DetachLiveViews(const CTSMeasure* measure);
