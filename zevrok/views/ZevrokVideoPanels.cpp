/*
 * Paints the debugger panels and picture overlays of a composed video frame with ImGui, and writes
 * a text account of what was placed where. Data arrives by two roads: TakeFrame pulls this frame's
 * blits, copper events, idle markers and bus slots out of the emulator into helper objects and
 * textures, while heat, voices, palettes and slot counts are read from the ZevrokVideoMachine
 * handed to the draw methods. TakeFrame therefore has to run before the drawing that should show
 * its frame. The constructor makes helpers only for the layers asked for, so a null helper means
 * that its layer is off. Drawing goes mostly straight into ImGui draw lists, which is why the
 * panels reserve their space with Dummy afterwards.
 */
#include "zevrok/views/ZevrokVideoPanels.h"

#include "core/debug/CopperRasterMap.h"
#include "core/debug/PaulaPeriodToNote.h"
#include "ui/debugger/AmigaScreenMap.h"
#include "ui/debugger/BlitterVisOverlay.h"
#include "ui/debugger/CopperRasterOverlay.h"
#include "ui/debugger/DebuggerBitplanesView.h"
#include "ui/debugger/DebuggerFrameScrubberView.h"
#include "ui/debugger/DisplayGeometry.h"
#include "ui/debugger/DisplayGeometryOverlay.h"
#include "ui/debugger/OverlayShapes.h"
#include "ui/debugger/OverlayShapesDrawing.h"
#include "ui/debugger/SpriteAnalysis.h"
#include "ui/debugger/SpriteBoxOverlay.h"
#include "ui/disk/DriveChips.h"
#include "ui/emulator/EmulatorView.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vsl::ui {

namespace {

// Capacities of the two event buffers. TakeTimeline sizes the buffers to these before each read
// and passes the same numbers as the limit, so a constant and its buffer cannot drift apart.
constexpr int kPanelsCopperEvents = 16384;
constexpr int kPanelsIdleEvents = 256;
// The palette strip divides line numbers by this to get texture coordinates, so the palette
// texture passed in needs exactly this many rows for line and row to agree.
constexpr int kPanelsPaletteLines = ZevrokVideoMachine::kPaletteLines;
constexpr float kPanelsRasterOpacity = 0.6f;
// The scrubber panel's heat, bus slot and idle rows, at the film's text size.
constexpr float kPanelsScrubberRow = 24.0f;

// Red for writing, green for reading, dim green for a stopped motor. The drive lamps and the fresh
// rows of the transfer log share them, and the heat cells in DrawDrives fade up to the first two.
const ImVec4 kLampWrite(1.0f, 0.35f, 0.35f, 1.0f);
const ImVec4 kLampRead(0.45f, 0.95f, 0.45f, 1.0f);
const ImVec4 kLampIdle(0.28f, 0.5f, 0.28f, 1.0f);

// Indexed by Paula channel, 0 to 3. DrawPaula uses the grey below instead while a voice is off.
constexpr ImU32 kVoiceColour[4] = {IM_COL32(220, 200, 60, 255), IM_COL32(80, 200, 200, 255),
                                   IM_COL32(200, 120, 200, 255), IM_COL32(120, 200, 120, 255)};
constexpr ImU32 kVoiceOff = IM_COL32(110, 110, 110, 255);
// The DMA legend's order: the kinds as the slot record numbers them, listed CPU first.
constexpr int kPanelsLegendKinds[9] = {2, 3, 5, 6, 7, 8, 4, 1, 9};

// The texture name is widened to pointer size first, so that the cast to ImTextureID does not go
// from a narrower integer straight to a pointer.
ImTextureID PanelsTextureId(unsigned texture)
{
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
}

// The returned function measures with whatever font is current when it is called, not when it is
// made, so shapes have to be built inside an ImGui frame with the film's font active.
OverlayShapes::TextMeasure PanelsMeasure()
{
    return [](const std::string& text) {
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        return OverlayPoint{size.x, size.y};
    };
}

// The composer's screen map as the debugger's overlays place themselves with it, over [min, max].
AmigaScreenMap PanelsAmigaMap(const ZevrokVideoMachine::ScreenMap& map, ImVec2 min, ImVec2 max)
{
    AmigaScreenMap out;
    out.min = {min.x, min.y};
    out.max = {max.x, max.y};
    // The corners are already set at this point; for an unusable map only the scale, the origin
    // and the valid flag keep their defaults. The test also keeps the divisions below from
    // dividing by zero.
    if (!map.valid || map.width <= 0 || map.height <= 0) return out;
    out.left = map.left;
    out.top = map.top;
    out.width = map.width;
    out.height = map.height;
    // Screen pixels for one low-resolution pixel: a picture 1280 pixels wide showing 320 of them
    // gives 4.
    out.sx = (max.x - min.x) / map.width;
    out.sy = (max.y - min.y) / map.height;
    // An empty or reversed target rectangle gives a scale of zero or less, which makes the map
    // invalid too.
    out.valid = out.sx > 0 && out.sy > 0;
    return out;
}

// Splits each packed colour into bytes, lowest first, by shifting rather than copying memory, so
// the result is the same on any byte order. 0xFF336699 becomes 99 66 33 FF, that is red, green,
// blue, alpha.
std::vector<uint8_t> PanelsRgba(const std::vector<uint32_t>& packed)
{
    std::vector<uint8_t> rgba(packed.size() * 4);
    for (size_t i = 0; i < packed.size(); ++i)
        for (size_t b = 0; b < 4; ++b) rgba[i * 4 + b] = static_cast<uint8_t>(packed[i] >> (8 * b));
    return rgba;
}

}  // namespace

