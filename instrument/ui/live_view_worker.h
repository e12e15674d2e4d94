// The picture worker of the imaging station's live camera view: a thread that pulls
// pictures through the view's own link (a duplicate of the control sheet's), in the stages
// size, settings, picture size and stream, decodes them (JPEG in the raw stream mode,
// RGB565 otherwise) into a 24-bit frame the window draws, answers still requests for a
// capture at 1280 x 1024 or 640 x 512, and re-establishes the picture path when the
// measurement object asks for it after a reconnection. The window only reads the frame
// under the frame lock and is told of each new picture through a callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "image/raster/dib.h"
#include "instrument/total_station/ts_link.h"

class CTSMeasure;

// JPEG data (at most `size` bytes, a short picture closed by an end-of-image marker) into
// 24-bit rows in DIB order (blue, green, red) of `stride` bytes, top row first; the part
// that fits `width` x `height` is written. False for data that is not a JPEG picture.
bool DecodeLiveJpeg(const uint8_t* data, std::size_t size, uint8_t* rows, int stride, int width,
                    int height);
// Little-endian RGB565 pixels into the same rows, each 5-bit component c as c x 255 / 31 and
// the 6-bit green as c x 255 / 63.
void Rgb565ToRows(const uint8_t* pixels, uint8_t* rows, int stride, int width, int height);

class CLiveImageWorker {
public:
    explicit CLiveImageWorker(CTSLink& link);
    ~CLiveImageWorker();
    CLiveImageWorker(const CLiveImageWorker&) = delete;
    CLiveImageWorker& operator=(const CLiveImageWorker&) = delete;

    void SetMeasure(CTSMeasure* measure) { measure_ = measure; }
    // The size of the window's image area (pixels); a change asks for a new picture size.
    void SetArea(int width, int height);
    // Tests shorten the picture read time-outs (live 2000 ms, still 5000 ms) and put a clock
    // of their own under the capture's 10 s waits.
    void SetReadTimeouts(int64_t liveMs, int64_t stillMs);
    void SetClock(std::function<int64_t()> now, std::function<void(int64_t)> sleep);
    // Called on the worker after each new live picture (the window asks for a repaint).
    void SetFrameCallback(std::function<void()> callback) { onFrame_ = std::move(callback); }

    // ---- the user's settings (any thread)
    void SetQuality(int quality);
    int quality() const { return quality_; }
    void SetZoom(int zoom);
    int zoom() const { return zoom_; }
    void SetTele(bool tele);
    bool tele() const { return tele_; }
    void SetCaptureResolution(int resolution) { captureResolution_ = resolution; }
    int capture_resolution() const { return captureResolution_; }
    // The model's vertical-angle convention, handed to the instrument after a recovery.
    void SetVerticalFlag(int flag) { verticalFlag_ = flag; }

    // The refresh timer's angles: true when H or V moved by more than 5 arc-seconds (the
    // overlay is then redrawn); a change of face asks for new stream settings.
    bool UpdateAngles(double h, double v, bool elevation);
    bool face2() const { return face2_; }
    double drawn_h() const { return drawnH_; }
    double drawn_v() const { return drawnV_; }

    void RequestSettings() { needSettings_ = 1; }
    void RequestDib() { needDib_ = 1; }
    bool settings_pending() const { return needSettings_ != 0; }

    // ---- the thread
    void Start();
    // Sets the stop flag and waits for the thread.
    void Stop();
    bool running() const { return running_ != 0; }
    // The loop of the thread: the pending stages in order, then one picture, until stopped
    // or a stage fails.
    void LiveImageLoop();
    // One picture: a pending still, or a live picture into the frame; 1 when one came.
    int GrabFrame();

    // ---- capture (the user-interface thread or the sheet's worker)
    // Asks the worker for a still and waits for it (10 s at most, `pump` run while stream
    // settings are pending): 1 when the capture image holds it, 0 after a time-out.
    int PrepareCapture(const std::function<void()>& pump);
    CDibEx& capture_image() { return capture_; }

    // ---- the frame (read under frame_lock())
    std::mutex& frame_lock() { return frameLock_; }
    const std::vector<uint8_t>& frame() const { return frame_; }
    int frame_width() const { return frameWidth_; }
    int frame_height() const { return frameHeight_; }
    int frame_stride() const { return frameStride_; }
    int64_t frame_count() const { return frameCount_; }
    double picture_scale() const { return scale_; }
    int image_width() const { return info_[1]; }
    int image_height() const { return info_[2]; }
    int recoveries() const { return recoveries_; }
    // The descriptor's region and scale as last asked for.
    const NetLinkStreamDesc& descriptor() const { return desc_; }

private:
    bool StageSize();
    bool StageSettings();
    bool StageDib(bool first);
    bool StageStream();
    bool CreateDib();
    void FreeDib();
    // Reconnects the picture path after repeated failures (two attempts).
    void Recover();
    bool DecodeInto(const uint8_t* data, std::size_t size, uint8_t* rows, int stride, int w, int h);

    CTSLink& link_;
    CTSMeasure* measure_ = nullptr;
    std::thread thread_;
    std::atomic<int> stop_{0}, running_{0};
    std::atomic<int> needSize_{0}, needSettings_{0}, needDib_{0}, needStream_{0};
    std::atomic<int> still_{0};
    std::atomic<int> quality_{1}, zoom_{1}, captureResolution_{1}, verticalFlag_{0};
    std::atomic<bool> tele_{false}, face2_{false}, streamFace2_{false};
    std::atomic<int> areaWidth_{0}, areaHeight_{0};
    int dibAreaWidth_ = -1, dibAreaHeight_ = -1;
    bool dibForStill_ = false;
    double drawnH_ = -1000.0, drawnV_ = -1000.0;
    int64_t liveMs_ = 2000, stillMs_ = 5000;
    std::function<int64_t()> now_;
    std::function<void(int64_t)> sleep_;
    std::function<void()> onFrame_;

    int32_t info_[3] = {0, 0, 0};
    NetLinkStreamDesc desc_;
    double scale_ = 0.0;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    std::size_t pictureBytes_ = 0;
    std::vector<uint8_t> buffer_;  // one raw picture as it came

    std::mutex frameLock_;
    std::vector<uint8_t> frame_;  // 24-bit rows, top first
    int frameWidth_ = 0, frameHeight_ = 0, frameStride_ = 0;
    std::atomic<int64_t> frameCount_{0};
    std::atomic<int> recoveries_{0};
    CDibEx capture_;
};
