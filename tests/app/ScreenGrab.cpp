/*
 * Reads an X root window or a PNG into packed RGB and answers questions about rectangles of it.
 * OfRoot first tries SharedScreen and falls back to XGetImage; both images go through PackedRgb,
 * which copies the pixels out before the X resources are released. X errors arrive through
 * g_xError, which is shared by the whole process, so it is cleared before a request and trusted
 * only after XSync. Clip bounds the pixel walks: Count runs on ForEach, and ForEach runs on Clip.
 */
#include "tests/app/ScreenGrab.h"

#include "core/capture/PngImage.h"
#include "core/settings/AtomicFile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stb_image.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vsl::test {
namespace {

// The X library's default error handler ends the process; a failed read must only fail the grab.
int g_xError = 0;
int RecordXError(Display*, XErrorEvent* event)
{
    // Only the code is kept, and a later error overwrites an earlier one.
    g_xError = event->error_code;
    return 0;
}

// The 8-bit value of the channel a mask selects in a pixel value (masks of up to 8 bits are widened).
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    // The loop below looks for the lowest set bit and would never find one in an empty mask.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    const unsigned long top = (1ul << bits) - 1;
    // Scales to 0..255 with rounding. For mask 0xf800, shift is 11, bits is 5 and top is 31, so a
    // value of 16 gives (4080 + 15) / 31 = 132, and 31 gives exactly 255.
    return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

// The picture of an image the server sent: 32-bit pixels with 8-bit channels (what a 24-bit screen
// sends) read directly, anything else pixel by pixel.
std::vector<uint8_t> PackedRgb(XImage* image)
{
    const int width = image->width;
    const int height = image->height;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff;
    const bool lsb = image->byte_order == LSBFirst;
    uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytes_per_line, since the server may pad them beyond width pixels.
        const auto* row =
            reinterpret_cast<const uint8_t*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
        for (int x = 0; x < width; ++x, out += 3) {
            if (direct) {
                const uint8_t* p = row + static_cast<size_t>(x) * 4;
                // Pixel 0x123456 lies in memory as 56 34 12 00 when the least significant byte
                // comes first, and as 00 12 34 56 otherwise, so red is p[2] or p[1].
                out[0] = lsb ? p[2] : p[1];
                out[1] = lsb ? p[1] : p[2];
                out[2] = lsb ? p[0] : p[3];
            } else {
                const unsigned long pixel = XGetPixel(image, x, y);
                out[0] = Channel(pixel, image->red_mask);
                out[1] = Channel(pixel, image->green_mask);
                out[2] = Channel(pixel, image->blue_mask);
            }
        }
    }
    return rgb;
}