ZevrokVideoPanels::ZevrokVideoPanels(EmulatorView* view, const ZevrokVideoLayers& layers)
    : m_view(view), m_layers(layers)
{
    // Without a view no helper is made, and the null tests in the other methods turn the layers
    // off one by one.
    if (!view) return;
    // One decoder serves both sprite layers, so either of them is enough to need it. The draw code
    // therefore has to test the layer flag as well as the pointer.
    if (layers.spriteBoxes || layers.spriteLines) m_sprites = std::make_unique<SpriteAnalysis>();
    if (layers.bitplanes) m_bitplanes = std::make_unique<DebuggerBitplanesView>(view, &m_textures);
    if (layers.blitterFill) {
        m_blitter = std::make_unique<BlitterVisOverlay>();
        m_blitter->SetDecayFrames(BlitterVisOverlay::kDefaultDecayFrames);
        m_blitter->SetOpacity(BlitterVisOverlay::kDefaultOpacity);
        m_blitterTexture = std::make_unique<PictureTexture>(&m_textures);
    }
    if (layers.scrubber) {
        // The activity record is created before the view because the view is given a raw pointer
        // to it. TakeTimeline later fills the same object, so it must not be replaced while the
        // view exists.
        m_activity = std::make_unique<core::FrameActivity>();
        m_scrubber = std::make_unique<DebuggerFrameScrubberView>(view, m_activity.get());
        m_scrubber->BindSettings(&m_scrubberUnit, &m_scrubberHeat);
        m_profiler = std::make_unique<core::BlitProfiler>();
    }
    if (layers.copperRaster) {
        m_raster = std::make_unique<CopperRasterOverlay>();
        m_rasterTexture = std::make_unique<PictureTexture>(&m_textures);
    }
}

ZevrokVideoPanels::~ZevrokVideoPanels()
{
    if (m_blitter) m_blitter->Reset();
    if (m_raster) m_raster->Reset();
}

// Gives null both for a missing view and for a machine that is not running, so callers need one
// test for the two cases. The pointer is not owned and is fetched anew by each draw call, since
// the machine can stop between frames.
AmigaEmulator* ZevrokVideoPanels::Emulator() const
{
    if (!m_view || !m_view->IsRunning()) return nullptr;
    return &m_view->GetEmulator();
}

// Adds one line to the text account: a record name, then its values separated by tabs, in the
// order things were drawn. Lines are only appended here.
void ZevrokVideoPanels::Note(const std::string& line)
{
    m_described += line;
    m_described += '\n';
}

// Inserts commas from the right, so the positions still to come on the left do not shift. For
// 1234567 the commas go in at 4 and then at 1, giving 1,234,567. The index is signed because a
// number of one or two digits starts it below zero, which ends the loop at once.
std::string ZevrokVideoPanels::Thousands(uint32_t value)
{
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), 1, ',');
    return digits;
}

// The seven cells are in the column order that DrawDrives uses for its headers, sample widths and
// colours; a change here has to be made there too. A negative word count is raised to 0 before the
// unsigned cast, as -1 would otherwise read 4,294,967,295. A drive number outside the range shows
// as two dashes.
std::array<std::string, 7> ZevrokVideoPanels::TransferCells(const ZevrokVideoMachine::Transfer& t)
{
    return {std::to_string(t.frame),
            t.drive >= 0 && t.drive < ZevrokVideoMachine::kDrives ? fmt::format("DF{}", t.drive) : "--",
            t.write ? "write" : "read",
            fmt::format("cyl {} side {}", t.cylinder, t.side),
            fmt::format("{} words", Thousands(static_cast<uint32_t>(std::max(t.words, 0)))),
            fmt::format("${:04X}", static_cast<uint32_t>(t.sync) & 0xFFFF),
            fmt::format("${:06X}{}{}", t.address, t.copper ? "  copper" : "", t.aborted ? "  aborted" : "")};
}

std::string ZevrokVideoPanels::VoiceTitle(int channel, const ZevrokVideoMachine::Voice& voice)
{
    // The period is turned into a note only for a voice that is on. Channels count from 0 in the
    // code and from 1 in the title.
    const std::string note = !voice.on ? "off" : core::PaulaPeriodToNote(voice.period, nullptr);
    return fmt::format("Ch {}  {}", channel + 1, note);
}

// Builds ten rows: the nine kinds of kPanelsLegendKinds in that order, then kind 0 at the end.
// DrawDma works out a row's colour from its index alone, so it depends on this order.
std::vector<ZevrokVideoPanels::DmaLegendRow>
ZevrokVideoPanels::DmaLegend(const std::array<int32_t, ZevrokVideoMachine::kDmaKinds>& counts, bool valid,
                             int64_t total)
{
    std::vector<DmaLegendRow> rows;
    const auto add = [&](int kind) {
        DmaLegendRow row;
        row.name = ZevrokVideoMachine::DmaKindName(kind);
        // The machine keeps its old counts when a frame brings no slot grid, so an invalid frame
        // shows 0 here rather than figures from an earlier one.
        row.count = valid ? std::max(counts[static_cast<size_t>(kind)], 0) : 0;
        row.countText = Thousands(static_cast<uint32_t>(row.count));
        // The share is of the whole grid, not of the busy slots. In a grid of 228 by 313, or
        // 71,364 slots, a count of 7,136 reads 10.0%. A total of zero gives 0.0% instead of a
        // division by zero.
        const double share = total > 0 ? static_cast<double>(row.count) * 100.0 / static_cast<double>(total) : 0.0;
        row.share = fmt::format("{:.1f}%", share);
        rows.push_back(row);
    };
    for (int kind : kPanelsLegendKinds) add(kind);
    add(0);
    return rows;
}

std::string ZevrokVideoPanels::ScrubberTitleOf(const core::FrameActivity::Totals& totals)
{
    const double blitShare = static_cast<double>(totals.blitClocks) * 100.0 / kFrameSlots;
    std::string title = fmt::format("Frame scrubber   {} blit{}, {:.1f}% of the frame   {} copper instruction{}",
                                    totals.blits, totals.blits == 1 ? "" : "s", blitShare,
                                    Thousands(static_cast<uint32_t>(std::max(totals.copperEvents, 0))),
                                    totals.copperEvents == 1 ? "" : "s");
    // Having no markers is told apart from having no idle time: a frame whose markers add up to
    // zero clocks reads "idle 0.0%", one without markers says so in words.
    if (totals.idleMarkersSeen)
        title += fmt::format("   idle {:.1f}%", static_cast<double>(totals.idleClocks) * 100.0 / kFrameSlots);
    else
        title += "   no idle markers";
    return title;
}

// ---- The frame's records --------------------------------------------------------------------------

