// The journey harness: starts the program under its own X server, sends X input, and reads the
// screen and the files.
#include "journeys/harness.h"

#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

// After GoogleTest, whose names Xlib's macros would break.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

// Drives a desktop program the way a user would and reads back what it shows, for the journey
// tests. SetUp makes a temporary home, an X server, a Screen connected to it and an idle Program;
// Launch then forks the program with an environment built from scratch. Keys and clicks go in
// through XTest, pictures come back through shared memory, and both meet in polling waits whose
// deadlines share one scale. On top of these stand the helpers that find menus, dialogs, trees and
// check marks by their pixels. TearDown takes its failure picture before it kills the program,
// then releases the connection, the server and the folder in that order.
extern char** environ;

namespace journeys {

namespace {

// The pace of polling: short against a user's reaction at first, then backing off, so that a
// long wait (a calculation, a full-screen picture search) leaves the machine to the program.
constexpr milliseconds kPoll{25};
// From 25 ms the pauses grow by half in whole milliseconds: 25, 37, 55, 82, then 100 for the rest
// of the wait.
constexpr milliseconds kPollLongest{100};
// A look at the screen reads and searches a whole screenshot: it backs off further.
constexpr milliseconds kScreenPoll{40};
// The pauses of a screen wait run 40, 60, 90, 135, 202 and then stay at 250 ms.
constexpr milliseconds kScreenPollLongest{250};

// Where kept screenshots go: a folder per journey beside ctest's own log.
std::string LogFolderFor(const std::string& test) {
#ifdef SW_JOURNEY_LOG_DIR
    // The build names the folder; without that definition the path is relative to the directory
    // the tests run in.
    return std::string(SW_JOURNEY_LOG_DIR) + "/" + test;
#else
    return "journey_logs/" + test;
#endif
}

// The check that ends a PNG chunk. The value is inverted on entry and again on return, so a result
// handed back as `crc` carries the sum on over a further piece of data; 0 starts a new one.
std::uint32_t Crc32(const std::uint8_t* data, size_t size, std::uint32_t crc = 0) {
    static std::uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Appends the high byte first, the order PNG uses for lengths, sizes and checks: 0x01020304
// becomes the bytes 01 02 03 04.
void PutBE32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the check below covers the four letters of the type
    // as well. Mixing the two up makes a reader reject the file; the closing IEND chunk has length
    // 0 and still carries a check.
    PutBE32(out, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBE32(out, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// Tells how far a colour mask sits from bit 0: 0xff00 gives 8. The test of `mask` itself ends the
// loop for an empty mask, which gives 0.
int ShiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Prefers the UTF-8 title that window managers read and falls back to the older name property. The
// result is empty for a window with neither, and Windows() relies on that to tell titled windows
// from bare ones.
std::string ReadTitle(Display* dpy, Window w) {
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The 1024 counts units of four bytes, so at most 4096 bytes of a title are read. The buffer
    // belongs to Xlib and must be given back with XFree, even when the property holds nothing.
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// X errors of windows that vanish between a query and a look are expected while the
// program opens and closes windows.
int IgnoreXError(Display*, XErrorEvent*) {
    // Xlib's default handler would end the whole test process here. With this one a failed request
    // shows in the return value of the call that made it, so those values must be checked.
    return 0;
}

}  // namespace

// A wait still ends as soon as its condition holds.
double DeadlineScale() {
    // Read once per process; a later change of the variable has no effect. "3" makes each deadline
    // three times as long.
    static const double scale = [] {
        const char* text = std::getenv("SW_JOURNEY_TIME_SCALE");
        const double v = text ? std::strtod(text, nullptr) : 1.0;
        // A value outside 1 to 20 is dropped, not clamped: "0.5", "50" and text that is no number
        // all give 1.
        return v >= 1.0 && v <= 20.0 ? v : 1.0;
    }();
    return scale;
}

namespace {

// Runs `done` at once and then after each pause, so a condition that holds already costs no sleep
// and a deadline of zero still gets one look. The deadline does not interrupt `done` itself: a
// slow check can make the wait end later.
bool WaitPaced(const std::function<bool()>& done, milliseconds deadline, milliseconds first,
               milliseconds longest) {
    // The scale is a double, which turns the product into a floating-point duration; the cast
    // brings it back to the clock's own ticks.
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(deadline * DeadlineScale());
    milliseconds pause = first;
    for (;;) {
        if (done())
            return true;
        // The time is taken after the check. When the last pause ends at the deadline, the loop
        // looks once more before it gives up.
        const auto now = Clock::now();
        if (now >= end)
            return false;
        // Never past the deadline, so a condition met just before it still counts.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, end - now));
        pause = std::min(longest, pause * 3 / 2);
    }
}

}  // namespace

// The cameras stand on a circle of radius 10 at height 8, 35 degrees apart: n = 1, 2, 3 give
// azimuths of -125, -90 and -55 degrees. Camera 2 is thus at about (0, -10, 8).
std::array<double, 3> DemonstrationCamera(int n) {
    const double azimuth = (-125.0 + 35.0 * (n - 1)) * 3.14159265358979323846 / 180.0;
    return {10.0 * std::cos(azimuth), 10.0 * std::sin(azimuth), 8.0};
}

// Reads one image's coordinates out of the table of camera locations. Nullopt means no table, no
// such row or a row that does not hold three numbers, which lets a caller poll a file that is
// still being written.
std::optional<std::array<double, 3>> CameraLocation(const std::string& bundleResult,
                                                    const std::string& image) {
    const size_t table = bundleResult.find("[ Camera Locations ]");
    if (table == std::string::npos)
        return std::nullopt;
    // The table ends where the next line starts with a bracket. For the last table of the file
    // this is npos, which is above any row found, so the loop's bound still works.
    const size_t end = bundleResult.find("\n[", table + 1);
    // The row: a tab, the title padded to ten characters, then the three coordinates.
    for (size_t row = bundleResult.find("\t" + image, table); row != std::string::npos && row < end;
         row = bundleResult.find("\t" + image, row + 1)) {
        std::istringstream line(bundleResult.substr(row, bundleResult.find('\n', row) - row));
        std::string title;
        std::array<double, 3> at{};
        // The search for the tab and the name also hits longer names, "img_10" when "img_1" is
        // asked for. Comparing the whole title drops those, and the loop goes on to the next hit.
        if (line >> title >> at[0] >> at[1] >> at[2] && title == image)
            return at;
    }
    return std::nullopt;
}

// An unset variable, an empty one and "0" all mean no; any other text means yes.
bool ToolsRequired() {
    const char* required = std::getenv("SW_TESTS_REQUIRE_TOOLS");
    return required && *required && std::string(required) != "0";
}

bool WaitUntil(const std::function<bool()>& done, milliseconds deadline) {
    return WaitPaced(done, deadline, kPoll, kPollLongest);
}

// A pixel counts as foreground as soon as one of its channels is further than `tolerance` from the
// background.
std::vector<Band> FindBands(const Image& image, Rgb background, int tolerance) {
    return FindBands(image, [&](Rgb p) {
        return std::abs(p.r - background.r) > tolerance ||
               std::abs(p.g - background.g) > tolerance || std::abs(p.b - background.b) > tolerance;
    });
}

// Joins neighbouring pixel rows that hold foreground into one band, such as a line of text. A
// band's bottom and right lie one past its last pixel: foreground in rows 3 to 5 gives top 3 and
// bottom 6. Left and right are the widest extent over all rows of the band.
std::vector<Band> FindBands(const Image& image, const std::function<bool(Rgb)>& foreground) {
    std::vector<Band> bands;
    std::optional<Band> open;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (foreground(image.at(x, y))) {
                if (left < 0)
                    left = x;
                right = x + 1;
            }
        }
        if (left >= 0) {
            if (!open)
                open = Band{y, y + 1, left, right};
            open->bottom = y + 1;
            open->left = std::min(open->left, left);
            open->right = std::max(open->right, right);
        } else if (open) {
            bands.push_back(*open);
            open.reset();
        }
    }
    // A band that reaches the last pixel row has no empty row below it to close it.
    if (open)
        bands.push_back(*open);
    return bands;
}

// ---- Image ----

void Image::Resize(int width, int height) {
    // An image of the right size keeps its old pixels, which saves an allocation at each look of a
    // polling wait. Whoever resizes must therefore write each pixel anew, as CaptureInto does.
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * height, Rgb{});
}

// The start is pulled into the image first and the size cut to what is left from there. An area
// wholly past the right or lower edge comes out empty. A negative start moves without shortening
// the width: x = -5 with width 20 gives columns 0 to 19.
Image Image::Crop(int x, int y, int width, int height) const {
    x = std::clamp(x, 0, width_);
    y = std::clamp(y, 0, height_);
    width = std::clamp(width, 0, width_ - x);
    height = std::clamp(height, 0, height_ - y);
    Image part(width, height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            part.set(i, j, at(x + i, y + j));
    return part;
}

// The part of all pixels, from 0 to 1, whose three channels each lie within `tolerance` of the
// colour. An empty image gives 0, so a capture that failed does not pass for a picture that holds
// the colour.
double Image::ShareOf(Rgb colour, int tolerance) const {
    if (pixels_.empty())
        return 0;
    size_t hits = 0;
    for (const Rgb& p : pixels_)
        if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
            std::abs(p.b - colour.b) <= tolerance)
            ++hits;
    return double(hits) / double(pixels_.size());
}

// Counts pixels with at least one channel off by more than `tolerance`. Images of different sizes
// give -1, which is below any bound, so a test for few differences has to rule out a change of
// size beforehand.
long Image::CountDifferent(const Image& other, int tolerance) const {
    if (other.width_ != width_ || other.height_ != height_)
        return -1;
    long count = 0;
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const Rgb& a = pixels_[i];
        const Rgb& b = other.pixels_[i];
        if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
            std::abs(a.b - b.b) > tolerance)
            ++count;
    }
    return count;
}