// The screen as the server writes it into a shared memory segment, without sending it over the socket;
// nullptr when the server cannot (a remote one, or no shared memory), and the caller asks the usual way.
class SharedScreen {
public:
    // Each early return leaves m_attached false, which makes Read return nullptr, and the
    // destructor releases whatever had been set up by then.
    SharedScreen(Display* server, const XWindowAttributes& root) : m_server(server)
    {
        if (XShmQueryExtension(server) == False) return;
        m_image = XShmCreateImage(server, root.visual, static_cast<unsigned>(root.depth), ZPixmap, nullptr, &m_segment,
                                  static_cast<unsigned>(root.width), static_cast<unsigned>(root.height));
        if (m_image == nullptr) return;
        m_segment.shmid =
            shmget(IPC_PRIVATE, static_cast<size_t>(m_image->bytes_per_line) * m_image->height, IPC_CREAT | 0600);
        if (m_segment.shmid < 0) return;
        // This process attaches before the segment is marked for removal; a segment marked with
        // nobody attached would be gone at once.
        void* address = shmat(m_segment.shmid, nullptr, 0);
        // Marked for removal at once: it goes when both sides have let go, whatever happens to this process.
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) return;
        m_segment.shmaddr = m_image->data = static_cast<char*>(address);
        m_segment.readOnly = False;
        g_xError = 0;
        m_attached = XShmAttach(server, &m_segment) != False;
        // XShmAttach only queues the request. A refusal comes back later as an error event, and
        // the sync makes sure it has arrived before g_xError is checked.
        XSync(server, False);
        m_attached = m_attached && g_xError == 0;
    }
    SharedScreen(const SharedScreen&) = delete;
    SharedScreen& operator=(const SharedScreen&) = delete;
    ~SharedScreen()
    {
        // The server lets go first, and the sync waits until it has, before the memory is unmapped
        // here.
        if (m_attached) {
            XShmDetach(m_server, &m_segment);
            XSync(m_server, False);
        }
        if (m_segment.shmaddr != nullptr) shmdt(m_segment.shmaddr);
        if (m_image != nullptr) {
            // The segment is already unmapped, so the image must not keep a pointer into it when
            // it is destroyed.
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
    }

    // The root window's picture, or nullptr.
    XImage* Read(Window root)
    {
        if (!m_attached) return nullptr;
        g_xError = 0;
        const bool read = XShmGetImage(m_server, root, m_image, 0, 0, AllPlanes) != False;
        XSync(m_server, False);
        // The image still belongs to this object and its pixels live in the segment, so the caller
        // must copy them before the object ends.
        return read && g_xError == 0 ? m_image : nullptr;
    }

private:
    Display* m_server;
    XShmSegmentInfo m_segment{};
    XImage* m_image = nullptr;
    bool m_attached = false;
};

// A signed number at text[at] ("12", "-3", "+-3" reads as -3 with the + already taken); false when none.
bool ReadNumber(const std::string& text, size_t& at, int& value)
{
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    const size_t start = at;
    long number = 0;
    // At most seven digits are taken, so the value fits an int. An eighth stays unread and fails
    // the caller's next check: "12345678x1+0+0" stops at the 8, where 'x' is expected.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 7)
        number = number * 10 + (text[at++] - '0');
    if (at == start) return false;
    value = static_cast<int>(negative ? -number : number);
    return true;
}

// An offset: '+' or '-' then a number.
bool ReadOffset(const std::string& text, size_t& at, int& value)
{
    if (at >= text.size()) return false;
    if (text[at] == '+') {
        ++at;
        return ReadNumber(text, at, value);
    }
    // The '-' is left in place for ReadNumber, which takes it as the sign.
    return text[at] == '-' && ReadNumber(text, at, value);
}

}  // namespace

ScreenGrab::ScreenGrab(int width, int height, std::vector<uint8_t> rgb)
    : m_width(width), m_height(height), m_rgb(std::move(rgb))
{
    // At and ForEach index m_rgb from the width and height alone, so the three must agree; a
    // mismatch becomes a 0 x 0 picture.
    if (m_rgb.size() != static_cast<size_t>(m_width) * m_height * 3) {
        m_width = 0;
        m_height = 0;
        m_rgb.clear();
    }
}