void ZevrokVideoPanels::TakeFrame(AmigaEmulator& emulator, const ZevrokVideoMachine::ScreenMap& map,
                                  const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines,
                                  bool dmaValid)
{
    if (m_blitter) {
        emulator.SetBlitterVisForCapture(true);
        // When Update reports nothing new, the previous image and texture stay, and
        // DrawPictureLayers goes on drawing them. The texture object is made together with
        // m_blitter, so it needs no test of its own.
        if (m_blitter->Update(emulator)) {
            m_blitterRgba = PanelsRgba(m_blitter->Image());
            m_blitterTexture->Set(m_blitterRgba, m_blitter->Width(), m_blitter->Height());
        }
    }
    // The copper raster needs the copper events as well, so the timeline is read when either layer
    // is on, and it has to be read first: TakeCopperRaster takes its events from m_copperEvents.
    if (m_scrubber || m_raster) {
        TakeTimeline(emulator, slots, slotsPerLine, lines, dmaValid);
        if (m_raster) TakeCopperRaster(map, slots, slotsPerLine, lines, dmaValid);
    }
}

void ZevrokVideoPanels::TakeTimeline(AmigaEmulator& emulator, const std::vector<AmigaEmulator::DmaSlotRecord>& slots,
                                     int slotsPerLine, int lines, bool dmaValid)
{
    // The emulator writes straight into the vector's memory, so it must have its full size before
    // the call. The returned count is clamped, which turns a negative result into 0, and the
    // vector is then cut down to the records really filled in.
    m_copperEvents.resize(kPanelsCopperEvents);
    const int copper =
        std::clamp(emulator.GetCopperExecEvents(m_copperEvents.data(), kPanelsCopperEvents), 0, kPanelsCopperEvents);
    m_copperEvents.resize(static_cast<size_t>(copper));
    // With only the raster on, the copper events are all that is needed. The profiler and the
    // activity record used below exist only together with m_scrubber.
    if (!m_scrubber) return;
    m_idleEvents.resize(kPanelsIdleEvents);
    const int idle = std::clamp(emulator.GetIdleEvents(m_idleEvents.data(), kPanelsIdleEvents), 0, kPanelsIdleEvents);
    m_idleEvents.resize(static_cast<size_t>(idle));
    m_profiler->Update(&emulator);
    m_activity->SetBlits(m_profiler->Records());
    m_activity->SetCopperEvents(m_copperEvents);
    m_activity->SetIdleEvents(m_idleEvents);
    // A frame without a slot record hands over an empty grid rather than skipping the call, so
    // that slots of an earlier frame are not left standing beside this frame's blits.
    if (dmaValid)
        m_activity->SetDmaSlots(slots, slotsPerLine, lines);
    else
        m_activity->SetDmaSlots({}, 0, 0);
}

void ZevrokVideoPanels::TakeCopperRaster(const ZevrokVideoMachine::ScreenMap& map,
                                         const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine,
                                         int lines, bool dmaValid)
{
    // Cleared first and set again only at the very end, so each early return below hides the
    // raster for this frame, even though its texture still holds an older picture.
    m_rasterValid = false;
    if (!map.valid) return;
    // The frame size used when there is no slot record; with one, the grid's own line length and
    // derived height replace it.
    int lineLength = 228;
    int height = 313;
    if (dmaValid) {
        // The derived height is capped at the number of lines in the grid, so the raster is not
        // told to read rows beyond the records.
        height = std::min(core::copraster::DeriveFrameHeight(slots.data(), slotsPerLine, lines, 313), lines);
        if (slotsPerLine <= 0 || height <= 0) return;
        lineLength = slotsPerLine;
    }
    if (map.width <= 0 || map.height <= 0) return;
    core::RasterFrameMap frame;
    frame.width = std::min(lineLength, 227);
    // The colour clock at which the picture's right edge falls. One clock spans two low-resolution
    // pixels, hence the halving. With left 128 and width 320 this is 64 + 4 + 160 = 228, one more
    // than the 227 of the line, so the frame is widened to 228. The added 4 must stay the same as
    // in imageLeft below, or the picture and the reach would disagree.
    const int reach =
        std::min(static_cast<int>(std::ceil(static_cast<float>(map.left) / 2.0f + 4.0f + map.width / 2.0f)), 243);
    frame.width = std::max(frame.width, reach);
    frame.height = std::min(height, 320);
    // The height likewise grows to take in the picture's lower edge, up to 320 lines: a top of 44
    // and a height of 280 would need 324 and gets 320.
    frame.height = std::max(frame.height, std::min(static_cast<int>(std::ceil(map.top + map.height)), 320));
    frame.lineLength = std::min(lineLength, 227);
    // Across, the picture is given in colour clocks, and down in lines, so only the horizontal
    // values are halved.
    frame.imageLeft = static_cast<float>(map.left) / 2.0f + 4.0f;
    frame.imageTop = static_cast<float>(map.top);
    frame.imageWidth = map.width / 2.0f;
    frame.imageHeight = map.height;
    frame.valid = true;
    core::copraster::Input input;
    if (dmaValid) {
        input.slots = slots.data();
        input.slotsPerLine = slotsPerLine;
    }
    input.lines = height;
    // An empty list is passed as null with a count of 0, as data() of an empty vector need not be
    // a usable pointer.
    input.copper = m_copperEvents.empty() ? nullptr : m_copperEvents.data();
    input.copperCount = static_cast<int32_t>(m_copperEvents.size());
    m_raster->Update(frame, input, core::copraster::Options{});
    const core::copraster::Result& result = m_raster->Map();
    if (result.width > 0 && result.height > 0)
        m_rasterTexture->Set(PanelsRgba(result.pixels), result.width, result.height);
    m_rasterMap = frame;
    m_rasterValid = true;
}

// ---- The picture's layers -------------------------------------------------------------------------

