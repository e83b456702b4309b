#pragma once
// The compose step: the lines Denise rendered for a frame (bitplane bits, sprites and the registers
// that decide their mix), the palette as the frame began and every colour register write with its
// beam position, turned into the XRGB picture. The last completed frame is kept, so it can be
// composed again with bitplanes or sprites hidden without running the machine.

#include "amigacore/chips/denise/Denise.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vsl::builtin {

class Compositor {
public:
    static constexpr int kLines = 313;
    static constexpr int kFirstLine = 26;  // the picture's first row shows this line
    static constexpr int kWidth = Denise::kWidth;
    static constexpr int kHeight = 576;

    Compositor();

    // The frame in progress: where Denise renders each line, and its colour changes.
    void StartFrame(const std::array<uint16_t, 32>& palette);
    // Lisa's frames (SetAga): 256 colours of 24 bits, composed by a step of their own. The palette
    // as the frame begins, and each colour write as the register of the bank it reached, its 12 bits
    // and whether they were the low nibbles (see Denise::WriteAgaColour).
    void SetAga(bool on)
    {
        building_.aga = shown_.aga = on;
        TouchAllLines();
        composedInto_ = nullptr;
        ++shownChanges_;
    }
    void StartFrameAga(const std::array<uint32_t, Denise::kAgaColours>& palette)
    {
        StartFrame({});
        building_.startPalette24 = palette;
    }
    void AgaColourWritten(int line, int hpos, int index, bool low, uint16_t value);
    // BPLCON4 written at this beam position: its line shows the new BPLAM and sprite banks from the
    // write's column on.
    void AgaBplcon4Written(int line, int hpos, uint16_t value);
    // A line's bitplane values to write; what they were drawn from is forgotten.
    uint8_t* Raw(int line)
    {
        TouchLine(line);
        building_.sources[static_cast<size_t>(line)].valid = false;
        return &building_.raw[static_cast<size_t>(line) * kWidth];
    }
    // The line for Denise to draw, with the record of what it holds already.
    uint8_t* RawToDraw(int line, Denise::RawSource*& source)
    {
        TouchLine(line);
        source = &building_.sources[static_cast<size_t>(line)];
        return &building_.raw[static_cast<size_t>(line) * kWidth];
    }
    // RawToDraw and Layers of one line at once (the line is marked changed once: the mark is an atomic
    // step, taken for every line of every frame).
    uint8_t* LineToDraw(int line, Denise::RawSource*& source, Denise::LineLayers*& layers)
    {
        TouchLine(line);
        source = &building_.sources[static_cast<size_t>(line)];
        layers = &building_.lines[static_cast<size_t>(line)];
        return &building_.raw[static_cast<size_t>(line) * kWidth];
    }
    // Denise took the line's source anew (a new id) while drawing it. Only such lines, of the frame in
    // progress and of the one shown, can hold the same as the other frame's line under another id, for
    // FinishFrame to look at; a line neither took anew holds what it held when the ids were last
    // looked at, both frames before.
    void SourceTaken(int line) { building_.taken[static_cast<size_t>(line)] = 1; }
    Denise::LineLayers& Layers(int line)
    {
        TouchLine(line);
        return building_.lines[static_cast<size_t>(line)];
    }
    // Lisa's line: its sprites' wide data.
    Denise::WideSprites& Wide(int line)
    {
        TouchLine(line);
        return building_.wide[static_cast<size_t>(line)];
    }
    // A colour register written while the beam was at this line and horizontal position.
    void ColourWritten(int line, int hpos, int index, uint16_t value);
    // The frame in progress is complete: it becomes the frame Compose shows.
    void FinishFrame(bool interlace, bool longFrame);
    // How many times the shown frame was replaced here (a frame completed, the chips changed); a load
    // of a saved state replaces it too, uncounted.
    uint64_t ShownChanges() const { return shownChanges_; }
    // The frame in progress as its lines change: a clock that ticks at every change of a line (its
    // bitplane values, layers or wide sprites, as handed out above) or of the whole frame (a frame
    // begun or completed, the chips changed, a state loaded). A copy of the frame made when the clock
    // read `clock` still holds every line that BuildingLineChangedSince(line, clock) leaves out.
    uint64_t BuildingClock() const { return changeClock_; }
    bool BuildingLineChangedSince(int line, uint64_t clock) const
    {
        return wholeChange_ > clock || lineChange_[static_cast<size_t>(line)] > clock;
    }

