#pragma once
// What the Amiga's bitplane hardware would fetch for a set of custom-chip register values: the
// geometry (planes, size, moduli, interleaving, display mode), each plane's pixels, the combined
// colour index of each pixel, and diagnostics that say what was assumed and what could not be read;
// and a short description of the screen mode the registers select. Pure functions of their inputs:
// no state, no core calls, any thread.
//
// The registers are the 256 custom-chip words: element i is the register at $DFF000 + 2 * i.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

using CustomRegisterFile = std::array<uint16_t, 256>;

enum class BitplaneResolution : int { Lores = 0, Hires = 1, SuperHires = 2 };
enum class BitplaneDisplayMode : int { Indexed = 0, Ehb = 1, DualPlayfield = 2, Ham6 = 3, Ham8 = 4 };
enum class BitplaneDiagnosticSeverity : int { Information = 0, Warning = 1, Error = 2 };

// One readable range of guest memory; a view without data is skipped.
struct BitplaneMemoryView {
    const uint8_t* data = nullptr;
    uint32_t base = 0;
    uint32_t size = 0;
};

struct BitplaneDecodeOptions {
    bool useRegisters = true;
    int planes = 1;
    int width = 320;
    int height = 256;
    bool overrideWidth = false;
    bool overrideHeight = false;
    bool overrideBpl1mod = false;
    bool overrideBpl2mod = false;
    int bpl1mod = 0;
    int bpl2mod = 0;
    bool detectInterleave = true;
    bool interleaved = false;
    bool useLivePointers = true;
    std::array<uint32_t, 8> planePointers{};
    bool explicitOddStride = false;
    bool explicitEvenStride = false;
    int oddStride = 0;
    int evenStride = 0;
};

struct BitplaneDiagnostic {
    BitplaneDiagnosticSeverity severity = BitplaneDiagnosticSeverity::Information;
    std::string message;
    int plane = -1;
    uint32_t address = 0;
};

struct BitplanePlaneStats {
    uint64_t expectedBytes = 0;
    uint64_t mappedBytes = 0;
};

struct BitplaneDecodeResult {
    int planes = 0;
    int width = 0;
    int fetchWidth = 0;
    int height = 0;
    int displayWidth = 0;
    int fetchUnitBytes = 2;
    int oddModulo = 0;
    int evenModulo = 0;
    bool interleaved = false;
    bool interlaced = false;
    BitplaneResolution resolution = BitplaneResolution::Lores;
    BitplaneDisplayMode displayMode = BitplaneDisplayMode::Indexed;
    std::array<uint32_t, 8> planePointers{};
    int fetchStart = 0;
    int firstLine = 0;
    int scrollOdd = 0;
    int scrollEven = 0;
    bool decoded = false;
    // The bytes each plane's rows fetched, width / 8 a row, row after row; unmapped bytes are 0.
    std::array<std::vector<uint8_t>, 8> planeBytes;
    // Each plane's pixels, 0 or 1, width x height; and each pixel's colour index, plane p in bit p.
    std::array<std::vector<uint8_t>, 8> planeData;
    std::vector<uint8_t> pixels;
    std::array<BitplanePlaneStats, 8> planeStats{};
    std::vector<BitplaneDiagnostic> diagnostics;
    int geometrySource = 0;
    int widthSource = 1;
    int heightSource = 1;
    int pointerSource = 0;
    int moduloSource = 0;
    int interleaveSource = 1;

    bool HasWarnings() const;
    bool HasErrors() const;
};

struct ScreenMode {
    BitplaneResolution resolution = BitplaneResolution::Lores;
    BitplaneDisplayMode displayMode = BitplaneDisplayMode::Indexed;
    bool interlaced = false;
    int bitplanesInUse = 0;
    int pixelsPerLores = 1;
    int displayWidth = 0;
    int displayHeight = 0;
    int fetchWidth = 0;  // 0: unknown
    bool bitplaneDma = false;
    bool spriteDma = false;
};

class BitplaneDecoder {
public:
    // decodePixels: the planes' bytes fetched and their pixels expanded; else the geometry alone.
    static BitplaneDecodeResult Decode(const CustomRegisterFile& regs, const BitplaneDecodeOptions& options,
                                       const std::vector<BitplaneMemoryView>& memory, bool decodePixels);
    // The geometry, the planes' bytes and every diagnostic, but not the pixels: a caller that holds
    // the pixels of the same bytes keeps them, and Expand makes them otherwise.
    static BitplaneDecodeResult Fetch(const CustomRegisterFile& regs, const BitplaneDecodeOptions& options,
                                      const std::vector<BitplaneMemoryView>& memory);
    // Fills planeData and pixels from planeBytes: rows [firstRow, endRow) of them when both already
    // hold a picture of the result's size (the other rows stay as they are), else every row.
    static void Expand(BitplaneDecodeResult& result, int firstRow = 0, int endRow = 1 << 30);
    // Display-window width in pixels of the resolution, 0 when the window is unusable.
    static int ResolveVisibleWidth(const CustomRegisterFile& regs, BitplaneResolution resolution);
};

ScreenMode DescribeScreenMode(const CustomRegisterFile& regs);
// "320x256 lores 5bpl", "640x512 hires lace 4bpl dual-playfield", "?x? lores 0bpl".
std::string ScreenModeSummary(const ScreenMode& mode);
const char* DisplayModeName(BitplaneDisplayMode mode);

}  // namespace vsl::core