void ZevrokVideoPanels::DrawPictureLayers(ImDrawList* list, ImVec2 min, ImVec2 max, const ZevrokVideoMachine& machine,
                                          const ZevrokVideoMachine::ScreenMap& map, unsigned paletteTexture)
{
    // This test also protects the helpers: the strip width below and the scale in DrawSpriteLines
    // divide by the map's size without testing it again. It comes before PushClipRect, so that a
    // return here leaves no clip rectangle behind.
    AmigaEmulator* emulator = Emulator();
    if (!emulator || !map.valid || map.width <= 0 || map.height <= 0) return;
    // Overlays may reach beyond the picture, such as a sprite that starts above its first line;
    // the clip cuts them at the edges. It has to be popped after DrawOverlayShapes, since the
    // collected shapes are only drawn there.
    list->PushClipRect(min, max, true);
    if (m_blitter && m_blitterTexture->Name() != 0) {
        // The opacity goes into the top byte of a white tint, which leaves the image's colours
        // alone and scales only its alpha. An opacity of 0.5 gives 127, so the tint is 0x7FFFFFFF.
        const uint32_t alpha = static_cast<uint32_t>(std::clamp(m_blitter->Opacity() * 255.0f, 0.0f, 255.0f));
        list->AddImage(PanelsTextureId(m_blitterTexture->Name()), min, max, ImVec2(0, 0), ImVec2(1, 1),
                       0x00FFFFFFu | (alpha << 24));
        Note(fmt::format("blitfill\t{}\t{}", m_blitter->SpanCount(), m_blitter->FrameBounds().size()));
    }
    // Both strips are 16 low-resolution pixels wide, the palette at the left edge and the sprites
    // at the right. At 1280 screen pixels for 320 that makes 64.
    const float stripWidth = (max.x - min.x) * 16.0f / map.width;
    if (m_layers.paletteStrip) DrawPaletteStrip(list, min, max, stripWidth, machine, map, paletteTexture);
    if (m_sprites && m_layers.spriteLines) DrawSpriteLines(list, min, max, stripWidth, map);

    // The blitter image and the strips go into the draw list at once, while raster, geometry and
    // sprite boxes are gathered here and drawn at the end, so they lie on top. Among themselves
    // they stack in the order they are added.
    OverlayShapes shapes(PanelsMeasure());
    if (m_raster && m_rasterValid && m_rasterMap.imageWidth > 0 && m_rasterMap.imageHeight > 0 &&
        m_rasterTexture->Name() != 0) {
        // The raster's beam coordinates line up with the picture: the overlay places the whole beam
        // from where the picture's edges fall in it.
        m_raster->Paint(shapes, m_rasterTexture->Name(), {min.x, min.y}, {max.x, max.y}, kPanelsRasterOpacity);
        Note(fmt::format("raster\t{}\t{}", m_raster->Map().copperCells, m_raster->Map().dmaCells));
    }
    const AmigaScreenMap amigaMap = PanelsAmigaMap(map, min, max);
    if (m_layers.geometry) {
        core::Custom registers{};
        if (emulator->GetCustomRegisters(registers)) {
            // The raster may already have put shapes into the list, so the geometry's own number
            // is the difference in size.
            const size_t before = shapes.Shapes().size();
            DisplayGeometryOverlay::Paint(shapes, DisplayGeometry::FromRegisters(registers), amigaMap, {false, true});
            Note(fmt::format("geometry\t{}", shapes.Shapes().size() - before));
        }
    }
    if (m_sprites && m_layers.spriteBoxes) {
        // Asked for here as well as in DrawSpriteLines because either layer can be on without the
        // other. Both pass the emulator's frame count.
        m_sprites->EnsureDecoded(emulator, emulator->GetTotalFrames());
        for (const SpriteBoxOverlay::Box& box :
             SpriteBoxOverlay::Paint(shapes, m_sprites->Sprites(), 0xFF, -1, -1, amigaMap))
            Note(fmt::format("spritebox\t{}\t{}\t{:.1f}\t{:.1f}\t{:.1f}\t{:.1f}", box.sprite, box.instance, box.min.x,
                             box.min.y, box.max.x, box.max.y));
    }
    DrawOverlayShapes(list, shapes);
    list->PopClipRect();
}

void ZevrokVideoPanels::DrawPaletteStrip(ImDrawList* list, ImVec2 min, ImVec2 max, float stripWidth,
                                         const ZevrokVideoMachine& machine, const ZevrokVideoMachine::ScreenMap& map,
                                         unsigned paletteTexture)
{
    if (!machine.PaletteValid() || paletteTexture == 0) return;
    const StripPlace place = PaletteStripPlace(min, max, stripWidth, map);
    if (!place.shown) return;
    const ImVec2 a = place.min, b = place.max;
    const int first = place.first, last = place.last;
    list->AddImage(PanelsTextureId(paletteTexture), a, b, ImVec2(0, static_cast<float>(first) / kPanelsPaletteLines),
                   ImVec2(1, static_cast<float>(last) / kPanelsPaletteLines), IM_COL32_WHITE);
    list->AddLine(ImVec2(b.x, a.y), ImVec2(b.x, b.y), IM_COL32(0, 0, 0, 200), 2.0f);
    Note(fmt::format("palettestrip\t{:.1f}\t{:.1f}\t{:.1f}\t{:.1f}\t{}\t{}", a.x, a.y, b.x, b.y, first, last));
}

// Finds which lines of the palette table fall inside the picture and where they lie on screen. The
// range is half open: last is the first line not shown. When no lines overlap it returns before
// shown is set, and the caller draws nothing.
ZevrokVideoPanels::StripPlace ZevrokVideoPanels::PaletteStripPlace(ImVec2 min, ImVec2 max, float stripWidth,
                                                                   const ZevrokVideoMachine::ScreenMap& map)
{
    StripPlace place;
    if (!map.valid || map.height <= 0) return place;
    const int top = map.top;
    place.first = std::max(top, 0);
    place.last = std::min(top + static_cast<int>(map.height), kPanelsPaletteLines);
    if (place.first >= place.last) return place;
    const float k = (max.y - min.y) / map.height;
    place.min = ImVec2(min.x, min.y + static_cast<float>(place.first - top) * k);
    place.max = ImVec2(min.x + stripWidth, min.y + static_cast<float>(place.last - top) * k);
    place.shown = true;
    return place;
}