// Writes the PNG without a compression library: the rows go uncompressed into the format's zlib
// stream. Files come out about as large as the raw pixels. An empty image is refused with false.
bool Image::SavePng(const std::string& path) const {
    if (pixels_.empty())
        return false;
    // Filter byte 0 per row, the rows in stored deflate blocks of at most 65535 bytes.
    std::string raw;
    raw.reserve(size_t(height_) * (1 + 3 * size_t(width_)));
    for (int y = 0; y < height_; ++y) {
        raw += '\0';
        for (int x = 0; x < width_; ++x) {
            const Rgb& p = at(x, y);
            raw += char(p.r);
            raw += char(p.g);
            raw += char(p.b);
        }
    }
    std::string z = "\x78\x01";
    size_t pos = 0;
    // A 1280 x 1024 picture makes 1024 x 3841 = 3933184 bytes, hence 60 full blocks and a last one
    // of 1084 bytes.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        // The block that ends the data must carry the final flag, or a decoder goes on to read the
        // checksum as another block. After it come the length and the length's complement, low
        // byte first: 65535 is FF FF 00 00.
        const bool last = pos + n == raw.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // The Adler-32 sum that closes a zlib stream, taken over the raw rows with their filter bytes
    // and without the block headers. `a` starts at 1, and the sum of sums goes into the high half.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBE32(header, std::uint32_t(width_));
    PutBE32(header, std::uint32_t(height_));
    // Eight bits per channel, plain RGB, not interlaced. The length is given because the text
    // holds zero bytes, at which a plain C string would stop.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", "");
    return testsupport::WriteFileBytes(path, png);
}

// ---- Screen ----

Screen::Screen(const std::string& display) {
    // The handler is process-wide, so it stays in force for later connections too. It is set
    // before the display is opened.
    XSetErrorHandler(IgnoreXError);
    dpy_ = XOpenDisplay(display.c_str());
    // Without a display the members stay as they are and the other methods must not be called;
    // Journey::SetUp stops on `ok()` first.
    if (!dpy_)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(dpy_, &event, &error, &major, &minor);
}

Screen::~Screen() {
    // The detach request needs the connection, so the shared picture goes before the display is
    // closed.
    ReleaseSharedShot();
    if (dpy_)
        XCloseDisplay(dpy_);
}

// Polling journeys read the screen many times a second: through shared memory the server
// writes the pixels straight into one buffer, instead of sending megabytes over the socket
// into a fresh allocation each time.
XImage* Screen::SharedShot() {
    // One attempt per Screen: a server without shared memory is not asked again at each poll, and
    // CaptureInto goes on with XGetImage. The picture made here has the size of the whole screen
    // and is reused by later captures.
    if (sharedTried_)
        return shared_;
    sharedTried_ = true;
    if (!XShmQueryExtension(dpy_))
        return nullptr;
    ::Screen* s = DefaultScreenOfDisplay(dpy_);
    auto* info = new XShmSegmentInfo{};
    XImage* img =
        XShmCreateImage(dpy_, DefaultVisualOfScreen(s), unsigned(DefaultDepthOfScreen(s)), ZPixmap,
                        nullptr, info, unsigned(WidthOfScreen(s)), unsigned(HeightOfScreen(s)));
    if (!img) {
        delete info;
        return nullptr;
    }
    info->shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
    void* address = info->shmid >= 0 ? shmat(info->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    // shmat reports failure as -1, not as null. The segment, if there is one, has no user yet and
    // is removed here, since nothing else would free it before the machine restarts.
    if (address == reinterpret_cast<void*>(-1)) {
        if (info->shmid >= 0)
            shmctl(info->shmid, IPC_RMID, nullptr);
        XDestroyImage(img);
        delete info;
        return nullptr;
    }
    info->shmaddr = img->data = static_cast<char*>(address);
    info->readOnly = False;
    const bool attached = XShmAttach(dpy_, info);
    // The attach request is waited for, so that the server holds the segment before it is marked
    // for removal.
    XSync(dpy_, False);
    // Marked for removal at once: the segment goes with the last detach, even after a crash.
    shmctl(info->shmid, IPC_RMID, nullptr);
    sharedAddress_ = address;
    if (!attached) {
        // The pixels belong to the segment, not to the heap. Clearing the pointer keeps the
        // image's destruction away from them; shmdt then lets them go.
        img->data = nullptr;
        XDestroyImage(img);
        shmdt(address);
        delete info;
        sharedAddress_ = nullptr;
        return nullptr;
    }
    // Keeps the segment's description reachable from the image, for ReleaseSharedShot to detach
    // and delete.
    img->obdata = reinterpret_cast<char*>(info);
    shared_ = img;
    return shared_;
}

// Undoes SharedShot from the server's side inwards: the server lets go and is waited for, the
// image goes without its pixels, and then this process unmaps the memory. Does nothing when no
// shared picture was made.
void Screen::ReleaseSharedShot() {
    if (!shared_)
        return;
    auto* info = reinterpret_cast<XShmSegmentInfo*>(shared_->obdata);
    XShmDetach(dpy_, info);
    XSync(dpy_, False);
    shared_->data = nullptr;
    shared_->obdata = nullptr;
    XDestroyImage(shared_);
    shmdt(sharedAddress_);
    delete info;
    shared_ = nullptr;
}

void Screen::Sync() {
    // Sends what is queued and waits until the server has handled it. False leaves waiting events
    // in the queue.
    XSync(dpy_, False);
}

// Lists the visible windows that have a title, from the lowest to the topmost, as the server keeps
// its children in stacking order. FindWindow and OpenMenuByKey depend on that order. The
// coordinates are those of the root window.
std::vector<WindowInfo> Screen::Windows() {
    std::vector<WindowInfo> found;
    Window root = DefaultRootWindow(dpy_);
    auto look = [&](Window w, auto& self, int depth) -> void {
        XWindowAttributes attr;
        if (!XGetWindowAttributes(dpy_, w, &attr) || attr.map_state != IsViewable)
            return;
        std::string title = ReadTitle(dpy_, w);
        // A titled window is taken as a whole and not searched for windows inside it.
        if (!title.empty()) {
            WindowInfo info;
            info.id = w;
            info.title = title;
            Window child;
            XTranslateCoordinates(dpy_, w, root, 0, 0, &info.x, &info.y, &child);
            info.width = attr.width;
            info.height = attr.height;
            found.push_back(info);
            return;
        }
        // An untitled top-level window, such as a frame, is opened one level deep; an untitled
        // window inside it is passed over.
        if (depth > 0)
            return;
        Window r, parent, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(dpy_, w, &r, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i)
                self(children[i], self, depth + 1);
            if (children)
                XFree(children);
        }
    };
    Window r, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy_, root, &r, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i)
            look(children[i], look, 0);
        if (children)
            XFree(children);
    }
    return found;
}