std::optional<ScreenGrab> ScreenGrab::OfRoot(const char* display, std::string& error)
{
    Display* server = XOpenDisplay(display);
    if (server == nullptr) {
        const char* name = display != nullptr ? display : std::getenv("DISPLAY");
        error = std::string("cannot reach the X server ") + (name != nullptr ? name : "(no DISPLAY)");
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(server);
    // The handler is process-wide, so the previous one is kept and put back before returning.
    XErrorHandler previous = XSetErrorHandler(RecordXError);
    std::optional<ScreenGrab> grab;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(server, root, &attributes) != 0) {
        // Scoped to this block so that its destructor, which still talks to the server, runs while
        // the connection is open and RecordXError is installed.
        SharedScreen shared(server, attributes);
        if (XImage* image = shared.Read(root)) grab.emplace(image->width, image->height, PackedRgb(image));
    }
    // The width stays 0 when the attributes could not be read, and then there is no size to ask
    // for.
    if (!grab && attributes.width > 0) {
        // Drops any error left by the shared memory attempt, which would otherwise spoil this
        // read.
        g_xError = 0;
        XImage* image = XGetImage(server, root, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        XSync(server, False);
        if (image != nullptr && g_xError == 0) grab.emplace(image->width, image->height, PackedRgb(image));
        if (image != nullptr) XDestroyImage(image);
    }
    if (!grab) error = "the X server did not send the screen (error " + std::to_string(g_xError) + ")";
    XSetErrorHandler(previous);
    XCloseDisplay(server);
    return grab;
}

std::optional<ScreenGrab> ScreenGrab::FromPng(const std::filesystem::path& png, std::string& error)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 3 asks for RGB whatever the file holds, so grey or alpha pictures are converted;
    // channels receives the file's own count.
    unsigned char* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr) {
        error = "cannot read the picture " + png.string();
        return std::nullopt;
    }
    std::vector<uint8_t> rgb(pixels, pixels + static_cast<size_t>(width) * height * 3);
    stbi_image_free(pixels);
    return ScreenGrab(width, height, std::move(rgb));
}

bool ScreenGrab::SavePng(const std::filesystem::path& png, std::string& error) const
{
    std::vector<uint8_t> bytes;
    if (!vsl::core::EncodePng(m_rgb.data(), m_width, m_height, bytes)) {
        error = "cannot encode the picture for " + png.string();
        return false;
    }
    return vsl::core::WriteFileAtomically(
        png, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644, error);
}

std::optional<ScreenArea> ScreenGrab::ParseArea(const std::string& geometry)
{
    ScreenArea area;
    size_t at = 0;
    // The order matters: each step moves at forward, and the size is tested before geometry[at++].
    // "10x20+3+4" gives 10, 'x', 20, 3 and 4 and ends at 9, the text's length; anything left over
    // is refused.
    if (!ReadNumber(geometry, at, area.width) || area.width < 0 || at >= geometry.size() || geometry[at++] != 'x' ||
        !ReadNumber(geometry, at, area.height) || area.height < 0 || !ReadOffset(geometry, at, area.x) ||
        !ReadOffset(geometry, at, area.y) || at != geometry.size()) {
        return std::nullopt;
    }
    return area;
}

void ScreenGrab::At(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    r = g = b = 0;
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    const uint8_t* p = m_rgb.data() + (static_cast<size_t>(y) * m_width + x) * 3;
    r = p[0];
    g = p[1];
    b = p[2];
}

ScreenArea ScreenGrab::Clip(const ScreenArea& area) const
{
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    // In a 4 x 3 picture, {-5, -5, 7, 7} has right and bottom edges at 2 and becomes {0, 0, 2, 2}.
    // The sums are plain int, so they must fit one.
    const int right = std::min(area.x + area.width, m_width);
    const int bottom = std::min(area.y + area.height, m_height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

void ScreenGrab::ForEach(const ScreenArea& area,
                         const std::function<void(uint8_t r, uint8_t g, uint8_t b)>& visit) const
{
    const ScreenArea inside = Clip(area);
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        const uint8_t* p = m_rgb.data() + (static_cast<size_t>(y) * m_width + inside.x) * 3;
        for (int x = 0; x < inside.width; ++x, p += 3) visit(p[0], p[1], p[2]);
    }
}

int ScreenGrab::Count(const ScreenArea& area, const std::function<bool(const PixelColour&)>& test) const
{
    int count = 0;
    ForEach(area, [&](uint8_t r, uint8_t g, uint8_t b) {
        // The test sees fractions, so a channel of 255 arrives as exactly 1.0.
        if (test(PixelColour{r / 255.0, g / 255.0, b / 255.0})) ++count;
    });
    return count;
}

}  // namespace vsl::test