// Draws one lane for each sprite channel at the right edge, with a bar over the lines each decoded
// block covers. Relies on DrawPictureLayers for a map height above zero, a decoder that exists and
// the clip rectangle.
void ZevrokVideoPanels::DrawSpriteLines(ImDrawList* list, ImVec2 min, ImVec2 max, float stripWidth,
                                        const ZevrokVideoMachine::ScreenMap& map)
{
    AmigaEmulator* emulator = Emulator();
    m_sprites->EnsureDecoded(emulator, emulator ? emulator->GetTotalFrames() : 0);
    const float left = max.x - stripWidth;
    const float k = (max.y - min.y) / map.height;
    list->AddRectFilled(ImVec2(left, min.y), max, IM_COL32(30, 30, 30, 255));
    list->AddLine(ImVec2(left, min.y), ImVec2(left, max.y), IM_COL32(0, 0, 0, 200), 2.0f);
    const float w = stripWidth / SpriteAnalysis::kChannels;
    const auto& sprites = m_sprites->Sprites();
    for (int s = 0; s < SpriteAnalysis::kChannels; ++s) {
        for (const SpriteAnalysis::SpriteInstance& block : sprites[static_cast<size_t>(s)].instances) {
            // The stop line is not part of the block, so equal start and stop mean nothing to
            // show.
            if (block.vstop <= block.vstart) continue;
            // The lane is inset by one pixel on each side, which leaves two between neighbours. A
            // block starting above the picture gets a position above min.y; the clip hides that
            // part, but the text record keeps the uncut coordinates.
            const ImVec2 a(left + static_cast<float>(s) * w + 1,
                           min.y + static_cast<float>(block.vstart - map.top) * k);
            const ImVec2 b(left + static_cast<float>(s + 1) * w - 1,
                           min.y + static_cast<float>(block.vstop - map.top) * k);
            list->AddRectFilled(a, b, SpriteAnalysis::kSpriteColors[static_cast<size_t>(s)]);
            Note(fmt::format("spriteline\t{}\t{:.1f}\t{:.1f}\t{:.1f}\t{:.1f}", s, a.x, a.y, b.x, b.y));
        }
    }
}

// ---- Bitplanes and the scrubber ------------------------------------------------------------------

void ZevrokVideoPanels::DrawBitplanes(float aspect)
{
    DebuggerBitplanesView::PlaneTextures planes;
    if (m_bitplanes) planes = m_bitplanes->GetPlaneTextures();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float spacing = 2 * style.ItemSpacing.y;
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Six rows with five gaps between them fill the region exactly.
    const float rowHeight = (region.y - 5 * spacing) / 6;
    const float line = ImGui::GetTextLineHeight();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Brings the plane's width to low-resolution pixels, so that planes of the same display keep
    // the same shape at each resolution. A plane 640 wide at resolution 1 and 256 high, with
    // aspect 1, gives 640 / 2 / 256 = 1.25, the shape also used when there is no size to go by.
    const float divisor = planes.resolution == 1 ? 2.0f : planes.resolution == 2 ? 4.0f : 1.0f;
    const float shape = planes.width < 1 || planes.height < 1
                            ? 1.25f
                            : static_cast<float>(planes.width) / divisor * aspect / static_cast<float>(planes.height);
    for (int p = 0; p < 6; ++p) {
        const float top = origin.y + static_cast<float>(p) * (rowHeight + spacing);
        // Planes that are not in use still get a label and an empty box, so the layout stays put
        // when the number of planes changes. The addresses and textures are read only under this
        // test.
        const bool exists = p < planes.planes;
        const std::string label = exists
                                      ? fmt::format("BPL{}  ${:06X}", p + 1, planes.addresses[static_cast<size_t>(p)])
                                      : fmt::format("BPL{}", p + 1);
        list->AddText(ImVec2(origin.x, top), ImGui::GetColorU32(exists ? ImGuiCol_Text : ImGuiCol_TextDisabled),
                      label.c_str());
        const ImVec2 boxMin(origin.x, top + line + style.ItemSpacing.y);
        const ImVec2 boxMax(origin.x + region.x, top + rowHeight);
        list->AddRectFilled(boxMin, boxMax, IM_COL32(18, 18, 22, 255));
        const unsigned texture = exists ? planes.textures[static_cast<size_t>(p)] : 0;
        // In a low panel the label can take up the whole row and leave a box without height; the
        // image is then skipped.
        if (texture != 0 && boxMax.x > boxMin.x && boxMax.y > boxMin.y) {
            float w = boxMax.x - boxMin.x;
            float h = w / shape;
            // Fits the image into the box with its shape kept: full width first, then full height
            // if that is too tall. In a box of 300 by 50 with shape 1.25 the first try is 240
            // high, so it becomes 62.5 by 50 and is centred.
            if (h > boxMax.y - boxMin.y) {
                h = boxMax.y - boxMin.y;
                w = h * shape;
            }
            const ImVec2 a(boxMin.x + (boxMax.x - boxMin.x - w) / 2, boxMin.y + (boxMax.y - boxMin.y - h) / 2);
            list->AddImage(PanelsTextureId(texture), a, ImVec2(a.x + w, a.y + h));
        }
        list->AddRect(boxMin, boxMax, exists ? IM_COL32(70, 70, 80, 255) : IM_COL32(45, 45, 50, 255));
        Note(fmt::format("bitplane\t{}\t{}\t{}", p + 1,
                         exists ? fmt::format("${:06X}", planes.addresses[static_cast<size_t>(p)]) : "-", texture));
    }
    // Draw list calls do not move ImGui's cursor, so the space used has to be claimed here for the
    // window's layout to know of it.
    ImGui::Dummy(region);
}

std::string ZevrokVideoPanels::ScrubberTitle() const
{
    return ScrubberTitleOf(m_activity ? m_activity->GetTotals() : core::FrameActivity::Totals{});
}