// Goes through the list from its end, so that of several windows whose titles hold `part` the
// topmost is returned.
std::optional<WindowInfo> Screen::FindWindow(const std::string& part) {
    auto all = Windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->title.find(part) != std::string::npos)
            return *it;
    return std::nullopt;
}

std::optional<WindowInfo> Screen::WaitForWindow(const std::string& part, milliseconds deadline) {
    std::optional<WindowInfo> found;
    WaitUntil([&] { return (found = FindWindow(part)).has_value(); }, deadline);
    return found;
}

// Compares the whole title, where FindWindow would also accept a longer title that merely holds
// the text. The loop runs to its end, so the topmost of several equal titles is taken.
std::optional<WindowInfo> Screen::WaitForTitle(const std::string& title, milliseconds deadline) {
    std::optional<WindowInfo> found;
    WaitUntil(
        [&] {
            for (const WindowInfo& w : Windows())
                if (w.title == title)
                    found = w;
            return found.has_value();
        },
        deadline);
    return found;
}

// Keys go to the window with the focus, so the dialog gets three seconds to take it and is then
// given it. The window is returned even if the focus still did not come; nullopt means that no
// window appeared.
std::optional<WindowInfo> Screen::WaitForDialog(const std::string& part, milliseconds deadline) {
    using namespace std::chrono_literals;
    std::optional<WindowInfo> found = WaitForWindow(part, deadline);
    if (found && !WaitForFocus(*found, 3s)) {
        Focus(*found);
        WaitForFocus(*found, 3s);
    }
    return found;
}

bool Screen::OpenMenuByKey(const std::string& letter, milliseconds deadline) {
    // The first keys get half the time: a program still busy with the last command takes
    // them once it is done, and keys sent again meanwhile would only close what they open.
    const milliseconds shares[] = {deadline / 2, deadline / 4, deadline / 4};
    // A deadline of 30 s gives the first try 15 s and the other two 7.5 s each.
    for (const milliseconds share : shares) {
        // The menu is recognised by one more titled window than before the key. A window that
        // closes in the same moment would hide it, and the try would be counted as failed.
        const size_t before = Windows().size();
        Key(letter, {"Alt_L"});
        if (WaitUntil([&] { return Windows().size() > before; }, share)) {
            // The keys that follow are meant for the menu: a loaded program may map its
            // window well before it paints it and takes keys there.
            WaitForMenuFace(Windows().back(), share);
            return true;
        }
        // Closes a menu that may have come up too late, so the next Alt key starts from a clean
        // state.
        Key("Escape");
    }
    return false;
}

// Opens the menu, presses the item's letter and waits for `done`. Each of the waits gets a third
// of the deadline, so the deadline is no bound on the whole call: three attempts with several
// waits each can last longer.
bool Screen::ChooseFromMenu(const std::string& menu, const std::string& item,
                            const std::function<bool()>& done, milliseconds deadline) {
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const size_t before = Windows().size();
        if (!OpenMenuByKey(menu, deadline / kAttempts))
            continue;
        Key(item);
        if (WaitUntil(done, deadline / kAttempts))
            return true;
        // A window more than before means the menu still stands and the key was not taken: it is
        // closed and the attempt repeated. With the menu gone the command may be under way, so it
        // is given more time before it is chosen a second time.
        if (Windows().size() > before)
            Key("Escape");
        else if (WaitUntil(done, deadline / kAttempts))
            return true;
    }
    return false;
}

std::optional<WindowInfo> Screen::DialogFromMenu(const std::string& menu, const std::string& item,
                                                 const std::string& dialog, milliseconds deadline) {
    // The dialog's presence ends the choosing. A window whose title holds the same text and that
    // stood there before would end it too.
    if (!ChooseFromMenu(
            menu, item, [&] { return FindWindow(dialog).has_value(); }, deadline))
        return std::nullopt;
    return WaitForDialog(dialog, deadline / 3);
}

bool Screen::HasFocus(const WindowInfo& window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    // Up from the focus window to the root: the toolkit may focus a child of the top level.
    for (int depth = 0; focus != 0 && focus != PointerRoot && depth < 64; ++depth) {
        if (focus == window.id)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        // Reached a top-level window without meeting the one asked for: the focus is in another
        // window.
        if (parent == root)
            return false;
        focus = parent;
    }
    return false;
}

bool Screen::WaitForFocus(const WindowInfo& window, milliseconds deadline) {
    return WaitUntil([&] { return HasFocus(window); }, deadline);
}

bool Screen::WaitForNoWindow(const std::string& part, milliseconds deadline) {
    return WaitUntil([&] { return !FindWindow(part); }, deadline);
}

// Raises the window and hands it the focus directly, without asking a window manager. A window
// that is gone or not visible makes the request fail quietly and leaves the focus where it was;
// WaitForFocus tells whether it came.
void Screen::Focus(const WindowInfo& window) {
    XRaiseWindow(dpy_, window.id);
    XSetInputFocus(dpy_, window.id, RevertToParent, CurrentTime);
    Sync();
}

// Finds the key that carries a symbol, 0 when the name is unknown or no key has it. `needsShift`
// is set when the symbol sits on the key's second level, as "V" does on the key of "v".
unsigned Screen::KeyCode(const std::string& keysym, bool& needsShift) {
    needsShift = false;
    KeySym sym = XStringToKeysym(keysym.c_str());
    if (sym == NoSymbol)
        return 0;
    ::KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0)
        return 0;
    // The symbol on the shifted level needs Shift held, as on a real keyboard.
    if (XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy_, code, 0, 1) == sym)
        needsShift = true;
    return code;
}

