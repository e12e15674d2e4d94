/*
 * Runs a background thread that requests camera pictures from an instrument, decodes them into
 * 24-bit rows for a window to draw, and serves single stills to a waiting caller. Setters raise
 * atomic need flags; the loop answers them in the order size, settings, picture buffers, stream,
 * because the buffers depend on the reported size and the stream on the descriptor, and then reads
 * one picture. The frame lock keeps the window off the frame while it is replaced. A still is
 * handed over through still_, which the worker clears last. JPEG errors come back from libjpeg by
 * longjmp and end as a plain false.
 */
#include "instrument/ui/live_view_worker.h"

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstring>

#include "image/raster/jpeg_io.h"
#include "instrument/total_station/ts_measure.h"
#include "instrument/ui/live_view.h"
#include "platform/base/byte_order.h"

namespace {

// The largest picture the instrument may announce: 1280 x 1024 at 3 bytes a pixel and the
// raw mode's extra kilobyte.
constexpr std::size_t kMaxPictureBytes = std::size_t(1280) * 1024 * 3 + 1024;

// pub has to stay the first member: libjpeg hands back a pointer to it, and the error exit casts
// that pointer to the whole struct to reach jump.
struct LiveJpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// The picture thread has no one to show a message to: a damaged picture is just skipped.
void LiveJpegErrorExit(j_common_ptr cinfo) {
    // libjpeg requires that error_exit does not return, so control goes back to the setjmp of the
    // decode in progress, which then sees 1.
    std::longjmp(reinterpret_cast<LiveJpegError*>(cinfo->err)->jump, 1);
}
void LiveJpegMessage(j_common_ptr) {}

struct LiveJpegDecoder {
    jpeg_decompress_struct cinfo;
    LiveJpegError err;
};

// Kept free of objects with destructors: the error exit jumps back over it.
bool DecodeRows(LiveJpegDecoder& d, const uint8_t* data, std::size_t size, uint8_t* rows,
                int stride, int width, int height, uint8_t* line, std::size_t lineBytes) {
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = LiveJpegErrorExit;
    d.err.pub.output_message = LiveJpegMessage;
    // The first pass returns 0 and goes on. Any later libjpeg error lands here with 1, and the
    // decompressor's memory is released before false is returned.
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    JpegMemorySource(&d.cinfo, data, size);
    jpeg_read_header(&d.cinfo, TRUE);
    // Checked between header and start, before libjpeg sets up for the announced size. The 1280
    // limit also matches the scratch line, which holds 1280 x 3 + 16 bytes.
    if (!JpegDataCanHoldFrame(d.cinfo, size) || d.cinfo.image_width > 1280 ||
        d.cinfo.image_height > 1024) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    // This libjpeg-turbo colour space delivers blue, green, red, the byte order of the frame, so
    // no swap pass is needed.
    d.cinfo.out_color_space = JCS_EXT_BGR;
    d.cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d.cinfo);
    const int w = static_cast<int>(d.cinfo.output_width);
    // The decoder writes whole rows, so a row wider than the target would run into the next row or
    // past the end of the buffer.
    if (w > width || std::size_t(w) * 3 > lineBytes) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int r = static_cast<int>(d.cinfo.output_scanline);
        // Rows below the target height go to the scratch line instead of being left unread,
        // because jpeg_finish_decompress raises an error while scanlines are outstanding. That
        // same error turns the early break below into a false result.
        JSAMPROW row = r < height ? rows + std::ptrdiff_t(r) * stride : line;
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1)
            break;
    }
    jpeg_finish_decompress(&d.cinfo);
    jpeg_destroy_decompress(&d.cinfo);
    return true;
}

}  // namespace