void ZevrokVideoPanels::DrawScrubber()
{
    // Noted before the test, so the text account has a scrubber line, with totals of a default
    // record, even when the layer is off.
    Note("scrubber\t" + ScrubberTitle());
    if (!m_scrubber) return;
    m_scrubber->DrawWholeFrame(ImGui::GetContentRegionAvail(), kPanelsScrubberRow);
    // The legend in the panel's title bar, right-aligned.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The title bar lies outside the clip rectangle of the window's contents, so text put there
    // through the window's own list would be cut off. The foreground list is not bound to it.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const float line = ImGui::GetTextLineHeight();
    const float swatch = 0.7f * line;
    const struct {
        const char* name;
        uint32_t colour;
    } entries[] = {{"CPU blit", DebuggerFrameScrubberView::BlitBarColour(false, false)},
                   {"copper blit", DebuggerFrameScrubberView::BlitBarColour(false, true)},
                   {"line", DebuggerFrameScrubberView::BlitBarColour(true, false)}};
    // The whole width is added up first to find the left start of a right-aligned row. The spacing
    // here has to match the drawing loop below; three entries have two gaps, and the one added
    // after the last entry has no effect.
    float width = 0;
    for (const auto& e : entries) width += swatch + style.ItemInnerSpacing.x + ImGui::CalcTextSize(e.name).x;
    width += 2 * style.ItemSpacing.x * static_cast<float>(std::size(entries) - 1);
    const ImVec2 window = ImGui::GetWindowPos();
    float x = window.x + ImGui::GetWindowWidth() - style.WindowPadding.x - width;
    const float y = window.y + style.FramePadding.y;
    for (const auto& e : entries) {
        const float sy = y + (line - swatch) / 2;
        list->AddRectFilled(ImVec2(x, sy), ImVec2(x + swatch, sy + swatch), e.colour);
        x += swatch + style.ItemInnerSpacing.x;
        list->AddText(ImVec2(x, y), ImGui::GetColorU32(ImGuiCol_Text), e.name);
        x += ImGui::CalcTextSize(e.name).x + 2 * style.ItemSpacing.x;
    }
}

// ---- Drives ---------------------------------------------------------------------------------------

void ZevrokVideoPanels::DrawDrives(const ZevrokVideoMachine& machine)
{
    AmigaEmulator* emulator = Emulator();
    if (!emulator) {
        ImGui::TextDisabled("No machine");
        Note("nomachine\tDrives");
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetTextLineHeight();
    const float u = 2 * line + style.ItemSpacing.y;
    const float rowHeight = std::floor(0.7f * line);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int d = 0; d < ZevrokVideoMachine::kDrives; ++d) {
        const EmulatorView::DriveState& state = m_view->GetDriveState(d);
        // The first drive is shown even when it is disabled, the others only when enabled.
        if (d > 0 && !state.enabled) continue;
        const bool motor = emulator->IsDriveMotorOn(d);
        const bool writing = emulator->IsDriveWriting(d);
        const int cylinder = emulator->GetDriveTrack(d);
        // Writing counts only while the motor runs; a stopped drive shows the idle lamp whatever
        // else it reports.
        const ImVec4 lamp = motor ? (writing ? kLampWrite : kLampRead) : kLampIdle;
        const ImU32 lampColour = ImGui::ColorConvertFloat4ToU32(lamp);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        DrawSevenSegment(list, at, u, cylinder, lampColour, IM_COL32(255, 255, 255, 18));
        const float x = at.x + SevenSegmentWidth(u) + 2 * style.ItemSpacing.x;
        const std::string name = fmt::format("DF{}", d);
        list->AddText(ImVec2(x, at.y), ImGui::GetColorU32(ImGuiCol_Text), name.c_str());
        // Measured with a fixed sample, so the status text starts at the same distance in each
        // drive's row.
        const float after = x + ImGui::CalcTextSize("DF0  ").x;
        std::string status = "idle";
        if (motor) {
            // The cylinder comes from the emulator as it is now, but the side comes from the
            // machine's own record for the drive.
            status =
                fmt::format("{} cylinder {}, side {}", writing ? "writing" : "reading", cylinder, machine.LastSide(d));
            list->AddText(ImVec2(after, at.y), lampColour, status.c_str());
        } else {
            list->AddText(ImVec2(after, at.y), ImGui::GetColorU32(ImGuiCol_TextDisabled), status.c_str());
        }
        std::string note = state.hasDisk ? state.diskName : "empty";
        // The disk name is replaced only if the drive is a bridge and its status could be read.
        // The name's length is bounded by the size of its array, because a name that fills it has
        // no terminating zero.
        DriveBridge::Status bridge;
        if (emulator->IsBridgeDrive(static_cast<unsigned>(d)) &&
            emulator->GetBridgeStatus(static_cast<unsigned>(d), bridge))
            note = fmt::format("live drive, {}", std::string(bridge.name, strnlen(bridge.name, sizeof bridge.name)));
        // Taken while the cursor is still at the row's start; the clip of the note and the width
        // of the heat map both use this edge.
        const float right = at.x + ImGui::GetContentRegionAvail().x;
        const ImVec4 clip(x, at.y, right, at.y + u);
        list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, at.y + line + style.ItemSpacing.y),
                      ImGui::GetColorU32(ImGuiCol_TextDisabled), note.c_str(), nullptr, 0, &clip);
        Note(fmt::format("drive\t{}\t{}\t{}", d, cylinder, status));
        Note(fmt::format("drivenote\t{}\t{}", d, note));
        ImGui::Dummy(ImVec2(1, u));

        // The cylinders of both sides: unused dark, read ones green, written ones red, fading.
        const ImVec2 heatAt = ImGui::GetCursorScreenPos();
        const float labelWidth = ImGui::CalcTextSize("0 ").x;
        // The width left after the side label is shared by the 80 cylinders. At 400 pixels each
        // gets 5, of which 3 are filled and 2 are gap.
        const float pitch = (right - heatAt.x - labelWidth) / ZevrokVideoMachine::kCylinders;
        for (int side = 0; side < 2; ++side) {
            const float top = heatAt.y + static_cast<float>(side) * (rowHeight + 2);
            list->AddText(ImVec2(heatAt.x, top + (rowHeight - line) / 2), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                          side == 0 ? "0" : "1");
            for (int c = 0; c < ZevrokVideoMachine::kCylinders; ++c) {
                const ZevrokVideoMachine::Cell& cell = machine.HeatAt(d, side, c);
                const float h = std::clamp(cell.heat, 0.0f, 1.0f);
                // Both ramps start from the same dark grey at heat 0, so an unused cell looks
                // alike for reads and writes. At heat 1 they end at (1.0, 0.35, 0.35) and (0.45,
                // 0.95, 0.45), the write and read lamp colours, so changing a lamp means changing
                // these factors too.
                const ImVec4 colour = cell.write ? ImVec4(0.16f + 0.84f * h, 0.18f + 0.17f * h, 0.16f + 0.19f * h, 1)
                                                 : ImVec4(0.16f + 0.29f * h, 0.18f + 0.77f * h, 0.16f + 0.29f * h, 1);
                const float cx = heatAt.x + labelWidth + static_cast<float>(c) * pitch;
                list->AddRectFilled(ImVec2(cx, top), ImVec2(cx + std::max(pitch - 2, 1.0f), top + rowHeight),
                                    ImGui::ColorConvertFloat4ToU32(colour));
            }
        }
        Note(fmt::format("driveheat\t{}\t{:.1f}\t{:.1f}\t{:.2f}\t{:.1f}", d, heatAt.x + labelWidth, heatAt.y, pitch,
                         rowHeight));
        // The frame around the head's cylinder is kept inside the map, while the digits and the
        // status text above show the number as reported.
        const int head = std::clamp(cylinder, 0, ZevrokVideoMachine::kCylinders - 1);
        const float hx = heatAt.x + labelWidth + static_cast<float>(head) * pitch;
        list->AddRect(ImVec2(hx - 2, heatAt.y - 2), ImVec2(hx + pitch, heatAt.y + 2 * rowHeight + 4),
                      motor ? IM_COL32_WHITE : IM_COL32(255, 255, 255, 90), 0, 0, 2.0f);
        ImGui::Dummy(ImVec2(1, 2 * rowHeight + 4));
        ImGui::Spacing();
    }

    ImGui::Separator();
    // Column widths come from these samples, whose two trailing spaces make the gap. There are six
    // for seven columns because the last one is open to the right. A longer value does not widen
    // its column but runs into the next.
    static const char* const kSamples[6] = {"0000000  ",       "DF0  ",          "write  ",
                                            "cyl 00 side 0  ", "00,000 words  ", "$4489  "};
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float columns[7];
    columns[0] = origin.x;
    for (int c = 1; c < 7; ++c) columns[c] = columns[c - 1] + ImGui::CalcTextSize(kSamples[c - 1]).x;
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    static const char* const kHeaders[7] = {"Frame", "Drive", "", "Track", "Length", "Sync", "To"};
    for (int c = 0; c < 7; ++c) list->AddText(ImVec2(columns[c], origin.y), disabled, kHeaders[c]);
    const float step = line + style.ItemSpacing.y;
    float y = origin.y + step;
    // The cursor has not moved since origin was read, so the remaining height can be added to it
    // directly.
    const float bottom = origin.y + ImGui::GetContentRegionAvail().y;
    const auto& transfers = machine.Transfers();
    if (transfers.empty()) {
        list->AddText(ImVec2(origin.x, y), disabled, "No disk transfers since the film started");
        Note("notransfers");
        y += step;
    }
    const uint64_t now = emulator->GetTotalFrames();
    // Walks the log from its back and stops at the first row that would not fit whole, so a low
    // panel drops the entries nearest the front.
    for (auto it = transfers.rbegin(); it != transfers.rend() && y + line <= bottom; ++it, y += step) {
        // Rows of the current and the previous frame are lit: at frame 100 those of 99 and 100.
        // The 1 is added on the left because subtracting it from an unsigned count of 0 would
        // wrap.
        const bool fresh = it->frame + 1 >= now;
        const ImU32 row = fresh ? ImGui::ColorConvertFloat4ToU32(it->write ? kLampWrite : kLampRead) : text;
        const std::array<std::string, 7> cells = TransferCells(*it);
        // Only the drive, direction and track cells light up; the others keep their colour on a
        // fresh row.
        const ImU32 colours[7] = {disabled, row, row, row, text, disabled, disabled};
        std::string described = "transfer";
        for (int c = 0; c < 7; ++c) {
            list->AddText(ImVec2(columns[c], y), colours[c], cells[static_cast<size_t>(c)].c_str());
            described += "\t" + cells[static_cast<size_t>(c)];
        }
        Note(described + (fresh ? "\tlamp" : "\ttext"));
    }
    ImGui::Dummy(ImVec2(1, std::max(y - origin.y, 1.0f)));
}