// Presses and leaves the key down until KeyUp. A needed Shift is not added here; the caller holds
// it as a key of its own.
void Screen::KeyDown(const std::string& keysym) {
    bool shift = false;
    unsigned code = KeyCode(keysym, shift);
    if (code)
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    Sync();
}

void Screen::KeyUp(const std::string& keysym) {
    bool shift = false;
    unsigned code = KeyCode(keysym, shift);
    if (code)
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    Sync();
}

// Presses the modifiers, strikes the key and lets the modifiers go in reverse order. Shift is
// added when the symbol needs it and the caller did not name it, so "V" works with or without
// "Shift_L". An unknown name fails the test, and nothing is sent.
void Screen::Key(const std::string& keysym, const std::vector<std::string>& modifiers) {
    bool shift = false;
    const unsigned code = KeyCode(keysym, shift);
    if (!code) {
        ADD_FAILURE() << "no key for " << keysym;
        return;
    }
    std::vector<std::string> mods = modifiers;
    if (shift && std::find(mods.begin(), mods.end(), "Shift_L") == mods.end())
        mods.push_back("Shift_L");
    for (const auto& m : mods)
        KeyDown(m);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    Sync();
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        KeyUp(*it);
}

// Letters and digits are their own key names; the other characters need an entry in the table. A
// character that has neither fails the test in Key, and the rest of the text is still typed.
void Screen::Type(const std::string& text) {
    static const std::map<char, std::string> kNames = {
        {' ', "space"},       {'.', "period"},       {',', "comma"},      {'/', "slash"},
        {'-', "minus"},       {'_', "underscore"},   {':', "colon"},      {';', "semicolon"},
        {'=', "equal"},       {'+', "plus"},         {'\\', "backslash"}, {'\'', "apostrophe"},
        {'"', "quotedbl"},    {'(', "parenleft"},    {')', "parenright"}, {'!', "exclam"},
        {'?', "question"},    {'*', "asterisk"},     {'#', "numbersign"}, {'$', "dollar"},
        {'%', "percent"},     {'&', "ampersand"},    {'@', "at"},         {'~', "asciitilde"},
        {'[', "bracketleft"}, {']', "bracketright"}, {'<', "less"},       {'>', "greater"},
        {'\n', "Return"},     {'\t', "Tab"}};
    for (char c : text) {
        auto it = kNames.find(c);
        Key(it != kNames.end() ? it->second : std::string(1, c));
    }
}

void Screen::MoveTo(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    Sync();
}

void Screen::ButtonDown(int button) {
    XTestFakeButtonEvent(dpy_, unsigned(button), True, CurrentTime);
    Sync();
}

void Screen::ButtonUp(int button) {
    XTestFakeButtonEvent(dpy_, unsigned(button), False, CurrentTime);
    Sync();
}

void Screen::Click(int x, int y, int button) {
    MoveTo(x, y);
    ButtonDown(button);
    ButtonUp(button);
}

void Screen::DoubleClick(int x, int y, int button) {
    MoveTo(x, y);
    // Both clicks follow each other without a pause, so they stay within the toolkit's time for a
    // double click.
    for (int i = 0; i < 2; ++i) {
        ButtonDown(button);
        ButtonUp(button);
    }
}

// Moves with the button held in several steps, so the program sees a path and not one jump.
// Multiplying before dividing lands the last step exactly on the target: 0 to 10 in four steps
// goes 2, 5, 7, 10.
void Screen::Drag(int x0, int y0, int x1, int y1, int button, int steps) {
    MoveTo(x0, y0);
    ButtonDown(button);
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    ButtonUp(button);
}

void Screen::Wheel(int x, int y, int notches) {
    MoveTo(x, y);
    // X reports the wheel as buttons, 4 for up and 5 for down, one press and release per notch.
    // Zero notches just move the pointer.
    const int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        ButtonDown(button);
        ButtonUp(button);
    }
}

Image Screen::Capture() {
    ::Screen* s = DefaultScreenOfDisplay(dpy_);
    return Capture(0, 0, WidthOfScreen(s), HeightOfScreen(s));
}

Image Screen::Capture(int x, int y, int width, int height) {
    Image img;
    CaptureInto(img, x, y, width, height);
    return img;
}

// Fills `img` with an area of the screen and reuses its memory when the size is unchanged. An area
// that reaches outside the screen, or a failed read, leaves an empty image; callers see that as
// `empty()`, not as an error.
void Screen::CaptureInto(Image& img, int x, int y, int width, int height) {
    Sync();
    XImage* shared = SharedShot();
    XImage* xi = nullptr;
    int left = 0, top = 0;
    if (shared && XShmGetImage(dpy_, DefaultRootWindow(dpy_), shared, 0, 0, AllPlanes)) {
        xi = shared;
        // The shared picture is the whole screen, so the area starts at x, y inside it. XGetImage
        // below returns the area alone, which then starts at 0, 0.
        left = x;
        top = y;
    } else {
        xi = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, unsigned(width), unsigned(height),
                       AllPlanes, ZPixmap);
    }
    if (!xi || left < 0 || top < 0 || left + width > xi->width || top + height > xi->height) {
        if (xi && xi != shared)
            XDestroyImage(xi);
        img = Image();
        return;
    }
    img.Resize(width, height);
    const int rs = ShiftOf(xi->red_mask), gs = ShiftOf(xi->green_mask), bs = ShiftOf(xi->blue_mask);
    // Xvfb's 24-bit screens come as 32-bit little-endian words: read the rows directly, as
    // a pixel call per pixel made each poll of a waiting journey cost a core.
    const bool words = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst &&
                       xi->red_mask == 0xff0000 && xi->green_mask == 0xff00 &&
                       xi->blue_mask == 0xff;
    for (int j = 0; j < height; ++j) {
        // Four bytes per pixel lie as blue, green, red and one unused. Any other layout takes the
        // slower way below, with each channel masked and shifted down.
        if (words) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(xi->data) +
                              size_t(top + j) * xi->bytes_per_line + size_t(left) * 4;
            for (int i = 0; i < width; ++i, row += 4)
                img.set(i, j, Rgb{row[2], row[1], row[0]});
            continue;
        }
        for (int i = 0; i < width; ++i) {
            unsigned long p = XGetPixel(xi, left + i, top + j);
            img.set(i, j,
                    Rgb{std::uint8_t((p & xi->red_mask) >> rs),
                        std::uint8_t((p & xi->green_mask) >> gs),
                        std::uint8_t((p & xi->blue_mask) >> bs)});
        }
    }
    if (xi != shared)
        XDestroyImage(xi);
}

// Captures the whole screen for each look into one image, so `check` must copy what it wants to
// keep for the next look.
bool Screen::WaitForScreen(const std::function<bool(const Image&)>& check, milliseconds deadline) {
    ::Screen* s = DefaultScreenOfDisplay(dpy_);
    Image shot;
    return WaitPaced(
        [&] {
            CaptureInto(shot, 0, 0, WidthOfScreen(s), HeightOfScreen(s));
            return check(shot);
        },
        deadline, kScreenPoll, kScreenPollLongest);
}