bool DecodeLiveJpeg(const uint8_t* data, std::size_t size, uint8_t* rows, int stride, int width,
                    int height) {
    if (!data || size < 4 || !rows || width <= 0 || height <= 0 || stride < width * 3)
        return false;
    // Rows wider than the frame are read into a scratch line and only their part that fits
    // is kept: the decoder always writes whole rows.
    thread_local std::vector<uint8_t> line;
    line.resize(std::size_t(1280) * 3 + 16);
    thread_local std::vector<uint8_t> wide;
    LiveJpegDecoder d;
    // A picture wider than the frame goes through a wide buffer first.
    jpeg_decompress_struct probe;
    // This first pass reads just the header, to learn the picture's width before choosing between
    // direct decoding and the wide buffer. It has its own error manager and its own jump target.
    LiveJpegError perr;
    probe.err = jpeg_std_error(&perr.pub);
    perr.pub.error_exit = LiveJpegErrorExit;
    perr.pub.output_message = LiveJpegMessage;
    if (setjmp(perr.jump)) {
        jpeg_destroy_decompress(&probe);
        return false;
    }
    jpeg_create_decompress(&probe);
    JpegMemorySource(&probe, data, size);
    jpeg_read_header(&probe, TRUE);
    const int pw = static_cast<int>(probe.image_width);
    jpeg_destroy_decompress(&probe);
    if (pw <= width)
        return DecodeRows(d, data, size, rows, stride, width, height, line.data(), line.size());
    // Rounds the row up to a multiple of four bytes: 641 pixels need 1923 bytes and get 1924.
    const int wideStride = (pw * 3 + 3) & ~3;
    wide.resize(std::size_t(wideStride) * height);
    if (!DecodeRows(d, data, size, wide.data(), wideStride, pw, height, line.data(), line.size()))
        return false;
    for (int r = 0; r < height; ++r)
        std::memcpy(rows + std::ptrdiff_t(r) * stride, wide.data() + std::ptrdiff_t(r) * wideStride,
                    std::size_t(width) * 3);
    return true;
}

// The input is packed at two bytes a pixel with no padding between rows, while the output follows
// stride. Scaling by 255 / 31 and 255 / 63 maps full components to 255: 0x8410 holds 16, 32, 16
// and becomes 131, 129, 131.
void Rgb565ToRows(const uint8_t* pixels, uint8_t* rows, int stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t* out = rows + std::ptrdiff_t(y) * stride;
        const uint8_t* in = pixels + std::ptrdiff_t(y) * width * 2;
        for (int x = 0; x < width; ++x) {
            const uint16_t p = platform::GetLE16(in + 2 * x);
            out[3 * x] = static_cast<uint8_t>((p & 0x1F) * 255 / 31);
            out[3 * x + 1] = static_cast<uint8_t>(((p >> 5) & 0x3F) * 255 / 63);
            out[3 * x + 2] = static_cast<uint8_t>((p >> 11) * 255 / 31);
        }
    }
}