// ---- Paula ----------------------------------------------------------------------------------------

void ZevrokVideoPanels::DrawPaula(const ZevrokVideoMachine& machine)
{
    AmigaEmulator* emulator = Emulator();
    // An old core without the trace and a missing machine end here alike, but with different
    // messages and records. The null test has to come first, as the second half uses the pointer.
    if (!emulator || !emulator->HasCoreExport("vsl_get_audio_trace")) {
        ImGui::TextDisabled(emulator ? "This core cannot show Paula's voices (it predates the audio tap)"
                                     : "No machine");
        Note(emulator ? "nopaula" : "nomachine\tPaula");
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    // Four rows with three gaps fill the height. The left column is as wide as the longest
    // expected detail text, and the scope gets the rest.
    const float e = (region.y - 3 * style.ItemSpacing.y) / 4;
    const float c = ImGui::CalcTextSize("per 0000  vol 64  ").x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int i = 0; i < 4; ++i) {
        const ZevrokVideoMachine::Voice& voice = machine.VoiceAt(i);
        const float y = origin.y + static_cast<float>(i) * (e + style.ItemSpacing.y);
        const ImU32 colour = voice.on ? kVoiceColour[i] : kVoiceOff;
        const std::string title = VoiceTitle(i, voice);
        list->AddText(ImVec2(origin.x, y), colour, title.c_str());
        std::string detail;
        if (voice.on) {
            detail = fmt::format("per {}  vol {}", voice.period, voice.volume);
            list->AddText(ImVec2(origin.x, y + line), ImGui::GetColorU32(ImGuiCol_TextDisabled), detail.c_str());
        }
        // The level bar sits below two lines of text with a gap of 4 and is 6 high; in a row too
        // low for that it is left out rather than drawn over the next voice.
        if (e >= 2 * line + 4 + 6) {
            const float barTop = y + 2 * line + 4;
            const float barWidth = c - 2 * style.ItemSpacing.x;
            list->AddRectFilled(ImVec2(origin.x, barTop), ImVec2(origin.x + barWidth, barTop + 6),
                                IM_COL32(30, 30, 34, 255));
            list->AddRectFilled(ImVec2(origin.x, barTop),
                                ImVec2(origin.x + barWidth * std::clamp(voice.level, 0.0f, 1.0f), barTop + 6), colour);
        }
        const ImVec2 scopeMin(origin.x + c, y);
        const ImVec2 scopeMax(origin.x + region.x, y + e);
        list->AddRectFilled(scopeMin, scopeMax, IM_COL32(18, 18, 22, 255));
        list->AddRect(scopeMin, scopeMax, IM_COL32(70, 70, 80, 255));
        const float centre = (scopeMin.y + scopeMax.y) / 2;
        list->AddLine(ImVec2(scopeMin.x, centre), ImVec2(scopeMax.x, centre), IM_COL32(60, 60, 70, 255));
        const std::vector<float> samples = machine.VoiceSamples(i);
        std::vector<ImVec2> points;
        points.reserve(samples.size());
        const float width = scopeMax.x - scopeMin.x;
        // Three pixels are held back so that samples of -1 and 1 stay inside the scope's frame;
        // stronger ones are cut by the clip below.
        const float half = (scopeMax.y - scopeMin.y) / 2 - 3;
        // Spreads 512 samples over the scope: sample 0 lies 2 pixels from the left and sample 511
        // lies 2 pixels from the right. The divisor is one less than kVoiceSamples and has to
        // follow it. The sample is subtracted because screen coordinates grow downwards.
        for (size_t k = 0; k < samples.size(); ++k)
            points.emplace_back(scopeMin.x + 2 + static_cast<float>(k) * (width - 4) / 511.0f,
                                centre - samples[k] * half);
        list->PushClipRect(scopeMin, scopeMax, true);
        list->AddPolyline(points.data(), static_cast<int>(points.size()), colour, 0, 2.0f);
        list->PopClipRect();
        Note(fmt::format("voice\t{}\t{}\t{}", i, title, detail));
    }
    ImGui::Dummy(region);
}