bool Screen::WaitForMenuFace(const WindowInfo& menu, milliseconds deadline) {
    Image part;
    return WaitPaced(
        [&] {
            CaptureInto(part, menu.x, menu.y, menu.width, menu.height);
            // Painted means that more than 60 percent of the window is nearly white, each channel
            // 246 or more.
            return part.ShareOf(Rgb{255, 255, 255}, 9) > 0.6;
        },
        deadline, kScreenPoll, kScreenPollLongest);
}

// `under` must be a full-screen picture from before the window appeared. The window counts as
// painted once over a tenth of its area differs from that picture: 2001 pixels for a window of 200
// x 100.
bool Screen::WaitForPainted(const WindowInfo& window, const Image& under, milliseconds deadline) {
    const int x = std::max(0, window.x), y = std::max(0, window.y);
    const int w = std::min(window.width, under.width() - x);
    const int h = std::min(window.height, under.height() - y);
    if (w <= 0 || h <= 0)
        return false;
    const Image below = under.Crop(x, y, w, h);
    Image part;
    return WaitPaced(
        [&] {
            CaptureInto(part, x, y, w, h);
            return part.CountDifferent(below) > long(w) * h / 10;
        },
        deadline, kScreenPoll, kScreenPollLongest);
}

bool Screen::CapsLockOn() {
    unsigned state = 0;
    XkbGetIndicatorState(dpy_, XkbUseCoreKbd, &state);
    // The lowest bit is the first indicator, which the usual keyboard maps give to Caps Lock.
    return (state & 1u) != 0;
}

int Screen::ScreenSaverTimeout() {
    // The timeout is in seconds, and 0 means that the screen saver is off.
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(dpy_, &timeout, &interval, &blanking, &exposures);
    return timeout;
}

// ---- Program ----

Program::~Program() {
    // Kills the program and collects it, so that a journey that ends early leaves no process
    // behind.
    if (Running()) {
        Signal(SIGKILL);
        WaitExit(std::chrono::seconds(10));
    }
}