// The default clock is the steady one, so a change of the system time cannot stretch or cut short
// the capture's waits.
CLiveImageWorker::CLiveImageWorker(CTSLink& link) : link_(link) {
    now_ = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    sleep_ = [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

// The thread uses the members of this object, and destroying a joinable std::thread ends the
// program, so it is joined first.
CLiveImageWorker::~CLiveImageWorker() {
    Stop();
}

// Raises no flag itself: GrabFrame compares these values with the area the buffers were made for
// and asks for new ones when they differ.
void CLiveImageWorker::SetArea(int width, int height) {
    areaWidth_ = width;
    areaHeight_ = height;
}

void CLiveImageWorker::SetReadTimeouts(int64_t liveMs, int64_t stillMs) {
    liveMs_ = liveMs;
    stillMs_ = stillMs;
}

void CLiveImageWorker::SetClock(std::function<int64_t()> now, std::function<void(int64_t)> sleep) {
    now_ = std::move(now);
    sleep_ = std::move(sleep);
}

// Quality enters the scale computed in CreateDib, so a change needs new buffers and a reopened
// stream, not new settings.
void CLiveImageWorker::SetQuality(int quality) {
    quality_ = std::clamp(quality, 0, 2);
    needDib_ = 1;
}

void CLiveImageWorker::SetZoom(int zoom) {
    zoom_ = std::clamp(zoom, 1, 5);
    needDib_ = 1;
}

void CLiveImageWorker::SetTele(bool tele) {
    tele_ = tele;
    needSettings_ = 1;
}

// Angles are compared with the last accepted pair, not the last reported one, so a slow drift adds
// up until it counts as a move. The face is judged again only after such a move.
bool CLiveImageWorker::UpdateAngles(double h, double v, bool elevation) {
    if (!live_view::AngleMoved(drawnH_, h) && !live_view::AngleMoved(drawnV_, v))
        return false;
    drawnH_ = h;
    drawnV_ = v;
    const bool face = live_view::IsFace2(v, elevation);
    if (face != face2_) {
        face2_ = face;
        needSettings_ = 1;
    }
    return true;
}

// A loop that ended by itself leaves the thread joinable, so Stop must be called before another
// Start has an effect.
void CLiveImageWorker::Start() {
    if (thread_.joinable())
        return;
    stop_ = 0;
    running_ = 1;
    thread_ = std::thread([this] { LiveImageLoop(); });
}

// The flag is looked at once a round, so the join may wait for a read in progress. The frame
// callback must not call this, since the worker would then join itself.
void CLiveImageWorker::Stop() {
    stop_ = 1;
    if (thread_.joinable())
        thread_.join();
}

void CLiveImageWorker::LiveImageLoop() {
    stop_ = 0;
    running_ = 1;
    needSize_ = needSettings_ = needDib_ = needStream_ = 1;
    bool first = true;
    while (!stop_) {
        if (needSize_ && !StageSize())
            break;
        if (needSettings_ && !StageSettings())
            break;
        if (needDib_ && !StageDib(first))
            break;
        // From now on a new picture size has an open stream and old buffers to give up first.
        first = false;
        if (needStream_ && !StageStream())
            break;
        // The result is ignored on purpose of the loop's rule: a missed picture does not end the
        // thread, a failed stage does.
        GrabFrame();
    }
    link_.CloseStream();
    FreeDib();
    link_.CheckConnection();
    // Cleared last, so running() turns false after the stream is closed and the buffers are freed.
    running_ = 0;
}

bool CLiveImageWorker::StageSize() {
    if (!link_.Request14())
        return false;
    // Read into a local array, so a refused answer leaves the previous info_ in place and
    // needSize_ still set.
    int32_t info[3] = {0, 0, 0};
    if (!link_.ReadInfo26(info))
        return false;
    // A size the instrument cannot have is refused rather than trusted.
    if (info[1] <= 0 || info[2] <= 0 || info[1] > live_view::kFullWidth ||
        info[2] > live_view::kFullHeight)
        return false;
    std::copy(info, info + 3, info_);
    needSize_ = 0;
    return true;
}

bool CLiveImageWorker::StageSettings() {
    // Lowered before tele_ and face2_ are read: a change made during the request raises it again
    // and is sent in the next round. A failed request puts it back.
    needSettings_ = 0;
    uint8_t block[16];
    const bool face = face2_;
    live_view::BuildStreamSettings(tele_, face, block);
    if (!link_.Request16(block)) {
        needSettings_ = 1;
        return false;
    }
    streamFace2_ = face;
    return true;
}

bool CLiveImageWorker::StageDib(bool first) {
    if (!first) {
        // The stream was opened for the old descriptor, so it is closed before the buffers go and
        // marked for reopening.
        link_.CloseStream();
        needStream_ = 1;
        FreeDib();
    }
    needDib_ = 0;
    return CreateDib();
}

bool CLiveImageWorker::CreateDib() {
    desc_ = NetLinkStreamDesc{};
    desc_.passed0 = 40;
    desc_.x1 = info_[1];
    desc_.y1 = info_[2];
    // This copy of the area is used for the scale and for the later comparison in GrabFrame, so a
    // resize during the request is still noticed.
    dibAreaWidth_ = areaWidth_;
    dibAreaHeight_ = areaHeight_;
    dibForStill_ = still_ != 0;
    // A still ignores window, quality and zoom: capture resolution 0 gives scale 1.0 and 1 gives
    // 0.5.
    if (dibForStill_)
        desc_.scale = 1.0 / (captureResolution_ + 1);
    else
        desc_.scale = live_view::LiveScale(dibAreaWidth_, dibAreaHeight_, info_[1], info_[2],
                                           quality_, zoom_);
    uint8_t block[40];
    std::memset(block, 0, sizeof block);
    platform::PutLE16(block, 40);
    platform::PutLE32(block + 4, 0);
    platform::PutLE32(block + 8, 0);
    platform::PutLE32(block + 12, static_cast<uint32_t>(desc_.x1));
    platform::PutLE32(block + 16, static_cast<uint32_t>(desc_.y1));
    // The scale travels as the bits of a double, low half first: 0.5 is sent as 0 and then
    // 0x3FE00000.
    uint64_t bits;
    std::memcpy(&bits, &desc_.scale, 8);
    platform::PutLE32(block + 24, static_cast<uint32_t>(bits));
    platform::PutLE32(block + 28, static_cast<uint32_t>(bits >> 32));
    uint8_t answer[56];
    if (!link_.Request19(block, answer))
        return false;
    const int32_t x0 = static_cast<int32_t>(platform::GetLE32(answer));
    const int32_t y0 = static_cast<int32_t>(platform::GetLE32(answer + 4));
    const int32_t x1 = static_cast<int32_t>(platform::GetLE32(answer + 8));
    const int32_t y1 = static_cast<int32_t>(platform::GetLE32(answer + 12));
    const uint32_t bytes = platform::GetLE32(answer + 16);
    // The subtraction is done in 64 bits, so extreme corner values cannot overflow before the
    // range check.
    const int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0;
    // The answer sizes every buffer: one out of the sensor's bounds is not trusted.
    if (w <= 0 || h <= 0 || w > live_view::kFullWidth || h > live_view::kFullHeight || bytes == 0 ||
        bytes > kMaxPictureBytes)
        return false;
    scale_ = desc_.scale;
    pictureWidth_ = static_cast<int>(w);
    pictureHeight_ = static_cast<int>(h);
    pictureBytes_ = bytes;
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        frameWidth_ = pictureWidth_;
        frameHeight_ = pictureHeight_;
        frameStride_ = (frameWidth_ * 3 + 3) & ~3;
        frame_.assign(std::size_t(frameStride_) * frameHeight_, 0);
    }
    // The raw stream may hand over the full picture block the stream was sized for.
    std::size_t capacity = pictureBytes_;
    // Room for whichever is larger, the announced bytes or two bytes a pixel plus 1024: a 640 x
    // 512 picture gets at least 656384 bytes.
    capacity = std::max(capacity, std::size_t(pictureWidth_) * pictureHeight_ * 2 + 1024);
    buffer_.assign(capacity, 0);
    return true;
}

// Takes the frame lock itself, so no caller may hold it. Empty buffers make GrabFrame return 0
// without reading.
void CLiveImageWorker::FreeDib() {
    std::lock_guard<std::mutex> lock(frameLock_);
    frame_.clear();
    frameWidth_ = frameHeight_ = frameStride_ = 0;
    buffer_.clear();
}

bool CLiveImageWorker::StageStream() {
    if (!link_.OpenStream(desc_))
        return false;
    needStream_ = 0;
    return true;
}

bool CLiveImageWorker::DecodeInto(const uint8_t* data, std::size_t size, uint8_t* rows, int stride,
                                  int w, int h) {
    if (link_.stream_mode() == 1)
        return DecodeLiveJpeg(data, size, rows, stride, w, h);
    if (size < std::size_t(w) * h * 2)
        return false;
    Rgb565ToRows(data, rows, stride, w, h);
    return true;
}

int CLiveImageWorker::GrabFrame() {
    if (buffer_.empty() || frame_.empty())
        return 0;
    if (still_ && !dibForStill_) {
        // Asked for while the live size was in force: the still's size comes first.
        needDib_ = 1;
        return 0;
    }
    if (still_) {
        // The still has its own buffers, so the live frame stays drawable and unlocked during the
        // longer read.
        std::vector<uint8_t> picture(buffer_.size());
        const int w = pictureWidth_, h = pictureHeight_;
        const int stride = (w * 3 + 3) & ~3;
        std::vector<uint8_t> rows(std::size_t(stride) * h);
        if (link_.ReadStream(picture.data(), picture.size(), stillMs_) &&
            DecodeInto(picture.data(), picture.size(), rows.data(), stride, w, h)) {
            capture_.Empty();
            if (capture_.CreateImage(w, h, 24, 0, false, 0)) {
                for (int y = 0; y < h; ++y)
                    if (uint8_t* dst = capture_.GetStoredRow(h - 1 - y))
                        std::memcpy(dst, rows.data() + std::ptrdiff_t(y) * stride,
                                    std::size_t(w) * 3);
            }
        }
        // Back to live pictures at once, before another picture at the still's size is read.
        needDib_ = 1;
        // Cleared after the image is filled, because PrepareCapture takes this as the sign that it
        // may look at capture_. A failed still clears it too and leaves the image empty.
        still_ = 0;
        return 1;
    }
    if (areaWidth_ != dibAreaWidth_ || areaHeight_ != dibAreaHeight_) {
        needDib_ = 1;
        return 0;
    }
    int got = 0;
    {
        // Held over read and decode, so the window cannot draw while the rows are being written.
        std::unique_lock<std::mutex> lock(frameLock_);
        const int ok = link_.ReadStream(buffer_.data(), buffer_.size(), liveMs_);
        if (ok) {
            if (measure_) {
                measure_->liveViewPause = 1;
                measure_->liveViewFailures = 0;
                measure_->liveViewRequest = 0;
            }
            got = DecodeInto(buffer_.data(), buffer_.size(), frame_.data(), frameStride_,
                             frameWidth_, frameHeight_)
                      ? 1
                      : 0;
            if (got)
                ++frameCount_;
        } else if (measure_) {
            measure_->liveViewPause = 0;
            if (measure_->liveViewRequest == 1)
                return 0;
            // The first three failures in a row are let pass and the fourth starts a recovery. The
            // lock is released before it because FreeDib takes the same non-recursive mutex.
            if (measure_->liveViewRequest == 2 && ++measure_->liveViewFailures > 3) {
                lock.unlock();
                Recover();
                return 0;
            }
        }
    }
    // Called with the lock released, so the callback may take the frame lock itself.
    if (got && onFrame_)
        onFrame_();
    return got;
}

void CLiveImageWorker::Recover() {
    if (!measure_)
        return;
    // Each attempt repeats the loop's stages in their order. CreateDib is called directly because
    // the stream and buffers have already been given up here.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool connected = link_.Connect(measure_->address(), "", nullptr) != 0;
        link_.CloseStream();
        FreeDib();
        if (connected && StageSize() && StageSettings() && CreateDib() && StageStream())
            break;
    }
    measure_->SetVerticalFlag(verticalFlag_);
    measure_->liveViewFailures = 0;
    measure_->liveViewRequest = 0;
    // Counts recoveries tried, also when both attempts failed.
    ++recoveries_;
}

// Runs on another thread than the loop and polls it every 100 ms. The image is emptied first, so
// one still empty at the end means the read or decode failed. Settings and still have separate
// limits of 10 s, so the whole call can take about 20 s.
int CLiveImageWorker::PrepareCapture(const std::function<void()>& pump) {
    capture_.Empty();
    const int64_t start = now_();
    while (needSettings_) {
        if (now_() - start >= 10000)
            return 0;
        sleep_(100);
        if (pump)
            pump();
    }
    // Raised before needDib_, so the size stage that follows already sees the still and picks its
    // scale.
    still_ = 1;
    needDib_ = 1;
    const int64_t asked = now_();
    while (still_) {
        if (now_() - asked >= 10000) {
            // Withdraws the request and returns the worker to the live size.
            still_ = 0;
            needDib_ = 1;
            return 0;
        }
        sleep_(100);
    }
    needDib_ = 1;
    return capture_.IsEmpty() ? 0 : 1;
}