// ---- DMA ------------------------------------------------------------------------------------------

void ZevrokVideoPanels::DrawDma(const ZevrokVideoMachine& machine, bool dmaValid, unsigned dmaTexture)
{
    AmigaEmulator* emulator = Emulator();
    if (!emulator || !emulator->HasCoreExport("vsl_get_dma_record")) {
        ImGui::TextDisabled(emulator ? "This core keeps no DMA record" : "No machine");
        Note(emulator ? "nodma" : "nomachine\tDMA");
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const bool valid = dmaValid && machine.DmaWidth() > 0 && machine.DmaHeight() > 0;
    // Without a record the map keeps the usual size, so the panel does not jump when the first one
    // arrives, and the ratio below does not divide by zero.
    const int w = valid ? machine.DmaWidth() : 228;
    const int h = valid ? machine.DmaHeight() : 313;
    // Width to height on screen, with a slot drawn twice as wide as a line is high, since it spans
    // two low-resolution pixels. A grid of 228 by 313 gives about 1.457.
    const float q = 2.0f * static_cast<float>(w) / static_cast<float>(h);
    const int64_t total = static_cast<int64_t>(w) * h;
    const float m = 0.8f * line;
    // The widest the map may be while the legend still fits beside it. The lower bound of 1 keeps
    // the size positive in a very narrow panel.
    const float g =
        std::max(1.0f, region.x - (ImGui::CalcTextSize("  Bitplane  00,000  100.0%").x + m) - 2 * style.ItemSpacing.x);
    // Uses the full height unless that makes the map too wide. At 600 high it would be about 874
    // wide; if only 500 are free it becomes 500 by about 343.
    const ImVec2 size = region.y * q > g ? ImVec2(g, g / q) : ImVec2(region.y * q, region.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (valid && dmaTexture != 0) {
        list->AddImage(PanelsTextureId(dmaTexture), origin, ImVec2(origin.x + size.x, origin.y + size.y));
    } else {
        list->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(40, 40, 40, 255));
        const char* text = "No DMA record yet";
        const ImVec2 t = ImGui::CalcTextSize(text);
        list->AddText(ImVec2(origin.x + (size.x - t.x) / 2, origin.y + (size.y - t.y) / 2),
                      ImGui::GetColorU32(ImGuiCol_Text), text);
        Note("nodmarecord");
    }
    const float x = origin.x + size.x + 2 * style.ItemSpacing.x;
    const float countAt = ImGui::CalcTextSize("  Bitplane  ").x;
    const float shareAt = ImGui::CalcTextSize("00,000  ").x;
    float y = origin.y;
    const auto rows = DmaLegend(machine.DmaCounts(), valid, total);
    for (size_t r = 0; r < rows.size(); ++r, y += line + style.ItemSpacing.y) {
        const DmaLegendRow& row = rows[r];
        // Turns the row index back into the slot kind: the last row is kind 0 and the others
        // follow kPanelsLegendKinds, just as DmaLegend added them.
        const int kind = r + 1 < rows.size() ? kPanelsLegendKinds[r] : 0;
        const float sy = y + (line - m) / 2;
        list->AddRectFilled(ImVec2(x, sy), ImVec2(x + m, sy + m), ZevrokVideoMachine::DmaKindColour(kind));
        list->AddRect(ImVec2(x, sy), ImVec2(x + m, sy + m), IM_COL32(0, 0, 0, 160));
        const ImU32 colour = ImGui::GetColorU32(row.count > 0 ? ImGuiCol_Text : ImGuiCol_TextDisabled);
        list->AddText(ImVec2(x + m + style.ItemSpacing.x, y), colour, row.name.c_str());
        list->AddText(ImVec2(x + m + countAt, y), colour, row.countText.c_str());
        list->AddText(ImVec2(x + m + countAt + shareAt, y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                      row.share.c_str());
        Note(fmt::format("dma\t{}\t{}\t{}", row.name, row.countText, row.share));
    }
    const std::string size_text = fmt::format("{} lines, {} slots a line", h, w);
    list->AddText(ImVec2(x, y + style.ItemSpacing.y), ImGui::GetColorU32(ImGuiCol_TextDisabled), size_text.c_str());
    Note("dmalines\t" + size_text);
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(region);
}

}  // namespace vsl::ui