// Forks and runs the binary with exactly the given arguments and environment. True means that the
// fork worked, not that the program runs: a failure in the child shows as exit status 126 for the
// working folder and 127 for the binary. The binary is not looked up in PATH.
bool Program::Start(const std::string& binary, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment, const std::string& workingDir,
                    const std::string& logPath) {
    status_.reset();
    pid_ = ::fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        // Appending lets several starts of one journey share the log. Both output streams go
        // there, and input reads as empty.
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            ::dup2(devnull, 0);
        // _exit ends the child without running the test process's exit handlers or flushing its
        // copied buffers a second time.
        if (::chdir(workingDir.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        // Both arrays must end in a null pointer, as execve finds their length by it.
        envp.push_back(nullptr);
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return true;
}

// Asks without waiting and, when the program has ended, collects its status. The system gives that
// status once, so it is kept in `status_`, and later calls answer from there.
bool Program::Running() {
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // An end by a signal is told as a shell tells it, 128 plus the signal's number: SIGKILL
        // gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

void Program::Signal(int signal) {
    // Once the program has been collected its process number may belong to another process, so
    // nothing is sent then.
    if (Running())
        ::kill(pid_, signal);
}

// Nullopt when the program still runs at the deadline.
std::optional<int> Program::WaitExit(milliseconds deadline) {
    WaitUntil([&] { return !Running(); }, deadline);
    return status_;
}

// ---- Journey ----

void Journey::SetUp() {
    // Home, settings, work folder and log all lie below this folder, so a journey starts without
    // leftovers and goes away whole.
    dir_ = std::make_unique<testsupport::TempDir>();
    home_ = dir_->path() + "/home";
    config_ = home_ + "/.config";
    runtime_ = dir_->path() + "/runtime";
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::create_directories(WorkFolder());
    ::chmod(runtime_.c_str(), 0700);
    log_ = dir_->path() + "/program.log";
    server_ = std::make_unique<testsupport::XServer>();
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    screen_ = std::make_unique<Screen>(server_->name());
    ASSERT_TRUE(screen_->ok()) << "no XTest on " << server_->name();
    program_ = std::make_unique<Program>();
}

void Journey::TearDown() {
    // Taken while the program still runs, since its windows vanish with it.
    if (HasFailure() && screen_ && screen_->ok())
        Shot("at_failure");
    if (program_ && program_->Running()) {
        program_->Signal(SIGKILL);
        program_->WaitExit(std::chrono::seconds(10));
    }
    if (HasFailure()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder =
            LogFolderFor(std::string(info->test_suite_name()) + "." + info->name());
        // Errors of the file system are collected here and not thrown, so trouble with keeping the
        // evidence does not stop the clean-up below.
        std::error_code ec;
        // Pictures of an earlier failure of the same journey go first, or the two runs would be
        // mixed.
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder, ec);
        int n = 0;
        for (const auto& [label, img] : shots_) {
            const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
            ++n;
            img.SavePng(folder + "/" + number + "_" + label + ".png");
        }
        std::filesystem::copy_file(log_, folder + "/program.log",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        std::cerr << "journey kept its screenshots in " << folder << "\nprogram output:\n"
                  << ReadFile(log_) << "\n";
    }
    // The order matters: the clients go before the server they are connected to, and the folder
    // with the home and the log goes last.
    program_.reset();
    a11y_.reset();
    screen_.reset();
    server_.reset();
    dir_.reset();
}

// Starts the program in the work folder with a fixed environment; of the test process's own
// variables just the three sanitizer ones are passed on. It returns once the process is forked, so
// the caller has to wait for a window. Settings must be written before this call.
bool Journey::Launch(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment) {
    std::vector<std::string> env = {
        "DISPLAY=" + server_->name(),
        "HOME=" + home_,
        "XDG_CONFIG_HOME=" + config_,
        "XDG_RUNTIME_DIR=" + runtime_,
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
        "QT_QPA_PLATFORM=xcb",
        // Mesa's software renderer: the same picture on every machine.
        "LIBGL_ALWAYS_SOFTWARE=1",
    };
    env.insert(env.end(), environment.begin(), environment.end());
    // The sanitizers' options of the suite reach the program, unless the journey set its own.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const std::string prefix = std::string(keep) + "=";
        const bool set = std::any_of(environment.begin(), environment.end(),
                                     [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
        // A value the journey gave itself wins; the inherited one would otherwise stand beside it
        // as a second entry of the same name.
        if (const char* v = std::getenv(keep); v && !set)
            env.push_back(prefix + v);
    }
    ++launches_;
    testsupport::AppendFileBytes(log_,
                                 "---- start " + std::to_string(launches_) + ": " + binary + "\n");
    const bool started = program_->Start(binary, args, env, WorkFolder(), log_);
    EXPECT_TRUE(started) << "could not start " << binary;
    return started;
}

void Journey::Crash() {
    // SIGKILL cannot be caught, so the program gets no chance to save or tidy up. Its home and
    // work folder stay, and a following Launch meets what the crash left.
    program_->Signal(SIGKILL);
    EXPECT_TRUE(program_->WaitExit(std::chrono::seconds(10)).has_value());
}

std::optional<int> Journey::WaitExit(milliseconds deadline) {
    return program_->WaitExit(deadline);
}

std::string Journey::ProfilePath(const std::string& program) const {
    return config_ + "/Kestra/" + program + ".ini";
}

// Sets one entry of the program's ini file and creates file and folder when needed. The file is
// read and rewritten whole, so it must not be called while the program may write its own settings.
void Journey::WriteProfile(const std::string& program, const std::string& section,
                           const std::string& key, const std::string& value) {
    const std::string path = ProfilePath(program);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Keeps what is there; the entry replaces one of the same key in the section.
    std::vector<std::string> lines;
    if (std::filesystem::exists(path))
        lines = testsupport::ReadFileLines(path);
    const std::string head = "[" + section + "]";
    // The header must match the whole line. A missing section is added at the end of the file.
    auto sec = std::find(lines.begin(), lines.end(), head);
    if (sec == lines.end()) {
        lines.push_back(head);
        lines.push_back(key + "=" + value);
    } else {
        auto it = sec + 1;
        bool replaced = false;
        // The search ends at the next line that opens a section, so a key of the same name further
        // down is left alone.
        for (; it != lines.end() && !(it->size() && it->front() == '['); ++it)
            if (it->rfind(key + "=", 0) == 0) {
                *it = key + "=" + value;
                replaced = true;
                break;
            }
        // A new key goes directly below its section's header, which keeps it inside the section
        // whatever follows.
        if (!replaced)
            lines.insert(sec + 1, key + "=" + value);
    }
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    testsupport::WriteFileBytes(path, text);
}

// Writes the settings, copies the sample project, starts the program with it and opens its model.
// Nullopt means that the journey has already been marked as failed. `model` receives the model's
// folder before the start, so it is filled in even when the opening fails.
std::optional<WindowInfo> Journey::OpenDemonstrationModel(
    const std::string& program, std::string* model, const std::vector<std::string>& environment) {
    using namespace std::chrono_literals;
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const DemonstrationProject made = MakeDemonstrationProject(WorkFolder());
    if (model)
        *model = made.model;
    if (!Launch(program, {"/nosplash", made.project}, environment))
        return std::nullopt;
    const std::optional<WindowInfo> main = screen_->WaitForWindow(kSceneWeaverTitle, 30s);
    if (!main) {
        ADD_FAILURE() << "the main window did not appear";
        return std::nullopt;
    }
    // The point is an offset from the main window's corner to the model's row in the pane, so a
    // changed layout of the panes must be followed here.
    screen_->DoubleClick(main->x + 98, main->y + 182);
    // The model counts as open when the TIN's green covers more than half a percent of the screen,
    // about 6554 pixels of 1280 x 1024.
    if (!screen_->WaitForScreen(
            [](const Image& shot) { return shot.ShareOf(kDemonstrationTinGreen, 12) > 0.005; },
            30s)) {
        ADD_FAILURE() << "the model did not open";
        return std::nullopt;
    }
    return main;
}

// Opens the demonstration model and switches to the other screen with F5. The switch is judged by
// the top 120 pixel rows, where the menu and tool bars change; the strip is read from the screen's
// corner, so the main window must stand there.
std::optional<WindowInfo> Journey::OpenRemoteScreen(const std::string& program,
                                                    const std::vector<std::string>& environment,
                                                    std::string* model) {
    using namespace std::chrono_literals;
    const std::optional<WindowInfo> main = OpenDemonstrationModel(program, model, environment);
    if (!main)
        return std::nullopt;
    const Image before = screen_->Capture(0, 0, main->width, 120);
    screen_->Focus(*main);
    screen_->MoveTo(main->width / 2, main->height / 2);
    screen_->Key("F5");
    if (!screen_->WaitForScreen(
            [&](const Image& shot) {
                return shot.Crop(0, 0, main->width, 120).CountDifferent(before) > 200;
            },
            10s)) {
        ADD_FAILURE() << "F5 did not change the screen";
        return std::nullopt;
    }
    Shot("remote screen");
    return main;
}

std::optional<WindowInfo> Journey::OpenDeviceConnection(const WindowInfo& main) {
    using namespace std::chrono_literals;
    screen_->Focus(main);
    if (auto connect = screen_->DialogFromMenu("t", "c", "Device Connection", 30s))
        return connect;
    ADD_FAILURE() << "Device Connection did not appear";
    return std::nullopt;
}

// Opens the menu at the point `title` and walks it with the keys. Each number in `path` counts the
// entries to step over at its level. True says that the keys were sent, not that the command did
// its work, which the caller must check.
bool Journey::ChooseMenuPath(const WindowInfo& main, std::pair<int, int> title,
                             const std::vector<int>& path, const std::string& label) {
    using namespace std::chrono_literals;
    screen_->Focus(main);
    // The menu is a window that was not there before (others may close meanwhile).
    std::vector<unsigned long> before;
    for (const WindowInfo& w : screen_->Windows())
        before.push_back(w.id);
    std::optional<WindowInfo> menu;
    // Compares window ids and not their number, so another window that closes in the meantime does
    // not hide the menu. It leaves the window it found in `menu`.
    auto opened = [&] {
        for (const WindowInfo& w : screen_->Windows())
            if (std::find(before.begin(), before.end(), w.id) == before.end()) {
                menu = w;
                return true;
            }
        return false;
    };
    // Keys sent before the menu has its face reach the window below it: the path would be
    // walked there, and the menu left open.
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        screen_->Click(title.first, title.second);
        open = WaitUntil(opened, 5s) && screen_->WaitForMenuFace(*menu, 5s);
        // A menu that came up without its face is closed and waited for until it is gone; a
        // further click on its title would otherwise meet the old one.
        if (!open && menu) {
            screen_->Key("Escape");
            WaitUntil([&] { return !opened(); }, 3s);
            menu.reset();
        }
    }
    if (!open) {
        ADD_FAILURE() << "the menu at " << title.first << "," << title.second << " did not open";
        return false;
    }
    for (std::size_t level = 0; level < path.size(); ++level) {
        if (level > 0)
            screen_->Key("Right");
        // A menu opened by a click has no entry marked, so the first Down just reaches the first
        // entry; a submenu entered with Right has its first entry marked already. The path {2, 1}
        // sends Down three times, Right, then Down once: the third entry's submenu, second item.
        for (int i = 0; i < path[level] + (level == 0 ? 1 : 0); ++i)
            screen_->Key("Down");
    }
    // The picture comes before Return, which closes the menu.
    Shot(label);
    screen_->Key("Return");
    return true;
}

// Goes the whole way from the start of the program to the scanner's sheet. Returns the main
// window; the sheet goes to `sheet` if the caller wants it.
std::optional<WindowInfo> Journey::ConnectLaserScanner(const std::string& program, int port,
                                                       std::string* model,
                                                       std::optional<WindowInfo>* sheet,
                                                       std::vector<std::string> environment) {
    using namespace std::chrono_literals;
    // Written before the launch below. The later WriteProfile calls of OpenDemonstrationModel keep
    // these entries, since they change just their own keys.
    WriteProfile(kSceneWeaverProfile, "DEVICE", "DeviceID", "1");
    WriteProfile(kSceneWeaverProfile, "DEVICE", "IPAddress", "127.0.0.1");
    environment.push_back("SW_TEST_SCANNER=" + std::to_string(port));
    const std::optional<WindowInfo> main = OpenRemoteScreen(program, environment, model);
    if (!main)
        return std::nullopt;
    const std::optional<WindowInfo> connect = OpenDeviceConnection(*main);
    if (!connect)
        return std::nullopt;
    // The click below is worked out from the dialog's size, so the dialog has to have settled
    // first. A unit of 89 in a dialog 460 pixels wide lies 89 x 460 / 230 = 178 pixels from its
    // left edge.
    screen_->WaitForStill(connect->x, connect->y, connect->width, connect->height, 5s);
    Shot("device connection");
    // Connect, in the units of the dialog's 230 x 130 template.
    screen_->Click(connect->x + 89 * connect->width / 230,
                   connect->y + 113 * connect->height / 130);
    const std::optional<WindowInfo> shown = screen_->WaitForWindow("VSR Control", 30s);
    if (!shown) {
        ADD_FAILURE() << "the scanner's sheet did not appear";
        return std::nullopt;
    }
    screen_->WaitForStill(shown->x, shown->y, shown->width, shown->height, 5s);
    Shot("scanner sheet");
    if (sheet)
        *sheet = shown;
    return main;
}

// Answers one message box with a key and waits until it has gone. False means that no box came or
// that it stayed.
bool Journey::AnswerMessageBox(const std::string& label, milliseconds deadline,
                               const std::string& key) {
    using namespace std::chrono_literals;
    const std::optional<WindowInfo> box = screen_->WaitForTitle(kSceneWeaverBoxTitle, deadline);
    if (!box)
        return false;
    screen_->WaitForStill(box->x, box->y, box->width, box->height, 5s);
    Shot(label);
    if (!screen_->WaitForFocus(*box, 3s))
        screen_->Focus(*box);
    screen_->Key(key);
    return WaitUntil(
        [&] {
            // Looks for the box by its id, not its title: a second box with the same title may
            // follow at once and would look like the first one still standing.
            for (const WindowInfo& w : screen_->Windows())
                if (w.id == box->id)
                    return false;
            return true;
        },
        10s);
}

// Keeps the picture in memory under its label; TearDown writes the kept ones out if the journey
// fails. The label becomes part of a file name, so it must hold no slash.
Image Journey::Shot(const std::string& label) {
    Image img = screen_->Capture();
    shots_.emplace_back(label, img);
    // For a person to look at: SW_JOURNEY_SHOTS names a folder that receives every shot of
    // every journey, in a folder of the journey's name.
    if (const char* keep = std::getenv("SW_JOURNEY_SHOTS"); keep && *keep) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder =
            std::string(keep) + "/" + test->test_suite_name() + "." + test->name();
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        char number[8];
        // The shot was added above, so the first one gets number 00.
        std::snprintf(number, sizeof number, "%02zu_", shots_.size() - 1);
        img.SavePng(folder + "/" + number + label + ".png");
    }
    return img;
}

// Waits until an area has stayed the same over five comparisons in a row, which takes at least
// about half a second with the pauses of a screen wait. Fewer than 20 changed pixels count as the
// same. The last look is returned even when the deadline passed first, so the result does not say
// whether the area came to rest.
Image Screen::WaitForStill(int x, int y, int w, int h, milliseconds deadline) {
    Image last, now;
    int alike = 0;
    WaitForScreen(
        [&](const Image& shot) {
            now = shot.Crop(x, y, w, h);
            alike = !last.empty() && now.CountDifferent(last, 8) < 20 ? alike + 1 : 0;
            last = now;
            return alike >= 5;
        },
        deadline);
    return now;
}

// Chooses an entry, counted from 1, from a drop-down list at x, y. Home marks the first entry from
// wherever the list stood, and entry 3 then takes two steps down. Once a list has opened there is
// no second attempt, and the result says whether it closed again.
bool ChooseFromToolbarCombo(Screen& screen, int x, int y, int entry) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const size_t windows = screen.Windows().size();
        screen.Click(x, y);
        if (!WaitUntil([&] { return screen.Windows().size() > windows; }, 5s)) {
            screen.Key("Escape");
            continue;
        }
        screen.Key("Home");
        for (int i = 1; i < entry; ++i)
            screen.Key("Down");
        screen.Key("Return");
        return WaitUntil([&] { return screen.Windows().size() <= windows; }, 5s);
    }
    return false;
}