    // Bitplane n + 1 is shown while bit n of `planes` is set, sprite n while bit n of `sprites` is.
    void SetMasks(uint8_t planes, uint8_t sprites)
    {
        planeMask_ = planes;
        spriteMask_ = sprites;
    }
    // On: every line shows its palette instead of its picture, one bar per pen the line's bitplanes can
    // address (one, COLOR00, outside the display window), in the colours the line had; sprites stay.
    void SetPaletteVis(bool on) { paletteVis_ = on; }
    // Builds the picture rows of the completed frame's lines; an interlaced frame fills every other row.
    // A row is written again only when what makes it (the line's bitplane values and layers, the
    // palette as the line begins, its colour writes, the masks) differs from what made it last time, so
    // the caller hands in the same picture each time and leaves it as it was; another picture is
    // composed whole.
    void Compose(uint32_t* picture) const;

private:
    // The version of the AGA palette of version `from` with colour `index` made `colour` (which differs
    // from what it was): the version that change gave before, else a new one.
    uint64_t PaletteStepAga(uint64_t from, uint8_t index, uint32_t colour) const;
    friend class MachineState;  // saves and restores the whole state
    struct ColourWrite {
        int line;
        int x;
        uint8_t index;
        uint16_t value;
        bool operator==(const ColourWrite&) const = default;
    };
    struct Frame {
        std::vector<uint8_t> raw;
        std::vector<Denise::RawSource> sources = std::vector<Denise::RawSource>(kLines);  // what each raw line holds
        std::array<uint8_t, kLines> taken{};  // 1: the line's source was taken anew (see SourceTaken)
        std::vector<Denise::LineLayers> lines = std::vector<Denise::LineLayers>(kLines);
        std::array<uint16_t, 32> startPalette{};
        std::vector<ColourWrite> writes;
        bool interlace = false;
        bool longFrame = true;
        // Lisa's frames: the colour writes' index is a register of 256, and their value's bit 15
        // says the low nibbles were written.
        bool aga = false;
        std::array<uint32_t, Denise::kAgaColours> startPalette24{};
        std::vector<Denise::WideSprites> wide = std::vector<Denise::WideSprites>(kLines);
    };
    static constexpr uint16_t kLowNibbles = 0x8000;
    // In Lisa's frames a write whose value has this bit is one of BPLCON4, not of a colour: its
    // index holds BPLAM and its value's low byte the sprites' banks.
    static constexpr uint16_t kBplcon4Write = 0x4000;
    // What the picture rows of one line were last composed from, and which of its two rows hold it.
    // Compose looks at the fields up to the layers' first bytes and the source's id for every line of
    // every picture, the rest only for lines composed anew: those come first, each record from the
    // start of a cache line, in two of them.
    struct alignas(64) ComposedLine {
        uint8_t rows = 0;  // bit 0: the line's even row, bit 1: its odd row
        bool paletteVis = false;
        uint8_t planeMask = 0, spriteMask = 0;
        uint64_t paletteVersion = 0;  // the palette's version (see paletteVersions_), 0 for none
        std::vector<ColourWrite> writes;
        Denise::LineLayers layers;
        Denise::RawSource source;  // what `raw` was drawn from, when known
        std::array<uint16_t, 32> palette{};
        std::array<uint8_t, kWidth> raw{};
    };
    static constexpr int kComposedLines = kLines - kFirstLine;
    // Whether a line's rows were composed from what makes it now but, perhaps, its bitplane values
    // (see ComposedValues). Asked for every line of every picture composed, mostly of lines composed
    // as they are already.
    [[gnu::always_inline]] inline bool ComposedAlike(const ComposedLine& composed, const Denise::LineLayers& layers,
                                                     const std::array<uint16_t, 32>& palette, uint64_t paletteVersion,
                                                     const ColourWrite* writes, const ColourWrite* writesEnd) const;
    // Whether the rows of a line composed alike were composed from its bitplane values too.
    [[gnu::always_inline]] static inline bool ComposedValues(const ComposedLine& composed,
                                                             const Denise::LineLayers& layers, const uint8_t* raw,
                                                             const Denise::RawSource& source);

