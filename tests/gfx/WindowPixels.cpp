/*
 * Copies a shown window's pixels from the X server into a Picture. Read first lets the server work
 * off the requests already sent, then fetches one image and splits each pixel by the image's own
 * colour masks with Channel. Without an X display or an image, the picture stays empty.
 */
#include "tests/gfx/WindowPixels.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vsl::test {

namespace {

// A channel of a pixel under the visual's mask for it, as 8 bits.
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    // A mask of 0xFF0000 gives a shift of 16, so pixel 0x336699 yields 0x33.
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<uint8_t>((pixel >> shift) & mask);
}

}  // namespace

Picture WindowPixels::Read(GLFWwindow* window, int width, int height)
{
    Display* display = glfwGetX11Display();
    Picture picture;
    if (display == nullptr) return picture;
    XSync(display, False);
    XImage* image = XGetImage(display, glfwGetX11Window(window), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // X counts rows from the top: y = 0 goes to the last row, height - 1.
            uint8_t* out =
                &picture
                     .rgba[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                           4];
            out[0] = Channel(pixel, image->red_mask);
            out[1] = Channel(pixel, image->green_mask);
            out[2] = Channel(pixel, image->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return picture;
}

}  // namespace vsl::test