// Reads an uncompressed 24-bit BMP and gives nullopt for any other kind, for a file cut short and
// for one that is missing.
std::optional<Image> ReadBmp(const std::string& path) {
    const std::string bytes = journeys::ReadFile(path);
    const std::vector<unsigned char> b(bytes.begin(), bytes.end());
    auto u32 = [&](size_t at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
               std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
    };
    // The length is checked first because `u32` reads its bytes without a check of its own; the
    // other tests need the 54 bytes of the headers.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24 || u32(30) != 0)
        return std::nullopt;
    const int width = int(u32(18)), height = int(u32(22));
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes up 16.
    const size_t offset = u32(10), stride = (size_t(width) * 3 + 3) / 4 * 4;
    // A negative height, which BMP uses for pictures stored from the top down, is refused. The
    // upper limits keep a damaged header from asking for a huge image.
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000 ||
        offset + stride * size_t(height) > b.size())
        return std::nullopt;
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        // The file holds the lowest row first, and each pixel as blue, green, red.
        const unsigned char* row = &b[offset + stride * size_t(height - 1 - y)];
        for (int x = 0; x < width; ++x)
            image.set(x, y, Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return image;
}

// The share of pixels whose red is more than 20 above their blue, which is how the scan's points
// are told from the rest of the picture. The divisor is at least 1, so an empty image gives 0.
double DemonstrationScanShare(const Image& image) {
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.at(x, y).r > image.at(x, y).b + 20 ? 1 : 0;
    return double(n) / std::max(1, image.width() * image.height());
}

// Finds the points to click on for each title of the menu bar, from the dark columns in the
// window's top 18 pixel rows. Dark columns 10 to 30 and 45 to 70 give titles at 20 and 57 from the
// window's left edge. ChooseMenuPath takes such a point.
std::vector<std::pair<int, int>> MenuTitles(Screen& screen, const WindowInfo& window) {
    const Image bar = screen.Capture(window.x, window.y, window.width, 18);
    std::vector<std::pair<int, int>> titles;
    int start = -1, last = -100;
    for (int x = 0; x < bar.width(); ++x) {
        bool dark = false;
        for (int y = 0; y < bar.height() && !dark; ++y) {
            const Rgb p = bar.at(x, y);
            dark = p.r + p.g + p.b < 300;
        }
        if (!dark)
            continue;
        // Gaps of up to eight columns, as between letters, stay inside a title. The start value of
        // -100 lets the first dark column open one even at the window's edge.
        if (x - last > 8) {
            if (start >= 0)
                titles.emplace_back(window.x + (start + last) / 2, window.y + 9);
            start = x;
        }
        last = x;
    }
    if (start >= 0)
        titles.emplace_back(window.x + (start + last) / 2, window.y + 9);
    return titles;
}

// Finds the white tree panes on the left by walking down column 20 and keeping white runs of more
// than 60 pixels. Text or an icon in that column would split a tree in two. The result is ordered
// from top to bottom.
std::vector<Band> LeftTrees(const Image& shot) {
    const Rgb white{255, 255, 255};
    const int x = 20;
    std::vector<Band> trees;
    int top = -1;
    for (int y = 100; y < shot.height() - 30; ++y) {
        const bool isWhite = shot.at(x, y) == white;
        if (isWhite && top < 0)
            top = y;
        // The last row looked at closes a run too, or a tree that reaches down to it would be
        // lost.
        if ((!isWhite || y == shot.height() - 31) && top >= 0) {
            if (y - top > 60) {
                // The width is measured three rows above the run's end; dark text in that row
                // would cut it short.
                int right = x;
                while (right + 1 < shot.width() && shot.at(right + 1, y - 3) == white)
                    ++right;
                trees.push_back(Band{top, y, 1, right});
            }
            top = -1;
        }
    }
    return trees;
}