    // What the picture rows of one of Lisa's lines were last composed from: as ComposedLine, with the
    // 256 colours of 24 bits as the line begins and the line's wide sprites.
    struct alignas(64) ComposedAgaLine {
        uint8_t rows = 0;
        bool paletteVis = false;
        uint8_t planeMask = 0, spriteMask = 0;
        uint64_t paletteVersion = 0;
        std::vector<ColourWrite> writes;
        Denise::LineLayers layers;
        Denise::RawSource source;
        Denise::WideSprites wide;
        std::array<uint32_t, Denise::kAgaColours> palette{};
        std::array<uint8_t, kWidth> raw{};
    };
    // As ComposedAlike and ComposedValues for one of Lisa's lines (its wide sprites and BPLCON3/4 too).
    bool ComposedAlikeAga(const ComposedAgaLine& composed, const Denise::LineLayers& layers,
                          const Denise::WideSprites& wide, const std::array<uint32_t, Denise::kAgaColours>& palette,
                          uint64_t paletteVersion, const ColourWrite* writes, const ColourWrite* writesEnd) const;
    static bool ComposedValuesAga(const ComposedAgaLine& composed, const Denise::LineLayers& layers, const uint8_t* raw,
                                  const Denise::RawSource& source);

    // Lisa's frame, composed by the same rule as the original chips' frames: only the rows whose
    // making changed are written again.
    void ComposeAga(uint32_t* picture) const;

    // One clock for every compositor, so that no copy made of one passes for a copy of another. Each
    // compositor hands out ticks from a run it reserved on the clock: a step on the shared clock locks
    // the host's bus, too dear for every line of every frame. Its own ticks still rise, no two
    // compositors hand out one tick, and a run reserved later (a new compositor's first) lies above
    // every tick handed out before it.
    uint64_t Tick()
    {
        if (ticks_.next == ticks_.end) {
            ticks_.next = clock_.fetch_add(TickRun::kLength, std::memory_order_relaxed);
            ticks_.end = ticks_.next + TickRun::kLength;
        }
        return ++ticks_.next;
    }
    void TouchLine(int line) { lineChange_[static_cast<size_t>(line)] = changeClock_ = Tick(); }
    void TouchAllLines() { wholeChange_ = changeClock_ = Tick(); }

    Frame building_;
    Frame shown_;
    uint64_t shownChanges_ = 0;
    // The last tick this compositor took (BuildingClock), the tick of the last change of the whole frame
    // in progress (a new compositor's frame counts as changed from its start), and each line's.
    static inline std::atomic<uint64_t> clock_{0};
    // The ticks reserved and not yet handed out, (next, end]. A copy of a compositor reserves a run of
    // its own: it hands out none of the ticks the original will.
    struct TickRun {
        static constexpr uint64_t kLength = 4096;
        uint64_t next = 0, end = 0;
        TickRun() = default;
        TickRun(const TickRun&) {}
        TickRun& operator=(const TickRun&)
        {
            next = end = 0;
            return *this;
        }
    };
    TickRun ticks_;
    uint64_t changeClock_ = Tick();
    uint64_t wholeChange_ = changeClock_;
    std::array<uint64_t, kLines> lineChange_{};
    mutable std::vector<ComposedLine> composed_;
    mutable std::vector<ComposedAgaLine> composedAga_;
    mutable const uint32_t* composedInto_ = nullptr;
    // Versions of the palette as Compose walks it: a palette that differs from the one before takes a
    // version no palette had, so two of one version hold the same colours. The palette a frame last
    // began with keeps its version.
    mutable uint64_t paletteVersions_ = 0;
    mutable std::array<uint16_t, 32> startPalette_{};
    mutable uint64_t startVersion_ = 0;
    mutable std::array<uint32_t, Denise::kAgaColours> startPaletteAga_{};
    mutable uint64_t startVersionAga_ = 0;
    // The version each change of one AGA colour made of a version before it (by PaletteStepAga's key):
    // a frame whose writes change its palette as the frame before did walks the same versions, and its
    // lines, composed alike, compare no palettes.
    mutable std::unordered_map<uint64_t, uint64_t> paletteStepsAga_;
    uint8_t planeMask_ = 0xFF;
    uint8_t spriteMask_ = 0xFF;
    bool paletteVis_ = false;
};

}  // namespace vsl::builtin
