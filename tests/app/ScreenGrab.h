#pragma once
// One picture of an X screen held in memory as packed 8-bit RGB: read from the server's root window
// (in this process, through shared memory where the server offers it) or from a PNG written earlier, saved as a PNG, and asked about the
// pixels of a rectangle. The walks' pixel checks read it instead of starting an image program per check.
//
// Threading: one thread at a time reads screens (the X error handler the read installs is the process's).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::test {

// A pixel's channels as fractions 0 to 1 (value / 255), the scale the walks' thresholds are written in.
struct PixelColour {
    double r = 0;
    double g = 0;
    double b = 0;
};

// A rectangle of the screen, clipped to the picture when used.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class ScreenGrab {
public:
    // The whole root window of the X server display names (nullptr: $DISPLAY's). Empty, and why in
    // error, when the server cannot be reached or read.
    static std::optional<ScreenGrab> OfRoot(const char* display, std::string& error);
    // A PNG file read back; empty, and why in error, when it cannot be.
    static std::optional<ScreenGrab> FromPng(const std::filesystem::path& png, std::string& error);
    // A picture of the given size from packed RGB rows (width * height * 3 bytes).
    ScreenGrab(int width, int height, std::vector<uint8_t> rgb);

    // Writes the picture as png (through a temporary file and a rename); false and why in error when not.
    bool SavePng(const std::filesystem::path& png, std::string& error) const;

    // "WxH+X+Y" (offsets may be negative: "WxH-X-Y" or "WxH+-X+-Y"); empty when it is not that.
    static std::optional<ScreenArea> ParseArea(const std::string& geometry);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The 8-bit channels of one pixel; {0, 0, 0} outside the picture.
    void At(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const;
    // Calls visit(r, g, b) for each pixel of the area inside the picture, row by row.
    void ForEach(const ScreenArea& area, const std::function<void(uint8_t r, uint8_t g, uint8_t b)>& visit) const;
    // How many pixels of the area inside the picture the test selects.
    int Count(const ScreenArea& area, const std::function<bool(const PixelColour&)>& test) const;

private:
    // The part of area that lies inside the picture (zero size when none does).
    ScreenArea Clip(const ScreenArea& area) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_rgb;
};

}  // namespace vsl::test