// The lines of dark text in one of the trees, counted from the top, in screen coordinates. Empty
// when there is no such tree yet, so it can be polled.
std::vector<Band> LeftTreeRows(Screen& screen, size_t index) {
    const Image shot = screen.Capture();
    const std::vector<Band> trees = LeftTrees(shot);
    if (trees.size() <= index)
        return {};
    const Band tree = trees[index];
    std::vector<Band> rows =
        FindBands(shot.Crop(tree.left, tree.top, tree.right - tree.left, tree.bottom - tree.top),
                  [](Rgb p) { return p.r + p.g + p.b < 300; });
    for (Band& b : rows) {
        // FindBands worked on the cut-out tree; the offsets bring its results back to the screen,
        // where the clicks go.
        b.top += tree.top;
        b.bottom += tree.top;
        b.left += tree.left;
        b.right += tree.left;
    }
    return rows;
}

// Counts the dark pixels in a strip 16 wide round x, over the height of the row. The box's frame
// counts as well as its mark, so callers compare two counts or use a threshold, not zero.
int CheckMarkDarkness(const Image& shot, const Band& row, int x) {
    const Image box = shot.Crop(x - 8, row.top, 16, row.bottom - row.top);
    int dark = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int i = 0; i < box.width(); ++i)
            dark += box.at(i, y).r + box.at(i, y).g + box.at(i, y).b < 300 ? 1 : 0;
    return dark;
}

// Clears the box of a row, counted from 0, in the lowest of the left trees. False when the row did
// not come, when it shows no mark to begin with or when the mark stayed after three clicks.
bool ClearObjectsPaneBox(Screen& screen, size_t row) {
    using namespace std::chrono_literals;
    std::vector<Band> rows;
    auto listed = [&] {
        const size_t trees = LeftTrees(screen.Capture()).size();
        // Asks for one row more than the wanted one: row 4 needs six rows in the list.
        return trees > 0 && (rows = LeftTreeRows(screen, trees - 1)).size() > row + 1;
    };
    if (!WaitUntil(listed, 10s))
        return false;
    const int boxX = rows[row].left + 5;  // the check mark: a checked row's first dark
    const int mark = CheckMarkDarkness(screen.Capture(), rows[row], boxX);
    if (mark <= 5)
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A click flips the box, so the next one is sent just when the mark has not gone within
        // the wait; the rows are read again before it, in case the list has moved.
        screen.Click(boxX, rows[row].MiddleY());
        if (screen.WaitForScreen(
                [&](const Image& s) { return CheckMarkDarkness(s, rows[row], boxX) < mark / 4; },
                20s))
            return true;
        WaitUntil(listed, 10s);
    }
    return false;
}

// Gives an empty text for a file that cannot be opened, the same as for an empty one; callers that
// wait for a file look for its content.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists what lies below a folder, its subfolders included. A running program may remove things
// during the walk; an error then starts the walk over, up to five times, after which the list
// holds what the last walk reached.
std::vector<std::string> FilesUnder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    for (int attempt = 0; attempt < 5; ++attempt) {
        paths.clear();
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            paths.push_back(it->path().string());
        if (!error)
            break;
    }
    return paths;
}

// Copies the sample model into the work folder, so that a journey changes the copy, and writes a
// project file that names it. The copy does not overwrite, so it throws when the files are there
// already. The model's folder is returned with a trailing slash, ready for a file name.
DemonstrationProject MakeDemonstrationProject(const std::string& work) {
    namespace fs = std::filesystem;
    const std::string folder = work + "/Site";
    fs::create_directories(folder);
    fs::copy(testsupport::SourceDir() + "/samples/Monument", folder + "/Monument",
             fs::copy_options::recursive);
    const std::string project = folder + "/Site.swj";
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Project Name=\"Site\" File=\"" +
        project + "\" ItemState=\"32\" Child=\"0\">\n";
    testsupport::WriteFileBytes(project,
                                head +
                                    "  <Model Name=\"Monument\" File=\"Monument/Monument.swm\" "
                                    "ItemState=\"32\" Child=\"0\"/>\n"
                                    "</Project>\n");
    return {project, folder + "/Monument/"};
}

// Like MakeDemonstrationProject, but with the project file directly in the work folder beside the
// model and without its own path in the XML.
std::string MakeMonumentProject(const std::string& work) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument",
             fs::path(work) / "Monument", fs::copy_options::recursive);
    const std::string project = work + "/Monument.swj";
    testsupport::WriteFileBytes(project,
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Project Name=\"Monument\">\n"
                                "  <Model Name=\"Monument\" File=\"Monument/Monument.swm\" "
                                "ItemState=\"32\" Child=\"0\"/>\n"
                                "</Project>\n");
    return project;
}

// Judges the windows' places against an arrangement; any word but "cascade" and "rows" is taken as
// columns. `why` must point to a string and is set when the answer is false. Whether the windows
// fill the main window is not judged here.
bool ArrangedAs(const std::vector<AccessibleArea>& frames, const std::string& how,
                std::string* why) {
    std::vector<AccessibleArea> f = frames;
    if (f.size() < 2) {
        *why = "fewer than two windows were read";
        return false;
    }
    constexpr int kSlack = 2;  // a pixel of rounding at each edge
    if (how == "cascade") {
        // Each window down and right of the one before it by one step, all of one size.
        std::sort(f.begin(), f.end(),
                  [](const AccessibleArea& a, const AccessibleArea& b) { return a.y < b.y; });
        // After the sort by height on the screen each window is held against its neighbour for the
        // step and against the first for the size, which must match to the pixel.
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i].x <= f[i - 1].x || f[i].y <= f[i - 1].y || f[i].width != f[0].width ||
                f[i].height != f[0].height) {
                *why = "not stepped down and right at one size";
                return false;
            }
        return true;
    }
    const bool rows = how == "rows";
    std::sort(f.begin(), f.end(), [&](const AccessibleArea& a, const AccessibleArea& b) {
        return rows ? a.y < b.y : a.x < b.x;
    });
    for (size_t i = 0; i < f.size(); ++i) {
        const AccessibleArea& a = f[i];
        if (rows ? (a.x != f[0].x || a.width != f[0].width)
                 : (a.y != f[0].y || a.height != f[0].height)) {
            *why = rows ? "not across one width" : "not over one height";
            return false;
        }
        if (i == 0)
            continue;
        const AccessibleArea& b = f[i - 1];
        // The next one begins where the one before it ends.
        const int gap = rows ? a.y - (b.y + b.height) : a.x - (b.x + b.width);
        // With the first window at y = 0 and 300 high, the next may begin from 298 to 302. A
        // larger gap or overlap fails.
        if (gap < -kSlack || gap > kSlack) {
            *why = rows ? "not one below another" : "not side by side";
            return false;
        }
    }
    return true;
}

// Puts the windows' texts, places and sizes into one line for a failure message, each in the form
// "text" at 10,20 300x200.
std::string AreaPlaces(const std::vector<AccessibleArea>& frames) {
    std::string out;
    for (const AccessibleArea& a : frames)
        out += " \"" + a.text + "\" at " + std::to_string(a.x) + "," + std::to_string(a.y) + " " +
               std::to_string(a.width) + "x" + std::to_string(a.height) + ";";
    return out;
}

}  // namespace journeys
